/*
 * Tests the device jobs against the simulated USB device: loading settings and sounds, building an
 * apply review, and deciding whether a fresh read still matches a reviewed device. The fixture
 * plugs a simulated device and polls it, so `shown` holds the identity the window would display,
 * then clears the transcript so checks on sent transfers see only the job's own traffic. Load
 * tests read the returned snapshot's error text, generation, image, delay and per-slot statuses.
 * Review tests edit a draft copy of the plugged device's image and sounds before calling
 * buildApplyReview. The match test changes one field of a reviewed DeviceInfo at a time.
 */
#include "device/DeviceTestSupport.h"

#include "device/DeviceJobs.h"

using namespace PulzConfig;
using namespace PulzConfig::DeviceTest;

namespace
{
// Error texts the jobs return; tests compare them exactly, so any wording change must be made here
// too.
const juce::String newerText = "This Pulz requires a newer version of the Kestrin Config Tool.";
const juce::String loadChangedText = "The connected Pulz or saved-settings format changed.";
const juce::String reviewChangedText =
    "The connection or settings format changed. Check the connected Pulz and try again.";
const juce::String unreadableText =
    "This firmware cannot read stored sounds. Use Upgrade firmware in this tool.";
const juce::String incompleteText =
    "Could not read the complete sound from the Pulz. Reconnect and try again.";

class DeviceJobsTest : public DeviceFixture
{
protected:
    // Plugs the device and polls it, as the main window does before it posts a job.
    void plugAndPoll (const UsbSim::DeviceSpec& spec)
    {
        // The id is kept so tests can replug this same device into another port.
        id = UsbSim::plugNormal (spec);
        shown = poll();
        // Clearing after the poll keeps the poll's transfers out of anySoundChunkSent and
        // countSent.
        UsbSim::clearTranscript();
    }

    // `shown` is the identity the load must still find; a mismatch yields loadChangedText or
    // newerText.
    DeviceSnapshot load() { return loadDevice (*device, shown, {}); }

    UsbSim::DeviceId id = 0;
    DeviceInfo shown;
};

// ---------------------------------------------------------------------------------------------------------
// Load

struct LoadCase
{
    const char* name;
    UsbSim::DeviceSpec spec;
    std::uint8_t layout;
    bool delaySupported;
};

// The spec is taken by value, so the preset returned by UsbSim::pulzII() stays unchanged.
UsbSim::DeviceSpec withLayout (UsbSim::DeviceSpec spec, std::uint8_t layout)
{
    spec.setLayout (layout);
    return spec;
}

TEST_F (DeviceJobsTest, LoadReadsSettingsAndAllFourSounds)
{
    // The plain Pulz II case expects layout 5 with delay support; layout 4 and the Quartavel
    // expect no delay support.
    const LoadCase cases[]{
        {"Pulz II, layout 4", withLayout (UsbSim::pulzII(), 4), 4, false},
        {"Pulz II, layout 5", UsbSim::pulzII(), 5, true},
        {"Quartavel", UsbSim::quartavel(), 4, false},
    };
    // Taken by copy because the body writes sounds, image and delay into the spec.
    for (auto c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a fresh simulator, so no handle or transcript carries over.
        UsbSim::reset();
        // Slot contents pick the expected statuses: U.1 and U.4 ramps give custom, U.2 all zeros
        // gives silent, and untouched U.3 gives empty.
        c.spec.sounds[0] = rampSamples (1);
        c.spec.sounds[1].fill (0);
        c.spec.sounds[3] = rampSamples (4);
        c.spec.image[30] = 0x78; // a first preset
        c.spec.setOut2Delay (-50);
        plugAndPoll (c.spec);

        const auto result = load();
        EXPECT_EQ (result.errorText, "");
        EXPECT_EQ (result.device.generation, shown.generation);
        EXPECT_EQ (result.device.deviceType, c.spec.deviceType);
        EXPECT_EQ (result.device.image, imageOf (c.spec));
        EXPECT_EQ (result.device.image.layout(), c.layout);
        EXPECT_EQ (result.device.delaySupported, c.delaySupported);
        // The -50 written into the spec is read back only when delay is supported; otherwise the
        // snapshot holds 0.
        EXPECT_EQ (result.device.out2Delay, c.delaySupported ? -50 : 0);

        const SoundSlotStatus statuses[]{SoundSlotStatus::custom, SoundSlotStatus::silent,
                                         SoundSlotStatus::empty, SoundSlotStatus::custom};
        for (int s = 0; s < 4; ++s)
        {
            EXPECT_EQ (result.sounds[(size_t)s].status, statuses[s]) << "U." << s + 1;
            EXPECT_TRUE (std::equal (result.sounds[(size_t)s].samples.begin(),
                                     result.sounds[(size_t)s].samples.end(),
                                     c.spec.sounds[(size_t)s].begin()));
        }
        EXPECT_FALSE (device->getConfigLink().isOpen()); // the closing probe closes the link
        EXPECT_EQ (UsbSim::counters().openHandles, 0);
    }
}

TEST_F (DeviceJobsTest, LoadOfNewerLayoutReadsNoSound)
{
    // Layout 7 is newer than the tool accepts, so the load stops before any sound chunk and all
    // four slots stay notRead.
    plugAndPoll (withLayout (UsbSim::pulzII(), 7));
    const auto result = load();
    EXPECT_EQ (result.errorText, newerText);
    EXPECT_FALSE (anySoundChunkSent());
    for (const auto& slot : result.sounds)
        EXPECT_EQ (slot.status, SoundSlotStatus::notRead);
}

TEST_F (DeviceJobsTest, LoadOfIncompatibleLayout)
{
    // Layout 3 is treated as changed rather than newer.
    plugAndPoll (withLayout (UsbSim::pulzII(), 3));
    EXPECT_EQ (load().errorText, loadChangedText);
    EXPECT_FALSE (anySoundChunkSent());
}

TEST_F (DeviceJobsTest, LoadAfterReplugIntoAnotherPort)
{
    plugAndPoll (UsbSim::pulzII());
    // After a replug the load sees another generation than `shown` and refuses before reading
    // sounds.
    UsbSim::replug (id, 1, {2});
    const auto result = load();
    EXPECT_EQ (result.errorText, loadChangedText);
    EXPECT_NE (result.device.generation, shown.generation);
    EXPECT_FALSE (anySoundChunkSent());
}

TEST_F (DeviceJobsTest, LoadStopsAtSlotWhoseFirmwareCannotReadSounds)
{
    auto spec = UsbSim::pulzII();
    spec.sounds[0] = rampSamples (2);
    plugAndPoll (spec);
    UsbSim::overrideAnswer (0x60 + 2 * 0x100, 32, 1); // first chunk of U.2

    // U.1 reads fully as custom, U.2 comes back unsupported, and the load stops there, leaving U.3
    // and U.4 notRead.
    const auto result = load();
    EXPECT_EQ (result.errorText, unreadableText);
    EXPECT_EQ (result.sounds[0].status, SoundSlotStatus::custom);
    EXPECT_EQ (result.sounds[1].status, SoundSlotStatus::unsupported);
    EXPECT_EQ (result.sounds[2].status, SoundSlotStatus::notRead);
    EXPECT_EQ (result.sounds[3].status, SoundSlotStatus::notRead);
    EXPECT_EQ (countSent (0x60 + 3 * 0x100), 0);
}

TEST_F (DeviceJobsTest, LoadStopsAtSlotThatRefusesAChunk)
{
    plugAndPoll (UsbSim::pulzII());
    // A refused chunk inside U.3 marks that slot readFailed and stops the load, so U.4 is never
    // read.
    UsbSim::overrideAnswer (0x60 + 3 * 0x100 + 100 * 0x10000, 17, 1);

    const auto result = load();
    EXPECT_EQ (result.errorText, incompleteText);
    EXPECT_EQ (result.sounds[1].status, SoundSlotStatus::empty);
    EXPECT_EQ (result.sounds[2].status, SoundSlotStatus::readFailed);
    EXPECT_EQ (result.sounds[3].status, SoundSlotStatus::notRead);
    // After this failed load the device's own snapshot reports generation 0.
    EXPECT_EQ (device->getSnapshot().generation, 0u);
}

TEST_F (DeviceJobsTest, LoadNoticesDeviceLostBeforeTheClosingProbe)
{
    plugAndPoll (UsbSim::pulzII());
    // identity, pages 1 and 11, the query and ten pages (28 transfers), then 512 chunks of two transfers
    UsbSim::failTransfer (28 + 1024 + 1, UsbSim::TransferFault::unplug);
    const auto result = load();
    EXPECT_EQ (result.errorText, "The device connection changed while loading. Your edits were kept.");
}

// ---------------------------------------------------------------------------------------------------------
// Apply review

class ReviewTest : public DeviceJobsTest
{
protected:
    // Every review test starts from a Pulz II with a custom U.3 and an Out 2 delay of 120.
    void SetUp() override
    {
        DeviceJobsTest::SetUp();
        auto spec = UsbSim::pulzII();
        spec.sounds[2] = rampSamples (5);
        spec.setOut2Delay (120);
        plug (spec);
    }

    void plug (const UsbSim::DeviceSpec& spec)
    {
        // The open link is closed before the simulator is reset, so the next plug starts with no
        // handle left.
        device->closeHandle();
        UsbSim::reset();
        plugAndPoll (spec);
        draft = imageOf (spec);
        for (int s = 0; s < 4; ++s)
            draftSounds[(size_t)s] = slotWith (spec.sounds[(size_t)s], SoundSlotStatus::notRead);
        // A fresh review each time keeps results from an earlier build out of the next one.
        review = ApplyReview();
    }

    // Type 16 is the Pulz II device type used throughout; an empty DelayRequest asks for no delay
    // write.
    juce::String build (DelayRequest delay = {}, std::uint16_t type = 16)
    {
        return buildApplyReview (*device, shown, type, draft, draftSounds, review, {}, delay);
    }

    SettingsImage draft;
    SoundSlots draftSounds;
    ApplyReview review;
};

TEST_F (ReviewTest, OnlyTempoDiffers)
{
    draft.bytes[14] = 0x2C; // 300.00 BPM
    draft.bytes[15] = 0x01;
    // A delay of 120 equals the device's, and tempo alone is not a change, yet the target still
    // carries the new tempo.
    EXPECT_EQ (build ({120, true}), "");
    EXPECT_FALSE (review.hasChanges);
    EXPECT_EQ (review.soundMask, 0u);
    EXPECT_EQ (review.target.bytes[14], 0x2C);
    EXPECT_EQ (review.device.generation, shown.generation);
    EXPECT_TRUE (review.delay.present);
}

TEST_F (ReviewTest, ChangedSettingOrDelayIsAChange)
{
    draft.bytes[2] = 0x03;
    EXPECT_EQ (build(), "");
    EXPECT_TRUE (review.hasChanges);

    // Resetting the draft to the device image leaves the delay, -120 against 120, as the only
    // difference.
    draft = review.device.image;
    EXPECT_EQ (build ({-120, true}), "");
    EXPECT_TRUE (review.hasChanges);
    EXPECT_EQ (review.soundMask, 0u);
}

TEST_F (ReviewTest, DraftForOtherModel)
{
    EXPECT_EQ (build ({}, 1), "These settings are for a different Pulz model.");
}

TEST_F (ReviewTest, DelayOutOfRange)
{
    // 1000 lies outside the allowed range, and the device here supports delay, so the review is
    // refused.
    EXPECT_EQ (build ({1000, true}), "MIDI Out 2 delay must be between -99.9 and +99.9 ms.");

    for (std::uint8_t layout : {5, 4})
    {
        SCOPED_TRACE ((int)layout);
        auto spec = UsbSim::pulzII();
        spec.setLayout (layout);
        spec.delaySupported = false;
        plug (spec);
        // On layouts 5 and 4 without delay support the out-of-range request is dropped, not
        // reported.
        EXPECT_EQ (build ({1000, true}), ""); // a device without the delay setting drops it
        EXPECT_FALSE (review.delay.present);
        EXPECT_FALSE (review.hasChanges);
    }
}

TEST_F (ReviewTest, SoundMaskComparesSamplesNotStatus)
{
    draftSounds[2].status = SoundSlotStatus::silent; // U.3: same samples, another status
    EXPECT_EQ (build(), "");
    EXPECT_EQ (review.soundMask, 0u);
    EXPECT_FALSE (review.hasChanges);

    draftSounds[1].samples[4095] = 0; // U.2: one sample differs
    EXPECT_EQ (build(), "");
    // Bit 1 stands for U.2; soundMask sets one bit per slot whose samples differ.
    EXPECT_EQ (review.soundMask, 0x2u);
    EXPECT_TRUE (review.hasChanges);
    EXPECT_EQ (review.draftSounds[1].samples[4095], 0);
}

TEST_F (ReviewTest, ReviewOfChangedDevice)
{
    // A replug gives the review text, which differs from the load's changed text; layout 6 then
    // counts as newer.
    UsbSim::replug (id, 1, {3});
    EXPECT_EQ (build(), reviewChangedText);

    auto spec = UsbSim::pulzII();
    spec.setLayout (6);
    plug (spec);
    EXPECT_EQ (build(), newerText);
}

TEST_F (ReviewTest, DraftValueTheDeviceCannotUse)
{
    // 20.00 BPM is a value this Pulz cannot use, so the review fails before comparing anything.
    draft.bytes[14] = 0x14; // 20.00 BPM
    draft.bytes[15] = 0x00;
    EXPECT_EQ (build(), "These settings include a value or preset this Pulz cannot use.");
}

// ---------------------------------------------------------------------------------------------------------
// Same device as reviewed

struct MatchCase
{
    const char* name;
    std::function<void (DeviceInfo&)> change;
    bool delayPresent;
    bool matches;
};

TEST (MatchesReviewedDevice, AcceptsOnlyATempoChange)
{
    DeviceInfo reviewed;
    reviewed.image = TestSupport::imageWithPresets ({TestSupport::presetA});
    reviewed.image.bytes[25] = 5;
    reviewed.deviceType = 16;
    reviewed.firmwareCode = 0x0305;
    reviewed.generation = 3;
    reviewed.out2Delay = 70;
    reviewed.delaySupported = true;

    const MatchCase cases[]{
        {"unchanged", [] (DeviceInfo&) {}, true, true},
        {"tempo changed",
         [] (DeviceInfo& d)
         {
             d.image.bytes[14] = 0x90;
             d.image.bytes[15] = 0x01;
         },
         true, true},
        {"preset changed", [] (DeviceInfo& d) { d.image.bytes[26] = 0x79; }, false, false},
        {"setting changed", [] (DeviceInfo& d) { d.image.bytes[3] = 0x05; }, false, false},
        {"delay changed, delay to write", [] (DeviceInfo& d) { d.out2Delay = 71; }, true, false},
        {"delay changed, no delay to write", [] (DeviceInfo& d) { d.out2Delay = 71; }, false, true},
        {"delay support lost", [] (DeviceInfo& d) { d.delaySupported = false; }, true, false},
        {"read error", [] (DeviceInfo& d) { d.readError = true; }, false, false},
        {"newer layout", [] (DeviceInfo& d) { d.image.bytes[25] = 6; }, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ApplyReview review;
        review.device = reviewed;
        // The delay to write, 10, differs from the device's 70; a changed device delay breaks the
        // match only when a delay will be written.
        review.delay = {10, c.delayPresent};
        // Each case changes a copy, so every case starts from the same reviewed device.
        auto fresh = reviewed;
        c.change (fresh);
        EXPECT_EQ (matchesReviewedDevice (fresh, review), c.matches);
    }
}

} // namespace
