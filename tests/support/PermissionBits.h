#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

namespace PulzConfig::TestSupport
{

// A file's permission bits (07777) as stat reports them, following a symbolic link; -1 where stat fails.
inline int permissionBits (const juce::File& f)
{
    struct stat info = {};
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int)(info.st_mode & 07777) : -1;
}

} // namespace PulzConfig::TestSupport
