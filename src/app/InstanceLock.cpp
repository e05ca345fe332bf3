#include "app/InstanceLock.h"

#include "core/UserFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PulzConfig
{
namespace
{
// The lock file opened for locking, or -1. The cache folder may be shared: a link or a file that someone else
// put in the lock's place is neither followed nor trusted, so nobody else can keep this user's copy from
// starting or make it create a file elsewhere.
int openOwnFile (const juce::File& file)
{
    const int fd =
        ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat info = {};
    if (fd < 0 || (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid()))
        return fd;
    ::close (fd);
    return -1;
}
} // namespace

InstanceLock::InstanceLock (const juce::File& lockFile)
{
    // A fresh cache folder may not exist yet; the runtime folder always does while the user is logged in.
    lockFile.getParentDirectory().createDirectory();
    handle = openOwnFile (lockFile);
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
