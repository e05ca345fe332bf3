/*
 * Computes the device's page checksum word by word: each 32-bit word is XORed into the register
 * whole and shifted out low bit first, and the register is returned without a final inversion.
 */
#include "Crc32Words.h"

namespace UsbSim
{

std::uint32_t crc32Words (const std::uint32_t* words, std::size_t count)
{
    static constexpr std::uint32_t reflectedPolynomial = 0xEDB88320;
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < count; ++i)
    {
        crc ^= words[i];
        for (int bit = 0; bit < 32; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ reflectedPolynomial : crc >> 1;
    }
    return crc;
}

} // namespace UsbSim
