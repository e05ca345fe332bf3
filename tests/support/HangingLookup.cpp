/*
 * Replaces getaddrinfo for the whole program. A name ending in .invalid or .example blocks on one
 * process-wide State until release() or lookupHangLimit, then fails with EAI_AGAIN; any other name
 * goes to the next getaddrinfo, found with dlsym. release clears hanging and wakes every waiter,
 * rearm sets it again, and started counts the lookups that entered the wait, all under State's
 * mutex.
 */
#include "support/HangingLookup.h"

#include <dlfcn.h>
#include <netdb.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace PulzConfig::TestSupport::HangingLookup
{
namespace
{
struct State
{
    std::mutex lock;
    std::condition_variable released;
    // Starts true, so lookups hang until the first release.
    bool hanging = true;
    // Raised under the lock just before the wait, so a test that sees started() go up knows that
    // lookup has reached the wait.
    int started = 0;
};

// Never destroyed: a lookup may still be waiting here while the program ends.
State& state()
{
    static auto* shared = new State();
    return *shared;
}

bool endsWith (std::string_view name, std::string_view suffix)
{
    // The size check keeps substr in range for short names: "a.example" matches ".example", and
    // "x" is rejected before any substr.
    return name.size() >= suffix.size() && name.substr (name.size() - suffix.size()) == suffix;
}

bool hangsFor (const char* node)
{
    if (node == nullptr)
        return false;
    const std::string_view name (node);
    // The comparison is case-sensitive, so "HOST.INVALID" is looked up as usual.
    return endsWith (name, ".invalid") || endsWith (name, ".example");
}

// A program started by a script tells it, a line per lookup, in the file that HANGING_LOOKUP_LOG names.
void logStart (const char* node)
{
    if (const auto* path = std::getenv ("HANGING_LOOKUP_LOG"))
        if (auto* log = std::fopen (path, "a"))
        {
            std::fprintf (log, "%s\n", node);
            std::fclose (log);
        }
}

void hang (const char* node)
{
    logStart (node);
    auto& shared = state();
    std::unique_lock<std::mutex> guard (shared.lock);
    ++shared.started;
    // The predicate makes a wait that begins after release() return at once. A timeout also just
    // returns, and the caller answers EAI_AGAIN either way.
    shared.released.wait_for (guard, lookupHangLimit, [&] { return !shared.hanging; });
}
} // namespace

int started()
{
    const std::lock_guard<std::mutex> guard (state().lock);
    return state().started;
}

void release()
{
    {
        const std::lock_guard<std::mutex> guard (state().lock);
        state().hanging = false;
    }
    state().released.notify_all();
}

void rearm()
{
    const std::lock_guard<std::mutex> guard (state().lock);
    state().hanging = true;
}

} // namespace PulzConfig::TestSupport::HangingLookup

extern "C" int getaddrinfo (const char* node, const char* service, const struct addrinfo* hints,
                            struct addrinfo** result)
{
    using Lookup = int (*) (const char*, const char*, const struct addrinfo*, struct addrinfo**);
    if (PulzConfig::TestSupport::HangingLookup::hangsFor (node))
    {
        PulzConfig::TestSupport::HangingLookup::hang (node);
        return EAI_AGAIN;
    }
    // Found once, at the first lookup that does not hang; RTLD_NEXT gives the definition that
    // comes after this one in the search order.
    static const auto systemLookup = reinterpret_cast<Lookup> (dlsym (RTLD_NEXT, "getaddrinfo"));
    return systemLookup != nullptr ? systemLookup (node, service, hints, result) : EAI_FAIL;
}
