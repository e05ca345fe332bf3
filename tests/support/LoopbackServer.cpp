#include "support/LoopbackServer.h"

#include <chrono>
#include <stdexcept>

namespace PulzConfig::TestSupport
{

namespace
{
constexpr const char* loopbackHost = "127.0.0.1";
// stop() only ends a loop that has started (and must be called once): the destructor polls for the start.
constexpr auto startPollInterval = std::chrono::milliseconds (1);
} // namespace

LoopbackServer::LoopbackServer (const Routes& addRoutes)
{
    server.set_pre_routing_handler (
        [this] (const httplib::Request& request, httplib::Response&)
        {
            record (request);
            return httplib::Server::HandlerResponse::Unhandled;
        });
    // One request per connection: a body sent without a length then ends when the server closes it, at once
    // instead of after the keep-alive time.
    server.set_keep_alive_max_count (1);
    addRoutes (server);

    boundPort = server.bind_to_any_port (loopbackHost);
    if (boundPort <= 0)
        throw std::runtime_error ("loopback server: no free port");
    serving = std::thread (
        [this]
        {
            server.listen_after_bind();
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
    const std::lock_guard<std::mutex> lock (targetsLock);
    return targets;
}

void LoopbackServer::record (const httplib::Request& request)
{
    const std::lock_guard<std::mutex> lock (targetsLock);
    targets.push_back (request.target);
}

} // namespace PulzConfig::TestSupport
