/*
 * Keeps one process-wide set of roots behind a mutex; current returns a copy, so a caller never
 * sees a set that use is still writing.
 */
#include "firmware/ServerRoots.h"

#include <mutex>

namespace PulzConfig
{

namespace
{
std::mutex rootsLock;

ServerRoots& rootsInUse()
{
    static ServerRoots roots;
    return roots;
}
} // namespace

ServerRoots ServerRoots::current()
{
    const std::lock_guard<std::mutex> lock (rootsLock);
    return rootsInUse();
}

void ServerRoots::use (const ServerRoots& roots)
{
    const std::lock_guard<std::mutex> lock (rootsLock);
    rootsInUse() = roots;
}

} // namespace PulzConfig
