#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace PulzConfig
{

// The outcome of loading, downloading or verifying a firmware image.
enum class FirmwareImageResult
{
    valid = 0,
    downloadFailed = 1,
    fileMissing = 2,  // missing, empty, unreadable or a folder
    invalidName = 3,  // the file name does not follow the firmware file name rule
    invalidImage = 4, // no pages, or structure, checksums, hash, version or device type do not match
    newerFormat = 5,  // a file format this tool does not know yet
};

// The message for a release image named by its version text; empty for a valid image.
juce::String releaseImageMessage (FirmwareImageResult result, const juce::String& versionText);

// The message for a local file named by its file name with extension; empty for a valid image.
juce::String fileImageMessage (FirmwareImageResult result, const juce::String& fileName);

// A valid local file made for another model than the connected one.
juce::String incompatibleFileMessage (const juce::String& fileName, std::uint16_t connectedDeviceType);

} // namespace PulzConfig
