// System Exclusive replies from a device's MIDI input.
#include "FuzzTarget.h"

#include "firmware/SysExReply.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    Kestrin::SysExReply::parseIdentity (data, size);
    Kestrin::SysExReply::parseLegacyStatus (data, size);
    return 0;
}
