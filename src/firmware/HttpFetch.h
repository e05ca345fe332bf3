#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace PulzConfig
{

// One GET of an address into a memory block, accepting at most the given number of body bytes. Returns the
// empty text on success, otherwise a finished user message; after a failure the block is empty.
using HttpFetcher = std::function<juce::String (const juce::URL&, juce::MemoryBlock&, int)>;

extern const char* const cannotAccessServerMessage;
extern const char* const responseTooLargeMessage;

// The fetcher every firmware download uses. Blocking: call it on a background thread only. Follows at most
// three redirects, each only to an https address, waits at most 5000 ms for the connection, accepts only a
// status of 200 to 299, and gives up with the cannot-access text at the download deadline of ServerRoots or
// when the calling thread is asked to stop.
juce::String httpFetch (const juce::URL& url, juce::MemoryBlock& destination, int maxBytes);

} // namespace PulzConfig
