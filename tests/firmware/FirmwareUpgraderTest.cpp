#include "firmware/UpgraderTestBed.h"

#include "firmware/FirmwareImageBuilder.h"
#include "firmware/FirmwareRelease.h"

#include <set>

namespace
{
using PulzConfig::TestSupport::FirmwareImageBuilder;
using PulzConfig::TestSupport::SentReport;
using PulzConfig::TestSupport::UpgraderTest;
using UsbSim::Mode;

constexpr std::uint16_t firmware65 = UsbSim::defaultFirmwareCode;
constexpr std::uint16_t firmware66 = 0x0306;
constexpr std::uint8_t checkCrcCommand = 0x30;
constexpr std::uint32_t crcMismatch = 0xD7;
const std::set<std::uint32_t> imagePages{4, 5, 6};

const juce::String reconnectFailedText =
    "Update was successful, but failed to reconnect to the device after restarting";

// A local ".fw" file of a three-page image, named by the file name rule, in a folder of its own.
class FirmwareFileOnDisk
{
public:
    explicit FirmwareFileOnDisk (std::uint16_t deviceType)
    {
        FirmwareImageBuilder builder;
        builder.deviceType = deviceType;
        builder.firmwareCode = firmware66;
        const auto image = builder.build();
        const auto word = PulzConfig::deviceFileWord (deviceType);
        file = folder.getFile().getChildFile (word + "-6.6-" + PulzConfig::sha256Text (image) + ".fw");
        folder.getFile().createDirectory();
        file.replaceWithData (image.getData(), image.getSize());
    }

    juce::String path() const { return file.getFullPathName(); }
    juce::String name() const { return file.getFileName(); }

private:
    juce::TemporaryFile folder;
    juce::File file;
};

class InstallTest : public UpgraderTest
{
protected:
    // The main window's device check, then the installation of the file as the thread body runs it.
    bool install (const FirmwareFileOnDisk& file)
    {
        upgrader->deviceInfo();
        upgrader->setCustomFile (file.path());
        return upgrader->runInstallation();
    }

    void expectBackInNormalMode (std::uint16_t firmwareCode) const
    {
        PulzConfig::TestSupport::enumerateBus();
        const auto state = UsbSim::device (id);
        EXPECT_TRUE (state.present);
        EXPECT_EQ (state.mode, Mode::normal);
        EXPECT_EQ (state.stored.firmwareCode, firmwareCode);
        EXPECT_EQ (UsbSim::openHandleCount(), 0);
    }

    static std::set<std::uint32_t> flashedPages (const UsbSim::DeviceState& state)
    {
        std::set<std::uint32_t> pages;
        for (const auto& page : state.flash.firmwarePages)
            pages.insert (page.first);
        return pages;
    }

    bool flashed() const { return !UsbSim::device (id).flash.firmwarePages.empty(); }

    UsbSim::DeviceId id = 0;
    FirmwareFileOnDisk pulzFile{UsbSim::pulzDeviceType};
};

class InstallFromModeTest : public InstallTest, public ::testing::WithParamInterface<Mode>
{
};

TEST_P (InstallFromModeTest, FlashesTheImageAndComesBackWithTheNewFirmware)
{
    id = plug (UsbSim::pulzII(), GetParam());

    ASSERT_TRUE (install (pulzFile)) << upgrader->errorText();

    const auto state = UsbSim::device (id);
    EXPECT_EQ (flashedPages (state), imagePages);
    EXPECT_EQ (state.flash.erasedPages.size(), std::size_t (47 - 4 + 1 - 3)); // 4 to 47 less the image's
    expectBackInNormalMode (firmware66);
    EXPECT_EQ (reports, (std::vector<SentReport>{{UsbSim::pulzDeviceType, firmware65, "6.6"}}));

    upgrader->threadComplete (false);
    EXPECT_EQ (completions, (std::vector<std::pair<bool, juce::String>>{{true, {}}}));
}

INSTANTIATE_TEST_SUITE_P (Modes, InstallFromModeTest, ::testing::Values (Mode::normal, Mode::bootloader),
                          [] (const auto& testCase)
                          { return testCase.param == Mode::normal ? "normal" : "bootloader"; });

TEST_F (InstallTest, AFailedVerificationFlashesNothingAndRestartsTheDevice)
{
    id = plug (UsbSim::pulzII(), Mode::normal);
    UsbSim::overrideBootStatus (checkCrcCommand, crcMismatch);

    EXPECT_FALSE (install (pulzFile));

    EXPECT_EQ (upgrader->errorText(),
               "The firmware '6.6' seems to be invalid, please try again and contact support");
    EXPECT_TRUE (UsbSim::device (id).flash.firmwarePages.empty());
    expectBackInNormalMode (firmware65);
    EXPECT_TRUE (reports.empty());
}

TEST_F (InstallTest, AFileForAnotherModelEndsBeforeTheBootloader)
{
    id = plug (UsbSim::pulzII(), Mode::normal);
    const FirmwareFileOnDisk quartavelFile (UsbSim::quartavelDeviceType);

    EXPECT_FALSE (install (quartavelFile));

    EXPECT_EQ (upgrader->errorText(), "The firmware file '" + quartavelFile.name() +
                                          "' is not compatible with the connected device (Pulz II)");
    EXPECT_EQ (UsbSim::device (id).enumerations, 1); // never restarted
    EXPECT_EQ (pauses, 0);
}

TEST_F (InstallTest, AnotherDeviceAtLaunchEndsWithThePreflightMessage)
{
    id = plug (UsbSim::pulzII(), Mode::normal);
    upgrader->deviceInfo();
    UsbSim::replug (id, 1, {7});
    upgrader->setCustomFile (pulzFile.path());

    EXPECT_FALSE (upgrader->runInstallation());
    upgrader->threadComplete (false);

    EXPECT_EQ (completions, (std::vector<std::pair<bool, juce::String>>{
                                {false, "The connected device changed - please start over"}}));
    EXPECT_EQ (UsbSim::device (id).enumerations, 2); // the replug only
}

TEST_F (InstallTest, ADeviceThatDoesNotComeBackIsReportedAfterThirtyTries)
{
    id = plug (UsbSim::pulzII(), Mode::normal);
    upgrader->deviceInfo();
    midiBus->portsAppear = false; // its MIDI ports never show up again

    EXPECT_FALSE (install (pulzFile));

    EXPECT_EQ (upgrader->errorText(), reconnectFailedText);
    EXPECT_EQ (flashedPages (UsbSim::device (id)), imagePages);
    EXPECT_EQ (reports.size(), std::size_t (1));
    EXPECT_EQ (pauses, 1 + Kestrin::FirmwareUpgrader::connectionTries); // one for the bootloader
}

TEST_F (InstallTest, AStopWhileWaitingForTheBootloaderAddsNoMessageAndSendsTheDeviceBack)
{
    id = plug (UsbSim::pulzII(), Mode::normal);
    onPause = [this] { upgrader->signalThreadShouldExit(); };

    EXPECT_FALSE (install (pulzFile));

    EXPECT_EQ (upgrader->errorText(), juce::String()); // the passed preflight left no message
    EXPECT_FALSE (flashed());
    expectBackInNormalMode (firmware65);
    EXPECT_TRUE (reports.empty());
}

TEST_F (InstallTest, AStopDuringTheRestartWaitIsAReconnectFailure)
{
    id = plug (UsbSim::pulzII(), Mode::normal);
    onPause = [this]
    {
        if (flashed())
            upgrader->signalThreadShouldExit();
    };

    EXPECT_FALSE (install (pulzFile));

    EXPECT_EQ (upgrader->errorText(), reconnectFailedText);
    expectBackInNormalMode (firmware66);
    EXPECT_EQ (reports.size(), std::size_t (1));
}

TEST_F (UpgraderTest, AReleaseListThatCannotBeFetchedAgainStopsTheRun)
{
    plug (UsbSim::pulzII(), Mode::normal);
    upgrader->deviceInfo();
    upgrader->selectRelease ("9.9");

    EXPECT_FALSE (upgrader->runInstallation());
    EXPECT_EQ (upgrader->errorText(), "offline"); // the list could not be fetched again
}

} // namespace
