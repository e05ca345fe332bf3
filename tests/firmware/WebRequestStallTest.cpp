// Requests to servers that the network never reaches: a name lookup that hangs, and a server whose queue of
// connections is full, so that connection attempts go unanswered. Whatever the network does, a stop ends
// the caller's wait at once and a deadline holds; what the request leaves running ends on its own later.
#include "firmware/HttpFetch.h"
#include "firmware/ServerRoots.h"
#include "firmware/StatisticsReport.h"
#include "firmware/WebExchange.h"
#include "support/HangingLookup.h"
#include "support/LoopbackServer.h"
#include "support/SaturatedListener.h"
#include "update/ToolVersionCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace PulzConfig;
using namespace PulzConfig::TestSupport;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr auto imageCap = 4194304;
constexpr int shortDeadlineMs = 1000;
// What "at once" and "holds" allow on a loaded machine under the sanitizers: far below the 30 s of a hanging
// lookup and the 5 s of curl's own connection time-out.
constexpr auto allowedOverrun = std::chrono::milliseconds (1500);
// A request left running ends when curl gives up on its own: the lookup once released, the connection
// attempt by its 5 s time-out.
constexpr auto leftRequestsEndWithin = std::chrono::seconds (20);
constexpr auto underWay = std::chrono::milliseconds (300);
constexpr auto hangingLookupRoot = "https://firmware.invalid/pulz/";

enum class Network
{
    hangingLookup,
    fullQueue
};

enum class Stop
{
    callerThread,  // the worker or the upgrader thread is told to stop
    threadPoolJob, // the window's thread pool is cleared
    deadline       // nobody stops it
};

enum class Request
{
    download,
    toolVersionCheck,
    statisticsReport
};

struct StallCase
{
    const char* name;
    Network network;
    Stop stop;
    Request request;
};

const StallCase stallCases[] = {
    {"LookupDownloadThreadStop", Network::hangingLookup, Stop::callerThread, Request::download},
    {"LookupDownloadDeadline", Network::hangingLookup, Stop::deadline, Request::download},
    {"LookupVersionCheckPoolStop", Network::hangingLookup, Stop::threadPoolJob, Request::toolVersionCheck},
    {"LookupVersionCheckDeadline", Network::hangingLookup, Stop::deadline, Request::toolVersionCheck},
    {"LookupStatisticsThreadStop", Network::hangingLookup, Stop::callerThread, Request::statisticsReport},
    {"LookupStatisticsDeadline", Network::hangingLookup, Stop::deadline, Request::statisticsReport},
    {"QueueDownloadThreadStop", Network::fullQueue, Stop::callerThread, Request::download},
    {"QueueDownloadPoolStop", Network::fullQueue, Stop::threadPoolJob, Request::download},
    {"QueueDownloadDeadline", Network::fullQueue, Stop::deadline, Request::download},
    {"QueueVersionCheckDeadline", Network::fullQueue, Stop::deadline, Request::toolVersionCheck},
};

// Runs one request and keeps what it answered: the download's error text, the version found, or nothing.
juce::String makeRequest (Request request)
{
    juce::MemoryBlock body;
    switch (request)
    {
    case Request::download:
        return httpFetch (juce::URL (ServerRoots::current().firmwareServer + "FWLIST"), body, imageCap);
    case Request::toolVersionCheck:
        return fetchLatestToolVersion (2);
    case Request::statisticsReport:
        StatisticsReport (16, 0x0345, "6.6").send (StatisticsEnvironment::query());
        return {};
    }
    return {};
}

juce::String expectedAnswer (Request request)
{
    return request == Request::download ? juce::String (cannotAccessServerMessage) : juce::String();
}

// One request as the test makes it: what it answered, and when it ended.
struct RequestRun
{
    explicit RequestRun (Request toMake) : request (toMake) {}
    void make()
    {
        answer = makeRequest (request);
        ended = Clock::now();
    }
    const Request request;
    juce::String answer;
    Clock::time_point ended;
};

class RequestThread : public juce::Thread
{
public:
    explicit RequestThread (Request request) : juce::Thread ("Request"), made (request) {}
    // A test that failed half way must not leave the thread running with what it writes to.
    ~RequestThread() override { stopThread ((int)leftRequestsEndWithin.count() * 1000); }
    void run() override { made.make(); }
    RequestRun made;
};

class RequestJob : public juce::ThreadPoolJob
{
public:
    explicit RequestJob (Request request) : juce::ThreadPoolJob ("Request"), made (request) {}
    JobStatus runJob() override
    {
        made.make();
        return jobHasFinished;
    }
    RequestRun made;
};

bool pause()
{
    std::this_thread::sleep_for (underWay);
    return true;
}

// False when no lookup of a hanging name began: the program's getaddrinfo was not the one curl called.
bool lookupHasBegun (int lookupsBefore)
{
    const auto giveUp = Clock::now() + leftRequestsEndWithin;
    while (HangingLookup::started() == lookupsBefore && Clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    return HangingLookup::started() > lookupsBefore && pause();
}

// Every request a test left behind must end by itself, and touch nothing of the test's once it does.
void expectLeftRequestsToEnd()
{
    HangingLookup::release();
    const auto giveUp = Clock::now() + leftRequestsEndWithin;
    while (WebExchange::running() > 0 && Clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (WebExchange::running(), 0) << "a request left behind did not end on its own";
}

class StalledNetwork : public ::testing::TestWithParam<StallCase>
{
protected:
    void SetUp() override
    {
        HangingLookup::rearm();
        auto roots = ServerRoots::current();
        roots.firmwareServer =
            GetParam().network == Network::hangingLookup ? hangingLookupRoot : listener.root();
        ASSERT_FALSE (roots.firmwareServer.isEmpty()) << "could not fill the listener's queue";
        if (GetParam().stop == Stop::deadline)
            roots.downloadDeadlineMs = roots.shortRequestDeadlineMs = shortDeadlineMs;
        ServerRoots::use (roots);
    }

    void TearDown() override
    {
        expectLeftRequestsToEnd();
        ServerRoots::use (ServerRoots());
    }

    // Waits until the request is stuck where the network holds it; false when it never got there.
    bool waitUntilUnderWay (int lookupsBefore) const
    {
        return GetParam().network == Network::fullQueue ? pause() : lookupHasBegun (lookupsBefore);
    }

    SaturatedListener listener;
};

TEST_P (StalledNetwork, EndsTheCallersWaitAtOnceWhenStoppedAndHoldsItsDeadline)
{
    const auto& stall = GetParam();
    const auto lookupsBefore = HangingLookup::started();
    const auto started = Clock::now();
    Clock::time_point stopped = started + std::chrono::milliseconds (shortDeadlineMs);
    juce::String answer;
    Clock::time_point ended;

    if (stall.stop == Stop::threadPoolJob)
    {
        RequestJob job (stall.request); // outlives the pool, which may still run it
        juce::ThreadPool pool (1);
        pool.addJob (&job, false);
        ASSERT_TRUE (waitUntilUnderWay (lookupsBefore));
        stopped = Clock::now();
        // As the window clears its pool when it closes: in time, so the pool's thread is not killed.
        ASSERT_TRUE (pool.removeAllJobs (true, (int)allowedOverrun.count()));
        answer = job.made.answer;
        ended = job.made.ended;
    }
    else
    {
        RequestThread thread (stall.request);
        thread.startThread();
        if (stall.stop == Stop::callerThread)
        {
            ASSERT_TRUE (waitUntilUnderWay (lookupsBefore));
            stopped = Clock::now();
            thread.signalThreadShouldExit();
        }
        ASSERT_TRUE (thread.waitForThreadToExit ((int)std::chrono::duration_cast<std::chrono::milliseconds> (
                                                     stopped - Clock::now() + allowedOverrun)
                                                     .count()));
        answer = thread.made.answer;
        ended = thread.made.ended;
    }

    EXPECT_LE (ended - stopped, allowedOverrun);
    EXPECT_EQ (answer, expectedAnswer (stall.request));
}

INSTANTIATE_TEST_SUITE_P (WebRequest, StalledNetwork, ::testing::ValuesIn (stallCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// A request left in a lookup that hangs must not hold up the requests after it: curl's cancel of such a
// lookup waits for it while holding the library's process-wide lock, which every new request needs.
TEST (LeftRequest, HoldsUpNoRequestAfterIt)
{
    HangingLookup::rearm();
    LoopbackServer server (
        [] (httplib::Server& routes)
        {
            routes.Get ("/FWLIST", [] (const httplib::Request&, httplib::Response& r)
                        { r.set_content ("FWLIST:6.6", "text/plain"); });
        });
    auto roots = ServerRoots::current();
    roots.firmwareServer = hangingLookupRoot;
    roots.downloadDeadlineMs = shortDeadlineMs;
    ServerRoots::use (roots);
    const auto lookupsBefore = HangingLookup::started();
    EXPECT_EQ (makeRequest (Request::download), cannotAccessServerMessage);
    EXPECT_GT (HangingLookup::started(), lookupsBefore);

    // Past curl's own 5 s connection time-out of the left request, when its cancel is due.
    for (const auto waitMs : {0, 6500})
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (waitMs));
        juce::MemoryBlock body;
        EXPECT_EQ (httpFetch (juce::URL (server.root() + "FWLIST"), body, imageCap), "")
            << "after " << waitMs;
        EXPECT_EQ (body.toString(), "FWLIST:6.6");
    }
    expectLeftRequestsToEnd();
    ServerRoots::use (ServerRoots());
}

} // namespace
