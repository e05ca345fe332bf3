// The upgrader's device detection: the device in its bootloader, in normal mode or behind its MIDI ports, the
// record for the device poll, and the preflight that proves a launched installation meets the same device.
#include "firmware/FirmwareUpgrader.h"

#include "core/DeviceType.h"

namespace Kestrin
{
namespace
{
using PulzConfig::LinkResult;

// deviceInfo compares lastError with this exact text to tell "nothing connected" from a failed
// detection.
const juce::String noDeviceText = "No device found";
const juce::String unknownDeviceText = "Unknown device connected, please contact support";
const juce::String usbIdentityFailedText =
    "Failed to communicate with the device via USB, please try again and contact support";
const juce::String midiIdentityFailedText = "Failed to communicate with the device via USB-MIDI";
const juce::String disconnectedText = "The device was disconnected";
const juce::String anotherDeviceText = "The connected device changed - please start over";
const juce::String anotherTypeText = "The device has changed - please start over";
const juce::String anotherFirmwareText = "The device firmware version has changed - please start over";
const juce::String restartedText = "The device was restarted unexpectedly - please start over";

// Identity over System Exclusive gets a second chance: the first request may meet a device still starting.
constexpr int midiIdentityAttempts = 2;

// An unknown type becomes 0, so that preflight compares and device info reports 0 for any unknown
// type alike.
int knownTypeOrNone (int deviceType)
{
    return PulzConfig::DeviceType::isKnown (static_cast<std::uint16_t> (deviceType)) ? deviceType : 0;
}
} // namespace

// The reset comes first, so a failed detection leaves mode none, type 0 and an invalid code. The
// bootloader is tried first, then the configuration link, then MIDI. Each failed try overwrites
// lastError, so the text comes from the last one attempted. In MIDI-only mode no link gives serial
// or port, so both stay empty, and preflight then skips comparing them.
bool FirmwareUpgrader::detectDevice (bool bootloaderOnly)
{
    detected.mode = ConnectionMode::none;
    detected.deviceType = 0;
    detected.firmwareCode = PulzConfig::invalidFirmwareCode;

    if (detectInBootloader())
        detected.mode = ConnectionMode::bootloader;
    else if (!bootloaderOnly && connectViaUsb())
        detected.mode = ConnectionMode::configLink;
    else if (!bootloaderOnly && connectViaMidi())
        detected.mode = ConnectionMode::midiOnly;

    const auto* linkOfMode = detected.mode == ConnectionMode::bootloader   ? &bootLink
                             : detected.mode == ConnectionMode::configLink ? configLink
                                                                           : nullptr;
    detected.serialNumber = linkOfMode != nullptr ? linkOfMode->serialNumber() : juce::String();
    detected.portPath = linkOfMode != nullptr ? linkOfMode->portPath() : juce::String();
    return detected.mode != ConnectionMode::none;
}

// Not connected gives the no-device text; other link failures give a transfer text. Only a known
// type is kept. The firmware code read decides the result, through failStep when it fails.
bool FirmwareUpgrader::detectInBootloader()
{
    const auto connection = bootLink.ensureBootConnected();
    if (connection != LinkResult::success)
    {
        lastError = connection == LinkResult::notConnected
                        ? noDeviceText
                        : BootloaderSteps::transferErrorText (bootLink, connection);
        return false;
    }
    std::uint16_t type = 0;
    if (!bootSteps.readDeviceType (type))
        return failStep();
    if (!PulzConfig::DeviceType::isKnown (type))
    {
        lastError = unknownDeviceText;
        return false;
    }
    detected.deviceType = type;
    return bootSteps.readFirmwareCode (detected.firmwareCode) || failStep();
}

// Writes the code and type straight into detected, so callers that must keep a detection copy it
// first.
bool FirmwareUpgrader::connectViaUsb()
{
    if (!configLink->ensureConnected())
    {
        lastError = noDeviceText;
        return false;
    }
    std::uint16_t code = 0;
    std::uint32_t type = 0;
    if (!configLink->readIdentity (code, type))
    {
        lastError = usbIdentityFailedText;
        return false;
    }
    detected.firmwareCode = code;
    detected.deviceType = static_cast<int> (type);
    return true;
}

// Opening closes and reopens the MIDI ports. Two identity requests are made before MIDI detection
// gives up.
bool FirmwareUpgrader::connectViaMidi()
{
    if (!midi.open())
    {
        lastError = noDeviceText;
        return false;
    }
    for (int attempt = 0; attempt < midiIdentityAttempts; ++attempt)
        if (midi.identify (detected.firmwareCode, detected.deviceType))
            return true;
    lastError = midiIdentityFailedText;
    return false;
}

// In bootloader mode, several boot matches or any answer on the normal links counts. With the
// configuration link it also opens the MIDI ports to count matching outputs. MIDI-only uses the
// count from the last open.
bool FirmwareUpgrader::hasMultipleDevices()
{
    switch (detected.mode)
    {
    case ConnectionMode::bootloader:
        return bootLink.getMatchCount() > 1 || anotherDeviceAnswers();
    case ConnectionMode::configLink:
        return configLink->getCandidateCount() > 1 || (midi.open() && midi.getMatchingOutputs() > 1);
    case ConnectionMode::midiOnly:
        return midi.getMatchingOutputs() > 1;
    case ConnectionMode::none:
    default:
        return false;
    }
}

// A device in its bootloader answers neither identity, so any answer comes from a second device. Its
// identity must not replace the detected one, which the next preflight compares with.
bool FirmwareUpgrader::anotherDeviceAnswers()
{
    const auto kept = detected;
    const auto keptError = lastError;
    // Both connection attempts overwrite detected and lastError, hence the copies restored below.
    const bool answers = connectViaUsb() || connectViaMidi();
    detected = kept;
    lastError = keptError;
    return answers;
}

// True only for a MIDI-only device whose ports are open and whose last identification took the
// legacy status path.
bool FirmwareUpgrader::isLegacyMidi() const
{
    return detected.mode == ConnectionMode::midiOnly && midi.arePortsOpen() && midi.isIdentified() &&
           midi.isLegacy();
}

// Runs a full detection, fills the record only on success, and closes both links afterwards so
// none stays open between polls. On failure, detectionFailed is set unless nothing was connected,
// and accessDenied reports a refusal on either link.
PulzConfig::DetectedDevice FirmwareUpgrader::deviceInfo()
{
    PulzConfig::DetectedDevice device;
    if (detectDevice (false))
    {
        device.deviceType = knownTypeOrNone (detected.deviceType);
        device.legacyMidi = isLegacyMidi();
        device.firmwareVersion.setFromCode (detected.firmwareCode);
        device.inBootloader = detected.mode == ConnectionMode::bootloader;
        device.serialNumber = detected.serialNumber;
        device.portPath = detected.portPath;
        device.severalDevices = hasMultipleDevices();
    }
    else
    {
        device.detectionFailed = lastError != noDeviceText;
        device.accessDenied = bootLink.wasRefusedAccess() || configLink->wasRefusedAccess();
    }
    closeLinks();
    return device;
}

bool FirmwareUpgrader::preflightCheck()
{
    // Copied before detectDevice overwrites detected; the type is normalised the way
    // preflightMismatch normalises the fresh one.
    auto kept = detected;
    kept.deviceType = knownTypeOrNone (kept.deviceType);
    if (!detectDevice (false))
    {
        lastError = disconnectedText;
        return false;
    }
    lastError = preflightMismatch (kept);
    return lastError.isEmpty();
}

// The order of the checks picks the message. A serial or port is compared only when the kept one
// is non-empty. E.g. the same serial with another firmware code gives anotherFirmwareText. A
// device first found on its configuration link and now in its bootloader, with type and code
// equal, gives restartedText.
juce::String FirmwareUpgrader::preflightMismatch (const Detection& kept) const
{
    const bool otherSerial = kept.serialNumber.isNotEmpty() && kept.serialNumber != detected.serialNumber;
    const bool otherPort = kept.portPath.isNotEmpty() && kept.portPath != detected.portPath;
    if (otherSerial || otherPort)
        return anotherDeviceText;
    if (kept.deviceType != knownTypeOrNone (detected.deviceType))
        return anotherTypeText;
    if (kept.firmwareCode != detected.firmwareCode)
        return anotherFirmwareText;
    if (kept.mode != detected.mode)
        return restartedText;
    return {};
}

// Only the USB links close here; the MIDI ports stay as they are.
void FirmwareUpgrader::closeLinks()
{
    bootLink.close();
    configLink->close();
}

} // namespace Kestrin
