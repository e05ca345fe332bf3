#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace PulzConfig
{

static constexpr std::uint16_t invalidFirmwareCode = 0xFFFF;
static constexpr std::uint16_t minimumFirmwareCode = 0x8305;
extern const char* const minimumFirmwareText; // "6.5-alpha"

// A 16-bit firmware code (minor, major, suffix) with its display text.
class FirmwareVersion
{
public:
    FirmwareVersion() = default;
    explicit FirmwareVersion (std::uint16_t newCode);

    bool setFromCode (std::uint16_t newCode);
    bool setFromText (const juce::String& newText);

    std::uint16_t code = invalidFirmwareCode;
    juce::String text { "Invalid firmware" };
    bool isBeta = false;
    bool isAlpha = false;

private:
    void assign (std::uint16_t newCode, const juce::String& newText);
};

juce::String formatFirmwareCode (std::uint16_t code);
std::uint16_t parseFirmwareText (const juce::String& text);
bool isNewerFirmware (const FirmwareVersion& a, const FirmwareVersion& b);
bool isAtLeastMinimumFirmware (const FirmwareVersion& version);

// The firmware line of the main window; empty when there is nothing to say.
juce::String firmwareUpdateHint (std::uint16_t deviceFirmwareCode, const FirmwareVersion& latestRelease);

} // namespace PulzConfig
