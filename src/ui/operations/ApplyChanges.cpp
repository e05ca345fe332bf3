/*
 * Runs Apply as two worker jobs. A check job builds an ApplyReview from the connected Pulz and the
 * draft. The window asks for confirmation when the review has changes, and then a write job
 * applies the reviewed settings while reporting progress. Every worker callback returns to the
 * message thread through callAsync and a SafePointer, so nothing runs once the window is gone. On
 * success the draft becomes the new baseline.
 */
#include "ui/MainComponent.h"

namespace PulzConfig
{
namespace
{
const juce::String checkingText = "Checking the connected Pulz before Apply...";
const juce::String cancelledText = "Apply cancelled. Your edits were kept.";
const juce::String appliedNote = "Settings applied. Pulz connected.";
const juce::String reviewTitle = "Apply these settings to the Pulz?";

// Turns tenths of a millisecond into text with one decimal, so 25 becomes "2.5".
juce::String milliseconds (std::int32_t tenths) { return juce::String (tenths / 10.0, 1); }
} // namespace

void MainComponent::applyChanges()
{
    // Apply needs an idle window, an editable connected device and a draft made for that device's
    // type.
    if (busy || soundProcessing || ! isDevicePresent (connectedDevice) || ! connectedDevice.isEditable()
        || baselineDevice.deviceType != connectedDevice.deviceType)
        return;

    juce::Component::SafePointer<MainComponent> safeThis (this);
    // When recheckDeviceThen returns true this call ends, and the callback may enter applyChanges
    // again later through the SafePointer.
    if (recheckDeviceThen ([safeThis] {
            if (auto* self = safeThis.getComponent())
                self->applyChanges();
        }))
        return;

    // Typed tempo text is committed before anything is checked or captured.
    commitTempoText();
    if (presetFormEdited)
    {
        showMessage ("Save the preset first", "Use Save Preset to include the edited preset.");
        return;
    }
    if (hasUnstoredPreparedSound())
    {
        showMessage ("Store the sound first", "Store the prepared sound in its slot before applying.");
        return;
    }

    // busy is set before the job is posted. It is cleared only by an error in showApplyReview, by
    // a refused review or by onApplyFinished.
    busy = true;
    stopPreview();
    statusText = checkingText;
    refreshControls();

    // The job receives copies of the expected device record, draft, sounds and delay taken now, so
    // later edits do not reach this Apply.
    worker.post ([safeThis, expected = connectedDevice, type = baselineDevice.deviceType, draft = editState.draft,
                  sounds = draftSounds, delay = draftDelay] (ConfigDevice& device, const CancelCheck& cancel) {
        ApplyReview review;
        const auto error = buildApplyReview (device, expected, type, draft, sounds, review, cancel, delay);
        juce::MessageManager::callAsync ([safeThis, review, error] {
            if (auto* self = safeThis.getComponent())
                self->showApplyReview (review, error);
        });
    });
}

juce::String MainComponent::applyReviewMessage (const ApplyReview& review) const
{
    juce::String message = "This replaces the Pulz's settings and presets with the values in the tool. The Pulz will "
                           "restart.";
    // The delay sentence appears only when a delay is set and differs from the device's own.
    if (review.delay.present && review.delay.value != review.device.out2Delay)
        message << " MIDI Out 2 delay will change from " << milliseconds (review.device.out2Delay) << " ms to "
                << milliseconds (review.delay.value) << " ms.";
    message << (review.soundMask != 0 ? " Custom sound slots that differ will also be replaced through the USB bootloader."
                                      : " Custom sounds already match.");
    return message;
}

void MainComponent::showApplyReview (const ApplyReview& review, const juce::String& error)
{
    if (error.isNotEmpty())
    {
        busy = false;
        statusText = error;
        refreshControls();
        showMessage ("Apply stopped", error);
        return;
    }
    if (! review.hasChanges)
    {
        startApplyJob (review); // a changed tempo alone is applied without asking
        return;
    }

    juce::Component::SafePointer<MainComponent> safeThis (this);
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle (reviewTitle)
                             .withMessage (applyReviewMessage (review))
                             .withButton ("Apply Changes")
                             .withButton ("Cancel")
                             .withAssociatedComponent (this);
    juce::AlertWindow::showAsync (options, [safeThis, review] (int result) {
        if (auto* self = safeThis.getComponent())
            self->onApplyReviewAnswered (result, review);
    });
}

void MainComponent::onApplyReviewAnswered (int result, const ApplyReview& review)
{
    // Result 1 is the first button, "Apply Changes"; any other answer cancels and keeps the edits.
    if (result == 1)
    {
        startApplyJob (review);
        return;
    }
    busy = false;
    statusText = cancelledText;
    refreshControls();
}

ProgressCallback MainComponent::progressReporter()
{
    juce::Component::SafePointer<MainComponent> safeThis (this);
    return [safeThis] (const juce::String& text) {
        juce::MessageManager::callAsync ([safeThis, text] {
            if (auto* self = safeThis.getComponent())
                self->onJobProgress (text);
        });
    };
}

void MainComponent::startApplyJob (const ApplyReview& review)
{
    juce::Component::SafePointer<MainComponent> safeThis (this);
    // Progress texts come back through callAsync and refresh only the status area.
    worker.post ([safeThis, review, progress = progressReporter(), transfer = soundTransfer,
                  folder = recoveryFolder] (ConfigDevice& device, const CancelCheck& cancel) {
        auto result = applyReviewedSettings (device, review, cancel, progress, transfer, folder);
        juce::MessageManager::callAsync ([safeThis, result = std::move (result)] {
            if (auto* self = safeThis.getComponent())
                self->onApplyFinished (result);
        });
    });
}

void MainComponent::onJobProgress (const juce::String& text)
{
    statusText = text;
    refreshStatus();
}

void MainComponent::onApplyFinished (const WriteResult& result)
{
    busy = false;
    statusText = result.message;

    if (result.ok)
    {
        // Success makes the draft the new baseline for the image, parameters and sounds, and for
        // the delay when the device supports it, so nothing counts as pending.
        baselineDevice.image = editState.draft;
        editState.baseline = editState.draft;
        editState.presetListAsUnit = false;
        editState.tempoChanged = false;
        if (result.device.delaySupported)
            baselineDelay = draftDelay;
        baselineSounds = draftSounds;
        // A requested restart forgets the device so the next poll meets it afresh; otherwise the
        // job's last read replaces the record.
        if (result.restartRequested)
        {
            pendingNote = appliedNote;
            forgetConnectedDevice();
        }
        else
            takeDeviceAsItCameBack (result.device);
    }
    else
    {
        showMessage ("Apply stopped", result.message + " Your edits have been kept.");
    }
    refreshControls();
}

void MainComponent::forgetConnectedDevice()
{
    // The device restarts: the next timer tick polls at once and meets it as a new connection.
    connectedDevice = DeviceInfo();
    lastPollStartMs = neverPolled;
}

// After a write that did not restart the device for its settings, the job's last read is the device as it
// stands. A sound transfer has restarted it, and the job found it again as the same device under a new
// connection generation: the window takes that record, so that the next poll meets a known connection and the
// newest-release check made for it still holds. A record without a device is forgotten, as after any
// restart.
void MainComponent::takeDeviceAsItCameBack (const DeviceInfo& device)
{
    if (!isDevicePresent (device))
    {
        forgetConnectedDevice();
        return;
    }
    // The newest-release check is carried to the new generation only if it was made for the
    // connection being replaced.
    if (latestCheckGeneration == connectedDevice.generation)
        latestCheckGeneration = device.generation;
    connectedDevice = device;
}

} // namespace PulzConfig
