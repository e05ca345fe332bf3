/*
 * Tests writing a recovery backup before settings are applied, and the CR LF text writer
 * underneath it. writeRecoveryBackup takes a device record, optional sounds and a folder, and
 * returns the path of a "Before apply <time>.pulz" file or an empty string. It creates missing
 * folders and numbers clashes with "(2)", "(3)" right after the time. Its contents are compared
 * with composeSettingsBackup output in CR LF form and read back with parseSettingsBackup. Each
 * test runs in its own temporary folder that TearDown deletes.
 */
#include "BackupTestSupport.h"

#include "backup/BackupFiles.h"
#include "backup/RecoveryBackup.h"
#include "backup/SettingsBackup.h"
#include "core/DeviceType.h"
#include "support/RenameRefusal.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>

namespace PulzConfig
{
namespace
{
using namespace TestSupport;
using ::TestSupport::ScopedEnvironment;

// Fixed-width digits from year down to second, so two such strings compare in the same order as
// the times they show; the before/after bracket relies on that.
const juce::String timeFormat ("%Y-%m-%d %H%M%S");

// Every test writes into its own folder under the system's temporary folder, never into app data.
class RecoveryBackupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // getNonexistentChildFile picks a name not yet taken, so runs do not share a folder.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("kestrin-recovery-test", {}, false);
        ASSERT_TRUE (root.createDirectory().wasOk());
    }

    void TearDown() override { root.deleteRecursively(); }

    // Builds a device from the fixed image with the given layout. Only layout 5 claims delay
    // support, and out2Delay is stored whatever the layout.
    static DeviceInfo device (std::uint16_t type, std::uint8_t layout, std::int32_t out2Delay)
    {
        DeviceInfo info;
        info.image = fixedPulz2Image();
        info.image.bytes[SettingsImage::layoutByte] = layout;
        info.deviceType = type;
        info.firmwareCode = 0x0305;
        info.generation = 4;
        info.out2Delay = out2Delay;
        info.delaySupported = layout == 5;
        return info;
    }

    // Non-recursive and including folders, so any leftover temporary file or stray folder shows in
    // the count.
    static juce::Array<juce::File> filesIn (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    }

    juce::File root;
};

struct RecoveryCase
{
    const char* name;
    std::uint16_t type;
    std::uint8_t layout;
    std::int32_t out2Delay;
    bool withSounds;
    const char* header;
    // The delay record the backup is expected to carry, empty where the layout leaves it out.
    DelayRequest delay;
};

TEST_F (RecoveryBackupTest, WritesTheDeviceAsReadWithCrLfLineEnds)
{
    // A delay on a layout 4 device is dropped, sounds raise the header version from 1 to 2, and
    // the layout in the header follows the device.
    const std::vector<RecoveryCase> cases {
        { "layout 5 carries the delay", 16, 5, -25, false, "PulzConfig 1 settings 16 5 saved", { -25, true } },
        { "layout 4 leaves the delay out", 16, 4, -25, false, "PulzConfig 1 settings 16 4 saved", {} },
        { "older model", 1, 4, 0, false, "PulzConfig 1 settings 1 4 saved", {} },
        { "with the device's sounds", 16, 5, 999, true, "PulzConfig 2 settings 16 5 saved", { 999, true } },
        { "with sounds, layout 4", 1, 4, 0, true, "PulzConfig 2 settings 1 4 saved", {} },
    };
    const auto sounds = testSounds();
    const std::regex namePattern ("Before apply \\d{4}-\\d{2}-\\d{2} \\d{6}\\.pulz");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = root.getChildFile (c.name);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto info = device (c.type, c.layout, c.out2Delay);

        // The clock is read before and after the write, so the time in the file name must fall
        // between the two strings.
        const auto before = juce::Time::getCurrentTime().formatted (timeFormat);
        const auto path = writeRecoveryBackup (info, c.withSounds ? &sounds : nullptr, folder);
        const auto after = juce::Time::getCurrentTime().formatted (timeFormat);
        ASSERT_TRUE (path.isNotEmpty());

        const juce::File file (path);
        EXPECT_EQ (file.getParentDirectory(), folder);
        EXPECT_TRUE (std::regex_match (file.getFileName().toStdString(), namePattern)) << file.getFileName();
        const auto time = file.getFileNameWithoutExtension().fromFirstOccurrenceOf ("Before apply ", false, false);
        EXPECT_TRUE (time.compare (before) >= 0 && time.compare (after) <= 0) << time << " not in " << before
                                                                              << " to " << after;
        EXPECT_EQ (filesIn (folder).size(), 1) << "the temporary file is left behind";

        const auto text = file.loadFileAsString();
        // A recovery backup must equal a saved, non-draft settings backup of the same device, with
        // each LF turned into CR LF.
        const auto composed = composeSettingsBackup (c.type, info.image, false, false,
                                                     c.withSounds ? &sounds : nullptr, c.delay);
        EXPECT_TRUE (text == composed.replace ("\n", "\r\n"));
        EXPECT_TRUE (text.startsWith (juce::String (c.header) + "\r\n"));
        EXPECT_TRUE (text.endsWith ("\r\n"));

        {
            // Parsed onto a different image and a marker delay of 77, so every value read back
            // must come from the file.
            auto image = imageWithPresets ({ presetD });
            BackupSounds read;
            DelayRequest delay { 77, true };
            ASSERT_EQ (parseSettingsBackup (text, c.type, false, image, &read, &delay), juce::String());
            EXPECT_EQ (image, info.image);
            EXPECT_EQ (delay.present, c.delay.present);
            if (c.delay.present)
            {
                EXPECT_EQ (delay.value, c.delay.value);
            }
            EXPECT_EQ (read.soundsPresent, c.withSounds);
            if (c.withSounds)
                expectSamplesEqual (read.slots, sounds);
        }
    }
}

TEST_F (RecoveryBackupTest, CreatesTheFolderWithItsParents)
{
    const auto folder = root.getChildFile ("Kestrin").getChildFile ("Pulz Config Tool").getChildFile ("Recovery");
    ASSERT_FALSE (folder.exists());

    // Three missing folder levels must all be created.
    const auto path = writeRecoveryBackup (device (16, 5, 0), nullptr, folder);
    ASSERT_TRUE (path.isNotEmpty());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (juce::File (path).getParentDirectory(), folder);
}

TEST_F (RecoveryBackupTest, UnusableFolderGivesAnEmptyPath)
{
    const auto regularFile = root.getChildFile ("not a folder");
    ASSERT_TRUE (regularFile.replaceWithText ("x"));

    struct Case
    {
        const char* name;
        juce::File folder;
    };
    // An empty File, folders one and two levels below a regular file, and the regular file itself:
    // none of them can hold the backup.
    const std::vector<Case> cases {
        { "no folder at all", juce::File() },
        { "folder under a regular file", regularFile.getChildFile ("Recovery") },
        { "folder deeper under a regular file", regularFile.getChildFile ("a").getChildFile ("b") },
        { "folder that is a regular file", regularFile },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (writeRecoveryBackup (device (16, 5, -25), nullptr, c.folder), juce::String());
    }
    // Nothing may be written over the regular file or next to it.
    EXPECT_EQ (regularFile.loadFileAsString(), "x");
    EXPECT_EQ (filesIn (root).size(), 1);
}

// Where the file cannot be renamed into its place the apply must stop: a copy could be cut short unnoticed.
TEST_F (RecoveryBackupTest, AFolderThatRefusesRenamesGivesAnEmptyPathAndNoFile)
{
    const RenameFaults::RenameRefusal refusal (RenameFaults::refuseEvery (EXDEV));
    // With every rename refused, not even the temporary file may remain.
    EXPECT_EQ (writeRecoveryBackup (device (16, 5, -25), nullptr, root), juce::String());
    EXPECT_EQ (filesIn (root).size(), 0);
}

// Pre-creates the names of the coming minute so that the clash does not depend on timing.
TEST_F (RecoveryBackupTest, NameClashGetsANumberStraightAfterTheTime)
{
    struct Case
    {
        const char* name;
        juce::StringArray taken; // suffixes after the time that exist already
        const char* expectedSuffix;
    };
    const std::vector<Case> cases {
        { "second backup of the second", { "" }, "(2)" },
        { "third backup of the second", { "", "(2)" }, "(3)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = root.getChildFile (c.name);
        ASSERT_TRUE (folder.createDirectory().wasOk());

        const auto now = juce::Time::getCurrentTime();
        // Every second from two seconds before now to a minute after is taken, so the clash
        // happens whichever second the write falls in. Each case creates 63 files for each taken
        // suffix.
        for (int offset = -2; offset <= 60; ++offset)
        {
            const auto time = (now + juce::RelativeTime::seconds (offset)).formatted (timeFormat);
            for (const auto& suffix : c.taken)
                ASSERT_TRUE (folder.getChildFile ("Before apply " + time + suffix + ".pulz").replaceWithText ("keep"));
        }
        const auto existing = filesIn (folder).size();

        const auto path = writeRecoveryBackup (device (16, 5, -25), nullptr, folder);
        ASSERT_TRUE (path.isNotEmpty());
        const juce::File file (path);
        const auto name = file.getFileName();
        EXPECT_TRUE (name.endsWith (juce::String (c.expectedSuffix) + ".pulz")) << name;

        // Removing the suffix must give the plain name of the same second, and that file must
        // still hold "keep".
        const auto plain = name.replace (juce::String (c.expectedSuffix) + ".pulz", ".pulz");
        EXPECT_TRUE (std::regex_match (plain.toStdString(),
                                       std::regex ("Before apply \\d{4}-\\d{2}-\\d{2} \\d{6}\\.pulz")))
            << name;
        EXPECT_TRUE (folder.getChildFile (plain).existsAsFile());
        EXPECT_EQ (folder.getChildFile (plain).loadFileAsString(), "keep");
        EXPECT_TRUE (file.loadFileAsString().startsWith ("PulzConfig 1 settings 16 5 saved\r\n"));
        EXPECT_EQ (filesIn (folder).size(), existing + 1);
    }
}

TEST_F (RecoveryBackupTest, TwoBackupsInOneSecondKeepBoth)
{
    // Retried when the clock turns over a second between the two writes.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const auto folder = root.getChildFile ("attempt " + juce::String (attempt));
        // Different delays make the two contents differ, so an overwrite of the first file would
        // show.
        const auto first = juce::File (writeRecoveryBackup (device (16, 5, 1), nullptr, folder));
        const auto second = juce::File (writeRecoveryBackup (device (16, 5, 2), nullptr, folder));
        ASSERT_TRUE (first.existsAsFile());
        ASSERT_TRUE (second.existsAsFile());
        // If the second name does not start with the first one's stem, the clock moved on. The
        // attempt is then repeated in a new folder, up to five times.
        if (! second.getFileName().startsWith (first.getFileNameWithoutExtension()))
            continue; // a new second began between the writes

        EXPECT_EQ (second.getFileName(), first.getFileNameWithoutExtension() + "(2).pulz");
        EXPECT_TRUE (first.loadFileAsString().contains ("\r\n"));
        EXPECT_NE (first.loadFileAsString(), second.loadFileAsString());
        return;
    }
    FAIL() << "no two backups were written within one second";
}

// ---- writeTextWithCrLf ----------------------------------------------------------------------------------

TEST_F (RecoveryBackupTest, TextIsWrittenWithCrLfLineEnds)
{
    juce::String manyLines;
    juce::String manyLinesCrLf;
    for (int i = 0; i < 5000; ++i)
    {
        manyLines << "line " << i << "\n";
        manyLinesCrLf << "line " << i << "\r\n";
    }

    struct Case
    {
        const char* name;
        juce::String text;
        juce::String expected;
    };
    // Only a lone LF becomes CR LF: a CR already before an LF is not doubled, and a lone CR stays.
    const std::vector<Case> cases {
        { "line feeds", "a\nb\n", "a\r\nb\r\n" },
        { "CR LF stays one pair", "a\r\nb\n", "a\r\nb\r\n" },
        { "lone CR is kept", "a\rb", "a\rb" },
        { "blank lines", "\n\n", "\r\n\r\n" },
        { "CR LF pairs, a lone LF and a trailing CR", "x\r\n\r\ny\n\r", "x\r\n\r\ny\r\n\r" },
        { "no line end", "no end", "no end" },
        { "empty", "", "" },
        { "longer than the write buffer", manyLines, manyLinesCrLf },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = root.getChildFile (c.name);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto target = folder.getChildFile ("out.pulz");
        // The target starts with 39,000 bytes, more than any short case needs.
        ASSERT_TRUE (target.replaceWithText (juce::String::repeatedString ("old contents ", 3000)));

        ASSERT_TRUE (writeTextWithCrLf (c.text, target));
        juce::MemoryBlock written;
        ASSERT_TRUE (target.loadFileAsData (written));
        EXPECT_EQ (written.toString(), c.expected);
        // The size must equal the expected text's UTF-8 byte count, which proves that nothing of
        // the longer old contents is left over.
        EXPECT_EQ ((int) written.getSize(), c.expected.getNumBytesAsUTF8());
        EXPECT_EQ (filesIn (folder).size(), 1) << "the temporary file is left behind";
    }
}

TEST_F (RecoveryBackupTest, TextToAnUnwritablePlaceFails)
{
    const auto regularFile = root.getChildFile ("plain");
    ASSERT_TRUE (regularFile.replaceWithText ("x"));
    // A file cannot be made below a regular file, and an empty File names no place. Both writes
    // must fail and leave the regular file's text intact.
    EXPECT_FALSE (writeTextWithCrLf ("a\n", regularFile.getChildFile ("out.pulz")));
    EXPECT_FALSE (writeTextWithCrLf ("a\n", juce::File()));
    EXPECT_EQ (regularFile.loadFileAsString(), "x");
}

// Beside the preferences in the user's config folder: $XDG_CONFIG_HOME, else ~/.config.
TEST (DefaultRecoveryFolder, LivesInTheKestrinFolderOfTheUserConfigFolder)
{
    const ScopedEnvironment home ("HOME", "/home/kestrin-test");
    {
        // With XDG_CONFIG_HOME unset, the folder falls back to .config under HOME; each override
        // lasts only for its scope.
        const ScopedEnvironment config ("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ (defaultRecoveryFolder(),
                   juce::File ("/home/kestrin-test/.config/Kestrin/Pulz Config Tool/Recovery"));
    }
    // A set XDG_CONFIG_HOME replaces ~/.config entirely, so HOME no longer matters.
    const ScopedEnvironment config ("XDG_CONFIG_HOME", "/srv/config");
    EXPECT_EQ (defaultRecoveryFolder(), juce::File ("/srv/config/Kestrin/Pulz Config Tool/Recovery"));
}

} // namespace
} // namespace PulzConfig
