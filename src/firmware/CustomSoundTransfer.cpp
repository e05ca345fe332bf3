#include "firmware/CustomSoundTransfer.h"

#include "core/DeviceType.h"

namespace PulzConfig
{
namespace
{
using Kestrin::BootloaderSteps;

// The device leaves the bus and comes back as its bootloader; 30 tries 200 ms apart bound that wait.
constexpr int bootConnectTries = 30;
constexpr int bootConnectIntervalMs = 200;
constexpr std::uint32_t allSlotsMask = 0x0F;

const juce::String invalidRequestText = "Choose a valid custom sound slot and a Pulz connected by USB.";
const juce::String connectionChangedText = "The device connection changed. Review the sound operation again.";
const juce::String cancelledText = "Sound operation cancelled.";
const juce::String restartingUploadText = "Restarting in sound upload mode...";
const juce::String notAcknowledgedText = "The Pulz did not acknowledge the restart to sound upload mode.";
const juce::String notVerifiedText =
    "Could not verify the Pulz in sound upload mode. Reconnect it before trying again.";
const juce::String restartingNormalText = "Restarting and refreshing saved settings...";
const juce::String clearedText = " of 4 custom sound slots cleared. ";
const juce::String restoredText = " of 4 custom sound slots restored. ";
const juce::String reconnectFailedText = " Could not verify the normal-mode reconnect.";

void report (const ProgressCallback& progress, const juce::String& text)
{
    if (progress)
        progress (text);
}

// A restore without sounds or without a slot in the mask would write whatever the page source holds, or
// restart the device for nothing; neither reaches the device.
bool isValidRequest (const DeviceInfo& expected, int mode, const SoundSlots* sounds, std::uint32_t mask)
{
    if (expected.portPath.isEmpty())
        return false;
    return mode == soundTransferClearAll || (sounds != nullptr && (mask & allSlotsMask) != 0);
}

bool isExpectedBootloader (UsbLink& bootLink, const DeviceInfo& expected)
{
    if (bootLink.hasMultiple() || bootLink.portPath() != expected.portPath)
        return false;
    // The older model's bootloader may carry no serial number; the current one always does.
    const auto serial = bootLink.serialNumber();
    if (serial.isNotEmpty() ? serial != expected.serialNumber : expected.deviceType != DeviceType::quartavel)
        return false;

    BootloaderSteps steps (bootLink);
    std::uint16_t type = 0;
    std::uint16_t code = 0;
    return steps.readDeviceType (type) && type == expected.deviceType && steps.readFirmwareCode (code) &&
           code == expected.firmwareCode;
}

// The first bootloader connection decides: a device that is not the expected one is never written to.
bool connectExpectedBootloader (ConfigDevice& device, const DeviceInfo& expected)
{
    auto& bootLink = device.getBootLink();
    for (int attempt = 0; attempt < bootConnectTries; ++attempt)
    {
        device.pause (bootConnectIntervalMs);
        if (bootLink.ensureBootConnected() == LinkResult::success)
            return isExpectedBootloader (bootLink, expected);
    }
    return false;
}

// Writes the slots in order and returns how many were written; the first failure stops it with slotError.
int sendSlots (UsbLink& bootLink, int mode, const SoundSlots* sounds, std::uint32_t mask,
               const CancelCheck& cancel, const ProgressCallback& progress, juce::String& slotError)
{
    const bool clearAll = mode == soundTransferClearAll;
    Kestrin::AudioClickProcessor pageSource;
    if (clearAll)
        pageSource.setErased();

    int written = 0;
    for (int slot = 1; slot <= soundSlotCount; ++slot)
    {
        const auto index = static_cast<std::size_t> (slot - 1);
        if (!clearAll)
        {
            if ((mask & (1u << index)) == 0)
                continue;
            pageSource.setRaw ((*sounds)[index].samples);
        }
        slotError = BootloaderSteps::sendSoundPages (
            bootLink, slot,
            [&pageSource] (int page, BootloaderSteps::PageWords& words)
            { soundPageProvider (pageSource, page, words); },
            cancel, [&progress, slot] (int pagesDone) { soundUploadProgress (progress, slot, pagesDone); });
        if (slotError.isNotEmpty())
            break;
        ++written;
    }
    return written;
}
} // namespace

void soundPageProvider (const Kestrin::AudioClickProcessor& pageSource, int page,
                        Kestrin::BootloaderSteps::PageWords& words)
{
    pageSource.getPage (page, words);
}

void soundUploadProgress (const ProgressCallback& progress, int slot, int pagesDone)
{
    report (progress, "U." + juce::String (slot) + "  |  " + juce::String (pagesDone) + " of " +
                          juce::String (BootloaderSteps::soundPagesPerSlot) + " pages");
}

juce::String transferCustomSounds (ConfigDevice& device, const DeviceInfo& expected, int mode,
                                   const SoundSlots* sounds, std::uint32_t mask, const CancelCheck& cancel,
                                   const ProgressCallback& progress)
{
    if (!isValidRequest (expected, mode, sounds, mask))
        return invalidRequestText;

    DeviceInfo info;
    if (!device.readSavedSettings (info) || !info.isEditable() || info.generation != expected.generation)
        return connectionChangedText;
    if (cancel && cancel())
        return cancelledText;

    report (progress, restartingUploadText);
    const bool acknowledged = device.getConfigLink().requestBootloader();
    device.closeHandle();
    if (!acknowledged)
        return notAcknowledgedText;

    auto& bootLink = device.getBootLink();
    if (!connectExpectedBootloader (device, expected))
    {
        bootLink.close(); // the device stays in its bootloader; the user reconnects it
        return notVerifiedText;
    }

    juce::String slotError;
    const auto written = sendSlots (bootLink, mode, sounds, mask, cancel, progress, slotError);

    // Whatever was written, the device leaves its bootloader again.
    report (progress, restartingNormalText);
    const bool restarted = BootloaderSteps (bootLink).restartToNormalFirmware();
    bootLink.close();

    const auto countText =
        juce::String (written) + (mode == soundTransferClearAll ? clearedText : restoredText);
    if (restarted && device.waitForSameDevice (expected))
        return slotError.isEmpty() ? juce::String() : countText + slotError;
    return countText + slotError + reconnectFailedText;
}

} // namespace PulzConfig
