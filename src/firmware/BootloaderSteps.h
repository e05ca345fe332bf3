#pragma once

#include "device/UsbLink.h"
#include "firmware/BootStep.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>

namespace Kestrin
{

// The bootloader's command set over an open boot link: one function per device request, each run as a named
// step with its retries, plus the staging of one page with its CRC check and the transfer of a sound slot.
// The firmware upgrader owns one over its boot link for its passes; the custom-sound transfer uses the static
// page sender. Holds the link result and status word of its last exchange, nothing else.
class BootloaderSteps
{
public:
    static constexpr int stepAttempts = 3;
    static constexpr int pageWordCount = 256;
    static constexpr int wordsPerDataPacket = 15;
    static constexpr int soundPagesPerSlot = 8;
    static constexpr int firstSoundSlot = 1;
    static constexpr int lastSoundSlot = 4;
    static constexpr int soundSlotPageBase = 88; // slot s occupies flash pages 8 s + 88 to 8 s + 95

    static constexpr std::uint8_t restartCommand = 0x01;
    static constexpr std::uint8_t deviceTypeQuery = 0x10;
    static constexpr std::uint8_t versionQuery = 0x11;
    static constexpr std::uint8_t erasePageCommand = 0x20;
    static constexpr std::uint8_t eraseVersionCommand = 0x21;
    static constexpr std::uint8_t writeVersionCommand = 0x27;
    static constexpr std::uint8_t checkCrcCommand = 0x30;
    static constexpr std::uint8_t programPageCommand = 0x37;
    static constexpr std::uint8_t firstPageDataCommand = 0x70;
    static constexpr std::uint8_t lastPageDataCommand = 0x81;

    static constexpr std::uint32_t statusDone = 0xC0;
    static constexpr std::uint32_t statusPacketStaged = 0xC1;
    static constexpr std::uint32_t statusCrcMatch = 0xC7;
    static constexpr std::uint32_t statusCrcMismatch = 0xD7;

    using PageWords = std::array<std::uint32_t, pageWordCount>;
    using PageProvider = std::function<void (int page, PageWords& words)>;
    using CancelTest = std::function<bool()>;
    using PageProgress = std::function<void (int pagesDone)>;

    explicit BootloaderSteps (PulzConfig::UsbLink& bootLink);

    // The two queries: one exchange each, no retries; the value is written only on success.
    bool readDeviceType (std::uint16_t& deviceType);
    bool readFirmwareCode (std::uint16_t& firmwareCode);

    // Named steps. Each is tried up to stepAttempts times; false after the last failed attempt, whose link
    // result stays in getLastResult() for transferErrorText.
    bool restartToNormalFirmware();
    bool eraseEmptyPage (std::uint32_t page);
    bool eraseFirmwareVersion();
    bool writeFirmwareVersion (std::uint16_t firmwareCode);
    bool sendInitialisationVector (const std::array<std::uint32_t, 4>& vector);
    bool sendPageData (const PageWords& words);
    // Succeeds on either CRC answer; which one came is getLastStatus().
    bool checkCrc (std::uint32_t expectedCrc);
    // "program page" with the page word as the image stores it, or "program sound page" with the page number.
    bool programPage (std::uint32_t pageWord);

    // Stages the page and checks its CRC: 0xC7 or 0xD7 as the device answered, or 0 with errorText set.
    std::uint32_t sendPageAndCheckCrc (const PageWords& words, std::uint32_t expectedCrc,
                                       juce::String& errorText);

    PulzConfig::LinkResult getLastResult() const { return lastResult; }
    std::uint32_t getLastStatus() const { return lastStatus; }
    // The message for the last exchange when a step failed.
    juce::String lastErrorText() const { return transferErrorText (link, lastResult); }

    static bool runStep (const BootStep& step);
    static juce::String transferErrorText (const PulzConfig::UsbLink& bootLink,
                                           PulzConfig::LinkResult result);

    // Writes the eight pages of custom sound slot 1 to 4. Empty on success, else what stopped it.
    static juce::String sendSoundPages (PulzConfig::UsbLink& bootLink, int slot,
                                        const PageProvider& pageProvider, const CancelTest& cancelTest,
                                        const PageProgress& progress);

    static int soundFlashPage (int slot, int page)
    {
        return slot * soundPagesPerSlot + soundSlotPageBase + page;
    }

private:
    bool run (const juce::String& name, std::function<bool()> exchange);
    // A named step of one command (with or without an argument) that must be answered "done".
    bool runCommand (const juce::String& name, std::uint8_t command);
    bool runCommandArg (const juce::String& name, std::uint8_t command, std::uint32_t argument);
    bool expect (PulzConfig::LinkResult result, std::uint32_t status, std::uint32_t expected);
    bool sendDataPackets (const PageWords& words);
    juce::String sendSoundPage (int flashPage, const PageWords& words);

    PulzConfig::UsbLink& link;
    PulzConfig::LinkResult lastResult = PulzConfig::LinkResult::success;
    std::uint32_t lastStatus = 0;
};

} // namespace Kestrin
