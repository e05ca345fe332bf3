#pragma once

#include "core/FirmwareVersion.h"
#include "firmware/FirmwareImageResult.h"
#include "firmware/FirmwareRelease.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace PulzConfig
{

// What the tool knows about firmware images: the official releases (newest first) and the one loaded image.
// A loaded image is always one that passed verification. No lock: one thread uses a catalog at a time.
struct FirmwareCatalog
{
    std::vector<FirmwareRelease> releases;
    juce::MemoryBlock imageBytes;
    int currentPage = 0;               // the record a pass is working on
    int pageCount = 0;                 // records in the loaded image
    std::uint16_t imageDeviceType = 0; // the type the image must be for: 1, 16 or 0
    std::vector<int> pageNumbers;      // flash page numbers of the loaded image, file order

    juce::StringArray releaseNames() const;
    // The version of the loaded image, or the invalid version when none is loaded.
    FirmwareVersion imageVersion() const;
    void clearReleases();
    void freeImage();
};

// Checks the loaded image against the expected release and keeps it loaded only when it is valid.
FirmwareImageResult verifyFirmwareImage (FirmwareCatalog& catalog, const FirmwareRelease& expected);

// The flash pages a flash pass erases: 4 up to 31 (images of 4.0 and older) or 47, minus the image's pages.
std::vector<int> pagesNotInImage (const FirmwareCatalog& catalog);

} // namespace PulzConfig
