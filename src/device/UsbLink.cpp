/*
 * Wraps one libusb connection to the device in one of two set-ups fixed at construction. The
 * configuration link sends 4-byte little-endian command words and reads replies that begin with
 * the acknowledge word. The bootloader link frames each command with a check header and reads back
 * a 32-bit status. open takes the first listed device matching deviceTable that has a
 * vendor-specific interface with both wanted bulk endpoints, selects configuration 1 if asked, and
 * claims that interface. All I/O goes through transfer, which drops the handle when the device
 * vanishes; openFlag, set only by the two ensure methods, gates the commands; lastError,
 * lastCommand and lastReply feed supportInfo.
 */
#include "device/UsbLink.h"

#include "device/Crc32Words.h"

#include <libusb.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace PulzConfig
{
// Keeps the header's copy of the access-denied code, which wasRefusedAccess compares against,
// equal to libusb's value without the header including libusb.
static_assert (UsbLink::accessDeniedError == LIBUSB_ERROR_ACCESS);

namespace
{
// Passed as wantedInterface by the configuration set-up so isUsable accepts any interface number.
constexpr int anyInterface = -1;
constexpr std::uint8_t vendorSpecificClass = 0xFF;
// The USB transfer type sits in the low two bits of bmAttributes, and 2 there means bulk.
constexpr std::uint8_t bulkTransferType = 2;
constexpr int maxPortLevels = 8;
constexpr int serialBufferBytes = 64;
// Configuration value that open selects for the bootloader set-up before claiming its interface.
constexpr int bootConfiguration = 1;

constexpr std::uint32_t identityCommand = 0x20;
constexpr std::uint32_t readPageCommand = 0x40;
constexpr std::uint32_t writePageCommand = 0x50;
constexpr std::uint32_t soundChunkCommand = 0x60;
// Query and write forms of the delay command; out2DelayCommand adds the 16-bit value, shifted up
// one byte, to the write form.
constexpr std::uint32_t delayQueryCommand = 0x00000071;
constexpr std::uint32_t delayWriteCommand = 0x01000071;
// Pages 0 to 11 can be read, but only pages 0 to 10 can be written.
constexpr int lastReadablePage = 11;
constexpr int firstUnwritablePage = 11;
constexpr int soundSlots = 4;
// Chunks 0 to 127 per slot at 64 bytes each, so one slot spans 8192 bytes.
constexpr int lastSoundChunk = 127;
// Four-byte status replies that readSoundChunk accepts in place of a chunk.
constexpr std::uint32_t soundsUnreadable = 32;
constexpr std::uint32_t soundRefused = 17;
// The device-type query doubles as the liveness check in ensureBootConnected; wordsCommand heads
// the packets of sendCommandWords.
constexpr std::uint8_t typeQuery = 0x10;
constexpr std::uint8_t wordsCommand = 0x38;

// The only device types readIdentity passes through; any other value is reported as 0.
constexpr std::uint16_t olderModel = 1;
constexpr std::uint16_t currentModel = 16;

// Little-endian: word 0x12345678 is stored as bytes 78 56 34 12, and getWord reverses this.
void putWord (std::uint8_t* bytes, std::uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = (std::uint8_t) (word >> (8 * i));
}

std::uint32_t getWord (const std::uint8_t* bytes)
{
    return (std::uint32_t) bytes[0] | (std::uint32_t) bytes[1] << 8 | (std::uint32_t) bytes[2] << 16
         | (std::uint32_t) bytes[3] << 24;
}

// The address includes the direction bit, so 0x01 and 0x81 are different endpoints.
bool hasBulkEndpoint (const libusb_interface_descriptor& setting, std::uint8_t address)
{
    for (int e = 0; e < setting.bNumEndpoints; ++e)
    {
        const auto& endpoint = setting.endpoint[e];
        if ((endpoint.bmAttributes & 3) == bulkTransferType && endpoint.bEndpointAddress == address)
            return true;
    }
    return false;
}
} // namespace

// Bootloader set-up: interface 0 only, configuration 1 selected, endpoints 0x01 out and 0x81 in,
// reopening allowed.
UsbLink::UsbLink() : UsbLink (0, true, 0x01, 0x81, false) {}

// Configuration set-up: any interface number, the active configuration is kept, endpoints 0x03 out
// and 0x83 in.
UsbLink::UsbLink (bool noReopen) : UsbLink (anyInterface, false, 0x03, 0x83, noReopen) {}

UsbLink::UsbLink (int interfaceWanted, bool selectConfiguration, std::uint8_t outEp, std::uint8_t inEp,
                  bool noReopen)
    : wantedInterface (interfaceWanted),
      setConfiguration (selectConfiguration),
      outEndpoint (outEp),
      inEndpoint (inEp),
      noAutoReopen (noReopen)
{
    // Uses libusb's default context. If init fails the link stays disabled, most calls return at
    // once, and the destructor skips libusb_exit.
    lastError = libusb_init (nullptr);
    disabled = lastError != 0;
}

UsbLink::~UsbLink()
{
    if (disabled)
        return;
    releaseAndClose();
    libusb_exit (nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Search, open and close

bool UsbLink::isUsable (libusb_device* device, int& interfaceNumber)
{
    libusb_config_descriptor* config = nullptr;
    // On failure the code stays in lastError. findDevice does not clear it, so one unreadable
    // candidate makes isPresent false even when another device matches.
    const auto result = libusb_get_active_config_descriptor (device, &config);
    if (result != 0)
    {
        lastError = result;
        return false;
    }

    bool usable = false;
    // Stops at the first usable interface or alternate setting and reports only its interface
    // number.
    for (int i = 0; i < config->bNumInterfaces && ! usable; ++i)
        for (int a = 0; a < config->interface[i].num_altsetting && ! usable; ++a)
        {
            const auto& setting = config->interface[i].altsetting[a];
            usable = (wantedInterface == anyInterface || setting.bInterfaceNumber == wantedInterface)
                  && setting.bInterfaceClass == vendorSpecificClass && setting.bNumEndpoints >= 2
                  && hasBulkEndpoint (setting, outEndpoint) && hasBulkEndpoint (setting, inEndpoint);
            if (usable)
                interfaceNumber = setting.bInterfaceNumber;
        }

    libusb_free_config_descriptor (config);
    return usable;
}

libusb_device* UsbLink::findDevice (libusb_device* const* list, std::ptrdiff_t count, int& interfaceNumber)
{
    // Reset on each search: candidateCount counts devices with a table ID, and matchCount counts
    // those that also pass isUsable.
    matchCount = 0;
    candidateCount = 0;
    lastError = 0;
    libusb_device* found = nullptr;

    for (std::ptrdiff_t d = 0; d < count; ++d)
    {
        libusb_device_descriptor descriptor {};
        const auto result = libusb_get_device_descriptor (list[d], &descriptor);
        // One unreadable device descriptor ends the whole search with no device.
        if (result != 0)
        {
            lastError = result;
            return nullptr;
        }

        for (const auto& id : deviceTable)
        {
            if (descriptor.idVendor != id.vendor || descriptor.idProduct != id.product)
                continue;
            ++candidateCount;
            int number = -1;
            if (! isUsable (list[d], number))
                continue;
            ++matchCount;
            // The first usable device in list order is used; later ones only raise matchCount,
            // which hasMultiple reads.
            if (found == nullptr)
            {
                found = list[d];
                interfaceNumber = number;
            }
            break;
        }
    }
    return found;
}

bool UsbLink::searchOnly()
{
    if (disabled)
        return false;
    libusb_device** list = nullptr;
    const auto count = libusb_get_device_list (nullptr, &list);
    if (count < 0)
    {
        lastError = (int) count;
        return false;
    }
    // The device is not kept; only the counts and lastError matter to callers of searchOnly.
    int unused = -1;
    findDevice (list, count, unused);
    libusb_free_device_list (list, 1);
    return true;
}

// Needs a readable list, at least one match, and no error recorded during the search.
bool UsbLink::isPresent() { return searchOnly() && matchCount > 0 && lastError == 0; }

int UsbLink::open()
{
    if (disabled)
        return lastError;
    // Drops any earlier handle and clears openFlag; the ensure methods set the flag again after a
    // successful open.
    releaseAndClose();

    libusb_device** list = nullptr;
    const auto count = libusb_get_device_list (nullptr, &list);
    if (count < 0)
        return lastError = (int) count;

    int interfaceNumber = -1;
    auto* device = findDevice (list, count, interfaceNumber);
    if (device == nullptr)
    {
        libusb_free_device_list (list, 1);
        // A descriptor or configuration read error takes precedence over the plain no-device code.
        return lastError != 0 ? lastError : LIBUSB_ERROR_NO_DEVICE;
    }

    lastError = libusb_open (device, &handle);
    // The list can be freed here because the open handle keeps its own reference to the chosen
    // device.
    libusb_free_device_list (list, 1);
    if (lastError != 0)
    {
        handle = nullptr;
        return lastError;
    }

    // Linux refuses a configuration change while an interface is claimed, so the bootloader's
    // configuration is selected first, and only when it is not active already.
    if (setConfiguration)
    {
        int active = 0;
        lastError = libusb_get_configuration (handle, &active);
        // When configuration 1 is already active, no set request is sent.
        if (lastError == 0 && active != bootConfiguration)
            lastError = libusb_set_configuration (handle, bootConfiguration);
        if (lastError != 0)
        {
            // On failure the handle is closed so no half-open link remains.
            releaseAndClose();
            return lastError;
        }
    }

    lastError = libusb_claim_interface (handle, interfaceNumber);
    if (lastError != 0)
    {
        releaseAndClose();
        return lastError;
    }
    // Set only after a successful claim, so releaseAndClose releases only an interface that was
    // actually claimed.
    claimedInterface = interfaceNumber;
    return 0;
}

// Leaves the link closed and can be called again on a link that is already closed.
void UsbLink::releaseAndClose()
{
    if (handle != nullptr)
    {
        if (claimedInterface >= 0)
            libusb_release_interface (handle, claimedInterface);
        libusb_close (handle);
    }
    handle = nullptr;
    claimedInterface = -1;
    openFlag = false;
}

void UsbLink::close()
{
    // On a disabled link releaseAndClose is skipped, but openFlag is still cleared.
    if (! disabled)
        releaseAndClose();
    openFlag = false;
}

juce::String UsbLink::portPath() const
{
    if (handle == nullptr)
        return {};
    auto* device = libusb_get_device (handle);
    std::uint8_t ports[maxPortLevels] {};
    // Example: bus 1 reached through ports 2 then 4 gives "1.2.4". A path deeper than 8 levels
    // fails and gives an empty string.
    const auto levels = libusb_get_port_numbers (device, ports, maxPortLevels);
    if (levels <= 0)
        return {};

    juce::String path (libusb_get_bus_number (device));
    for (int i = 0; i < levels; ++i)
        path << "." << (int) ports[i];
    return path;
}

juce::String UsbLink::serialNumber() const
{
    if (handle == nullptr)
        return {};
    libusb_device_descriptor descriptor {};
    // A serial index of 0 means the device has no serial string.
    if (libusb_get_device_descriptor (libusb_get_device (handle), &descriptor) != 0 || descriptor.iSerialNumber == 0)
        return {};

    unsigned char buffer[serialBufferBytes] {};
    const auto length = libusb_get_string_descriptor_ascii (handle, descriptor.iSerialNumber, buffer, sizeof (buffer));
    if (length <= 0)
        return {};
    const auto* text = reinterpret_cast<const char*> (buffer);
    // strnlen stops at the returned length because a full 64-byte answer has no terminator.
    return juce::String (text, strnlen (text, (size_t) length));
}

// ---------------------------------------------------------------------------------------------------------
// Transfers

int UsbLink::transfer (bool outgoing, std::uint8_t* data, int length, int& transferred)
{
    transferred = 0;
    if (disabled || handle == nullptr)
        return LIBUSB_ERROR_NO_DEVICE;

    // Each bulk transfer waits at most transferTimeoutMs, which is 1000 ms.
    lastError = libusb_bulk_transfer (handle, outgoing ? outEndpoint : inEndpoint, data, length, &transferred,
                                      transferTimeoutMs);
    // A vanished device closes the handle and clears openFlag. Later transfers then fail at once
    // with no-device, and the ensure methods reopen.
    if (lastError == LIBUSB_ERROR_NO_DEVICE)
        releaseAndClose();
    return lastError;
}

int UsbLink::transferExactly (bool outgoing, std::uint8_t* data, int length)
{
    int transferred = 0;
    const auto result = transfer (outgoing, data, length, transferred);
    // A short transfer is stored as shortTransferError, which toLinkResult reports as a transfer
    // error.
    if (result == 0 && transferred < length)
        return lastError = shortTransferError;
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Configuration link

bool UsbLink::ensureConnected()
{
    if (disabled)
        return false;

    // An open link gets a fresh search and a ping. The ping runs while openFlag is still set, so
    // connectedForCommand returns at once instead of calling back here.
    if (openFlag)
    {
        const bool listed = searchOnly();
        // In no-reopen mode only a failed listing or a recorded search error ends the link here;
        // matchCount is not looked at.
        if ((! listed || lastError != 0) && noAutoReopen)
        {
            close();
            return false;
        }
        if (ping())
            return true;
        // A failed ping drops the handle. Without auto-reopen the caller gets false and the link
        // stays closed.
        releaseAndClose();
        if (noAutoReopen)
            return false;
    }

    if (open() != 0)
        return false;
    openFlag = true;
    return true;
}

bool UsbLink::connectedForCommand()
{
    // Trusts openFlag without a ping; a closed link is reopened only when auto-reopen is allowed.
    if (openFlag)
        return true;
    return ! noAutoReopen && ensureConnected();
}

bool UsbLink::sendWord (std::uint32_t word)
{
    std::uint8_t bytes[4];
    putWord (bytes, word);
    return transferExactly (true, bytes, sizeof (bytes)) == 0;
}

bool UsbLink::readAnswer (std::uint8_t* buffer, int length)
{
    // Zeroed first so the buffer never holds earlier contents, even when the read fails.
    std::fill (buffer, buffer + length, 0);
    return transferExactly (false, buffer, length) == 0;
}

bool UsbLink::exchange (std::uint32_t word)
{
    std::uint8_t answer[4];
    // The reply word must be 16. For example, ping sends 0x10 and needs the bytes 10 00 00 00
    // back.
    return connectedForCommand() && sendWord (word) && readAnswer (answer, sizeof (answer))
        && getWord (answer) == acknowledged;
}

bool UsbLink::readIdentity (std::uint16_t& firmwareCode, std::uint32_t& deviceType)
{
    std::uint8_t answer[8];
    // The 8-byte answer is the acknowledge word, then a word with the device type in its low half
    // and the firmware code in its high half.
    if (! (connectedForCommand() && sendWord (identityCommand) && readAnswer (answer, sizeof (answer))
           && getWord (answer) == acknowledged))
        return false;

    const auto word = getWord (answer + 4);
    const auto type = (std::uint16_t) (word & 0xFFFF);
    // Example: word 0x01230010 gives type 16 and firmware code 0x0123, while a type of 5 would be
    // reported as 0.
    deviceType = type == olderModel || type == currentModel ? type : 0;
    firmwareCode = (std::uint16_t) (word >> 16);
    return true;
}

bool UsbLink::readPage (int page, std::uint8_t* out16)
{
    std::uint8_t answer[4 + pageBytes];
    if (page < 0 || page > lastReadablePage)
        return false;
    // The page number goes in the second byte: page 3 sends 0x340, bytes 40 03 00 00. The reply is
    // the acknowledge word plus 16 page bytes.
    if (! (connectedForCommand() && sendWord (readPageCommand + (std::uint32_t) page * 0x100)
           && readAnswer (answer, sizeof (answer)) && getWord (answer) == acknowledged))
        return false;
    std::memcpy (out16, answer + 4, pageBytes);
    return true;
}

bool UsbLink::writePage (int page, const std::uint8_t* page16, PageWriteAnswer& answer)
{
    // Reply words listed in PageWriteAnswer order, so the position of the matching word is the
    // enum value.
    static constexpr std::uint32_t answers[] { 16, 49, 50, 51, 52 };

    if (page < 0 || page >= firstUnwritablePage || ! connectedForCommand())
        return false;

    // The 24-byte packet is the command word, the 16 page bytes, then the CRC of those bytes read
    // as four little-endian words.
    std::uint8_t packet[4 + pageBytes + 4];
    putWord (packet, writePageCommand + (std::uint32_t) page * 0x100);
    std::memcpy (packet + 4, page16, pageBytes);
    std::uint32_t words[4];
    for (int i = 0; i < 4; ++i)
        words[i] = getWord (page16 + 4 * i);
    putWord (packet + 4 + pageBytes, crc32Words (words, 4));

    std::uint8_t reply[4];
    if (transferExactly (true, packet, sizeof (packet)) != 0 || ! readAnswer (reply, sizeof (reply)))
        return false;

    const auto word = getWord (reply);
    const auto* match = std::find (std::begin (answers), std::end (answers), word);
    // An unknown reply word returns false and leaves answer unchanged.
    if (match == std::end (answers))
        return false;
    answer = (PageWriteAnswer) (match - std::begin (answers));
    return true;
}

int UsbLink::readSoundChunk (int slot, int chunk, std::uint8_t* buffer64)
{
    static constexpr int received = 0, unreadable = 1, refused = 2, failed = 3;

    // Returns 0 received, 1 unreadable, 2 refused or 3 failed. Bad arguments count as refused and
    // cause no transfer.
    if (slot < 1 || slot > soundSlots || chunk < 0 || chunk > lastSoundChunk || buffer64 == nullptr)
        return refused;
    // Sound reads never reopen; they need a link that is already connected.
    if (! openFlag || disabled)
        return failed;

    // The slot goes in byte 1 and the chunk in byte 2: slot 2, chunk 5 gives 0x00050260.
    const auto command = soundChunkCommand + (std::uint32_t) slot * 0x100 + (std::uint32_t) chunk * 0x10000;
    std::fill (buffer64, buffer64 + soundChunkBytes, 0);
    int transferred = 0;
    // The read accepts a short reply, so the length tells a 64-byte chunk apart from a 4-byte
    // status word.
    if (! sendWord (command) || transfer (false, buffer64, soundChunkBytes, transferred) != 0)
    {
        close();
        return failed;
    }

    if (transferred == soundChunkBytes)
        return received;
    if (transferred == 4 && getWord (buffer64) == soundsUnreadable)
        return unreadable;
    if (transferred == 4 && getWord (buffer64) == soundRefused)
        return refused;

    // Any other length or status word closes the link.
    close();
    return failed;
}

int UsbLink::out2DelayCommand (std::uint32_t argument)
{
    // Returns 0 when acknowledged, 1 for any other reply word, and 2 when the transfer fails.
    static constexpr int stored = 0, otherAnswer = 1, failed = 2;

    if (! openFlag || disabled)
        return failed;

    // Bits 16 to 23 mark a write, and the low 16 bits are the value. Example: 0x0001012C sends
    // 0x01012C71, while 0x0000012C sends the plain query 0x71.
    const bool isWrite = (argument & 0x00FF0000u) != 0;
    const auto command = isWrite ? delayWriteCommand + (argument & 0xFFFFu) * 0x100 : delayQueryCommand;
    std::uint8_t reply[4];
    if (! sendWord (command) || ! readAnswer (reply, sizeof (reply)))
    {
        close();
        return failed;
    }
    return getWord (reply) == acknowledged ? stored : otherAnswer;
}

// ---------------------------------------------------------------------------------------------------------
// Bootloader link

std::uint32_t UsbLink::bootCommandWord (std::uint8_t cmd)
{
    // The command byte sits between two check bytes, and the last byte is 0xFF minus the command.
    // Example: cmd 0x38 gives 0xC75A38A5, sent as A5 38 5A C7.
    return 0xA5u | (std::uint32_t) cmd << 8 | 0x5Au << 16 | (std::uint32_t) (0xFF - cmd) << 24;
}

LinkResult UsbLink::toLinkResult (int libusbResult)
{
    // Only no-device and time-out are told apart; every other code, shortTransferError included,
    // becomes transferError.
    switch (libusbResult)
    {
        case 0: return LinkResult::success;
        case LIBUSB_ERROR_NO_DEVICE: return LinkResult::notConnected;
        case LIBUSB_ERROR_TIMEOUT: return LinkResult::timedOut;
        default: return LinkResult::transferError;
    }
}

LinkResult UsbLink::ensureBootConnected()
{
    if (disabled)
        return LinkResult::transferError;

    if (openFlag)
    {
        // Refreshes the match counts, but its result is ignored; the type query is the real
        // liveness check.
        searchOnly();
        std::uint16_t type = 0;
        if (query (typeQuery, type) == LinkResult::success)
            return LinkResult::success;
        // A failed query leads to a full reopen, and open releases the old handle first.
        openFlag = false;
    }

    const auto result = open();
    if (result == LIBUSB_ERROR_NO_DEVICE)
        return LinkResult::notConnected;
    if (result != 0)
        return LinkResult::transferError;
    openFlag = true;
    return LinkResult::success;
}

LinkResult UsbLink::sendPacket (std::uint8_t cmd, std::uint8_t* data, int length)
{
    if (disabled)
        return LinkResult::transferError;
    if (! openFlag)
        return LinkResult::notConnected;

    // Recorded before sending, so supportInfo shows the command even when the transfer fails.
    lastCommand = cmd;
    return toLinkResult (transferExactly (true, data, length));
}

LinkResult UsbLink::readWord (std::uint32_t& word)
{
    if (disabled)
        return LinkResult::transferError;
    if (! openFlag)
        return LinkResult::notConnected;

    // Cleared first, so supportInfo shows a reply only when this read succeeded.
    lastReply = 0;
    replyValid = false;
    std::uint8_t bytes[4] {};
    const auto result = toLinkResult (transferExactly (false, bytes, sizeof (bytes)));
    if (result == LinkResult::success)
    {
        word = lastReply = getWord (bytes);
        replyValid = true;
    }
    return result;
}

LinkResult UsbLink::readStatus (std::uint32_t& status)
{
    status = 0;
    std::uint32_t word = 0;
    const auto result = readWord (word);
    if (result == LinkResult::success)
        status = word;
    return result;
}

LinkResult UsbLink::sendCommand (std::uint8_t cmd, std::uint32_t& status)
{
    status = 0;
    std::uint8_t packet[4];
    putWord (packet, bootCommandWord (cmd));
    const auto result = sendPacket (cmd, packet, sizeof (packet));
    return result == LinkResult::success ? readStatus (status) : result;
}

LinkResult UsbLink::sendCommandArg (std::uint8_t cmd, std::uint32_t argument, std::uint32_t& status)
{
    status = 0;
    // The 12 bytes are the header, the argument, and the argument's bitwise complement.
    std::uint8_t packet[12];
    putWord (packet, bootCommandWord (cmd));
    putWord (packet + 4, argument);
    putWord (packet + 8, ~argument);
    const auto result = sendPacket (cmd, packet, sizeof (packet));
    return result == LinkResult::success ? readStatus (status) : result;
}

LinkResult UsbLink::sendCommandWords (const std::array<std::uint32_t, 4>& words, std::uint32_t& status)
{
    status = 0;
    // The 36 bytes are the header, the four words, then their four complements.
    std::uint8_t packet[36];
    putWord (packet, bootCommandWord (wordsCommand));
    for (int i = 0; i < 4; ++i)
    {
        putWord (packet + 4 + 4 * i, words[(size_t) i]);
        putWord (packet + 20 + 4 * i, ~words[(size_t) i]);
    }
    const auto result = sendPacket (wordsCommand, packet, sizeof (packet));
    return result == LinkResult::success ? readStatus (status) : result;
}

LinkResult UsbLink::sendPageChunk (std::uint8_t cmd, const std::uint32_t* words, int wordCount,
                                   std::uint32_t& status)
{
    status = 0;
    // The header plus wordCount plain words with no complements, so 4 + 4 × wordCount bytes.
    std::vector<std::uint8_t> packet ((size_t) (4 + 4 * wordCount));
    putWord (packet.data(), bootCommandWord (cmd));
    for (int i = 0; i < wordCount; ++i)
        putWord (packet.data() + 4 + 4 * i, words[i]);
    const auto result = sendPacket (cmd, packet.data(), (int) packet.size());
    return result == LinkResult::success ? readStatus (status) : result;
}

LinkResult UsbLink::query (std::uint8_t cmd, std::uint16_t& value)
{
    std::uint8_t packet[4];
    putWord (packet, bootCommandWord (cmd));
    auto result = sendPacket (cmd, packet, sizeof (packet));
    std::uint32_t word = 0;
    if (result == LinkResult::success)
        result = readWord (word);
    if (result != LinkResult::success)
        return result;

    // The high half must be the complement of the low half, so value 0x0010 arrives as 0xFFEF0010.
    if ((word >> 16) != (~word & 0xFFFFu))
        return LinkResult::malformedAnswer;
    value = (std::uint16_t) (word & 0xFFFF);
    return LinkResult::success;
}

juce::String UsbLink::supportInfo() const
{
    // Each part present starts with a space, e.g. " C=0x38 R=0x10", and a zero lastCommand is left
    // out.
    juce::String info;
    if (lastError != 0)
        info << " E=" << libusb_strerror (lastError);
    if (lastCommand != 0)
        info << " C=0x" << juce::String::toHexString ((int) lastCommand);
    if (replyValid)
        info << " R=0x" << juce::String::toHexString ((juce::int64) lastReply);
    return info;
}

} // namespace PulzConfig
