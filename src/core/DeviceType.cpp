/*
 * Maps the two known device type codes to a display name and to a lowercase word for file names.
 * Any other code gets "Invalid" or an empty string.
 */
#include "core/DeviceType.h"

namespace PulzConfig
{

juce::String deviceModelName (std::uint16_t deviceType)
{
    switch (deviceType)
    {
        case DeviceType::quartavel: return "Quartavel";
        case DeviceType::pulz2: return "Pulz II";
        default: return "Invalid";
    }
}

juce::String deviceFileWord (std::uint16_t deviceType)
{
    switch (deviceType)
    {
        case DeviceType::quartavel: return "quartavel";
        case DeviceType::pulz2: return "pulz2";
        default: return {};
    }
}

} // namespace PulzConfig
