/*
 * Tests the main component end to end against simulated devices. The tests cover the start-up
 * state, the timed poll, the texts shown for connections and refused access, operations parked
 * during a poll, pending-change counting, which text wins the status line, which buttons each
 * device state enables, and closing. MainComponentFixture supplies creation and destruction, a
 * controllable clock now, poll and busy helpers and a quit counter, while access reaches internals
 * such as labels and draft fields. Most tests call start, which creates the component and waits
 * for the first poll and any busy work before testing.
 */
#include "MainComponentTestAccess.h"

#include "core/DeviceType.h"
#include "support/BusMidiPorts.h"

#include <gtest/gtest.h>

using namespace PulzConfig;
using TestSupport::pressAlertButton;
using TestSupport::findAlert;

namespace
{
const juce::String readyText = "Ready. Load settings from a Pulz or prepare them here.";
const juce::String multipleText = "Multiple Pulzes connected. Connect only one device at a time to use the tool.";

// The port and serial number tell connections apart: a different port counts as a new connection,
// and a second device needs its own serial.
UsbSim::DeviceSpec pulzAt (std::uint8_t port, const std::string& serial = "PZ2-000001")
{
    auto spec = UsbSim::pulzII();
    spec.portNumbers = { port };
    spec.serialNumber = serial;
    return spec;
}

class MainComponentTest : public ::testing::Test, public MainComponentFixture
{
protected:
    // Starts the component; with a device plugged the first poll loads it, so the test starts from there.
    void start()
    {
        // Both waits must succeed; with no device the busy wait simply finds nothing running.
        create();
        ASSERT_TRUE (finishPoll());
        ASSERT_TRUE (finishBusy());
    }
};

// ---------------------------------------------------------------------------------------------------------
// Start-up

TEST_F (MainComponentTest, StartsWithTheStartupDraftAndNothingPending)
{
    start();

    const auto& state = main->getEditState();
    // With nothing plugged, the draft stays at factory defaults and equals the baseline, so
    // nothing is pending.
    EXPECT_TRUE (state.draft == factoryDefaults (DeviceType::pulz2));
    EXPECT_TRUE (state.baseline == state.draft);
    // Tempo 0x0078 is 120 in decimal; the start-up draft carries a tempo and time signature but no
    // used presets.
    EXPECT_EQ (SettingsImage::get (state.draft, Param::tempo), 0x0078);
    EXPECT_EQ (SettingsImage::get (state.draft, Param::timeSignature), 0x23);
    EXPECT_EQ (state.draft.layout(), 4);
    EXPECT_EQ (SettingsImage::usedPresetCount (state.draft), 0);
    for (const auto& slot : main->getDraftSounds())
        EXPECT_EQ (slot.status, SoundSlotStatus::empty);
    EXPECT_FALSE (main->getDraftDelay().present);
    EXPECT_EQ (main->getBaselineDevice().deviceType, DeviceType::pulz2);
    EXPECT_EQ (main->getBaselineDevice().firmwareCode, 0x0305);

    EXPECT_EQ (main->getStatusText(), readyText);
    EXPECT_EQ (access->statusLabel().getText(), readyText);
    EXPECT_EQ (access->pendingLabel().getText(), "0 changes pending");
    // With no pending changes the label uses plain white; the first edit switches it to the
    // warning colour checked in the pending-count test.
    EXPECT_EQ (access->pendingLabel().findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
    EXPECT_EQ (access->deviceLabel().getText(), "No Pulz connected");
    EXPECT_EQ (main->getWidth(), 1100);
    EXPECT_EQ (main->getHeight(), 755);
}

TEST_F (MainComponentTest, ReplaceDraftClosesPresetGapsInTheDraftOnly)
{
    start();

    DeviceInfo source = main->getBaselineDevice();
    // Presets in slots 0 and 2 leave a gap at slot 1 for replaceDraft to close.
    SettingsImage::set (source.image, Param::preset (0), 0x230078);
    SettingsImage::set (source.image, Param::preset (2), 0x450064);
    source.image.bytes[5] = 5; // layout 5 brings the delay along
    source.image.bytes[SettingsImage::layoutByte] = 5;
    source.out2Delay = -25;
    source.firmwareCode = 0x0201;
    main->replaceDraft (source);

    const auto& state = main->getEditState();
    EXPECT_FALSE (SettingsImage::presetListHasGaps (state.draft));
    EXPECT_TRUE (SettingsImage::presetListHasGaps (state.baseline));
    // The closed gap is marked to be written as one list, and this already counts as a pending
    // change.
    EXPECT_TRUE (state.presetListAsUnit);
    EXPECT_EQ (main->getStatusText(), "Existing presets arranged together in the draft. Apply to save the list.");
    EXPECT_NE (main->countPendingChanges(), 0);
    EXPECT_TRUE (main->getDraftDelay().present);
    EXPECT_EQ (main->getDraftDelay().value, -25);
    // The baseline keeps firmware code 0x0305, so the source's firmware code does not reach the
    // baseline.
    EXPECT_EQ (main->getBaselineDevice().firmwareCode, 0x0305);
}

// ---------------------------------------------------------------------------------------------------------
// The poll

TEST_F (MainComponentTest, PollsOnlyOnceTheGateHasPassedAndNothingElseRuns)
{
    start();
    const auto firstStart = access->lastPollStart();

    // The gate is lastPollStart plus pollIntervalMs: one millisecond before it no poll starts, and
    // exactly at it one does.
    now = firstStart + MainComponent::pollIntervalMs - 1.0;
    access->tick();
    EXPECT_FALSE (main->isPollInFlight());

    now = firstStart + MainComponent::pollIntervalMs;
    access->tick();
    EXPECT_TRUE (main->isPollInFlight());
    const auto secondStart = access->lastPollStart();

    // Even ten intervals later a second poll is not started while one is in flight.
    now += 10 * MainComponent::pollIntervalMs;
    access->tick(); // one poll in flight at most
    EXPECT_EQ (access->lastPollStart(), secondStart);
    ASSERT_TRUE (finishPoll());

    // While the component is busy the tick starts no poll, whatever the clock says.
    access->setBusy (true);
    access->tick();
    EXPECT_FALSE (main->isPollInFlight());
    access->setBusy (false);
}

TEST_F (MainComponentTest, ConnectionTextsFollowThePluggedDevice)
{
    start();
    EXPECT_EQ (main->getStatusText(), readyText);

    const auto id = UsbSim::plugNormal (pulzAt (2));
    ASSERT_TRUE (pollAgain());
    // The first time a device appears it does not count as a reconnection, so the ready text
    // stays.
    EXPECT_EQ (main->getStatusText(), readyText) << "a first connection is not a reconnection";
    EXPECT_EQ (access->deviceLabel().getText(), "Pulz II  |  Firmware 6.5");

    UsbSim::unplug (id);
    ASSERT_TRUE (pollAgain());
    EXPECT_EQ (main->getStatusText(), "Pulz disconnected. Settings in the tool were kept.");
    EXPECT_EQ (access->deviceLabel().getText(), "No Pulz connected");

    // Plugging the same device back in at port 2 is reported as a reconnection that kept the
    // draft.
    UsbSim::replug (id, 1, { 2 });
    ASSERT_TRUE (pollAgain());
    EXPECT_EQ (main->getStatusText(), "Pulz connected. Settings in the tool were kept.");

    // A second device with its own serial turns every text into the multiple-devices notice.
    UsbSim::plugNormal (pulzAt (3, "PZ2-000002"));
    ASSERT_TRUE (pollAgain());
    EXPECT_EQ (access->headerLabel().getText(), multipleText);
    EXPECT_EQ (access->statusLabel().getText(), multipleText);
    EXPECT_EQ (access->deviceLabel().getText(), "Multiple Pulzes connected");
    EXPECT_EQ (access->deviceLabel().findColour (juce::Label::textColourId), juce::Colour (0xffffd6fb));
}

TEST_F (MainComponentTest, ADeviceThisUserMayNotOpenSaysSoAndPointsToTheRule)
{
    const juce::String accessText = "A Pulz was found, but this user may not open it. Install the udev rule "
                                    "70-kestrin-pulz.rules and plug it in again.";
    struct Case
    {
        const char* name;
        UsbSim::DeviceSpec spec;
        UsbSim::Mode mode;
        juce::String labelOnceGranted;
    };
    const Case cases[]{
        {"Pulz II in normal mode", pulzAt (2), UsbSim::Mode::normal, "Pulz II  |  Firmware 6.5"},
        {"Quartavel in its bootloader", UsbSim::quartavel(), UsbSim::Mode::bootloader,
         "Quartavel  |  Firmware 6.5"},
    };

    // Each case resets the simulation and creates a fresh component, then destroys it at the end,
    // so nothing carries over to the next case.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UsbSim::reset();
        start();
        // Access is refused by the USB id of the mode the device is plugged in, normal or
        // bootloader.
        const auto deniedId = c.mode == UsbSim::Mode::normal ? c.spec.normalId : c.spec.bootloaderId;
        UsbSim::denyOpen (deniedId);
        const auto id =
            c.mode == UsbSim::Mode::normal ? UsbSim::plugNormal (c.spec) : UsbSim::plugBootloader (c.spec);

        ASSERT_TRUE (pollAgain());
        // The status line says it; the header and the device page keep their texts for no device.
        EXPECT_EQ (access->deviceLabel().getText(), "No Pulz connected");
        EXPECT_EQ (access->deviceLabel().findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
        EXPECT_EQ (access->deviceLabel().getTooltip(), accessText);
        EXPECT_EQ (access->statusLabel().getText(), accessText);
        EXPECT_EQ (access->statusLabel().findColour (juce::Label::textColourId), juce::Colour (0xffffd6fb));
        EXPECT_EQ (access->connectedDeviceText().getText(), "No Pulz connected");
        EXPECT_EQ (main->getStatusText(), readyText)
            << "the notice stands in front of the status, not in place of it";
        // A device the user cannot open cannot be checked for firmware either.
        EXPECT_FALSE (access->latestFirmwareButton().isEnabled());

        // The user installs the rule and plugs the device in again.
        UsbSim::denyOpen (deniedId, false);
        // After the refusal is lifted, plugging into a new port gives a new connection, which the
        // next poll opens normally.
        UsbSim::replug (id, 1, {3});
        ASSERT_TRUE (pollAgain());
        EXPECT_EQ (access->deviceLabel().getText(), c.labelOnceGranted);
        EXPECT_EQ (access->deviceLabel().findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
        EXPECT_EQ (access->statusLabel().getText(),
                   c.mode == UsbSim::Mode::normal ? readyText
                                                  : juce::String ("Update recovery mode. Install firmware "
                                                                  "from the Device tab to use the tool."));
        destroy();
    }
}

TEST_F (MainComponentTest, ADeviceFoundOnlyOverMidiBecauseUsbIsRefusedStillPointsToTheRule)
{
    // The device is reachable over a simulated MIDI bus while USB refuses it. The test expects its
    // label to show and the access notice to stay, with loading disabled.
    auto midiBus = std::make_shared<SimMidi::MidiBus>();
    makeMidiPorts = [midiBus] { return std::make_unique<SimMidi::BusMidiPorts> (midiBus); };
    UsbSim::denyOpen (UsbSim::pulzNormalId);
    midiBus->devices.push_back (UsbSim::plugNormal (pulzAt (2)));
    start();

    EXPECT_EQ (access->deviceLabel().getText(), "Pulz II  |  Firmware 6.5");
    EXPECT_EQ (access->statusLabel().getText(), DeviceInfo::accessDeniedText);
    EXPECT_FALSE (access->button ("Load Settings from Device").isEnabled());
}

TEST_F (MainComponentTest, DestroyingWithAPollInFlightDeliversNothing)
{
    UsbSim::plugNormal (pulzAt (2));
    create();
    ASSERT_TRUE (main->isPollInFlight());
    // The test passes if pumping after destruction does not crash.
    destroy(); // the worker finishes the poll; its posted result finds no component
    TestSupport::pump (50);
    SUCCEED();
}

// ---------------------------------------------------------------------------------------------------------
// Parked operations

TEST_F (MainComponentTest, AnOperationStartedDuringAPollRunsAfterItForTheSameDevice)
{
    UsbSim::plugNormal (pulzAt (2));
    start();

    // Moving the clock one interval on lets the tick start the next poll, so the load below
    // arrives while a poll runs.
    now += MainComponent::pollIntervalMs;
    access->tick();
    ASSERT_TRUE (main->isPollInFlight());
    main->loadSettingsFromDevice (true);
    EXPECT_TRUE (main->isBusy()) << "parked while the poll runs";
    // The confirmation is held back until the poll ends, and only then is it shown.
    EXPECT_EQ (findAlert ("Replace settings in the tool?"), nullptr);

    ASSERT_TRUE (finishPoll());
    ASSERT_TRUE (pressAlertButton ("Replace settings in the tool?", "Cancel"));
    EXPECT_FALSE (main->isBusy());
}

TEST_F (MainComponentTest, AnOperationParkedWhileTheDeviceChangesDoesNotRun)
{
    const auto id = UsbSim::plugNormal (pulzAt (2));
    start();

    // The replug happens before the poll, so the poll that finishes reports a new connection and
    // the parked load is dropped with a notice.
    UsbSim::replug (id, 1, { 5 }); // another port: another connection, which the next poll sees
    now += MainComponent::pollIntervalMs;
    access->tick();
    main->loadSettingsFromDevice (true);
    ASSERT_TRUE (finishPoll());

    EXPECT_EQ (main->getStatusText(), "The connected Pulz changed. Review the device and try again.");
    EXPECT_FALSE (main->isBusy());
    TestSupport::pump (50);
    EXPECT_EQ (findAlert ("Replace settings in the tool?"), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Pending changes and the status line

TEST_F (MainComponentTest, PendingCountFollowsEveryKindOfEdit)
{
    // Each kind of edit counts once: brightness, tempo flag, delay presence, a sound sample and
    // the preset form add up to 5. Undoing all five brings the count back to 0.
    start();
    auto& state = main->editDraft();

    SettingsImage::set (state.draft, Param::brightness, 5);
    main->refreshStatus();
    EXPECT_EQ (main->countPendingChanges(), 1);
    EXPECT_EQ (access->pendingLabel().getText(), "* 1 change pending");
    EXPECT_EQ (access->pendingLabel().findColour (juce::Label::textColourId), juce::Colour (0xffffd6fb));

    state.tempoChanged = true;
    access->setDraftDelay ({ 10, true }); // the baseline has no delay: presence differs
    access->draftSounds()[2].samples[100] = 1234;
    access->setPresetFormEdited (true);
    main->refreshStatus();
    EXPECT_EQ (main->countPendingChanges(), 5);
    EXPECT_EQ (access->pendingLabel().getText(), "* 5 changes pending");

    SettingsImage::set (state.draft, Param::brightness, SettingsImage::get (state.baseline, Param::brightness));
    state.tempoChanged = false;
    access->setDraftDelay ({});
    // The count drops to zero after this, so the baseline also holds -1 at this sample.
    access->draftSounds()[2].samples[100] = -1;
    access->setPresetFormEdited (false);
    main->refreshStatus();
    EXPECT_EQ (main->countPendingChanges(), 0);
}

TEST_F (MainComponentTest, StatusLineShowsTheMostImportantText)
{
    // The status line follows a priority: multiple devices, then a newer layout, then an edited
    // preset form, then the plain status text.
    start();
    access->setStatusText ("plain status");
    access->setPresetFormEdited (true);
    main->refreshStatus();
    EXPECT_EQ (access->statusLabel().getText(), "Preset form edited. Press Save Preset to include it.");

    DeviceInfo newer = main->getBaselineDevice();
    newer.generation = 7;
    newer.image.bytes[SettingsImage::layoutByte] = 7;
    access->setConnected (newer);
    main->refreshStatus();
    EXPECT_EQ (access->statusLabel().getText(), "This Pulz requires a newer version of the Kestrin Config Tool.");
    EXPECT_EQ (access->statusLabel().findColour (juce::Label::textColourId), juce::Colour (0xffffd6fb));

    newer.multipleDevices = true;
    access->setConnected (newer);
    main->refreshStatus();
    EXPECT_EQ (access->statusLabel().getText(), multipleText);

    access->setPresetFormEdited (false);
    // An empty DeviceInfo together with a clean preset form lets the plain status text show again.
    access->setConnected ({});
    main->refreshStatus();
    EXPECT_EQ (access->statusLabel().getText(), "plain status");
}

// ---------------------------------------------------------------------------------------------------------
// Buttons over device states

struct ButtonCase
{
    const char* name;
    std::function<void (DeviceInfo&)> makeDevice; // applied to an editable Pulz II, generation 3
    // load also decides Factory Reset and Delete all custom sounds; customFirmware also decides
    // the latest-firmware button.
    bool apply, load, customFirmware, upgradeVisible;
    const char* statusLine;                        // empty: the plain status text
};

class MainComponentButtons : public MainComponentTest, public ::testing::WithParamInterface<ButtonCase>
{
};

TEST_P (MainComponentButtons, FollowTheConnectedDevice)
{
    const auto& c = GetParam();
    start();

    DeviceInfo device = main->getBaselineDevice();
    device.generation = 3;
    device.serialNumber = "PZ2-1";
    c.makeDevice (device);
    access->setConnected (device);
    main->refreshStatus();

    EXPECT_EQ (access->button ("Apply Changes").isEnabled(), c.apply);
    EXPECT_EQ (access->button ("Load Settings from Device").isEnabled(), c.load);
    EXPECT_EQ (access->button ("Factory Reset").isEnabled(), c.load);
    EXPECT_EQ (access->button ("Delete all custom sounds").isEnabled(), c.load);
    EXPECT_EQ (access->button ("Load custom firmware").isEnabled(), c.customFirmware);
    EXPECT_EQ (access->latestFirmwareButton().isEnabled(), c.customFirmware);
    EXPECT_EQ (access->upgradeButton().isVisible(), c.upgradeVisible);
    if (juce::String (c.statusLine).isNotEmpty())
    {
        EXPECT_EQ (access->statusLabel().getText(), c.statusLine);
    }
}

// Each case starts from an editable generation 3 device. Only that device allows Apply; the other
// model can load but not apply. Old firmware and a bootloader still allow custom firmware; no
// device, a read error and several devices disable everything.
INSTANTIATE_TEST_SUITE_P (
    DeviceStates, MainComponentButtons,
    ::testing::Values (
        ButtonCase { "NoDevice", [] (DeviceInfo& d) { d = {}; }, false, false, false, false, "" },
        ButtonCase { "EditablePulz", [] (DeviceInfo&) {}, true, true, true, false, "" },
        ButtonCase { "OtherModel", [] (DeviceInfo& d) { d.deviceType = DeviceType::quartavel; }, false, true, true,
                     false, "" },
        ButtonCase { "NewerLayout", [] (DeviceInfo& d) { d.image.bytes[SettingsImage::layoutByte] = 7; }, false, false,
                     false, false, "This Pulz requires a newer version of the Kestrin Config Tool." },
        ButtonCase { "OldFirmware", [] (DeviceInfo& d) { d.firmwareCode = 0x0304; }, false, false, true, true,
                     "This tool works with Firmware 6.5 and newer. Use Upgrade firmware to update it here." },
        ButtonCase { "Bootloader",
                     [] (DeviceInfo& d) {
                         // A bootloader device has no settings image to read.
                         d.notInNormalMode = true;
                         d.inBootloader = true;
                         d.image = {};
                     },
                     false, false, true, false,
                     "Update recovery mode. Install firmware from the Device tab to use the tool." },
        ButtonCase { "ReadError", [] (DeviceInfo& d) { d.readError = true; }, false, false, false, false, "" },
        ButtonCase { "Several", [] (DeviceInfo& d) { d.multipleDevices = true; }, false, false, false, false,
                     "Multiple Pulzes connected. Connect only one device at a time to use the tool." }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (MainComponentTest, DevicePageTextNamesTheDevice)
{
    start();
    DeviceInfo device = main->getBaselineDevice();
    device.generation = 3;
    device.inBootloader = true;
    device.notInNormalMode = true;
    access->setConnected (device);
    main->refreshStatus();
    // The page lists type, firmware, serial and mode on separate lines; this generation 3 device
    // has no readable serial.
    EXPECT_EQ (access->connectedDeviceText().getText(),
               "Pulz II\nFirmware  6.5\nSerial  Unavailable on this legacy device\nUpdate recovery mode");
}

TEST_F (MainComponentTest, DelayRowShowsADelayTheDeviceKeepsToItself)
{
    start();
    DeviceInfo device = main->getBaselineDevice();
    device.generation = 3;
    // With layout 5 and delay support turned off, the device's own value is shown in the row: 125
    // reads as 12.5 ms, and the slider is hidden.
    device.image.bytes[SettingsImage::layoutByte] = 5;
    device.out2Delay = 125;
    device.delaySupported = false;
    access->setConnected (device);
    main->refreshStatus();
    EXPECT_EQ (access->delayRowLabel().getText(), "MIDI Out 2 delay   12.5 ms (set on the Pulz)");
    EXPECT_FALSE (access->delaySlider().isVisible());
}

// ---------------------------------------------------------------------------------------------------------
// Closing

TEST_F (MainComponentTest, CloseRefusesWhileBusy)
{
    start();
    access->setBusy (true);
    // While busy, a close request only shows a notice and never quits.
    main->requestClose();
    ASSERT_TRUE (pressAlertButton ("Device operation in progress", "OK"));
    EXPECT_EQ (quitCount, 0);
    access->setBusy (false);
}

TEST_F (MainComponentTest, CloseAsksAboutPendingEdits)
{
    start();
    SettingsImage::set (main->editDraft().draft, Param::brightness, 6);

    main->requestClose();
    // Cancelling the close question keeps the edit pending; answering Close quits once.
    ASSERT_TRUE (pressAlertButton ("Close with pending edits?", "Cancel"));
    EXPECT_EQ (quitCount, 0);
    EXPECT_EQ (main->countPendingChanges(), 1);

    main->requestClose();
    ASSERT_TRUE (pressAlertButton ("Close with pending edits?", "Close"));
    EXPECT_EQ (quitCount, 1);
}

TEST_F (MainComponentTest, CloseQuitsAtOnceWithoutPendingEdits)
{
    start();
    // With nothing pending, closing quits with no question.
    main->requestClose();
    EXPECT_EQ (quitCount, 1);
}

TEST_F (MainComponentTest, AnAnswerAfterTheComponentIsGoneDoesNothing)
{
    start();
    SettingsImage::set (main->editDraft().draft, Param::brightness, 6);
    main->requestClose();
    ASSERT_TRUE (TestSupport::pumpUntil ([] { return findAlert ("Close with pending edits?") != nullptr; }));
    // access is cleared before main because it reaches into the component. Destroying main with
    // the question still open checks that a later answer does nothing.
    access = nullptr;
    main = nullptr;
    ASSERT_TRUE (pressAlertButton ("Close with pending edits?", "Close"));
    EXPECT_EQ (quitCount, 0);
}

} // namespace
