#pragma once

#include <cstddef>
#include <cstdint>

namespace UsbSim
{

// The device's page checksum: reflected CRC-32 (0xEDB88320) over 32-bit words, starting at 0xFFFFFFFF,
// without the final inversion.
std::uint32_t crc32Words (const std::uint32_t* words, std::size_t count);

} // namespace UsbSim
