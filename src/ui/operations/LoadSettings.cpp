/*
 * Replaces the tool's settings, presets and custom sounds with those read from the connected
 * device. loadSettingsFromDevice checks its guards, may defer to a device recheck, sets busy and
 * optionally asks for confirmation. startLoadJob then posts loadDevice to the worker, and
 * onLoadFinished receives the snapshot on the message thread. busy is cleared on every exit: a
 * changed generation, a declined prompt, or a finished load.
 */
#include "ui/MainComponent.h"

namespace PulzConfig
{
namespace
{
const juce::String loadingText = "Loading settings, presets and custom sounds...";
const juce::String loadedText = "Settings, presets and custom sounds loaded from the Pulz.";
} // namespace

void MainComponent::loadSettingsFromDevice (bool askFirst)
{
    if (busy || soundProcessing || ! isDevicePresent (connectedDevice) || ! connectedDevice.isEditable())
        return;

    juce::Component::SafePointer<MainComponent> safeThis (this);
    // A true return means the load is deferred, and the lambda re-enters this method with the same
    // askFirst so all guards run again.
    if (recheckDeviceThen ([safeThis, askFirst] {
            if (auto* self = safeThis.getComponent())
                self->loadSettingsFromDevice (askFirst);
        }))
        return;

    // Copied now so that both startLoadJob and the worker compare against the device as it was
    // when the user asked.
    const auto expected = connectedDevice;
    busy = true;
    refreshControls();

    if (! askFirst)
    {
        startLoadJob (expected);
        return;
    }

    confirm ("Replace settings in the tool?",
             "Load Settings from Device replaces all settings, presets and custom sounds in the tool. Unsaved edits "
             "and the local audio preview will be discarded.",
             "Load Settings from Device", [safeThis, expected] {
                 if (auto* self = safeThis.getComponent())
                     self->startLoadJob (expected);
             },
             [safeThis] {
                 if (auto* self = safeThis.getComponent())
                     self->onLoadDeclined();
             });
}

void MainComponent::startLoadJob (const DeviceInfo& expected)
{
    // A different generation means the device reconnected while the prompt was open, so busy is
    // released without loading.
    if (connectedDevice.generation != expected.generation)
    {
        busy = false;
        refreshControls();
        return;
    }

    statusText = loadingText;
    refreshControls();

    juce::Component::SafePointer<MainComponent> safeThis (this);
    worker.post ([safeThis, expected] (ConfigDevice& device, const CancelCheck& cancel) {
        auto snapshot = loadDevice (device, expected, cancel);
        // The snapshot is moved into the callback, so the worker keeps no copy and nothing of the
        // component is touched off the message thread.
        juce::MessageManager::callAsync ([safeThis, snapshot = std::move (snapshot)] {
            if (auto* self = safeThis.getComponent())
                self->onLoadFinished (snapshot);
        });
    });
}

void MainComponent::onLoadDeclined()
{
    busy = false;
    refreshControls();
}

void MainComponent::onLoadFinished (const DeviceSnapshot& snapshot)
{
    busy = false;

    // On error nothing is replaced, which is why the message can say the edits are unchanged.
    if (snapshot.errorText.isNotEmpty())
    {
        statusText = "Load stopped. " + snapshot.errorText;
        showMessage ("Load stopped", snapshot.errorText + " Your edits were not changed.");
    }
    else
    {
        // Baseline and draft sounds start equal, so the loaded sounds count as unedited before
        // replaceDraft installs the settings.
        discardLocalSound();
        baselineSounds = snapshot.sounds;
        draftSounds = baselineSounds;
        replaceDraft (snapshot.device);
        statusText = loadedText;
        refreshSoundSource();
    }
    refreshControls();
}

} // namespace PulzConfig
