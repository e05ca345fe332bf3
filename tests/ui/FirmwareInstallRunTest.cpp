// Installations driven through the window from the first button to the poll that finds the device again:
// the real progress window and its thread, the simulated Pulz on the bus and its MIDI ports, and the
// completion callback back into the window.
#include "MainComponentTestAccess.h"

#include "firmware/BootloaderSteps.h"
#include "firmware/FirmwareImageBuilder.h"
#include "support/BusMidiPorts.h"

#include <gtest/gtest.h>

#include <set>

using namespace PulzConfig;
using PulzConfig::TestSupport::FirmwareImageBuilder;
using ::TestSupport::findAlert;
using ::TestSupport::pressAlertButton;

namespace
{
constexpr std::uint16_t firmware65 = UsbSim::defaultFirmwareCode;
constexpr std::uint16_t firmware66 = 0x0306;
constexpr std::uint8_t checkCrcCommand = 0x30;
constexpr std::uint8_t programPageCommand = 0x37;
constexpr std::uint32_t crcMismatch = 0xD7;
constexpr std::uint32_t nothingStaged = 0xE6;
// An installation over the simulated bus takes well under a second, even with the sanitizers; this bounds
// the wait for its end.
constexpr int installBoundMs = 20000;
// The first pause of an installation waits for the test to have seen the progress window; if the test never
// lets it go on, it goes on by itself after this.
constexpr int gateBoundMs = 10000;

const juce::String keptText = " Settings in the tool were kept.";
const juce::String installedText = "Firmware 6.6 installed." + keptText;
const juce::String stoppedText = "Firmware update stopped." + keptText;
const juce::String stoppedTitle = "Firmware update stopped";
const juce::String confirmTitle = "Install firmware 6.6?";
const juce::String progressTitle = Kestrin::FirmwareUpgrader::windowTitle;
const juce::String zeroHash = juce::String::repeatedString ("0", 64);
const std::set<std::uint32_t> imagePages{4, 5, 6};

juce::MemoryBlock image66()
{
    FirmwareImageBuilder builder;
    builder.firmwareCode = firmware66;
    return builder.build();
}

// A Pulz II on firmware 6.5 whose MIDI ports the upgrader sees, and a firmware server that lists 6.6 as the
// newest release and serves its image. The window is open, has loaded the device and holds an unapplied edit.
class FirmwareInstallRunTest : public ::testing::Test, public MainComponentFixture
{
protected:
    void SetUp() override
    {
        makeMidiPorts = [bus = midiBus] { return std::make_unique<SimMidi::BusMidiPorts> (bus); };
        id = UsbSim::plugNormal (UsbSim::pulzII());
        midiBus->devices.push_back (id);
        firmwareListReply = "FWLIST:6.6:" + sha256Text (image) + ";6.5:" + zeroHash;
        firmwareFiles["firmware-pulz2-6.6.fw"] = image;

        create();
        ASSERT_TRUE (finishPoll());
        ASSERT_TRUE (finishBusy()); // the first connection loads the device
        ASSERT_TRUE (::TestSupport::pumpUntil ([this] { return !main->isLatestCheckRunning(); }));
        access->stopTimer(); // the tests poll by ticking
        main->setDraftValue (Param::brightness, 6);
        draft = main->getEditState().draft;
        ASSERT_NE (draft, main->getEditState().baseline);
    }

    // A test that stopped while the installation waits must not leave its thread waiting.
    void TearDown() override { installGate.signal(); }

    bool finishInstallation()
    {
        return ::TestSupport::pumpUntil ([this] { return !main->isBusy(); }, installBoundMs);
    }

    // The device as the system lists it now.
    UsbSim::DeviceState deviceNow() const
    {
        SimMidi::enumerateBus();
        return UsbSim::device (id);
    }

    static std::set<std::uint32_t> flashedPages (const UsbSim::DeviceState& state)
    {
        std::set<std::uint32_t> pages;
        for (const auto& page : state.flash.firmwarePages)
            pages.insert (page.first);
        return pages;
    }

    const juce::MemoryBlock image = image66();
    std::shared_ptr<SimMidi::MidiBus> midiBus = std::make_shared<SimMidi::MidiBus>();
    juce::WaitableEvent installGate{true};
    UsbSim::DeviceId id = 0;
    SettingsImage draft;
};

TEST_F (FirmwareInstallRunTest, TheNewestReleaseIsInstalledBehindTheProgressWindowAndTheDeviceIsFoundAgain)
{
    upgraderSleep = [this] (int) { installGate.wait (gateBoundMs); };
    auto& button = access->latestFirmwareButton();
    ASSERT_EQ (button.getButtonText(), "Update to latest firmware 6.6");
    button.onClick();
    ASSERT_TRUE (pressAlertButton (confirmTitle, "Install firmware"));

    // The installation is held at its first pause, so the window cannot have ended yet.
    ASSERT_TRUE (::TestSupport::pumpUntil ([] { return findAlert (progressTitle) != nullptr; }));
    EXPECT_TRUE (findAlert (progressTitle)->isCurrentlyModal());
    EXPECT_TRUE (main->isBusy());
    EXPECT_EQ (main->getStatusText(), "Installing firmware 6.6...");
    installGate.signal();

    ASSERT_TRUE (finishInstallation());
    EXPECT_EQ (findAlert (progressTitle), nullptr);
    EXPECT_EQ (findAlert (stoppedTitle), nullptr);
    EXPECT_EQ (main->getStatusText(), installedText);
    EXPECT_EQ (access->statusLabel().getText(), installedText);
    EXPECT_EQ (main->getEditState().draft, draft);

    const auto state = deviceNow();
    EXPECT_TRUE (state.present);
    EXPECT_EQ (state.mode, UsbSim::Mode::normal);
    EXPECT_EQ (state.stored.firmwareCode, firmware66);
    EXPECT_EQ (flashedPages (state), imagePages);

    ASSERT_TRUE (pollAgain());
    const auto& found = main->getConnectedDevice();
    EXPECT_NE (found.generation, 0u);
    EXPECT_FALSE (found.inBootloader);
    EXPECT_EQ (found.firmwareCode, firmware66);
    ASSERT_TRUE (::TestSupport::pumpUntil ([this] { return !main->isLatestCheckRunning(); }));
    EXPECT_EQ (button.getButtonText(), "Reload latest firmware 6.6");
    EXPECT_EQ (main->getEditState().draft, draft) << "finding the device again loads nothing over the edit";
    EXPECT_EQ (main->getStatusText(), installedText);
    const auto counters = UsbSim::counters();
    EXPECT_EQ (counters.openHandles, 0) << "no link keeps the restarted device open";
    EXPECT_EQ (counters.staleHandleUses + counters.invalidCloses, 0)
        << "no link used a handle from before a restart";
}

struct FailureCase
{
    const char* name;
    std::uint8_t command; // the bootloader command whose status is replaced, for one whole step
    std::uint32_t status;
    int times;
    juce::String message;
    UsbSim::Mode modeAfter;
    std::uint16_t firmwareAfter;
    bool written; // a page of the new image reached the flash before the failure

    friend void PrintTo (const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class FirmwareInstallRunFailureTest : public FirmwareInstallRunTest,
                                      public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P (FirmwareInstallRunFailureTest, StopsWithTheUpgradersMessageAndTheNextTryFromWhereTheDeviceIsInstalls)
{
    const auto& c = GetParam();
    UsbSim::overrideBootStatus (c.command, c.status, c.times);
    access->latestFirmwareButton().onClick();
    ASSERT_TRUE (pressAlertButton (confirmTitle, "Install firmware"));
    ASSERT_TRUE (finishInstallation());

    auto* box = findAlert (stoppedTitle);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getDescription(), stoppedTitle + ". " + c.message);
    EXPECT_EQ (findAlert (progressTitle), nullptr);
    EXPECT_EQ (main->getStatusText(), stoppedText);
    EXPECT_EQ (main->getEditState().draft, draft);

    const auto state = deviceNow();
    EXPECT_TRUE (state.present);
    EXPECT_EQ (state.mode, c.modeAfter);
    EXPECT_EQ (state.stored.firmwareCode, c.firmwareAfter);
    EXPECT_EQ (state.flash.firmwarePages.empty(), !c.written);

    ASSERT_TRUE (pressAlertButton (stoppedTitle, "OK"));
    ASSERT_TRUE (pollAgain());
    const auto& found = main->getConnectedDevice();
    EXPECT_NE (found.generation, 0u);
    EXPECT_EQ (found.inBootloader, c.modeAfter == UsbSim::Mode::bootloader);
    EXPECT_EQ (found.firmwareCode, c.firmwareAfter);
    ASSERT_TRUE (::TestSupport::pumpUntil ([this] { return !main->isLatestCheckRunning(); }));

    // The same upgrader and progress window run once more, now without the fault.
    access->latestFirmwareButton().onClick();
    ASSERT_TRUE (pressAlertButton (confirmTitle, "Install firmware"));
    ASSERT_TRUE (finishInstallation());
    EXPECT_EQ (findAlert (stoppedTitle), nullptr);
    EXPECT_EQ (main->getStatusText(), installedText);
    const auto retried = deviceNow();
    EXPECT_EQ (retried.mode, UsbSim::Mode::normal);
    EXPECT_EQ (retried.stored.firmwareCode, firmware66);
    EXPECT_EQ (flashedPages (retried), imagePages);
    EXPECT_EQ (main->getEditState().draft, draft);
}

// A refused image is found before anything is written and the device goes back to its old firmware. A page
// write that fails after the old firmware was erased leaves the device in its bootloader, where the window
// finds it for the next try.
INSTANTIATE_TEST_SUITE_P (
    Faults, FirmwareInstallRunFailureTest,
    ::testing::Values (
        FailureCase{"verification", checkCrcCommand, crcMismatch, 1,
                    "The firmware '6.6' seems to be invalid, please try again and contact support",
                    UsbSim::Mode::normal, firmware65, false},
        FailureCase{"pageWrite", programPageCommand, nothingStaged, Kestrin::BootloaderSteps::stepAttempts,
                    "Unexpected response from the device (support info:  C=0x37 R=0xe6)",
                    UsbSim::Mode::bootloader, UsbSim::erasedFirmwareCode, true}),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// A custom firmware from the server's list is downloaded into a temporary folder and installed from there
// as a file; the folder goes when the installation ends.
TEST_F (FirmwareInstallRunTest, AListedCustomFirmwareIsInstalledFromItsDownloadedFile)
{
    const auto fileName = "pulz2-6.6-" + sha256Text (image) + ".fw";
    firmwareListReply = "<a href=\"" + fileName + "\">" + fileName + "</a>";
    firmwareFiles[fileName] = image;

    access->button ("Load custom firmware").onClick();
    FirmwarePicker* picker = nullptr;
    ASSERT_TRUE (::TestSupport::pumpUntil (
        [&]
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents() && picker == nullptr; ++i)
                if (auto* dialog = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                    picker = dynamic_cast<FirmwarePicker*> (dialog->getContentComponent());
            return picker != nullptr;
        }));
    ASSERT_EQ (picker->getNumRows(), 1);
    for (auto* child : picker->getChildren())
        if (auto* load = dynamic_cast<juce::TextButton*> (child);
            load != nullptr && load->getButtonText() == "Load selected firmware")
            load->onClick();

    ASSERT_TRUE (::TestSupport::pumpUntil ([] { return findAlert (confirmTitle) != nullptr; }));
    const auto folder = access->customFirmwareFolder();
    ASSERT_TRUE (folder.getChildFile (fileName).existsAsFile());
    ASSERT_TRUE (pressAlertButton (confirmTitle, "Install firmware"));
    ASSERT_TRUE (finishInstallation());

    EXPECT_EQ (findAlert (stoppedTitle), nullptr);
    EXPECT_EQ (main->getStatusText(), installedText);
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (access->customFirmwareFolder(), juce::File());
    const auto state = deviceNow();
    EXPECT_EQ (state.mode, UsbSim::Mode::normal);
    EXPECT_EQ (state.stored.firmwareCode, firmware66);
    EXPECT_EQ (flashedPages (state), imagePages);
    EXPECT_EQ (main->getEditState().draft, draft);
}

} // namespace
