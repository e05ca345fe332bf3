/*
 * Exercises transferCustomSounds against the simulated USB Pulz. Each test plugs a device whose
 * four slots hold known ramps and polls it to get the DeviceInfo the tool would have reviewed. It
 * then restores or clears slots and checks the stored sounds, the bootloader transcript, the
 * progress texts and how the device came back. The sleeper injected into ConfigDevice counts waits
 * and can change the bus at the first pause, and the last test runs the same transfer through
 * applyReviewedSettings.
 */
#include "device/DeviceTestSupport.h"

#include "firmware/CustomSoundTransfer.h"

#include <gtest/gtest.h>

namespace PulzConfig::DeviceTest
{
namespace
{
// Expected result and progress texts; the tests compare them exactly, so any wording change in the
// transfer must be made here too.
const juce::String invalidRequestText = "Choose a valid custom sound slot and a Pulz connected by USB.";
const juce::String connectionChangedText = "The device connection changed. Review the sound operation again.";
const juce::String notVerifiedText =
    "Could not verify the Pulz in sound upload mode. Reconnect it before trying again.";
const juce::String restartingUploadText = "Restarting in sound upload mode...";
const juce::String restartingNormalText = "Restarting and refreshing saved settings...";
// Appended after the count sentence, which already ends in a space, so the expected text holds two
// spaces.
const juce::String reconnectFailedText = " Could not verify the normal-mode reconnect.";

// Byte 1 of a record sent to the boot out endpoint holds the command; countBoot and
// programmedPages match it against these values.
constexpr std::uint8_t restartCommand = 0x01;
constexpr std::uint8_t programCommand = 0x37;
// Statuses the simulated bootloader is told to return through overrideBootStatus; 0xE6 shows up as
// R=0xe6 in the failure text.
constexpr std::uint32_t nothingStaged = 0xE6;
constexpr std::uint32_t unknownCommand = 0xE3;

// A Pulz in normal mode with a custom sound in every slot, shown to the tool as the poll saw it.
class CustomSoundTransferTest : public DeviceFixture
{
protected:
    // Every test starts with a Pulz II plugged; a test that needs another spec calls plug again,
    // which replaces this device.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        plug (UsbSim::pulzII());
    }

    void TearDown() override
    {
        // The recovery folder is removed whether or not a test created it; only the apply test
        // does.
        recovery.deleteRecursively();
        DeviceFixture::TearDown();
    }

    // Starts over with this device; firstPause runs when the transfer first waits for the bootloader.
    void plug (UsbSim::DeviceSpec spec, std::function<void()> firstPause = {})
    {
        // The old ConfigDevice is released before the simulated bus is reset, and a new one is
        // built for the newly plugged device.
        device.reset();
        UsbSim::reset();
        // Slot index s holds rampSamples(100 * s), so U.1 to U.4 start as ramps 0, 100, 200 and
        // 300, which tests compare untouched slots against.
        for (std::size_t s = 0; s < spec.sounds.size(); ++s)
            spec.sounds[s] = rampSamples (100 * (int)s);
        id = UsbSim::plugNormal (spec);
        device = std::make_unique<ConfigDevice>();
        // The sleeper keeps the last duration and a count of waits; firstPause runs on the wait
        // that brings the count to 1.
        device->setSleeper (
            [this, firstPause] (int ms)
            {
                lastSleepMs = ms;
                if (++sleeps == 1 && firstPause)
                    firstPause();
            });
        // expected is the snapshot passed to the transfer as the reviewed device, and sleeps is
        // zeroed afterwards so only the transfer's waits are counted.
        expected = poll();
        sleeps = 0;
    }

    juce::String transfer (int mode, const SoundSlots* sounds, std::uint32_t mask,
                           const CancelCheck& cancel = {})
    {
        // Each progress text is added to progress before onProgress runs, so a hook or a cancel
        // check already sees the newest text.
        return transferCustomSounds (*device, expected, mode, sounds, mask, cancel,
                                     [this] (const juce::String& text)
                                     {
                                         progress.add (text);
                                         if (onProgress)
                                             onProgress (text);
                                     });
    }

    // The device's sounds with slot s (1 to 4) replaced by a new pattern wherever bit s - 1 of mask is set.
    SoundSlots soundsChangedIn (std::uint32_t mask) const
    {
        SoundSlots sounds;
        const auto stored = UsbSim::device (id).stored.sounds;
        // With mask 2 only bit 1 is set, so index 1 (U.2) gets newSamples(1) and the others copy
        // what is stored; every slot is marked custom.
        for (std::size_t s = 0; s < sounds.size(); ++s)
            sounds[s] =
                slotWith ((mask >> s & 1u) != 0 ? newSamples (s) : stored[s], SoundSlotStatus::custom);
        return sounds;
    }

    static UsbSim::SoundSamples newSamples (std::size_t slotIndex)
    {
        // Ramps 5000, 5007, 5014 and 5021 never equal the stored ramps 0 to 300, so a changed slot
        // is always distinguishable.
        return rampSamples (5000 + 7 * (int)slotIndex);
    }
    UsbSim::SoundSamples storedSlot (int slot) const
    {
        // Slots are numbered 1 to 4, so slot 2 reads index 1.
        return UsbSim::device (id).stored.sounds[(std::size_t)slot - 1];
    }
    UsbSim::Mode mode() const { return UsbSim::device (id).mode; }

    static int countBoot (std::uint8_t command)
    {
        int count = 0;
        // Records shorter than four bytes are skipped before byte 1 is read.
        for (const auto& record : UsbSim::transcript())
            if (record.endpoint == UsbSim::bootOutEndpoint && record.bytes.size() >= 4 &&
                record.bytes[1] == command)
                ++count;
        return count;
    }

    static std::vector<std::uint32_t> programmedPages()
    {
        std::vector<std::uint32_t> pages;
        for (const auto& record : UsbSim::transcript())
            if (record.endpoint == UsbSim::bootOutEndpoint && record.bytes.size() >= 4 &&
                record.bytes[1] == programCommand)
                pages.push_back (record.word (1));
        return pages;
    }

    static juce::StringArray pageTexts (int slot)
    {
        juce::StringArray texts;
        // One progress line per page, eight pages per slot, in order.
        for (int page = 1; page <= 8; ++page)
            texts.add ("U." + juce::String (slot) + "  |  " + juce::String (page) + " of 8 pages");
        return texts;
    }

    UsbSim::DeviceId id = 0;
    DeviceInfo expected;
    juce::StringArray progress;
    std::function<void (const juce::String&)> onProgress;
    // A unique folder per fixture, so tests never share recovery files.
    juce::File recovery = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("kestrin-sounds-" + juce::Uuid().toDashedString());
};

// ---------------------------------------------------------------------------------------------------------
// Complete transfers

TEST_F (CustomSoundTransferTest, RestoringOnlyU2WritesThatSlotAndBringsTheSameDeviceBack)
{
    const auto sounds = soundsChangedIn (2);
    // An empty string means the transfer succeeded.
    EXPECT_EQ (transfer (soundTransferRestore, &sounds, 2), "");

    EXPECT_EQ (storedSlot (2), newSamples (1));
    for (int slot : {1, 3, 4})
        EXPECT_EQ (storedSlot (slot), rampSamples (100 * (slot - 1))) << slot;
    // Only U.2's eight pages are programmed; the other slots are left alone, not rewritten with
    // their old data.
    EXPECT_EQ (programmedPages(), (std::vector<std::uint32_t>{104, 105, 106, 107, 108, 109, 110, 111}));

    juce::StringArray texts{restartingUploadText};
    texts.addArray (pageTexts (2));
    texts.add (restartingNormalText);
    // Progress is the restart to upload mode, U.2's eight pages, then the restart to normal mode,
    // with nothing else in between.
    EXPECT_EQ (progress, texts);

    EXPECT_EQ (mode(), UsbSim::Mode::normal);
    EXPECT_FALSE (device->getBootLink().isOpen());
    EXPECT_TRUE (device->getConfigLink().isOpen()) << "the same device was read again";
    EXPECT_NE (device->getSnapshot().generation, 0u);
    EXPECT_NE (device->getSnapshot().generation, expected.generation) << "a restart is a new connection";
    // The last wait, while the device comes back, lasted 200 ms.
    EXPECT_EQ (lastSleepMs, 200);
}

TEST_F (CustomSoundTransferTest, DeletingAllSoundsLeavesFourEmptySlots)
{
    EXPECT_EQ (transfer (soundTransferClearAll, nullptr, 0x0F), "");
    EXPECT_EQ (UsbSim::device (id).stored.sounds, UsbSim::emptySounds());
    // Clearing all four slots programs 4 * 8 = 32 pages.
    EXPECT_EQ (programmedPages().size(), 32u);
    EXPECT_TRUE (progress.contains ("U.1  |  1 of 8 pages"));
    EXPECT_TRUE (progress.contains ("U.4  |  8 of 8 pages"));

    for (int slot = 1; slot <= 4; ++slot)
    {
        SoundSlot read;
        EXPECT_EQ (device->readCustomSound (device->getSnapshot(), slot, read, {}), "");
        EXPECT_EQ (read.status, SoundSlotStatus::empty) << slot;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Proving the bootloader is the same device

TEST_F (CustomSoundTransferTest, OnlyTheExpectedDevicesBootloaderIsWritten)
{
    auto pulzWithoutSerial = UsbSim::pulzII();
    pulzWithoutSerial.serialNumber.clear();
    auto quartavelWithoutSerial = UsbSim::quartavel();
    quartavelWithoutSerial.serialNumber.clear();
    auto secondBootloader = UsbSim::pulzII();
    secondBootloader.serialNumber = "PZ2-009999";
    secondBootloader.portNumbers = {2};

    struct Case
    {
        const char* name;
        UsbSim::DeviceSpec spec;
        std::function<void (UsbSim::DeviceId)> atFirstPause;
        bool accepted;
    };
    // Each case changes the device or the bus; accepted says whether the bootloader counts as the
    // expected device. A missing serial number is refused for a Pulz II but accepted for a
    // Quartavel.
    const std::vector<Case> cases{
        {"Pulz II without serial number", pulzWithoutSerial, {}, false},
        {"Quartavel without serial number", quartavelWithoutSerial, {}, true},
        {"another firmware in the bootloader", UsbSim::pulzII(),
         [] (UsbSim::DeviceId d)
         { UsbSim::editDevice (d, [] (UsbSim::DeviceSpec& s) { s.firmwareCode = 0x0306; }); },
         false},
        {"a second bootloader on the bus", UsbSim::pulzII(),
         [secondBootloader] (UsbSim::DeviceId) { UsbSim::plugBootloader (secondBootloader); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case plugs afresh; the pause hook edits the device or adds a second bootloader
        // after the restart to upload mode is requested but before the bootloader is checked.
        plug (c.spec,
              [this, &c]
              {
                  if (c.atFirstPause)
                      c.atFirstPause (id);
              });
        const auto sounds = soundsChangedIn (1);
        EXPECT_EQ (transfer (soundTransferRestore, &sounds, 1), c.accepted ? "" : notVerifiedText);

        EXPECT_EQ (storedSlot (1), c.accepted ? newSamples (0) : rampSamples (0));
        // A rejected bootloader receives no restart command, so the device stays in bootloader
        // mode.
        EXPECT_EQ (countBoot (restartCommand), c.accepted ? 1 : 0);
        EXPECT_EQ (mode(), c.accepted ? UsbSim::Mode::normal : UsbSim::Mode::bootloader)
            << "a device that was not verified stays in its bootloader";
        EXPECT_FALSE (device->getBootLink().isOpen());
    }
}

TEST_F (CustomSoundTransferTest, ABootloaderThatNeverAppearsIsGivenThirtyTries)
{
    auto slow = UsbSim::pulzII();
    // The bootloader appears too late for the transfer's waits, so it gives up without writing.
    slow.reenumerationDelay = 1000;
    plug (slow);
    const auto sounds = soundsChangedIn (1);
    EXPECT_EQ (transfer (soundTransferRestore, &sounds, 1), notVerifiedText);
    // Thirty waits of 200 ms each, then the not-verified text.
    EXPECT_EQ (sleeps, 30);
    EXPECT_EQ (lastSleepMs, 200);
    EXPECT_EQ (storedSlot (1), rampSamples (0));
}

// ---------------------------------------------------------------------------------------------------------
// Failures and what the text says about the device

TEST_F (CustomSoundTransferTest, NothingHappensWhenTheRequestOrTheDeviceIsNotTheReviewedOne)
{
    const auto sounds = soundsChangedIn (2);
    struct Case
    {
        const char* name;
        std::function<void (DeviceInfo&)> edit;
        const SoundSlots* sounds;
        std::uint32_t mask;
        bool cancelled;
        juce::String text;
    };
    // Each case breaks one precondition: no port path, restore with null sounds, a mask with only
    // bit 4 set (no slot 1 to 4), a generation that differs from the device's, or a cancel check
    // that is already true.
    const std::vector<Case> cases{
        {"no port path", [] (DeviceInfo& e) { e.portPath.clear(); }, &sounds, 2, false, invalidRequestText},
        {"restore without sounds", {}, nullptr, 2, false, invalidRequestText},
        {"restore without a slot", {}, &sounds, 0x10, false, invalidRequestText},
        {"another connection", [] (DeviceInfo& e) { ++e.generation; }, &sounds, 2, false,
         connectionChangedText},
        {"cancelled", {}, &sounds, 2, true, "Sound operation cancelled."},
    };
    // Cases edit expected, so it is restored from this copy before each one.
    const auto shown = expected;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UsbSim::clearTranscript();
        expected = shown;
        if (c.edit)
            c.edit (expected);
        EXPECT_EQ (transfer (soundTransferRestore, c.sounds, c.mask, [&c] { return c.cancelled; }), c.text);
        // Command 0x31, whose answer the next test overrides to refuse the restart, is never sent.
        EXPECT_EQ (countSent (0x31), 0);
        EXPECT_EQ (mode(), UsbSim::Mode::normal);
        // progress is never cleared between cases, so this also proves no earlier case produced
        // any text.
        EXPECT_TRUE (progress.isEmpty());
    }
}

TEST_F (CustomSoundTransferTest, AnUnacknowledgedRestartWritesNothing)
{
    // The answer to command 0x31 is overridden so the device does not acknowledge the restart to
    // sound upload mode.
    UsbSim::overrideAnswer (0x31, 17, 1);
    const auto sounds = soundsChangedIn (1);
    EXPECT_EQ (transfer (soundTransferRestore, &sounds, 1),
               "The Pulz did not acknowledge the restart to sound upload mode.");
    EXPECT_EQ (device->getSnapshot().generation, 0u);
    // No wait happens, because the transfer stops before waiting for a bootloader.
    EXPECT_EQ (sleeps, 0);
    EXPECT_TRUE (programmedPages().empty());
}

TEST_F (CustomSoundTransferTest, AFailedU3AfterU1AndU2SaysTwoWereRestoredOnceTheDeviceIsBack)
{
    onProgress = [] (const juce::String& text)
    {
        // Once U.2's last page is reported, every later program command gets nothingStaged, so
        // page 112 (U.3's first page) fails.
        if (text == "U.2  |  8 of 8 pages")
            UsbSim::overrideBootStatus (programCommand, nothingStaged);
    };
    const auto sounds = soundsChangedIn (0x0F);
    EXPECT_EQ (
        transfer (soundTransferRestore, &sounds, 0x0F),
        "2 of 4 custom sound slots restored. Sound page 112 may be incomplete. Unexpected response from the "
        "device (support info:  C=0x37 R=0xe6)");

    EXPECT_EQ (storedSlot (1), newSamples (0));
    EXPECT_EQ (storedSlot (2), newSamples (1));
    // U.4 keeps its original ramp 300.
    EXPECT_EQ (storedSlot (4), rampSamples (300)) << "the slots after the failure are not touched";
    EXPECT_FALSE (progress.contains ("U.4  |  1 of 8 pages"));
    // Even after the failure the device is restarted to normal mode, and that is the last progress
    // text.
    EXPECT_EQ (progress[progress.size() - 1], restartingNormalText);
    EXPECT_EQ (mode(), UsbSim::Mode::normal);
    EXPECT_NE (device->getSnapshot().generation, 0u) << "the device came back and was recognised";
}

TEST_F (CustomSoundTransferTest, ACancelBetweenPagesStillRestartsTheDevice)
{
    const auto sounds = soundsChangedIn (0x0F);
    // The cancel check turns true after the second page of U.1 is reported, so the transfer stops
    // before page 98.
    EXPECT_EQ (transfer (soundTransferRestore, &sounds, 0x0F,
                         [this] { return progress.contains ("U.1  |  2 of 8 pages"); }),
               "0 of 4 custom sound slots restored. Custom sound transfer stopped between pages.");
    // U.1 is incomplete after two pages, so the text says 0 slots were restored.
    EXPECT_EQ (programmedPages(), (std::vector<std::uint32_t>{96, 97}));
    EXPECT_EQ (mode(), UsbSim::Mode::normal);
    EXPECT_NE (device->getSnapshot().generation, 0u);
}

TEST_F (CustomSoundTransferTest, AnUnconfirmedBootloaderRestartIsNotWaitedFor)
{
    // The bootloader answers the restart command with unknownCommand, so the clear finishes but
    // the return to normal mode is never confirmed.
    UsbSim::overrideBootStatus (restartCommand, unknownCommand);
    EXPECT_EQ (transfer (soundTransferClearAll, nullptr, 0x0F),
               juce::String ("4 of 4 custom sound slots cleared. ") + reconnectFailedText);
    // No wait for the normal-mode reconnect follows the unconfirmed restart.
    EXPECT_EQ (sleeps, 1) << "only the wait for the bootloader";
    EXPECT_EQ (device->getSnapshot().generation, 0u);
    EXPECT_FALSE (device->getBootLink().isOpen());
}

TEST_F (CustomSoundTransferTest, ADifferentDeviceComingBackIsReported)
{
    // The device re-enumerates with another serial number after the restart to normal mode.
    int pauses = 0;
    // This sleeper replaces the fixture's one, so sleeps and lastSleepMs are not updated here.
    device->setSleeper (
        [this, &pauses] (int)
        {
            // The first pause is the wait for the bootloader and the second is the wait after the
            // restart to normal mode, so only the device that comes back has the new serial
            // number.
            if (++pauses == 2)
                UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& s) { s.serialNumber = "PZ2-000001"; });
        });
    const auto sounds = soundsChangedIn (4);
    EXPECT_EQ (transfer (soundTransferRestore, &sounds, 4),
               juce::String ("1 of 4 custom sound slots restored. ") + reconnectFailedText);
    // The slot was written, yet the snapshot stays cleared because the returning device is not the
    // same Pulz.
    EXPECT_EQ (device->getLastError(), "Could not verify the same Pulz after restart.");
    EXPECT_EQ (device->getSnapshot().generation, 0u);
    EXPECT_EQ (storedSlot (3), newSamples (2));
}

// ---------------------------------------------------------------------------------------------------------
// Apply Changes with the real transfer

TEST_F (CustomSoundTransferTest, ApplyWritesAChangedU2AndChangedSettings)
{
    DeviceInfo loaded;
    // The draft starts from the saved settings and changes only brightness, so the review holds
    // one setting change and one sound slot.
    ASSERT_TRUE (device->readSavedSettings (loaded));
    auto draft = loaded.image;
    SettingsImage::set (draft, Param::brightness, 6);
    ApplyReview review;
    ASSERT_EQ (
        buildApplyReview (*device, expected, expected.deviceType, draft, soundsChangedIn (2), review, {}, {}),
        "");
    // The review marks only U.2 as changed, matching soundsChangedIn(2).
    ASSERT_EQ (review.soundMask, 2u);
    // The recovery folder must exist before applyReviewedSettings is given it.
    ASSERT_TRUE (recovery.createDirectory().wasOk());

    const auto result = applyReviewedSettings (
        *device, review, {}, [this] (const juce::String& text) { progress.add (text); }, transferCustomSounds,
        recovery);

    EXPECT_TRUE (result.ok);
    EXPECT_TRUE (result.restartRequested);
    EXPECT_EQ (result.message, "Custom sounds applied. Settings applied. Restart requested.");
    EXPECT_EQ (storedSlot (2), newSamples (1));
    EXPECT_EQ (SettingsImage::get (storedImage (id), Param::brightness), 6);
    // The sounds are transferred first and the settings are saved last.
    EXPECT_EQ (progress[0], restartingUploadText);
    EXPECT_EQ (progress[progress.size() - 1], "Saving settings...");
}

} // namespace
} // namespace PulzConfig::DeviceTest
