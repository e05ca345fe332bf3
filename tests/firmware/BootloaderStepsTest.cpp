/*
 * Drives the bootloader step class against a simulated USB device. The simulator records every
 * transfer and lets a test override the status the bootloader answers for a command, either a
 * given number of times or for good. The fixture plugs in a bootloader, opens the boot link and
 * clears the transcript, so each test sees only its own packets. Helpers read back command bytes,
 * programmed page numbers and the sounds the simulated device stored. Sound uploads go through
 * sendSlot, which serves pages cut from a sample array and records every progress report; most
 * tests assert on both the returned text and the exact packets sent.
 */
#include "TestSupport.h"

#include "device/Crc32Words.h"
#include "firmware/BootloaderSteps.h"

#include "UsbSim.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Kestrin::BootloaderSteps;
using PulzConfig::LinkResult;
using PulzConfig::UsbLink;

// Command bytes as they appear in byte 1 of a boot packet; a page's data commands start at
// firstDataCommand and count up, so 0x75 is the sixth data packet and 0x81 (0x70 + 17) the
// eighteenth and last.
constexpr std::uint8_t checkCrcCommand = 0x30;
constexpr std::uint8_t programCommand = 0x37;
constexpr std::uint8_t firstDataCommand = 0x70;
// Status words a test makes the bootloader answer; their effect shows only in the retries and
// error texts asserted below.
constexpr std::uint32_t nothingStaged = 0xE6;
constexpr std::uint32_t badArgument = 0xE2;

// Expected text for LinkResult::notConnected; unlike every other failure text it carries no
// support info.
const juce::String disconnectedText =
    "The device disconnected during communication, please check your USB connection";

// Two samples per word: sample 512 p + 2 i in the low half, the next one in the high half.
BootloaderSteps::PageWords pageOf (const UsbSim::SoundSamples& samples, int page)
{
    BootloaderSteps::PageWords words{};
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        const auto first = static_cast<std::size_t> (page) * 512 + 2 * i;
        // The sample is cast to uint16_t before widening, so a negative value fills only its own
        // half: -1 becomes 0x0000FFFF rather than a sign-extended word that would overwrite the
        // high sample.
        words[i] = static_cast<std::uint16_t> (samples[first]) |
                   static_cast<std::uint32_t> (static_cast<std::uint16_t> (samples[first + 1])) << 16;
    }
    return words;
}

UsbSim::SoundSamples rampSamples (int seed)
{
    UsbSim::SoundSamples samples{};
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t> (static_cast<int> (i) * 11 - 20000 + seed);
    return samples;
}

// A Pulz waiting in its bootloader with the boot link open on it.
class BootloaderStepsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts from an empty simulator with one bootloader-mode device; the transcript is
        // cleared after connecting, so the connection handshake never counts in sentPackets.
        UsbSim::reset();
        id = UsbSim::plugBootloader (UsbSim::pulzII());
        link = std::make_unique<UsbLink>();
        ASSERT_EQ (link->ensureBootConnected(), LinkResult::success);
        UsbSim::clearTranscript();
    }

    void TearDown() override
    {
        // Destroying the link must release every USB handle the simulator opened; a nonzero count
        // here means a step left one open.
        link.reset();
        EXPECT_EQ (UsbSim::counters().openHandles, 0);
    }

    // The command byte and first argument word of every packet sent to the bootloader, in order.
    static std::vector<std::pair<std::uint8_t, std::uint32_t>> sentPackets()
    {
        // Only boot out-endpoint records of at least four bytes count as packets; status reads and
        // shorter records are skipped.
        std::vector<std::pair<std::uint8_t, std::uint32_t>> packets;
        for (const auto& record : UsbSim::transcript())
            if (record.endpoint == UsbSim::bootOutEndpoint && record.bytes.size() >= 4)
                packets.emplace_back (record.bytes[1], record.word (1));
        return packets;
    }

    static int countSent (std::uint8_t command)
    {
        int count = 0;
        for (const auto& packet : sentPackets())
            count += packet.first == command ? 1 : 0;
        return count;
    }

    static std::vector<std::uint32_t> programmedPages()
    {
        std::vector<std::uint32_t> pages;
        for (const auto& packet : sentPackets())
            if (packet.first == programCommand)
                pages.push_back (packet.second);
        return pages;
    }

    juce::String sendSlot (int slot, const UsbSim::SoundSamples& samples,
                           const BootloaderSteps::CancelTest& cancel = {})
    {
        // Each page request is answered from samples, cancel is passed on unchanged, and every
        // pagesDone report is appended to progress so a test can see how far the upload got.
        return BootloaderSteps::sendSoundPages (
            *link, slot,
            [&samples] (int page, BootloaderSteps::PageWords& words) { words = pageOf (samples, page); },
            cancel, [this] (int pagesDone) { progress.push_back (pagesDone); });
    }

    UsbSim::SoundSamples storedSlot (int slot) const
    {
        // Slots are numbered from 1, so slot 1 reads stored.sounds[0].
        return UsbSim::device (id).stored.sounds[(std::size_t)slot - 1];
    }

    UsbSim::DeviceId id = 0;
    std::unique_ptr<UsbLink> link;
    std::vector<int> progress;
};

// ---------------------------------------------------------------------------------------------------------
// Sound pages

TEST_F (BootloaderStepsTest, ASlotsEightPagesAreStagedCheckedAndProgrammedInOrder)
{
    const auto samples = rampSamples (3);
    EXPECT_EQ (sendSlot (2, samples), "");

    EXPECT_EQ (storedSlot (2), samples);
    // Slot 1 must still hold the empty pattern: uploading one slot touches no neighbouring slot.
    EXPECT_EQ (storedSlot (1), UsbSim::emptySounds()[0]);
    EXPECT_EQ (progress, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // With slot 1 at flash page 96 and eight pages per slot, slot 2 starts at 96 + 8 × (2 − 1) =
    // 104.
    EXPECT_EQ (programmedPages(), (std::vector<std::uint32_t>{104, 105, 106, 107, 108, 109, 110, 111}));
    EXPECT_EQ (sentPackets().size(), 8u * 20u) << "18 data packets, one CRC check and one program per page";
}

TEST_F (BootloaderStepsTest, SlotFourEndsAtTheLastFlashPage)
{
    // Slot 4 starts at 96 + 8 × 3 = 120, so its eighth page is 127.
    EXPECT_EQ (sendSlot (4, rampSamples (9)), "");
    EXPECT_EQ (programmedPages().front(), 120u);
    EXPECT_EQ (programmedPages().back(), 127u);
    EXPECT_EQ (storedSlot (4), rampSamples (9));
}

TEST_F (BootloaderStepsTest, NothingIsSentForAnInvalidSlotOrACancelBeforeTheFirstPage)
{
    struct Case
    {
        int slot;
        bool cancelled;
        const char* text;
    };
    for (const auto& c :
         {Case{0, false, "Invalid custom sound slot."}, Case{5, false, "Invalid custom sound slot."},
          Case{1, true, "Custom sound transfer stopped between pages."}})
    {
        SCOPED_TRACE (c.slot);
        // Slots 0 and 5 fall outside 1 to 4 and are refused before any transfer. A cancel that is
        // already true stops the upload before page 1, so the transcript and progress both stay
        // empty.
        EXPECT_EQ (sendSlot (c.slot, rampSamples (1), [&c] { return c.cancelled; }), c.text);
        EXPECT_TRUE (UsbSim::transcript().empty());
        EXPECT_TRUE (progress.empty());
    }
}

TEST_F (BootloaderStepsTest, ACancelBetweenPagesKeepsThePagesAlreadyProgrammed)
{
    const auto samples = rampSamples (4);
    // The cancel test is asked before each page. It turns true once three pages have reported
    // progress, so page 4 is never staged and only pages 96 to 98 are written.
    EXPECT_EQ (sendSlot (1, samples, [this] { return progress.size() == 3; }),
               "Custom sound transfer stopped between pages.");
    EXPECT_EQ (programmedPages(), (std::vector<std::uint32_t>{96, 97, 98}));
    const auto stored = storedSlot (1);
    EXPECT_TRUE (std::equal (samples.begin(), samples.begin() + 3 * 512, stored.begin()));
    EXPECT_EQ (stored[3 * 512], -1) << "page 4 keeps the erased pattern";
}

TEST_F (BootloaderStepsTest, OneCrcMismatchStagesThePageAgainAndTwoStopTheSlot)
{
    // Only the first CRC check gets the mismatch. The page is staged again, the second check
    // passes, and the whole slot still arrives.
    UsbSim::overrideBootStatus (checkCrcCommand, BootloaderSteps::statusCrcMismatch, 1);
    EXPECT_EQ (sendSlot (1, rampSamples (5)), "");
    EXPECT_EQ (storedSlot (1), rampSamples (5));
    EXPECT_EQ (countSent (firstDataCommand), 9) << "page 96 was staged twice";

    UsbSim::clearTranscript();
    UsbSim::overrideBootStatus (checkCrcCommand, BootloaderSteps::statusCrcMismatch, 2);
    // Two mismatches in a row end the slot. Slot 3's first page, 96 + 16 = 112, is named in the
    // text and nothing is programmed.
    EXPECT_EQ (sendSlot (3, rampSamples (6)), "Could not stage sound page 112. ");
    EXPECT_TRUE (programmedPages().empty());
    EXPECT_EQ (countSent (checkCrcCommand), 2) << "a mismatch is an answer, not a failed attempt";
}

TEST_F (BootloaderStepsTest, AFailedProgramNamesItsFlashPage)
{
    // Slot 2, page 4 (index 3) is flash page 107: from then on every program is refused.
    const auto samples = rampSamples (7);
    // Calls sendSoundPages directly so the progress callback can change the simulator mid-upload:
    // after the third page reports, every program command is answered with nothingStaged.
    const auto result = BootloaderSteps::sendSoundPages (
        *link, 2,
        [&samples] (int page, BootloaderSteps::PageWords& words) { words = pageOf (samples, page); }, {},
        [] (int pagesDone)
        {
            if (pagesDone == 3)
                UsbSim::overrideBootStatus (programCommand, nothingStaged);
        });
    EXPECT_EQ (result,
               "Sound page 107 may be incomplete. Unexpected response from the device (support info:  C=0x37 "
               "R=0xe6)");
    // Page 107 appears three times because a program step is tried three times before the upload
    // stops. The text then carries command 0x37 and the refused status.
    EXPECT_EQ (programmedPages(), (std::vector<std::uint32_t>{104, 105, 106, 107, 107, 107}));
}

// ---------------------------------------------------------------------------------------------------------
// Staging and named steps

TEST_F (BootloaderStepsTest, ACheckCrcAnsweredWithDoneFailsAfterThreeAttempts)
{
    // statusDone is a valid status but not an answer to a CRC check, so each of the three attempts
    // counts as failed.
    UsbSim::overrideBootStatus (checkCrcCommand, BootloaderSteps::statusDone);
    BootloaderSteps steps (*link);
    const auto words = pageOf (rampSamples (2), 0);
    juce::String error;
    // A zero return means no CRC answer was obtained; error receives the text of the last failed
    // exchange.
    EXPECT_EQ (steps.sendPageAndCheckCrc (words, PulzConfig::crc32Words (words.data(), words.size()), error),
               0u);
    EXPECT_EQ (error, "Unexpected response from the device (support info:  C=0x30 R=0xc0)");
    EXPECT_EQ (countSent (checkCrcCommand), 3);
    EXPECT_EQ (countSent (firstDataCommand), 1) << "the page data itself was staged once";
}

TEST_F (BootloaderStepsTest, AStagedPageAnswersMatchOrMismatch)
{
    BootloaderSteps steps (*link);
    const auto words = pageOf (rampSamples (8), 2);
    const auto crc = PulzConfig::crc32Words (words.data(), words.size());
    // error starts non-empty to show that a completed exchange clears it, for a match and a
    // mismatch alike.
    juce::String error = "stale";
    EXPECT_EQ (steps.sendPageAndCheckCrc (words, crc, error), BootloaderSteps::statusCrcMatch);
    EXPECT_EQ (error, "");
    // Flipping the lowest bit of the expected CRC is enough to get statusCrcMismatch for the same
    // staged data.
    EXPECT_EQ (steps.sendPageAndCheckCrc (words, crc ^ 1u, error), BootloaderSteps::statusCrcMismatch);
    EXPECT_EQ (error, "");
}

TEST_F (BootloaderStepsTest, AFailedDataPacketResendsTheWholePage)
{
    const auto words = pageOf (rampSamples (1), 1);
    BootloaderSteps steps (*link);
    // 0x75 fails once. The first attempt sends 0x70 to 0x75, six packets, and then the whole page
    // is resent from 0x70, eighteen more.
    UsbSim::overrideBootStatus (0x75, badArgument, 1);
    EXPECT_TRUE (steps.sendPageData (words));
    EXPECT_EQ (countSent (firstDataCommand), 2);
    EXPECT_EQ (sentPackets().size(), 6u + 18u) << "the first attempt stopped at packet 0x75";

    UsbSim::clearTranscript();
    // A permanent refusal of the last data packet makes all three whole-page attempts fail;
    // lastErrorText names that packet's command and the status it got.
    UsbSim::overrideBootStatus (0x81, badArgument);
    EXPECT_FALSE (steps.sendPageData (words));
    EXPECT_EQ (countSent (0x81), 3);
    EXPECT_EQ (steps.lastErrorText(), "Unexpected response from the device (support info:  C=0x81 R=0xe2)");
}

TEST_F (BootloaderStepsTest, EveryNamedStepIsTriedThreeTimesAtMost)
{
    BootloaderSteps steps (*link);
    const auto words = pageOf (rampSamples (1), 0);
    const std::array<std::uint32_t, 4> vector{1, 2, 3, 4};
    struct Case
    {
        std::uint8_t command;
        std::function<bool()> step;
    };
    const std::vector<Case> cases{
        {0x20, [&] { return steps.eraseEmptyPage (40); }},
        {0x21, [&] { return steps.eraseFirmwareVersion(); }},
        {0x27, [&] { return steps.writeFirmwareVersion (0x0306); }},
        {0x38, [&] { return steps.sendInitialisationVector (vector); }},
        {0x30, [&] { return steps.checkCrc (PulzConfig::crc32Words (words.data(), words.size())); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.command));
        UsbSim::clearTranscript();
        // Two refusals and then an accepted third attempt: the step succeeds, having sent its
        // command exactly three times.
        UsbSim::overrideBootStatus (c.command, badArgument, 2);
        EXPECT_TRUE (c.step());
        EXPECT_EQ (countSent (c.command), 3);

        UsbSim::clearTranscript();
        // Refused every time, the step fails after the same three sends. The link itself is
        // reported as working, and the refusing status is kept.
        UsbSim::overrideBootStatus (c.command, badArgument);
        EXPECT_FALSE (c.step());
        EXPECT_EQ (countSent (c.command), 3);
        EXPECT_EQ (steps.getLastResult(), LinkResult::success);
        EXPECT_EQ (steps.getLastStatus(), badArgument);
        // Starts the next case from a freshly plugged bootloader and a reconnected link, as SetUp
        // does.
        UsbSim::reset();
        id = UsbSim::plugBootloader (UsbSim::pulzII());
        ASSERT_EQ (link->ensureBootConnected(), LinkResult::success);
    }
}

TEST_F (BootloaderStepsTest, FirmwareStepsReachTheBootloaderAsItExpectsThem)
{
    BootloaderSteps steps (*link);
    std::uint16_t type = 0;
    std::uint16_t code = 0;
    // Both reads return the simulator's defaults for the plugged model.
    EXPECT_TRUE (steps.readDeviceType (type));
    EXPECT_TRUE (steps.readFirmwareCode (code));
    EXPECT_EQ (type, UsbSim::pulzDeviceType);
    EXPECT_EQ (code, UsbSim::defaultFirmwareCode);

    const std::array<std::uint32_t, 4> vector{0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C};
    EXPECT_TRUE (steps.sendInitialisationVector (vector));
    EXPECT_TRUE (steps.eraseFirmwareVersion());
    // Erasing the version leaves the stored firmware code at the simulator's erased value until
    // the new one is written.
    EXPECT_EQ (UsbSim::device (id).stored.firmwareCode, UsbSim::erasedFirmwareCode);

    const auto words = pageOf (rampSamples (2), 5);
    juce::String error;
    // A page must be staged and matched before programPage, which writes the staged words under
    // the page word it is given.
    ASSERT_EQ (steps.sendPageAndCheckCrc (words, PulzConfig::crc32Words (words.data(), words.size()), error),
               BootloaderSteps::statusCrcMatch);
    constexpr std::uint32_t flaggedPageWord = 0x80000010; // bit 31 travels unchanged
    EXPECT_TRUE (steps.programPage (flaggedPageWord));
    EXPECT_TRUE (steps.eraseEmptyPage (40));
    EXPECT_TRUE (steps.writeFirmwareVersion (0x0306));

    // A copy of the device state after all steps: the vector, the page keyed by the exact flagged
    // word, only page 40 erased, and the new version code.
    const auto state = UsbSim::device (id);
    EXPECT_EQ (state.flash.initialisationVector, vector);
    ASSERT_EQ (state.flash.firmwarePages.count (flaggedPageWord), 1u);
    EXPECT_TRUE (
        std::equal (words.begin(), words.end(), state.flash.firmwarePages.at (flaggedPageWord).begin()));
    EXPECT_EQ (state.flash.erasedPages, (std::set<std::uint32_t>{40}));
    EXPECT_EQ (state.stored.firmwareCode, 0x0306);

    // Restarting leaves bootloader mode, so the simulated device reports normal mode afterwards.
    EXPECT_TRUE (steps.restartToNormalFirmware());
    EXPECT_EQ (UsbSim::device (id).mode, UsbSim::Mode::normal);
}

// ---------------------------------------------------------------------------------------------------------
// Texts of a failed exchange

TEST_F (BootloaderStepsTest, EachLinkResultHasItsText)
{
    const UsbLink fresh; // nothing sent yet: the support text is empty
    struct Case
    {
        LinkResult result;
        juce::String text;
    };
    // LinkResult::success still yields a failure text, because the transfer worked but the
    // bootloader's status was not the expected one. Transfer and answer faults share one
    // internal-error text.
    const Case cases[]{
        {LinkResult::notConnected, disconnectedText},
        {LinkResult::timedOut,
         "Timed out while communicating with device, please check your USB connection (support info: )"},
        {LinkResult::transferError, "An internal error happened (support info: )"},
        {LinkResult::malformedAnswer, "An internal error happened (support info: )"},
        {LinkResult::success, "Unexpected response from the device (support info: )"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (BootloaderSteps::transferErrorText (fresh, c.result), c.text)
            << static_cast<int> (c.result);
}

TEST_F (BootloaderStepsTest, TimeOutsAndUnplugsAreReportedWithTheirSupportText)
{
    BootloaderSteps steps (*link);
    // Only the status reads fail, so the step still sends 0x21 three times and ends as timed out.
    for (int transfer : {2, 4, 6}) // the status word of each attempt
        UsbSim::failTransfer (transfer, UsbSim::TransferFault::timeout);
    EXPECT_FALSE (steps.eraseFirmwareVersion());
    EXPECT_EQ (steps.getLastResult(), LinkResult::timedOut);
    // Only the start and the end of the timeout text are compared: the support info between them
    // holds an E= field before the command.
    EXPECT_TRUE (steps.lastErrorText().startsWith (
        "Timed out while communicating with device, please check your USB connection (support info:  E="));
    EXPECT_TRUE (steps.lastErrorText().endsWith (" C=0x21)"));
    EXPECT_EQ (countSent (0x21), 3);

    // An unplug during a transfer is reported as notConnected with the plain disconnect text, and
    // it leaves the link closed.
    UsbSim::failTransfer (1, UsbSim::TransferFault::unplug);
    EXPECT_FALSE (steps.eraseEmptyPage (50));
    EXPECT_EQ (steps.getLastResult(), LinkResult::notConnected);
    EXPECT_EQ (steps.lastErrorText(), disconnectedText);
    EXPECT_FALSE (link->isOpen());
}

} // namespace
