// The download server's HTML listing of custom firmware files, read from the fetched bytes as the tool does.
#include "FuzzTarget.h"

#include "firmware/CustomFirmwareListing.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto serverPage = [data, size] (const juce::URL&, juce::MemoryBlock& body, int)
    {
        body.replaceAll (data, size);
        return juce::String();
    };
    for (const int type : {1, 16})
    {
        std::vector<Kestrin::CustomFirmware> list;
        PulzConfig::fetchCustomFirmwareList (type, list, serverPage);
    }
    return 0;
}
