/*
 * Names, places and opens the tool's per-user preferences, and keeps in them the tool versions
 * whose update reminder the user turned down. toolPreferencesOptions describes the file as
 * juce::PropertiesFile would, defaultToolPreferencesFile turns that into a path, and
 * openToolPreferences hands a path and the save delay to PreferencesFile. The declined versions
 * are kept as one value, one version per line.
 */
#include "update/ToolPreferences.h"

#include "core/UserFolders.h"
#include "update/ToolVersion.h"

#include <algorithm>

namespace PulzConfig
{
namespace
{
// Reaches PreferencesFile only through the millisecondsBeforeSaving of toolPreferencesOptions.
static constexpr int saveDelayMs = 3000;

juce::StringArray ignoredLines (const PreferencesFile& preferences)
{
    return juce::StringArray::fromLines (preferences.getValue (ignoredToolVersionsKey));
}
} // namespace

juce::PropertiesFile::Options toolPreferencesOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "KestrinConfig";
    options.filenameSuffix = "settings";
    options.folderName = kestrinFolderName;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = saveDelayMs;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File defaultToolPreferencesFile()
{
    const auto options = toolPreferencesOptions();
#if JUCE_LINUX || JUCE_BSD
    // JUCE's own place would be ~/Kestrin; per-user settings belong in the config folder here.
    return userConfigFolder()
        .getChildFile (options.folderName)
        .getChildFile (options.getDefaultFile().getFileName());
#else
    return options.getDefaultFile();
#endif
}

std::unique_ptr<PreferencesFile> openToolPreferences (const juce::File& file)
{
    // juce::File() is the pathless default File; any other file is used as given.
    return std::make_unique<PreferencesFile> (file != juce::File() ? file : defaultToolPreferencesFile(),
                                              toolPreferencesOptions().millisecondsBeforeSaving);
}

bool isToolVersionIgnored (const PreferencesFile& preferences, const juce::String& version)
{
    const auto lines = ignoredLines (preferences);
    return std::any_of (lines.begin(), lines.end(),
                        [&version] (const juce::String& line)
                        { return compareVersions (line, version) == 0; });
}

bool ignoreToolVersion (PreferencesFile& preferences, const juce::String& version)
{
    auto lines = ignoredLines (preferences);
    // When that text is already stored nothing changes, so the save below writes only if an
    // earlier change is still unsaved.
    if (!lines.contains (version))
    {
        lines.add (version);
        // Joined with newlines so that ignoredLines reads the same list back line by line.
        preferences.setValue (ignoredToolVersionsKey, lines.joinIntoString ("\n"));
    }
    // Saved at once, not after saveDelayMs, so the caller learns whether the choice reached the
    // file.
    return preferences.saveIfNeeded();
}

} // namespace PulzConfig
