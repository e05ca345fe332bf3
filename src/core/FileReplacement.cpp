#include "core/FileReplacement.h"

#include <cstdio>

namespace PulzConfig
{
namespace
{
// Never juce::File::moveFileTo: it deletes the target first and falls back to copying.
bool renameFile (const juce::File& from, const juce::File& to)
{
#if JUCE_WINDOWS
    // Windows' rename never replaces an existing file, so there every replacement takes the way aside.
    return ::_wrename (from.getFullPathName().toWideCharPointer(),
                       to.getFullPathName().toWideCharPointer()) == 0;
#else
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
#endif
}

// A hidden name beside target that no backup file pattern matches.
juce::File setAsideName (const juce::File& target)
{
    const auto random = juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    return target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName() + ".old-" + random,
                                                                {}, false);
}

// A folder in target's place is never moved aside: it could not be removed afterwards.
bool canSetAside (const juce::File& target)
{
    return target.isSymbolicLink() || target.existsAsFile();
}

bool replaceByWayAside (const juce::File& finished, const juce::File& target)
{
    const auto aside = setAsideName (target);
    if (!renameFile (target, aside))
        return false;
    if (renameFile (finished, target))
    {
        aside.deleteFile();
        return true;
    }
    // Should this fail as well, the old file stays whole under its hidden name rather than being lost.
    renameFile (aside, target);
    return false;
}

bool writeAll (const juce::File& file, const void* data, size_t size)
{
    juce::FileOutputStream out (file);
    if (out.failedToOpen() || !out.write (data, size))
        return false;
    out.flush(); // fsync: a write the disk or the server refuses shows here
    return out.getStatus().wasOk();
}
} // namespace

bool moveIntoPlace (const juce::File& finished, const juce::File& target)
{
    if (renameFile (finished, target))
        return true;
    return canSetAside (target) && replaceByWayAside (finished, target);
}

bool replaceFileContent (const juce::File& target, const void* data, size_t size)
{
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    return writeAll (temporary.getFile(), data, size) && moveIntoPlace (temporary.getFile(), target);
}

} // namespace PulzConfig
