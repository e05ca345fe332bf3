#include "firmware/HttpFetch.h"

namespace PulzConfig
{

const char* const cannotAccessServerMessage =
    "Cannot access the firmware server from this tool. Check your internet connection and try again.";
const char* const responseTooLargeMessage = "The firmware server response is too large.";

namespace
{
constexpr int connectionTimeoutMs = 5000;
constexpr int redirectsToFollow = 3;
constexpr int firstSuccessStatus = 200;
constexpr int lastSuccessStatus = 299;

bool isSuccessStatus (int statusCode)
{
    return statusCode >= firstSuccessStatus && statusCode <= lastSuccessStatus;
}

bool streamReportsError (juce::InputStream& stream)
{
    const auto* web = dynamic_cast<juce::WebInputStream*> (&stream);
    return web != nullptr && web->isError();
}

juce::String fail (juce::MemoryBlock& destination, const char* message)
{
    destination.reset();
    return message;
}

juce::String readBody (juce::InputStream& stream, juce::MemoryBlock& destination, int maxBytes)
{
    const auto announcedLength = stream.getTotalLength();
    if (maxBytes <= 0 || announcedLength > maxBytes)
        return responseTooLargeMessage;

    // One byte beyond the cap reveals an over-long body whose length was not announced.
    const auto bytesRead = stream.readIntoMemoryBlock (destination, (ssize_t)maxBytes + 1);

    if (streamReportsError (stream))
        return fail (destination, cannotAccessServerMessage);
    if (destination.getSize() > (std::size_t)maxBytes)
        return fail (destination, responseTooLargeMessage);
    if (destination.isEmpty() || (announcedLength > 0 && (std::size_t)announcedLength != bytesRead))
        return fail (destination, cannotAccessServerMessage);
    return {};
}
} // namespace

juce::String httpFetch (const juce::URL& url, juce::MemoryBlock& destination, int maxBytes)
{
    destination.reset();
    try
    {
        int statusCode = 0;
        const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                 .withConnectionTimeoutMs (connectionTimeoutMs)
                                 .withNumRedirectsToFollow (redirectsToFollow)
                                 .withStatusCode (&statusCode);
        const auto stream = url.createInputStream (options);

        if (stream == nullptr || !isSuccessStatus (statusCode))
            return cannotAccessServerMessage;
        return readBody (*stream, destination, maxBytes);
    }
    catch (const std::exception&)
    {
        return fail (destination, cannotAccessServerMessage);
    }
}

} // namespace PulzConfig
