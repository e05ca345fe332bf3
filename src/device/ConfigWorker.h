#pragma once

#include "device/ConfigDevice.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>

namespace PulzConfig
{

// A device operation: runs on the worker thread with the worker's ConfigDevice and a cancel predicate that
// turns true once the worker is told to stop. A job captures copies of what it needs and posts its own result.
using ConfigJob = std::function<void (ConfigDevice&, const CancelCheck&)>;

// The one background thread on which every device operation runs, one job at a time. It owns the program's
// only ConfigDevice, created and destroyed on this thread. One pending slot, not a queue.
class ConfigWorker final : public juce::Thread
{
public:
    ConfigWorker();
    ~ConfigWorker() override;

    // Replaces a job that has not started yet and wakes the thread. Called on the message thread.
    void post (ConfigJob job);

    void run() override;

private:
    ConfigJob takePending();
    CancelCheck cancelCheck();

    std::mutex pendingLock;
    ConfigJob pending;
};

} // namespace PulzConfig
