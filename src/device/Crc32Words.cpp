/*
 * Computes the word-wise CRC-32 by XOR-ing each whole word into the register, then shifting it
 * through 32 single-bit steps.
 */
#include "device/Crc32Words.h"

namespace PulzConfig
{

std::uint32_t crc32Words (const std::uint32_t* words, std::size_t count)
{
    static constexpr std::uint32_t polynomial = 0xEDB88320u;
    std::uint32_t crc = 0xFFFFFFFFu;

    for (std::size_t i = 0; i < count; ++i)
    {
        crc ^= words[i];
        for (int bit = 0; bit < 32; ++bit)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ polynomial : crc >> 1;
    }
    return crc;
}

} // namespace PulzConfig
