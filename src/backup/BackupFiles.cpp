#include "backup/BackupFiles.h"

#include "core/FileReplacement.h"

#if ! JUCE_WINDOWS
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace PulzConfig
{
namespace
{
constexpr int outputBufferSize = 16384;
constexpr int maxLinkHops = 40; // the kernel's own limit when it resolves one path
constexpr int noPermissions = -1;

// Every line feed that is not already part of a CR LF pair becomes CR LF.
juce::String withCrLf (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 16);
    juce::juce_wchar previous = 0;
    for (auto c : text)
    {
        if (c == '\n' && previous != '\r')
            result << '\r';
        result << c;
        previous = c;
    }
    return result;
}

juce::File linkTarget (const juce::File& link);

// The file a chain of symbolic links ends at: the file itself when it is no link, a link when the chain is
// longer than the system would follow (a loop).
juce::File followLinks (juce::File file)
{
    for (int hop = 0; hop < maxLinkHops && file.isSymbolicLink(); ++hop)
        file = linkTarget (file);
    return file;
}

bool writeConverted (const juce::String& text, const juce::File& file)
{
    juce::FileOutputStream out (file, outputBufferSize);
    if (out.failedToOpen())
        return false;
    const auto converted = withCrLf (text);
    if (!out.write (converted.toRawUTF8(), converted.getNumBytesAsUTF8()))
        return false;
    out.flush();
    return out.getStatus().wasOk();
}

#if JUCE_WINDOWS
juce::File linkTarget (const juce::File& link)
{
    return link.getLinkedTarget();
}

// Windows files take their access rights from their folder: nothing to carry over.
int permissionsOf (const juce::File&)
{
    return noPermissions;
}
bool createOwnerOnly (const juce::File&)
{
    return true;
}
bool setPermissions (const juce::File&, int)
{
    return true;
}

bool readRegularFile (const juce::File& file, size_t limit, juce::MemoryBlock& data)
{
    juce::FileInputStream in (file);
    if (!file.existsAsFile() || in.failedToOpen())
        return false;
    data.setSize (limit);
    const auto got = in.read (data.getData(), (int)limit);
    data.setSize ((size_t)juce::jmax (0, got));
    return got >= 0;
}
#else
// Where a link points, with its folder resolved as the system resolves it: juce::File drops a ".." together
// with the name before it, which is another folder when that name is itself a link. The link itself when
// its folder cannot be resolved, so that the caller refuses it.
juce::File linkTarget (const juce::File& link)
{
    char buffer[PATH_MAX];
    const auto length = ::readlink (link.getFullPathName().toRawUTF8(), buffer, sizeof (buffer));
    if (length <= 0 || length >= (ssize_t)sizeof (buffer))
        return link;
    auto target = juce::String::fromUTF8 (buffer, (int)length);
    if (!target.startsWithChar ('/'))
        target = link.getParentDirectory().getFullPathName() + "/" + target;

    const auto folder = target.upToLastOccurrenceOf ("/", false, false);
    char* realFolder = ::realpath (folder.isEmpty() ? "/" : folder.toRawUTF8(), nullptr);
    if (realFolder == nullptr)
        return link;
    const auto result = juce::File (juce::String::fromUTF8 (realFolder))
                            .getChildFile (target.fromLastOccurrenceOf ("/", false, false));
    ::free (realFolder);
    return result;
}

// The permission bits of an existing regular file, else noPermissions.
int permissionsOf (const juce::File& file)
{
    struct stat info = {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode)
               ? (int)(info.st_mode & 07777)
               : noPermissions;
}

// The temporary file starts empty and readable by its owner only, so a private file's new text is never
// open to others while it is written.
bool createOwnerOnly (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0 && ::close (fd) == 0;
}

bool setPermissions (const juce::File& file, int bits)
{
    return ::chmod (file.getFullPathName().toRawUTF8(), (mode_t)bits) == 0;
}

// Only a regular file is opened: a FIFO would wait for a writer and a device may never end. The open itself
// does not wait either, and the check is repeated on what was opened, in case the name was replaced between.
bool readRegularFile (const juce::File& file, size_t limit, juce::MemoryBlock& data)
{
    const auto path = file.getFullPathName().toRawUTF8();
    struct stat info = {};
    if (::stat (path, &info) != 0 || !S_ISREG (info.st_mode))
        return false;
    const int fd = ::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;

    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
    data.setSize (limit);
    size_t total = 0;
    while (ok && total < limit)
    {
        const auto got = ::read (fd, static_cast<char*> (data.getData()) + total, limit - total);
        if (got == 0)
            break;
        if (got > 0)
            total += (size_t)got;
        else
            ok = errno == EINTR;
    }
    ::close (fd);
    data.setSize (total);
    return ok;
}
#endif
} // namespace

bool writeTextWithCrLf (const juce::String& text, const juce::File& target)
{
    const auto destination = followLinks (target);
    if (destination.isSymbolicLink())
        return false;

    juce::TemporaryFile temporary (destination, juce::TemporaryFile::useHiddenFile);
    const auto permissions = permissionsOf (destination);
    if (permissions != noPermissions && !createOwnerOnly (temporary.getFile()))
        return false;
    if (!writeConverted (text, temporary.getFile()))
        return false;
    if (permissions != noPermissions && !setPermissions (temporary.getFile(), permissions))
        return false;
    return moveIntoPlace (temporary.getFile(), destination);
}

juce::String readBackupFileText (const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock data;
    if (maxBytes < 0 || !readRegularFile (file, (size_t)maxBytes + 1, data) ||
        (juce::int64)data.getSize() > maxBytes)
        return {};
    return juce::String::createStringFromData (data.getData(), (int)data.getSize());
}

} // namespace PulzConfig
