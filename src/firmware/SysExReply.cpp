/*
 * Decodes the identity reply and the older status reply from raw bytes. Each parser first checks
 * that the bytes form a System Exclusive message within the size bound, then reads fixed
 * positions.
 */
#include "firmware/SysExReply.h"

#include "core/DeviceType.h"

namespace Kestrin::SysExReply
{
namespace
{
static constexpr std::size_t nibblesPerValue = 4;
static constexpr std::uint8_t sevenBits = 0x7F;
static constexpr std::uint8_t minorHighBits = 0x07;
static constexpr unsigned legacyMinorsPerMajor = 128;

bool isSysEx (const std::uint8_t* bytes, std::size_t size)
{
    return bytes != nullptr && size > 0 && size <= maxReplyBytes && bytes[0] == sysExStart;
}

// Nibble bytes are summed as they come, so a byte above 15 still counts; the result keeps 16 bits.
std::uint16_t nibbleValue (const std::uint8_t* lowestFirst)
{
    unsigned value = 0;
    // Reads from the highest nibble down, so the bytes 1, 8, 1, 0 give ((0*16+1)*16+8)*16+1 =
    // 0x0181.
    for (std::size_t i = nibblesPerValue; i-- > 0;)
        value = value * 16 + lowestFirst[i];
    return static_cast<std::uint16_t> (value & 0xFFFF);
}
} // namespace

std::optional<IdentityReply> parseIdentity (const std::uint8_t* bytes, std::size_t size)
{
    // The start byte, the nibbles, and a final byte after them.
    if (!isSysEx (bytes, size) || size < identityNibbleBytes + 2)
        return std::nullopt;

    const auto type = nibbleValue (bytes + 1);
    IdentityReply reply;
    // An unknown type reads as none, but the reply is still accepted together with its firmware
    // code.
    reply.deviceType = PulzConfig::DeviceType::isKnown (type) ? type : PulzConfig::DeviceType::none;
    reply.firmwareCode = nibbleValue (bytes + 1 + nibblesPerValue);
    return reply;
}

std::optional<std::uint16_t> parseLegacyStatus (const std::uint8_t* bytes, std::size_t size)
{
    if (!isSysEx (bytes, size) || (size != legacyStatusBytes && size < legacyLongStatusMinBytes))
        return std::nullopt;

    const auto* end = bytes + size;
    // Only the four bytes before the final byte are read, so both lengths share one layout. With
    // end[-5] to end[-2] as 1, 0, 3, 0, the minor is 1 and the major is 3, giving the code 3*128+1
    // = 385. The minor is at most 127, so it never spills into the next major.
    const unsigned major = (end[-2] * 16u + end[-3]) & sevenBits;
    const unsigned minor = ((end[-4] & minorHighBits) * 16u) | (end[-5] & sevenBits);
    return static_cast<std::uint16_t> (major * legacyMinorsPerMajor + minor);
}

} // namespace Kestrin::SysExReply
