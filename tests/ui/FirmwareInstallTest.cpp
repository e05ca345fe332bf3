/*
 * Tests the window's firmware flow against simulated USB devices and a release list set through
 * firmwareListReply. It covers the confirmation box and its wording, the states in which the flow
 * does nothing, and what onFirmwareFinished and onFirmwareCancelled do to busy, the status line,
 * the connected device and a custom firmware folder. Each base test plugs one normal Pulz II,
 * opens the window and waits until the first poll, load and latest-release check end, then stops
 * the timer so that polls run only when a test asks. A derived fixture shows device MIDI ports to
 * the upgrader and plugs its own devices, to check that a second Pulz or a Quartavel with a legacy
 * bootloader stops the install before either device is touched.
 */
#include "MainComponentTestAccess.h"

#include "support/BusMidiPorts.h"

#include <gtest/gtest.h>

using namespace PulzConfig;
using TestSupport::findAlert;
using TestSupport::pressAlertButton;

namespace
{
// Fills the hash field of each release in the list replies built below.
const juce::String hash = juce::String::repeatedString ("0", 64);
// Each expected status ends with the same kept-settings sentence, so the texts are joined from
// these parts.
const juce::String keptText = " Settings in the tool were kept.";
const juce::String cancelledText = "Firmware update cancelled." + keptText;
const juce::String stoppedText = "Firmware update stopped." + keptText;
const juce::String stoppedTitle = "Firmware update stopped";
// The release number in it is replaced for each case in
// TheConfirmationTellsUpgradeDowngradeAndOldFirmware.
const juce::String plainMessage =
    "Install firmware 6.5 on the connected Pulz II? The Pulz will restart. Your settings in this tool will be kept.";

class FirmwareInstallTest : public ::testing::Test, public MainComponentFixture
{
protected:
    void SetUp() override
    {
        // The device is plugged before the window opens, so the window's first poll finds it.
        id = UsbSim::plugNormal (UsbSim::pulzII());
        openWindow();
    }

    // Opens the window over what is plugged in and lets its first poll, load and release check finish.
    void openWindow()
    {
        create();
        ASSERT_TRUE (finishPoll());
        ASSERT_TRUE (finishBusy()); // the first connection loads the device
        ASSERT_TRUE (TestSupport::pumpUntil ([this] { return ! main->isLatestCheckRunning(); }));
        access->stopTimer(); // the tests poll by ticking; a forgotten device must stay forgotten until then
    }

    // Starts the release flow and waits for its confirmation box; null when none appears.
    juce::AlertWindow* startAndAwait (const juce::String& title)
    {
        main->startFirmwareFlow (false);
        juce::AlertWindow* box = nullptr;
        // The result of pumpUntil is ignored; a timeout shows up as the null box that the caller
        // asserts on.
        TestSupport::pumpUntil ([&] { return (box = findAlert (title)) != nullptr; });
        return box;
    }

    void expectStoppedWith (const juce::String& message)
    {
        auto* box = findAlert (stoppedTitle);
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getDescription(), stoppedTitle + ". " + message);
        EXPECT_FALSE (main->isBusy());
        EXPECT_EQ (main->getStatusText(), stoppedText);
        EXPECT_EQ (access->statusLabel().getText(), stoppedText);
        // Generation 0 means the window has forgotten the device after the stop.
        EXPECT_EQ (main->getConnectedDevice().generation, 0u);
    }

    static juce::String confirmButtonText (juce::AlertWindow& box)
    {
        // The first button whose text is not Cancel is the confirming one; the result is empty
        // when the box has only Cancel.
        for (auto* child : box.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() != "Cancel")
                return button->getButtonText();
        return {};
    }

    UsbSim::DeviceId id = 0;
};

TEST_F (FirmwareInstallTest, TheConfirmationTellsUpgradeDowngradeAndOldFirmware)
{
    const juce::String upgradeNote = "\n\nAll device settings are kept and are not erased by this upgrade.";
    const juce::String downgradeNote = "\n\nThis is a downgrade. Device settings may be reset or converted.";
    const juce::String oldNote =
        "\n\nLoad Settings and Apply Changes work with Firmware 6.5 and newer. You can still edit and update firmware here.";
    struct Case
    {
        juce::String release, notes, button;
    };
    // With 6.4 against the device's 6.5 the box adds both the downgrade note and the old-firmware
    // note and names its button Downgrade firmware; 6.5 itself adds no note, and 6.7 adds only the
    // upgrade note.
    const Case cases[] = {
        { "6.5", "", "Install firmware" },
        { "6.7", upgradeNote, "Install firmware" },
        { "6.4", downgradeNote + oldNote, "Downgrade firmware" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.release);
        // c.release comes first in the list, ahead of 6.0, and is the release that the box offers.
        firmwareListReply = "FWLIST:" + c.release + ":" + hash + ";6.0:" + hash;
        const auto title = "Install firmware " + c.release + "?";
        auto* box = startAndAwait (title);
        ASSERT_NE (box, nullptr);
        EXPECT_TRUE (main->isBusy()) << "busy stays set while the box is open";
        EXPECT_EQ (main->getStatusText(), "Checking the latest firmware...");
        // The expected description is the title, a period and a space, then the plain message with
        // 6.5 replaced by the release, then the notes.
        EXPECT_EQ (box->getDescription(), title + ". " + plainMessage.replace ("6.5", c.release) + c.notes);
        EXPECT_EQ (confirmButtonText (*box), c.button);

        const auto generation = main->getConnectedDevice().generation;
        ASSERT_TRUE (pressAlertButton (title, "Cancel"));
        EXPECT_FALSE (main->isBusy());
        EXPECT_EQ (main->getStatusText(), cancelledText);
        EXPECT_EQ (main->getConnectedDevice().generation, generation) << "a cancellation keeps the device";
        // A cancel starts no poll, so pollAgain runs one before the next case opens its box.
        EXPECT_EQ (access->lastPollStart(), MainComponent::neverPolled);
        ASSERT_TRUE (pollAgain());
    }
}

TEST_F (FirmwareInstallTest, BothFirmwareButtonsStartTheReleaseFlow)
{
    // Both buttons must lead to the same 6.5 confirmation and the same cancelled status.
    for (auto* button : { &access->latestFirmwareButton(), &access->upgradeButton() })
    {
        SCOPED_TRACE (button->getButtonText());
        button->onClick();
        ASSERT_TRUE (pressAlertButton ("Install firmware 6.5?", "Cancel"));
        EXPECT_EQ (main->getStatusText(), cancelledText);
    }
}

TEST_F (FirmwareInstallTest, TheFlowDoesNothingWithoutOneUsableDevice)
{
    const auto connected = main->getConnectedDevice();
    auto newerLayout = connected;
    newerLayout.image.bytes[25] = 7;
    auto several = connected;
    several.multipleDevices = true;
    auto unread = connected;
    unread.readError = true;
    struct Case
    {
        const char* name;
        DeviceInfo device;
        bool busy, soundProcessing;
    };
    // Each case sets one reason why the flow cannot start: no device, a changed image byte,
    // several devices, a read error, busy or sound preparation.
    const Case cases[] = {
        { "none", DeviceInfo(), false, false },        { "newer layout", newerLayout, false, false },
        { "several", several, false, false },          { "read error", unread, false, false },
        { "busy", connected, true, false },            { "preparing a sound", connected, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        access->setConnected (c.device);
        access->setBusy (c.busy);
        access->setSoundProcessing (c.soundProcessing);
        access->setStatusText ("unchanged");
        // firmwareRequests counts fetches from the release server; an equal count afterwards
        // proves that no fetch was made.
        const int requests = firmwareRequests;
        main->startFirmwareFlow (false);
        TestSupport::pump();
        // Busy must stay as the case set it, neither set nor cleared by the refused start.
        EXPECT_EQ (main->isBusy(), c.busy);
        EXPECT_EQ (main->getStatusText(), "unchanged");
        EXPECT_EQ (firmwareRequests, requests);
    }
    // Clears the flags left by the last case, which would otherwise remain set on the window.
    access->setBusy (false);
    access->setSoundProcessing (false);
}

TEST_F (FirmwareInstallTest, AnEmptyReleaseListStopsTheFlowWithTheUpgradersText)
{
    // A list with no releases stops the flow with the upgrader's text, and no poll starts after
    // the stop.
    firmwareListReply = "FWLIST:";
    main->startFirmwareFlow (false);
    ASSERT_TRUE (finishBusy());
    expectStoppedWith ("There seems to be no firmware available for your device Pulz II - please contact support");
    EXPECT_EQ (access->lastPollStart(), MainComponent::neverPolled);
}

TEST_F (FirmwareInstallTest, UnpluggingDuringTheConfirmationStopsTheCheck)
{
    ASSERT_NE (startAndAwait ("Install firmware 6.5?"), nullptr);
    // The device vanishes while the box is open, so the check that runs after Install must find it
    // changed.
    UsbSim::unplug (id);
    ASSERT_TRUE (pressAlertButton ("Install firmware 6.5?", "Install firmware"));
    ASSERT_TRUE (finishBusy());
    expectStoppedWith ("The connected Pulz changed. Review the device and try again.");
}

TEST_F (FirmwareInstallTest, ADeviceInItsBootloaderGetsTheConfirmation)
{
    UsbSim::unplug (id);
    // The first poll forgets the unplugged device; the second finds it again in bootloader mode.
    ASSERT_TRUE (pollAgain());
    UsbSim::plugBootloader (UsbSim::pulzII());
    ASSERT_TRUE (pollAgain());
    ASSERT_TRUE (main->getConnectedDevice().inBootloader);

    ASSERT_NE (startAndAwait ("Install firmware 6.5?"), nullptr);
    ASSERT_TRUE (pressAlertButton ("Install firmware 6.5?", "Cancel"));
    EXPECT_EQ (main->getStatusText(), cancelledText);
}

TEST_F (FirmwareInstallTest, ASuccessNamesTheVersionAndForgetsTheDevice)
{
    const auto folder = juce::File::createTempFile ("firmware-folder");
    // File::create also makes the missing parent, so folder becomes a directory holding one file,
    // which onFirmwareFinished must delete with its content.
    ASSERT_TRUE (folder.getChildFile ("image.fw").create());
    access->setCustomFirmwareFolder (folder);
    // 0x0307 is 775, that is 6 × 128 + 7, so the status must name 6.7, the same scheme as the 2 *
    // 128 + 9 written for 2.9 below.
    access->setInstallTarget (FirmwareVersion (0x0307));
    access->setBusy (true);
    const auto draft = main->getEditState().draft;

    main->onFirmwareFinished (true, {});
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (access->customFirmwareFolder(), juce::File());
    EXPECT_FALSE (main->isBusy());
    EXPECT_EQ (main->getStatusText(), "Firmware 6.7 installed." + keptText);
    EXPECT_EQ (main->getConnectedDevice().generation, 0u);
    EXPECT_EQ (access->latestCheckGeneration(), 0u);
    // The device and its release check are both forgotten, yet no poll starts until the tests tick
    // one.
    EXPECT_EQ (access->lastPollStart(), MainComponent::neverPolled);
    EXPECT_EQ (findAlert (stoppedTitle), nullptr);
    EXPECT_EQ (main->getEditState().draft, draft);
}

TEST_F (FirmwareInstallTest, AFailureShowsTheUpgradersMessage)
{
    access->setBusy (true);
    main->onFirmwareFinished (false, "The device was disconnected");
    // pump lets the stopped box appear; its text is the upgrader's message after the stopped
    // title.
    TestSupport::pump();
    expectStoppedWith ("The device was disconnected");
    EXPECT_EQ (access->latestCheckGeneration(), 0u);
}

TEST_F (FirmwareInstallTest, ACancellationKeepsTheDeviceAndDeletesTheFolder)
{
    const auto folder = juce::File::createTempFile ("firmware-folder");
    ASSERT_TRUE (folder.createDirectory());
    access->setCustomFirmwareFolder (folder);
    access->setBusy (true);
    const auto generation = main->getConnectedDevice().generation;

    main->onFirmwareCancelled();
    EXPECT_FALSE (folder.exists());
    EXPECT_FALSE (main->isBusy());
    EXPECT_EQ (main->getStatusText(), cancelledText);
    // Unlike success and failure, a cancel keeps the device generation, and no stopped box follows
    // after a pump.
    EXPECT_EQ (main->getConnectedDevice().generation, generation);
    EXPECT_EQ (access->lastPollStart(), MainComponent::neverPolled);
    TestSupport::pump();
    EXPECT_EQ (findAlert (stoppedTitle), nullptr);
}

using UsbSim::Mode;

// Which of the two texts appears shows which check found the second device; the instantiation
// below pairs each mode with one.
const juce::String multipleFoundText = "Multiple Pulzes found. Connect only the device you want to update.";
const juce::String multipleConnectedText =
    "Multiple Pulzes connected. Connect only one device at a time to use the tool.";

// Its configuration interface offers no bulk endpoints: the tool reaches it over MIDI alone.
UsbSim::DeviceSpec midiOnly (UsbSim::DeviceSpec spec)
{
    spec.usableInterface = false;
    return spec;
}

// A second Pulz that the USB search does not list (it enumerates with an id outside the tool's table), so
// that only its MIDI ports tell of it.
UsbSim::DeviceSpec pulzSeenOnlyOverMidi()
{
    auto spec = UsbSim::pulzII();
    spec.normalId = { 0x39D3, 0x00F1 };
    // Its own port number and serial keep it distinct from the first Pulz II on the bus.
    spec.portNumbers = { 5 };
    spec.serialNumber = "PZ2-009999";
    return spec;
}

// The window's firmware flow with the devices' MIDI ports shown to the upgrader, as the system shows them.
// Each test plugs its devices, then opens the window.
class FirmwareInstallOverMidiTest : public FirmwareInstallTest
{
protected:
    void SetUp() override
    {
        // Only the MIDI port factory is set here: unlike the base SetUp, nothing is plugged and no
        // window opens, so each test does both in its own order.
        makeMidiPorts = [bus = midiBus] { return std::make_unique<SimMidi::BusMidiPorts> (bus); };
    }

    UsbSim::DeviceId plug (const UsbSim::DeviceSpec& spec, Mode mode)
    {
        const auto plugged = mode == Mode::normal ? UsbSim::plugNormal (spec) : UsbSim::plugBootloader (spec);
        // Each plugged device also goes on the MIDI bus, so its ports appear to the upgrader.
        midiBus->devices.push_back (plugged);
        return plugged;
    }

    // No installation began on the device: it was never restarted, its flash holds no firmware page and no
    // erased one, and no restart request went out over MIDI.
    void expectUntouched (UsbSim::DeviceId device, Mode mode)
    {
        SimMidi::enumerateBus();
        const auto state = UsbSim::device (device);
        EXPECT_TRUE (state.present);
        EXPECT_EQ (state.mode, mode);
        EXPECT_EQ (state.enumerations, 1);
        EXPECT_TRUE (state.flash.firmwarePages.empty());
        EXPECT_TRUE (state.flash.erasedPages.empty());
        EXPECT_EQ (midiBus->restartRequests, 0);
    }

    std::shared_ptr<SimMidi::MidiBus> midiBus = std::make_shared<SimMidi::MidiBus>();
};

struct SecondPulzCase
{
    const char* name;
    UsbSim::DeviceSpec first;
    Mode mode;
    juce::String message;

    // gtest then prints only the case name instead of the whole device spec.
    friend void PrintTo (const SecondPulzCase& c, std::ostream* os) { *os << c.name; }
};

class FirmwareInstallSecondPulzTest : public FirmwareInstallOverMidiTest,
                                      public ::testing::WithParamInterface<SecondPulzCase>
{
};

// The second Pulz turns up while the confirmation is open, so the check that runs after it is the one that
// must stop the installation.
TEST_P (FirmwareInstallSecondPulzTest, StopsTheInstallCheckBeforeAnythingReachesEitherDevice)
{
    const auto& c = GetParam();
    const auto first = plug (c.first, c.mode);
    ASSERT_NO_FATAL_FAILURE (openWindow());
    ASSERT_EQ (main->getConnectedDevice().deviceType, UsbSim::pulzDeviceType);
    // The first Pulz's own MIDI ports must not count as a second device when the window opens.
    ASSERT_FALSE (main->getConnectedDevice().multipleDevices) << "its own MIDI ports are not a second device";
    ASSERT_NE (startAndAwait ("Install firmware 6.5?"), nullptr);

    const auto second = plug (pulzSeenOnlyOverMidi(), Mode::normal);
    ASSERT_TRUE (pressAlertButton ("Install firmware 6.5?", "Install firmware"));
    ASSERT_TRUE (finishBusy());

    expectStoppedWith (c.message);
    // Neither device was restarted, erased or written.
    expectUntouched (first, c.mode);
    expectUntouched (second, Mode::normal);
}

// On its configuration link the first Pulz passes the window's own look at the bus, and only the upgrader's
// count of MIDI outputs finds the second. In the other modes the window's look already asks the upgrader.
INSTANTIATE_TEST_SUITE_P (FirstPulz, FirmwareInstallSecondPulzTest,
                          ::testing::Values (SecondPulzCase { "configurationLink", UsbSim::pulzII(), Mode::normal,
                                                              multipleFoundText },
                                             SecondPulzCase { "midiOnly", midiOnly (UsbSim::pulzII()), Mode::normal,
                                                              multipleConnectedText },
                                             SecondPulzCase { "bootloader", UsbSim::pulzII(), Mode::bootloader,
                                                              multipleConnectedText }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (FirmwareInstallOverMidiTest, AQuartavelWithTheLegacyBootloaderIsSentToUpgradeItFirst)
{
    const juce::String legacyText = "This Quartavel needs its legacy bootloader upgraded first. Follow the Quartavel "
                                    "bootloader upgrade instructions on https://www.kestrin.example/, then return here.";
    auto quartavel = midiOnly (UsbSim::quartavel());
    // 2 * 128 + 9 is 265, the code for 2.9.
    quartavel.firmwareCode = 2 * 128 + 9; // 2.9
    id = plug (quartavel, Mode::normal);
    midiBus->legacy.insert (id); // its firmware answers only the older model's status request
    ASSERT_NO_FATAL_FAILURE (openWindow());
    ASSERT_TRUE (main->getConnectedDevice().legacyMidi);

    // Both the release button and the custom button must stop with the legacy text without
    // fetching anything; after each one, OK and a poll bring the device back for the next button.
    for (auto* button : { &access->latestFirmwareButton(), &access->button ("Load custom firmware") })
    {
        SCOPED_TRACE (button->getButtonText());
        ASSERT_TRUE (button->isEnabled());
        const int requests = firmwareRequests;
        button->onClick();
        ASSERT_TRUE (finishBusy());

        expectStoppedWith (legacyText);
        EXPECT_EQ (firmwareRequests, requests) << "no release or file list is fetched for it";
        ASSERT_TRUE (pressAlertButton (stoppedTitle, "OK"));
        ASSERT_TRUE (pollAgain()); // finds the forgotten Quartavel again, and checks its release once more
        ASSERT_TRUE (TestSupport::pumpUntil ([this] { return ! main->isLatestCheckRunning(); }));
    }
    // After both attempts the Quartavel still shows one enumeration, an empty flash and no restart
    // request.
    expectUntouched (id, Mode::normal);
}

} // namespace
