#pragma once

#include <cstdint>

namespace PulzConfig
{

static constexpr std::int32_t minOut2Delay = -999;
static constexpr std::int32_t maxOut2Delay = 999;

constexpr bool isValidOut2Delay (std::int32_t tenthsMs) { return tenthsMs >= minOut2Delay && tenthsMs <= maxOut2Delay; }

// A stored delay outside the valid range reads as 0.
constexpr std::int32_t clampOut2Delay (std::int32_t tenthsMs) { return isValidOut2Delay (tenthsMs) ? tenthsMs : 0; }

// An optional MIDI Out 2 delay in tenths of a millisecond; without present it is neither written nor saved.
struct DelayRequest
{
    std::int32_t value = 0;
    bool present = false;

    bool operator== (const DelayRequest& other) const { return value == other.value && present == other.present; }
    bool operator!= (const DelayRequest& other) const { return ! (*this == other); }
};

} // namespace PulzConfig
