/*
 * Turns each image outcome into the text shown to the user, with separate wording for a downloaded
 * release and for a local file. Each switch lists every enumerator. Outcomes without their own
 * text break out to a generic invalid message after the switch. A valid result always gives empty
 * text, which callers use to tell success apart.
 */
#include "firmware/FirmwareImageResult.h"

#include "core/DeviceType.h"
#include "firmware/HttpFetch.h"

namespace PulzConfig
{

juce::String releaseImageMessage (FirmwareImageResult result, const juce::String& versionText)
{
    switch (result)
    {
    case FirmwareImageResult::valid:
        return {};
    case FirmwareImageResult::downloadFailed:
        return cannotAccessServerMessage;
    case FirmwareImageResult::newerFormat:
        return "The downloaded firmware '" + versionText +
               "' is using a newer file format - please make sure you are using the latest version of "
               "this software";
    case FirmwareImageResult::fileMissing:
    case FirmwareImageResult::invalidName:
    // For a release, missing-file and name failures get the same generic invalid text as a
    // corrupted image.
    case FirmwareImageResult::invalidImage:
        break;
    }
    return "The downloaded firmware '" + versionText +
           "' seems to be invalid, please try again and contact support";
}

juce::String fileImageMessage (FirmwareImageResult result, const juce::String& fileName)
{
    switch (result)
    {
    case FirmwareImageResult::valid:
        return {};
    case FirmwareImageResult::fileMissing:
        return "Firmware file '" + fileName + "' does not exist or is empty";
    case FirmwareImageResult::invalidName:
        return "Firmware file '" + fileName +
               "' has an invalid name - please do not rename the file after downloading it";
    case FirmwareImageResult::newerFormat:
        return "The downloaded firmware file '" + fileName +
               "' is using a newer file format - please make sure you are using the latest version of "
               "this software";
    // A failed download has no file wording of its own and shares the generic invalid text.
    case FirmwareImageResult::downloadFailed:
    case FirmwareImageResult::invalidImage:
        break;
    }
    return "The firmware file '" + fileName + "' seems to be invalid, please try again and contact support";
}

juce::String incompatibleFileMessage (const juce::String& fileName, std::uint16_t connectedDeviceType)
{
    // Names the connected model through deviceModelName; the file's own model is not mentioned.
    return "The firmware file '" + fileName + "' is not compatible with the connected device (" +
           deviceModelName (connectedDeviceType) + ")";
}

} // namespace PulzConfig
