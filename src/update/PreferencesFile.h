#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace PulzConfig
{

// Preferences kept in a file in JUCE's XML properties format, read and saved as juce::PropertiesFile does
// (at once on request, a while after a change, and on destruction when unsaved), but saved through
// replaceFileContent: juce::PropertiesFile deletes the old file and copies the new one where the file system
// refuses to rename over it, and reports success before that copy is checked.
class PreferencesFile : public juce::PropertySet, private juce::Timer
{
public:
    // Reads the file as juce::PropertiesFile does; a file that cannot be read starts empty.
    PreferencesFile (const juce::File& file, int millisecondsBeforeSaving);
    ~PreferencesFile() override;

    // Saves when something changed since the last save. False when that save failed.
    bool saveIfNeeded();
    bool save();

private:
    void propertyChanged() override;
    void timerCallback() override;
    juce::MemoryBlock xmlDocument();

    const juce::File file;
    const int millisecondsBeforeSaving;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreferencesFile)
};

} // namespace PulzConfig
