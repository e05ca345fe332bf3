/*
 * Runs complete firmware installations through the upgrader against a simulated Pulz II on 6.5. It
 * checks the flash, the mode and firmware the device ends in, the error and completion text, the
 * statistics reports and the pauses between connection tries. install calls deviceInfo,
 * setCustomFile and runInstallation in that order; the run does preflight, bootloader entry,
 * verification, flashing and restart. Fixture hooks let a test stop the thread or change the
 * device at a pause, fail or override bootloader answers, and serve a release list and image
 * through fetch.
 */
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
// A bootloader command and a status, passed to overrideBootStatus so that the device answers its
// image check with a failure.
constexpr std::uint8_t checkCrcCommand = 0x30;
constexpr std::uint32_t crcMismatch = 0xD7;
// The pages FirmwareFileOnDisk writes by default.
const std::set<std::uint32_t> imagePages{4, 5, 6};

const juce::String reconnectFailedText =
    "Update was successful, but failed to reconnect to the device after restarting";

// Two builds from the same arguments give identical bytes, so a hash taken from one build matches
// another.
juce::MemoryBlock image66 (std::uint16_t deviceType, const std::vector<std::uint32_t>& pages)
{
    FirmwareImageBuilder builder;
    builder.deviceType = deviceType;
    builder.firmwareCode = firmware66;
    builder.pageWords = pages;
    return builder.build();
}

// A local ".fw" file of 6.6, by default of three pages, named by the file name rule, in a folder of its own.
class FirmwareFileOnDisk
{
public:
    // The name is "<model word>-6.6-<sha256>.fw", so the file passes the name and hash checks
    // unless its type or pages make the image itself invalid.
    explicit FirmwareFileOnDisk (std::uint16_t deviceType,
                                 const std::vector<std::uint32_t>& pages = {4, 5, 6})
    {
        const auto image = image66 (deviceType, pages);
        const auto word = PulzConfig::deviceFileWord (deviceType);
        file = folder.getFile().getChildFile (word + "-6.6-" + PulzConfig::sha256Text (image) + ".fw");
        // The TemporaryFile only provides a unique path; the folder is created here before the
        // file is written into it.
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
        // The returned record is not needed; the call stores the detection that the preflight
        // inside runInstallation compares with.
        upgrader->deviceInfo();
        upgrader->setCustomFile (file.path());
        return upgrader->runInstallation();
    }

    void expectBackInNormalMode (std::uint16_t firmwareCode) const
    {
        // The bus is enumerated again before the device's state is read.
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

    // True once any firmware page was written, which tells waits before the flash from waits after
    // it.
    bool flashed() const { return !UsbSim::device (id).flash.firmwarePages.empty(); }

    UsbSim::DeviceId id = 0;
    // The Pulz II file used by default; tests of another model make their own.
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
    // 44 pages from 4 to 47, less the 3 written, gives 41.
    EXPECT_EQ (state.flash.erasedPages.size(), std::size_t (47 - 4 + 1 - 3)); // 4 to 47 less the image's
    expectBackInNormalMode (firmware66);
    // One report after the flash, with the type, the firmware held before the run and the
    // installed version text.
    EXPECT_EQ (reports, (std::vector<SentReport>{{UsbSim::pulzDeviceType, firmware65, "6.6"}}));

    // Completion is only reported by threadComplete, with an empty message on success.
    upgrader->threadComplete (false);
    EXPECT_EQ (completions, (std::vector<std::pair<bool, juce::String>>{{true, {}}}));
}

INSTANTIATE_TEST_SUITE_P (Modes, InstallFromModeTest, ::testing::Values (Mode::normal, Mode::bootloader),
                          [] (const auto& testCase)
                          { return testCase.param == Mode::normal ? "normal" : "bootloader"; });

TEST_F (InstallTest, AFailedVerificationFlashesNothingAndRestartsTheDevice)
{
    id = plug (UsbSim::pulzII(), Mode::normal);
    // The device answers the CRC check with the mismatch status, so verification fails inside the
    // bootloader and the run still has to restart it into normal mode.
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
    // A sound image for the Quartavel, so only its model differs from the connected device.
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
    // The change comes after detection and before the run, so the preflight inside runInstallation
    // sees another port.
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
    // Set after detection, so the first detection works but the restarted device is never found
    // over MIDI.
    midiBus->portsAppear = false; // its MIDI ports never show up again

    EXPECT_FALSE (install (pulzFile));

    EXPECT_EQ (upgrader->errorText(), reconnectFailedText);
    // The flash itself completed and was reported; only the reconnection failed.
    EXPECT_EQ (flashedPages (UsbSim::device (id)), imagePages);
    EXPECT_EQ (reports.size(), std::size_t (1));
    EXPECT_EQ (pauses, 1 + Kestrin::FirmwareUpgrader::connectionTries); // one for the bootloader
}

TEST_F (InstallTest, AStopWhileWaitingForTheBootloaderAddsNoMessageAndSendsTheDeviceBack)
{
    id = plug (UsbSim::pulzII(), Mode::normal);
    // The first pause is the wait for the bootloader, so the stop comes before anything is
    // written.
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
    // Only pauses after the flash stop the thread, so the wait for the bootloader passes and the
    // restart wait is cut short.
    onPause = [this]
    {
        if (flashed())
            upgrader->signalThreadShouldExit();
    };

    EXPECT_FALSE (install (pulzFile));

    EXPECT_EQ (upgrader->errorText(), reconnectFailedText);
    // The device does come back on 6.6, but the interrupted wait still counts as a failed
    // reconnection.
    expectBackInNormalMode (firmware66);
    EXPECT_EQ (reports.size(), std::size_t (1));
}

// ---------------------------------------------------------------------------------------------------------
// The outcomes of a run from a Pulz II on 6.5 in normal mode, installing 6.6 from a local file or from the
// server's list.

class OutcomeTest;

// One row of the outcome table; the fields after arrange give the expected end state.
struct Outcome
{
    const char* name;
    bool fromRelease; // the release 6.6 from the server's list, else a local file of 6.6
    bool noPages;     // the image has no page records at all
    std::function<void (OutcomeTest&)> arrange;
    juce::String message; // of the completion, empty on success; "<file>" stands for the local file's name
    std::size_t reports;  // statistics reports: one after every complete flash, none otherwise
    bool present;
    Mode modeAfter;
    std::uint16_t firmwareAfter;
    // -1 leaves the pause count unchecked.
    int pauses = -1; // waits between connection tries, where they matter

    // Makes gtest print a failing row by its name instead of its bytes.
    friend void PrintTo (const Outcome& c, std::ostream* os) { *os << c.name; }
};

class OutcomeTest : public InstallTest, public ::testing::WithParamInterface<Outcome>
{
public:
    // From the first wait after the new image was written on.
    void afterFlashing (std::function<void()> action)
    {
        // Replaces any earlier onPause; pauses before the flash do nothing.
        onPause = [this, action]
        {
            if (flashed())
                action();
        };
    }

    UsbSim::DeviceId deviceId() const { return id; }

protected:
    // The server lists the image as 6.6 and serves it; what it lists can change between two requests.
    void serve (const juce::MemoryBlock& image)
    {
        // "firmware-pulz2-6.6.fw" gets the image and any other address the current releaseList,
        // read at request time through the captured this.
        fetch = [this, image] (const juce::URL& address, juce::MemoryBlock& body, int)
        {
            if (address.getFileName() == "firmware-pulz2-6.6.fw")
                body = image;
            else
                body.replaceAll (releaseList.toRawUTF8(), releaseList.getNumBytesAsUTF8());
            return juce::String();
        };
    }

    juce::String releaseList;
};

TEST_P (OutcomeTest, EndsWithItsMessageAndReportsOnlyAfterACompleteFlash)
{
    const auto& c = GetParam();
    // The local file and the served image are built from the same pages, so the hash in the list
    // matches the served bytes.
    const std::vector<std::uint32_t> pages =
        c.noPages ? std::vector<std::uint32_t>{}
                  : std::vector<std::uint32_t>{imagePages.begin(), imagePages.end()};
    const FirmwareFileOnDisk file (UsbSim::pulzDeviceType, pages);
    const auto hash = PulzConfig::sha256Text (image66 (UsbSim::pulzDeviceType, pages));
    // Announced for releases this test never downloads.
    const auto zeroHash = juce::String::repeatedString ("0", 64);
    id = plug (UsbSim::pulzII(), Mode::normal);
    serve (image66 (UsbSim::pulzDeviceType, pages));

    upgrader->deviceInfo();
    if (c.fromRelease)
    {
        // Entries of version and hash, separated by ";", after the list's prefix.
        releaseList = "FWLIST:6.6:" + hash + ";6.5:" + zeroHash;
        juce::StringArray names;
        ASSERT_TRUE (upgrader->preflightAndListReleases (names)) << upgrader->errorText();
        upgrader->selectRelease (names[0]);
        // A newer release came out since the user chose: the run finds 6.6 again by its version text.
        releaseList = "FWLIST:6.7:" + zeroHash + ";6.6:" + hash + ";6.5:" + zeroHash;
    }
    else
        upgrader->setCustomFile (file.path());
    if (c.arrange)
        c.arrange (*this);

    const auto message = c.message.replace ("<file>", file.name());
    EXPECT_EQ (upgrader->runInstallation(), message.isEmpty());
    upgrader->threadComplete (false);
    EXPECT_EQ (completions, (std::vector<std::pair<bool, juce::String>>{{message.isEmpty(), message}}));
    // c.reports copies of the same report; 0 means none may be sent.
    EXPECT_EQ (reports, std::vector<SentReport> (c.reports, {UsbSim::pulzDeviceType, firmware65, "6.6"}));

    PulzConfig::TestSupport::enumerateBus();
    const auto state = UsbSim::device (id);
    EXPECT_EQ (state.present, c.present);
    EXPECT_EQ (state.mode, c.modeAfter);
    EXPECT_EQ (state.stored.firmwareCode, c.firmwareAfter);
    if (c.pauses >= 0)
        EXPECT_EQ (pauses, c.pauses);
}

// Rows give name, source, page-less image, arrangement, message, reports, presence, mode, firmware
// and optionally pauses. Both rows without pages expect 0 pauses, so an empty image is refused
// before the device is sent to its bootloader.
INSTANTIATE_TEST_SUITE_P (
    Runs, OutcomeTest,
    ::testing::Values (
        Outcome{"releaseFoundAgainInAChangedList", true, false, {}, "", 1, true, Mode::normal, firmware66},
        // The recovery restart, a fourth restart command, gets through and sends no second report. The
        // support text's reply is the last status received, that of "write FW version".
        Outcome{"restartFailsAfterTheFlash", false, false,
                [] (OutcomeTest&)
                {
                    // The restart command times out on each of stepAttempts transfers.
                    UsbSim::failBootCommand (Kestrin::BootloaderSteps::restartCommand,
                                             UsbSim::TransferFault::timeout,
                                             Kestrin::BootloaderSteps::stepAttempts);
                },
                "Upgrade was successful, but failed to restart the device: Timed out while communicating "
                "with device, please check your USB connection (support info:  E=Operation timed out C=0x1 "
                "R=0xc0)",
                1, true, Mode::normal, firmware66},
        Outcome{"comesBackWithTheOldVersion", false, false,
                [] (OutcomeTest& t)
                {
                    // The code is reset only once pages are written, so the flash completes and is
                    // reported but the device re-enumerates on 6.5.
                    t.afterFlashing (
                        [&t] {
                            UsbSim::editDevice (t.deviceId(),
                                                [] (UsbSim::DeviceSpec& d) { d.firmwareCode = firmware65; });
                        });
                },
                "Update was successful, but the device did not restart with the correct firmware version", 1,
                true, Mode::normal, firmware65},
        Outcome{"bootloaderOfAnotherModel", false, false,
                [] (OutcomeTest&)
                {
                    // Type 1, with its complement in the upper half.
                    UsbSim::overrideBootStatus (Kestrin::BootloaderSteps::deviceTypeQuery, 0xFFFE0001u);
                },
                "It seems the bootloader of your device is corrupt, please contact support", 0, true,
                Mode::normal, firmware65},
        Outcome{"noBootloaderInThirtyTries", false, false,
                [] (OutcomeTest& t) {
                    // The delay keeps the device from appearing in bootloader mode within
                    // connectionTries tries; at the end it is absent and still in bootloader mode.
                    UsbSim::editDevice (t.deviceId(),
                                        [] (UsbSim::DeviceSpec& d) { d.reenumerationDelay = 1000; });
                },
                "Failed to connect to the device in bootloader mode, is your device showing 'rdy' or has a "
                "green light on?",
                0, false, Mode::bootloader, firmware65, Kestrin::FirmwareUpgrader::connectionTries},
        // The device went to its bootloader all the same; the recovery sends it back.
        Outcome{"restartRequestNotAcknowledged", false, false,
                [] (OutcomeTest&) { UsbSim::overrideAnswer (0x31, 0, 1); },
                "Failed to communicate with the device over USB, please try again", 0, true, Mode::normal,
                firmware65},
        Outcome{"fileWithoutPages",
                false,
                true,
                {},
                "The firmware file '<file>' seems to be invalid, please try again and contact support",
                0,
                true,
                Mode::normal,
                firmware65,
                0},
        Outcome{"releaseWithoutPages",
                true,
                true,
                {},
                "The downloaded firmware '6.6' seems to be invalid, please try again and contact support",
                0,
                true,
                Mode::normal,
                firmware65,
                0}),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// selectRelease runs without a listing and no serve call sets the fetch, so the run's own request
// for the list fails.
TEST_F (UpgraderTest, AReleaseListThatCannotBeFetchedAgainStopsTheRun)
{
    plug (UsbSim::pulzII(), Mode::normal);
    upgrader->deviceInfo();
    upgrader->selectRelease ("9.9");

    EXPECT_FALSE (upgrader->runInstallation());
    EXPECT_EQ (upgrader->errorText(), "offline"); // the list could not be fetched again
}

} // namespace
