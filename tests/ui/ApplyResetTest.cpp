#include "MainComponentTestAccess.h"

#include "core/DeviceType.h"

#include <gtest/gtest.h>

using namespace PulzConfig;
using TestSupport::findAlert;
using TestSupport::pressAlertButton;

namespace
{
const juce::String reviewTitle = "Apply these settings to the Pulz?";

class ApplyResetTest : public ::testing::Test, public MainComponentFixture
{
protected:
    void SetUp() override
    {
        id = UsbSim::plugNormal (UsbSim::pulzII());
        create();
        ASSERT_TRUE (finishPoll());
        ASSERT_TRUE (finishBusy()); // the first connection loads the device
        ASSERT_EQ (main->getStatusText(), "Settings, presets and custom sounds loaded from the Pulz.");
        access->stopTimer(); // the tests poll by ticking; a restarted device must stay forgotten until then
    }

    int storedValue (ParamId id_)
    {
        SettingsImage image;
        const auto stored = UsbSim::device (id).stored.image;
        std::copy (stored.begin(), stored.end(), image.bytes.begin());
        return SettingsImage::get (image, id_);
    }

    UsbSim::DeviceId id = 0;
};

TEST_F (ApplyResetTest, ATempoAloneIsAppliedWithoutAsking)
{
    main->setDraftValue (Param::tempo, 0x6478);
    main->applyChanges();
    ASSERT_TRUE (finishBusy());
    EXPECT_EQ (findAlert (reviewTitle), nullptr);
    EXPECT_EQ (main->getStatusText(), "Settings applied. Restart requested.");
    EXPECT_EQ (storedValue (Param::tempo), 0x6478);
    EXPECT_EQ (main->countPendingChanges(), 0);
    EXPECT_EQ (main->getConnectedDevice().generation, 0u) << "the restarted device is forgotten";

    access->tick(); // polls at once
    ASSERT_TRUE (finishPoll());
    EXPECT_EQ (main->getStatusText(), "Settings applied. Pulz connected.");
}

TEST_F (ApplyResetTest, AChangedSettingIsReviewedFirst)
{
    main->setDraftValue (Param::brightness, 6);
    main->applyChanges();
    ASSERT_TRUE (pressAlertButton (reviewTitle, "Cancel"));
    EXPECT_FALSE (main->isBusy());
    EXPECT_EQ (main->getStatusText(), "Apply cancelled. Your edits were kept.");
    EXPECT_EQ (main->countPendingChanges(), 1);
    EXPECT_NE (storedValue (Param::brightness), 6);

    main->applyChanges();
    ASSERT_TRUE (pressAlertButton (reviewTitle, "Apply Changes"));
    ASSERT_TRUE (finishBusy());
    EXPECT_EQ (storedValue (Param::brightness), 6);
    EXPECT_EQ (main->countPendingChanges(), 0);
    EXPECT_TRUE (recoveryFolder.getNumberOfChildFiles (juce::File::findFiles, "*.pulz") == 1);
}

TEST_F (ApplyResetTest, AFailedApplyKeepsTheEdits)
{
    main->setDraftValue (Param::brightness, 6);
    main->applyChanges();
    ASSERT_TRUE (TestSupport::pumpUntil ([] { return findAlert (reviewTitle) != nullptr; }));
    UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& d) { d.image[19] = 2; }); // changed behind the review
    ASSERT_TRUE (pressAlertButton (reviewTitle, "Apply Changes"));
    ASSERT_TRUE (finishBusy());

    EXPECT_EQ (main->getStatusText(),
               "Device settings or connection changed after review. Apply again to review the current values.");
    ASSERT_TRUE (pressAlertButton ("Apply stopped", "OK"));
    EXPECT_EQ (main->countPendingChanges(), 1);
    EXPECT_EQ (SettingsImage::get (main->getEditState().draft, Param::brightness), 6);
}

TEST_F (ApplyResetTest, ADraftOfAnotherModelIsNotApplied)
{
    main->adaptTapLedToDevice (DeviceType::quartavel); // the draft now belongs to the older model
    main->applyChanges();
    EXPECT_FALSE (main->isBusy());
}

TEST_F (ApplyResetTest, ReviewMessageNamesADelayChangeWithOneDecimal)
{
    ApplyReview review;
    review.device.out2Delay = -25;
    review.delay = { 0, true };
    EXPECT_EQ (access->applyReviewMessage (review),
               "This replaces the Pulz's settings and presets with the values in the tool. The Pulz will restart. "
               "MIDI Out 2 delay will change from -2.5 ms to 0.0 ms. Custom sounds already match.");
    review.delay = { -25, true };
    review.soundMask = 4;
    EXPECT_EQ (access->applyReviewMessage (review),
               "This replaces the Pulz's settings and presets with the values in the tool. The Pulz will restart. "
               "Custom sound slots that differ will also be replaced through the USB bootloader.");
}

TEST_F (ApplyResetTest, FactoryResetTakesTheFactoryValuesIntoTheTool)
{
    UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& d) { d.image[12] = 6; });
    main->loadSettingsFromDevice (false);
    ASSERT_TRUE (finishBusy());
    ASSERT_EQ (SettingsImage::get (main->getEditState().draft, Param::brightness), 6);

    main->resetDevice (false);
    ASSERT_TRUE (pressAlertButton ("Factory Reset?", "Cancel"));
    EXPECT_EQ (main->getStatusText(), "Reset cancelled. Nothing was changed.");

    main->resetDevice (false);
    ASSERT_TRUE (pressAlertButton ("Factory Reset?", "Factory Reset"));
    ASSERT_TRUE (finishBusy());
    EXPECT_EQ (main->getStatusText(), "Settings and presets reset. Custom sounds were kept.");
    EXPECT_EQ (storedValue (Param::brightness), 2);
    EXPECT_EQ (SettingsImage::get (main->getEditState().draft, Param::brightness), 2);
    EXPECT_EQ (main->countPendingChanges(), 0);
    EXPECT_EQ (main->getConnectedDevice().generation, 0u);
}

// A device restarted for its new settings is a new connection, so it is asked about again.
TEST_F (ApplyResetTest, ADeviceRestartedForItsSettingsGetsANewReleaseCheck)
{
    const auto expectANewCheck = [this] (const char* write)
    {
        const int requests = firmwareRequests;
        access->tick(); // polls at once
        ASSERT_TRUE (finishPoll());
        ASSERT_TRUE (TestSupport::pumpUntil ([this] { return !main->isLatestCheckRunning(); }));
        EXPECT_EQ (firmwareRequests, requests + 1) << write;
    };

    main->setDraftValue (Param::tempo, 0x6478);
    main->applyChanges();
    ASSERT_TRUE (finishBusy());
    expectANewCheck ("Apply Changes");

    main->resetDevice (false);
    ASSERT_TRUE (pressAlertButton ("Factory Reset?", "Factory Reset"));
    ASSERT_TRUE (finishBusy());
    expectANewCheck ("Factory Reset");
}

// The window's own transfer, with the worker's waits for the bootloader and the restart not slept.
class SoundTransferWindowTest : public ApplyResetTest
{
protected:
    void SetUp() override
    {
        ApplyResetTest::SetUp();
        ASSERT_TRUE (TestSupport::pumpUntil ([this] { return !main->isLatestCheckRunning(); }));
        const auto transfer = access->soundTransfer();
        ASSERT_TRUE (transfer) << "the window writes custom sounds through the bootloader";
        access->soundTransfer() = [transfer] (ConfigDevice& device, const DeviceInfo& expected, int mode,
                                              const SoundSlots* sounds, std::uint32_t mask, const CancelCheck& cancel,
                                              const ProgressCallback& progress)
        {
            device.setSleeper ([] (int) {});
            return transfer (device, expected, mode, sounds, mask, cancel, progress);
        };

        // U.3 holds a custom sound in the device and in the tool.
        UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& d) { d.sounds[2][10] = 1234; });
        main->loadSettingsFromDevice (false);
        ASSERT_TRUE (finishBusy());
        ASSERT_EQ (access->draftSounds()[2].samples[10], 1234);
    }

    void deleteAllSounds()
    {
        main->resetDevice (true);
        ASSERT_TRUE (pressAlertButton ("Delete all custom sounds?", "Delete custom sounds"));
        ASSERT_TRUE (finishBusy());
    }

    // The transfer restarted the device, which came back under a new connection; the window holds it as it
    // came back, so the next poll meets a known connection and asks no server for the newest release again.
    void expectTheNextPollMeetsTheSameConnection (std::uint64_t generationBefore)
    {
        const auto taken = main->getConnectedDevice();
        EXPECT_NE (taken.generation, 0u);
        EXPECT_NE (taken.generation, generationBefore);
        const int requests = firmwareRequests;
        const auto status = main->getStatusText();

        ASSERT_TRUE (pollAgain());
        EXPECT_EQ (main->getConnectedDevice().generation, taken.generation);
        EXPECT_FALSE (main->isLatestCheckRunning());
        EXPECT_EQ (firmwareRequests, requests);
        EXPECT_EQ (main->getStatusText(), status);
    }
};

TEST_F (SoundTransferWindowTest, DeletingSoundsErasesTheToolsSlotsAndKeepsTheDeviceAsItCameBack)
{
    const auto before = main->getConnectedDevice().generation;
    deleteAllSounds();
    EXPECT_EQ (main->getStatusText(), "All four custom sounds deleted. Settings and presets were kept.");
    EXPECT_EQ (UsbSim::device (id).stored.sounds, UsbSim::emptySounds());
    for (const auto& slot : access->draftSounds())
        EXPECT_EQ (slot.samples, SoundSlot::erased().samples);
    EXPECT_EQ (main->countPendingChanges(), 0) << "the baseline slots are erased too";
    expectTheNextPollMeetsTheSameConnection (before);
}

TEST_F (SoundTransferWindowTest, ASoundAloneIsAppliedWithoutClaimingNoRestart)
{
    const auto before = main->getConnectedDevice().generation;
    access->draftSounds()[2] = SoundSlot::erased();
    main->applyChanges();
    ASSERT_TRUE (pressAlertButton (reviewTitle, "Apply Changes"));
    ASSERT_TRUE (finishBusy());

    EXPECT_EQ (main->getStatusText(), "Custom sounds applied. Saved values already match.");
    EXPECT_EQ (UsbSim::device (id).stored.sounds, UsbSim::emptySounds());
    EXPECT_EQ (main->countPendingChanges(), 0);
    expectTheNextPollMeetsTheSameConnection (before);
}

TEST_F (SoundTransferWindowTest, AFailedSoundDeletionKeepsTheToolsValuesAndForgetsTheDevice)
{
    UsbSim::overrideBootStatus (0x30, 0xC0); // the bootloader never confirms a page CRC
    deleteAllSounds();
    EXPECT_EQ (main->getStatusText(), "0 of 4 custom sound slots cleared. Could not stage sound page 96. Unexpected "
                                      "response from the device (support info:  C=0x30 R=0xc0)");
    ASSERT_TRUE (pressAlertButton ("Reset stopped", "OK"));
    EXPECT_EQ (UsbSim::device (id).stored.sounds[2][10], 1234);
    EXPECT_EQ (UsbSim::device (id).mode, UsbSim::Mode::normal) << "the device was restarted all the same";
    EXPECT_EQ (access->draftSounds()[2].samples[10], 1234);
    EXPECT_EQ (main->countPendingChanges(), 0);
    EXPECT_EQ (main->getConnectedDevice().generation, 0u);
}

} // namespace
