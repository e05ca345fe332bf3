/*
 * Checks writeChangedPages and writeStatusText against the simulated bus. Each test plugs a Pulz
 * II, reads its saved settings as the reviewed state and edits a copy as the target. It then
 * asserts on the outcome, the command words sent on the configuration endpoint, the progress
 * reports and the device's stored image. A write reads back each changed page (0x40 + page *
 * 0x100) before writing it (0x50 + page * 0x100), handles the MIDI Out 2 delay after the pages,
 * and ends with one restart (0x30) when every step succeeded. A failure stops before the restart,
 * and its text gains the prefix when pages were already written.
 */
#include "device/DeviceTestSupport.h"

#include "device/DeviceJobs.h"
#include "device/WriteStatus.h"

using namespace PulzConfig;
using namespace PulzConfig::DeviceTest;

namespace
{
// Passed as the progress text: each settings page write that is tried reports it once, while the
// delay step reports its own text instead.
const juce::String progressText = "Saving settings...";
// Put in front of a failure text when pagesWritten is above zero, as the status table checks with
// 2 pages.
const juce::String somePrefix = "Some settings were saved. ";

// Restart, delay query and delay write of zero. A delay write word is the argument shifted left by
// eight over 0x71, so the write flag at bit 16 of the argument lands at bit 24, and a zero value
// gives 0x01000071.
constexpr std::uint32_t restartWord = 0x30;
constexpr std::uint32_t delayQueryWord = 0x71;
constexpr std::uint32_t delayWriteZeroWord = 0x01000071;

struct StatusTextCase
{
    WriteStatus status;
    const char* text;
};

TEST (WriteStatusText, EveryStatusWithAndWithoutWrittenPages)
{
    const StatusTextCase cases[]{
        {WriteStatus::nothingToWrite, "Saved values already match. No restart was needed."},
        {WriteStatus::applied, "Settings applied. Restart requested."},
        {WriteStatus::cancelled, "Stopped between writes."},
        {WriteStatus::changedSinceReview, "Saved values changed before the write. Review and try again."},
        {WriteStatus::crcRejected, "The Pulz rejected the page CRC."},
        {WriteStatus::notSaved, "The Pulz could not save the settings."},
        {WriteStatus::usbFailed, "USB communication failed. The last page may have changed."},
        {WriteStatus::restartNotAcknowledged, "The Pulz did not acknowledge the restart."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int)c.status);
        EXPECT_EQ (writeStatusText ({c.status, 0}), c.text);
        const bool failure = c.status != WriteStatus::nothingToWrite && c.status != WriteStatus::applied;
        // With 2 pages written, the six failure statuses gain the prefix while nothingToWrite and
        // applied keep their plain text.
        EXPECT_EQ (writeStatusText ({c.status, 2}), (failure ? somePrefix : juce::String()) + c.text);
    }
}

// A Pulz II read just before the write, as the apply job does.
class SettingsWriteTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // Every test in this fixture starts from a plugged Pulz II whose saved settings are
        // already read.
        plug (UsbSim::pulzII());
    }

    void plug (const UsbSim::DeviceSpec& spec)
    {
        device->closeHandle(); // a handle from before the bus reset would only fail the next ping
        UsbSim::reset();
        id = UsbSim::plugNormal (spec);
        // The read fills expected, the reviewed state the write compares against; target starts
        // equal to it, so only change() creates differences.
        ASSERT_TRUE (device->readSavedSettings (expected)) << device->getLastError();
        target = expected.image;
        // Clearing here keeps the review reads out of the transcript, so sentCommands() shows only
        // what the write sends.
        UsbSim::clearTranscript();
    }

    // An empty DelayRequest leaves the delay out, as the tests that pass none record no 0x71 word.
    WriteOutcome write (DelayRequest delay = {}, CancelCheck cancel = {})
    {
        return writeChangedPages (
            *device, expected, target, delay, cancel,
            [this] (const juce::String& text) { progress.add (text); }, progressText);
    }

    // Bytes are numbered across the whole image, page n covering n * 16 to n * 16 + 15, so change
    // (7 * 16 + 5, ...) touches page 7.
    void change (int byte, std::uint8_t value) { target.bytes[(size_t)byte] = value; }

    UsbSim::DeviceId id = 0;
    DeviceInfo expected;
    SettingsImage target;
    juce::StringArray progress;
};

TEST_F (SettingsWriteTest, NoChangeSendsNothing)
{
    // Asking for the delay the device already has counts as no change, so not even a read-back
    // goes out.
    const auto outcome = write ({expected.out2Delay, true});
    EXPECT_EQ (outcome.status, WriteStatus::nothingToWrite);
    EXPECT_EQ (outcome.pagesWritten, 0);
    EXPECT_TRUE (UsbSim::transcript().empty());
    // With nothing written, the link stays open and the snapshot keeps the generation of the
    // review read.
    EXPECT_TRUE (device->getConfigLink().isOpen());
    EXPECT_EQ (device->getSnapshot().generation, expected.generation);
    EXPECT_TRUE (progress.isEmpty());
}

TEST_F (SettingsWriteTest, OnlyTempoWritesPageZeroAndRestarts)
{
    change (14, 0x96); // 150.00 BPM
    const auto outcome = write();
    EXPECT_EQ (outcome.status, WriteStatus::applied);
    EXPECT_EQ (outcome.pagesWritten, 1);
    EXPECT_EQ (writeStatusText (outcome), "Settings applied. Restart requested.");
    // Page 0 is read back (0x040) before it is written (0x050), and the restart follows the last
    // write.
    EXPECT_EQ (sentCommands(), (std::vector<std::uint32_t>{0x040, 0x050, restartWord}));
    EXPECT_EQ (progress, juce::StringArray (progressText));
    EXPECT_EQ (storedImage (id), target);
    // The restart closes the link and leaves the snapshot generation at 0.
    EXPECT_FALSE (device->getConfigLink().isOpen());
    EXPECT_EQ (device->getSnapshot().generation, 0u);
}

TEST_F (SettingsWriteTest, TempoChangedOnDeviceSinceReviewIsOverwritten)
{
    // Byte 14 now differs on the device from the reviewed value. Unlike the page 5 row in
    // FailuresStopWithoutRestart, the write still goes through and stores the target value.
    UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& s) { s.image[14] = 0x64; });
    change (14, 0x96);
    EXPECT_EQ (write().status, WriteStatus::applied);
    EXPECT_EQ (storedImage (id).bytes[14], 0x96);
}

TEST_F (SettingsWriteTest, OnlyChangedPagesAreReadBackAndWritten)
{
    change (2 * 16 + 3, 0x01);
    change (7 * 16 + 5, 0x42);
    change (10 * 16 + 15, 0x00);
    const auto outcome = write();
    EXPECT_EQ (outcome.status, WriteStatus::applied);
    EXPECT_EQ (outcome.pagesWritten, 3);
    // Pages go out in ascending order, each as a read-back and write pair, with one restart after
    // all three.
    EXPECT_EQ (writtenPages(), (std::vector<int>{2, 7, 10}));
    EXPECT_EQ (sentCommands(),
               (std::vector<std::uint32_t>{0x240, 0x250, 0x740, 0x750, 0xA40, 0xA50, restartWord}));
    EXPECT_EQ (progress.size(), 3);
}

TEST_F (SettingsWriteTest, WrittenPagesSurviveTheRestart)
{
    change (3, 0x03);
    change (5 * 16, 0x77);
    ASSERT_EQ (write().status, WriteStatus::applied);

    DeviceInfo after;
    ASSERT_TRUE (device->readSavedSettings (after));
    EXPECT_EQ (after.image, target);
    // A read after the restart sees a newer generation, and the device has enumerated twice: once
    // when plugged and once after the restart.
    EXPECT_GT (after.generation, expected.generation);
    EXPECT_EQ (UsbSim::device (id).enumerations, 2);
}

// One row of the failure table. misbehave arms the simulator after the target is set, and the
// expectations cover the status, the pages that ended written and the write commands that reached
// the device.
struct FailureCase
{
    const char* name;
    std::function<void (UsbSim::DeviceId)> misbehave;
    std::vector<int> changedPages; // each gets one byte changed
    WriteStatus status;
    int pagesWritten;
    std::vector<int> pagesSent; // write commands that reached the device
    int progressReports;        // one before each page write that was tried
};

TEST_F (SettingsWriteTest, FailuresStopWithoutRestart)
{
    // Wraps an edit of the spec as a misbehave function, so rows can change the plugged device.
    const auto edit = [] (std::function<void (UsbSim::DeviceSpec&)> e)
    { return [e] (UsbSim::DeviceId devId) { UsbSim::editDevice (devId, e); }; };

    // Transfers alternate command and answer and are counted from the failTransfer call, so each
    // page costs four. With pages 0, 1 and 2, transfer 7 is page 1's write command; in the last
    // row, transfer 2 is the answer of page 4's read-back. In "read-back differs", pages 0 and 2
    // are written, and the altered read of page 3 stops the write before page 3's progress report.
    const FailureCase cases[]{
        {"CRC rejected",
         edit ([] (UsbSim::DeviceSpec& s) { s.rejectPageCrc = true; }),
         {4},
         WriteStatus::crcRejected,
         0,
         {4},
         1},
        {"CRC rejected after a page",
         [] (UsbSim::DeviceId) { UsbSim::overrideAnswer (0x650, 50, 1); },
         {2, 6, 8},
         WriteStatus::crcRejected,
         1,
         {2, 6},
         2},
        {"not saved 51",
         edit ([] (UsbSim::DeviceSpec& s) { s.saveFailureAnswer = 51; }),
         {0},
         WriteStatus::notSaved,
         0,
         {0},
         1},
        {"not saved 52",
         edit ([] (UsbSim::DeviceSpec& s) { s.saveFailureAnswer = 52; }),
         {9},
         WriteStatus::notSaved,
         0,
         {9},
         1},
        {"answer 49 is written",
         [] (UsbSim::DeviceId) { UsbSim::overrideAnswer (0x250, 49, 1); },
         {2},
         WriteStatus::applied,
         1,
         {2},
         1},
        {"answer 53",
         [] (UsbSim::DeviceId) { UsbSim::overrideAnswer (0x350, 53, 1); },
         {0, 3},
         WriteStatus::usbFailed,
         1,
         {0, 3},
         2},
        {"read-back differs",
         edit ([] (UsbSim::DeviceSpec& s) { s.alteredReadPage = 3; }),
         {0, 2, 3, 5},
         WriteStatus::changedSinceReview,
         2,
         {0, 2},
         2},
        {"page changed on the device",
         edit ([] (UsbSim::DeviceSpec& s) { s.image[5 * 16 + 1] ^= 0x10; }),
         {5},
         WriteStatus::changedSinceReview,
         0,
         {},
         0},
        {"device gone while writing page 1",
         [] (UsbSim::DeviceId) { UsbSim::failTransfer (7, UsbSim::TransferFault::unplug); },
         {0, 1, 2},
         WriteStatus::usbFailed,
         1,
         {0},
         2},
        {"read-back answer lost",
         [] (UsbSim::DeviceId) { UsbSim::failTransfer (2, UsbSim::TransferFault::timeout); },
         {4},
         WriteStatus::usbFailed,
         0,
         {},
         0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Plugging again resets the bus, the reviewed state and the target for each row; progress
        // is cleared by hand because plug leaves it.
        plug (UsbSim::pulzII());
        progress.clear();
        for (int page : c.changedPages)
            change (page * 16 + 1, (std::uint8_t) (target.bytes[(size_t)(page * 16 + 1)] ^ 0x01));
        c.misbehave (id);

        const auto outcome = write();
        EXPECT_EQ (outcome.status, c.status);
        EXPECT_EQ (outcome.pagesWritten, c.pagesWritten);
        EXPECT_EQ (writtenPages(), c.pagesSent);
        const bool applied = c.status == WriteStatus::applied;
        EXPECT_EQ (countSent (restartWord), applied ? 1 : 0);
        if (!applied)
        {
            // A failure text is the plain status text, with the prefix only when some page was
            // written.
            EXPECT_EQ (writeStatusText (outcome),
                       (c.pagesWritten > 0 ? somePrefix : juce::String()) + writeStatusText ({c.status, 0}));
        }
        EXPECT_EQ (progress.size(), c.progressReports);
    }
}

TEST_F (SettingsWriteTest, ReadBackDifferenceKeepsEarlierPagesOnDevice)
{
    UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& s) { s.alteredReadPage = 3; });
    change (1, 0x05);
    change (3 * 16, 0x33);
    const auto outcome = write();
    EXPECT_EQ (outcome.status, WriteStatus::changedSinceReview);
    EXPECT_EQ (writeStatusText (outcome),
               "Some settings were saved. Saved values changed before the write. Review and try again.");
    const auto stored = storedImage (id);
    // Page 0 was written before the stop and stays changed on the device.
    EXPECT_EQ (stored.bytes[1], 0x05);
    // Page 3 keeps its reviewed byte because the altered read-back stopped the write before page 3
    // was sent.
    EXPECT_EQ (stored.bytes[3 * 16], expected.image.bytes[3 * 16]);
    EXPECT_TRUE (device->getConfigLink().isOpen()); // a stop before the restart leaves the link as it was
}

TEST_F (SettingsWriteTest, DeviceGoneMidWriteClosesHandleOnce)
{
    change (1, 0x05);
    change (16, 0x01);
    UsbSim::failTransfer (7, UsbSim::TransferFault::unplug); // the write command of page 1
    const auto outcome = write();
    EXPECT_EQ (outcome.status, WriteStatus::usbFailed);
    EXPECT_EQ (writeStatusText (outcome),
               "Some settings were saved. USB communication failed. The last page may have changed.");
    // The unplug closes the handle exactly once: none stays open, and no close hits an already
    // closed handle.
    EXPECT_FALSE (device->getConfigLink().isOpen());
    EXPECT_EQ (UsbSim::counters().openHandles, 0);
    EXPECT_EQ (UsbSim::counters().invalidCloses, 0);
}

TEST_F (SettingsWriteTest, LayoutByteIsNeverWritten)
{
    // Byte 0 of page 0 is written normally. The change to byte 25, in page 1, ends in notSaved
    // with page 1 never sent, so only page 0 counts as written.
    change (0, 0x02);
    change (25, 4);
    const auto outcome = write();
    EXPECT_EQ (outcome.status, WriteStatus::notSaved);
    EXPECT_EQ (outcome.pagesWritten, 1);
    EXPECT_EQ (writtenPages(), std::vector<int>{0});
}

TEST_F (SettingsWriteTest, CancelBeforeFirstPageSendsNothing)
{
    change (0, 0x02);
    // A cancel check that always answers true stops before the first read-back, so no transfer at
    // all is recorded.
    const auto outcome = write ({}, [] { return true; });
    EXPECT_EQ (outcome.status, WriteStatus::cancelled);
    EXPECT_EQ (writeStatusText (outcome), "Stopped between writes.");
    EXPECT_TRUE (UsbSim::transcript().empty());
}

TEST_F (SettingsWriteTest, RestartNotAcknowledged)
{
    change (0, 0x02);
    // Answering the restart with 17 once leaves it unacknowledged after page 0 was written.
    UsbSim::overrideAnswer (restartWord, 17, 1);
    const auto outcome = write();
    EXPECT_EQ (outcome.status, WriteStatus::restartNotAcknowledged);
    EXPECT_EQ (writeStatusText (outcome),
               "Some settings were saved. The Pulz did not acknowledge the restart.");
    // Even without an acknowledgement, the link is closed and the generation is 0, as after an
    // applied write.
    EXPECT_FALSE (device->getConfigLink().isOpen());
    EXPECT_EQ (device->getSnapshot().generation, 0u);
}

// ---------------------------------------------------------------------------------------------------------
// The MIDI Out 2 delay

TEST_F (SettingsWriteTest, DelayOfZeroIsWrittenNeverQueried)
{
    // The device starts with a delay of 250, so a request of 0 counts as a change.
    auto spec = UsbSim::pulzII();
    spec.setOut2Delay (250);
    plug (spec);
    ASSERT_EQ (expected.out2Delay, 250);

    const auto outcome = write ({0, true});
    EXPECT_EQ (outcome.status, WriteStatus::applied);
    EXPECT_EQ (outcome.pagesWritten, 1);
    // Page eleven is read (0xB40) and the zero is written directly, with no 0x71 query in between;
    // the delay alone counts as one page written.
    EXPECT_EQ (sentCommands(), (std::vector<std::uint32_t>{0xB40, delayWriteZeroWord, restartWord}));
    EXPECT_EQ (countSent (delayQueryWord), 0);
    EXPECT_EQ (progress, juce::StringArray ("Saving MIDI Out 2 delay..."));
    EXPECT_EQ (UsbSim::device (id).stored.out2Delay(), 0);
}

TEST_F (SettingsWriteTest, DelayAfterPagesThenOneRestart)
{
    change (7, 0x01);
    // -999 travels as its 16-bit two's complement 0xFC19, giving the write word 0x01FC1971. The
    // delay follows page 0's read and write, comes before the single restart, and counts as the
    // second page written.
    const auto outcome = write ({-999, true});
    EXPECT_EQ (outcome.status, WriteStatus::applied);
    EXPECT_EQ (outcome.pagesWritten, 2);
    EXPECT_EQ (sentCommands(), (std::vector<std::uint32_t>{0x040, 0x050, 0xB40, 0x01FC1971, restartWord}));
    EXPECT_EQ (UsbSim::device (id).stored.out2Delay(), -999);
}

// One delay that must be refused. The flags set the device's delay support and its settings layout
// (5 or 4), and pageChanged adds a page 9 change so the prefix shows.
struct DelayFailureCase
{
    const char* name;
    bool layoutFive;
    bool delaySupported;
    std::int32_t value;
    bool pageChanged;
    WriteStatus status;
    juce::String text;
};

TEST_F (SettingsWriteTest, DelayThatCannotBeWritten)
{
    const juce::String notSaved = "The Pulz could not save the settings.";
    // 999 and -999 are written in other tests, so 1000 and -1000 lie just past them. With the page
    // 9 change, that page is written first and the delay is refused afterwards.
    const DelayFailureCase cases[]{
        {"device without delay support", true, false, 100, false, WriteStatus::notSaved, notSaved},
        {"layout without delay", false, true, 100, false, WriteStatus::notSaved, notSaved},
        {"out of range after a page", true, true, 1000, true, WriteStatus::notSaved, somePrefix + notSaved},
        {"out of range below", true, true, -1000, false, WriteStatus::notSaved, notSaved},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto spec = UsbSim::pulzII();
        spec.delaySupported = c.delaySupported;
        spec.setLayout (c.layoutFive ? 5 : 4);
        plug (spec);
        if (c.pageChanged)
            change (9 * 16 + 2, 0x01);

        const auto outcome = write ({c.value, true});
        EXPECT_EQ (outcome.status, c.status);
        EXPECT_EQ (writeStatusText (outcome), c.text);
        EXPECT_EQ (countSent (restartWord), 0);
        const auto words = sentCommands();
        // No row may send any 0x71 word, query or write, and none restarts.
        EXPECT_TRUE (
            std::none_of (words.begin(), words.end(), [] (std::uint32_t w) { return (w & 0xFF) == 0x71; }));
    }
}

TEST_F (SettingsWriteTest, DelayChangedOnDeviceSinceReview)
{
    // The device's delay moves to 40 after the review. Only page eleven's read (0xB40) goes out
    // before the write stops.
    UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& s) { s.setOut2Delay (40); });
    const auto outcome = write ({100, true});
    EXPECT_EQ (outcome.status, WriteStatus::changedSinceReview);
    EXPECT_EQ (sentCommands(), std::vector<std::uint32_t>{0xB40});
}

TEST_F (SettingsWriteTest, DelayRefusedByDevice)
{
    UsbSim::overrideAnswer (0x01006471, 17, 1); // a write of 100
    const auto outcome = write ({100, true});
    EXPECT_EQ (outcome.status, WriteStatus::notSaved);
    EXPECT_EQ (countSent (restartWord), 0);
}

// ---------------------------------------------------------------------------------------------------------
// After the restart

TEST_F (SettingsWriteTest, DeviceComingBackWithAnotherSerialIsNotTheSame)
{
    change (0, 0x02);
    ASSERT_EQ (write().status, WriteStatus::applied);
    // waitForSameDevice compares the returning device with the reviewed one; a different serial
    // number makes it fail with the stated error.
    UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& s) { s.serialNumber = "PZ2-000000"; });
    EXPECT_FALSE (device->waitForSameDevice (expected));
    EXPECT_EQ (device->getLastError(), "Could not verify the same Pulz after restart.");

    UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& s) { s.serialNumber = "PZ2-004217"; });
    // With the serial restored and the device plugged again at port 4, it is accepted and still
    // holds the written target.
    UsbSim::replug (id, 1, {4});
    EXPECT_TRUE (device->waitForSameDevice (expected));
    EXPECT_EQ (storedImage (id), target);
}

} // namespace
