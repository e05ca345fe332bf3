#include "support/LoopbackServer.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace PulzConfig::TestSupport
{

namespace
{
constexpr const char* loopbackHost = "127.0.0.1";
// stop() only ends a loop that has started (and must be called once): the destructor polls for the start.
constexpr auto startPollInterval = std::chrono::milliseconds (1);

constexpr const char* binary = "application/octet-stream";
// 20 bytes every 100 ms gives the 200 bytes per second that the header promises.
constexpr std::size_t dripBytes = 20;
constexpr auto dripInterval = std::chrono::milliseconds (100);
constexpr std::size_t floodChunk = 65536;
// 1 GiB, the flood's upper bound.
constexpr std::size_t floodLimit = std::size_t{1} << 30;

// Writes drops until the client goes away, the limit has passed or, when bytesToSend is not 0, all are sent.
bool drip (httplib::DataSink& sink, std::size_t bytesToSend)
{
    // The deadline is checked before every drop, so even a client that keeps reading ends after
    // dripLimit.
    const auto giveUp = std::chrono::steady_clock::now() + dripLimit;
    const std::string drop (dripBytes, 'd');
    // The last drop can be short: with 50 bytes to send, the drops are 20, 20 and 10.
    for (std::size_t sent = 0; bytesToSend == 0 || sent < bytesToSend; sent += dripBytes)
    {
        const auto size = bytesToSend == 0 ? dripBytes : std::min (dripBytes, bytesToSend - sent);
        if (std::chrono::steady_clock::now() > giveUp || !sink.write (drop.data(), size))
            return false;
        std::this_thread::sleep_for (dripInterval);
    }
    return true;
}
} // namespace

void dripBody (httplib::Response& response, std::size_t announcedLength)
{
    if (announcedLength == 0)
        response.set_content_provider (binary, [] (std::size_t, httplib::DataSink& sink)
                                       { return drip (sink, 0); }); // the server closes after it
    else
        response.set_content_provider (announcedLength, binary,
                                       [] (std::size_t, std::size_t length, httplib::DataSink& sink)
                                       { return drip (sink, length); });
}

void floodBody (httplib::Response& response, std::atomic<std::size_t>& sent)
{
    response.set_content_provider (binary,
                                   [&sent] (std::size_t, httplib::DataSink& sink)
                                   {
                                       const std::string chunk (floodChunk, 'f');
                                       for (std::size_t total = 0; total < floodLimit; total += chunk.size())
                                       {
                                           // Counted before the write, so sent includes the chunk
                                           // that was offered when the client went away.
                                           sent += chunk.size();
                                           if (!sink.write (chunk.data(), chunk.size()))
                                               return false;
                                       }
                                       // After 1 GiB it returns false just as for a failed write,
                                       // so the body ends there.
                                       return false;
                                   });
}

LoopbackServer::LoopbackServer (const Routes& addRoutes)
{
    server.set_pre_routing_handler (
        [this] (const httplib::Request& request, httplib::Response&)
        {
            record (request);
            // Unhandled lets normal routing go on after the target has been recorded.
            return httplib::Server::HandlerResponse::Unhandled;
        });
    // One request per connection: a body sent without a length then ends when the server closes it, at once
    // instead of after the keep-alive time.
    server.set_keep_alive_max_count (1);
    // Routes are added before bind and listen, so no request ever sees them change.
    addRoutes (server);

    boundPort = server.bind_to_any_port (loopbackHost);
    // bind_to_any_port gives a port number, or a value of 0 or less when binding fails.
    if (boundPort <= 0)
        throw std::runtime_error ("loopback server: no free port");
    serving = std::thread (
        [this]
        {
            server.listen_after_bind();
            // Set even when listen returns at once on failure, so the destructor's poll cannot
            // wait forever.
            finished = true;
        });
}

LoopbackServer::~LoopbackServer()
{
    while (!server.is_running() && !finished)
        std::this_thread::sleep_for (startPollInterval);
    server.stop();
    serving.join();
}

std::string LoopbackServer::root() const
{
    return "http://" + std::string (loopbackHost) + ":" + std::to_string (boundPort) + "/";
}

std::vector<std::string> LoopbackServer::requestTargets() const
{
    // Returns a copy, because record adds to the list from server threads under the same lock.
    const std::lock_guard<std::mutex> lock (targetsLock);
    return targets;
}

void LoopbackServer::record (const httplib::Request& request)
{
    const std::lock_guard<std::mutex> lock (targetsLock);
    targets.push_back (request.target);
}

} // namespace PulzConfig::TestSupport
