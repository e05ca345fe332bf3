// The firmware server's release list reply, taken from the fetched bytes as the download does: the bytes
// pass the same text check before the list is read.
#include "FuzzTarget.h"

#include "firmware/ReleaseDownloads.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto serverReply = [data, size] (const juce::URL&, juce::MemoryBlock& body, int)
    {
        body.replaceAll (data, size);
        return juce::String();
    };
    PulzConfig::FirmwareCatalog catalog;
    juce::String error;
    PulzConfig::downloadFirmwareList (catalog, error, 16, serverReply);
    return 0;
}
