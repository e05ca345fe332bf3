#pragma once

#include <juce_core/juce_core.h>

namespace PulzConfig
{

// The name/value pair by which the firmware server recognises this tool's statistics reports. It is a
// credential: this is the one place that holds it, and it is never logged or shown. Tests may replace it;
// the program keeps the defaults.
struct StatisticsSettings
{
    static constexpr const char* defaultClientName = "Kq7RzT2mWx9LbN4vHc8JpY3sFd6G";
    static constexpr const char* defaultClientKey = "tP5nXw8QeL2hZr6VkM9yBa3CuJ7D";

    juce::String clientName{defaultClientName};
    juce::String clientKey{defaultClientKey};

    // The pair in use; safe to call from any thread.
    static StatisticsSettings current();
    static void use (const StatisticsSettings& settings);
};

} // namespace PulzConfig
