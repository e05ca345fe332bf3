#pragma once

#include <cstddef>
#include <cstdint>

namespace PulzConfig
{

// CRC-32 over little-endian 32-bit words: reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF and no
// final inversion. Guards settings pages, firmware pages and sound pages.
std::uint32_t crc32Words (const std::uint32_t* words, std::size_t count);

} // namespace PulzConfig
