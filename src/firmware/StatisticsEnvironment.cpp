/*
 * Fills the environment from JUCE's system queries, copying each answer unchanged, even when it is
 * empty.
 */
#include "firmware/StatisticsEnvironment.h"

#include <juce_events/juce_events.h>

namespace PulzConfig
{

StatisticsEnvironment StatisticsEnvironment::query()
{
    StatisticsEnvironment environment;
    environment.operatingSystem = juce::SystemStats::getOperatingSystemName();
    environment.userRegion = juce::SystemStats::getUserRegion();
    environment.userLanguage = juce::SystemStats::getUserLanguage();
    environment.displayLanguage = juce::SystemStats::getDisplayLanguage();

    // getInstance gives null while no application object exists, so the name and version keep
    // their empty defaults.
    if (auto* application = juce::JUCEApplicationBase::getInstance())
    {
        environment.appName = application->getApplicationName();
        environment.appVersion = application->getApplicationVersion();
    }
    return environment;
}

} // namespace PulzConfig
