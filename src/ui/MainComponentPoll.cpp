/*
 * Polls the connected Pulz in the background on a timer and applies each result on the message
 * thread. timerCallback starts a poll when none is running and the interval has passed.
 * startDevicePoll posts a snapshot read to the worker, then hands the snapshot and error text back
 * through callAsync to onPollResult. applyPolledDevice updates the header, status texts, TAP LED
 * adaptation, the firmware check and the one-time auto-load. recheckDeviceThen queues an action
 * that runs after the next poll result, and only if the connection still matches the one seen when
 * it was queued.
 */
#include "ui/MainComponent.h"

#include "core/DeviceType.h"

namespace PulzConfig
{
namespace
{
const juce::String multipleDevicesText = "Multiple Pulzes connected. Connect only one device at a time to use the tool.";
const juce::String disconnectedText = "Pulz disconnected. Settings in the tool were kept.";
const juce::String reconnectedText = "Pulz connected. Settings in the tool were kept.";
const juce::String deviceChangedText = "The connected Pulz changed. Review the device and try again.";

bool hasNewerLayout (const DeviceInfo& d) { return SettingsLayout::isNewer (d.image.layout()); }
bool hasEditableLayout (const DeviceInfo& d) { return SettingsLayout::isEditable (d.image.layout()); }

// Decides whether the header and diagrams need redrawing. It compares identity and mode fields
// plus only the newer-layout flag of each image, so other image changes do not count.
bool recordsDiffer (const DeviceInfo& a, const DeviceInfo& b)
{
    return a.generation != b.generation || a.firmwareCode != b.firmwareCode || a.deviceType != b.deviceType
        || a.serialNumber != b.serialNumber || a.portPath != b.portPath || a.multipleDevices != b.multipleDevices
        || a.inBootloader != b.inBootloader || hasNewerLayout (a) != hasNewerLayout (b);
}

// Used by sameDeviceGuard. The result is false whenever the current snapshot reports multiple
// devices, even if every other field matches.
bool isSameConnection (const DeviceInfo& now, const DeviceInfo& seen)
{
    return now.generation == seen.generation && now.deviceType == seen.deviceType
        && now.firmwareCode == seen.firmwareCode && now.serialNumber == seen.serialNumber
        && now.portPath == seen.portPath && ! now.multipleDevices && now.inBootloader == seen.inBootloader
        && now.notInNormalMode == seen.notInNormalMode;
}

// The poll's error text: the device's last error when the poll failed, or when a supported device could
// not be read or has settings in a layout the tool cannot edit.
juce::String pollErrorText (bool ok, const DeviceInfo& info, const ConfigDevice& device)
{
    if (! ok || (info.hasSupportedFirmware() && (info.readError || ! hasEditableLayout (info))))
        return device.getLastError();
    return {};
}
} // namespace

void MainComponent::timerCallback()
{
    // TAP LED adaptation waits while a popup is open. std::exchange clears the pending type before
    // the call, so each pending type is applied once.
    if (! isPopupOpen() && pendingTapLedType != 0)
        adaptTapLedToDevice (std::exchange (pendingTapLedType, std::uint16_t { 0 }));

    // The interval runs from the start of the last poll. For example, with lastPollStartMs 1000
    // and an interval of 500, a tick at 1400 skips and a tick at 1500 starts a poll.
    if (pollingEnabled && ! busy && ! soundProcessing && ! pollInFlight && clock() - lastPollStartMs >= pollIntervalMs)
        startDevicePoll();

    refreshStatus();
    showToolUpdatePrompt();
}

void MainComponent::startDevicePoll()
{
    if (busy || soundProcessing || pollInFlight)
        return;

    // Set before posting, so a timer tick that arrives before the result cannot post a second
    // poll.
    pollInFlight = true;
    lastPollStartMs = clock();

    // The result is dropped if the component is destroyed before the async callback runs.
    juce::Component::SafePointer<MainComponent> safeThis (this);
    // The detector is copied into the job. The cancel check is not consulted, so a started poll
    // always finishes.
    worker.post ([safeThis, detect = deviceDetector] (ConfigDevice& device, const CancelCheck&) {
        DeviceInfo info;
        const bool ok = device.refreshSnapshot (info, detect);
        // The error text is built on the worker while the device object is still at hand.
        const auto error = pollErrorText (ok, info, device);
        // info and error are captured by value, so the message thread gets its own copies.
        juce::MessageManager::callAsync ([safeThis, info, error] {
            if (auto* self = safeThis.getComponent())
                self->onPollResult (info, error);
        });
    });
}

void MainComponent::onPollResult (const DeviceInfo& polled, const juce::String& error)
{
    pollInFlight = false;
    // An action is present only if recheckDeviceThen queued one, and that call also set busy, so
    // busy is cleared here. The action runs after applyPolledDevice, so sameDeviceGuard compares
    // against the fresh snapshot.
    auto action = std::move (deferredAction);
    deferredAction = nullptr;
    if (action)
        busy = false;

    applyPolledDevice (polled, error);

    if (action)
    {
        action();
        refreshControls();
    }
}

void MainComponent::applyPolledDevice (const DeviceInfo& polled, const juce::String& error)
{
    // The previous record is kept for the change check and for the connect and disconnect texts.
    const auto old = connectedDevice;
    const bool changed = recordsDiffer (old, polled);

    if (changed)
        updateHeaderLabel (polled);

    connectedDevice = polled;
    // A pending TAP LED type is discarded when the device cannot be edited reliably.
    if (polled.multipleDevices || hasNewerLayout (polled))
        pendingTapLedType = 0;
    infoText = error;
    updateConnectionTexts (old, polled, error);

    if (isDevicePresent (polled) && ! hasNewerLayout (polled) && polled.deviceType != baselineDevice.deviceType)
    {
        if (isPopupOpen())
            pendingTapLedType = polled.deviceType;
        else
            adaptTapLedToDevice (polled.deviceType);
    }

    // A queued note replaces the status only once a device is present, and it is shown once.
    if (isDevicePresent (polled) && pendingNote.isNotEmpty())
        statusText = std::exchange (pendingNote, juce::String());

    if (changed)
        repaintDiagrams(); // the photo shows the connected model

    // While a device stays present, this runs on every applied poll.
    if (isDevicePresent (polled) && pollingEnabled && ! hasNewerLayout (polled))
        startLatestFirmwareCheck (polled);

    refreshStatus();
    // refreshStatus runs first, so the status reflects the new device before an auto-load starts.
    if (shouldAutoLoadOnConnect (polled))
        loadSettingsFromDevice (false);
}

void MainComponent::updateHeaderLabel (const DeviceInfo& polled)
{
    juce::String text;
    // The multiple-devices message takes precedence. Otherwise the update hint appears only for a
    // matching model in normal mode; in every other case the label is cleared.
    if (polled.multipleDevices)
        text = multipleDevicesText;
    else if (isDevicePresent (polled) && ! polled.inBootloader && ! hasNewerLayout (polled)
             && isAtLeastMinimumFirmware (FirmwareVersion (polled.firmwareCode))
             && polled.deviceType == latestReleaseType)
        text = firmwareUpdateHint (polled.firmwareCode, latestRelease);
    headerLabel.setText (text, juce::dontSendNotification);
}

void MainComponent::updateConnectionTexts (const DeviceInfo& old, const DeviceInfo& polled, const juce::String& error)
{
    const bool disconnected = isDevicePresent (old) && ! isDevicePresent (polled);
    const bool connected = ! isDevicePresent (old) && isDevicePresent (polled);

    if (disconnected)
        statusText = disconnectedText;
    // Only the disconnect message, recognised by its prefix, is swapped for the reconnect message.
    // Other status texts stay.
    if (connected && statusText.startsWith ("Pulz disconnected."))
        statusText = reconnectedText;
    deviceLabel.setTooltip (error);
}

bool MainComponent::shouldAutoLoadOnConnect (const DeviceInfo& polled)
{
    // Every applied poll disarms the flag, so an auto-load is considered only on the first poll
    // result after arming, even if the conditions fail.
    const bool armed = std::exchange (firstConnectAutoLoad, false);
    return armed && isDevicePresent (polled) && polled.hasSupportedFirmware() && ! polled.readError
        && hasEditableLayout (polled) && ! isPopupOpen() && juce::Component::getCurrentlyModalComponent() == nullptr
        && countChangedParams (editState) == 0 && ! tempoTyped && ! presetFormEdited && ! hasUnstoredPreparedSound()
        && diffSoundSlots (draftSounds, baselineSounds) == 0;
}

bool MainComponent::recheckDeviceThen (std::function<void()> action)
{
    // Without a poll in flight nothing is queued, and false tells the caller the action was not
    // taken.
    if (! pollInFlight)
        return false;

    deferredAction = sameDeviceGuard (std::move (action));
    // busy blocks new polls and controls until onPollResult. Disarming auto-load keeps it from
    // loading over the queued action.
    firstConnectAutoLoad = false;
    busy = true;
    refreshControls();
    return true;
}

std::function<void()> MainComponent::sameDeviceGuard (std::function<void()> action)
{
    juce::Component::SafePointer<MainComponent> safeThis (this);
    // seen is the connection known when the action was queued.
    return [safeThis, seen = connectedDevice, action = std::move (action)] {
        auto* self = safeThis.getComponent();
        if (self == nullptr)
            return;
        if (isSameConnection (self->connectedDevice, seen))
            action();
        else
            self->statusText = deviceChangedText;
    };
}

void MainComponent::adaptTapLedToDevice (std::uint16_t type)
{
    // A zero type, or one equal to the baseline, leaves settings untouched.
    if (type == 0 || type == baselineDevice.deviceType)
        return;

    // A baseline without a type just takes the new type. No settings are converted.
    if (baselineDevice.deviceType == 0)
    {
        baselineDevice.deviceType = type;
        refreshControls();
        return;
    }

    const auto draftBefore = SettingsImage::get (editState.draft, Param::tapLed);
    // Any nonzero TAP LED value becomes 1 in the baseline, the draft and the device image. For
    // example, 2 becomes 1, while 0 stays 0.
    for (auto* image : { &editState.baseline, &editState.draft, &baselineDevice.image })
        if (SettingsImage::get (*image, Param::tapLed) != 0)
            SettingsImage::set (*image, Param::tapLed, 1);
    baselineDevice.deviceType = type;

    // A status is shown only when the visible draft value actually changed.
    if (SettingsImage::get (editState.draft, Param::tapLed) != draftBefore)
        statusText = "TAP LED adapted for " + deviceModelName (type) + ". Other settings were kept.";
    refreshControls();
}

} // namespace PulzConfig
