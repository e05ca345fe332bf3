/*
 * Simulates the normal-mode configuration interface over the DeviceSpec it holds by reference, so
 * its const methods still change the stored device. answer takes the packet's first word as the
 * command. A 24-byte page write goes to writePage; any other packet must be exactly one word and
 * is routed by answerWord, first on whole-word commands, then on an opcode in the low byte with
 * operands in the upper bytes. Most replies begin with a status word, but a sound chunk is bare
 * sample data. Switches in DeviceSpec force CRC rejection, save and chunk failures, and altered
 * page reads.
 */
#include "ConfigFirmware.h"
#include "Crc32Words.h"
#include "WireBytes.h"

#include <algorithm>

namespace UsbSim
{

namespace
{
constexpr std::uint32_t acknowledged = 16;
constexpr std::uint32_t refused = 17;
constexpr std::uint32_t crcRejected = 50;

constexpr std::uint32_t pingCommand = 0x10;
constexpr std::uint32_t identityCommand = 0x20;
constexpr std::uint32_t restartCommand = 0x30;
constexpr std::uint32_t bootloaderCommand = 0x31;
constexpr std::uint32_t delayQueryCommand = 0x71;
constexpr std::uint8_t readPageOpcode = 0x40;
constexpr std::uint8_t writePageOpcode = 0x50;
constexpr std::uint8_t soundChunkOpcode = 0x60;
constexpr std::uint8_t delayOpcode = 0x71;
constexpr std::uint8_t delayWriteMarker = 0x01;

constexpr std::size_t commandSize = 4;
constexpr std::size_t pageWriteSize = 24;
constexpr std::size_t pageWordCount = 4;
constexpr int chunksPerSlot = 128;
constexpr std::size_t samplesPerChunk = 32;
constexpr int delayLimit = 999;

Reply wordReply (std::uint32_t word, Departure departure = Departure::none)
{
    return Reply{wordBytes (word), departure};
}

std::uint8_t byteOf (std::uint32_t word, int index)
{
    return static_cast<std::uint8_t> (word >> (8 * index));
}
} // namespace

ConfigFirmware::ConfigFirmware (DeviceSpec& storedState) : stored (storedState) {}

Reply ConfigFirmware::answer (const std::vector<std::uint8_t>& packet) const
{
    const std::uint32_t command = readWord (packet, 0);
    // A page write has the page in byte 1 and a zero upper half, so 0x00000350 writes page 3; at
    // any other length it is refused, not treated as a command.
    const bool pageWrite = byteOf (command, 0) == writePageOpcode && command >> 16 == 0;
    if (pageWrite && packet.size() == pageWriteSize)
        return writePage (byteOf (command, 1), packet);
    if (pageWrite || packet.size() != commandSize)
        return wordReply (refused);
    return answerWord (command);
}

Reply ConfigFirmware::answerWord (std::uint32_t command) const
{
    switch (command)
    {
    case pingCommand:
        return wordReply (acknowledged);
    case identityCommand:
        return identity();
    case restartCommand:
        return wordReply (acknowledged, Departure::restartNormal);
    case bootloaderCommand:
        return wordReply (acknowledged, Departure::restartBootloader);
    case delayQueryCommand:
        return delayQuery();
    default:
        break;
    }
    const std::uint8_t opcode = byteOf (command, 0);
    // Examples: 0x0B40 reads page 11, 0x00050260 reads chunk 5 of slot 2, and 0x01FFFB71 writes a
    // delay of -5, the signed middle two bytes.
    if (opcode == readPageOpcode && command >> 16 == 0)
        return readPage (byteOf (command, 1));
    if (opcode == soundChunkOpcode)
        return readSoundChunk (byteOf (command, 1), static_cast<int> (command >> 16));
    if (opcode == delayOpcode && byteOf (command, 3) == delayWriteMarker)
        return writeDelay (static_cast<std::int16_t> (command >> 8 & 0xFFFF));
    return wordReply (refused);
}

Reply ConfigFirmware::identity() const
{
    Reply reply = wordReply (acknowledged);
    // Device type in the lower half, firmware code in the upper.
    appendWord (reply.bytes, stored.deviceType | static_cast<std::uint32_t> (stored.firmwareCode) << 16);
    return reply;
}

Reply ConfigFirmware::readPage (int page) const
{
    // Layout 5 means the device has settings page 11; whether it also takes the delay commands is what
    // the delay query tells.
    const bool readable = page < imagePageCount || (page == delayPageNumber && stored.layout() == delayLayout);
    if (!readable)
        return wordReply (refused);
    Reply reply = wordReply (acknowledged);
    for (std::uint8_t byte : stored.page (page))
        reply.bytes.push_back (page == stored.alteredReadPage ? static_cast<std::uint8_t> (~byte) : byte);
    return reply;
}

Reply ConfigFirmware::writePage (int page, const std::vector<std::uint8_t>& packet) const
{
    if (page >= imagePageCount)
        return wordReply (refused);
    std::array<std::uint32_t, pageWordCount> words{};
    for (std::size_t i = 0; i < pageWordCount; ++i)
        words[i] = readWord (packet, commandSize + 4 * i);
    // 24 bytes: the command word, the 16-byte page as four words, then their CRC. The CRC is
    // tested before the save failure, and the image changes only when both pass.
    if (stored.rejectPageCrc ||
        readWord (packet, commandSize + pageSize) != crc32Words (words.data(), words.size()))
        return wordReply (crcRejected);
    if (stored.saveFailureAnswer != 0)
        return wordReply (stored.saveFailureAnswer);
    const auto pageStart = stored.image.begin() + static_cast<std::ptrdiff_t> (page) * pageSize;
    std::copy_n (packet.begin() + commandSize, pageSize, pageStart);
    return wordReply (acknowledged);
}

Reply ConfigFirmware::readSoundChunk (int slot, int chunk) const
{
    // Slots count from 1; the chunk is the command's upper half and so never negative.
    if (slot < 1 || slot > soundSlotCount || chunk >= chunksPerSlot)
        return wordReply (refused);
    if (stored.soundChunkAnswer != 0)
        return wordReply (stored.soundChunkAnswer);
    Reply reply;
    const auto& samples = stored.sounds[static_cast<std::size_t> (slot - 1)];
    // 32 samples per chunk, low byte first: chunk 5 sends samples 160 to 191, and 128 chunks cover
    // 4096 samples.
    for (std::size_t i = 0; i < samplesPerChunk; ++i)
    {
        const auto sample =
            static_cast<std::uint16_t> (samples[static_cast<std::size_t> (chunk) * samplesPerChunk + i]);
        reply.bytes.push_back (static_cast<std::uint8_t> (sample));
        reply.bytes.push_back (static_cast<std::uint8_t> (sample >> 8));
    }
    return reply;
}

Reply ConfigFirmware::delayQuery() const
{
    return wordReply (hasDelaySetting() ? acknowledged : refused);
}

Reply ConfigFirmware::writeDelay (std::int16_t delay) const
{
    // Outside -999 to 999, or without the delay setting, nothing is stored.
    if (!hasDelaySetting() || delay < -delayLimit || delay > delayLimit)
        return wordReply (refused);
    stored.setOut2Delay (delay);
    return wordReply (acknowledged);
}

bool ConfigFirmware::hasDelaySetting() const
{
    // Needs both the delay layout and the delaySupported flag, so a delay-layout device without
    // the flag still has page 11 but refuses delay commands.
    return stored.layout() == delayLayout && stored.delaySupported;
}

} // namespace UsbSim
