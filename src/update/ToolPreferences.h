#pragma once

#include "update/PreferencesFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace PulzConfig
{

// The tool's only preferences file: the tool versions whose update reminder the user declined for good.
static constexpr const char* ignoredToolVersionsKey = "ignoredToolVersions";

// Per-user XML properties "Kestrin/KestrinConfig.settings", saved 3000 ms after a change: the name, place,
// format and timing of a juce::PropertiesFile with these options, which PreferencesFile keeps.
juce::PropertiesFile::Options toolPreferencesOptions();

// The per-user file: Kestrin/KestrinConfig.settings in the user's config folder ($XDG_CONFIG_HOME, else
// ~/.config, on Linux; JUCE's own place elsewhere).
juce::File defaultToolPreferencesFile();

// Opens and reads the preferences from file, or from defaultToolPreferencesFile() when file is the default
// File. A file that cannot be read starts empty.
std::unique_ptr<PreferencesFile> openToolPreferences (const juce::File& file);

// True when a stored line names the same version (compareVersions), so 1.1.0 stored also covers 1.1.
bool isToolVersionIgnored (const PreferencesFile& preferences, const juce::String& version);

// Adds the version as a line unless exactly that text is stored already, then saves at once. Returns false
// when the save failed.
bool ignoreToolVersion (PreferencesFile& preferences, const juce::String& version);

} // namespace PulzConfig
