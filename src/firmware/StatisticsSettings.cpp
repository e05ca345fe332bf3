/*
 * Keeps one process-wide pair behind a mutex; current returns a copy, so a caller never sees a
 * pair that use is still writing.
 */
#include "firmware/StatisticsSettings.h"

#include <mutex>

namespace PulzConfig
{

namespace
{
std::mutex settingsLock;

StatisticsSettings& settingsInUse()
{
    static StatisticsSettings settings;
    return settings;
}
} // namespace

StatisticsSettings StatisticsSettings::current()
{
    const std::lock_guard<std::mutex> lock (settingsLock);
    return settingsInUse();
}

void StatisticsSettings::use (const StatisticsSettings& settings)
{
    const std::lock_guard<std::mutex> lock (settingsLock);
    settingsInUse() = settings;
}

} // namespace PulzConfig
