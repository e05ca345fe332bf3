// The download server's HTML listing of custom firmware files.
#include "FuzzTarget.h"

#include "firmware/CustomFirmwareListing.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto page = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    for (const int type : { 1, 16 })
        PulzConfig::parseCustomFirmwareListing (page, type);
    return 0;
}
