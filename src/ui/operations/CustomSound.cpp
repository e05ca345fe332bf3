/*
 * Lets the user pick an audio file and has the worker turn it into a click. It keeps that prepared
 * click apart from the draft custom-sound slots until the user stores it in one. chooseCustomClick
 * leads to onCustomClickChosen, then prepareLocalSound, which posts a job; onSoundPrepared either
 * keeps the result or asks to trim and runs the preparation again with trimConfirmed set. The
 * slotView flag decides whether the waveform and label show the selected draft slot or the
 * prepared file, and refreshSoundSource rebuilds displayedSound from it. The busy, soundProcessing
 * and pollInFlight flags hold back a new preparation while other work runs.
 */
#include "ui/MainComponent.h"

#include <algorithm>

namespace PulzConfig
{
namespace
{
static constexpr int busyRetryMs = 250; // a preparation waits for the running poll or preparation

const juce::String chooserTitle = "Choose a custom click";
const juce::String chooserPatterns = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg";
const juce::String processingText = "Processing local sound...";
const juce::String needsTrimText = "Sound needs trimming. Confirm processing to include it.";
const juce::String failedText = "Sound could not be processed. Existing slots were kept.";
const juce::String preparedText = "Sound prepared locally. Store it in a custom slot before Apply Changes.";
const juce::String storedText = "Sound stored in the tool. The connected Pulz is unchanged.";
const juce::String clearedText = "Sound cleared in the tool. Apply Changes deletes it on the Pulz.";
const juce::String sourceSeparator = "  |  ";

std::unique_ptr<juce::FileChooser> makeCustomClickChooser()
{
    return std::make_unique<juce::FileChooser> (chooserTitle, juce::File(), chooserPatterns, true);
}

// Maps a slot status to the long label text. notRead and readFailed both fall through to "No
// custom sound".
juce::String describeSlot (SoundSlotStatus status)
{
    switch (status)
    {
    case SoundSlotStatus::custom:
        return "Custom sound";
    case SoundSlotStatus::silent:
        return "Silent (all zero samples)";
    case SoundSlotStatus::empty:
        return "Empty (erased slot)";
    case SoundSlotStatus::unsupported:
        return "Reading is not supported by this firmware";
    case SoundSlotStatus::notRead:
    case SoundSlotStatus::readFailed:
        break;
    }
    return "No custom sound";
}

// Only a custom or silent slot holds samples worth drawing and playing.
std::shared_ptr<const Kestrin::AudioClickProcessor> clickOfSlot (const SoundSlot& slot)
{
    // Empty, unsupported, unread and failed slots give no click, so the waveform and preview have
    // nothing to show for them.
    if (slot.status != SoundSlotStatus::custom && slot.status != SoundSlotStatus::silent)
        return nullptr;
    auto click = std::make_shared<Kestrin::AudioClickProcessor>();
    click->setRaw (slot.samples);
    return click;
}
} // namespace

int MainComponent::selectedSlotIndex() const
{
    // Turns the combo id into a slot index and clamps it to the slot range. An id below the first
    // slot item, such as 0 when nothing is selected, maps to slot 0.
    return juce::jlimit (0, soundSlotCount - 1, slotBox.getSelectedId() - firstSlotItemId);
}

void MainComponent::selectSoundSlot (int slotIndex)
{
    // dontSendNotification keeps the combo box's own change handling from running again.
    slotBox.setSelectedId (slotIndex + firstSlotItemId, juce::dontSendNotification);
    // The source is rebuilt only while slots are shown. In the local view the waveform does not
    // depend on which slot is selected.
    if (slotView)
        refreshSoundSource();
    refreshControls();
}

void MainComponent::chooseCustomClick()
{
    // The chooser lives in a member because launchAsync returns at once, and the dialog needs the
    // chooser to outlive this call.
    fileChooser = makeCustomClickChooser();
    juce::Component::SafePointer<MainComponent> safeThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode |
                                  juce::FileBrowserComponent::canSelectFiles,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  // The window may close while the dialog is open, so the result
                                  // is delivered only if the component still exists.
                                  if (auto* self = safeThis.getComponent())
                                      self->onCustomClickChosen (chooser.getResult());
                              });
}

void MainComponent::onCustomClickChosen (const juce::File& file)
{
    // An empty File is what a cancelled chooser returns, so cancelling does nothing.
    if (file != juce::File())
        prepareLocalSound (file, false);
}

void MainComponent::reprocessLocalSound()
{
    // Runs the preparation again from the stored path, with trim not confirmed. A file that is too
    // long therefore brings the trim question back.
    if (!slotView && localSoundPath.existsAsFile())
        prepareLocalSound (localSoundPath, false);
}

void MainComponent::prepareLocalSound (const juce::File& file, bool trimConfirmed)
{
    if (busy)
        return; // dropped: the user presses again once the device operation is over

    if (soundProcessing || pollInFlight)
    {
        // The worker holds one job; posting now would replace the poll or the preparation that is waiting.
        juce::Component::SafePointer<MainComponent> safeThis (this);
        // Retries every 250 ms until the poll and any earlier preparation have finished. The
        // processing toggles are read only when the job is finally posted, so a change made while
        // waiting still takes effect.
        juce::Timer::callAfterDelay (busyRetryMs,
                                     [safeThis, file, trimConfirmed]
                                     {
                                         if (auto* self = safeThis.getComponent())
                                             self->prepareLocalSound (file, trimConfirmed);
                                     });
        return;
    }

    // The old prepared and displayed sounds are dropped before posting. A failed or unconfirmed
    // preparation therefore leaves no stale waveform, and the slots are not touched.
    stopPreview();
    preparedSound = nullptr;
    displayedSound = nullptr;
    slotView = false;
    waveform->repaint();

    // soundProcessing stays set until onSoundPrepared runs. Meanwhile it holds back further
    // preparations, backup dialogs and the firmware flow.
    soundProcessing = true;
    localSoundPath = file;
    statusText = processingText;
    localFileLabel.setText ("Checking " + file.getFileName() + "...", juce::dontSendNotification);
    refreshStatus();

    // The request carries copies of the option toggles, so the worker never reads the UI.
    PrepareSoundRequest request;
    request.file = file;
    request.trimConfirmed = trimConfirmed;
    request.options.resample = resampleToggle.getToggleState();
    request.options.normalise = normalizeToggle.getToggleState();
    request.options.fadeIn = fadeInToggle.getToggleState();
    request.options.fadeOut = fadeOutToggle.getToggleState();

    juce::Component::SafePointer<MainComponent> safeThis (this);
    worker.post (prepareSoundJob (std::move (request),
                                  [safeThis] (const PreparedSoundResult& result)
                                  {
                                      if (auto* self = safeThis.getComponent())
                                          self->onSoundPrepared (result);
                                  }));
}

void MainComponent::onSoundPrepared (const PreparedSoundResult& result)
{
    // Cleared first so every outcome below, including the trim question, frees the worker for the
    // next preparation.
    soundProcessing = false;
    const auto name = result.file.getFileName();

    // An overlong file is not kept until the user agrees. The confirm action prepares the same
    // file again with trimConfirmed true; declining leaves no prepared sound.
    if (result.needsTrim && !result.trimConfirmed)
    {
        statusText = needsTrimText;
        localFileLabel.setText ("Truncation review required for " + name, juce::dontSendNotification);
        juce::Component::SafePointer<MainComponent> safeThis (this);
        confirm (
            "Trim the local click?",
            "The file exceeds the 4096-sample slot. Processing keeps the first part of the sound. The source "
            "file stays intact.",
            "Process first part",
            [safeThis, file = result.file]
            {
                if (auto* self = safeThis.getComponent())
                    self->prepareLocalSound (file, true);
            },
            nullptr);
    }
    else if (result.error.isNotEmpty())
    {
        // preparedSound was already cleared when the job was posted, so nothing can be stored
        // after a failure.
        localFileLabel.setText ("Could not process " + name, juce::dontSendNotification);
        statusText = failedText;
        showMessage ("Could not process the sound", result.error);
    }
    else
    {
        // On success the prepared click is shown at once and the view switches to the local file.
        preparedSound = result.processor;
        statusText = preparedText;
        displayedSound = preparedSound;
        slotView = false;
        // For example, a long "kick.wav" gives "kick.wav  |  Trimmed to 4096 samples".
        localFileLabel.setText (name + sourceSeparator +
                                    (result.needsTrim ? "Trimmed to 4096 samples" : "Local file"),
                                juce::dontSendNotification);
    }

    // Runs for all three outcomes so the waveform and buttons follow the new state.
    waveform->repaint();
    refreshControls();
}

void MainComponent::refreshSoundSource()
{
    // Stopped first because the sound being previewed is about to change.
    stopPreview();
    if (slotView)
    {
        const auto index = selectedSlotIndex();
        const auto& slot = draftSounds[(size_t)index];
        displayedSound = clickOfSlot (slot);
        // For slot index 0 holding samples, the label reads "U.1  |  Custom sound".
        showSoundSource ("U." + juce::String (index + 1) + sourceSeparator + describeSlot (slot.status));
        return;
    }
    // In the local view this may be null when nothing has been prepared, which leaves the waveform
    // empty.
    displayedSound = preparedSound;
    showSoundSource (localSoundPath.getFileName() + sourceSeparator + "Local file");
}

void MainComponent::showSoundSource (const juce::String& text)
{
    localFileLabel.setText (text, juce::dontSendNotification);
    waveform->repaint();
    refreshControls();
}

void MainComponent::storeSoundInSlot()
{
    // Storing needs a prepared sound; otherwise the call does nothing.
    if (preparedSound == nullptr)
        return;

    auto& slot = draftSounds[(size_t)selectedSlotIndex()];
    slot.samples = preparedSound->getSamples();
    // The status comes from classify on the stored samples rather than being set to custom.
    slot.status = SoundSlot::classify (slot.samples);
    slotView = true;
    statusText = storedText;
    refreshSoundSource(); // the prepared sound stays, so it can go into another slot too
}

void MainComponent::clearSoundSlot()
{
    // Only the draft slot changes; the device keeps its sound until Apply Changes.
    draftSounds[(size_t)selectedSlotIndex()] = SoundSlot::erased();
    statusText = clearedText;
    slotView = true;
    refreshSoundSource();
}

void MainComponent::toggleLocalSoundView()
{
    slotView = !slotView;
    refreshSoundSource();
    refreshStatus();
}

bool MainComponent::hasUnstoredPreparedSound() const
{
    // Only the local view with a prepared sound can have unstored work. The comparison uses just
    // the selected slot, so storing into that slot or switching to the slot view makes this false.
    if (slotView || preparedSound == nullptr)
        return false;
    return preparedSound->getSamples() != draftSounds[(size_t)selectedSlotIndex()].samples;
}

void MainComponent::discardLocalSound()
{
    // Resets the local sound together with the typed tempo, the preset form and the preset row,
    // then switches to the slot view. It does not refresh the controls; the caller must.
    stopPreview();
    preparedSound = nullptr;
    displayedSound = nullptr;
    localSoundPath = juce::File();
    tempoTyped = false;
    presetFormEdited = false;
    selectedPresetRow = 0;
    slotView = true;
}

// ---------------------------------------------------------------------------------------------------------
// What the page shows of the slots and the selected target

void MainComponent::refreshSoundSlotButtons()
{
    for (int k = 0; k < soundSlotCount; ++k)
    {
        auto& button = slotButtons[(size_t)k];
        // notRead and readFailed keep this default text.
        juce::String state = "Not read";
        switch (draftSounds[(size_t)k].status)
        {
        case SoundSlotStatus::empty:
            state = "Empty";
            break;
        case SoundSlotStatus::silent:
            state = "Silent";
            break;
        case SoundSlotStatus::custom:
            state = "Custom sound";
            break;
        case SoundSlotStatus::unsupported:
            state = "Read not supported";
            break;
        case SoundSlotStatus::notRead:
        case SoundSlotStatus::readFailed:
            break;
        }
        button.setButtonText ("U." + juce::String (k + 1) + "   " + state);
        // Button highlight follows the combo selection, and all slot buttons are locked while a
        // device operation runs.
        button.setToggleState (slotBox.getSelectedId() == k + firstSlotItemId, juce::dontSendNotification);
        button.setEnabled (!busy);
    }
}

void MainComponent::refreshCustomSoundCard()
{
    const auto number = juce::String (slotBox.getSelectedId() - 1);
    // The title tells the user whether they are looking at the stored slot or preparing a sound
    // for it.
    customSoundCard->setTitle ((slotView ? "Custom sound U." : "Prepare sound for U.") + number);
    customSoundCard->repaint();
    reviewUploadButton.setButtonText ("Store in U." + number);
}

} // namespace PulzConfig
