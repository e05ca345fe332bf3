/*
 * Exercises the custom click page of the main window. WAV files are written into a temporary
 * folder for each test, handed to onCustomClickChosen as a file chooser would, and prepared by a
 * worker that the fixture waits out through soundProcessing. A prepared sound is shown in the
 * local view and counts as a pending, unstored change until storeSoundInSlot copies it into the
 * draft slot picked by selectSoundSlot. The slot view then describes that draft slot. Trimming
 * prompts, option changes, clearing, gating while busy or polling, and a connected device's Apply
 * Changes and Load Settings are checked through the source label, the status text and the button
 * states.
 */
#include "MainComponentTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PulzConfig;
using TestSupport::findAlert;
using TestSupport::pressAlertButton;

namespace
{
// Sample rate of every test WAV; tone() uses it too, so the written tone really is 440 Hz.
static constexpr double fileRate = 44100.0;
static constexpr int shortLength = 2000;               // well inside one click after resampling
static constexpr int threeSeconds = 3 * (int)fileRate; // far longer than one click
static constexpr double toneHz = 440.0;

const juce::String trimTitle = "Trim the local click?";
const juce::String preparedText = "Sound prepared locally. Store it in a custom slot before Apply Changes.";
const juce::String needsTrimText = "Sound needs trimming. Confirm processing to include it.";

float tone (int i)
{
    // Half-scale sine: sample i sits at phase 2*pi*440*i/44100, so one cycle is about 100 samples.
    return 0.5f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * toneHz * i / fileRate);
}
float silence (int)
{
    // All-zero samples, which a stored slot reports as silent.
    return 0.0f;
}

// A mono 16-bit WAV written with JUCE's own writer.
void writeWav (const juce::File& file, int length, float (*sampleAt) (int))
{
    // Removes any earlier file, because a FileOutputStream on an existing file writes after its
    // old content.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), fileRate, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release(); // the writer owns it now
    // The samples are generated into a float buffer first, because writeFromFloatArrays takes one
    // pointer per channel.
    std::vector<float> samples ((size_t)length);
    for (int i = 0; i < length; ++i)
        samples[(size_t)i] = sampleAt (i);
    const float* channels[]{samples.data()};
    // When the writer is destroyed at the end of this function, it finishes the WAV and closes the
    // stream it owns.
    ASSERT_TRUE (writer->writeFromFloatArrays (channels, 1, length));
}

class CustomSoundTest : public ::testing::Test, public MainComponentFixture
{
protected:
    void SetUp() override
    {
        // The folder must exist before any wav() call writes into it.
        ASSERT_TRUE (folder.createDirectory().wasOk());
        create();
        ASSERT_TRUE (finishPoll());
    }

    void TearDown() override
    {
        // The window is destroyed first, then the folder holding the files it was given.
        destroy();
        folder.deleteRecursively();
    }

    // Writes a WAV of the given length into the test folder; the default fill is the 440 Hz tone.
    juce::File wav (const juce::String& name, int length, float (*sampleAt) (int) = tone)
    {
        const auto file = folder.getChildFile (name);
        writeWav (file, length, sampleAt);
        return file;
    }

    bool finishPreparation()
    {
        // True once the worker is idle; false if pumpUntil gives up waiting.
        return TestSupport::pumpUntil ([this] { return !access->soundProcessing(); });
    }

    // Chooses the file as the chooser would and waits for the worker's answer.
    void prepare (const juce::File& file)
    {
        main->onCustomClickChosen (file);
        // Checking soundProcessing at once proves the request was taken and not dropped, as it is
        // when the window is busy or a poll is in flight.
        ASSERT_TRUE (access->soundProcessing());
        ASSERT_TRUE (finishPreparation());
    }

    // The local file label shows both the slot or file name and the state of the shown sound.
    juce::String sourceText() { return access->localFileLabel().getText(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kestrin-sounds-" + juce::Uuid().toDashedString());
};

TEST_F (CustomSoundTest, ANewWindowSelectsU1WithAllOptionsTickedAndAHiddenSlotBox)
{
    // The custom sound page has two cards: the user slot list and a sound card titled after the
    // selected slot.
    const auto& cards = access->cards (MainComponent::customSoundPage);
    ASSERT_EQ (cards.size(), 2u);
    EXPECT_EQ (cards[0]->getTitle(), "User slots");
    EXPECT_EQ (cards[1]->getTitle(), "Custom sound U.1");
    for (auto* toggle : access->optionToggles())
        EXPECT_TRUE (toggle->getToggleState()) << toggle->getButtonText();
    // The slot box is off the page yet still holds id 2, while slot button 0 (U.1) is the one
    // toggled on.
    EXPECT_EQ (access->slotBox().getSelectedId(), 2);
    EXPECT_EQ (access->slotBox().getParentComponent(), nullptr);
    EXPECT_TRUE (access->slotButton (0).getToggleState());
    EXPECT_EQ (access->slotButton (1).getButtonText(), "U.2   Empty");
    EXPECT_EQ (access->storeButton().getButtonText(), "Store in U.1");
    EXPECT_EQ (sourceText(), "U.1  |  Empty (erased slot)");
    EXPECT_FALSE (access->storeButton().isEnabled());
    EXPECT_FALSE (access->previewButton().isEnabled());
}

TEST_F (CustomSoundTest, APreparedSoundIsShownLocallyAndCountsAsPendingUntilStored)
{
    const auto file = wav ("click.wav", shortLength);
    // Called without prepare() so that the in-progress status and label can be checked before the
    // worker answers.
    main->onCustomClickChosen (file);
    EXPECT_EQ (main->getStatusText(), "Processing local sound...");
    EXPECT_EQ (sourceText(), "Checking click.wav...");
    EXPECT_FALSE (access->button ("Choose audio file").isEnabled()); // a preparation runs
    ASSERT_TRUE (finishPreparation());

    EXPECT_EQ (main->getStatusText(), preparedText);
    EXPECT_EQ (sourceText(), "click.wav  |  Local file");
    ASSERT_NE (access->preparedSound(), nullptr);
    EXPECT_EQ (access->displayedSound(), access->preparedSound());
    EXPECT_EQ (access->customSoundCard().getTitle(), "Prepare sound for U.1");
    EXPECT_TRUE (access->storeButton().isEnabled());
    EXPECT_TRUE (access->previewButton().isEnabled());
    EXPECT_EQ (access->showLocalButton().getButtonText(), "Show slot sound");
    // The unstored prepared sound is the only pending change.
    EXPECT_EQ (main->countPendingChanges(), 1);
    EXPECT_TRUE (main->hasUnstoredPreparedSound());

    // Another target slot keeps the local file on show; only the store target moves.
    main->selectSoundSlot (2);
    EXPECT_EQ (sourceText(), "click.wav  |  Local file");
    EXPECT_EQ (access->storeButton().getButtonText(), "Store in U.3");
    EXPECT_TRUE (access->slotButton (2).getToggleState());
    EXPECT_FALSE (access->slotButton (0).getToggleState());
}

// One parameter row: the WAV fill, the slot status that storing it must give, and that status's
// text in the label.
struct StoreCase
{
    const char* name;
    float (*sampleAt) (int);
    SoundSlotStatus status;
    const char* description;
};

class StoreSound : public CustomSoundTest, public ::testing::WithParamInterface<StoreCase>
{
};

TEST_P (StoreSound, GoesIntoTheSelectedSlotAndShowsIt)
{
    // Prepare, target U.3 (index 2), then store.
    prepare (wav ("stored.wav", shortLength, GetParam().sampleAt));
    main->selectSoundSlot (2);
    main->storeSoundInSlot();

    const auto& slot = main->getDraftSounds()[2];
    EXPECT_EQ (slot.status, GetParam().status);
    EXPECT_EQ (slot.samples, access->preparedSound()->getSamples());
    // The other three slots must stay empty, so storing touches only the chosen index.
    for (int other : {0, 1, 3})
        EXPECT_EQ (main->getDraftSounds()[(size_t)other].status, SoundSlotStatus::empty);
    EXPECT_TRUE (access->slotView());
    EXPECT_EQ (sourceText(), juce::String ("U.3  |  ") + GetParam().description);
    EXPECT_EQ (main->getStatusText(), "Sound stored in the tool. The connected Pulz is unchanged.");
    EXPECT_EQ (access->customSoundCard().getTitle(), "Custom sound U.3");
    EXPECT_FALSE (main->hasUnstoredPreparedSound());
    EXPECT_EQ (main->countPendingChanges(), 1);   // the changed slot itself
    EXPECT_NE (access->preparedSound(), nullptr); // kept for another slot
    EXPECT_TRUE (access->showLocalButton().isEnabled());
    // Only a custom sound can be previewed from the slot view.
    EXPECT_EQ (access->previewButton().isEnabled(), GetParam().status == SoundSlotStatus::custom);
}

// The name lambda makes the instance names end in Tone and Silence instead of numbers.
INSTANTIATE_TEST_SUITE_P (Clicks, StoreSound,
                          ::testing::Values (StoreCase{"Tone", tone, SoundSlotStatus::custom, "Custom sound"},
                                             StoreCase{"Silence", silence, SoundSlotStatus::silent,
                                                       "Silent (all zero samples)"}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (CustomSoundTest, ALongFileAsksBeforeTrimmingAndTheOptionsAskAgain)
{
    // threeSeconds is 3 x 44100 = 132300 samples, far longer than one click, so preparation stops
    // and asks about trimming.
    const auto file = wav ("long.wav", threeSeconds);
    prepare (file);
    EXPECT_EQ (main->getStatusText(), needsTrimText);
    EXPECT_EQ (sourceText(), "Truncation review required for long.wav");
    EXPECT_EQ (access->preparedSound(), nullptr);
    ASSERT_TRUE (pressAlertButton (trimTitle, "Process first part"));
    ASSERT_TRUE (TestSupport::pumpUntil ([this] { return access->preparedSound() != nullptr; }));
    EXPECT_TRUE (sourceText().endsWith ("  |  Trimmed to 4096 samples")) << sourceText();

    // A changed option prepares the file again from the start, so the trim is asked about again.
    access->fadeInToggle().triggerClick();
    ASSERT_TRUE (TestSupport::pumpUntil ([this] { return findAlert (trimTitle) != nullptr; }));
    // The click turned fade-in off, and the earlier prepared sound is dropped while the new
    // preparation waits for an answer.
    EXPECT_FALSE (access->fadeInToggle().getToggleState());
    EXPECT_EQ (access->preparedSound(), nullptr);
    // Cancelling the trim leaves nothing prepared or displayed, and the label goes back to asking
    // for review.
    ASSERT_TRUE (pressAlertButton (trimTitle, "Cancel"));
    EXPECT_EQ (access->preparedSound(), nullptr);
    EXPECT_EQ (access->displayedSound(), nullptr);
    EXPECT_EQ (sourceText(), "Truncation review required for long.wav");
}

TEST_F (CustomSoundTest, AnUnreadableFileIsReportedAndLeavesTheSlotsAlone)
{
    const auto file = folder.getChildFile ("notes.wav");
    // Text content gives a .wav file that the audio reader cannot open.
    ASSERT_TRUE (file.replaceWithText ("not audio"));
    // Snapshot of the draft slots, so that diffSoundSlots can show that a failed preparation
    // changed none of them.
    const auto before = main->getDraftSounds();
    prepare (file);

    auto* box = findAlert ("Could not process the sound");
    ASSERT_NE (box, nullptr);
    // The box's accessible description is its title, a full stop and its message.
    EXPECT_EQ (box->getDescription(),
               "Could not process the sound. Failed to open the audio file - unsupported format");
    EXPECT_EQ (sourceText(), "Could not process notes.wav");
    EXPECT_EQ (main->getStatusText(), "Sound could not be processed. Existing slots were kept.");
    EXPECT_EQ (access->preparedSound(), nullptr);
    EXPECT_EQ (diffSoundSlots (before, main->getDraftSounds()), 0);
}

TEST_F (CustomSoundTest, OptionsReprocessOnlyAnExistingFileInTheLocalView)
{
    const auto file = wav ("click.wav", shortLength);
    // With no local file chosen, changing an option has nothing to reprocess.
    access->fadeInToggle().triggerClick(); // no file yet
    TestSupport::pump (50);
    EXPECT_FALSE (access->soundProcessing());
    EXPECT_EQ (main->getStatusText(), "Ready. Load settings from a Pulz or prepare them here.");

    prepare (file);
    // Switches to the slot view, where reprocessing must not start.
    main->toggleLocalSoundView(); // the slot view
    main->reprocessLocalSound();
    EXPECT_FALSE (access->soundProcessing());

    main->toggleLocalSoundView();
    // Back in the local view but with the file gone, reprocessing is refused as well, and the
    // earlier prepared sound stays.
    ASSERT_TRUE (file.deleteFile());
    main->reprocessLocalSound();
    EXPECT_FALSE (access->soundProcessing());
    EXPECT_NE (access->preparedSound(), nullptr);
}

TEST_F (CustomSoundTest, ShowLocalFileAndShowSlotSoundSwitchTheShownSound)
{
    prepare (wav ("click.wav", shortLength));
    // Stored into the default U.1; U.2, selected next, is still empty.
    main->storeSoundInSlot();
    main->selectSoundSlot (1);
    EXPECT_EQ (sourceText(), "U.2  |  Empty (erased slot)");
    EXPECT_EQ (access->displayedSound(), nullptr);
    EXPECT_EQ (access->showLocalButton().getButtonText(), "Show local file");

    main->toggleLocalSoundView();
    EXPECT_EQ (sourceText(), "click.wav  |  Local file");
    EXPECT_EQ (access->displayedSound(), access->preparedSound());
    EXPECT_EQ (access->showLocalButton().getButtonText(), "Show slot sound");
    EXPECT_TRUE (main->hasUnstoredPreparedSound()); // U.2 does not hold it

    main->toggleLocalSoundView();
    EXPECT_EQ (sourceText(), "U.2  |  Empty (erased slot)");
    // Back in the slot view of U.2, the prepared sound no longer counts as unstored, even though
    // U.2 does not hold it.
    EXPECT_FALSE (main->hasUnstoredPreparedSound());
}

TEST_F (CustomSoundTest, ClearingASlotErasesItAndKeepsThePreparedSound)
{
    prepare (wav ("click.wav", shortLength));
    main->selectSoundSlot (1);
    main->storeSoundInSlot();
    ASSERT_EQ (main->getDraftSounds()[1].status, SoundSlotStatus::custom);

    // Clearing writes the erased slot's samples as well as the empty status.
    main->clearSoundSlot();
    EXPECT_EQ (main->getDraftSounds()[1].status, SoundSlotStatus::empty);
    EXPECT_EQ (main->getDraftSounds()[1].samples, SoundSlot::erased().samples);
    EXPECT_EQ (sourceText(), "U.2  |  Empty (erased slot)");
    EXPECT_EQ (main->getStatusText(), "Sound cleared in the tool. Apply Changes deletes it on the Pulz.");
    EXPECT_EQ (access->slotButton (1).getButtonText(), "U.2   Empty");
    EXPECT_NE (access->preparedSound(), nullptr);
    EXPECT_EQ (main->countPendingChanges(), 0);
}

TEST_F (CustomSoundTest, TheSlotViewDescribesEverySlotState)
{
    struct Case
    {
        SoundSlotStatus status;
        const char* description;
        const char* button;
        bool shown;
    };
    // readFailed shows the same text and button as notRead; only silent and custom put a sound on
    // display, and only custom enables preview.
    const Case cases[]{
        {SoundSlotStatus::notRead, "No custom sound", "Not read", false},
        {SoundSlotStatus::empty, "Empty (erased slot)", "Empty", false},
        {SoundSlotStatus::silent, "Silent (all zero samples)", "Silent", true},
        {SoundSlotStatus::custom, "Custom sound", "Custom sound", true},
        {SoundSlotStatus::unsupported, "Reading is not supported by this firmware", "Read not supported",
         false},
        {SoundSlotStatus::readFailed, "No custom sound", "Not read", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Writes the status straight into the draft, then selects U.4 again so that the view is
        // rebuilt from it.
        access->draftSounds()[3].status = c.status;
        main->selectSoundSlot (3);
        EXPECT_EQ (sourceText(), juce::String ("U.4  |  ") + c.description);
        EXPECT_EQ (access->slotButton (3).getButtonText(), juce::String ("U.4   ") + c.button);
        EXPECT_EQ (access->displayedSound() != nullptr, c.shown);
        EXPECT_EQ (access->previewButton().isEnabled(), c.status == SoundSlotStatus::custom);
    }
}

TEST_F (CustomSoundTest, RequestsWaitForAPollAndAreDroppedWhileBusy)
{
    const auto file = wav ("click.wav", shortLength);
    // While busy, the chosen file is dropped rather than queued: no worker starts and no path is
    // kept, even after pumping.
    access->setBusy (true);
    main->onCustomClickChosen (file);
    TestSupport::pump (400);
    EXPECT_FALSE (access->soundProcessing());
    EXPECT_EQ (access->localSoundPath(), juce::File());
    access->setBusy (false);

    // The constructor's poll of a new window is still in flight when the file arrives.
    destroy();
    create();
    // A fresh window's first poll is still running, so the choice is held back until that poll
    // finishes.
    ASSERT_TRUE (main->isPollInFlight());
    main->onCustomClickChosen (file);
    EXPECT_FALSE (access->soundProcessing());
    EXPECT_EQ (access->localSoundPath(), juce::File());
    ASSERT_TRUE (finishPoll());
    // Once the poll finishes, the held file is prepared without another call; the longer wait
    // covers the worker.
    ASSERT_TRUE (TestSupport::pumpUntil ([this] { return access->preparedSound() != nullptr; }, 2000));
    EXPECT_EQ (access->localSoundPath(), file);
}

// With a Pulz connected: Apply Changes and Load Settings meet the prepared sound.
class CustomSoundDeviceTest : public CustomSoundTest
{
protected:
    void SetUp() override
    {
        // Plugged in before the base SetUp so that create() finds the device connected.
        UsbSim::plugNormal (UsbSim::pulzII());
        CustomSoundTest::SetUp();
        ASSERT_TRUE (finishBusy()); // the first connection loads the device
    }
};

TEST_F (CustomSoundDeviceTest, ApplyRefusesWhileAPreparedSoundIsUnstored)
{
    prepare (wav ("click.wav", shortLength));
    // Apply refuses with an alert while the prepared sound is in no slot, and the window stays
    // idle.
    main->applyChanges();
    ASSERT_TRUE (pressAlertButton ("Store the sound first", "OK"));
    EXPECT_FALSE (main->isBusy());

    main->storeSoundInSlot();
    main->applyChanges();
    EXPECT_TRUE (main->isBusy()); // the review starts and finds the stored sound
    ASSERT_TRUE (pressAlertButton ("Apply these settings to the Pulz?", "Cancel", 5000));
    ASSERT_TRUE (finishBusy());
}

TEST_F (CustomSoundDeviceTest, LoadingFromTheDeviceDiscardsTheLocalSound)
{
    prepare (wav ("click.wav", shortLength));
    ASSERT_EQ (main->countPendingChanges(), 1);

    // The load asks before replacing the tool's settings; accepting runs the device read.
    main->loadSettingsFromDevice (true);
    ASSERT_TRUE (pressAlertButton ("Replace settings in the tool?", "Load Settings from Device"));
    ASSERT_TRUE (finishBusy());

    // Loading discards the prepared sound and its path and returns to the slot view of U.1.
    EXPECT_EQ (access->preparedSound(), nullptr);
    EXPECT_EQ (access->localSoundPath(), juce::File());
    EXPECT_TRUE (access->slotView());
    EXPECT_TRUE (sourceText().startsWith ("U.1  |  ")) << sourceText();
    EXPECT_EQ (main->countPendingChanges(), 0);
}

} // namespace
