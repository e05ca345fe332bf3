#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace PulzConfig
{

// The stream of one web request, worked on a thread of its own, so that whoever waits for it can leave at
// any moment. curl cannot interrupt a name lookup that hangs, and its cancel waits for that lookup while
// holding the library's locks; after a cancel it still waits out its own connection time-out for a socket.
// A stop or a deadline therefore never waits for the stream: the waiting caller leaves, and the exchange
// cancels its stream and ends on its own. Its thread shares ownership of the exchange and touches nothing
// else, so whatever it does after the caller has gone reaches no freed memory.
class WebExchange : public std::enable_shared_from_this<WebExchange>
{
public:
    using Clock = std::chrono::steady_clock;

    // When a waiting caller gives up: past the deadline, or as soon as askedToStop says so (checked every
    // stopPollInterval).
    struct Wait
    {
        Clock::time_point deadline;
        std::function<bool()> askedToStop;
    };
    static constexpr auto stopPollInterval = std::chrono::milliseconds (50);

    // A new exchange with its thread started.
    static std::shared_ptr<WebExchange> start();
    ~WebExchange();

    WebExchange (const WebExchange&) = delete;
    WebExchange& operator= (const WebExchange&) = delete;

    // Opens the address in place of the stream before it and waits for the head of the answer. False when
    // it did not connect, or when the wait was given up: the exchange is then left.
    bool connect (const juce::URL& address, bool post, int connectionTimeoutMs, const Wait& wait);

    // Appends at most maxBytes more of the body to destination; false when the wait was given up, with
    // nothing appended and the exchange left.
    bool read (juce::MemoryBlock& destination, std::size_t maxBytes, const Wait& wait);

    // The stream of the last connect, to be asked between steps; null once the exchange is left.
    juce::WebInputStream* stream() const;

    // Ends the exchange: a step still running is cancelled on a thread of its own, and the exchange's thread
    // closes the stream. Waits for that close by the same rule as a step, and not at all once left.
    void finish (const Wait& wait);

    // Exchanges not yet ended: a test waits for the ones it left behind.
    static int running();
    // True once an exchange was left, or while one lives: a left exchange's threads may still be inside curl
    // or the resolver, or be just ending there, and a process that ends must not tear those libraries down
    // under them.
    static bool mayStillRun();

private:
    WebExchange() = default;

    bool perform (std::function<void()> step, Clock::duration cancelDelay, const Wait& wait);
    // Waits under guard until done says so; past the wait's bound, leaves the exchange and returns false.
    bool awaitOrLeave (std::unique_lock<std::mutex>& guard, const std::function<bool()>& done,
                       const Wait& wait);
    void leaveLocked (std::unique_lock<std::mutex>& lock);
    void cancelRunningStep (std::uint64_t step, Clock::time_point notBefore);
    static void work (std::shared_ptr<WebExchange> self);
    void connectStep (const juce::URL& address, bool post, int connectionTimeoutMs);
    void readStep (std::size_t maxBytes);

    // Guards the state the caller and the exchange's thread share. The caller takes no other lock, so a
    // cancel that hangs never holds it up.
    mutable std::mutex lock;
    std::condition_variable changed;
    std::function<void()> pending;
    std::uint64_t stepsPosted = 0, stepsDone = 0;
    Clock::time_point cancelNotBefore; // of the step posted last
    bool left = false;                 // the caller has gone
    bool finishing = false;            // the caller wants the stream closed
    bool closed = false;               // the exchange's thread has closed the stream and ended
    bool connected = false;
    juce::MemoryBlock received;

    // Held by a cancel, and by the exchange's thread while it replaces or takes the stream, so that a cancel
    // never meets a stream being destroyed. Taken before lock where both are needed.
    std::mutex streamLock;
    // Used by the exchange's thread during a step, asked by the caller between steps, cancelled under
    // streamLock. The exchange's thread alone replaces and destroys it.
    std::unique_ptr<juce::WebInputStream> current;
};

} // namespace PulzConfig
