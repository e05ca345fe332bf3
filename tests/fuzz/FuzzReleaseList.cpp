// The firmware server's release list reply.
#include "FuzzTarget.h"

#include "firmware/ReleaseList.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    std::vector<PulzConfig::FirmwareRelease> releases;
    PulzConfig::ReleaseList::parse (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size), releases);
    return 0;
}
