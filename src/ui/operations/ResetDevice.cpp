/*
 * Runs a factory reset of settings and presets, or deletes all custom sounds, on the connected
 * device. resetDevice guards, may defer to a recheck, sets busy and asks for confirmation.
 * startResetJob posts resetConnectedDevice to the worker, and onResetFinished applies the
 * WriteResult on the message thread. A failure leaves the tool's values alone; a sounds-only
 * success erases every slot; a factory-reset success replaces the draft. Then the device is either
 * taken back or forgotten, depending on the outcome.
 */
#include "ui/MainComponent.h"

namespace PulzConfig
{

void MainComponent::resetDevice (bool soundsOnly)
{
    if (busy || soundProcessing || ! isDevicePresent (connectedDevice) || ! connectedDevice.isEditable())
        return;

    juce::Component::SafePointer<MainComponent> safeThis (this);
    // As with loading, a true return defers the reset until the recheck re-enters this method with
    // the same soundsOnly.
    if (recheckDeviceThen ([safeThis, soundsOnly] {
            if (auto* self = safeThis.getComponent())
                self->resetDevice (soundsOnly);
        }))
        return;

    const auto expected = connectedDevice;
    busy = true;
    refreshControls();

    // Both callbacks are built once and moved into whichever confirmation the mode picks.
    auto start = [safeThis, expected, soundsOnly] {
        if (auto* self = safeThis.getComponent())
            self->startResetJob (expected, soundsOnly);
    };
    auto decline = [safeThis] {
        if (auto* self = safeThis.getComponent())
            self->onResetDeclined();
    };

    if (soundsOnly)
        confirm ("Delete all custom sounds?",
                 "Delete U.1-U.4 on the connected Pulz and clear the custom sounds in this tool? Settings and presets "
                 "will be kept. The Pulz will restart.",
                 "Delete custom sounds", std::move (start), std::move (decline));
    else
        confirm ("Factory Reset?",
                 "Factory Reset restores the connected Pulz's settings and presets to factory values and replaces them "
                 "in this tool. Custom sounds will be kept. The Pulz will restart. Continue?",
                 "Factory Reset", std::move (start), std::move (decline));
}

// A declined prompt releases busy without touching the device or the tool.
void MainComponent::onResetDeclined()
{
    busy = false;
    statusText = "Reset cancelled. Nothing was changed.";
    refreshControls();
}

void MainComponent::startResetJob (const DeviceInfo& expected, bool soundsOnly)
{
    statusText = soundsOnly ? "Deleting custom sounds..." : "Factory Reset in progress...";
    refreshControls();

    juce::Component::SafePointer<MainComponent> safeThis (this);
    // Progress reporter, sound transfer and recovery folder are captured by value, so the worker
    // reads none of them through the component.
    worker.post ([safeThis, expected, soundsOnly, progress = progressReporter(), transfer = soundTransfer,
                  folder = recoveryFolder] (ConfigDevice& device, const CancelCheck& cancel) {
        auto result = resetConnectedDevice (device, expected, soundsOnly, cancel, progress, transfer, folder);
        juce::MessageManager::callAsync ([safeThis, result = std::move (result), soundsOnly] {
            if (auto* self = safeThis.getComponent())
                self->onResetFinished (result, soundsOnly);
        });
    });
}

void MainComponent::onResetFinished (const WriteResult& result, bool soundsOnly)
{
    busy = false;
    statusText = result.message;

    if (! result.ok)
    {
        // A failure keeps the draft as it is, even though the device may have changed part way.
        showMessage ("Reset stopped", result.message + " The tool's values were kept. The device may be partially changed.");
    }
    else if (soundsOnly)
    {
        // Baseline is set equal to the erased draft, so the emptied slots count as unedited.
        draftSounds.fill (SoundSlot::erased());
        baselineSounds = draftSounds;
        stopPreview();
        // The preview, prepared sound and local file are dropped, and the view returns to slots,
        // because nothing remains to play.
        preparedSound = nullptr;
        localSoundPath = juce::File();
        slotView = true;
        refreshSoundSource();
    }
    else
    {
        // These flags are cleared before replaceDraft so that pending preset and tempo edits do
        // not survive the reset.
        presetFormEdited = false;
        tempoTyped = false;
        replaceDraft (result.device);
    }

    // A deletion that succeeded has found the device again after its restart; any other outcome forgets the
    // device and polls at once.
    if (result.ok && soundsOnly)
        takeDeviceAsItCameBack (result.device);
    else
        forgetConnectedDevice();
    refreshControls();
}

} // namespace PulzConfig
