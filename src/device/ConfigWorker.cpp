#include "device/ConfigWorker.h"

namespace PulzConfig
{

ConfigWorker::ConfigWorker() : juce::Thread ("Pulz Config USB") { startThread(); }

ConfigWorker::~ConfigWorker()
{
    {
        const std::lock_guard<std::mutex> lock (pendingLock);
        signalThreadShouldExit();
        notify();
    }
    // A running job finishes first; it sees the cancel predicate turn true.
    stopThread (-1);
    pending = nullptr;
}

void ConfigWorker::post (ConfigJob job)
{
    const std::lock_guard<std::mutex> lock (pendingLock);
    pending = std::move (job);
    notify();
}

ConfigJob ConfigWorker::takePending()
{
    const std::lock_guard<std::mutex> lock (pendingLock);
    auto job = std::move (pending);
    pending = nullptr;
    return job;
}

CancelCheck ConfigWorker::cancelCheck()
{
    return [this] { return threadShouldExit(); };
}

void ConfigWorker::run()
{
    ConfigDevice device;

    while (! threadShouldExit())
    {
        if (auto job = takePending())
        {
            job (device, cancelCheck());
            continue;
        }
        // A post between takePending and this wait leaves the event signalled, so it is not lost.
        wait (-1);
    }
}

} // namespace PulzConfig
