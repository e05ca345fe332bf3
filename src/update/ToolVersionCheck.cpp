#include "update/ToolVersionCheck.h"

#include "firmware/ServerRoots.h"
#include "firmware/WebRequest.h"

#include <algorithm>

namespace PulzConfig
{
namespace
{
static constexpr const char* versionCheckPath = "versionchecker.php?software=";
static constexpr const char* supportPath = "support";
} // namespace

juce::String readToolVersionReply (juce::InputStream& stream)
{
    juce::MemoryBlock body;
    // One byte beyond the cap reveals an over-long body whose length was not announced.
    stream.readIntoMemoryBlock (body, (ssize_t)maxToolVersionReplyBytes + 1);
    if (body.getSize() > (std::size_t)maxToolVersionReplyBytes)
        return {};

    // juce::String takes its bytes to be UTF-8 unchecked, and a stray continuation byte or a cut sequence
    // makes its text functions read and copy past the end; a zero byte would hide the rest of the reply.
    const auto* bytes = static_cast<const char*> (body.getData());
    const auto size = (int)body.getSize();
    if (std::find (bytes, bytes + size, '\0') != bytes + size ||
        !juce::CharPointer_UTF8::isValidString (bytes, size))
        return {};
    return juce::String::fromUTF8 (bytes, size);
}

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
        WebRequest request (toolVersionCheckUrl (softwareNumber),
                            {false, toolCheckConnectionTimeoutMs, toolCheckRedirectsToFollow,
                             ServerRoots::current().shortRequestDeadlineMs});
        if (!request.open() || !request.succeeded())
            return {};

        // An error page or a body that broke off is no answer, whatever text it holds.
        juce::MemoryBlock body;
        request.read (body, (std::size_t)maxToolVersionReplyBytes + 1);
        if (!request.bodyComplete())
            return {};
        juce::MemoryInputStream reply (body, false);
        return readToolVersionReply (reply);
    }
    catch (const std::exception&)
    {
        return {};
    }
}

} // namespace PulzConfig
