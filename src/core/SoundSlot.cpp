/*
 * Builds, classifies and compares custom sound slots. A slot's status follows only from its
 * samples: all -1 is erased flash and all zero is silence.
 */
#include "core/SoundSlot.h"

#include <algorithm>

namespace PulzConfig
{

void SoundSlot::clear()
{
    samples.fill (0);
    status = SoundSlotStatus::notRead;
}

SoundSlot SoundSlot::erased()
{
    SoundSlot slot;
    slot.samples.fill (-1);
    slot.status = SoundSlotStatus::empty;
    return slot;
}

SoundSlotStatus SoundSlot::classify (const std::array<std::int16_t, sampleCount>& samples)
{
    static constexpr std::int16_t erased = -1; // 0xFFFF
    const auto all = [&samples] (std::int16_t v)
    { return std::all_of (samples.begin(), samples.end(), [v] (std::int16_t s) { return s == v; }); };

    if (all (erased))
        return SoundSlotStatus::empty;
    if (all (0))
        return SoundSlotStatus::silent;
    return SoundSlotStatus::custom;
}

int diffSoundSlots (const SoundSlots& a, const SoundSlots& b)
{
    int mask = 0;
    for (int s = 0; s < soundSlotCount; ++s)
        if (a[(size_t) s].samples != b[(size_t) s].samples)
            mask |= 1 << s;
    return mask;
}

} // namespace PulzConfig
