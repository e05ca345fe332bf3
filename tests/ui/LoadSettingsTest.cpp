/*
 * Tests loading settings, presets and custom sounds from a connected device into the tool's draft.
 * The tests cover the automatic load on the first connection, the load button with its
 * confirmation, cancelling, failures and a second device model. customisedPulz builds a device
 * whose contents differ from the start-up draft, so a load shows up. expectLoadedFrom checks that
 * the draft copies the device image, the baseline equals the draft, the sound slots carry the
 * right statuses and nothing is left pending.
 */
#include "MainComponentTestAccess.h"

#include "core/DeviceType.h"

#include <gtest/gtest.h>

using namespace PulzConfig;
using TestSupport::findAlert;
using TestSupport::pressAlertButton;

namespace
{
const juce::String loadedText = "Settings, presets and custom sounds loaded from the Pulz.";
const juce::String replaceTitle = "Replace settings in the tool?";

// A Pulz II whose settings and sounds differ from the start-up draft, so a load is visible.
UsbSim::DeviceSpec customisedPulz (std::uint8_t layout = 5)
{
    auto spec = UsbSim::pulzII();
    spec.setLayout (layout);
    spec.image[12] = 6;                                 // brightness
    spec.image[26] = 0x78, spec.image[27] = 0x00, spec.image[28] = 0x23; // preset 0: 120.00 BPM 4/4
    // A negative delay and two altered sound slots give each part of the load something to carry
    // over; slot 0 is left alone and stays empty.
    spec.setOut2Delay (-25);
    spec.sounds[1].fill (0);        // U.2 silent
    spec.sounds[3][10] = 1234;      // U.4 custom
    return spec;
}

class LoadSettingsTest : public ::testing::Test, public MainComponentFixture
{
protected:
    void startAndSettle()
    {
        create();
        ASSERT_TRUE (finishPoll());
        ASSERT_TRUE (finishBusy());
    }

    void expectLoadedFrom (const UsbSim::DeviceSpec& spec)
    {
        const auto& draft = main->getEditState().draft;
        // Only as many bytes as the device image holds are compared against the draft.
        EXPECT_TRUE (std::equal (spec.image.begin(), spec.image.end(), draft.bytes.begin()));
        // After a load the baseline matches the draft, which is why no changes are pending.
        EXPECT_TRUE (main->getEditState().baseline == draft);
        EXPECT_EQ (main->getDraftSounds()[0].status, SoundSlotStatus::empty);
        EXPECT_EQ (main->getDraftSounds()[1].status, SoundSlotStatus::silent);
        EXPECT_EQ (main->getDraftSounds()[3].status, SoundSlotStatus::custom);
        EXPECT_EQ (main->getDraftSounds()[3].samples[10], 1234);
        EXPECT_EQ (main->countPendingChanges(), 0);
    }
};

TEST_F (LoadSettingsTest, FirstConnectionLoadsAnUntouchedDraftWithoutAsking)
{
    const auto spec = customisedPulz();
    UsbSim::plugNormal (spec);
    startAndSettle();

    EXPECT_EQ (findAlert (replaceTitle), nullptr);
    expectLoadedFrom (spec);
    EXPECT_TRUE (main->getDraftDelay().present);
    EXPECT_EQ (main->getDraftDelay().value, -25);
    EXPECT_EQ (main->getStatusText(), loadedText);
}

TEST_F (LoadSettingsTest, FirstConnectionLoadHappensOnlyAtTheFirstResult)
{
    startAndSettle(); // the first result finds nothing and uses the load up
    // The automatic load is armed only until the first poll result, even when that result finds no
    // device.
    EXPECT_FALSE (access->autoLoadArmed());

    // A device plugged after that first result must not be loaded by itself; the draft stays at
    // factory defaults.
    UsbSim::plugNormal (customisedPulz());
    ASSERT_TRUE (pollAgain());
    // Pumping gives a stray load time to start before isBusy is checked.
    TestSupport::pump (50);
    EXPECT_FALSE (main->isBusy());
    EXPECT_TRUE (main->getEditState().draft == factoryDefaults (DeviceType::pulz2));
}

TEST_F (LoadSettingsTest, FirstConnectionDoesNotLoadOverAnEditedDraft)
{
    UsbSim::plugNormal (customisedPulz());
    create();
    // Editing before the first poll result makes the automatic load skip, so the edit survives.
    SettingsImage::set (main->editDraft().draft, Param::brightness, 1); // edited before the first result
    ASSERT_TRUE (finishPoll());
    TestSupport::pump (50);

    EXPECT_FALSE (main->isBusy());
    EXPECT_EQ (SettingsImage::get (main->getEditState().draft, Param::brightness), 1);
    EXPECT_EQ (main->getStatusText(), "Ready. Load settings from a Pulz or prepare them here.");
}

TEST_F (LoadSettingsTest, ButtonAsksFirstAndLoadsOnConfirm)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    startAndSettle();
    // The test relies on the device plugged just above being id 1.
    const auto id = 1;
    auto changed = customisedPulz();
    // What the device stores changes after the first load, so the second load brings in something
    // new.
    UsbSim::editDevice (id, [&changed] (UsbSim::DeviceSpec& stored) {
        stored.image = changed.image;
        stored.delayPage = changed.delayPage;
        stored.sounds = changed.sounds;
    });
    // A draft edit makes the load ask before replacing the draft.
    SettingsImage::set (main->editDraft().draft, Param::brightness, 1);

    main->loadSettingsFromDevice (true);
    // The component counts as busy while the confirmation is open.
    EXPECT_TRUE (main->isBusy());
    ASSERT_TRUE (pressAlertButton (replaceTitle, "Load Settings from Device"));
    ASSERT_TRUE (finishBusy());

    expectLoadedFrom (changed);
    EXPECT_EQ (main->getStatusText(), loadedText);
}

TEST_F (LoadSettingsTest, CancellingKeepsEverything)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    startAndSettle();
    SettingsImage::set (main->editDraft().draft, Param::brightness, 1);
    const auto statusBefore = main->getStatusText();

    main->loadSettingsFromDevice (true);
    ASSERT_TRUE (pressAlertButton (replaceTitle, "Cancel"));
    EXPECT_FALSE (main->isBusy());
    // Cancelling leaves the edit and the status text exactly as they were.
    EXPECT_EQ (SettingsImage::get (main->getEditState().draft, Param::brightness), 1);
    EXPECT_EQ (main->getStatusText(), statusBefore);
}

struct FailedLoadCase
{
    // name labels the test instance; breakDevice alters the stored device after the first load;
    // error is the reason expected after "Load stopped. ".
    const char* name;
    std::function<void (UsbSim::DeviceSpec&)> breakDevice;
    const char* error;
};

class FailedLoad : public LoadSettingsTest, public ::testing::WithParamInterface<FailedLoadCase>
{
};

TEST_P (FailedLoad, StopsWithABoxAndKeepsTheEdits)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    startAndSettle();
    UsbSim::editDevice (1, GetParam().breakDevice);
    SettingsImage::set (main->editDraft().draft, Param::brightness, 1);
    const auto draftBefore = main->getEditState().draft;

    main->loadSettingsFromDevice (true);
    ASSERT_TRUE (pressAlertButton (replaceTitle, "Load Settings from Device"));
    ASSERT_TRUE (finishBusy());

    const juce::String error (GetParam().error);
    EXPECT_EQ (main->getStatusText(), "Load stopped. " + error);
    ASSERT_TRUE (pressAlertButton ("Load stopped", "OK"));
    // A failed load leaves the edited draft unchanged.
    EXPECT_TRUE (main->getEditState().draft == draftBefore);
}

// Each case makes the device fail in a different way and expects its own message in the status
// line.
INSTANTIATE_TEST_SUITE_P (
    DeviceFaults, FailedLoad,
    ::testing::Values (
        FailedLoadCase { "SoundsUnreadable", [] (UsbSim::DeviceSpec& d) { d.soundChunkAnswer = 32; },
                         "This firmware cannot read stored sounds. Use Upgrade firmware in this tool." },
        FailedLoadCase { "SoundRefused", [] (UsbSim::DeviceSpec& d) { d.soundChunkAnswer = 17; },
                         "Could not read the complete sound from the Pulz. Reconnect and try again." },
        FailedLoadCase { "NewerLayout", [] (UsbSim::DeviceSpec& d) { d.setLayout (7); },
                         "This Pulz requires a newer version of the Kestrin Config Tool." }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The other model loads too; its brightness is taken over, but it has no delay, so the draft delay
// stays absent.
TEST_F (LoadSettingsTest, LoadsAQuartavel)
{
    auto spec = UsbSim::quartavel();
    spec.image[12] = 3;
    UsbSim::plugNormal (spec);
    startAndSettle();

    EXPECT_EQ (main->getBaselineDevice().deviceType, DeviceType::quartavel);
    EXPECT_EQ (SettingsImage::get (main->getEditState().draft, Param::brightness), 3);
    EXPECT_FALSE (main->getDraftDelay().present);
    EXPECT_EQ (main->getStatusText(), loadedText);
}

} // namespace
