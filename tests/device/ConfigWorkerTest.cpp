#include "device/DeviceTestSupport.h"

#include "device/ConfigWorker.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace PulzConfig;

namespace
{
// Upper bound for waits on the worker; a passing test never waits this long.
constexpr int eventTimeoutMs = 10000;

// What the jobs did, in order, recorded from the worker thread.
class JobLog
{
public:
    void add (const juce::String& entry)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        entries.add (entry);
    }

    juce::StringArray get() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return entries;
    }

private:
    mutable std::mutex mutex;
    juce::StringArray entries;
};

class ConfigWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsbSim::reset();
        worker.emplace();
    }

    // A first job that holds the worker until the test opens the gate.
    void blockWorker()
    {
        worker->post (
            [this] (ConfigDevice&, const CancelCheck&)
            {
                log.add ("blocker");
                blockerStarted.signal();
                gate.wait (eventTimeoutMs);
            });
        ASSERT_TRUE (blockerStarted.wait (eventTimeoutMs));
    }

    ConfigJob recordingJob (const juce::String& name, juce::WaitableEvent* done = nullptr)
    {
        return [this, name, done] (ConfigDevice&, const CancelCheck&)
        {
            log.add (name);
            if (done != nullptr)
                done->signal();
        };
    }

    std::optional<ConfigWorker> worker;
    JobLog log;
    juce::WaitableEvent blockerStarted, gate;
};

TEST_F (ConfigWorkerTest, JobPostedToIdleWorkerRunsOnWorkerThread)
{
    juce::WaitableEvent done;
    std::atomic<bool> onWorker{false};
    juce::String threadName;
    worker->post (
        [&] (ConfigDevice&, const CancelCheck& cancel)
        {
            auto* current = juce::Thread::getCurrentThread();
            onWorker = current == &*worker;
            threadName = current != nullptr ? current->getThreadName() : juce::String();
            EXPECT_FALSE (cancel());
            done.signal();
        });
    ASSERT_TRUE (done.wait (eventTimeoutMs));
    EXPECT_TRUE (onWorker);
    EXPECT_EQ (threadName, "Pulz Config USB");
}

TEST_F (ConfigWorkerTest, SecondPostReplacesJobThatHasNotStarted)
{
    blockWorker();

    auto firstCapture = std::make_shared<int> (1);
    std::weak_ptr<int> firstAlive = firstCapture;
    worker->post ([this, firstCapture] (ConfigDevice&, const CancelCheck&) { log.add ("first"); });
    firstCapture.reset();
    juce::WaitableEvent secondDone;
    worker->post (recordingJob ("second", &secondDone));
    EXPECT_TRUE (firstAlive.expired()); // destroyed unrun as soon as it was replaced

    gate.signal();
    ASSERT_TRUE (secondDone.wait (eventTimeoutMs));
    EXPECT_EQ (log.get(), juce::StringArray ("blocker", "second"));
}

TEST_F (ConfigWorkerTest, JobPostedWhileAnotherRunsRunsRightAfter)
{
    blockWorker();
    juce::WaitableEvent done;
    worker->post (recordingJob ("next", &done));
    gate.signal();
    ASSERT_TRUE (done.wait (eventTimeoutMs));
    EXPECT_EQ (log.get(), juce::StringArray ("blocker", "next"));
}

TEST_F (ConfigWorkerTest, JobsOneAfterAnotherAllRun)
{
    for (int i = 0; i < 3; ++i)
    {
        juce::WaitableEvent done;
        worker->post (recordingJob (juce::String (i), &done));
        ASSERT_TRUE (done.wait (eventTimeoutMs));
    }
    EXPECT_EQ (log.get(), juce::StringArray ("0", "1", "2"));
}

TEST_F (ConfigWorkerTest, DestructionWaitsForRunningJobWhichSeesCancel)
{
    juce::WaitableEvent started;
    std::atomic<bool> sawCancel{false}, finished{false};
    worker->post (
        [&] (ConfigDevice&, const CancelCheck& cancel)
        {
            started.signal();
            // The destructor wakes the thread after it asks it to stop.
            while (!cancel())
                juce::Thread::getCurrentThread()->wait (-1);
            sawCancel = true;
            finished = true;
        });
    ASSERT_TRUE (started.wait (eventTimeoutMs));

    auto pendingCapture = std::make_shared<int> (2);
    std::weak_ptr<int> pendingAlive = pendingCapture;
    std::atomic<bool> pendingRan{false};
    worker->post ([&pendingRan, pendingCapture] (ConfigDevice&, const CancelCheck&) { pendingRan = true; });
    pendingCapture.reset();

    worker.reset();
    EXPECT_TRUE (finished);
    EXPECT_TRUE (sawCancel);
    EXPECT_FALSE (pendingRan); // a job still pending when the worker stops never runs
    EXPECT_TRUE (pendingAlive.expired());
}

// An idle worker sleeps until it is woken, so its destructor must wake it. The destruction runs on a thread
// of its own that owns everything it touches, so that a missed wake fails the test instead of hanging it.
TEST_F (ConfigWorkerTest, IdleWorkerStopsAtOnce)
{
    auto idle = std::make_unique<ConfigWorker>();
    juce::WaitableEvent ran;
    idle->post (recordingJob ("job", &ran));
    ASSERT_TRUE (ran.wait (eventTimeoutMs)); // the thread runs and then goes back to sleep

    auto stopped = std::make_shared<juce::WaitableEvent>();
    std::thread stopper (
        [idle = std::move (idle), stopped]() mutable
        {
            idle.reset();
            stopped->signal();
        });
    const bool stoppedInTime = stopped->wait (eventTimeoutMs);
    if (stoppedInTime)
        stopper.join();
    else
        stopper.detach();
    EXPECT_TRUE (stoppedInTime) << "the idle worker was not woken to stop";
}

TEST_F (ConfigWorkerTest, EveryJobGetsTheSameConfigDevice)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    ConfigDevice* seen[2]{};
    std::uint64_t generations[2]{};

    for (int i = 0; i < 2; ++i)
    {
        juce::WaitableEvent done;
        worker->post (
            [&, i] (ConfigDevice& device, const CancelCheck&)
            {
                seen[i] = &device;
                if (i == 0)
                {
                    DeviceInfo info;
                    device.probeIdentity (info, false); // leaves the link open
                }
                generations[i] = device.getSnapshot().generation;
                done.signal();
            });
        ASSERT_TRUE (done.wait (eventTimeoutMs));
    }
    EXPECT_EQ (seen[0], seen[1]);
    EXPECT_NE (generations[0], 0u);
    EXPECT_EQ (generations[1], generations[0]);

    worker.reset(); // the worker thread closes the link it left open
    EXPECT_EQ (UsbSim::counters().openHandles, 0);
    EXPECT_EQ (UsbSim::counters().contextRefs, 0);
}

} // namespace
