/*
 * Validates a firmware image in place, in an order where each check relies on the ones before it.
 * It tests the size against the header, the SHA-256 against the release, then the magic and the
 * format. Next, the page count must fit the exact file size, which keeps every later read of a
 * record or the trailer inside the block. Each record's page number must be in range and unique,
 * and its data must match its CRC word. Last, the trailer must be the CRC over the header words
 * and every record CRC.
 */
#include "firmware/FirmwareImageFormat.h"

#include "core/DeviceType.h"
#include "device/Crc32Words.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace PulzConfig::FirmwareImageFormat
{

namespace
{
const std::uint8_t* bytesAt (const juce::MemoryBlock& image, std::size_t offset)
{
    // No bounds check here: callers must already have proven that the offset plus the read width
    // lies inside the block.
    return static_cast<const std::uint8_t*> (image.getData()) + offset;
}

bool hasMagic (const juce::MemoryBlock& image)
{
    // The magic is a zero-terminated text: the byte after it must end it.
    return std::memcmp (bytesAt (image, 0), magic, magicLength) == 0 && *bytesAt (image, magicLength) == 0;
}

std::uint16_t normalisedType (std::uint16_t type)
{
    // Any unknown type maps to none, so two different unknown types still compare equal.
    return DeviceType::isKnown (type) ? type : DeviceType::none;
}

std::uint32_t pageDataCrc (const juce::MemoryBlock& image, std::size_t record)
{
    // The 1024 data bytes are read as 256 little-endian words, the form crc32Words works on.
    std::array<std::uint32_t, pageDataWords> words{};
    for (std::size_t i = 0; i < pageDataWords; ++i)
        words[i] = readWord (image, pageDataOffset (record) + 4 * i);
    return crc32Words (words.data(), words.size());
}

bool readPageNumbers (const juce::MemoryBlock& image, std::size_t pageCount, std::vector<int>& pageNumbers)
{
    pageNumbers.clear();
    for (std::size_t record = 0; record < pageCount; ++record)
    {
        // Bit 31 is masked off before the range test, so a flagged record still has to name a page
        // from 4 to 127.
        const auto page = (int)(readWord (image, pageWordOffset (record)) & pageNumberMask);
        const bool known = std::find (pageNumbers.begin(), pageNumbers.end(), page) != pageNumbers.end();
        // A page number repeated in a later record fails the whole image.
        if (page < firstFlashPage || page > lastFlashPage || known)
            return false;
        if (pageDataCrc (image, record) != readWord (image, pageCrcOffset (record)))
            return false;
        pageNumbers.push_back (page);
    }
    return true;
}

bool trailerMatches (const juce::MemoryBlock& image, std::size_t pageCount)
{
    std::vector<std::uint32_t> words;
    // Example: with 3 records the CRC covers the 8 header words and then 3 record CRCs, 11 words
    // in all. It is compared with the word at pageWordOffset(3), the trailer right after the last
    // record.
    words.reserve (headerWords + pageCount);
    for (std::size_t i = 0; i < headerWords; ++i)
        words.push_back (readWord (image, 4 * i));
    for (std::size_t record = 0; record < pageCount; ++record)
        words.push_back (readWord (image, pageCrcOffset (record)));
    return crc32Words (words.data(), words.size()) == readWord (image, pageWordOffset (pageCount));
}
} // namespace

std::uint32_t readWord (const juce::MemoryBlock& image, std::size_t offset)
{
    return juce::ByteOrder::littleEndianInt (bytesAt (image, offset));
}

std::uint16_t readHalfWord (const juce::MemoryBlock& image, std::size_t offset)
{
    return juce::ByteOrder::littleEndianShort (bytesAt (image, offset));
}

FirmwareImageResult check (const juce::MemoryBlock& image, const FirmwareRelease& expected,
                           std::uint16_t imageDeviceType, std::vector<int>& pageNumbers)
{
    pageNumbers.clear();
    // The size test comes first because hasMagic and every header read below assume 32 bytes are
    // present.
    if (image.getSize() < headerSize || sha256Text (image) != expected.sha256 || !hasMagic (image))
        return FirmwareImageResult::invalidImage;
    // A valid magic followed by another format byte is reported as a newer format, not as an
    // invalid image.
    if (readHalfWord (image, formatOffset) != formatWord)
        return FirmwareImageResult::newerFormat;

    // 64-bit arithmetic: a page count near 2^32 must not wrap around to a small size. An image without
    // pages is refused here, before any device is touched: flashing it would erase the firmware and write
    // nothing in its place.
    const std::uint64_t pageCount = readWord (image, pageCountOffset);
    // Example: 2 pages need exactly 32 + 2 * 1032 + 4 = 2100 bytes; exact equality also fixes
    // where the trailer lies.
    if (pageCount == 0 || image.getSize() != recordSize * pageCount + headerSize + trailerSize ||
        readHalfWord (image, firmwareCodeOffset) != expected.version.code ||
        normalisedType (readHalfWord (image, deviceTypeOffset)) != normalisedType (imageDeviceType))
        return FirmwareImageResult::invalidImage;

    if (!readPageNumbers (image, (std::size_t)pageCount, pageNumbers) ||
        !trailerMatches (image, (std::size_t)pageCount))
    {
        // readPageNumbers may have added numbers before it failed, so they are cleared again.
        pageNumbers.clear();
        return FirmwareImageResult::invalidImage;
    }
    return FirmwareImageResult::valid;
}

} // namespace PulzConfig::FirmwareImageFormat
