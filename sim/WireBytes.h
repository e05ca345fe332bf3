/*
 * Converts between 32-bit words and their little-endian byte form, for reading command words out
 * of packets and building replies.
 */
#pragma once

// Everything on both device links is little-endian 32-bit words.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace UsbSim
{

inline std::uint32_t readWord (const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    // Returns 0 rather than reading past the end when fewer than four bytes remain, so a real zero
    // word and a short packet look the same.
    if (offset + 4 > bytes.size())
        return 0;
    return static_cast<std::uint32_t> (bytes[offset]) | static_cast<std::uint32_t> (bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t> (bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t> (bytes[offset + 3]) << 24;
}

inline void appendWord (std::vector<std::uint8_t>& bytes, std::uint32_t word)
{
    // Lowest byte first: 0x04030201 appends 01, 02, 03, 04.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back (static_cast<std::uint8_t> (word >> shift));
}

inline std::vector<std::uint8_t> wordBytes (std::uint32_t word)
{
    std::vector<std::uint8_t> bytes;
    appendWord (bytes, word);
    return bytes;
}

} // namespace UsbSim
