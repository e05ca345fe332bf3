#include "core/UserFolders.h"

namespace PulzConfig
{
namespace
{
// The folder an XDG variable names, or File() when it is unset, empty or relative (which the XDG base
// directory rules say to ignore).
juce::File xdgFolder (const char* variable)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
    return value.startsWithChar ('/') ? juce::File (value) : juce::File();
}

juce::File xdgFolderOr (const char* variable, const char* homeRelative)
{
    const auto folder = xdgFolder (variable);
    return folder != juce::File()
               ? folder
               : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (homeRelative);
}
} // namespace

juce::File userConfigFolder()
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE's own answer reads only ~/.config/user-dirs.dirs and misses the variable.
    return xdgFolderOr ("XDG_CONFIG_HOME", ".config");
#else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#endif
}

juce::File userCacheFolder()
{
    return xdgFolderOr ("XDG_CACHE_HOME", ".cache");
}

juce::File userRuntimeFolder()
{
    return xdgFolder ("XDG_RUNTIME_DIR");
}

juce::File documentsOrHomeFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    return documents.isDirectory() ? documents
                                   : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

} // namespace PulzConfig
