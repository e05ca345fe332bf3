// Firmware images (.fw) as a download or a local file delivers them.
#include "FuzzTarget.h"

#include "firmware/FirmwareImageFormat.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::MemoryBlock image (data, size);
    PulzConfig::FirmwareRelease expected;
    expected.version.setFromText ("6.6");
    // Once against a release the image cannot be, and once against the digest it has: a fuzzer cannot
    // guess a SHA-256, and only past that check are the header, the page records and the trailer read.
    for (const auto& digest : {juce::String::repeatedString ("0", 64), PulzConfig::sha256Text (image)})
    {
        expected.sha256 = digest;
        for (const std::uint16_t type : {0, 1, 16})
        {
            std::vector<int> pages;
            PulzConfig::FirmwareImageFormat::check (image, expected, type, pages);
        }
    }
    return 0;
}
