#include "update/ToolPreferences.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

using namespace PulzConfig;
using TestSupport::ScopedEnvironment;

namespace
{
// Preferences in a folder of their own under the temporary folder, never the user's.
class ToolPreferencesTest : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    std::unique_ptr<juce::PropertiesFile> open() { return openToolPreferences (file); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kestrin-prefs-" + juce::Uuid().toDashedString());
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
} // namespace
