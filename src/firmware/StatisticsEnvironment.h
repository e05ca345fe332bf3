#pragma once

#include <juce_core/juce_core.h>

namespace PulzConfig
{

// What a statistics report says about the computer and the running tool, as the system answers; a text is
// empty when its query gives nothing. Tests build one by hand instead of asking the system.
struct StatisticsEnvironment
{
    juce::String operatingSystem;
    juce::String userRegion;
    juce::String userLanguage;
    juce::String displayLanguage;
    juce::String appName;
    juce::String appVersion;

    // Asks JUCE; the application's name and version stay empty while no application object exists. Safe on
    // a background thread.
    static StatisticsEnvironment query();
};

} // namespace PulzConfig
