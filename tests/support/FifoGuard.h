#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace TestSupport
{

// Stands in for a writer that never comes. A reader that opens the FIFO waits for a writer; after a second
// the guard starts opening the writing end and closing it again until the test is done with the FIFO, so a
// reader that waited sees the end of the data, and the test ends and fails instead of hanging.
class FifoGuard
{
public:
    static constexpr auto patience = std::chrono::seconds (1);
    static constexpr auto retry = std::chrono::milliseconds (100);

    explicit FifoGuard (const juce::File& fifo)
        : thread (
              [this, path = fifo.getFullPathName().toStdString()]
              {
                  std::unique_lock<std::mutex> lock (mutex);
                  for (auto wait = std::chrono::milliseconds (patience);; wait = retry)
                  {
                      if (condition.wait_for (lock, wait, [this] { return done; }))
                          return;
                      const int fd =
                          ::open (path.c_str(), O_WRONLY | O_NONBLOCK); // fails while no reader waits
                      if (fd >= 0)
                      {
                          readerWaited = true;
                          ::close (fd);
                      }
                  }
              })
    {
    }

    ~FifoGuard()
    {
        if (thread.joinable())
            finish();
    }

    FifoGuard (const FifoGuard&) = delete;
    FifoGuard& operator= (const FifoGuard&) = delete;

    // True when the reader had to be set free.
    bool finish()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        condition.notify_one();
        thread.join();
        return readerWaited;
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    bool readerWaited = false;
    std::thread thread;
};

} // namespace TestSupport
