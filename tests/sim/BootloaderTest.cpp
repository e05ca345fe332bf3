/*
 * Drives the simulated bootloader over a link that the fixture opens. Each test plugs a device in
 * bootloader mode, sends framed command packets, reads back the single status word and then
 * inspects the simulator's record of the device. Staging a page takes eighteen packets in order. A
 * CRC check with a matching value must follow before a program command (0x37) is accepted. Command
 * 0x01 ends the session and returns the device to normal mode.
 */
#include "Crc32Words.h"
#include "sim/SimFixture.h"

namespace
{

// The words the tests expect back: a finished command, an accepted staging packet other than the
// last, and the two outcomes of the CRC check.
constexpr std::uint32_t statusDone = 0xC0;
constexpr std::uint32_t statusPacketStaged = 0xC1;
constexpr std::uint32_t statusCrcMatch = 0xC7;
constexpr std::uint32_t statusCrcMismatch = 0xD7;

class BootloaderTest : public SimFixture
{
protected:
    // Plugs the device in bootloader mode and keeps the link opened by its bootloader id in
    // `link`, which every later status call uses.
    UsbSim::DeviceId plugAndOpen (const UsbSim::DeviceSpec& spec = UsbSim::pulzII())
    {
        const UsbSim::DeviceId id = UsbSim::plugBootloader (spec);
        link = openBootLink (spec.bootloaderId);
        return id;
    }

    std::uint32_t status (const std::vector<std::uint8_t>& packet)
    {
        return bootExchange (link, packet).word();
    }

    // Sends the 18 page packets and returns the first status that is not the expected one, or 0.
    std::uint32_t stagePage (const UsbSim::FlashWords& page)
    {
        // Packets 0x70 to 0x81 cover words 0 through 255: packets k = 0..16 carry 15 words each,
        // starting at 15k (k = 16 takes words 240-254), and k = 17 carries only word 255.
        for (std::uint8_t k = 0; k <= 0x11; ++k)
        {
            std::vector<std::uint8_t> packet = framed (static_cast<std::uint8_t> (0x70 + k));
            const std::size_t first = 15u * k;
            const std::size_t count = k < 0x11 ? 15 : 1;
            for (std::size_t i = 0; i < count; ++i)
            {
                const auto word = words ({page[first + i]});
                packet.insert (packet.end(), word.begin(), word.end());
            }
            const std::uint32_t answer = status (packet);
            // Every packet but the last must be answered "staged"; the last must be answered
            // "done".
            if (answer != (k < 0x11 ? statusPacketStaged : statusDone))
                return answer;
        }
        return 0;
    }

    static UsbSim::FlashWords samplePage (std::uint32_t seed)
    {
        UsbSim::FlashWords page{};
        // Neighbouring words differ by 0x00010003, so no two neighbours are equal, and different
        // seeds shift every word.
        for (std::size_t i = 0; i < page.size(); ++i)
            page[i] = seed * 0x01000193u + static_cast<std::uint32_t> (i) * 0x00010003u;
        return page;
    }

    static std::uint32_t crcOf (const UsbSim::FlashWords& page)
    {
        return UsbSim::crc32Words (page.data(), page.size());
    }

    libusb_device_handle* link = nullptr;
};

// The query answer has the value in the low half and its complement in the high half, e.g.
// firmware code 0x0305 comes back as 0xFCFA0305.
TEST_F (BootloaderTest, QueriesAnswerTheValueWithItsComplement)
{
    UsbSim::DeviceSpec spec = UsbSim::quartavel();
    spec.firmwareCode = 0x0305;
    plugAndOpen (spec);
    EXPECT_EQ (status (framed (0x10)), 0xFFFE0001u);
    EXPECT_EQ (status (framed (0x11)), 0xFCFA0305u);
}

TEST_F (BootloaderTest, BrokenFramingIsAnsweredByAStatusThatIsNoQueryAnswer)
{
    const UsbSim::DeviceId id = plugAndOpen();
    // Each packet breaks the framing of query 0x10 in a different way, the last by cutting it
    // short.
    const std::vector<std::vector<std::uint8_t>> packets = {
        {0xA5, 0x10, 0x5A, 0xEE}, // complement off by one
        {0xA4, 0x10, 0x5A, 0xEF},
        {0xA5, 0x10, 0x5B, 0xEF},
        {0xA5, 0x10},
    };
    for (const auto& packet : packets)
    {
        const std::uint32_t answer = status (packet);
        EXPECT_NE (answer >> 16, (~answer) & 0xFFFF) << std::hex << answer;
    }

    // Flipping a bit of the argument's framing and passing an argument above 16 bits must both
    // fail, so the stored firmware code stays at its default.
    std::vector<std::uint8_t> badArgument = framedWithArgument (0x27, 0x0306);
    badArgument[8] ^= 1;
    EXPECT_NE (status (badArgument), statusDone);
    EXPECT_NE (status (framedWithArgument (0x27, 0x10306)), statusDone);
    EXPECT_EQ (UsbSim::device (id).stored.firmwareCode, UsbSim::defaultFirmwareCode);
}

TEST_F (BootloaderTest, SoundPageProgrammedThroughTheBootloaderIsReadBackInNormalMode)
{
    const UsbSim::DeviceId id = plugAndOpen();
    const UsbSim::FlashWords page = samplePage (7);
    ASSERT_EQ (stagePage (page), 0u);
    ASSERT_EQ (status (framedWithArgument (0x30, crcOf (page))), statusCrcMatch);
    ASSERT_EQ (status (framedWithArgument (0x37, 2 * 8 + 88 + 1)), statusDone); // U.2, second page
    // Command 0x01 leaves the bootloader; the checks below see the device back in normal mode.
    EXPECT_EQ (status (framed (0x01)), statusDone);
    closeHandle (link);

    EXPECT_EQ (UsbSim::device (id).mode, UsbSim::Mode::normal);
    libusb_device_handle* config = openConfigLink();
    ASSERT_NE (config, nullptr);
    // Command word 0x00100260 asks for slot 2, chunk 16; 64 bytes are 32 samples, and the first 16
    // words must match the programmed page.
    const Exchange chunk =
        exchange (config, words ({0x60 + 2 * 0x100 + 16 * 0x10000}), 64); // samples 512-543
    ASSERT_EQ (chunk.answer.size(), 64u);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ (chunk.word (i), page[i]) << i;
    EXPECT_EQ (UsbSim::device (id).stored.sounds[0], UsbSim::emptySounds()[0]);
}

TEST_F (BootloaderTest, ProgrammingNeedsAMatchingCrcCheckOfACompleteStaging)
{
    const UsbSim::DeviceId id = plugAndOpen();
    const UsbSim::FlashWords page = samplePage (3);
    ASSERT_EQ (stagePage (page), 0u);
    // A CRC one bit off is answered as a mismatch, and the program command after it must then be
    // refused.
    EXPECT_EQ (status (framedWithArgument (0x30, crcOf (page) ^ 1)), statusCrcMismatch);
    EXPECT_NE (status (framedWithArgument (0x37, 96)), statusDone);

    std::vector<std::uint8_t> second = framed (0x71);
    second.resize (64);
    EXPECT_NE (status (second), statusPacketStaged); // out of order: no 0x70 before it
    EXPECT_EQ (UsbSim::device (id).stored.sounds, UsbSim::emptySounds());
}

TEST_F (BootloaderTest, FirmwareStepsAreRecordedAndAnErasedVersionKeepsTheBootloader)
{
    const UsbSim::DeviceId id = plugAndOpen();
    // Command 0x38 carries four words followed by their complements; only the four values are
    // recorded.
    std::vector<std::uint8_t> vector = framed (0x38);
    const auto vectorWords = words ({1, 2, 3, 4, ~1u, ~2u, ~3u, ~4u});
    vector.insert (vector.end(), vectorWords.begin(), vectorWords.end());
    EXPECT_EQ (status (vector), statusDone);
    EXPECT_EQ (status (framed (0x21)), statusDone);
    // After 0x21 the query answers value 0xFFFF with complement 0, which reads as an erased
    // version.
    EXPECT_EQ (status (framed (0x11)), 0x0000FFFFu);

    const UsbSim::FlashWords page = samplePage (11);
    ASSERT_EQ (stagePage (page), 0u);
    ASSERT_EQ (status (framedWithArgument (0x30, crcOf (page))), statusCrcMatch);
    // An argument with its top bit set records the staged page under that address among the
    // firmware pages.
    EXPECT_EQ (status (framedWithArgument (0x37, 0x80000005)), statusDone);
    EXPECT_EQ (status (framedWithArgument (0x20, 6)), statusDone);

    const UsbSim::FlashRecord flash = UsbSim::device (id).flash;
    EXPECT_EQ (flash.initialisationVector, (std::array<std::uint32_t, 4>{1, 2, 3, 4}));
    ASSERT_EQ (flash.firmwarePages.count (0x80000005), 1u);
    EXPECT_EQ (flash.firmwarePages.at (0x80000005), page);
    EXPECT_EQ (flash.erasedPages, (std::set<std::uint32_t>{6}));

    EXPECT_EQ (status (framed (0x01)), statusDone);
    closeHandle (link);
    // The device with an erased version must still come back as a bootloader. There, 0x27 sets the
    // version to 0x0306, after which 0x01 brings it up in normal mode.
    link = openBootLink();
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (status (framedWithArgument (0x27, 0x0306)), statusDone);
    EXPECT_EQ (status (framed (0x01)), statusDone);
    EXPECT_EQ (UsbSim::device (id).mode, UsbSim::Mode::normal);
    EXPECT_EQ (UsbSim::device (id).stored.firmwareCode, 0x0306);
}

TEST_F (BootloaderTest, OverriddenStatusAppliesForTheChosenNumberOfPackets)
{
    plugAndOpen();
    const UsbSim::FlashWords page = samplePage (5);
    ASSERT_EQ (stagePage (page), 0u);
    // The override changes one answer of 0x30. The next check answers truly, and the staged page
    // can still be programmed.
    UsbSim::overrideBootStatus (0x30, statusCrcMismatch, 1);
    EXPECT_EQ (status (framedWithArgument (0x30, crcOf (page))), statusCrcMismatch);
    EXPECT_EQ (status (framedWithArgument (0x30, crcOf (page))), statusCrcMatch);
    EXPECT_EQ (status (framedWithArgument (0x37, 100)), statusDone);
}

} // namespace
