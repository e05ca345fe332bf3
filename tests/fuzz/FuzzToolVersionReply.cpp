// The firmware server's reply to the tool's update check, read from the body and judged as the window does.
#include "FuzzTarget.h"

#include "update/ToolVersion.h"
#include "update/ToolVersionCheck.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream body (data, size, false);
    const auto version = PulzConfig::readToolVersionReply (body).trim();
    if (PulzConfig::isValidToolVersion (version))
        PulzConfig::compareVersions (version, PulzConfig::runningToolVersion);
    return 0;
}
