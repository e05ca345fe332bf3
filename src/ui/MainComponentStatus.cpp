/*
 * Builds the status area and the enabled state of the window's buttons from the connected device
 * record, the busy flags and the pending edits. refreshStatus is the entry point: it lays out the
 * MIDI Out 2 delay row and counts pending changes for the pending label. It then fills the device
 * texts, the status line, the firmware release button text and the buttons, in that order.
 * refreshReleaseTexts must run before refreshButtons, because it sets newerReleaseAvailable, which
 * decides whether the upgrade button is shown. Visibility changes make the owning component lay
 * out again.
 */
#include "ui/MainComponent.h"

#include "core/DeviceType.h"
#include "core/ValueTexts.h"
#include "ui/widgets/Palette.h"

namespace PulzConfig
{
namespace
{
const juce::String multipleDevicesText = "Multiple Pulzes connected. Connect only one device at a time to use the tool.";
const juce::String presetFormText = "Preset form edited. Press Save Preset to include it.";
const juce::String recoveryModeText = "Update recovery mode. Install firmware from the Device tab to use the tool.";
const juce::String adaptingTip = "The tool is adapting to the connected device.";
const juce::String applyTip = "Send these settings and sounds to the connected Pulz.";
const juce::String loadTip = "Replace settings, presets and custom sounds in the tool with the connected Pulz's values.";
const juce::Colour plainWhite { 0xffffffff };

// A layout reported as newer makes the device unusable for firmware actions and raises its own
// notice.
bool hasNewerLayout (const DeviceInfo& d) { return SettingsLayout::isNewer (d.image.layout()); }

bool isBelowMinimum (std::uint16_t firmwareCode) { return ! isAtLeastMinimumFirmware (FirmwareVersion (firmwareCode)); }

// Sets changed only when visibility actually flips, so a caller can lay out once for any number of
// changes.
void setVisibleIfChanged (juce::Component& c, bool visible, bool& changed)
{
    if (c.isVisible() != visible)
    {
        c.setVisible (visible);
        changed = true;
    }
}
} // namespace

// Two present delays differ by value; otherwise they differ whenever exactly one of them is
// present.
bool MainComponent::delaysDiffer() const
{
    if (draftDelay.present && baselineDelay.present)
        return draftDelay.value != baselineDelay.value;
    return draftDelay.present != baselineDelay.present;
}

// Corrects the pending count for tempo text typed but not yet committed. It adds one when the
// typed tempo cannot be parsed or differs from the baseline, and subtracts one when
// editState.tempoChanged is set. With text equal to the baseline and tempoChanged set, the result
// is -1.
int MainComponent::typedTempoAdjustment() const
{
    if (! tempoTyped)
        return 0;
    const auto typed = parseTempoText (tempoEditor.getText());
    const bool differs = typed < 0 || typed != SettingsImage::get (editState.baseline, Param::tempo);
    return (differs ? 1 : 0) - (editState.tempoChanged ? 1 : 0);
}

// Sums changed parameters, the edited preset form, an unstored prepared sound, the delay and the
// typed-tempo correction, plus one per set bit of the slot difference mask. If slots 0 and 2
// differ, the mask is 0b101 and adds 2.
int MainComponent::countPendingChanges() const
{
    int count = (int) countChangedParams (editState);
    count += presetFormEdited ? 1 : 0;
    count += hasUnstoredPreparedSound() ? 1 : 0;
    count += delaysDiffer() ? 1 : 0;
    count += typedTempoAdjustment();
    const auto soundMask = diffSoundSlots (draftSounds, baselineSounds);
    for (int s = 0; s < soundSlotCount; ++s)
        count += (soundMask >> s) & 1;
    return count;
}

void MainComponent::refreshStatus()
{
    const auto& device = connectedDevice;
    const bool present = isDevicePresent (device);
    // Idle also requires that no sound processing is running, not only that no device job is.
    const bool idle = ! busy && ! soundProcessing;
    // editable needs a single present device that accepts edits. usable, which gates the firmware
    // buttons, allows a non-editable device but not a newer layout or a read error on supported
    // firmware.
    const bool editable = present && ! device.multipleDevices && device.isEditable();
    const bool usable = present && ! device.multipleDevices && ! hasNewerLayout (device)
                     && ! (device.hasSupportedFirmware() && device.readError);

    refreshDelayRow (editable, idle);

    const auto pending = countPendingChanges();
    // For example, 0 gives "0 changes pending" and 1 gives "* 1 change pending".
    pendingLabel.setText ((pending != 0 ? "* " : "") + juce::String (pending)
                              + (pending == 1 ? " change pending" : " changes pending"),
                          juce::dontSendNotification);
    pendingLabel.setColour (juce::Label::textColourId, pending != 0 ? colourEdited : plainWhite);

    refreshDeviceTexts();
    refreshStatusLine (deviceNotice());
    refreshReleaseTexts();
    refreshButtons (idle, editable, usable);
}

void MainComponent::refreshDelayRow (bool editable, bool idle)
{
    bool changed = false;
    // The row exists only for an editable device on layout 5. Without delay support it shows the
    // device's value as read-only text, and whenever the row is hidden the note label is shown
    // instead.
    const bool rowShown = editable && connectedDevice.image.layout() == 5;
    const bool sliderShown = rowShown && connectedDevice.delaySupported;

    if (sliderShown)
    {
        delayRowLabel.setText (delaysDiffer() ? "Out 2 delay *" : "Out 2 delay", juce::dontSendNotification);
        // Tenths are shown as milliseconds, and the slider is set only when its value differs.
        const auto shown = (draftDelay.present ? draftDelay.value : connectedDevice.out2Delay) / 10.0;
        if (delaySlider.getValue() != shown)
            delaySlider.setValue (shown, juce::dontSendNotification);
    }
    else if (rowShown)
    {
        delayRowLabel.setText ("MIDI Out 2 delay   " + juce::String (connectedDevice.out2Delay / 10.0, 1)
                                   + " ms (set on the Pulz)",
                               juce::dontSendNotification);
    }

    setVisibleIfChanged (delayRowLabel, rowShown, changed);
    setVisibleIfChanged (delaySlider, sliderShown, changed);
    setVisibleIfChanged (delayNoteLabel, ! rowShown, changed);
    delaySlider.setEnabled (idle && sliderShown);
    // The row's parent lays out again when any of the three visibilities changed.
    if (changed && delayRowLabel.getParentComponent() != nullptr)
        delayRowLabel.getParentComponent()->resized();
}

void MainComponent::refreshDeviceTexts()
{
    const auto& d = connectedDevice;
    const auto model = deviceModelName (d.deviceType);
    const auto firmware = FirmwareVersion (d.firmwareCode).text;

    deviceLabel.setColour (juce::Label::textColourId, d.multipleDevices ? colourEdited : plainWhite);
    // Multiple devices take precedence over presence in both the label and the longer text.
    if (d.multipleDevices)
        deviceLabel.setText ("Multiple Pulzes connected", juce::dontSendNotification);
    else if (! isDevicePresent (d))
        deviceLabel.setText ("No Pulz connected", juce::dontSendNotification);
    else
        deviceLabel.setText (model + "  |  Firmware " + firmware, juce::dontSendNotification);

    // A device without a serial number shows a fixed note in its place, and the bootloader state
    // adds a recovery line.
    juce::String text;
    if (d.multipleDevices)
        text = multipleDevicesText;
    else if (! isDevicePresent (d))
        text = "No Pulz connected";
    else
        text = model + "\nFirmware  " + firmware + "\nSerial  "
             + (d.serialNumber.isEmpty() ? juce::String ("Unavailable on this legacy device") : d.serialNumber)
             + (d.inBootloader ? "\nUpdate recovery mode" : "");
    connectedDeviceText.setText (text, juce::dontSendNotification);
}

// Picks the notice that overrides the status text, and the first match wins. The order is: nothing
// while busy, access denied, nothing without a device, recovery mode, newer layout, the info text
// for supported but non-editable firmware, then an update hint below the minimum firmware.
juce::String MainComponent::deviceNotice() const
{
    const auto& d = connectedDevice;
    if (busy)
        return {};
    if (d.accessDenied)
        return DeviceInfo::accessDeniedText;
    if (! isDevicePresent (d))
        return {};
    if (d.inBootloader)
        return recoveryModeText;
    if (hasNewerLayout (d))
        return SettingsLayout::newerToolText;
    if (d.hasSupportedFirmware() && ! d.isEditable())
        return infoText;
    if (isBelowMinimum (d.firmwareCode))
        return firmwareUpdateHint (d.firmwareCode, FirmwareVersion());
    return {};
}

void MainComponent::refreshStatusLine (const juce::String& notice)
{
    statusLabel.setColour (juce::Label::textColourId, notice.isNotEmpty() ? colourEdited : colourText);

    // Priority runs from multiple devices, to the notice, to the unsaved preset form when not
    // busy, and otherwise to the last statusText. Any notice also turns the text colourEdited.
    juce::String text = statusText;
    if (connectedDevice.multipleDevices)
        text = multipleDevicesText;
    else if (notice.isNotEmpty())
        text = notice;
    else if (! busy && presetFormEdited)
        text = presetFormText;
    statusLabel.setText (text, juce::dontSendNotification);
}

void MainComponent::refreshReleaseTexts()
{
    const FirmwareVersion deviceVersion (connectedDevice.firmwareCode);
    // Only a release fetched for the connected device type and carrying a valid code changes the
    // button text.
    const bool sameType = latestReleaseType == connectedDevice.deviceType && latestRelease.code != invalidFirmwareCode;

    juce::String text = "Check for latest firmware";
    if (sameType)
    {
        // A device whose firmware code is invalid is offered an update; an equal code gives
        // reload, and anything else is offered as a downgrade.
        if (deviceVersion.code == invalidFirmwareCode || isNewerFirmware (latestRelease, deviceVersion))
            text = "Update to latest firmware " + latestRelease.text;
        else if (deviceVersion.code == latestRelease.code)
            text = "Reload latest firmware " + latestRelease.text;
        else
            text = "Downgrade to latest public firmware " + latestRelease.text;
    }
    latestFirmwareButton.setButtonText (text);
    // Unlike the text, the newer-release flag needs a valid device code, so an unreadable version
    // alone never shows the upgrade button.
    newerReleaseAvailable = sameType && deviceVersion.code != invalidFirmwareCode
                         && isNewerFirmware (latestRelease, deviceVersion);
}

void MainComponent::refreshButtons (bool idle, bool editable, bool usable)
{
    // When the edited image belongs to another device type, Apply stays disabled and its tooltip
    // shows the adapting text.
    const bool typesMatch = connectedDevice.deviceType == baselineDevice.deviceType;
    applyButton.setEnabled (idle && editable && typesMatch);
    applyButton.setTooltip (editable && ! typesMatch ? adaptingTip : applyTip);
    loadButton.setEnabled (idle && editable);
    loadButton.setTooltip (loadTip);
    factoryResetButton.setEnabled (idle && editable);
    deleteSoundsButton.setEnabled (idle && editable);
    customFirmwareButton.setEnabled (idle && usable);
    latestFirmwareButton.setEnabled (idle && usable);
    chooseAudioButton.setEnabled (idle);
    for (auto* button : backupButtons)
        button->setEnabled (idle);
    for (auto* toggle : { &resampleToggle, &normalizeToggle, &fadeInToggle, &fadeOutToggle })
        toggle->setEnabled (idle && ! slotView);

    // In the slot view only a slot holding a custom sound is worth playing.
    const bool slotPlayable = draftSounds[(size_t) selectedSlotIndex()].status == SoundSlotStatus::custom;
    // Preview needs a displayed sound and no running job, but it is not held back by sound
    // processing.
    previewButton.setEnabled (! busy && displayedSound != nullptr && (! slotView || slotPlayable));
    showLocalButton.setEnabled (idle && (! slotView || preparedSound != nullptr));
    // The button text names the view it switches to.
    const auto showText = slotView ? "Show local file" : "Show slot sound";
    if (showLocalButton.getButtonText() != showText)
        showLocalButton.setButtonText (showText);
    clearSlotButton.setEnabled (idle);
    reviewUploadButton.setEnabled (idle && preparedSound != nullptr && ! slotView);
    slotBox.setEnabled (! busy);

    // Upgrade appears for a usable device that is below the minimum firmware or has a newer
    // release available.
    const bool upgradeShown = usable && (isBelowMinimum (connectedDevice.firmwareCode) || newerReleaseAvailable);
    upgradeButton.setEnabled (idle && usable);
    // A change that comes while a choice list is open is laid out once the list has closed.
    layoutOwed = layoutOwed || upgradeButton.isVisible() != upgradeShown;
    upgradeButton.setVisible (upgradeShown);
    // The header label should be visible exactly when it has text, so a mismatch also calls for
    // layout.
    const bool headerNeedsLayout = headerLabel.getText().isNotEmpty() != headerLabel.isVisible();
    // resized is skipped while a popup is open, and layoutOwed carries the need to a later pass.
    if ((layoutOwed || headerNeedsLayout) && ! isPopupOpen())
        resized();
}

} // namespace PulzConfig
