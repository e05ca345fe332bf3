/*
 * Performs one blocking GET into a memory block and turns every failure into one of two user
 * messages, returning the empty text on success. httpFetch opens the request with the connection
 * limits and rejects a failed open or an unsuccessful status; readBody then enforces the size cap
 * and checks that the body is complete. An exception becomes the cannot-access text with an empty
 * block.
 */
#include "firmware/HttpFetch.h"

#include "firmware/ServerRoots.h"
#include "firmware/WebRequest.h"

namespace PulzConfig
{

const char* const cannotAccessServerMessage =
    "Cannot access the firmware server from this tool. Check your internet connection and try again.";
const char* const responseTooLargeMessage = "The firmware server response is too large.";

namespace
{
constexpr int connectionTimeoutMs = 5000;
constexpr int redirectsToFollow = 3;

// Empties the block, so a failed fetch never hands back a partial body.
juce::String fail (juce::MemoryBlock& destination, const char* message)
{
    destination.reset();
    return message;
}

juce::String readBody (WebRequest& request, juce::MemoryBlock& destination, int maxBytes)
{
    const auto announcedLength = request.announcedLength();
    // A cap of zero or less refuses every body; an announced length over the cap is refused before
    // reading.
    if (maxBytes <= 0 || announcedLength > maxBytes)
        return responseTooLargeMessage;

    // One byte beyond the cap reveals an over-long body whose length was not announced.
    const auto bytesRead = request.read (destination, (std::size_t)maxBytes + 1);

    // A body cut off by a transfer error, the deadline or a stop request is no answer.
    if (request.failed())
        return fail (destination, cannotAccessServerMessage);
    if (destination.getSize() > (std::size_t)maxBytes)
        return fail (destination, responseTooLargeMessage);
    // An empty body fails, and so does one shorter or longer than announced, e.g. 800 bytes read
    // of an announced 1000.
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
        WebRequest request (
            url, {false, connectionTimeoutMs, redirectsToFollow, ServerRoots::current().downloadDeadlineMs});
        if (!request.open() || !request.succeeded())
            return cannotAccessServerMessage;
        return readBody (request, destination, maxBytes);
    }
    catch (const std::exception&)
    {
        return fail (destination, cannotAccessServerMessage);
    }
}

} // namespace PulzConfig
