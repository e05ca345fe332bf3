// Writing and reading backup files where Linux users keep them: through symbolic links, over private files,
// and next to FIFOs and devices that must never be read.
#include "backup/BackupFiles.h"
#include "support/FifoGuard.h"
#include "support/PermissionBits.h"
#include "support/RenameRefusal.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace PulzConfig
{
namespace
{
// Byte limit handed to readBackupFileText; ReadsARegularFileUpToTheLimit checks both sides of it.
constexpr juce::int64 limit = 70000;

// Each test works in its own temporary folder. root is declared after temporary, so it is
// initialised from it only once temporary exists.
class BackupFilesTest : public ::testing::Test
{
protected:
    juce::File file (const char* name) const { return root.getChildFile (name); }

    // Sets the exact mode bits with chmod, which the umask does not affect, and reports whether
    // the call succeeded.
    static bool setPermissions (const juce::File& f, int bits)
    {
        return ::chmod (f.getFullPathName().toRawUTF8(), (mode_t)bits) == 0;
    }

    const TestSupport::ScopedTemporaryFolder temporary{"files"};
    const juce::File root = temporary.get();
};

TEST_F (BackupFilesTest, ReplacingAFileKeepsItsPermissionBits)
{
    // 0444 leaves the owner without write access and 0755 sets execute bits, so the replacement
    // must carry over bits the writer would not choose itself.
    for (const int bits : {0600, 0640, 0444, 0755})
    {
        SCOPED_TRACE (juce::String::toHexString (bits));
        const auto target = file ("kept.pulz");
        ASSERT_TRUE (target.replaceWithText ("old"));
        ASSERT_TRUE (setPermissions (target, bits));

        ASSERT_TRUE (writeTextWithCrLf ("new\n", target));
        EXPECT_EQ (TestSupport::permissionBits (target), bits);
        EXPECT_EQ (target.loadFileAsString(), "new\r\n");
        // Exactly one visible entry may remain: the replaced file, with no temporary file beside
        // it.
        EXPECT_EQ (root.getNumberOfChildFiles (
                       juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
                   1);
        // Bits are reset and the file deleted, so the next round creates it afresh.
        ASSERT_TRUE (setPermissions (target, 0600));
        ASSERT_TRUE (target.deleteFile());
    }
}

TEST_F (BackupFilesTest, AFileWrittenAfreshIsNotMadeExecutableOrPrivate)
{
    const auto target = file ("fresh.pulz");
    ASSERT_TRUE (writeTextWithCrLf ("new\n", target));
    // The umask can only be read by setting it, so it is set to 0 and restored at once. With umask
    // 022 the expected mode is 0644; with 077 it is 0600.
    const auto mask = ::umask (0);
    ::umask (mask);
    EXPECT_EQ (TestSupport::permissionBits (target), 0644 & ~(int)mask);
}

TEST_F (BackupFilesTest, ASymbolicLinkIsFollowedAndStays)
{
    ASSERT_TRUE (file ("real").createDirectory().wasOk());
    const auto real = file ("real").getChildFile ("settings.pulz");
    ASSERT_TRUE (real.replaceWithText ("old"));
    ASSERT_TRUE (setPermissions (real, 0600));
    // A folder reached through a link: ".." in a link inside it leads back to real, not to root.
    ASSERT_TRUE (file ("real").getChildFile ("nested").createDirectory().wasOk());
    ASSERT_EQ (::symlink ("real/nested", file ("shortcut").getFullPathName().toRawUTF8()), 0);

    struct Case
    {
        const char* name;
        juce::File link;
        const char* pointsTo;
    };
    // Relative targets are resolved from the link's own folder: relative.pulz reaches
    // real/settings.pulz from root, and chain.pulz goes through relative.pulz. A null pointsTo
    // makes an absolute link to real.
    const std::vector<Case> cases{
        {"absolute link", file ("absolute.pulz"), nullptr},
        {"relative link", file ("relative.pulz"), "real/settings.pulz"},
        {"link to a link", file ("chain.pulz"), "relative.pulz"},
        {"link up from a linked folder", file ("shortcut").getChildFile ("up.pulz"), "../settings.pulz"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::String target =
            c.pointsTo != nullptr ? juce::String (c.pointsTo) : real.getFullPathName();
        ASSERT_EQ (::symlink (target.toRawUTF8(), c.link.getFullPathName().toRawUTF8()), 0);

        const juce::String text = juce::String ("written through the ") + c.name + "\n";
        ASSERT_TRUE (writeTextWithCrLf (text, c.link));
        // The link itself must survive the write, and the target keeps the 0600 bits set before
        // the loop.
        EXPECT_TRUE (c.link.isSymbolicLink());
        EXPECT_EQ (real.loadFileAsString(), text.replace ("\n", "\r\n"));
        EXPECT_EQ (TestSupport::permissionBits (real), 0600);
    }
    // findFiles skips directories, so the nested folder is not counted; only settings.pulz may
    // remain.
    EXPECT_EQ (file ("real").getNumberOfChildFiles (juce::File::findFiles, "*"), 1)
        << "a temporary file is left behind";
    EXPECT_FALSE (file ("settings.pulz").exists())
        << "a \"..\" was taken from the link's path, not its folder";
}

// Where renaming over a file is refused, the file a link points to is replaced beside itself, keeping its
// permission bits; where no rename works, it stays as it was and nothing is added next to it.
TEST_F (BackupFilesTest, ThroughALinkWhereRenamingIsRefusedTheOldFileStaysWholeUntilReplaced)
{
    ASSERT_TRUE (file ("real").createDirectory().wasOk());
    const auto real = file ("real").getChildFile ("settings.pulz");
    const auto link = file ("link.pulz");
    // 50,000 bytes are written with no line-end conversion, so loadFileAsString shows any partial
    // overwrite.
    const juce::String old = juce::String::repeatedString ("old\r\n", 10000);
    ASSERT_TRUE (real.replaceWithText (old, false, false, nullptr));
    ASSERT_TRUE (setPermissions (real, 0640));
    ASSERT_EQ (::symlink ("real/settings.pulz", link.getFullPathName().toRawUTF8()), 0);
    const auto everything = juce::File::findFilesAndDirectories;

    {
        // Every rename fails, so the write must report failure and leave the target and its folder
        // as they were.
        const RenameFaults::RenameRefusal refusal (RenameFaults::refuseEvery (EXDEV));
        EXPECT_FALSE (writeTextWithCrLf ("new\n", link));
    }
    EXPECT_EQ (real.loadFileAsString(), old);
    EXPECT_EQ (file ("real").getNumberOfChildFiles (everything, "*"), 1) << "a temporary file is left";

    {
        // Renames onto an existing name fail, while renames to a free name work. The write must
        // then still succeed, keep the link and the 0640 bits, and leave one entry in real.
        const RenameFaults::RenameRefusal refusal (RenameFaults::refuseOverAnExistingFile (EPERM));
        EXPECT_TRUE (writeTextWithCrLf ("new\n", link));
    }
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (real.loadFileAsString(), "new\r\n");
    EXPECT_EQ (TestSupport::permissionBits (real), 0640);
    EXPECT_EQ (file ("real").getNumberOfChildFiles (everything, "*"), 1) << "the old file is left aside";
    // root holds only the real folder and the link.
    EXPECT_EQ (root.getNumberOfChildFiles (everything, "*"), 2);
}

TEST_F (BackupFilesTest, ALinkToNoFileYetCreatesItAndALoopFails)
{
    const auto dangling = file ("new.pulz");
    // The target name is relative, so the created file lands beside the link in root.
    ASSERT_EQ (::symlink ("made-by-export.pulz", dangling.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (writeTextWithCrLf ("a\n", dangling));
    EXPECT_TRUE (dangling.isSymbolicLink());
    EXPECT_EQ (file ("made-by-export.pulz").loadFileAsString(), "a\r\n");

    const auto loop = file ("loop.pulz");
    // A link to itself can never be resolved. The write must fail and leave the link in place.
    ASSERT_EQ (::symlink ("loop.pulz", loop.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (writeTextWithCrLf ("a\n", loop));
    EXPECT_TRUE (loop.isSymbolicLink());
}

TEST_F (BackupFilesTest, ReadsARegularFileUpToTheLimit)
{
    // The cases cover exactly limit bytes, one byte over (refused as empty), empty, and UTF-8 text
    // whose two-byte character must be decoded as one character.
    const auto full = juce::String::repeatedString ("x", (int)limit);
    struct Case
    {
        const char* name;
        juce::String contents;
        juce::String expected;
    };
    const std::vector<Case> cases{
        {"exactly the limit", full, full},
        {"one byte more", full + "x", {}},
        {"empty", {}, {}},
        {"UTF-8 text", juce::CharPointer_UTF8 ("Pr\xc3\xa4set\n"),
         juce::CharPointer_UTF8 ("Pr\xc3\xa4set\n")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Written with no line-end conversion, so the bytes on disk are exactly the case's
        // contents.
        ASSERT_TRUE (file ("read.pulz").replaceWithText (c.contents, false, false, nullptr));
        EXPECT_EQ (readBackupFileText (file ("read.pulz"), limit), c.expected);
    }

    // read.pulz still holds the last case, the UTF-8 text, so the link must yield that text too.
    ASSERT_EQ (::symlink ("read.pulz", file ("link.pulz").getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (readBackupFileText (file ("link.pulz"), limit), cases.back().expected);
}
TEST_F (BackupFilesTest, AnythingButARegularFileIsRefusedWithoutWaiting)
{
    ASSERT_TRUE (file ("folder.pulz").createDirectory().wasOk());
    ASSERT_EQ (::mkfifo (file ("fifo.pulz").getFullPathName().toRawUTF8(), 0600), 0);
    // A sparse file far over the limit: only the limit and one byte are read before it is refused.
    ASSERT_TRUE (file ("huge.pulz").create().wasOk());
    ASSERT_EQ (::truncate (file ("huge.pulz").getFullPathName().toRawUTF8(), 1LL << 30), 0);

    // A folder, a FIFO, two character devices (/dev/zero never ends, /dev/null is empty), a
    // missing file and the sparse file must each read as an empty string.
    for (const auto& path : {file ("folder.pulz"), file ("fifo.pulz"), juce::File ("/dev/zero"),
                             juce::File ("/dev/null"), file ("missing.pulz"), file ("huge.pulz")})
    {
        SCOPED_TRACE (path.getFullPathName());
        ::TestSupport::FifoGuard guard (file ("fifo.pulz"));
        EXPECT_EQ (readBackupFileText (path, limit), juce::String());
        // A fresh guard watches the FIFO on each pass; a true result from finish() is taken as a
        // read that waited for a writer.
        EXPECT_FALSE (guard.finish()) << "the reader waited for a writer";
    }
}
} // namespace
} // namespace PulzConfig
