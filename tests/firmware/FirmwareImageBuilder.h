#pragma once

#include "firmware/FirmwareRelease.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace PulzConfig::TestSupport
{

// Writes ".fw" images field by field: header, page records with page word, data CRC and data, and the trailer
// CRC over the header words and page CRCs. Every field can be set to a wrong value; the CRCs are always
// computed over what is written, so a test breaks exactly one rule at a time.
struct FirmwareImageBuilder
{
    std::uint16_t deviceType = 16;
    std::uint16_t firmwareCode = 0x0305; // 6.5
    std::uint8_t terminatorByte = 0;     // byte 6
    std::uint8_t formatByte = 1;         // byte 7
    std::vector<std::uint32_t> pageWords{4, 5, 6};

    juce::MemoryBlock build() const;

    // The release that announces exactly these bytes, for the given version text.
    static FirmwareRelease releaseFor (const juce::MemoryBlock& image, const char* versionText);
};

} // namespace PulzConfig::TestSupport
