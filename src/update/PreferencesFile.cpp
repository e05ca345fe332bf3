/*
 * Keeps preferences in memory and writes them as a JUCE XML properties document, so
 * juce::PropertiesFile can read them back. The constructor loads the current file. propertyChanged
 * marks the set as needing a write: with a positive delay the timer saves it later, with zero it
 * saves at once, and with a negative delay it is saved only by an explicit save or by the
 * destructor. Each write replaces the whole file content through replaceFileContent.
 */
#include "update/PreferencesFile.h"

#include "core/FileReplacement.h"

namespace PulzConfig
{
namespace
{
// The names of JUCE's XML properties format, so that juce::PropertiesFile reads the file and the reverse.
constexpr const char* fileTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";

juce::StringPairArray readProperties (const juce::File& file)
{
    juce::PropertiesFile::Options readOnly;
    // Stops the temporary reader from writing the file back when it goes out of scope at the end
    // of this function.
    readOnly.doNotSave = true;
    juce::PropertiesFile reader (file, readOnly);
    return reader.getAllProperties();
}
} // namespace

PreferencesFile::PreferencesFile (const juce::File& fileToUse, int delayMs)
    : file (fileToUse), millisecondsBeforeSaving (delayMs)
{
    getAllProperties() = readProperties (file);
}

PreferencesFile::~PreferencesFile()
{
    saveIfNeeded();
}

bool PreferencesFile::saveIfNeeded()
{
    const juce::ScopedLock lock (getLock());
    // Returns true without touching the disk when nothing has changed since the last successful
    // write.
    return !needsWriting || save();
}

bool PreferencesFile::save()
{
    const juce::ScopedLock lock (getLock());
    // Cancels any pending delayed save, so the same changes are not written a second time by the
    // timer.
    stopTimer();
    // A failed write leaves needsWriting set, so the next saveIfNeeded, timer tick or the
    // destructor tries again.
    if (file == juce::File() || file.isDirectory() || !file.getParentDirectory().createDirectory())
        return false;

    const auto document = xmlDocument();
    if (!replaceFileContent (file, document.getData(), document.getSize()))
        return false;
    needsWriting = false;
    return true;
}

void PreferencesFile::propertyChanged()
{
    needsWriting = true;
    if (millisecondsBeforeSaving > 0)
        startTimer (millisecondsBeforeSaving);
    else if (millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void PreferencesFile::timerCallback()
{
    saveIfNeeded();
}

// The document juce::PropertiesFile writes: one VALUE per key, a value that parses as XML stored as a child.
juce::MemoryBlock PreferencesFile::xmlDocument()
{
    juce::XmlElement document (fileTag);
    const auto& properties = getAllProperties();
    for (int i = 0; i < properties.size(); ++i)
    {
        auto* element = document.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, properties.getAllKeys()[i]);
        // A value that parses as XML becomes a child element, matching how juce::PropertiesFile
        // stores XML values; any other value goes in the val attribute.
        if (auto child = juce::parseXML (properties.getAllValues()[i]))
            element->addChildElement (child.release());
        else
            element->setAttribute (valueAttribute, properties.getAllValues()[i]);
    }

    juce::MemoryOutputStream out;
    document.writeTo (out, {});
    return out.getMemoryBlock();
}

} // namespace PulzConfig
