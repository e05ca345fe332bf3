#include "update/ToolPreferences.h"
#include "support/RenameRefusal.h"
#include "support/ScopedEnvironment.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace PulzConfig;
using PulzConfig::TestSupport::ScopedTemporaryFolder;
using ::TestSupport::ScopedEnvironment;

namespace
{
// Preferences in a folder of their own under the temporary folder, never the user's.
class ToolPreferencesTest : public ::testing::Test
{
protected:
    std::unique_ptr<PreferencesFile> open() { return openToolPreferences (file); }

    juce::MemoryBlock bytesOf (const juce::File& f) const
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        return bytes;
    }

    int filesInFolder() const { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories); }

    const ScopedTemporaryFolder temporary{"prefs"};
    const juce::File folder = temporary.get();
    juce::File file = folder.getChildFile ("KestrinConfig.settings");
};

TEST (ToolPreferencesOptions, NameThePerUserXmlFile)
{
    const auto options = toolPreferencesOptions();
    EXPECT_EQ (options.applicationName, "KestrinConfig");
    EXPECT_EQ (options.filenameSuffix, "settings");
    EXPECT_EQ (options.folderName, "Kestrin");
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.doNotSave);
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.processLock, nullptr);
    EXPECT_EQ (options.getDefaultFile().getFileName(), "KestrinConfig.settings");
    EXPECT_EQ (options.getDefaultFile().getParentDirectory().getFileName(), "Kestrin");
}

// The per-user file lives in the XDG config folder, not in JUCE's Linux default ~/Kestrin.
TEST_F (ToolPreferencesTest, ThePerUserFileLivesInTheConfigFolder)
{
    const auto home = folder.getChildFile ("home");
    const auto config = folder.getChildFile ("config");
    const ScopedEnvironment homeVariable ("HOME", home.getFullPathName().toRawUTF8());
    {
        const ScopedEnvironment configVariable ("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ (defaultToolPreferencesFile(),
                   home.getChildFile (".config/Kestrin/KestrinConfig.settings"));
    }

    const ScopedEnvironment configVariable ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
    EXPECT_EQ (defaultToolPreferencesFile(), config.getChildFile ("Kestrin/KestrinConfig.settings"));

    // Opened without a file of its own, the tick is saved there at once, and nothing goes to ~/Kestrin.
    EXPECT_TRUE (ignoreToolVersion (*openToolPreferences ({}), "1.1"));
    EXPECT_EQ (openToolPreferences (config.getChildFile ("Kestrin/KestrinConfig.settings"))
                   ->getValue (ignoredToolVersionsKey),
               "1.1");
    EXPECT_FALSE (home.getChildFile ("Kestrin").exists());
}

TEST_F (ToolPreferencesTest, IgnoringSavesAtOnceOneLinePerVersionEachOnce)
{
    auto preferences = open();
    EXPECT_TRUE (ignoreToolVersion (*preferences, "1.1"));
    EXPECT_TRUE (ignoreToolVersion (*preferences, "1.2.0"));
    EXPECT_TRUE (ignoreToolVersion (*preferences, "1.1"));   // exactly this text is stored already
    EXPECT_TRUE (ignoreToolVersion (*preferences, "1.1.0")); // another text for the same version

    // Read back from disk by a second object: nothing waited for the delayed save.
    const auto reread = open();
    EXPECT_EQ (reread->getValue (ignoredToolVersionsKey), "1.1\n1.2.0\n1.1.0");
    EXPECT_TRUE (file.loadFileAsString().contains ("<PROPERTIES>"));
}

TEST_F (ToolPreferencesTest, AStoredLineCoversEveryTextOfTheSameVersion)
{
    auto preferences = open();
    preferences->setValue (ignoredToolVersionsKey, "1.0.5\r\n1.1.0\r2.0");
    for (const auto* version : {"1.0.5", "1.1", "1.1.0", "2.0.0", "2.0"})
        EXPECT_TRUE (isToolVersionIgnored (*preferences, version)) << version;
    for (const auto* version : {"1.0.6", "1.1.1", "2.1"})
        EXPECT_FALSE (isToolVersionIgnored (*preferences, version)) << version;
}

TEST_F (ToolPreferencesTest, NothingStoredIgnoresNothing)
{
    const auto preferences = open();
    EXPECT_FALSE (isToolVersionIgnored (*preferences, "1.0.2"));
    EXPECT_FALSE (file.exists()); // reading alone writes nothing
}

TEST_F (ToolPreferencesTest, AnUnreadableFileStartsEmptyAndAFailedSaveIsReported)
{
    // A folder where the file should be: it can be neither read nor replaced.
    ASSERT_TRUE (file.createDirectory());
    auto preferences = open();
    EXPECT_FALSE (isToolVersionIgnored (*preferences, "1.0.2"));
    EXPECT_FALSE (ignoreToolVersion (*preferences, "1.0.2"));
}

// The file stays what juce::PropertiesFile writes and reads, byte for byte, values in XML included.
TEST_F (ToolPreferencesTest, SavesTheSameXmlFileAsJuceAndReadsIt)
{
    const auto juceFile = folder.getChildFile ("Juce.settings");
    const std::vector<std::pair<const char*, const char*>> values{
        {ignoredToolVersionsKey, "1.1\n1.2.0"}, {"quoted", "a \"b\" & <c>"}, {"xml", "<TAG a=\"1\"/>"}};
    {
        juce::PropertiesFile reference (juceFile, toolPreferencesOptions());
        auto preferences = open();
        for (const auto& [key, value] : values)
        {
            reference.setValue (key, value);
            preferences->setValue (key, value);
        }
        ASSERT_TRUE (reference.saveIfNeeded());
        ASSERT_TRUE (preferences->saveIfNeeded());
    }
    EXPECT_EQ (bytesOf (file), bytesOf (juceFile));

    const auto reread = open();
    juce::PropertiesFile juceReread (file, toolPreferencesOptions());
    for (const auto& [key, value] : values)
    {
        EXPECT_EQ (reread->getValue (key), juce::String (value)) << key;
        EXPECT_EQ (juceReread.getValue (key), juce::String (value)) << key;
    }
}

TEST_F (ToolPreferencesTest, AChangeNotYetSavedIsSavedWhenThePreferencesClose)
{
    {
        auto preferences = open();
        preferences->setValue (ignoredToolVersionsKey, "1.3");
        EXPECT_FALSE (file.exists());
    }
    EXPECT_EQ (open()->getValue (ignoredToolVersionsKey), "1.3");
}

// Where renaming over the file is refused the save still completes, and where no rename works it fails
// with the old file as it was.
TEST_F (ToolPreferencesTest, ASaveWhereRenamesAreRefusedKeepsTheOldFileUntilTheNewOneIsInPlace)
{
    ASSERT_TRUE (ignoreToolVersion (*open(), "1.1"));
    const auto old = bytesOf (file);
    {
        const RenameFaults::RenameRefusal refusal (RenameFaults::refuseEvery (EXDEV));
        EXPECT_FALSE (ignoreToolVersion (*open(), "1.2")); // closing tries once more, refused as well
    }
    EXPECT_EQ (bytesOf (file), old);
    EXPECT_EQ (filesInFolder(), 1);

    {
        const RenameFaults::RenameRefusal refusal (RenameFaults::refuseOverAnExistingFile (EBUSY));
        EXPECT_TRUE (ignoreToolVersion (*open(), "1.2"));
    }
    EXPECT_EQ (open()->getValue (ignoredToolVersionsKey), "1.1\n1.2");
    EXPECT_EQ (filesInFolder(), 1);
}
} // namespace
