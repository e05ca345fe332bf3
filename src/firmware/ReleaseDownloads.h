#pragma once

#include "firmware/FirmwareCatalog.h"
#include "firmware/HttpFetch.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace PulzConfig
{

using DownloadProgress = std::function<void (double progress)>;

static constexpr int releaseListMaxBytes = 1048576;
static constexpr int releaseImageMaxBytes = 4194304;

// The firmware server root followed by "?deviceid=" and the device type.
juce::URL releaseListAddress (int deviceType);

// The firmware server root, "beta/" or "alpha/" for a pre-release, then "firmware-<device
// word>-<version>.fw".
juce::URL releaseImageAddress (const FirmwareRelease& release, int deviceType);

// Replaces the catalog's release list with the firmware server's list for the device type and sets the
// catalog's image device type. Returns the error text (also written to error), empty on success.
juce::String downloadFirmwareList (FirmwareCatalog& catalog, juce::String& error, int deviceType,
                                   const HttpFetcher& fetch);

// Downloads the image of the listed release with this exact version text through the given fetcher and
// verifies it against the list. Gives valid, downloadFailed, invalidImage or newerFormat.
FirmwareImageResult downloadFirmware (FirmwareCatalog& catalog, const juce::String& versionText,
                                      const DownloadProgress& progress, const HttpFetcher& fetch);

} // namespace PulzConfig
