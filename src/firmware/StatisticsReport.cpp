#include "firmware/StatisticsReport.h"

#include "core/DeviceType.h"
#include "firmware/ServerRoots.h"
#include "firmware/WebRequest.h"

namespace PulzConfig
{

namespace
{
// The tool is built for one platform; the server sorts reports by this name.
static constexpr const char* osType = "Windows";

// What the platform's own queries answer when they fail.
static constexpr const char* fallbackRegion = "US";
static constexpr const char* fallbackLanguage = "en";
static constexpr const char* fallbackDisplayLanguage = "en";

juce::String orFallback (const juce::String& text, const char* fallback)
{
    return text.isEmpty() ? juce::String (fallback) : text;
}

juce::String deviceIdText (std::uint16_t deviceType)
{
    return juce::String (DeviceType::isKnown (deviceType) ? deviceType : DeviceType::none);
}

juce::URL reportUrl (const StatisticsReport::FormFields& fields)
{
    auto url = juce::URL (ServerRoots::current().firmwareServer + StatisticsReport::path);
    for (const auto& [name, value] : fields)
        url = url.withParameter (name, value);
    return url;
}
} // namespace

StatisticsReport::StatisticsReport (std::uint16_t detectedDeviceType, std::uint16_t previousFirmwareCode,
                                    const juce::String& installedVersion)
    : deviceType (detectedDeviceType), fromVersion (previousFirmwareCode), toVersion (installedVersion)
{
}

StatisticsReport::FormFields StatisticsReport::formFields (const StatisticsEnvironment& environment,
                                                           const StatisticsSettings& settings) const
{
    return {
        {settings.clientName, settings.clientKey},
        {"device_id", deviceIdText (deviceType)},
        {"device_name", deviceModelName (deviceType)},
        {"fw_version_from", fromVersion.text},
        {"fw_version_to", toVersion},
        {"os_type", osType},
        {"os_version", environment.operatingSystem},
        {"app_name", environment.appName},
        {"app_version", environment.appVersion},
        {"user_region", orFallback (environment.userRegion, fallbackRegion)},
        {"user_language", orFallback (environment.userLanguage, fallbackLanguage)},
        {"display_language", orFallback (environment.displayLanguage, fallbackDisplayLanguage)},
    };
}

void StatisticsReport::send (const StatisticsEnvironment& environment) const noexcept
{
    try
    {
        const auto url = reportUrl (formFields (environment, StatisticsSettings::current()));
        WebRequest request (url, {true, connectionTimeoutMs, redirectsToFollow,
                                  ServerRoots::current().shortRequestDeadlineMs});
        // Nothing depends on the answer; its start is read only so that the server sees the exchange
        // finish, and the restart wait that follows is held up by no more than the deadline.
        if (request.open())
        {
            juce::MemoryBlock reply;
            request.read (reply, ServerRoots::statisticsReplyMaxBytes);
        }
    }
    catch (...)
    {
        // A report that cannot be sent is dropped: it must never change an installation's outcome.
    }
}

} // namespace PulzConfig
