/*
 * Exercises UsbLink directly against the simulated bus. It covers device search and counting,
 * identity reads, page writes with their CRC, sound chunk reads, the MIDI Out 2 delay command,
 * timeouts, short transfers and unplugs, and the bootloader protocol with its complement framing.
 * Tests check the raw transfers in the transcript and the simulator's counters of handles, device
 * lists, descriptors and references. A link built with true never connects on its own and needs
 * ensureConnected, one built with false opens on first use, and a default-built link looks for the
 * bootloader. failTransfer counts transfers from one after it is called, command then answer.
 */
#include "device/DeviceTestSupport.h"

#include "device/Crc32Words.h"
#include "device/UsbLink.h"

#include <libusb.h>

#include <cstring>
#include <string>

using namespace PulzConfig;
using namespace PulzConfig::DeviceTest;

namespace
{
constexpr std::uint32_t pingWord = 0x10;

// Writes the 16 bytes of a page as four little-endian words.
std::array<std::uint32_t, 4> pageWords (const std::uint8_t* bytes)
{
    std::array<std::uint32_t, 4> words{};
    // Byte 4i is the lowest byte of word i, so bytes A0 A1 A2 A3 give 0xA3A2A1A0, the word order
    // the packet test takes the CRC over.
    for (int i = 0; i < 4; ++i)
        words[(size_t)i] = (std::uint32_t)bytes[4 * i] | (std::uint32_t)bytes[4 * i + 1] << 8 |
                           (std::uint32_t)bytes[4 * i + 2] << 16 | (std::uint32_t)bytes[4 * i + 3] << 24;
    return words;
}

class UsbLinkTest : public DeviceFixture
{
protected:
    // A configuration link opened on the plugged device.
    void connect (UsbLink& link) { ASSERT_TRUE (link.ensureConnected()); }
};

// ---------------------------------------------------------------------------------------------------------

struct CrcCase
{
    std::vector<std::uint32_t> words;
    std::uint32_t crc;
};

TEST (Crc32Words, KnownVectors)
{
    // Each vector pairs a word list with the value crc32Words must return for it; the first row
    // checks the result when no words are fed.
    const CrcCase cases[]{
        {{}, 0xFFFFFFFFu},
        {{0, 0, 0, 0}, 0x1344B4AAu},
        {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, 0xC04C39E5u},
        {{0x64636261u}, 0x127D32EEu}, // the bytes "abcd"
    };
    for (const auto& c : cases)
        EXPECT_EQ (crc32Words (c.words.data(), c.words.size()), c.crc) << c.words.size() << " words";
}

// ---------------------------------------------------------------------------------------------------------
// Device search

struct SearchCase
{
    const char* name;
    std::vector<UsbSim::DeviceSpec> normal;
    std::vector<UsbSim::DeviceSpec> bootloader;
    // Picks a default-built link, which opens bootloader devices, instead of a link built with
    // true.
    bool bootSetUp;
    int openResult;
    // Devices that matched the link's mode, while candidates counts every device looked at,
    // including unusable and other-mode ones.
    int matches;
    int candidates;
    // Port path of the opened device, bus then ports joined by dots, or empty when nothing opened.
    const char* openedPort;
};

// Puts a spec on one port and sets whether its interface can be used, so rows can place copies of
// one device on different ports.
UsbSim::DeviceSpec atPort (UsbSim::DeviceSpec spec, std::uint8_t port, bool usable = true)
{
    spec.portNumbers = {port};
    spec.usableInterface = usable;
    return spec;
}

TEST_F (UsbLinkTest, DeviceSearchCountsCandidatesAndOpensFirstUsable)
{
    const auto pulz = UsbSim::pulzII();
    // In "unusable first, usable second", both devices are candidates but only the one at port 7
    // matches and opens, giving 1.7. In "boot set-up, one of each", the normal device is only a
    // candidate and the bootloader at port 5 opens.
    const SearchCase cases[]{
        {"two devices", {atPort (pulz, 4), atPort (UsbSim::quartavel(), 6)}, {}, false, 0, 2, 2, "1.4"},
        {"unusable first, usable second",
         {atPort (pulz, 3, false), atPort (pulz, 7)},
         {},
         false,
         0,
         1,
         2,
         "1.7"},
        {"only an unusable candidate",
         {atPort (pulz, 3, false)},
         {},
         false,
         LIBUSB_ERROR_NO_DEVICE,
         0,
         1,
         ""},
        {"nothing plugged", {}, {}, false, LIBUSB_ERROR_NO_DEVICE, 0, 0, ""},
        {"boot set-up, device in normal mode",
         {atPort (pulz, 4)},
         {},
         true,
         LIBUSB_ERROR_NO_DEVICE,
         0,
         1,
         ""},
        {"boot set-up, one of each", {atPort (pulz, 4)}, {atPort (pulz, 5)}, true, 0, 1, 2, "1.5"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each row starts from an empty bus.
        UsbSim::reset();
        for (const auto& spec : c.normal)
            UsbSim::plugNormal (spec);
        for (const auto& spec : c.bootloader)
            UsbSim::plugBootloader (spec);

        {
            // The link lives in its own block, so the counters after it show that destroying it
            // released the handle, device list, config descriptors and device references.
            auto link = c.bootSetUp ? std::make_unique<UsbLink>() : std::make_unique<UsbLink> (true);
            EXPECT_EQ (link->open(), c.openResult);
            EXPECT_EQ (link->getMatchCount(), c.matches);
            EXPECT_EQ (link->getCandidateCount(), c.candidates);
            EXPECT_EQ (link->hasMultiple(), c.matches > 1);
            EXPECT_EQ (link->portPath(), juce::String (c.openedPort));
            // A handle is held only while open() succeeded.
            EXPECT_EQ (UsbSim::counters().openHandles, c.openResult == 0 ? 1 : 0);
        }
        const auto counters = UsbSim::counters();
        EXPECT_EQ (counters.openHandles, 0);
        EXPECT_EQ (counters.deviceListsHeld, 0);
        EXPECT_EQ (counters.configDescriptorsHeld, 0);
        EXPECT_EQ (counters.deviceRefsHeld, 0);
    }
}

TEST_F (UsbLinkTest, PortPathAndSerialNumberOfOpenDevice)
{
    auto spec = UsbSim::pulzII();
    spec.busNumber = 3;
    spec.portNumbers = {4, 2};
    UsbSim::plugNormal (spec);

    UsbLink link (true);
    // Before connecting there is no path; afterwards, bus 3 with ports 4 then 2 reads 3.4.2.
    EXPECT_EQ (link.portPath(), "");
    connect (link);
    EXPECT_EQ (link.portPath(), "3.4.2");
    EXPECT_EQ (link.serialNumber(), "PZ2-004217");

    UsbSim::reset();
    // A device without a serial number gives an empty string.
    spec.serialNumber.clear();
    UsbSim::plugNormal (spec);
    UsbLink noSerial (true);
    connect (noSerial);
    EXPECT_EQ (noSerial.serialNumber(), "");
}

TEST_F (UsbLinkTest, IdentityReportsUnknownTypeAsZero)
{
    const auto id = UsbSim::plugNormal (UsbSim::pulzII());
    UsbLink link (true);
    connect (link);

    std::uint16_t firmware = 0;
    // type starts at 99 so the check shows that readIdentity overwrites it.
    std::uint32_t type = 99;
    ASSERT_TRUE (link.readIdentity (firmware, type));
    EXPECT_EQ (type, 16u);
    EXPECT_EQ (firmware, 0x0305);

    UsbSim::editDevice (id,
                        [] (UsbSim::DeviceSpec& s)
                        {
                            // A device type of 2 comes back as 0, while the firmware code still
                            // passes through.
                            s.deviceType = 2;
                            s.firmwareCode = 0x0345;
                        });
    ASSERT_TRUE (link.readIdentity (firmware, type));
    EXPECT_EQ (type, 0u);
    EXPECT_EQ (firmware, 0x0345);
}

TEST_F (UsbLinkTest, ClosedLinkWithoutAutoReopenFailsWithoutTransfer)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    UsbLink link (true);
    std::uint8_t page[16]{};
    // A link built with true and not yet opened fails each call without opening the device or
    // sending any transfer.
    EXPECT_FALSE (link.ping());
    EXPECT_FALSE (link.readPage (0, page));
    EXPECT_EQ (UsbSim::counters().transfers, 0);
    EXPECT_EQ (UsbSim::counters().opens, 0);

    UsbLink reopening (false);
    EXPECT_TRUE (reopening.ping()); // a link that may reopen connects on its own
    EXPECT_TRUE (reopening.isOpen());
}

// ---------------------------------------------------------------------------------------------------------
// Settings page writes

struct PageWriteCase
{
    std::uint32_t answer;
    bool accepted;
    PageWriteAnswer code;
};

TEST_F (UsbLinkTest, PageWriteAnswers)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    UsbLink link (true);
    connect (link);

    // Answers 16 and 49 count as written, 50 to 52 are accepted with their own codes, and 53 and
    // 17 make writePage return false, in which case code is not checked.
    const PageWriteCase cases[]{
        {16, true, PageWriteAnswer::written},     {49, true, PageWriteAnswer::writtenAlt},
        {50, true, PageWriteAnswer::crcRejected}, {51, true, PageWriteAnswer::notSaved},
        {52, true, PageWriteAnswer::notSavedAlt}, {53, false, PageWriteAnswer::written},
        {17, false, PageWriteAnswer::written},
    };
    std::uint8_t page[16];
    for (int i = 0; i < 16; ++i)
        page[i] = (std::uint8_t) (0x11 * i);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        // Each answer is given once to the write command of page 3 (0x350).
        UsbSim::overrideAnswer (0x350, c.answer, 1);
        PageWriteAnswer code = PageWriteAnswer::written;
        EXPECT_EQ (link.writePage (3, page, code), c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ (code, c.code);
        }
        EXPECT_TRUE (link.isOpen()); // an unknown answer leaves the link open
    }
}

TEST_F (UsbLinkTest, PageWritePacketCarriesPageAndCrc)
{
    const auto id = UsbSim::plugNormal (UsbSim::pulzII());
    UsbLink link (true);
    connect (link);
    UsbSim::clearTranscript();

    std::uint8_t page[16];
    for (int i = 0; i < 16; ++i)
        page[i] = (std::uint8_t) (0xA0 + i);
    PageWriteAnswer code{};
    ASSERT_TRUE (link.writePage (7, page, code));
    EXPECT_EQ (code, PageWriteAnswer::written); // the device found the CRC right and stored the page

    const auto records = UsbSim::transcript();
    // Two records: the write packet and the device's answer to it.
    ASSERT_EQ (records.size(), 2u);
    // The 24-byte packet is the command word, the 16 page bytes, then at word 5 the CRC of the
    // page taken as four little-endian words.
    ASSERT_EQ (records[0].bytes.size(), 24u);
    EXPECT_EQ (records[0].word (0), 0x750u);
    EXPECT_EQ (0, std::memcmp (records[0].bytes.data() + 4, page, 16));
    const auto words = pageWords (page);
    EXPECT_EQ (records[0].word (5), crc32Words (words.data(), 4));
    // Page 7 lands at bytes 112 to 127 of the stored image.
    EXPECT_EQ (0, std::memcmp (UsbSim::device (id).stored.image.data() + 7 * 16, page, 16));
}

TEST_F (UsbLinkTest, PageWriteOfPageElevenIsRefusedWithoutTransfer)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    UsbLink link (true);
    connect (link);
    UsbSim::clearTranscript();

    std::uint8_t page[16]{};
    PageWriteAnswer code{};
    // Pages 11 and -1 are refused before any transfer, and the link stays open.
    EXPECT_FALSE (link.writePage (11, page, code));
    EXPECT_FALSE (link.writePage (-1, page, code));
    EXPECT_TRUE (UsbSim::transcript().empty());
    EXPECT_TRUE (link.isOpen());
}

// ---------------------------------------------------------------------------------------------------------
// Sound chunks

TEST_F (UsbLinkTest, SoundChunkDataArrivesAsLittleEndianSamples)
{
    const auto samples = rampSamples (3);
    const auto id = UsbSim::plugNormal (UsbSim::pulzII());
    // sounds[1] is read back as slot 2 below, so slots count from 1 on the wire.
    UsbSim::editDevice (id, [&] (UsbSim::DeviceSpec& s) { s.sounds[1] = samples; });
    UsbLink link (true);
    connect (link);
    UsbSim::clearTranscript();

    std::uint8_t buffer[64];
    ASSERT_EQ (link.readSoundChunk (2, 5, buffer), 0);
    // Slot 2 chunk 5 makes the command 0x60 + 0x200 + 0x50000 = 0x050260.
    EXPECT_EQ (sentCommands(), std::vector<std::uint32_t>{0x60 + 2 * 0x100 + 5 * 0x10000});
    // Each 64-byte chunk holds 32 samples, low byte first, so chunk 5 covers samples 160 to 191.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ ((std::int16_t) (buffer[2 * i] | buffer[2 * i + 1] << 8), samples[(size_t)(5 * 32 + i)])
            << i;
}

struct ChunkAnswerCase
{
    const char* name;
    std::uint32_t answer; // 0: the device's own data
    bool shortened;       // only part of the answer arrives
    // 0 for data, 1 when stored sounds cannot be read, 2 for a refusal and 3 for a failure, as the
    // row names below show.
    int result;
    // Whether the link is still open afterwards; each row with result 3 closes it.
    bool staysOpen;
};

TEST_F (UsbLinkTest, SoundChunkAnswers)
{
    // A cut-short answer gives 3 and closes the link even when its word would be a refusal, as the
    // 2-byte row shows.
    const ChunkAnswerCase cases[]{
        {"64 bytes", 0, false, 0, true},          {"word 32: cannot read stored sounds", 32, false, 1, true},
        {"word 17: refused", 17, false, 2, true}, {"word 33: unknown", 33, false, 3, false},
        {"32 bytes", 0, true, 3, false},          {"2 bytes", 17, true, 3, false},
    };
    UsbSim::plugNormal (UsbSim::pulzII());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh link per row, since a result of 3 closes it.
        UsbLink link (true);
        connect (link);
        // Slot 1 chunk 9.
        const auto command = 0x60u + 0x100u + 9u * 0x10000u;
        if (c.answer != 0)
            UsbSim::overrideAnswer (command, c.answer, 1);
        if (c.shortened)
            UsbSim::failTransfer (2, UsbSim::TransferFault::shortTransfer);

        std::uint8_t buffer[64];
        EXPECT_EQ (link.readSoundChunk (1, 9, buffer), c.result);
        EXPECT_EQ (link.isOpen(), c.staysOpen);
        EXPECT_EQ (UsbSim::counters().openHandles, c.staysOpen ? 1 : 0);
    }
}

TEST_F (UsbLinkTest, SoundChunkOutsideRangeIsRefusedWithoutTransfer)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    UsbLink link (true);
    std::uint8_t buffer[64];
    EXPECT_EQ (link.readSoundChunk (1, 0, buffer), 3); // closed: never connects on its own
    connect (link);
    UsbSim::clearTranscript();

    // Slots 0 and 5, chunk 128 and a null buffer are each refused with 2 before any transfer, and
    // the link stays open.
    EXPECT_EQ (link.readSoundChunk (0, 0, buffer), 2);
    EXPECT_EQ (link.readSoundChunk (5, 0, buffer), 2);
    EXPECT_EQ (link.readSoundChunk (1, 128, buffer), 2);
    EXPECT_EQ (link.readSoundChunk (1, 0, nullptr), 2);
    EXPECT_TRUE (UsbSim::transcript().empty());
    EXPECT_TRUE (link.isOpen());
}

// ---------------------------------------------------------------------------------------------------------
// MIDI Out 2 delay command

struct DelayCommandCase
{
    std::uint32_t argument;
    std::uint32_t word;
};

TEST_F (UsbLinkTest, DelayCommandWordFollowsBitsSixteenToTwentyThree)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    UsbLink link (true);
    connect (link);

    // When bits 16-23 of the argument are set, the word is the argument shifted left by eight over
    // 0x71, so 0x0001FC19 becomes 0x01FC1971. With them clear, the low bits are dropped and only
    // the query word 0x71 is sent.
    const DelayCommandCase cases[]{
        {0x00000000, 0x00000071}, // query
        {0x0000FC19, 0x00000071}, // bits 16-23 clear: still a query
        {0x00010000, 0x01000071}, // a write of 0
        {0x0001FC19, 0x01FC1971}, // a write of -999
        {0x000103E7, 0x0103E771}, // a write of 999
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.argument);
        UsbSim::clearTranscript();
        // Result 0 for every row, as the simulated device supports the delay.
        EXPECT_EQ (link.out2DelayCommand (c.argument), 0);
        EXPECT_EQ (sentCommands(), std::vector<std::uint32_t>{c.word});
    }
}

TEST_F (UsbLinkTest, DelayCommandResults)
{
    const auto id = UsbSim::plugNormal (UsbSim::pulzII());
    UsbLink link (true);
    EXPECT_EQ (link.out2DelayCommand (0), 2); // closed: never connects on its own
    EXPECT_EQ (UsbSim::counters().transfers, 0);
    connect (link);

    EXPECT_EQ (link.out2DelayCommand (0x010000 | 0xFFE7), 0); // -25
    EXPECT_EQ (UsbSim::device (id).stored.out2Delay(), -25);

    // A device without delay support answers with 1, and the link stays open.
    UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& s) { s.delaySupported = false; });
    EXPECT_EQ (link.out2DelayCommand (0), 1);
    EXPECT_TRUE (link.isOpen());

    // Transfer 2 is the answer to the query.
    UsbSim::failTransfer (2, UsbSim::TransferFault::timeout);
    EXPECT_EQ (link.out2DelayCommand (0), 2);
    EXPECT_FALSE (link.isOpen()); // every transfer failure of the delay command closes the link
    EXPECT_EQ (UsbSim::counters().openHandles, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Failures on the wire

TEST_F (UsbLinkTest, TimeOutLeavesConfigurationLinkOpen)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    UsbLink link (true);
    connect (link);

    std::uint8_t page[16]{};
    UsbSim::failTransfer (2, UsbSim::TransferFault::timeout); // the answer of the page read
    EXPECT_FALSE (link.readPage (0, page));
    EXPECT_EQ (link.getLastError(), LIBUSB_ERROR_TIMEOUT);
    EXPECT_TRUE (link.isOpen());
    // The retry on the same handle succeeds and reads page 0 as stored.
    EXPECT_TRUE (link.readPage (0, page));
    EXPECT_EQ (page[14], 0x78);
}

TEST_F (UsbLinkTest, ShortAnswerIsRecordedAsOtherError)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    UsbLink link (true);
    connect (link);
    std::uint8_t page[16]{};
    UsbSim::failTransfer (2, UsbSim::TransferFault::shortTransfer);
    EXPECT_FALSE (link.readPage (0, page));
    // A short answer records libusb's LIBUSB_ERROR_OTHER (-99) and keeps the link open.
    EXPECT_EQ (link.getLastError(), -99);
    EXPECT_TRUE (link.isOpen());
}

TEST_F (UsbLinkTest, UnplugDuringTransferClosesHandleOnce)
{
    for (int failing : {1, 2}) // the command or its answer
    {
        SCOPED_TRACE (failing);
        UsbSim::reset();
        const auto id = UsbSim::plugNormal (UsbSim::pulzII());
        {
            UsbLink link (true);
            connect (link);
            // An unplug on the command or on its answer closes the handle once and records
            // LIBUSB_ERROR_NO_DEVICE.
            UsbSim::failTransfer (failing, UsbSim::TransferFault::unplug);
            EXPECT_FALSE (link.ping());
            EXPECT_FALSE (link.isOpen());
            EXPECT_EQ (link.getLastError(), LIBUSB_ERROR_NO_DEVICE);
            EXPECT_EQ (UsbSim::counters().openHandles, 0);

            UsbSim::clearTranscript();
            EXPECT_FALSE (link.ping()); // no reopening behind the caller's back
            EXPECT_TRUE (UsbSim::transcript().empty());
            // Closing a link the failure already closed must not close the handle again, which
            // invalidCloses checks below.
            link.close();

            // After the device is plugged again at port 4, ensureConnected opens the link anew.
            UsbSim::replug (id, 1, {4});
            EXPECT_TRUE (link.ensureConnected());
        }
        const auto counters = UsbSim::counters();
        EXPECT_EQ (counters.openHandles, 0);
        EXPECT_EQ (counters.invalidCloses, 0);
        EXPECT_EQ (counters.staleHandleUses, 0);
        // Every open is matched by exactly one close.
        EXPECT_EQ (counters.closes, counters.opens);
    }
}

TEST_F (UsbLinkTest, EnsureConnectedOnOpenLinkRefreshesCountsAndPings)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    UsbLink link (true);
    connect (link);
    EXPECT_EQ (link.getMatchCount(), 1);

    // A second Pulz II at port 6 shows up in the match count when ensureConnected runs on the open
    // link, which then sends just one ping (0x10).
    UsbSim::plugNormal (atPort (UsbSim::pulzII(), 6));
    UsbSim::clearTranscript();
    EXPECT_TRUE (link.ensureConnected());
    EXPECT_EQ (link.getMatchCount(), 2);
    EXPECT_EQ (sentCommands(), std::vector<std::uint32_t>{pingWord});

    // Answering the ping with 17 once makes it fail.
    UsbSim::overrideAnswer (pingWord, 17, 1);
    EXPECT_FALSE (link.ensureConnected()); // a failed ping closes a link that may not reopen
    EXPECT_FALSE (link.isOpen());
    EXPECT_EQ (UsbSim::counters().openHandles, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Bootloader link

class BootLinkTest : public UsbLinkTest
{
protected:
    void SetUp() override
    {
        UsbLinkTest::SetUp();
        // Each boot test starts with a Pulz II in bootloader mode on the bus.
        UsbSim::plugBootloader (UsbSim::pulzII());
    }
};

TEST_F (BootLinkTest, QueryChecksComplement)
{
    UsbLink link;
    ASSERT_EQ (link.ensureBootConnected(), LinkResult::success);

    std::uint16_t value = 0;
    EXPECT_EQ (link.query (0x10, value), LinkResult::success);
    EXPECT_EQ (value, 16);

    // The upper half 0xFFEF is the complement of the lower half 0x0010, so the answer is accepted
    // and the lower half returned.
    UsbSim::overrideBootStatus (0x10, 0xFFEF0010u, 1);
    value = 0;
    EXPECT_EQ (link.query (0x10, value), LinkResult::success);
    EXPECT_EQ (value, 0x0010);

    // 0xFFEF is not the complement of 0x0011, which would be 0xFFEE, so the query reports a
    // malformed answer.
    UsbSim::overrideBootStatus (0x10, 0xFFEF0011u, 1);
    value = 0x1234;
    EXPECT_EQ (link.query (0x10, value), LinkResult::malformedAnswer);
    EXPECT_EQ (value, 0x1234); // written only on success
    // supportInfo shows the last command and the raw answer in lowercase hex without leading
    // zeros.
    EXPECT_EQ (link.supportInfo(), " C=0x10 R=0xffef0011");
}

TEST_F (BootLinkTest, TransferFailuresMapToLinkResults)
{
    UsbLink link;
    std::uint32_t status = 99;
    EXPECT_EQ (link.sendCommand (0x21, status), LinkResult::notConnected); // not open yet
    EXPECT_EQ (UsbSim::counters().transfers, 0);
    ASSERT_EQ (link.ensureBootConnected(), LinkResult::success);

    // A timed-out answer gives timedOut, sets status to 0 and keeps the link open.
    UsbSim::failTransfer (2, UsbSim::TransferFault::timeout);
    EXPECT_EQ (link.sendCommand (0x11, status), LinkResult::timedOut);
    EXPECT_EQ (status, 0u);
    EXPECT_TRUE (link.isOpen());

    // A short command transfer is a transferError and also keeps the link open.
    UsbSim::failTransfer (1, UsbSim::TransferFault::shortTransfer);
    EXPECT_EQ (link.sendCommandArg (0x20, 100, status), LinkResult::transferError);
    EXPECT_TRUE (link.isOpen());

    // An unplug closes the link. The next call reports notConnected without reopening and without
    // closing the handle a second time.
    UsbSim::failTransfer (1, UsbSim::TransferFault::unplug);
    EXPECT_EQ (link.sendCommand (0x11, status), LinkResult::notConnected);
    EXPECT_FALSE (link.isOpen());
    EXPECT_EQ (UsbSim::counters().openHandles, 0);
    EXPECT_EQ (link.sendCommand (0x11, status), LinkResult::notConnected);
    EXPECT_EQ (UsbSim::counters().invalidCloses, 0);
}

TEST_F (BootLinkTest, PacketsAreFramedWithComplements)
{
    UsbLink link;
    ASSERT_EQ (link.ensureBootConnected(), LinkResult::success);
    UsbSim::clearTranscript();

    std::uint32_t status = 0;
    EXPECT_EQ (link.sendCommandArg (0x20, 0x60, status), LinkResult::success);
    EXPECT_EQ (status, 0xC0u); // the bootloader checked the complement
    EXPECT_EQ (link.sendCommandWords ({1, 2, 3, 4}, status), LinkResult::success);
    EXPECT_EQ (status, 0xC0u);

    // Four records: the argument packet, its answer, the words packet and its answer.
    const auto records = UsbSim::transcript();
    ASSERT_EQ (records.size(), 4u);
    // A command with an argument is 12 bytes: the command word, the argument, and at word 2 its
    // complement.
    EXPECT_EQ (records[0].bytes.size(), 12u);
    EXPECT_EQ (records[0].word (0), UsbLink::bootCommandWord (0x20));
    EXPECT_EQ (records[0].word (0), 0xDF5A20A5u);
    EXPECT_EQ (records[0].word (2), ~0x60u);
    // A four-word command is 36 bytes: the command word, the words at 1 to 4 and their complements
    // at 5 to 8.
    EXPECT_EQ (records[2].bytes.size(), 36u);
    EXPECT_EQ (records[2].word (1), 1u);
    EXPECT_EQ (records[2].word (5), ~1u);
    EXPECT_EQ (records[2].word (8), ~4u);
}

TEST_F (BootLinkTest, SupportInfoTexts)
{
    UsbLink link;
    // Before any command there is nothing to report.
    EXPECT_EQ (link.supportInfo(), "");
    ASSERT_EQ (link.ensureBootConnected(), LinkResult::success);

    std::uint32_t status = 0;
    UsbSim::failTransfer (1, UsbSim::TransferFault::shortTransfer);
    EXPECT_EQ (link.sendCommand (0x11, status), LinkResult::transferError);
    // A failed transfer reports libusb's error text and the command, but no answer.
    EXPECT_EQ (link.supportInfo(), juce::String (" E=") + libusb_strerror (LIBUSB_ERROR_OTHER) + " C=0x11");

    ASSERT_EQ (link.sendCommand (0x01, status), LinkResult::success);
    EXPECT_EQ (status, 0xC0u);
    EXPECT_EQ (link.supportInfo(), " C=0x1 R=0xc0");
}

TEST_F (BootLinkTest, OpenOfConfiguredBootloaderClaimsWithoutSettingConfiguration)
{
    UsbLink link;
    ASSERT_EQ (link.ensureBootConnected(), LinkResult::success);
    // A bootloader that is already configured is claimed once, with no configuration set.
    const auto counters = UsbSim::counters();
    EXPECT_EQ (counters.setConfigurations, 0);
    EXPECT_EQ (counters.claims, 1);

    std::uint16_t type = 0;
    EXPECT_EQ (link.query (0x10, type), LinkResult::success);
}

TEST_F (BootLinkTest, OpenSelectsConfigurationBeforeClaiming)
{
    // The simulated device refuses a configuration change while an interface is claimed and offers no
    // interface while unconfigured, so only set-configuration-then-claim can succeed.
    UsbSim::reset();
    auto spec = UsbSim::pulzII();
    spec.unconfiguredOnOpen = true;
    UsbSim::plugBootloader (spec);

    UsbLink link;
    ASSERT_EQ (link.ensureBootConnected(), LinkResult::success);
    const auto counters = UsbSim::counters();
    EXPECT_EQ (counters.setConfigurations, 1);
    EXPECT_EQ (counters.claims, 1);
    std::uint16_t type = 0;
    EXPECT_EQ (link.query (0x10, type), LinkResult::success);
    EXPECT_EQ (type, 16);

    UsbLink configLink (true);
    UsbSim::plugNormal (atPort (UsbSim::pulzII(), 8));
    EXPECT_TRUE (configLink.ensureConnected());
    EXPECT_EQ (UsbSim::counters().setConfigurations, 1); // the configuration link never selects one
}

TEST_F (BootLinkTest, EnsureBootConnectedOnOpenLinkQueriesAndReopensAfterLoss)
{
    UsbLink link;
    ASSERT_EQ (link.ensureBootConnected(), LinkResult::success);
    UsbSim::clearTranscript();
    // On an open link, ensureBootConnected sends one query of 0x10 and reads its answer, giving
    // the two records.
    EXPECT_EQ (link.ensureBootConnected(), LinkResult::success);
    ASSERT_EQ (UsbSim::transcript().size(), 2u);
    EXPECT_EQ (UsbSim::transcript()[0].word(), UsbLink::bootCommandWord (0x10));

    // Resetting the bus removes the device, so the check reports notConnected and leaves the link
    // closed.
    UsbSim::reset();
    EXPECT_EQ (link.ensureBootConnected(), LinkResult::notConnected);
    EXPECT_FALSE (link.isOpen());
}

} // namespace
