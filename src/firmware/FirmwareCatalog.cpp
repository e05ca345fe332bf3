/*
 * Keeps a loaded image and its verification together: verifyFirmwareImage lets
 * FirmwareImageFormat::check fill pageNumbers, and on any failure frees the whole image. As a
 * result, imageBytes, pageCount and pageNumbers are only set as a group. pagesNotInImage uses the
 * image's own version to choose the flash range, then lists the pages of that range that no record
 * writes.
 */
#include "firmware/FirmwareCatalog.h"

#include "firmware/FirmwareImageFormat.h"

#include <algorithm>

namespace PulzConfig
{

namespace
{
// Versions not newer than this code count as small-flash images, so a version equal to it still
// ends the range at page 32.
constexpr std::uint16_t lastSmallFlashFirmware = 0x0200; // 4.0: images up to it use flash pages below 32
constexpr int smallFlashPageEnd = 32;
constexpr int largeFlashPageEnd = 48;
} // namespace

juce::StringArray FirmwareCatalog::releaseNames() const
{
    juce::StringArray names;
    for (const auto& release : releases)
        names.add (release.version.text);
    return names;
}

FirmwareVersion FirmwareCatalog::imageVersion() const
{
    // An empty block, as freeImage leaves it, is shorter than a header and gives the default
    // version instead of a read past the end.
    if (imageBytes.getSize() < FirmwareImageFormat::headerSize)
        return {};
    return FirmwareVersion (
        FirmwareImageFormat::readHalfWord (imageBytes, FirmwareImageFormat::firmwareCodeOffset));
}

void FirmwareCatalog::clearReleases()
{
    releases.clear();
}

void FirmwareCatalog::freeImage()
{
    imageBytes.reset();
    pageCount = 0;
    pageNumbers.clear();
}

FirmwareImageResult verifyFirmwareImage (FirmwareCatalog& catalog, const FirmwareRelease& expected)
{
    const auto result = FirmwareImageFormat::check (catalog.imageBytes, expected, catalog.imageDeviceType,
                                                    catalog.pageNumbers);
    if (result != FirmwareImageResult::valid)
    {
        catalog.freeImage();
        return result;
    }
    // pageCount is only set after a valid check, so it always equals the size of the page numbers
    // check filled.
    catalog.pageCount = (int)catalog.pageNumbers.size();
    return result;
}

std::vector<int> pagesNotInImage (const FirmwareCatalog& catalog)
{
    // Example: a version 0x0200 image gives end 32, so pages 4 to 31 are tested; any newer image
    // runs up to page 47.
    const bool smallFlash =
        !isNewerFirmware (catalog.imageVersion(), FirmwareVersion (lastSmallFlashFirmware));
    const auto end = smallFlash ? smallFlashPageEnd : largeFlashPageEnd;

    std::vector<int> pages;
    for (int page = FirmwareImageFormat::firstFlashPage; page < end; ++page)
        if (std::find (catalog.pageNumbers.begin(), catalog.pageNumbers.end(), page) ==
            catalog.pageNumbers.end())
            pages.push_back (page);
    return pages;
}

} // namespace PulzConfig
