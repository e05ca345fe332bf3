// The user's folders on Linux: the XDG variables when they name an absolute path, the home folder's usual
// places otherwise, and a Documents folder only when there is one.
#include "core/UserFolders.h"
#include "support/ScopedEnvironment.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace PulzConfig;
using PulzConfig::TestSupport::ScopedTemporaryFolder;
using ::TestSupport::ScopedEnvironment;

namespace
{
class UserFoldersTest : public ::testing::Test
{
protected:
    const ScopedTemporaryFolder temporary{"home"};
    const juce::File home = temporary.get();
    const ScopedEnvironment homeVariable{"HOME", home.getFullPathName().toRawUTF8()};
};

struct XdgCase
{
    const char* name;
    const char* value; // nullptr: unset
    bool used;         // the value is the folder, else the home default
};

const std::vector<XdgCase> xdgCases{
    {"unset", nullptr, false},
    {"empty", "", false},
    {"relative", "relative/folder", false},
    {"home-relative", "~/folder", false},
    {"absolute", "/srv/xdg folder", true},
};

TEST_F (UserFoldersTest, ConfigAndCacheFollowTheirVariableWhenItIsAbsolute)
{
    struct Folder
    {
        const char* variable;
        const char* homeDefault;
        std::function<juce::File()> get;
    };
    const std::vector<Folder> folders{{"XDG_CONFIG_HOME", ".config", userConfigFolder},
                                      {"XDG_CACHE_HOME", ".cache", userCacheFolder}};
    for (const auto& folder : folders)
        for (const auto& c : xdgCases)
        {
            SCOPED_TRACE (std::string (folder.variable) + " " + c.name);
            const ScopedEnvironment variable (folder.variable, c.value);
            EXPECT_EQ (folder.get(), c.used ? juce::File (c.value) : home.getChildFile (folder.homeDefault));
        }
}

TEST_F (UserFoldersTest, RuntimeFolderIsOnlyEverTheVariable)
{
    for (const auto& c : xdgCases)
    {
        SCOPED_TRACE (c.name);
        const ScopedEnvironment variable ("XDG_RUNTIME_DIR", c.value);
        EXPECT_EQ (userRuntimeFolder(), c.used ? juce::File (c.value) : juce::File());
    }
}

TEST_F (UserFoldersTest, ChoosersStartInDocumentsOnlyWhenItExists)
{
    EXPECT_EQ (documentsOrHomeFolder(), home) << "no Documents folder";

    ASSERT_TRUE (home.getChildFile ("Documents").createDirectory().wasOk());
    EXPECT_EQ (documentsOrHomeFolder(), home.getChildFile ("Documents"));

    // The desktop's own name for it, as the user-dirs file gives it.
    ASSERT_TRUE (home.getChildFile ("Dokumente").createDirectory().wasOk());
    ASSERT_TRUE (home.getChildFile (".config").createDirectory().wasOk());
    ASSERT_TRUE (home.getChildFile (".config/user-dirs.dirs")
                     .replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
    EXPECT_EQ (documentsOrHomeFolder(), home.getChildFile ("Dokumente"));
}
} // namespace
