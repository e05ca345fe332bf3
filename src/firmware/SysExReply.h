#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Kestrin
{

// What the device says in reply to the System Exclusive identity request.
struct IdentityReply
{
    std::uint16_t deviceType = 0; // 1 or 16; any other value reads as 0
    std::uint16_t firmwareCode = 0;
};

// Readers of the device's System Exclusive replies, each taking a whole message from its 0xF0 to its final
// byte. Nothing is trusted: a message that is not a reply of the kind asked for gives no value.
namespace SysExReply
{
static constexpr std::uint8_t sysExStart = 0xF0;

// The longest reply that is kept at all; the longest the device sends is far shorter.
static constexpr std::size_t maxReplyBytes = 4096;

// Identity reply: 0xF0, then at least 8 bytes before the final byte: the device type and the firmware code
// as four nibbles each, lowest first.
static constexpr std::size_t identityNibbleBytes = 8;

// The older model's status message: exactly this long, or at least the long form.
static constexpr std::size_t legacyStatusBytes = 166;
static constexpr std::size_t legacyLongStatusMinBytes = 226;

std::optional<IdentityReply> parseIdentity (const std::uint8_t* bytes, std::size_t size);

// The firmware code (a release, no suffix) carried by the four bytes before the final byte.
std::optional<std::uint16_t> parseLegacyStatus (const std::uint8_t* bytes, std::size_t size);
} // namespace SysExReply

} // namespace Kestrin
