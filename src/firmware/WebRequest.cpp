/*
 * Drives one web request through a WebExchange. open() first refuses any address that is neither
 * https nor plain http to loopback, then connects hop by hop: it follows at most redirectsToFollow
 * redirects, only to https targets, and turns a form POST into a GET except on 307 and 308. Every
 * wait goes through until(), which bounds it by the deadline fixed at construction and by the
 * constructing thread's or job's stop flag. The body accessors then ask the stream of the last
 * hop.
 */
#include "firmware/WebRequest.h"

namespace PulzConfig
{

namespace
{
// Both ends are inclusive and only succeeded() uses them.
constexpr int firstSuccessStatus = 200;
constexpr int lastSuccessStatus = 299;

// Any other status, 300 and 304 included, ends open() as the final answer.
bool isRedirectStatus (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// 307 and 308 ask for the same request again; the others for a GET of the new address, as curl does.
bool keepsMethod (int status)
{
    return status == 307 || status == 308;
}

bool startsWithScheme (const juce::String& text)
{
    const auto colon = text.indexOfChar (':');
    return colon > 0 && juce::CharacterFunctions::isLetter (text[0]) &&
           text.substring (0, colon).containsOnly (
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
}

bool isHttps (const juce::String& address)
{
    return address.startsWithIgnoreCase ("https://");
}

// Plain http to 127.0.0.1 or localhost, with nothing but a port beside the host.
bool isLoopbackHttp (const juce::String& address)
{
    if (!address.startsWithIgnoreCase ("http://"))
        return false;
    const auto authority = address.substring (7).upToFirstOccurrenceOf ("/", false, false);
    const auto host = authority.upToFirstOccurrenceOf (":", false, false);
    const auto port = authority.fromFirstOccurrenceOf (":", false, false);
    const bool portOk =
        !authority.containsChar (':') || (port.isNotEmpty() && port.containsOnly ("0123456789"));
    return (host == "127.0.0.1" || host == "localhost") && portOk;
}

juce::String resolveLocation (const juce::String& base, const juce::String& location)
{
    if (startsWithScheme (location))
        return location;
    const auto scheme = base.upToFirstOccurrenceOf ("://", false, false);
    if (location.startsWith ("//"))
        return scheme + ":" + location;

    const auto pathStart = base.indexOfAnyOf ("/?#", scheme.length() + 3);
    const auto origin = pathStart < 0 ? base : base.substring (0, pathStart);
    if (location.startsWithChar ('/'))
        return origin + location;

    auto path =
        pathStart < 0 ? juce::String() : base.substring (pathStart).initialSectionNotContaining ("?#");
    if (!path.startsWithChar ('/'))
        path = "/" + path;
    if (location.startsWithChar ('?'))
        return origin + path + location;
    return origin + path.upToLastOccurrenceOf ("/", true, false) + location;
}

// The next request of a redirect: the new address as sent, and for a repeated form POST the same form.
juce::URL redirectHop (const juce::URL& target, const juce::URL& previous, bool repeatForm)
{
    // toString (false) leaves out the parameters, and createWithoutParsing takes the target text
    // as it is.
    auto hop = juce::URL::createWithoutParsing (target.toString (false));
    // The previous hop's parameters are copied only while the POST is kept, so they go into the
    // new POST body again.
    if (repeatForm)
        for (int i = 0; i < previous.getParameterNames().size(); ++i)
            hop = hop.withParameter (previous.getParameterNames()[i], previous.getParameterValues()[i]);
    return hop;
}
} // namespace

juce::URL httpsRedirectTarget (const juce::URL& from, const juce::String& location)
{
    const auto target = resolveLocation (from.toString (false), location.trim());
    return isHttps (target) ? juce::URL::createWithoutParsing (target) : juce::URL();
}

// The deadline runs from here, so time spent before open() counts against it. The caller's thread
// and job are captured now, so until() checks the constructing thread's stop flags wherever it is
// later called.
WebRequest::WebRequest (const juce::URL& address, const Options& requestOptions)
    : firstAddress (address), options (requestOptions),
      deadline (WebExchange::Clock::now() + std::chrono::milliseconds (requestOptions.deadlineMs)),
      callerThread (juce::Thread::getCurrentThread()),
      callerJob (juce::ThreadPoolJob::getCurrentThreadPoolJob()), exchange (WebExchange::start())
{
}

WebRequest::~WebRequest()
{
    // Uses the same deadline and stop flag, so the destructor returns by then even when the
    // stream's close hangs.
    exchange->finish (until());
}

bool WebRequest::open()
{
    const auto first = firstAddress.toString (false);
    if (!isHttps (first) && !isLoopbackHttp (first))
        return false;

    auto hop = firstAddress;
    auto post = options.formPost;
    // With redirectsToFollow 2, a third redirect answer finds redirects == 2 and open() fails.
    for (int redirects = 0;; ++redirects)
    {
        if (!exchange->connect (hop, post, options.connectionTimeoutMs, until()))
            return false;
        // connect returned true, so the exchange was not left and this is the stream just opened.
        auto* stream = exchange->stream();
        const auto status = stream->getStatusCode();
        // JUCE's curl streams lose the answer's first header line, so a Location sent first is not seen:
        // that redirect ends here as a final answer outside 200 to 299, and is never followed unchecked.
        const auto location = stream->getResponseHeaders()["Location"];
        // A redirect status without a Location is taken as the final answer.
        if (!isRedirectStatus (status) || location.isEmpty())
        {
            finalStatus = status;
            return true;
        }

        const auto target = httpsRedirectTarget (hop, location);
        if (redirects == options.redirectsToFollow || target.isEmpty())
            return false;
        // Once the request has become a GET it stays a GET on every later hop.
        post = post && keepsMethod (status);
        hop = redirectHop (target, hop, post);
    }
}

bool WebRequest::succeeded() const
{
    // finalStatus stays 0 until open() succeeds, so this is false before then.
    return finalStatus >= firstSuccessStatus && finalStatus <= lastSuccessStatus;
}

juce::int64 WebRequest::announcedLength() const
{
    auto* stream = exchange->stream();
    return stream != nullptr ? stream->getTotalLength() : -1;
}

std::size_t WebRequest::read (juce::MemoryBlock& destination, std::size_t maxBytes)
{
    const auto sizeBefore = destination.getSize();
    // A null stream (never connected, or left) returns 0 at once without waiting.
    if (exchange->stream() == nullptr || !exchange->read (destination, maxBytes, until()))
        return 0;
    return destination.getSize() - sizeBefore;
}

bool WebRequest::failed() const
{
    auto* stream = exchange->stream();
    // The stream is null once a stop or the deadline has made the exchange leave, so both count as
    // failures here.
    return stream == nullptr || stream->isError();
}

bool WebRequest::bodyComplete() const
{
    if (failed())
        return false;
    auto* stream = exchange->stream();
    if (!stream->isExhausted())
        return false;
    const auto length = stream->getTotalLength();
    // An unknown length (-1) needs only exhaustion. With an announced 1000 bytes, a read that
    // ended at 800 is not complete.
    return length < 0 || stream->getPosition() == length;
}

WebExchange::Wait WebRequest::until() const
{
    // The lambda captures this, so it is only valid while the request lives, which holds because
    // the destructor's finish is the last wait.
    return {deadline, [this]
            {
                return (callerThread != nullptr && callerThread->threadShouldExit()) ||
                       (callerJob != nullptr && callerJob->shouldExit());
            }};
}

} // namespace PulzConfig
