#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace PulzConfig
{

namespace DeviceType
{
static constexpr std::uint16_t none = 0;
static constexpr std::uint16_t quartavel = 1;
static constexpr std::uint16_t pulz2 = 16;

constexpr bool isKnown (std::uint16_t type) { return type == quartavel || type == pulz2; }
} // namespace DeviceType

// "Quartavel", "Pulz II" or "Invalid".
juce::String deviceModelName (std::uint16_t deviceType);

// The word used in file names and server paths: "quartavel", "pulz2", or empty for an unknown type.
juce::String deviceFileWord (std::uint16_t deviceType);

} // namespace PulzConfig
