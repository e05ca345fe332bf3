#include "support/SaturatedListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace PulzConfig::TestSupport
{
namespace
{
// A connection on loopback that the system would accept completes at once; one that has not completed
// after this long was dropped.
constexpr int unansweredAfterMs = 300;
constexpr int maxQueuedConnections = 16;

sockaddr_in loopbackAddress (int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons ((std::uint16_t)port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    return address;
}
} // namespace

SaturatedListener::SaturatedListener()
{
    listener = socket (AF_INET, SOCK_STREAM, 0);
    auto address = loopbackAddress (0);
    socklen_t length = sizeof (address);
    if (listener < 0 || bind (listener, (sockaddr*)&address, sizeof (address)) != 0 ||
        listen (listener, 0) != 0 || getsockname (listener, (sockaddr*)&address, &length) != 0)
        return;
    port = ntohs (address.sin_port);
    for (int i = 0; i < maxQueuedConnections && !saturated; ++i)
        saturated = connectionHangs();
}

SaturatedListener::~SaturatedListener()
{
    for (const auto socket : queued)
        close (socket);
    if (listener >= 0)
        close (listener);
}

std::string SaturatedListener::root() const
{
    return saturated ? "http://127.0.0.1:" + std::to_string (port) + "/" : std::string();
}

bool SaturatedListener::connectionHangs()
{
    const auto client = socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (client < 0)
        return false;
    queued.push_back (client);
    const auto address = loopbackAddress (port);
    if (connect (client, (const sockaddr*)&address, sizeof (address)) == 0)
        return false;
    pollfd waiting{client, POLLOUT, 0};
    return poll (&waiting, 1, unansweredAfterMs) == 0;
}

} // namespace PulzConfig::TestSupport
