#pragma once

#include "firmware/FirmwareImageResult.h"
#include "firmware/FirmwareRelease.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace PulzConfig
{

// The ".fw" firmware image: a 32-byte header, N page records of 1032 bytes and a 4-byte trailer, all numbers
// little-endian. The pages are encrypted for the device; this layout is only checked and read in place.
namespace FirmwareImageFormat
{
static constexpr const char* magic = "QzR FW";
static constexpr std::size_t magicLength = 6;
static constexpr std::uint16_t formatWord = 256; // byte 6 ends the magic text, byte 7 is format 1

static constexpr std::size_t formatOffset = 6;
static constexpr std::size_t pageCountOffset = 8;
static constexpr std::size_t deviceTypeOffset = 12;
static constexpr std::size_t firmwareCodeOffset = 14;
static constexpr std::size_t ivOffset = 16;
static constexpr std::size_t headerSize = 32;
static constexpr std::size_t headerWords = headerSize / 4;

static constexpr std::size_t pageDataSize = 1024;
static constexpr std::size_t pageDataWords = pageDataSize / 4;
static constexpr std::size_t recordSize = pageDataSize + 8; // page word, CRC word, data
static constexpr std::size_t trailerSize = 4;

static constexpr std::uint32_t pageNumberMask = 0x7FFFFFFFu; // bit 31 is a flag passed to the device
static constexpr int firstFlashPage = 4;
static constexpr int lastFlashPage = 127;

constexpr std::size_t pageWordOffset (std::size_t record)
{
    return headerSize + recordSize * record;
}
constexpr std::size_t pageCrcOffset (std::size_t record)
{
    return pageWordOffset (record) + 4;
}
constexpr std::size_t pageDataOffset (std::size_t record)
{
    return pageWordOffset (record) + 8;
}

std::uint32_t readWord (const juce::MemoryBlock& image, std::size_t offset);
std::uint16_t readHalfWord (const juce::MemoryBlock& image, std::size_t offset);

// Checks a whole image against the release it must be and the device type it must be for (0 when neither
// model). On success gives the flash page numbers of its records in file order.
FirmwareImageResult check (const juce::MemoryBlock& image, const FirmwareRelease& expected,
                           std::uint16_t imageDeviceType, std::vector<int>& pageNumbers);
} // namespace FirmwareImageFormat

} // namespace PulzConfig
