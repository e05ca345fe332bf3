#include "update/ToolVersionCheck.h"

#include "firmware/ServerRoots.h"

namespace PulzConfig
{
namespace
{
static constexpr const char* versionCheckPath = "versionchecker.php?software=";
static constexpr const char* supportPath = "support";

// The body as text, or the empty text when it is longer than any version reply can be.
juce::String readCappedReply (juce::InputStream& stream)
{
    juce::MemoryBlock body;
    // One byte beyond the cap reveals an over-long body whose length was not announced.
    stream.readIntoMemoryBlock (body, (ssize_t)maxToolVersionReplyBytes + 1);
    if (body.getSize() > (std::size_t)maxToolVersionReplyBytes)
        return {};
    return body.toString();
}
} // namespace

juce::URL toolVersionCheckUrl (int softwareNumber)
{
    return juce::URL (ServerRoots::current().firmwareServer + versionCheckPath +
                      juce::String (softwareNumber));
}

juce::URL toolSupportPage()
{
    return juce::URL (juce::String (makerWebSite) + supportPath);
}

juce::String fetchLatestToolVersion (int softwareNumber)
{
    try
    {
        const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                 .withConnectionTimeoutMs (toolCheckConnectionTimeoutMs);
        const auto stream = toolVersionCheckUrl (softwareNumber).createInputStream (options);
        return stream != nullptr ? readCappedReply (*stream) : juce::String();
    }
    catch (const std::exception&)
    {
        return {};
    }
}

} // namespace PulzConfig
