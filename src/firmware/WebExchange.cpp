#include "firmware/WebExchange.h"

#include <atomic>
#include <thread>
#include <utility>

namespace PulzConfig
{

namespace
{
// Trivially destructible, so they stay readable however far the process's ending has gone.
std::atomic<int> exchangesAlive{0};
std::atomic<bool> anyLeft{false};

// A connect step is cancelled only once curl's own connection time-out, which includes the name lookup, has
// ended it or left it waiting for the resolver. Before that, a cancel of a lookup that hangs would wait for
// the lookup while holding the library's process-wide lock, and every other request would wait with it.
// After it, the cancel waits on this request's own lock only. Reading a body has no such wait.
constexpr auto connectCancelMargin = std::chrono::seconds (1);

bool givesUp (const WebExchange::Wait& wait)
{
    return WebExchange::Clock::now() >= wait.deadline || (wait.askedToStop && wait.askedToStop());
}
} // namespace

std::shared_ptr<WebExchange> WebExchange::start()
{
    std::shared_ptr<WebExchange> exchange (new WebExchange());
    ++exchangesAlive;
    std::thread (work, exchange).detach();
    return exchange;
}

WebExchange::~WebExchange()
{
    --exchangesAlive;
}

int WebExchange::running()
{
    return exchangesAlive.load();
}

bool WebExchange::mayStillRun()
{
    return anyLeft.load() || exchangesAlive.load() > 0;
}

bool WebExchange::connect (const juce::URL& address, bool post, int connectionTimeoutMs, const Wait& wait)
{
    if (!perform ([this, address, post, connectionTimeoutMs]
                  { connectStep (address, post, connectionTimeoutMs); },
                  std::chrono::milliseconds (connectionTimeoutMs) + connectCancelMargin, wait))
        return false;
    const std::lock_guard<std::mutex> guard (lock);
    return connected;
}

bool WebExchange::read (juce::MemoryBlock& destination, std::size_t maxBytes, const Wait& wait)
{
    if (!perform ([this, maxBytes] { readStep (maxBytes); }, Clock::duration::zero(), wait))
        return false;
    const std::lock_guard<std::mutex> guard (lock);
    destination.append (received.getData(), received.getSize());
    received.reset();
    return true;
}

juce::WebInputStream* WebExchange::stream() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return left ? nullptr : current.get();
}

void WebExchange::finish (const Wait& wait)
{
    std::unique_lock<std::mutex> guard (lock);
    if (left)
        return;
    finishing = true;
    changed.notify_all();
    awaitOrLeave (
        guard, [this] { return closed; }, wait);
}

// The steps run on the exchange's thread and capture this: that thread owns the exchange while it runs them.
bool WebExchange::perform (std::function<void()> step, Clock::duration cancelDelay, const Wait& wait)
{
    std::unique_lock<std::mutex> guard (lock);
    if (left || finishing)
        return false;
    pending = std::move (step);
    cancelNotBefore = Clock::now() + cancelDelay;
    const auto posted = ++stepsPosted;
    changed.notify_all();
    return awaitOrLeave (
        guard, [this, posted] { return stepsDone >= posted; }, wait);
}

bool WebExchange::awaitOrLeave (std::unique_lock<std::mutex>& guard, const std::function<bool()>& done,
                                const Wait& wait)
{
    while (!done())
    {
        if (givesUp (wait))
        {
            leaveLocked (guard);
            return false;
        }
        changed.wait_until (guard, std::min (wait.deadline, Clock::now() + stopPollInterval));
    }
    return true;
}

void WebExchange::leaveLocked (std::unique_lock<std::mutex>&)
{
    left = true;
    anyLeft = true;
    changed.notify_all();
    // A step that is still running holds the exchange's thread; the cancel may wait as long as curl does,
    // so it waits on a thread of its own, never the caller's.
    if (stepsDone < stepsPosted)
        std::thread ([self = shared_from_this(), step = stepsPosted, notBefore = cancelNotBefore]
                     { self->cancelRunningStep (step, notBefore); })
            .detach();
}

void WebExchange::cancelRunningStep (std::uint64_t step, Clock::time_point notBefore)
{
    {
        std::unique_lock<std::mutex> guard (lock);
        if (changed.wait_until (guard, notBefore, [&] { return stepsDone >= step; }))
            return;
    }
    // Under streamLock, so that the exchange's thread neither replaces nor closes the stream meanwhile.
    const std::lock_guard<std::mutex> guard (streamLock);
    if (current != nullptr)
        current->cancel();
}

void WebExchange::work (std::shared_ptr<WebExchange> self)
{
    auto& exchange = *self;
    for (;;)
    {
        std::function<void()> step;
        {
            std::unique_lock<std::mutex> guard (exchange.lock);
            exchange.changed.wait (guard,
                                   [&] { return exchange.pending || exchange.left || exchange.finishing; });
            if (exchange.left || exchange.finishing)
                break;
            step = std::exchange (exchange.pending, nullptr);
        }
        step();
        {
            const std::lock_guard<std::mutex> guard (exchange.lock);
            ++exchange.stepsDone;
        }
        exchange.changed.notify_all();
    }

    std::unique_ptr<juce::WebInputStream> last;
    {
        const std::lock_guard<std::mutex> guard (exchange.streamLock);
        last = std::move (exchange.current);
    }
    last.reset();
    {
        const std::lock_guard<std::mutex> guard (exchange.lock);
        exchange.closed = true;
    }
    exchange.changed.notify_all();
}

void WebExchange::connectStep (const juce::URL& address, bool post, int connectionTimeoutMs)
{
    try
    {
        auto next = std::make_unique<juce::WebInputStream> (address, post);
        next->withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (0);
        {
            const std::lock_guard<std::mutex> streamGuard (streamLock);
            const std::lock_guard<std::mutex> guard (lock);
            connected = false;
            // Left while the library was busy: a request nobody waits for is not sent.
            if (left)
                return;
            std::swap (current, next);
        }
        next.reset(); // the stream of the hop before
        const bool ok = current->connect (nullptr) && !current->isError();
        const std::lock_guard<std::mutex> guard (lock);
        connected = ok;
    }
    catch (const std::exception&)
    {
        // Out of memory: the request fails like one that did not connect.
    }
}

void WebExchange::readStep (std::size_t maxBytes)
{
    try
    {
        juce::MemoryBlock body;
        if (current != nullptr)
            current->readIntoMemoryBlock (body, (ssize_t)maxBytes);
        const std::lock_guard<std::mutex> guard (lock);
        received = std::move (body);
    }
    catch (const std::exception&)
    {
        // Out of memory: nothing more of the body arrives, and the stream's state tells the rest.
    }
}

} // namespace PulzConfig
