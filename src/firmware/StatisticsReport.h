#pragma once

#include "core/FirmwareVersion.h"
#include "firmware/StatisticsEnvironment.h"
#include "firmware/StatisticsSettings.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace PulzConfig
{

// The short report that tells the firmware server about one firmware installation that wrote the whole
// image: which model went from which firmware to which, on which system and tool.
class StatisticsReport
{
public:
    using FormFields = std::vector<std::pair<juce::String, juce::String>>;

    static constexpr const char* path = "stats.php"; // under the firmware server's root
    static constexpr int connectionTimeoutMs = 5000;
    static constexpr int redirectsToFollow = 5;

    StatisticsReport (std::uint16_t detectedDeviceType, std::uint16_t previousFirmwareCode,
                      const juce::String& installedVersion);

    // The form fields in the order the server reads them, the credential pair first. Texts the system
    // could not give are replaced by their fallbacks.
    FormFields formFields (const StatisticsEnvironment& environment,
                           const StatisticsSettings& settings) const;

    // Posts the fields, URL-encoded in the body, to the current firmware server with the current
    // credential pair, and drops the reply after reading at most its first few KiB. Blocks until the
    // exchange ends, at the latest by the short request deadline of ServerRoots: call it on the upgrader's
    // thread only. Every failure is silent and nothing is thrown.
    void send (const StatisticsEnvironment& environment) const noexcept;

private:
    std::uint16_t deviceType;
    FirmwareVersion fromVersion;
    juce::String toVersion;
};

} // namespace PulzConfig
