/*
 * Simulates the device's bootloader one packet at a time. answer refuses anything without the
 * frame bytes, then routes by command byte: page data goes to staging, then the initialisation
 * vector, then commands with a complemented 32-bit argument, then bare four-byte commands. The
 * members staging, nextPacket, stagingComplete and crcMatched carry a page across calls. A page
 * must arrive as data packets 0 to 16 in order, then the last-page packet, then a matching CRC
 * check, before the program command writes it into the shared DeviceState. Each reply is one
 * status word, sometimes with a departure that restarts the device.
 */
#include "BootloaderFirmware.h"
#include "Crc32Words.h"
#include "WireBytes.h"

#include <algorithm>

namespace UsbSim
{

namespace
{
constexpr std::uint8_t frameStart = 0xA5;
constexpr std::uint8_t frameMiddle = 0x5A;

constexpr std::uint8_t restartCommand = 0x01;
constexpr std::uint8_t deviceTypeQuery = 0x10;
constexpr std::uint8_t versionQuery = 0x11;
constexpr std::uint8_t erasePageCommand = 0x20;
constexpr std::uint8_t eraseVersionCommand = 0x21;
constexpr std::uint8_t writeVersionCommand = 0x27;
constexpr std::uint8_t checkCrcCommand = 0x30;
constexpr std::uint8_t programPageCommand = 0x37;
constexpr std::uint8_t initialisationVectorCommand = 0x38;
constexpr std::uint8_t firstPageDataCommand = 0x70;
constexpr std::uint8_t lastPageDataCommand = 0x81;

constexpr std::uint32_t statusDone = 0xC0;
constexpr std::uint32_t statusPacketStaged = 0xC1;
constexpr std::uint32_t statusCrcMatch = 0xC7;
constexpr std::uint32_t statusCrcMismatch = 0xD7;
constexpr std::uint32_t statusBadFrame = 0xE1;
constexpr std::uint32_t statusBadArgument = 0xE2;
constexpr std::uint32_t statusUnknownCommand = 0xE3;
constexpr std::uint32_t statusBadLength = 0xE4;
constexpr std::uint32_t statusOutOfOrder = 0xE5;
constexpr std::uint32_t statusNothingStaged = 0xE6;
constexpr std::uint32_t statusPageOutOfRange = 0xE7;

constexpr std::size_t commandSize = 4;
constexpr std::size_t argumentPacketSize = 12;
constexpr std::size_t vectorPacketSize = 36;
constexpr std::size_t pageDataPacketSize = 64;
constexpr std::size_t lastPageDataPacketSize = 8;
// A 64-byte data packet is the 4-byte frame plus 15 words, so 17 packets (commands 0x70 to 0x80)
// stage 255 words and the one word of the last-page packet completes the 1024-byte page.
constexpr std::size_t wordsPerPacket = 15;
constexpr int lastPacketIndex = 17;

// A program command may set the top bit of its page word; the page number is the lower 31 bits.
constexpr std::uint32_t pageNumberMask = 0x7FFFFFFF;
constexpr std::uint32_t firstWritablePage = 4;
// Pages 96 to 127 are 32 sound pages, 8 to a slot, covering 4 slots; lower writable pages go to
// the flash firmware pages.
constexpr std::uint32_t firstSoundPage = 96;
constexpr std::uint32_t lastSoundPage = 127;
constexpr std::uint32_t soundPagesPerSlot = 8;
constexpr std::size_t samplesPerFlashPage = 2 * wordsPerFlashPage;

Reply statusReply (std::uint32_t status, Departure departure = Departure::none)
{
    return Reply{wordBytes (status), departure};
}

// A query answer carries its 16-bit value with the complement in the upper half.
Reply queryReply (std::uint16_t value)
{
    // Example: 0x1234 is sent as the word 0xEDCB1234.
    return statusReply (value | static_cast<std::uint32_t> (static_cast<std::uint16_t> (~value)) << 16);
}

bool isFramed (const std::vector<std::uint8_t>& packet)
{
    // A bare command 0x10 must arrive as 0xA5, 0x10, 0x5A, 0xEF, the last byte being the command's
    // complement.
    return packet.size() >= commandSize && packet[0] == frameStart && packet[2] == frameMiddle &&
           packet[3] == static_cast<std::uint8_t> (~packet[1]);
}

bool isArgumentCommand (std::uint8_t command)
{
    return command == erasePageCommand || command == writeVersionCommand || command == checkCrcCommand ||
           command == programPageCommand;
}
} // namespace

Reply BootloaderFirmware::answer (DeviceState& state, const std::vector<std::uint8_t>& packet)
{
    if (!isFramed (packet))
        return statusReply (statusBadFrame);
    const std::uint8_t command = packet[1];
    // Commands 0x70 to 0x80 are data packets 0 to 16 of one page.
    if (command >= firstPageDataCommand && command < lastPageDataCommand)
        return pageData (command, packet);
    if (command == lastPageDataCommand)
        return lastPageData (packet);
    if (command == initialisationVectorCommand)
        return initialisationVector (state, packet);
    if (isArgumentCommand (command))
        return argumentCommand (state, command, packet);
    // Everything else, unknown commands included, is treated as a bare command, so a wrong length
    // is reported before an unknown command.
    return plainCommand (state, command, packet.size());
}

void BootloaderFirmware::clearStaging()
{
    // Only the progress resets; the staged words remain but cannot be programmed until a new
    // staging completes and matches its CRC.
    nextPacket = 0;
    stagingComplete = false;
    crcMatched = false;
}

Reply BootloaderFirmware::plainCommand (DeviceState& state, std::uint8_t command, std::size_t size) const
{
    if (size != commandSize)
        return statusReply (statusBadLength);
    switch (command)
    {
    case restartCommand:
        // Without a firmware code there is no firmware to start, so the bootloader comes back.
        return statusReply (statusDone, state.stored.firmwareCode == erasedFirmwareCode
                                            ? Departure::restartBootloader
                                            : Departure::restartNormal);
    case deviceTypeQuery:
        return queryReply (state.stored.deviceType);
    case versionQuery:
        return queryReply (state.stored.firmwareCode);
    case eraseVersionCommand:
        // With the code erased, a later restart comes back to the bootloader instead of starting
        // firmware.
        state.stored.firmwareCode = erasedFirmwareCode;
        return statusReply (statusDone);
    default:
        return statusReply (statusUnknownCommand);
    }
}

Reply BootloaderFirmware::argumentCommand (DeviceState& state, std::uint8_t command,
                                           const std::vector<std::uint8_t>& packet)
{
    if (packet.size() != argumentPacketSize)
        return statusReply (statusBadLength);
    const std::uint32_t argument = readWord (packet, commandSize);
    // The packet is the frame, the argument, then its complement; argument 5 must be followed by
    // 0xFFFFFFFA.
    if (readWord (packet, commandSize + 4) != ~argument)
        return statusReply (statusBadArgument);
    switch (command)
    {
    case erasePageCommand:
        erasePage (state, argument);
        return statusReply (statusDone);
    case writeVersionCommand:
        // The firmware code is 16 bits, so any bit in the upper half is refused.
        if (argument >> 16 != 0)
            return statusReply (statusBadArgument);
        state.stored.firmwareCode = static_cast<std::uint16_t> (argument);
        return statusReply (statusDone);
    case checkCrcCommand:
        return checkCrc (argument);
    default:
        // Only the program command reaches here, since isArgumentCommand admits just these four.
        return programPage (state, argument);
    }
}

Reply BootloaderFirmware::initialisationVector (DeviceState& state,
                                                const std::vector<std::uint8_t>& packet) const
{
    // 36 bytes: the frame, four words, then their four complements; the vector is stored only
    // after all four pass.
    if (packet.size() != vectorPacketSize)
        return statusReply (statusBadLength);
    std::array<std::uint32_t, 4> vector{};
    for (std::size_t i = 0; i < vector.size(); ++i)
    {
        vector[i] = readWord (packet, commandSize + 4 * i);
        if (readWord (packet, commandSize + 16 + 4 * i) != ~vector[i])
            return statusReply (statusBadArgument);
    }
    state.flash.initialisationVector = vector;
    return statusReply (statusDone);
}

Reply BootloaderFirmware::pageData (std::uint8_t command, const std::vector<std::uint8_t>& packet)
{
    if (packet.size() != pageDataPacketSize)
        return statusReply (statusBadLength);
    const int index = command - firstPageDataCommand;
    // Packet 0 always restarts staging, also dropping an earlier CRC match, so a sender can begin
    // a page again at any point.
    if (index == 0)
        clearStaging();
    // A packet out of order leaves nextPacket unchanged, so the expected packet can still follow.
    if (index != nextPacket)
        return statusReply (statusOutOfOrder);
    for (std::size_t i = 0; i < wordsPerPacket; ++i)
        staging[static_cast<std::size_t> (index) * wordsPerPacket + i] =
            readWord (packet, commandSize + 4 * i);
    ++nextPacket;
    return statusReply (statusPacketStaged);
}

Reply BootloaderFirmware::lastPageData (const std::vector<std::uint8_t>& packet)
{
    if (packet.size() != lastPageDataPacketSize)
        return statusReply (statusBadLength);
    // Exactly 17 data packets must already be staged.
    if (nextPacket != lastPacketIndex)
        return statusReply (statusOutOfOrder);
    staging[wordsPerFlashPage - 1] = readWord (packet, commandSize);
    // After this, any data packet other than packet 0 is out of order.
    nextPacket = 0;
    stagingComplete = true;
    return statusReply (statusDone);
}

Reply BootloaderFirmware::checkCrc (std::uint32_t expected)
{
    // Recomputed on every check, so a mismatch withdraws an earlier match, and an incomplete
    // staging never matches.
    crcMatched = stagingComplete && crc32Words (staging.data(), staging.size()) == expected;
    return statusReply (crcMatched ? statusCrcMatch : statusCrcMismatch);
}

Reply BootloaderFirmware::programPage (DeviceState& state, std::uint32_t pageWord)
{
    if (!stagingComplete || !crcMatched)
        return statusReply (statusNothingStaged);
    const std::uint32_t page = pageWord & pageNumberMask;
    // Pages 0 to 3 and anything above the last sound page are refused.
    if (page < firstWritablePage || page > lastSoundPage)
        return statusReply (statusPageOutOfRange);
    if (page >= firstSoundPage)
    {
        const std::uint32_t offset = page - firstSoundPage;
        // Example: page 109 gives offset 13, slot index 1, starting at sample 5 × 512 = 2560.
        auto& samples = state.stored.sounds[offset / soundPagesPerSlot];
        const std::size_t first = (offset % soundPagesPerSlot) * samplesPerFlashPage;
        for (std::size_t i = 0; i < wordsPerFlashPage; ++i)
        {
            // Each word holds two samples, its lower half first.
            samples[first + 2 * i] = static_cast<std::int16_t> (staging[i] & 0xFFFF);
            samples[first + 2 * i + 1] = static_cast<std::int16_t> (staging[i] >> 16);
        }
    }
    else
    {
        // The firmware page is keyed by the page word as sent, top bit included, while the erased
        // mark is cleared by the masked number.
        state.flash.firmwarePages[pageWord] = staging;
        state.flash.erasedPages.erase (page);
    }
    // Programming consumes the staging, so every page needs its own data packets and CRC check.
    clearStaging();
    return statusReply (statusDone);
}

void BootloaderFirmware::erasePage (DeviceState& state, std::uint32_t page) const
{
    // Removes the page under both keys programPage can use, with and without the top bit; sound
    // samples are left as they are.
    state.flash.erasedPages.insert (page);
    state.flash.firmwarePages.erase (page);
    state.flash.firmwarePages.erase (page | ~pageNumberMask);
}

} // namespace UsbSim
