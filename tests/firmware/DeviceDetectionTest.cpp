/*
 * Checks how the upgrader's device detection reports a simulated Pulz II in bootloader, normal and
 * MIDI-only form. It also covers an empty bus, a silent MIDI answer and a second device on the
 * bus, and how the preflight check compares the bus with the last detection. Each test plugs
 * devices through the UpgraderTest fixture, calls deviceInfo, and reads the returned record and
 * errorText. preflightCheck compares against a stored detection, so every preflight case runs
 * deviceInfo first and only then changes the simulated bus.
 */
#include "firmware/UpgraderTestBed.h"

namespace
{
using PulzConfig::TestSupport::UpgraderTest;
using UsbSim::Mode;

constexpr std::uint16_t pulzType = UsbSim::pulzDeviceType;
constexpr std::uint16_t firmware65 = UsbSim::defaultFirmwareCode;

// A Pulz II whose configuration interface is unusable; the cases below expect its type and
// firmware to be found while its serial number and port path stay empty.
UsbSim::DeviceSpec midiOnlyPulz()
{
    auto spec = UsbSim::pulzII();
    spec.usableInterface = false; // its configuration interface offers no bulk endpoints
    return spec;
}

// One parameter row: the device to plug, its mode, and the identity fields deviceInfo is expected
// to return for it.
struct DetectionCase
{
    const char* name;
    UsbSim::DeviceSpec spec;
    Mode mode;
    bool identifiedByPort; // serial number and port path are read from a USB link
    bool inBootloader;
};

class DeviceDetectionTest : public UpgraderTest, public ::testing::WithParamInterface<DetectionCase>
{
};

TEST_P (DeviceDetectionTest, FindsTheDeviceInEachMode)
{
    const auto& c = GetParam();
    plug (c.spec, c.mode);

    const auto device = upgrader->deviceInfo();

    EXPECT_EQ (device.deviceType, pulzType);
    EXPECT_EQ (device.firmwareVersion.code, firmware65);
    EXPECT_EQ (device.inBootloader, c.inBootloader);
    // "PZ2-004217" is the serial number the test expects from the pulzII() spec; a detection
    // without a USB link must leave it empty.
    EXPECT_EQ (device.serialNumber, c.identifiedByPort ? juce::String ("PZ2-004217") : juce::String());
    EXPECT_EQ (device.portPath.isNotEmpty(), c.identifiedByPort);
    EXPECT_FALSE (device.legacyMidi);
    EXPECT_FALSE (device.severalDevices);
    EXPECT_FALSE (device.detectionFailed);
    EXPECT_EQ (UsbSim::openHandleCount(), 0); // both links are closed after a detection
}

// The third argument names each instantiation after its row, so a failure reads as
// Modes/DeviceDetectionTest.FindsTheDeviceInEachMode/midiOnly.
INSTANTIATE_TEST_SUITE_P (
    Modes, DeviceDetectionTest,
    ::testing::Values (DetectionCase{"bootloader", UsbSim::pulzII(), Mode::bootloader, true, true},
                       DetectionCase{"normal", UsbSim::pulzII(), Mode::normal, true, false},
                       DetectionCase{"midiOnly", midiOnlyPulz(), Mode::normal, false, false}),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// With an empty bus the record holds type 0 and the invalid firmware code, yet detectionFailed
// stays false; only the error text reports the absence.
TEST_F (UpgraderTest, NothingConnectedIsNoDeviceAndNoFailure)
{
    const auto device = upgrader->deviceInfo();

    EXPECT_EQ (device.deviceType, 0);
    EXPECT_EQ (device.firmwareVersion.code, PulzConfig::invalidFirmwareCode);
    EXPECT_FALSE (device.detectionFailed);
    EXPECT_EQ (upgrader->errorText(), "No device found");
}

// Silencing the bus after plugging leaves the MIDI ports visible but unanswered, which, unlike an
// empty bus, sets detectionFailed.
TEST_F (UpgraderTest, MidiPortsWithoutAnAnswerAreAFailedDetection)
{
    plug (midiOnlyPulz(), Mode::normal);
    midiBus->silent = true;

    const auto device = upgrader->deviceInfo();

    EXPECT_EQ (device.deviceType, 0);
    EXPECT_TRUE (device.detectionFailed);
    EXPECT_EQ (upgrader->errorText(), "Failed to communicate with the device via USB-MIDI");
}

TEST_F (UpgraderTest, TwoDevicesAreSeveralDevicesInEitherMode)
{
    auto second = UsbSim::pulzII();
    // Port 5 and another serial number make this unit a distinct device beside the default Pulz
    // II.
    second.portNumbers = {5};
    second.serialNumber = "PZ2-009999";
    for (const auto mode : {Mode::normal, Mode::bootloader})
    {
        // Each mode starts from an empty USB simulation and MIDI bus, so the bootloader pass does
        // not also see the two devices of the normal pass.
        UsbSim::reset();
        midiBus->devices.clear();
        plug (UsbSim::pulzII(), mode);
        plug (second, mode);
        EXPECT_TRUE (upgrader->deviceInfo().severalDevices);
    }
}

// A Pulz II in its bootloader beside a Quartavel in normal mode: the record flags several devices
// but keeps the bootloader's type and mode, and the preflight then accepts it.
TEST_F (UpgraderTest, ABootloaderBesideANormalDeviceKeepsTheBootloadersIdentity)
{
    auto other = UsbSim::quartavel();
    other.portNumbers = {5};
    plug (UsbSim::pulzII(), Mode::bootloader);
    plug (other, Mode::normal);

    const auto device = upgrader->deviceInfo();

    EXPECT_TRUE (device.severalDevices);
    EXPECT_TRUE (device.inBootloader);
    EXPECT_EQ (device.deviceType, pulzType);
    EXPECT_TRUE (upgrader->preflightCheck()); // the stored detection is still the bootloader's
}

// What happens between the main window's device check and the launch of the installation.
struct PreflightCase
{
    const char* name;
    // Receives the id returned by plug and alters that device on the simulated bus after the
    // detection.
    std::function<void (UsbSim::DeviceId)> change;
    const char* message; // empty: the preflight passes
};

class PreflightTest : public UpgraderTest, public ::testing::WithParamInterface<PreflightCase>
{
};

// Detection runs once before the change; preflightCheck must return true exactly when the expected
// message is empty, and on failure leave that message in errorText.
TEST_P (PreflightTest, ComparesWithTheLastDetection)
{
    const auto id = plug (UsbSim::pulzII(), Mode::normal);
    ASSERT_EQ (upgrader->deviceInfo().deviceType, pulzType);

    GetParam().change (id);

    const juce::String expected (GetParam().message);
    EXPECT_EQ (upgrader->preflightCheck(), expected.isEmpty());
    if (expected.isNotEmpty())
    {
        EXPECT_EQ (upgrader->errorText(), expected);
    }
}

// Unplugs the device and plugs a new one from spec in the requested mode, so the bus shows another
// device rather than an edit of the detected one.
void replaceWith (UsbSim::DeviceId id, UsbSim::DeviceSpec spec, Mode mode)
{
    UsbSim::unplug (id);
    mode == Mode::normal ? UsbSim::plugNormal (spec) : UsbSim::plugBootloader (spec);
}

// A Pulz II that differs from the default only in its serial number.
UsbSim::DeviceSpec withSerial (const char* serial)
{
    auto spec = UsbSim::pulzII();
    spec.serialNumber = serial;
    return spec;
}

// Same serial number and port, another model.
UsbSim::DeviceSpec quartavelWithPulzSerial()
{
    // Copying serial and port from pulzII() leaves the model as the only difference from the
    // detected device, so the row isolates the type message.
    auto spec = UsbSim::quartavel();
    spec.serialNumber = UsbSim::pulzII().serialNumber;
    spec.portNumbers = UsbSim::pulzII().portNumbers;
    return spec;
}

// A changed serial and a changed port share one text; a changed model, firmware code, bootloader
// mode and an unplugged device each expect their own.
INSTANTIATE_TEST_SUITE_P (
    Changes, PreflightTest,
    ::testing::Values (
        PreflightCase{"sameDevice", [] (UsbSim::DeviceId) {}, ""},
        PreflightCase{"anotherSerial",
                      [] (UsbSim::DeviceId id) { replaceWith (id, withSerial ("PZ2-000001"), Mode::normal); },
                      "The connected device changed - please start over"},
        PreflightCase{"anotherPort", [] (UsbSim::DeviceId id) { UsbSim::replug (id, 1, {7}); },
                      "The connected device changed - please start over"},
        PreflightCase{"anotherType",
                      [] (UsbSim::DeviceId id) { replaceWith (id, quartavelWithPulzSerial(), Mode::normal); },
                      "The device has changed - please start over"},
        PreflightCase{"anotherFirmware",
                      [] (UsbSim::DeviceId id)
                      { UsbSim::editDevice (id, [] (auto& spec) { spec.firmwareCode = 0x0306; }); },
                      "The device firmware version has changed - please start over"},
        PreflightCase{"nowInBootloader",
                      [] (UsbSim::DeviceId id) { replaceWith (id, UsbSim::pulzII(), Mode::bootloader); },
                      "The device was restarted unexpectedly - please start over"},
        PreflightCase{"disconnected", [] (UsbSim::DeviceId id) { UsbSim::unplug (id); },
                      "The device was disconnected"}),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

} // namespace
