/*
 * Runs the bootloader's commands for the firmware version, restart and custom-sound pages over a
 * UsbLink as named steps. Each step is tried up to stepAttempts times. Each exchange hands its
 * link result and status word to expect, which keeps them in lastResult and lastStatus, so errors
 * describe the final attempt. A sound page is sent in data packets, checked by CRC (re-staged once
 * on a mismatch) and then programmed. sendSoundPages does this for every page of a slot, with
 * cancel and progress callbacks.
 */
#include "firmware/BootloaderSteps.h"

#include "device/Crc32Words.h"

namespace Kestrin
{
using PulzConfig::LinkResult;

namespace
{
// Packet indices run from 0 to this value, one per command from firstPageDataCommand to
// lastPageDataCommand.
constexpr int lastDataPacket = BootloaderSteps::lastPageDataCommand - BootloaderSteps::firstPageDataCommand;

juce::String withSupportInfo (const juce::String& text, const PulzConfig::UsbLink& bootLink)
{
    // Produces e.g. "An internal error happened (support info:  C=0x38)", taking the suffix from
    // the link's last recorded error, command and reply.
    return text + " (support info: " + bootLink.supportInfo() + ")";
}
} // namespace

BootloaderSteps::BootloaderSteps (PulzConfig::UsbLink& bootLink) : link (bootLink) {}

// Returns at the first success. If every attempt fails, lastResult and lastStatus hold the final
// attempt's values.
bool BootloaderSteps::runStep (const BootStep& step)
{
    // Attempts follow each other at once: a failed exchange has already waited for its transfer time-out.
    for (int attempt = 0; attempt < stepAttempts; ++attempt)
        if (step.exchange())
            return true;
    return false;
}

bool BootloaderSteps::run (const juce::String& name, std::function<bool()> exchange)
{
    return runStep (BootStep{name, std::move (exchange)});
}

bool BootloaderSteps::expect (LinkResult result, std::uint32_t status, std::uint32_t expected)
{
    // Stored even on failure, so the caller can report the last exchange.
    lastResult = result;
    lastStatus = status;
    return result == LinkResult::success && status == expected;
}

bool BootloaderSteps::readDeviceType (std::uint16_t& deviceType)
{
    // A query has no status word, so lastStatus is cleared. Queries are tried only once.
    lastStatus = 0;
    lastResult = link.query (deviceTypeQuery, deviceType);
    return lastResult == LinkResult::success;
}

bool BootloaderSteps::readFirmwareCode (std::uint16_t& firmwareCode)
{
    lastStatus = 0;
    lastResult = link.query (versionQuery, firmwareCode);
    return lastResult == LinkResult::success;
}

bool BootloaderSteps::runCommand (const juce::String& name, std::uint8_t command)
{
    return run (name,
                [this, command]
                {
                    // Status is reset on every attempt, so a retry never sees the previous
                    // attempt's value.
                    std::uint32_t status = 0;
                    const auto result = link.sendCommand (command, status);
                    return expect (result, status, statusDone);
                });
}

bool BootloaderSteps::runCommandArg (const juce::String& name, std::uint8_t command, std::uint32_t argument)
{
    return run (name,
                [this, command, argument]
                {
                    std::uint32_t status = 0;
                    const auto result = link.sendCommandArg (command, argument, status);
                    return expect (result, status, statusDone);
                });
}

bool BootloaderSteps::restartToNormalFirmware() { return runCommand ("restart to normal firmware", restartCommand); }

bool BootloaderSteps::eraseEmptyPage (std::uint32_t page)
{
    return runCommandArg ("erase empty page", erasePageCommand, page);
}

bool BootloaderSteps::eraseFirmwareVersion() { return runCommand ("erase FW version", eraseVersionCommand); }

bool BootloaderSteps::writeFirmwareVersion (std::uint16_t firmwareCode)
{
    // The 16-bit code becomes the argument word, and sendCommandArg adds its complement.
    return runCommandArg ("write FW version", writeVersionCommand, firmwareCode);
}

bool BootloaderSteps::sendInitialisationVector (const std::array<std::uint32_t, 4>& vector)
{
    return run ("send AES IV",
                [this, &vector]
                {
                    std::uint32_t status = 0;
                    const auto result = link.sendCommandWords (vector, status);
                    return expect (result, status, statusDone);
                });
}

bool BootloaderSteps::sendPageData (const PageWords& words)
{
    // A retry resends every packet from the first, not just the one that failed.
    return run ("send page data", [this, &words] { return sendDataPackets (words); });
}

// One attempt sends all 18 packets; the first one not answered as expected ends it.
bool BootloaderSteps::sendDataPackets (const PageWords& words)
{
    for (int packet = 0; packet <= lastDataPacket; ++packet)
    {
        // The last packet carries one word and must answer statusDone; the earlier ones must
        // answer statusPacketStaged.
        const bool last = packet == lastDataPacket;
        const auto command = static_cast<std::uint8_t> (firstPageDataCommand + packet);
        std::uint32_t status = 0;
        const auto result = link.sendPageChunk (command, words.data() + packet * wordsPerDataPacket,
                                                last ? 1 : wordsPerDataPacket, status);
        if (!expect (result, status, last ? statusDone : statusPacketStaged))
            return false;
    }
    return true;
}

bool BootloaderSteps::checkCrc (std::uint32_t expectedCrc)
{
    return run ("check CRC",
                [this, expectedCrc]
                {
                    std::uint32_t status = 0;
                    const auto result = link.sendCommandArg (checkCrcCommand, expectedCrc, status);
                    // A mismatch also counts as a finished exchange, so it is not retried here.
                    // The caller tells match from mismatch through lastStatus.
                    return expect (result, status, statusCrcMatch) ||
                           expect (result, status, statusCrcMismatch);
                });
}

bool BootloaderSteps::programPage (std::uint32_t pageWord)
{
    return run ("program page",
                [this, pageWord]
                {
                    std::uint32_t status = 0;
                    const auto result = link.sendCommandArg (programPageCommand, pageWord, status);
                    return expect (result, status, statusDone);
                });
}

std::uint32_t BootloaderSteps::sendPageAndCheckCrc (const PageWords& words, std::uint32_t expectedCrc,
                                                    juce::String& errorText)
{
    // Returns lastStatus after a completed CRC check, or 0 with errorText set when sending or
    // checking failed.
    errorText.clear();
    if (!sendPageData (words) || !checkCrc (expectedCrc))
    {
        errorText = lastErrorText();
        return 0;
    }
    return lastStatus;
}

juce::String BootloaderSteps::transferErrorText (const PulzConfig::UsbLink& bootLink, LinkResult result)
{
    switch (result)
    {
    case LinkResult::notConnected:
        return "The device disconnected during communication, please check your USB connection";
    case LinkResult::timedOut:
        return withSupportInfo ("Timed out while communicating with device, please check your USB connection",
                                bootLink);
    case LinkResult::transferError:
    case LinkResult::malformedAnswer:
        return withSupportInfo ("An internal error happened", bootLink);
    // Success here means the transfer worked but the status was not the expected one.
    case LinkResult::success:
    default:
        return withSupportInfo ("Unexpected response from the device", bootLink);
    }
}

juce::String BootloaderSteps::sendSoundPages (PulzConfig::UsbLink& bootLink, int slot,
                                              const PageProvider& pageProvider, const CancelTest& cancelTest,
                                              const PageProgress& progress)
{
    // Rejects an out-of-range slot before any transfer.
    if (slot < firstSoundSlot || slot > lastSoundSlot)
        return "Invalid custom sound slot.";

    BootloaderSteps steps (bootLink);
    for (int page = 0; page < soundPagesPerSlot; ++page)
    {
        // Cancellation is checked only between pages, never in the middle of a page.
        if (cancelTest && cancelTest())
            return "Custom sound transfer stopped between pages.";
        PageWords words{};
        pageProvider (page, words);
        const auto error = steps.sendSoundPage (soundFlashPage (slot, page), words);
        if (error.isNotEmpty())
            return error;
        if (progress)
            progress (page + 1);
    }
    return {};
}

// Stages one sound page (a CRC mismatch gets one more staging) and programs it.
juce::String BootloaderSteps::sendSoundPage (int flashPage, const PageWords& words)
{
    // The CRC covers all words of the page, computed the same way as the device's check.
    const auto crc = PulzConfig::crc32Words (words.data(), words.size());
    juce::String stagingError;
    auto status = sendPageAndCheckCrc (words, crc, stagingError);
    // A mismatch is staged once more; any status other than a match after that fails, and the page
    // is programmed only after a match.
    if (status == statusCrcMismatch)
        status = sendPageAndCheckCrc (words, crc, stagingError);
    if (status != statusCrcMatch)
        return "Could not stage sound page " + juce::String (flashPage) + ". " + stagingError;
    if (!programPage (static_cast<std::uint32_t> (flashPage)))
        return "Sound page " + juce::String (flashPage) + " may be incomplete. " + lastErrorText();
    return {};
}

} // namespace Kestrin
