/*
 * Produces firmware images in memory: a 32-byte header, one 1032-byte record per entry of
 * pageWords, and a 4-byte trailer CRC. The header's eight little-endian words are copied into
 * trailerWords before any record is written. appendWord then adds each page's data CRC to both the
 * stream and that list, and the last word is the CRC over the list. The header and the page CRCs
 * are thus covered by the trailer, while the page words themselves enter no CRC.
 */
#include "firmware/FirmwareImageBuilder.h"

#include "device/Crc32Words.h"

#include <juce_cryptography/juce_cryptography.h>

#include <array>

namespace PulzConfig::TestSupport
{

namespace
{
// 256 words of 4 bytes are the 1024 data bytes of a record; with the page word and the CRC that
// makes 1032.
constexpr std::size_t wordsPerPage = 256;
constexpr std::uint8_t magic[] = {'Q', 'z', 'R', ' ', 'F', 'W'};

// Keeps the word for the trailer CRC and writes it to the image in one step, so both always hold
// the same value.
void appendWord (std::vector<std::uint32_t>& words, juce::MemoryOutputStream& out, std::uint32_t word)
{
    words.push_back (word);
    out.writeInt ((int)word);
}

// Distinct, recognisable data for every page and word.
std::array<std::uint32_t, wordsPerPage> pageData (std::size_t record)
{
    // Depends only on the record index, so two builds with the same fields give identical bytes
    // and the same SHA-256.
    std::array<std::uint32_t, wordsPerPage> words{};
    for (std::size_t i = 0; i < wordsPerPage; ++i)
        words[i] = (std::uint32_t) (0x9E3779B9u * (record + 1) + 0x01000193u * i);
    return words;
}
} // namespace

juce::MemoryBlock FirmwareImageBuilder::build() const
{
    juce::MemoryOutputStream out; // writes little-endian
    out.write (magic, sizeof (magic));
    out.writeByte ((char)terminatorByte);
    out.writeByte ((char)formatByte);
    // Six magic bytes, terminator and format byte fill bytes 0 to 7; the page count sits at 8, the
    // type at 12, the code at 14 and the IV at 16 to 31.
    out.writeInt ((int)pageWords.size());
    out.writeShort ((short)deviceType);
    out.writeShort ((short)firmwareCode);
    for (std::uint8_t i = 0; i < 16; ++i)
        out.writeByte ((char)(0xA0 + i)); // initialisation vector

    // Copied while the stream still holds only the 32 header bytes, whose eight words start the
    // trailer list.
    const juce::MemoryBlock header (out.getData(), out.getDataSize());
    std::vector<std::uint32_t> trailerWords;
    for (std::size_t i = 0; i < 8; ++i)
        trailerWords.push_back (
            juce::ByteOrder::littleEndianInt (static_cast<const char*> (header.getData()) + 4 * i));

    for (std::size_t record = 0; record < pageWords.size(); ++record)
    {
        const auto data = pageData (record);
        out.writeInt ((int)pageWords[record]);
        appendWord (trailerWords, out, crc32Words (data.data(), data.size()));
        for (auto word : data)
            out.writeInt ((int)word);
    }
    out.writeInt ((int)crc32Words (trailerWords.data(), trailerWords.size()));
    return out.getMemoryBlock();
}

FirmwareRelease FirmwareImageBuilder::releaseFor (const juce::MemoryBlock& image, const char* versionText)
{
    FirmwareRelease release;
    release.version.setFromText (versionText);
    // The hash covers the bytes exactly as given, so a block damaged after build still gets a
    // release that matches it.
    release.sha256 = juce::SHA256 (image).toHexString();
    return release;
}

} // namespace PulzConfig::TestSupport
