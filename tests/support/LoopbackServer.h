#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace PulzConfig::TestSupport
{

// An HTTP server on 127.0.0.1 at a free port, serving on its own thread for the life of the object. The
// routes are added before it starts, so handlers never change while requests run. Records the target (path
// and query) of every request it receives.
class LoopbackServer
{
public:
    using Routes = std::function<void (httplib::Server&)>;

    explicit LoopbackServer (const Routes& addRoutes);
    ~LoopbackServer();

    LoopbackServer (const LoopbackServer&) = delete;
    LoopbackServer& operator= (const LoopbackServer&) = delete;

    int port() const { return boundPort; }
    // "http://127.0.0.1:<port>/": the root to put in front of a route.
    std::string root() const;
    std::vector<std::string> requestTargets() const;

private:
    void record (const httplib::Request& request);

    httplib::Server server;
    int boundPort = -1;
    std::atomic<bool> finished{false};
    std::thread serving;
    mutable std::mutex targetsLock;
    std::vector<std::string> targets;
};

// A body that trickles at about 200 bytes per second: slow enough that a firmware image would take hours,
// fast enough that curl's low-speed abort (under 100 bytes per second) never fires. Sent with the given
// Content-Length, or without one when it is 0. Ends when the client goes away, or after dripLimit at the
// latest so that the server can always stop.
void dripBody (httplib::Response& response, std::size_t announcedLength = 0);
static constexpr auto dripLimit = std::chrono::seconds (20);

// A body without end sent as fast as the client takes it, up to 1 GiB; every chunk is added to sent as it is
// offered, so sent tells how much the server could hand over before the client went away.
void floodBody (httplib::Response& response, std::atomic<std::size_t>& sent);

} // namespace PulzConfig::TestSupport
