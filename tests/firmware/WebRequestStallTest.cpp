// Requests to servers that the network never reaches: a name lookup that hangs, and a server whose queue of
// connections is full, so that connection attempts go unanswered. Whatever the network does, a stop ends
// the caller's wait at once and a deadline holds; what the request leaves running ends on its own later.
#include "firmware/HttpFetch.h"
#include "firmware/ServerRoots.h"
#include "firmware/StatisticsReport.h"
#include "firmware/WebExchange.h"
#include "support/HangingLookup.h"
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

    // Every request the case left behind must end by itself, and touch nothing of the test's once it does.
    void TearDown() override
    {
        HangingLookup::release();
        const auto giveUp = Clock::now() + leftRequestsEndWithin;
        while (WebExchange::running() > 0 && Clock::now() < giveUp)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        EXPECT_EQ (WebExchange::running(), 0) << "a request left behind did not end on its own";
        ServerRoots::use (ServerRoots());
    }

    // Waits until the request is stuck where the network holds it.
    void waitUntilUnderWay (int lookupsBefore) const
    {
        if (GetParam().network == Network::hangingLookup)
            while (HangingLookup::started() == lookupsBefore)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        std::this_thread::sleep_for (underWay);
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
        juce::ThreadPool pool (1);
        RequestJob job (stall.request);
        pool.addJob (&job, false);
        waitUntilUnderWay (lookupsBefore);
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
            waitUntilUnderWay (lookupsBefore);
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

} // namespace
