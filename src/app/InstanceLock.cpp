#include "app/InstanceLock.h"

#include "core/UserFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace PulzConfig
{

InstanceLock::InstanceLock (const juce::File& lockFile)
{
    // A fresh cache folder may not exist yet; the runtime folder always does while the user is logged in.
    lockFile.getParentDirectory().createDirectory();
    handle = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (handle < 0)
        return;

    // flock, unlike fcntl's record locks, also keeps apart two opens within one process.
    int result;
    do
        result = ::flock (handle, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    heldElsewhere = result != 0 && errno == EWOULDBLOCK;
}

InstanceLock::~InstanceLock()
{
    if (handle >= 0)
        ::close (handle);
}

juce::File InstanceLock::defaultFile()
{
    const auto runtime = userRuntimeFolder();
    return (runtime.isDirectory() ? runtime : userCacheFolder()).getChildFile (fileName);
}

} // namespace PulzConfig
