// Firmware images (.fw) as a download or a local file delivers them.
#include "FuzzTarget.h"

#include "firmware/FirmwareImageFormat.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::MemoryBlock image (data, size);
    PulzConfig::FirmwareRelease expected;
    expected.version.setFromText ("6.6");
    expected.sha256 = juce::String::repeatedString ("0", 64);
    for (const std::uint16_t type : { 0, 1, 16 })
    {
        std::vector<int> pages;
        PulzConfig::FirmwareImageFormat::check (image, expected, type, pages);
    }
    return 0;
}
