#pragma once

#include <string>
#include <vector>

namespace PulzConfig::TestSupport
{

// A listening socket on 127.0.0.1 whose queue of connections waiting to be accepted is full, so that the
// system drops every further connection attempt without an answer: to a client, a server that never
// accepts. It fills its own queue and never accepts.
class SaturatedListener
{
public:
    SaturatedListener();
    ~SaturatedListener();

    SaturatedListener (const SaturatedListener&) = delete;
    SaturatedListener& operator= (const SaturatedListener&) = delete;

    // "http://127.0.0.1:<port>/"; empty when the queue could not be filled.
    std::string root() const;

private:
    bool connectionHangs();

    int listener = -1;
    int port = 0;
    bool saturated = false;
    std::vector<int> queued;
};

} // namespace PulzConfig::TestSupport
