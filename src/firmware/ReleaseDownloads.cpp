/*
 * Builds the firmware server's addresses for a release list and a release image, downloads both
 * through a caller-supplied fetcher and fills a FirmwareCatalog. downloadFirmwareList comes first:
 * it sets the catalog's image device type and release list, which downloadFirmware then reads to
 * find the release by its version text and to name the image file. A fetcher's error text is
 * passed through as it is, and an unreadable or malformed list becomes one fixed message that
 * names the address.
 */
#include "firmware/ReleaseDownloads.h"

#include "core/DeviceType.h"
#include "firmware/ReleaseList.h"
#include "firmware/ServerRoots.h"

#include <algorithm>

namespace PulzConfig
{

namespace
{
// Any type other than the two models collapses to none, so a device word or model name is only
// ever looked up for a known device.
std::uint16_t knownTypeOrNone (int deviceType)
{
    const bool known = deviceType == DeviceType::quartavel || deviceType == DeviceType::pulz2;
    return known ? (std::uint16_t)deviceType : DeviceType::none;
}

juce::String pathWord (int deviceType)
{
    const auto word = deviceFileWord (knownTypeOrNone (deviceType));
    // An unknown type still gives a well-formed file name, with "invalid" in place of the device
    // word.
    return word.isEmpty() ? juce::String ("invalid") : word;
}

juce::String releaseFolder (const FirmwareVersion& version)
{
    // Beta is checked first, so a version flagged both beta and alpha is fetched from beta/, and a
    // release is fetched from the root itself.
    if (version.isBeta)
        return "beta/";
    return version.isAlpha ? "alpha/" : "";
}

// The reply as text; a zero byte or broken UTF-8 cannot be part of a list and makes it unreadable.
bool replyText (const juce::MemoryBlock& body, juce::String& text)
{
    const auto* bytes = static_cast<const char*> (body.getData());
    const auto size = (int)body.getSize();
    if (std::find (bytes, bytes + size, '\0') != bytes + size ||
        !juce::CharPointer_UTF8::isValidString (bytes, size))
        return false;
    text = juce::String::fromUTF8 (bytes, size);
    return true;
}

juce::String invalidListMessage (const juce::URL& address)
{
    return "The list downloaded from " + address.toString (true) +
           " was invalid - please try again and contact support";
}

// Fills catalog.releases and returns the error text, which is empty only when a non-empty list was
// read. It tells three failures apart: the fetcher's own error, a body that is not text or not a
// valid list, and a valid but empty list.
juce::String fetchReleases (FirmwareCatalog& catalog, int deviceType, const HttpFetcher& fetch)
{
    const auto address = releaseListAddress (deviceType);
    juce::MemoryBlock body;
    const auto fetchError = fetch (address, body, releaseListMaxBytes);
    if (fetchError.isNotEmpty())
        return fetchError;

    juce::String text;
    // The parser leaves the releases empty when it fails, so the catalog never keeps a partial
    // list.
    if (!replyText (body, text) || !ReleaseList::parse (text, catalog.releases))
        return invalidListMessage (address);
    if (catalog.releases.empty())
        return "There seems to be no firmware available for your device " +
               deviceModelName (knownTypeOrNone (deviceType)) + " - please contact support";
    return {};
}

FirmwareRelease listedRelease (const FirmwareCatalog& catalog, const juce::String& versionText)
{
    for (const auto& release : catalog.releases)
        if (release.version.text == versionText)
            return release;
    return {};
}
} // namespace

juce::URL releaseListAddress (int deviceType)
{
    return juce::URL (ServerRoots::current().firmwareServer + "?deviceid=" + juce::String (deviceType));
}

juce::URL releaseImageAddress (const FirmwareRelease& release, int deviceType)
{
    // The version text is escaped although a listed version is only digits, points and a suffix: an
    // address never takes a path from outside text unescaped.
    const auto fileName = "firmware-" + pathWord (deviceType) + "-" +
                          juce::URL::addEscapeChars (release.version.text, true) + ".fw";
    return juce::URL (ServerRoots::current().firmwareServer + releaseFolder (release.version) + fileName);
}

juce::String downloadFirmwareList (FirmwareCatalog& catalog, juce::String& error, int deviceType,
                                   const HttpFetcher& fetch)
{
    // Set before fetching, so even a failed download leaves the catalog tied to this device type
    // and without the previous releases.
    catalog.imageDeviceType = knownTypeOrNone (deviceType);
    catalog.clearReleases();
    try
    {
        error = fetchReleases (catalog, deviceType, fetch);
    }
    catch (const std::exception&)
    {
        // Cleared again, so the catalog holds no releases at whatever point the exception came
        // from.
        catalog.clearReleases();
        error = cannotAccessServerMessage;
    }
    return error;
}

FirmwareImageResult downloadFirmware (FirmwareCatalog& catalog, const juce::String& versionText,
                                      const DownloadProgress& progress, const HttpFetcher& fetch)
{
    // The previous image is freed first, so a failed fetch never leaves an older image beside the
    // new release.
    catalog.freeImage();
    // The version text must match exactly; a version that is not listed gives a
    // default-constructed release.
    const auto release = listedRelease (catalog, versionText);
    const auto address = releaseImageAddress (release, catalog.imageDeviceType);

    // Any non-empty error from the fetcher counts as failure; its text is dropped and only
    // downloadFailed is returned.
    if (fetch (address, catalog.imageBytes, releaseImageMaxBytes).isNotEmpty())
        return FirmwareImageResult::downloadFailed;

    // Progress is reported once, on completion, and only when a callback was given.
    if (progress)
        progress (1.0);
    return verifyFirmwareImage (catalog, release);
}

} // namespace PulzConfig
