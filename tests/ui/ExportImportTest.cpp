/*
 * Drives the window's backup export and import through MainComponent::onBackupFileChosen on files
 * in a per-test temporary folder. It checks the written text, the status line, the pending-change
 * count and the alert boxes that confirm or stop an import. Each test starts from a window whose
 * first poll has ended, edits the draft with setDraftValue, and answers boxes with
 * pressAlertButton. Accepted imports pass a confirmation box, and refused files show an "Import
 * stopped" box and leave the draft as it was. The later tests cover file-system edge cases:
 * refused renames, private permissions, symbolic links, FIFOs, devices, folders and the folder
 * where the chooser starts.
 */
#include "MainComponentTestAccess.h"

#include "backup/SettingsBackup.h"
#include "core/DeviceType.h"
#include "support/FifoGuard.h"
#include "support/PermissionBits.h"
#include "support/RenameRefusal.h"
#include "support/ScopedEnvironment.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace PulzConfig;
using PulzConfig::TestSupport::ScopedTemporaryFolder;
using ::TestSupport::pressAlertButton;

namespace
{
// Title of the box that each accepted import opens; RefusedImports checks that no box with this
// title is left open.
const juce::String importTitle = "Import these settings?";

class ExportImportTest : public ::testing::Test, public MainComponentFixture
{
protected:
    void SetUp() override
    {
        // If the first poll does not end, the ASSERT stops SetUp, so no test body runs against a
        // window that is still loading.
        create();
        ASSERT_TRUE (finishPoll());
    }

    // Every file a test touches is a child of the one temporary folder, so counting that folder's
    // children shows any leftover files.
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    // Writes the bytes as given, without turning line feeds into CR LF.
    void write (const juce::File& f, const juce::String& text) const
    {
        // A failing gtest ASSERT inside a void helper returns only from the helper, so the test
        // that called it goes on running.
        ASSERT_TRUE (f.replaceWithText (text, false, false, nullptr));
    }

    void importAndConfirm (const juce::File& f, bool presetsOnly)
    {
        // The second argument false selects import and the third selects the preset-list form; the
        // confirmation box must then open and is accepted.
        main->onBackupFileChosen (f, false, presetsOnly);
        ASSERT_TRUE (pressAlertButton (importTitle, "Import"));
    }

    // Reads from the draft rather than the baseline, because an import lands in the draft.
    int draftValue (ParamId id) { return SettingsImage::get (main->getEditState().draft, id); }

    // folder reads temporary, so it must be declared after it: members are initialised in
    // declaration order.
    const ScopedTemporaryFolder temporary{"export"};
    const juce::File folder = temporary.get();
};

TEST_F (ExportImportTest, ExportedBackupBecomesTheBaselineAndEndsLinesWithCrLf)
{
    main->setDraftValue (Param::brightness, 6);
    ASSERT_EQ (main->countPendingChanges(), 1);

    const auto target = file ("settings.pulz");
    main->onBackupFileChosen (target, true, false);
    EXPECT_EQ (main->getStatusText(), "Settings, presets and custom sounds exported.");
    // The one pending brightness edit counts as zero after export, so the exported draft has
    // become the baseline.
    EXPECT_EQ (main->countPendingChanges(), 0);

    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("PulzConfig 2 settings 16 4 draft\r\n"));
    EXPECT_TRUE (text.endsWith ("\r\n"));
    // Removing every CR LF pair and then finding no LF proves that no line ends with a lone LF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
}

TEST_F (ExportImportTest, ExportedPresetListLeavesTheBaseline)
{
    main->setDraftValue (Param::preset (0), 0x230078);
    const auto pending = main->countPendingChanges();
    main->onBackupFileChosen (file ("list.pulzpresets"), true, true);
    EXPECT_EQ (main->getStatusText(), "Preset list exported.");
    // Unlike a full export, a preset-list export leaves the pending count as it was, so the
    // baseline does not move.
    EXPECT_EQ (main->countPendingChanges(), pending);
    EXPECT_TRUE (file ("list.pulzpresets").loadFileAsString().startsWith ("PulzConfig 1 presets 16 4 draft\r\n"));
}

TEST_F (ExportImportTest, AnUnwritableTargetFailsWithoutChangingAnything)
{
    main->setDraftValue (Param::brightness, 6);
    const auto status = main->getStatusText();
    // The parent folder does not exist, so the write fails; the status text and the one pending
    // edit must stay as they were.
    main->onBackupFileChosen (file ("missing-folder").getChildFile ("settings.pulz"), true, false);
    ASSERT_TRUE (pressAlertButton ("Export failed", "OK"));
    EXPECT_EQ (main->getStatusText(), status);
    EXPECT_EQ (main->countPendingChanges(), 1);
}

// Some network mounts cannot replace a file by renaming: the old backup stays whole until the new one is
// completely in its place, and success is reported only then.
TEST_F (ExportImportTest, ExportWhereRenamesAreRefusedNeverLosesTheOldFile)
{
    const auto target = file ("settings.pulz");
    // The old text is compared whole afterwards, so any truncated or partly overwritten result
    // shows up as a mismatch.
    const auto old = juce::String::repeatedString ("an older backup\r\n", 5000);
    write (target, old);
    main->setDraftValue (Param::brightness, 6);
    const auto status = main->getStatusText();
    const auto everything = juce::File::findFilesAndDirectories;
    {
        // The refusal acts only while it is in scope, which is why each case sits in its own
        // braces; here every rename fails with EXDEV, so the export must report failure.
        const RenameFaults::RenameRefusal refusal (RenameFaults::refuseEvery (EXDEV));
        main->onBackupFileChosen (target, true, false);
        ASSERT_TRUE (pressAlertButton ("Export failed", "OK"));
    }
    EXPECT_EQ (target.loadFileAsString(), old);
    // Exactly one child means the failed export removed the temporary file it had written.
    EXPECT_EQ (folder.getNumberOfChildFiles (everything), 1) << "a temporary file is left";
    EXPECT_EQ (main->getStatusText(), status);
    EXPECT_EQ (main->countPendingChanges(), 1);

    {
        // Now only renames onto an existing file are refused, and the export must still succeed
        // and report it.
        const RenameFaults::RenameRefusal refusal (RenameFaults::refuseOverAnExistingFile (EXDEV));
        main->onBackupFileChosen (target, true, false);
    }
    EXPECT_EQ (main->getStatusText(), "Settings, presets and custom sounds exported.");
    EXPECT_TRUE (target.loadFileAsString().startsWith ("PulzConfig 2 settings 16 4 draft\r\n"));
    // Still one child after success: neither the temporary file nor a copy of the old file remains
    // next to the backup.
    EXPECT_EQ (folder.getNumberOfChildFiles (everything), 1) << "the old file is left aside";
}

TEST_F (ExportImportTest, ARoundTripRestoresSettingsDelayAndSounds)
{
    main->setDraftValue (Param::brightness, 6);
    main->setDraftValue (Param::preset (0), 0x230078);
    main->onBackupFileChosen (file ("settings.pulz"), true, false);

    main->setDraftValue (Param::brightness, 1);
    // Importing the file that was just exported brings brightness back from 1 to 6, which equals
    // the exported baseline, so no change is pending.
    importAndConfirm (file ("settings.pulz"), false);
    EXPECT_EQ (draftValue (Param::brightness), 6);
    EXPECT_EQ (draftValue (Param::preset (0)), 0x230078);
    EXPECT_EQ (main->getStatusText(), "Imported into the tool. The connected Pulz is unchanged.");
    EXPECT_EQ (main->countPendingChanges(), 0);
}

TEST_F (ExportImportTest, ABackupOfTheOlderModelKeepsTheDraftTypeAndAdaptsTheTapLed)
{
    auto image = factoryDefaults (DeviceType::quartavel);
    SettingsImage::set (image, Param::tapLed, 2);
    SettingsImage::set (image, Param::brightness, 5);
    // The backup is composed for the older model with tap LED 2; the import keeps the window's own
    // device type and delivers tap LED 1, while brightness 5 passes unchanged.
    write (file ("q.pulz"), composeSettingsBackup (DeviceType::quartavel, image, false, false, nullptr, {}));

    importAndConfirm (file ("q.pulz"), false);
    EXPECT_EQ (draftValue (Param::tapLed), 1);
    EXPECT_EQ (draftValue (Param::brightness), 5);
    EXPECT_EQ (main->getBaselineDevice().deviceType, DeviceType::pulz2);
    EXPECT_EQ (main->getStatusText(),
               "Imported for this device layout; TAP LED was adapted. The connected Pulz is unchanged.");
}

TEST_F (ExportImportTest, ABackupWithoutAudioKeepsTheSounds)
{
    // The draft sound is edited directly, and a backup composed without audio must leave that
    // sample at 321.
    access->draftSounds()[2].samples[7] = 321;
    write (file ("old.pulz"),
           composeSettingsBackup (DeviceType::pulz2, factoryDefaults (DeviceType::pulz2), false, false, nullptr, {}));

    importAndConfirm (file ("old.pulz"), false);
    EXPECT_EQ (main->getDraftSounds()[2].samples[7], 321);
    EXPECT_EQ (main->countPendingChanges(), 0) << "the baseline sounds follow the kept draft sounds";
}

TEST_F (ExportImportTest, APresetListReplacesOnlyThePresets)
{
    auto image = factoryDefaults (DeviceType::pulz2);
    SettingsImage::set (image, Param::preset (0), 0x450064);
    write (file ("list.pulzpresets"), composeSettingsBackup (DeviceType::pulz2, image, true, false, nullptr, {}));
    main->setDraftValue (Param::brightness, 6);

    // Only the preset changes; the brightness edit made before the import stays, and the edit
    // state marks the preset list as a unit.
    importAndConfirm (file ("list.pulzpresets"), true);
    EXPECT_EQ (draftValue (Param::preset (0)), 0x450064);
    EXPECT_EQ (draftValue (Param::brightness), 6);
    EXPECT_TRUE (main->getEditState().presetListAsUnit);
}

// The box's text is not readable from outside the alert window; the reader's own tests check the messages.
struct RefusedImport
{
    // name becomes the gtest case name; text builds the file's content when the test runs.
    const char* name;
    std::function<juce::String()> text;
};

class RefusedImports : public ExportImportTest, public ::testing::WithParamInterface<RefusedImport>
{
};

TEST_P (RefusedImports, StopWithTheirTextAndChangeNothing)
{
    write (file ("bad.pulz"), GetParam().text());
    // The whole draft is copied first, so the comparison afterwards catches a change to any
    // parameter.
    const auto draft = main->getEditState().draft;
    main->onBackupFileChosen (file ("bad.pulz"), false, false);
    ASSERT_TRUE (pressAlertButton ("Import stopped", "OK"));
    EXPECT_TRUE (main->getEditState().draft == draft);
    EXPECT_EQ (::TestSupport::findAlert (importTitle), nullptr);
}

INSTANTIATE_TEST_SUITE_P (
    Files, RefusedImports,
    ::testing::Values (
        RefusedImport { "UnknownModel", [] { return juce::String ("PulzConfig 1 settings 7 4 saved\nab\ncd\n"); }
                      },
        RefusedImport { "TooLarge",
                        [] {
                            // Padded with spaces to 70001 characters, one more than the 70000 that
                            // AFileOfExactlyTheLimitIsRead shows is still read.
                            return composeSettingsBackup (16, factoryDefaults (16), false, false, nullptr, {})
                                .paddedRight (' ', 70001);
                        }
                      },
        RefusedImport { "Damaged", [] { return juce::String ("PulzConfig 1 settings 16 4 saved\n00\n11\n"); }
                      }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (ExportImportTest, AnEditedPresetFormMustBeSavedFirst)
{
    // With the preset form marked as edited, choosing a backup file must stop at a box that asks
    // to save the preset first.
    access->setPresetFormEdited (true);
    main->chooseBackupFile (true, false);
    ASSERT_TRUE (pressAlertButton ("Save the preset first", "OK"));
}

} // namespace

namespace
{
TEST_F (ExportImportTest, AFileOfExactlyTheLimitIsRead)
{
    // At 70000 characters the file passes the size check: the confirmation opens and is cancelled,
    // so nothing is imported.
    write (file ("full.pulz"), composeSettingsBackup (16, factoryDefaults (16), false, false, nullptr, {})
                                   .paddedRight (' ', 70000));
    main->onBackupFileChosen (file ("full.pulz"), false, false);
    ASSERT_TRUE (pressAlertButton (importTitle, "Cancel"));
}
} // namespace

namespace
{
TEST_F (ExportImportTest, ExportOverAPrivateFileKeepsItPrivate)
{
    const auto target = file ("private.pulz");
    write (target, "old");
    // Mode 0600 lets only the owner read and write; the export must keep exactly these bits on the
    // file it replaces.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);

    main->onBackupFileChosen (target, true, false);
    EXPECT_EQ (main->getStatusText(), "Settings, presets and custom sounds exported.");
    EXPECT_EQ (PulzConfig::TestSupport::permissionBits (target), 0600);
    EXPECT_TRUE (target.loadFileAsString().startsWith ("PulzConfig 2 settings 16 4 draft\r\n"));
}

TEST_F (ExportImportTest, ExportThroughASymbolicLinkWritesTheFileItPointsTo)
{
    const auto real = file ("real.pulzpresets");
    const auto link = file ("link.pulzpresets");
    write (real, "old");
    // The link target is relative, so it names the real file within the same folder.
    ASSERT_EQ (::symlink ("real.pulzpresets", link.getFullPathName().toRawUTF8()), 0);

    main->onBackupFileChosen (link, true, true);
    EXPECT_EQ (main->getStatusText(), "Preset list exported.");
    // The link must still be a link, with the new text in the file it points to.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (real.loadFileAsString().startsWith ("PulzConfig 1 presets 16 4 draft\r\n"));
}

// A FIFO without a writer, a device that never ends and a folder are refused at once as no backup; the
// window's thread never waits on them.
TEST_F (ExportImportTest, ImportRefusesWhatIsNoRegularFileAtOnce)
{
    const auto fifo = file ("fifo.pulz");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (file ("folder.pulz").createDirectory().wasOk());
    const auto draft = main->getEditState().draft;

    // /dev/zero is a device whose reads do not end, and folder.pulz is a directory with a backup's
    // name.
    for (const auto& path : {fifo, juce::File ("/dev/zero"), file ("folder.pulz")})
    {
        SCOPED_TRACE (path.getFullPathName());
        ::TestSupport::FifoGuard guard (fifo);
        main->onBackupFileChosen (path, false, false);
        // A true result from finish() is taken to mean that the window's thread waited for a
        // writer on the FIFO.
        EXPECT_FALSE (guard.finish()) << "the window's thread waited for a writer";
        ASSERT_TRUE (pressAlertButton ("Import stopped", "OK"));
        EXPECT_TRUE (main->getEditState().draft == draft);
    }
}

// Without a Documents folder the choosers start in the home folder: a file offered in a missing folder could
// not be written.
TEST (BackupChooserStart, IsInDocumentsOnlyWhenItExists)
{
    const ScopedTemporaryFolder temporary ("home");
    const auto home = temporary.get();
    // HOME points to an empty temporary folder, so at first Documents is missing and both start
    // files lie in home itself.
    const ::TestSupport::ScopedEnvironment homeVariable ("HOME", home.getFullPathName().toRawUTF8());

    EXPECT_EQ (MainComponent::backupChooserStart (false), home.getChildFile ("Pulz settings.pulz"));
    // The argument picks the preset-list name and extension instead of the settings ones.
    EXPECT_EQ (MainComponent::backupChooserStart (true), home.getChildFile ("Pulz presets.pulzpresets"));

    ASSERT_TRUE (home.getChildFile ("Documents").createDirectory().wasOk());
    // Once Documents exists, both choosers start inside it.
    EXPECT_EQ (MainComponent::backupChooserStart (false), home.getChildFile ("Documents/Pulz settings.pulz"));
    EXPECT_EQ (MainComponent::backupChooserStart (true),
               home.getChildFile ("Documents/Pulz presets.pulzpresets"));
}
} // namespace
