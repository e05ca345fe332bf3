#pragma once

#include <array>
#include <cstdint>

namespace PulzConfig
{

enum class SoundSlotStatus : std::uint32_t
{
    notRead = 0,
    empty = 1,
    silent = 2,
    custom = 3,
    unsupported = 4,
    readFailed = 5,
};

// One custom click of the user slots U.1 to U.4.
struct SoundSlot
{
    static constexpr int sampleCount = 4096;

    std::array<std::int16_t, sampleCount> samples {};
    SoundSlotStatus status = SoundSlotStatus::notRead;

    void clear();

    // A slot as the device's flash holds it when nothing was stored: every sample 0xFFFF.
    static SoundSlot erased();

    // Empty (all 0xFFFF), silent (all zero) or custom, from the samples alone.
    static SoundSlotStatus classify (const std::array<std::int16_t, sampleCount>& samples);
};

static constexpr int soundSlotCount = 4;
using SoundSlots = std::array<SoundSlot, soundSlotCount>;

// Bit s-1 for each slot s whose samples differ; statuses are not compared.
int diffSoundSlots (const SoundSlots& a, const SoundSlots& b);

} // namespace PulzConfig
