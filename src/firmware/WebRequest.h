#pragma once

#include "firmware/WebExchange.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace PulzConfig
{

// One request to the maker's servers that neither a server nor the network can stall: it ends by its deadline
// whatever the server sends or withholds and however long a name lookup or a connection hangs, and within a
// fraction of a second once the calling thread (or its thread-pool job) is asked to stop, so shutting the
// window down never waits for the network. What the request leaves running then ends on its own. Redirects
// are followed only to https addresses. The first address must be the tool's own: https, or plain http to
// this machine, which only the tests' loopback servers use. Blocking: make and use it on one background
// thread.
class WebRequest
{
public:
    struct Options
    {
        bool formPost = false; // the address's parameters go URL-encoded into a POST body
        int connectionTimeoutMs = 0;
        int redirectsToFollow = 0;
        int deadlineMs = 0; // from construction, for everything the request does
    };

    WebRequest (const juce::URL& address, const Options& options);
    ~WebRequest();

    WebRequest (const WebRequest&) = delete;
    WebRequest& operator= (const WebRequest&) = delete;

    // Sends the request and waits for the head of the final answer. False when none came: no connection, a
    // refused address or redirect, one redirect too many, the deadline passed or the caller was asked to
    // stop.
    bool open();

    // Of the final answer, after open() succeeded.
    bool succeeded() const;              // status 200 to 299
    juce::int64 announcedLength() const; // -1 when the server announced none

    // Appends at most maxBytes more of the body to destination; returns how many bytes came.
    std::size_t read (juce::MemoryBlock& destination, std::size_t maxBytes);

    // The transfer broke off: a transfer error, the deadline or a stop request.
    bool failed() const;
    // The body has been read to its end without failing, and to its announced length when there was one.
    bool bodyComplete() const;

private:
    WebExchange::Wait until() const;

    const juce::URL firstAddress;
    const Options options;
    const WebExchange::Clock::time_point deadline;
    juce::Thread* const callerThread;
    juce::ThreadPoolJob* const callerJob;
    const std::shared_ptr<WebExchange> exchange;
    int finalStatus = 0;
};

// Where a redirect from the address to the Location text leads, resolved the way a browser resolves it; an
// empty URL when that is not an https address.
juce::URL httpsRedirectTarget (const juce::URL& from, const juce::String& location);

} // namespace PulzConfig
