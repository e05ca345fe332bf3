/*
 * Drives the simulated device's configuration link in normal mode. Each request is a command word
 * whose low byte selects the command, whose second byte names a page or a sound slot and whose
 * upper bytes carry a chunk number or a value. The device answers 16 to accept, 17 to refuse, and
 * other words for particular failures. The tests cover page reads and CRC-checked writes, sound
 * chunks, the output-2 delay that layout five adds, restarts and the simulator's fault hooks.
 */
#include "Crc32Words.h"
#include "sim/SimFixture.h"

#include <algorithm>

namespace
{

// Words 49 to 52 in the tests are answers that the fault hooks make the device send.
constexpr std::uint32_t acknowledged = 16;
constexpr std::uint32_t refused = 17;

class ConfigLinkTest : public SimFixture
{
protected:
    UsbSim::DeviceId plugAndOpen (const UsbSim::DeviceSpec& spec = UsbSim::pulzII())
    {
        const UsbSim::DeviceId id = UsbSim::plugNormal (spec);
        link = openConfigLink (spec.normalId);
        return id;
    }

    // Builds command 0x50 with the page in its second byte, then the 16 bytes, then their CRC
    // computed over them as four little-endian words. A nonzero crcOffset sends a wrong CRC, which
    // the device answers with 50.
    static std::vector<std::uint8_t> pageWrite (int page, const UsbSim::PageBytes& bytes,
                                                std::uint32_t crcOffset = 0)
    {
        std::vector<std::uint8_t> packet = words ({0x50u + static_cast<std::uint32_t> (page) * 0x100u});
        packet.insert (packet.end(), bytes.begin(), bytes.end());
        std::uint32_t pageWords[4] = {};
        for (std::size_t i = 0; i < 16; ++i)
            pageWords[i / 4] |= static_cast<std::uint32_t> (bytes[i]) << (8 * (i % 4));
        const auto crc = words ({UsbSim::crc32Words (pageWords, 4) + crcOffset});
        packet.insert (packet.end(), crc.begin(), crc.end());
        return packet;
    }

    // A page read answers 20 bytes: the status word, then the 16 page bytes.
    Exchange readPage (int page)
    {
        return exchange (link, words ({0x40u + static_cast<std::uint32_t> (page) * 0x100u}), 20);
    }

    // Any answer that is not 20 bytes long, such as a 4-byte refusal, yields an all-zero page.
    static UsbSim::PageBytes pageOf (const Exchange& answer)
    {
        UsbSim::PageBytes bytes{};
        if (answer.answer.size() == 20)
            std::copy (answer.answer.begin() + 4, answer.answer.end(), bytes.begin());
        return bytes;
    }

    static UsbSim::PageBytes somePage()
    {
        return {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01};
    }

    libusb_device_handle* link = nullptr;
};

TEST (Crc32WordsTest, MatchesTheDeviceChecksumVectors)
{
    // An empty list of words must give 0xFFFFFFFF.
    struct Case
    {
        std::vector<std::uint32_t> words;
        std::uint32_t crc;
    };
    const Case cases[] = {
        {{}, 0xFFFFFFFF},
        {{0, 0, 0, 0}, 0x1344B4AA},
        {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 0xC04C39E5},
        {{0x64636261}, 0x127D32EE}, // the bytes "abcd" as one little-endian word
    };
    for (const Case& c : cases)
        EXPECT_EQ (UsbSim::crc32Words (c.words.data(), c.words.size()), c.crc) << c.words.size() << " words";
}

TEST_F (ConfigLinkTest, IdentityCarriesTypeAndFirmwareCodeOfEachModel)
{
    struct Case
    {
        const char* name;
        UsbSim::DeviceSpec spec;
        std::uint32_t secondWord;
    };
    // The second identity word holds the firmware code in its high half and the type in its low
    // half, e.g. 0x8306 and type 0x10 give 0x83060010.
    UsbSim::DeviceSpec alpha = UsbSim::pulzII();
    alpha.firmwareCode = 0x8306;
    const Case cases[] = {
        {"Pulz II", UsbSim::pulzII(), 0x03050010},
        {"Quartavel", UsbSim::quartavel(), 0x03050001},
        {"alpha firmware", alpha, 0x83060010},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The reset leaves only this case's device plugged in.
        UsbSim::reset();
        plugAndOpen (c.spec);
        const Exchange identity = exchange (link, words ({0x20}), 8);
        ASSERT_EQ (identity.answer.size(), 8u);
        EXPECT_EQ (identity.word (0), acknowledged);
        EXPECT_EQ (identity.word (1), c.secondWord);
        EXPECT_EQ (exchange (link, words ({0x10}), 4).answer, words ({acknowledged}));
        closeHandle (link);
    }
}

TEST_F (ConfigLinkTest, PageReadsReturnTheStoredPagesAndPageElevenOnlyWithLayoutFive)
{
    UsbSim::DeviceSpec spec = UsbSim::pulzII();
    // Filling the image with i * 7 makes every page differ from the defaults, so a read of the
    // wrong page would show.
    for (std::size_t i = 0; i < spec.image.size(); ++i)
        spec.image[i] = static_cast<std::uint8_t> (i * 7);
    spec.setLayout (UsbSim::delayLayout);
    spec.setOut2Delay (-999);
    plugAndOpen (spec);

    for (int page = 0; page <= 11; ++page)
    {
        const Exchange answer = readPage (page);
        EXPECT_EQ (answer.word (0), acknowledged) << "page " << page;
        EXPECT_EQ (pageOf (answer), spec.page (page)) << "page " << page;
    }
    // A delay of -999 is 0xFC19 as 16 bits, stored low byte first as 0x19, 0xFC.
    EXPECT_EQ (pageOf (readPage (11))[0], 0x19);
    EXPECT_EQ (pageOf (readPage (11))[1], 0xFC);
    EXPECT_EQ (readPage (12).answer, words ({refused}));

    UsbSim::reset();
    spec.setLayout (UsbSim::baseLayout);
    plugAndOpen (spec);
    // Without layout five, page 11 does not exist.
    EXPECT_EQ (readPage (11).answer, words ({refused}));
}

TEST_F (ConfigLinkTest, PageWriteIsStoredOnlyWithItsCrc)
{
    const UsbSim::DeviceId id = plugAndOpen();
    const UsbSim::PageBytes before = UsbSim::device (id).stored.page (3);

    EXPECT_EQ (exchange (link, pageWrite (3, somePage(), 1), 4).answer, words ({50}));
    EXPECT_EQ (UsbSim::device (id).stored.page (3), before);

    EXPECT_EQ (exchange (link, pageWrite (3, somePage()), 4).answer, words ({acknowledged}));
    EXPECT_EQ (pageOf (readPage (3)), somePage());
    EXPECT_EQ (UsbSim::device (id).stored.page (3), somePage());
    // A write must touch only its own page.
    EXPECT_EQ (UsbSim::device (id).stored.page (2), UsbSim::pulzII().page (2));
}

TEST_F (ConfigLinkTest, RejectedOrUnsavedWritesKeepTheOldPage)
{
    struct Case
    {
        const char* name;
        bool rejectCrc;
        std::uint32_t saveFailure;
        std::uint32_t answer;
    };
    // rejectPageCrc makes the device refuse a correct CRC with 50. saveFailureAnswer makes it
    // answer that word and keep the old page.
    const Case cases[] = {
        {"CRC rejected", true, 0, 50}, {"save fails", false, 51, 51}, {"save fails", false, 52, 52}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        UsbSim::reset();
        const UsbSim::DeviceId id = plugAndOpen();
        UsbSim::editDevice (id,
                            [&c] (UsbSim::DeviceSpec& spec)
                            {
                                spec.rejectPageCrc = c.rejectCrc;
                                spec.saveFailureAnswer = c.saveFailure;
                            });
        EXPECT_EQ (exchange (link, pageWrite (4, somePage()), 4).answer, words ({c.answer}));
        EXPECT_EQ (pageOf (readPage (4)), UsbSim::pulzII().page (4));
        closeHandle (link);
    }
}

TEST_F (ConfigLinkTest, AlteredReadBackDiffersOnlyOnTheWire)
{
    const UsbSim::DeviceId id = plugAndOpen();
    // Marking page 0 inverts its first byte on the wire only; the stored page and other pages read
    // as they are.
    UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& spec) { spec.alteredReadPage = 0; });
    const UsbSim::PageBytes stored = UsbSim::device (id).stored.page (0);
    const UsbSim::PageBytes wire = pageOf (readPage (0));
    EXPECT_NE (wire, stored);
    EXPECT_EQ (wire[0], static_cast<std::uint8_t> (~stored[0]));
    EXPECT_EQ (pageOf (readPage (1)), UsbSim::device (id).stored.page (1));
}

TEST_F (ConfigLinkTest, MalformedOrUnknownCommandsAreRefused)
{
    const UsbSim::DeviceId id = plugAndOpen();
    // Cut to 20 bytes, the write keeps its command and page bytes but loses its CRC.
    std::vector<std::uint8_t> truncatedWrite = pageWrite (2, somePage());
    truncatedWrite.resize (20);
    const std::vector<std::vector<std::uint8_t>> packets = {
        words ({0x99}), words ({0x10, 0}),        pageWrite (11, somePage()),
        truncatedWrite, words ({0x40 + 0x10000}),
    };
    for (const auto& packet : packets)
        EXPECT_EQ (exchange (link, packet, 4).answer, words ({refused})) << packet.size() << " bytes";
    // None of the refused packets may change the stored image.
    EXPECT_EQ (UsbSim::device (id).stored.image, UsbSim::pulzII().image);
}

TEST_F (ConfigLinkTest, SoundChunksCarryThirtyTwoSamplesOrTheFirmwaresWord)
{
    UsbSim::DeviceSpec spec = UsbSim::pulzII();
    // Wire slot 2 reads sounds[1], and chunk 5 starts at sample 5 * 32 = 160.
    for (std::size_t i = 0; i < UsbSim::samplesPerSlot; ++i)
        spec.sounds[1][i] = static_cast<std::int16_t> (i * 3 - 5000);
    const UsbSim::DeviceId id = plugAndOpen (spec);

    const Exchange chunk = exchange (link, words ({0x60 + 2 * 0x100 + 5 * 0x10000}), 64);
    ASSERT_EQ (chunk.answer.size(), 64u);
    for (std::size_t i = 0; i < 32; ++i)
    {
        const auto sample = static_cast<std::int16_t> (chunk.answer[2 * i] | chunk.answer[2 * i + 1] << 8);
        EXPECT_EQ (sample, spec.sounds[1][160 + i]) << i;
    }
    // Chunk 127 is still accepted and reads here as 64 bytes of 0xFF.
    EXPECT_EQ (exchange (link, words ({0x60 + 1 * 0x100 + 127 * 0x10000}), 64).answer,
               std::vector<std::uint8_t> (64, 0xFF));

    // Slot 0, slot 5 and chunk 128 are all refused.
    for (std::uint32_t command :
         {0x60u + 0 * 0x100u, 0x60u + 5 * 0x100u, 0x60u + 1 * 0x100u + 128 * 0x10000u})
        EXPECT_EQ (exchange (link, words ({command}), 64).answer, words ({refused})) << std::hex << command;

    for (std::uint32_t firmwareWord : {32u, 17u})
    {
        // soundChunkAnswer makes the firmware answer only that word instead of the chunk.
        UsbSim::editDevice (id,
                            [firmwareWord] (UsbSim::DeviceSpec& d) { d.soundChunkAnswer = firmwareWord; });
        EXPECT_EQ (exchange (link, words ({0x60 + 1 * 0x100}), 64).answer, words ({firmwareWord}));
    }
}

TEST_F (ConfigLinkTest, DelayQueryAndWriteNeedLayoutFive)
{
    UsbSim::DeviceSpec spec = UsbSim::pulzII();
    spec.setOut2Delay (250);
    const UsbSim::DeviceId id = plugAndOpen (spec);

    EXPECT_EQ (exchange (link, words ({0x71}), 4).answer, words ({acknowledged}));
    // The top byte 0x01 marks a write, with the delay in the two bytes under it: 0x0000 sets 0,
    // 0xFC19 sets -999, and 0x03E8 (1000) is refused and keeps the old value.
    EXPECT_EQ (exchange (link, words ({0x01000071}), 4).answer, words ({acknowledged}));
    EXPECT_EQ (UsbSim::device (id).stored.out2Delay(), 0);
    EXPECT_EQ (exchange (link, words ({0x01FC1971}), 4).answer, words ({acknowledged}));
    EXPECT_EQ (UsbSim::device (id).stored.out2Delay(), -999);
    EXPECT_EQ (exchange (link, words ({0x0103E871}), 4).answer, words ({refused})); // 1000
    EXPECT_EQ (UsbSim::device (id).stored.out2Delay(), -999);

    // With the base layout, both the query and the write are refused.
    UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& d) { d.setLayout (UsbSim::baseLayout); });
    EXPECT_EQ (exchange (link, words ({0x71}), 4).answer, words ({refused}));
    EXPECT_EQ (exchange (link, words ({0x01000071}), 4).answer, words ({refused}));
}

TEST_F (ConfigLinkTest, RestartReenumeratesInPlaceKeepingWhatTheDeviceStored)
{
    const UsbSim::DeviceId id = plugAndOpen();
    ASSERT_EQ (exchange (link, pageWrite (5, somePage()), 4).answer, words ({acknowledged}));
    // Command 0x30 restarts the device; the old handle then sees no device. Reopening must find
    // the written page, the same port and serial, and a second enumeration.
    EXPECT_EQ (exchange (link, words ({0x30}), 4).answer, words ({acknowledged}));

    EXPECT_FALSE (UsbSim::device (id).present);
    EXPECT_EQ (exchange (link, words ({0x10}), 4).outResult, LIBUSB_ERROR_NO_DEVICE);
    closeHandle (link);

    link = openConfigLink();
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (pageOf (readPage (5)), somePage());
    libusb_device* device = libusb_get_device (link);
    EXPECT_EQ (libusb_get_port_number (device), 4);
    unsigned char serial[64] = {};
    libusb_get_string_descriptor_ascii (link, 3, serial, sizeof serial);
    EXPECT_STREQ (reinterpret_cast<char*> (serial), UsbSim::pulzII().serialNumber.c_str());
    EXPECT_EQ (UsbSim::device (id).enumerations, 2);
}

TEST_F (ConfigLinkTest, SlowReenumerationMissesTheDeviceForTheGivenListCalls)
{
    UsbSim::DeviceSpec spec = UsbSim::pulzII();
    // The device stays missing from the next three list calls. The fourth call finds it, and the
    // fifth counted call is the one that opened the link.
    spec.reenumerationDelay = 3;
    plugAndOpen (spec);
    ASSERT_EQ (exchange (link, words ({0x30}), 4).answer, words ({acknowledged}));

    for (int call = 1; call <= 3; ++call)
        EXPECT_EQ (findDevice (UsbSim::pulzNormalId), nullptr) << "list call " << call;
    libusb_device* back = findDevice (UsbSim::pulzNormalId);
    EXPECT_NE (back, nullptr);
    libusb_unref_device (back);
    EXPECT_EQ (UsbSim::counters().deviceListCalls, 5); // one more for opening the link
}

TEST_F (ConfigLinkTest, RestartIntoBootloaderComesBackAsTheBootloaderProduct)
{
    const UsbSim::DeviceId id = plugAndOpen();
    // Command 0x31 brings the device back as the bootloader product on the same port with the same
    // serial.
    EXPECT_EQ (exchange (link, words ({0x31}), 4).answer, words ({acknowledged}));

    EXPECT_EQ (findDevice (UsbSim::pulzNormalId), nullptr);
    libusb_device_handle* boot = openBootLink();
    ASSERT_NE (boot, nullptr);
    EXPECT_EQ (UsbSim::device (id).mode, UsbSim::Mode::bootloader);
    EXPECT_EQ (libusb_get_port_number (libusb_get_device (boot)), 4);
    unsigned char serial[64] = {};
    libusb_get_string_descriptor_ascii (boot, 3, serial, sizeof serial);
    EXPECT_STREQ (reinterpret_cast<char*> (serial), UsbSim::pulzII().serialNumber.c_str());
}

TEST_F (ConfigLinkTest, OverriddenAnswerReplacesOnlyTheChosenCommandForTheChosenTimes)
{
    const UsbSim::DeviceId id = plugAndOpen();
    // Key 0x0350 is the write to page 3. Its answer is replaced once, yet the page is still
    // stored, and a write to page 4 (0x0450) is untouched.
    UsbSim::overrideAnswer (0x0350, 49, 1);
    EXPECT_EQ (exchange (link, pageWrite (3, somePage()), 4).answer, words ({49}));
    EXPECT_EQ (UsbSim::device (id).stored.page (3), somePage());
    EXPECT_EQ (exchange (link, pageWrite (3, somePage()), 4).answer, words ({acknowledged}));
    EXPECT_EQ (exchange (link, pageWrite (4, somePage()), 4).answer, words ({acknowledged}));

    // Without a count, the override applies to every later 0x20.
    UsbSim::overrideAnswer (0x20, 33);
    EXPECT_EQ (exchange (link, words ({0x20}), 8).answer, words ({33}));
    EXPECT_EQ (exchange (link, words ({0x20}), 8).answer, words ({33}));
}

} // namespace
