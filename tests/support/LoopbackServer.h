#pragma once

#include <httplib.h>

#include <atomic>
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

} // namespace PulzConfig::TestSupport
