/*
 * Runs applyReviewedSettings and resetConnectedDevice against a simulated Pulz to check what is
 * written, whether a recovery backup appears, and which message results. Each apply test first
 * builds a review with the fixture's review helper: it polls the device as the user would have
 * seen it, edits a copy of the saved image, and passes that through buildApplyReview. apply then
 * carries out that review, keeps each progress text and writes backups into a temporary folder
 * made for each test. Sound changes go through a SoundTransfer callback the tests supply, so they
 * can count calls, check the mode and mask, or imitate the restart a transfer causes.
 */
#include "DeviceTestSupport.h"

#include "backup/SettingsBackup.h"
#include "device/ApplyJobs.h"

#include <gtest/gtest.h>

namespace PulzConfig::DeviceTest
{
namespace
{
// The text expected when the device no longer matches the values the review was built from.
const juce::String changedAfterReview =
    "Device settings or connection changed after review. Apply again to review the current values.";

class ApplyJobsTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        spec = UsbSim::pulzII();
        // U.2 holds a custom sound so that applies that overwrite it must carry its samples in the
        // recovery backup. The recovery folder has to exist before any apply, because an apply
        // that cannot save its backup stops.
        spec.sounds[1] = rampSamples (5); // U.2 holds a custom sound
        id = UsbSim::plugNormal (spec);
        ASSERT_TRUE (recovery.createDirectory().wasOk());
    }

    void TearDown() override
    {
        // Removes the backups before the device fixture is torn down, so they do not pile up in
        // the temporary folder.
        recovery.deleteRecursively();
        DeviceFixture::TearDown();
    }

    // The review of a draft that equals the device but for the given edit, with the device's own sounds.
    ApplyReview review (const std::function<void (SettingsImage&)>& edit, DelayRequest delay = {})
    {
        // The review is tied to this polled snapshot, and the apply tests check later device
        // changes against it.
        const auto shown = poll();
        DeviceInfo loaded;
        EXPECT_TRUE (device->readSavedSettings (loaded));
        auto draft = loaded.image;
        edit (draft);
        SoundSlots sounds;
        // Every slot is offered as custom with the device's own samples, so the draft differs from
        // the device in no sound unless a test changes draftSounds.
        for (int s = 0; s < 4; ++s)
            sounds[(size_t) s] = slotWith (spec.sounds[(size_t) s], SoundSlotStatus::custom);
        ApplyReview result;
        // An empty string means the review was built. Any other text fails the test here rather
        // than in the later apply.
        EXPECT_EQ (buildApplyReview (*device, shown, shown.deviceType, draft, sounds, result, {}, delay), "");
        return result;
    }

    WriteResult apply (const ApplyReview& r, const SoundTransfer& transfer = {})
    {
        // No cancel check is given, and each progress text is kept so the tests can check which
        // steps were reported.
        return applyReviewedSettings (*device, r, {}, [this] (const juce::String& t) { progress.add (t); }, transfer,
                                      recovery);
    }

    int recoveryFiles() const { return recovery.getNumberOfChildFiles (juce::File::findFiles, "*.pulz"); }

    UsbSim::DeviceSpec spec;
    UsbSim::DeviceId id = 0;
    // The new Uuid in the name gives each test its own folder, so counts of .pulz files see only
    // this test's backups.
    juce::File recovery = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("kestrin-apply-" + juce::Uuid().toDashedString());
    juce::StringArray progress;
};

TEST_F (ApplyJobsTest, TempoAloneIsWrittenAndTheDeviceRestarts)
{
    const auto r = review ([] (SettingsImage& d) { SettingsImage::set (d, Param::tempo, 0x6478); });
    // A tempo edit alone does not set hasChanges, yet the apply below still writes it and asks for
    // a restart.
    EXPECT_FALSE (r.hasChanges);

    const auto result = apply (r);
    EXPECT_TRUE (result.ok);
    EXPECT_TRUE (result.restartRequested);
    EXPECT_EQ (result.message, "Settings applied. Restart requested.");
    // Only page 0 is written, so the tempo reaches the device without rewriting any other page.
    EXPECT_EQ (writtenPages(), std::vector<int> { 0 });
    EXPECT_EQ (SettingsImage::get (storedImage (id), Param::tempo), 0x6478);
    EXPECT_EQ (recoveryFiles(), 1) << "a recovery backup comes before every write";
    EXPECT_EQ (progress, juce::StringArray ({ "Saving settings..." }));
}

TEST_F (ApplyJobsTest, RecoveryBackupHoldsWhatTheDeviceHadBeforeTheWrite)
{
    // The image is taken before the apply, so the backup must equal what the device held, not the
    // draft.
    const auto before = storedImage (id);
    apply (review ([] (SettingsImage& d) { SettingsImage::set (d, Param::brightness, 6); }));

    const auto files = recovery.findChildFiles (juce::File::findFiles, false, "Before apply *.pulz");
    ASSERT_EQ (files.size(), 1);
    SettingsImage read = before;
    DelayRequest delay;
    // Device type 16 is passed to the parse, and an empty result means the backup was read.
    ASSERT_EQ (parseSettingsBackup (files[0].loadFileAsString(), 16, false, read, nullptr, &delay), "");
    EXPECT_TRUE (read == before);
    EXPECT_EQ (SettingsImage::get (storedImage (id), Param::brightness), 6);
}

TEST_F (ApplyJobsTest, AValueChangedOnTheDeviceSinceTheReviewStopsBeforeAnything)
{
    const auto r = review ([] (SettingsImage& d) { SettingsImage::set (d, Param::brightness, 6); });
    // The device changes after the review. Clearing the transcript leaves only the apply's own
    // traffic for writtenPages.
    UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& d) { d.image[19] = 2; }); // mute mode changed on the device
    UsbSim::clearTranscript();

    const auto result = apply (r);
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, changedAfterReview);
    // No page and no backup: the check against the review happens before the backup and before any
    // write.
    EXPECT_TRUE (writtenPages().empty());
    EXPECT_EQ (recoveryFiles(), 0);
}

TEST_F (ApplyJobsTest, ATempoTurnedOnTheDeviceSinceTheReviewIsOverwritten)
{
    const auto r = review ([] (SettingsImage& d) { SettingsImage::set (d, Param::brightness, 6); });
    // Only the tempo changes on the device. Unlike the mute mode change above, this does not stop
    // the apply, and the draft's tempo 0x0078 is written over it.
    UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& d) { d.image[14] = 0x50; });

    const auto result = apply (r);
    EXPECT_TRUE (result.ok) << result.message;
    EXPECT_EQ (SettingsImage::get (storedImage (id), Param::tempo), 0x0078);
}

TEST_F (ApplyJobsTest, AFailedWriteNamesTheRecoveryBackup)
{
    const auto r = review ([] (SettingsImage& d) {
        SettingsImage::set (d, Param::brightness, 6);   // page 0
        SettingsImage::set (d, Param::pedalType, 1);    // page 1
    });
    // The first page is written, the second is refused with a CRC rejection.
    UsbSim::overrideAnswer (0x00000150, 50);

    const auto result = apply (r);
    EXPECT_FALSE (result.ok);
    EXPECT_TRUE (result.message.startsWith ("Some settings were saved. The Pulz rejected the page CRC. Recovery backup: "))
        << result.message;
    // The message ends with the backup's path, which is cut out here and checked on disk.
    const auto path = result.message.fromFirstOccurrenceOf ("Recovery backup: ", false, false);
    EXPECT_TRUE (juce::File (path).existsAsFile());
}

TEST_F (ApplyJobsTest, AnUnwritableRecoveryFolderStopsTheApply)
{
    const auto r = review ([] (SettingsImage& d) { SettingsImage::set (d, Param::brightness, 6); });
    // An empty File cannot hold a backup, so the apply must stop before writing any page.
    recovery = juce::File();
    UsbSim::clearTranscript();

    const auto result = apply (r);
    EXPECT_EQ (result.message, "Could not save the local recovery backup. Apply stopped.");
    EXPECT_TRUE (writtenPages().empty());
}

TEST_F (ApplyJobsTest, DifferingSoundsNeedTheSoundTransfer)
{
    auto r = review ([] (SettingsImage& d) { SettingsImage::set (d, Param::brightness, 6); });
    // Mask bit n stands for draftSounds[n], so bit 1 with slot 1 erased marks U.2 as differing.
    r.draftSounds[1] = SoundSlot::erased();
    r.soundMask = 2;

    // With no SoundTransfer given, the apply refuses and no settings page is written.
    const auto refused = apply (r);
    EXPECT_FALSE (refused.ok);
    EXPECT_TRUE (refused.message.startsWith ("Sound transfer stopped; settings were not written. "));
    EXPECT_TRUE (writtenPages().empty());

    std::uint32_t maskSeen = 0;
    // The transfer closes the handle and probes again, as a restart would. The apply then has to
    // carry on with the new generation rather than stop as if the device had changed.
    const SoundTransfer transfer = [&maskSeen] (ConfigDevice& d, const DeviceInfo&, int mode, const SoundSlots*,
                                                std::uint32_t mask, const CancelCheck&, const ProgressCallback&) {
        EXPECT_EQ (mode, soundTransferRestore);
        maskSeen = mask;
        DeviceInfo again;
        d.closeHandle(); // the transfer restarts the device: a new generation follows
        d.probeIdentity (again, false);
        return juce::String();
    };
    const auto result = apply (r, transfer);
    EXPECT_EQ (maskSeen, 2u);
    EXPECT_TRUE (result.ok) << result.message;
    // The sound message comes before the settings message.
    EXPECT_EQ (result.message, "Custom sounds applied. Settings applied. Restart requested.");
}

// Only a sound differs: the transfer restarts the device, so the message must not say no restart was needed,
// and the result carries the device as it came back.
TEST_F (ApplyJobsTest, SoundsAloneAreAppliedAndTheDeviceIsReturnedAsItCameBack)
{
    // No settings edit, so only the sound differs.
    auto r = review ([] (SettingsImage&) {});
    r.draftSounds[1] = SoundSlot::erased();
    r.soundMask = 2;
    const SoundTransfer restartAndReconnect = [] (ConfigDevice& d, const DeviceInfo&, int, const SoundSlots*,
                                                  std::uint32_t, const CancelCheck&, const ProgressCallback&)
    {
        DeviceInfo again;
        d.closeHandle();
        d.probeIdentity (again, false);
        return juce::String();
    };

    const auto result = apply (r, restartAndReconnect);
    EXPECT_TRUE (result.ok) << result.message;
    // No page was written, so no restart is requested beyond the one the transfer itself caused.
    EXPECT_FALSE (result.restartRequested);
    EXPECT_EQ (result.message, "Custom sounds applied. Saved values already match.");
    EXPECT_TRUE (writtenPages().empty());
    // The result carries the snapshot taken after the transfer's reconnect, not the one the review
    // was built from.
    EXPECT_NE (result.device.generation, r.device.generation);
    EXPECT_EQ (result.device.generation, device->getSnapshot().generation);
}

// The backup of an Apply that overwrites a custom sound reads the device's sounds first. When that read fails
// or is cancelled, the Apply stops with what happened, not with a disk failure, and nothing is written.
TEST_F (ApplyJobsTest, ASoundReadForTheBackupThatFailsOrIsCancelledStopsBeforeWriting)
{
    struct Case
    {
        const char* name;
        // Call 1 is the check before the backup, call 2 the one before the first chunk of U.1.
        std::function<bool (int call)> cancel;
        juce::String message;
    };
    // The fault is armed during the second cancel check, so the timeout hits the answer to U.1's
    // first chunk request.
    const auto timeOutFirstChunk = [] (int call)
    {
        if (call == 2)
            UsbSim::failTransfer (2, UsbSim::TransferFault::timeout); // the answer to the chunk request
        return false;
    };
    const std::vector<Case> cases{
        {"time-out", timeOutFirstChunk,
         "Could not read the complete sound from the Pulz. Reconnect and try again. Apply stopped."},
        {"cancel", [] (int call) { return call >= 2; }, "Apply cancelled before writing."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto r = review ([] (SettingsImage& d) { SettingsImage::set (d, Param::brightness, 6); });
        r.draftSounds[1] = SoundSlot::erased();
        r.soundMask = 2; // U.2 holds a custom sound
        int transfers = 0;
        const SoundTransfer counted = [&transfers] (ConfigDevice&, const DeviceInfo&, int, const SoundSlots*,
                                                    std::uint32_t, const CancelCheck&,
                                                    const ProgressCallback&)
        {
            ++transfers;
            return juce::String();
        };
        int calls = 0;
        UsbSim::clearTranscript();

        // The cancel check counts its calls and hands the count to the case, so each case picks
        // the point where the apply sees a cancel or a fault.
        const auto result = applyReviewedSettings (
            *device, r, [&] { return c.cancel (++calls); }, {}, counted, recovery);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.message, c.message);
        // Neither case reaches the sound transfer, a page write or a backup file.
        EXPECT_EQ (transfers, 0);
        EXPECT_TRUE (writtenPages().empty());
        EXPECT_EQ (recoveryFiles(), 0);
    }
}

// Overwriting a slot that holds a custom sound keeps that sound in the recovery backup; overwriting an empty
// slot needs no sounds there.
TEST_F (ApplyJobsTest, RecoveryBackupCarriesTheSoundsAnApplyOverwrites)
{
    // A transfer that does nothing and succeeds, so only the content of the backup is tested.
    const SoundTransfer succeed = [] (ConfigDevice&, const DeviceInfo&, int, const SoundSlots*, std::uint32_t,
                                      const CancelCheck&, const ProgressCallback&) { return juce::String(); };
    struct Case
    {
        std::uint32_t mask;
        bool withSounds;
    };
    for (const auto& c : { Case { 2, true }, Case { 1, false } }) // U.2 holds a custom sound, U.1 is empty
    {
        // Each case starts with an empty folder, so the single .pulz file found is this case's
        // backup.
        recovery.deleteRecursively();
        ASSERT_TRUE (recovery.createDirectory().wasOk());
        auto r = review ([] (SettingsImage&) {});
        r.soundMask = c.mask;
        // The erased slot follows the mask bit: index 1 for mask 2, index 0 for mask 1.
        r.draftSounds[c.mask == 2 ? 1 : 0] = SoundSlot::erased();
        apply (r, succeed);

        const auto files = recovery.findChildFiles (juce::File::findFiles, false, "*.pulz");
        ASSERT_EQ (files.size(), 1);
        const auto text = files[0].loadFileAsString();
        // A backup that carries sounds starts with "PulzConfig 2 ", and one without sounds does
        // not.
        EXPECT_EQ (text.startsWith ("PulzConfig 2 "), c.withSounds) << "mask " << (int) c.mask;
        if (! c.withSounds)
            continue;
        SettingsImage image = imageOf (spec);
        BackupSounds sounds;
        ASSERT_EQ (parseSettingsBackup (text, 16, false, image, &sounds, nullptr), "");
        // The U.2 samples read back from the backup must equal the device's ramp.
        EXPECT_TRUE (std::equal (spec.sounds[1].begin(), spec.sounds[1].end(), sounds.slots[1].samples.begin()));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Reset

TEST_F (ApplyJobsTest, FactoryResetKeepsTheLayoutAndResetsTheDelay)
{
    UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& d) {
        // Non-factory values in bytes 12, 21 and 26 to 28, plus a delay of -25, give the reset
        // something to write.
        d.image[12] = 6;
        d.image[21] = 0;
        d.image[26] = 0x78, d.image[27] = 0, d.image[28] = 0x23;
        d.setOut2Delay (-25);
    });
    const auto shown = poll();

    // false keeps the sounds; the deletion test below passes true to clear them instead.
    const auto result = resetConnectedDevice (*device, shown, false, {}, {}, {}, recovery);
    EXPECT_TRUE (result.ok) << result.message;
    EXPECT_EQ (result.message, "Settings and presets reset. Custom sounds were kept.");
    const auto stored = storedImage (id);
    // The layout stays 5, bytes 12 and 21 take the values the reset writes, no preset remains in
    // use, and the delay returns to 0. One recovery backup is written.
    EXPECT_EQ (stored.layout(), 5);
    EXPECT_EQ (stored.bytes[12], 2);
    EXPECT_EQ (stored.bytes[21], 1);
    EXPECT_EQ (SettingsImage::usedPresetCount (stored), 0);
    EXPECT_EQ (UsbSim::device (id).stored.out2Delay(), 0);
    EXPECT_EQ (recoveryFiles(), 1);
}

TEST_F (ApplyJobsTest, FactoryResetOfFactoryValuesWritesNothing)
{
    // A freshly plugged pulzII already matches what the reset would write, so nothing is written
    // and no restart is requested.
    const auto shown = poll();
    UsbSim::clearTranscript();
    const auto result = resetConnectedDevice (*device, shown, false, {}, {}, {}, recovery);
    EXPECT_TRUE (result.ok);
    EXPECT_FALSE (result.restartRequested);
    EXPECT_TRUE (writtenPages().empty());
}

TEST_F (ApplyJobsTest, ResetOfAnotherConnectionStops)
{
    auto shown = poll();
    // A generation the device no longer has stands for another connection, so the reset stops.
    shown.generation += 7;
    const auto result = resetConnectedDevice (*device, shown, false, {}, {}, {}, recovery);
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "The connected Pulz changed. Review the reset again.");
}

TEST_F (ApplyJobsTest, DeletingSoundsClearsAllFourSlotsWithoutARecoveryBackup)
{
    const auto shown = poll();
    int modeSeen = 0;
    std::uint32_t maskSeen = 0;
    // Clearing all sounds is passed no samples, hence the nullptr check.
    const SoundTransfer transfer = [&] (ConfigDevice&, const DeviceInfo&, int mode, const SoundSlots* sounds,
                                        std::uint32_t mask, const CancelCheck&, const ProgressCallback&) {
        modeSeen = mode;
        maskSeen = mask;
        EXPECT_EQ (sounds, nullptr);
        return juce::String();
    };
    const auto result = resetConnectedDevice (*device, shown, true, {}, {}, transfer, recovery);
    EXPECT_TRUE (result.ok);
    EXPECT_EQ (result.message, "All four custom sounds deleted. Settings and presets were kept.");
    EXPECT_EQ (modeSeen, soundTransferClearAll);
    // 15 sets all four slot bits. Deleting sounds leaves no recovery backup.
    EXPECT_EQ (maskSeen, 15u);
    EXPECT_EQ (recoveryFiles(), 0);

    // The same deletion with the current snapshot but no SoundTransfer is refused.
    const auto refused = resetConnectedDevice (*device, device->getSnapshot(), true, {}, {}, {}, recovery);
    EXPECT_FALSE (refused.ok);
}

} // namespace
} // namespace PulzConfig::DeviceTest
