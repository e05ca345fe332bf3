// Replacing a file where the file system refuses some renames, as network mounts do: the old file is never
// deleted or cut short, and success means the new file is completely in place.
#include "core/FileReplacement.h"
#include "support/RenameRefusal.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>

namespace PulzConfig
{
namespace
{
using namespace RenameFaults;

// Each test gets a fresh temporary folder. The members below are built in declaration order, so
// the folder exists before target names a file in it.
class FileReplacementTest : public ::testing::Test
{
protected:
    // Writes the text's UTF-8 bytes over target through the replacement under test and passes on
    // its success flag.
    bool replace (const juce::String& text) const
    {
        return replaceFileContent (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // The contents of every file in the folder, hidden ones included, except the target.
    juce::StringArray othersInFolder() const
    {
        juce::StringArray contents;
        // Non-recursive search with the wildcard pattern. A leftover temporary or set-aside file
        // shows up here with its contents, so a test can also check that old data survived under
        // another name.
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            if (f != target)
                contents.add (f.getFileName() + ": " + f.loadFileAsString());
        return contents;
    }

    const TestSupport::ScopedTemporaryFolder temporary{"replace"};
    const juce::File folder = temporary.get();
    const juce::File target = folder.getChildFile ("settings.pulz");
    // Longer than a copy that a full disk cuts short.
    const juce::String oldText = juce::String::repeatedString ("old backup line\r\n", 4000);
    // Shorter than oldText, so a replacement that wrote the new data over the old file without
    // cutting it to length would leave old lines at the end and fail the content checks.
    const juce::String newText = juce::String::repeatedString ("new backup line\r\n", 3000);
};

TEST_F (FileReplacementTest, TheOldFileStaysWholeUntilTheNewOneIsInPlace)
{
    struct Case
    {
        const char* name;
        RenamePolicy policy;
        // Whether the replacement should report success; the target must then hold the new text,
        // and otherwise still the old.
        bool replaced;
    };
    // As the case names describe, the replacement first renames the new file over the target. When
    // that is refused it moves the old file aside and then moves the new one in. refuseInTurn
    // gives the errno for each rename in order, and 0 lets that rename through.
    const std::vector<Case> cases{
        {"renames allowed", nullptr, true},
        {"every rename refused across devices", refuseEvery (EXDEV), false},
        {"every rename refused, not permitted", refuseEvery (EPERM), false},
        {"every rename refused, busy", refuseEvery (EBUSY), false},
        {"only a rename over an existing file refused (EXDEV)", refuseOverAnExistingFile (EXDEV), true},
        {"only a rename over an existing file refused (EPERM)", refuseOverAnExistingFile (EPERM), true},
        {"only a rename over an existing file refused (EBUSY)", refuseOverAnExistingFile (EBUSY), true},
        {"moving the old file aside refused", refuseInTurn ({EXDEV, EPERM}), false},
        {"moving the new file in after the old one went aside refused", refuseInTurn ({EXDEV, 0, EBUSY}),
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from the old contents, since an earlier case may have left the new
        // ones.
        ASSERT_TRUE (target.replaceWithText (oldText));
        bool replaced = false;
        {
            // The refusal lives only inside this block, so the next case's setup and the checks
            // below run with renames allowed; a null policy installs no refusal at all.
            std::optional<RenameRefusal> refusal;
            if (c.policy)
                refusal.emplace (c.policy);
            replaced = replace (newText);
        }
        EXPECT_EQ (replaced, c.replaced);
        EXPECT_EQ (target.loadFileAsString(), c.replaced ? newText : oldText);
        // Whether it succeeds or fails, the replacement may leave no temporary or set-aside file
        // beside the target.
        EXPECT_EQ (othersInFolder(), juce::StringArray()) << "a temporary or set-aside file is left";
    }
}

TEST_F (FileReplacementTest, WithoutAnOldFileOnlyRenamingIsRefused)
{
    {
        // With no existing file to rename over, this policy never refuses anything, so the
        // replacement succeeds.
        const RenameRefusal refusal (refuseOverAnExistingFile (EXDEV));
        EXPECT_TRUE (replace (newText));
    }
    EXPECT_EQ (target.loadFileAsString(), newText);
    ASSERT_TRUE (target.deleteFile());

    const RenameRefusal refusal (refuseEvery (EXDEV));
    EXPECT_FALSE (replace (newText));
    // Refusing every rename makes it fail, and nothing is left behind, not even a temporary file.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (FileReplacementTest, WhenNoRenameWorksAnyMoreTheOldFileIsKeptUnderItsHiddenName)
{
    ASSERT_TRUE (target.replaceWithText (oldText));
    // The first three entries match the last case of the test above. The fourth refuses the rename
    // that would bring the old file back, so the old file must stay whole under its hidden
    // set-aside name.
    const RenameRefusal refusal (refuseInTurn ({EXDEV, 0, EBUSY, EBUSY}));
    EXPECT_FALSE (replace (newText));
    const auto others = othersInFolder();
    ASSERT_EQ (others.size(), 1);
    // Entries read "name: contents", so the prefix checks the hidden name and the suffix checks
    // the old text.
    EXPECT_TRUE (others[0].startsWith (".settings.pulz.old-"));
    EXPECT_TRUE (others[0].endsWith (oldText));
}

TEST_F (FileReplacementTest, AFolderInThePlaceIsNeverMovedAside)
{
    // create() makes the missing parent, so target becomes a folder holding one file.
    ASSERT_TRUE (target.getChildFile ("inside").create().wasOk());
    const RenameRefusal refusal (refuseOverAnExistingFile (EXDEV));
    // A folder at the target path is never moved aside to make room. The replacement fails, and
    // the folder with its file stays the only entry in the temporary folder.
    EXPECT_FALSE (replace (newText));
    EXPECT_TRUE (target.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// The refusals reach every way this program renames, or the tests above would prove nothing.
TEST_F (FileReplacementTest, TheRefusalReachesEveryWayOfRenaming)
{
    const auto from = folder.getChildFile ("from");
    const auto to = folder.getChildFile ("to");
    ASSERT_TRUE (from.replaceWithText ("x"));
    const auto fromPath = from.getFullPathName().toRawUTF8();
    const auto toPath = to.getFullPathName().toRawUTF8();

    const RenameRefusal refusal (refuseEvery (EXDEV));
    // Cleared so that the check below shows it was the refusal that set errno.
    errno = 0;
    EXPECT_EQ (std::rename (fromPath, toPath), -1);
    EXPECT_EQ (errno, EXDEV);
    EXPECT_EQ (::renameat (AT_FDCWD, fromPath, AT_FDCWD, toPath), -1);
    EXPECT_EQ (::renameat2 (AT_FDCWD, fromPath, AT_FDCWD, toPath, 0), -1);
    EXPECT_TRUE (from.existsAsFile());
    // All three system rename calls are intercepted, and each one is counted once.
    EXPECT_EQ (refusal.renamesSeen(), 3);

    // JUCE asks to rename, is refused, and copies instead: the way this file's replacement must not take.
    EXPECT_TRUE (from.moveFileTo (to));
    // The count rising to four shows that JUCE's move went through the same interception before it
    // fell back to copying.
    EXPECT_EQ (refusal.renamesSeen(), 4);
}

} // namespace
} // namespace PulzConfig
