/*
 * Takes the place of rename, renameat and renameat2. Each asks the one process-wide policy, kept
 * under a mutex, whether the target exists; the policy returns an errno to fail with, or 0 to pass
 * the call on to the next definition found with dlsym. A RenameRefusal object installs its policy
 * and resets the count, and destroying it clears the policy. refuseEvery, refuseOverAnExistingFile
 * and refuseInTurn build common policies.
 */
#include "support/RenameRefusal.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace RenameFaults
{
namespace
{
std::mutex mutex;
RenamePolicy activePolicy;
// Counts every rename the policy was asked about, whether refused or passed on.
int seen = 0;

// The errno the active policy gives this rename, 0 when there is none or it lets the rename through.
int refusalFor (int toDir, const char* to)
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (!activePolicy)
        return 0;
    ++seen;
    struct stat info = {};
    // With AT_SYMLINK_NOFOLLOW, a symbolic link at the target counts as existing even when it
    // points nowhere. Plain rename passes AT_FDCWD, so its target is taken relative to the working
    // folder.
    return activePolicy (::fstatat (toDir, to, &info, AT_SYMLINK_NOFOLLOW) == 0);
}

template <typename Function> Function realFunction (const char* name)
{
    return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
}

int refused (int error)
{
    // Follows the C convention of returning -1 with the reason in errno.
    errno = error;
    return -1;
}
} // namespace

RenameRefusal::RenameRefusal (RenamePolicy policy)
{
    const std::lock_guard<std::mutex> lock (mutex);
    activePolicy = std::move (policy);
    seen = 0;
}

RenameRefusal::~RenameRefusal()
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Later renames are passed on and no longer counted.
    activePolicy = nullptr;
}

int RenameRefusal::renamesSeen() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return seen;
}

RenamePolicy refuseEvery (int error)
{
    return [error] (bool) { return error; };
}

RenamePolicy refuseOverAnExistingFile (int error)
{
    return [error] (bool targetExists) { return targetExists ? error : 0; };
}

RenamePolicy refuseInTurn (std::vector<int> outcomes)
{
    auto next = std::make_shared<std::size_t> (0);
    // next is shared by every copy of the lambda, so all copies step through one list. For
    // example, {EXDEV, 0, EACCES} refuses the first rename with EXDEV, lets the second through,
    // refuses the third with EACCES, and lets all later ones through; refusalFor calls it under
    // the mutex.
    return [outcomes, next] (bool) { return *next < outcomes.size() ? outcomes[(*next)++] : 0; };
}

} // namespace RenameFaults

// The program's own definitions come before the C library's, so every caller in it reaches these.
extern "C" int rename (const char* from, const char* to) noexcept
{
    if (const int error = RenameFaults::refusalFor (AT_FDCWD, to))
        return RenameFaults::refused (error);
    // Looked up once per function, on its first call that is not refused.
    static const auto real = RenameFaults::realFunction<int (*) (const char*, const char*)> ("rename");
    return real (from, to);
}

extern "C" int renameat (int fromDir, const char* from, int toDir, const char* to) noexcept
{
    if (const int error = RenameFaults::refusalFor (toDir, to))
        return RenameFaults::refused (error);
    static const auto real =
        RenameFaults::realFunction<int (*) (int, const char*, int, const char*)> ("renameat");
    return real (fromDir, from, toDir, to);
}

extern "C" int renameat2 (int fromDir, const char* from, int toDir, const char* to,
                          unsigned int flags) noexcept
{
    if (const int error = RenameFaults::refusalFor (toDir, to))
        return RenameFaults::refused (error);
    static const auto real =
        RenameFaults::realFunction<int (*) (int, const char*, int, const char*, unsigned int)> ("renameat2");
    return real (fromDir, from, toDir, to, flags);
}
