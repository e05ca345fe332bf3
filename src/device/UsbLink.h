#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>

struct libusb_device;
struct libusb_device_handle;

namespace PulzConfig
{

// The result of a bootloader-link operation.
enum class LinkResult : int
{
    success = 0,
    notConnected = 1,
    timedOut = 2,
    transferError = 3,
    malformedAnswer = 4,
};

// The answers a settings page write can get.
enum class PageWriteAnswer : int
{
    written = 0,       // 16
    writtenAlt = 1,    // 49
    crcRejected = 2,   // 50
    notSaved = 3,      // 51
    notSavedAlt = 4,   // 52
};

// One USB connection to the device over libusb, as the configuration link of a device in normal mode or as
// the bootloader link. The set-up is fixed at construction. Used by one thread at a time.
class UsbLink
{
public:
    static constexpr int transferTimeoutMs = 1000;
    static constexpr int shortTransferError = -99; // LIBUSB_ERROR_OTHER
    static constexpr int accessDeniedError = -3;   // LIBUSB_ERROR_ACCESS
    static constexpr int pageBytes = 16;
    static constexpr int soundChunkBytes = 64;
    static constexpr std::uint32_t acknowledged = 16;

    struct DeviceId
    {
        std::uint16_t vendor;
        std::uint16_t product;
    };
    // Both models and their bootloaders; both set-ups search the whole table in this order.
    static constexpr std::array<DeviceId, 5> deviceTable { { { 0x28E9, 0xA1E4 },
                                                             { 0x28E9, 0x57B0 },
                                                             { 0x39D3, 0x0012 },
                                                             { 0x28E9, 0x57A0 },
                                                             { 0x39D3, 0x0011 } } };

    UsbLink();                            // bootloader set-up
    explicit UsbLink (bool noAutoReopen); // configuration set-up
    ~UsbLink();

    UsbLink (const UsbLink&) = delete;
    UsbLink& operator= (const UsbLink&) = delete;

    int open();
    void close();
    libusb_device* findDevice (libusb_device* const* list, std::ptrdiff_t count, int& interfaceNumber);
    bool searchOnly(); // a fresh device search without opening; false when the list could not be read
    bool isPresent();
    bool hasMultiple() const { return matchCount > 1; }
    bool isOpen() const { return openFlag; }
    bool isDisabled() const { return disabled; }
    int getMatchCount() const { return matchCount; }
    int getCandidateCount() const { return candidateCount; }
    int getLastError() const { return lastError; }
    // The last open found a device that the system does not let this user open (on Linux: no udev rule).
    bool wasRefusedAccess() const { return lastError == accessDeniedError; }
    juce::String portPath() const;
    juce::String serialNumber() const;

    // Configuration link
    bool ensureConnected();
    bool exchange (std::uint32_t word);
    bool ping() { return exchange (0x10); }
    bool requestRestart() { return exchange (0x30); }
    bool requestBootloader() { return exchange (0x31); }
    bool readIdentity (std::uint16_t& firmwareCode, std::uint32_t& deviceType);
    bool readPage (int page, std::uint8_t* out16);
    bool writePage (int page, const std::uint8_t* page16, PageWriteAnswer& answer);
    int readSoundChunk (int slot, int chunk, std::uint8_t* buffer64);
    int out2DelayCommand (std::uint32_t argument);

    // Bootloader link
    static std::uint32_t bootCommandWord (std::uint8_t cmd);
    LinkResult ensureBootConnected();
    LinkResult sendCommand (std::uint8_t cmd, std::uint32_t& status);
    LinkResult sendCommandArg (std::uint8_t cmd, std::uint32_t argument, std::uint32_t& status);
    LinkResult sendCommandWords (const std::array<std::uint32_t, 4>& words, std::uint32_t& status);
    LinkResult sendPageChunk (std::uint8_t cmd, const std::uint32_t* words, int wordCount, std::uint32_t& status);
    LinkResult readStatus (std::uint32_t& status);
    LinkResult query (std::uint8_t cmd, std::uint16_t& value);
    juce::String supportInfo() const;

private:
    UsbLink (int interfaceWanted, bool selectConfiguration, std::uint8_t outEp, std::uint8_t inEp, bool noReopen);

    bool isUsable (libusb_device* device, int& interfaceNumber);
    void releaseAndClose();
    int transfer (bool outgoing, std::uint8_t* data, int length, int& transferred);
    int transferExactly (bool outgoing, std::uint8_t* data, int length);
    bool connectedForCommand();
    bool sendWord (std::uint32_t word);
    bool readAnswer (std::uint8_t* buffer, int length);
    LinkResult sendPacket (std::uint8_t cmd, std::uint8_t* data, int length);
    LinkResult readWord (std::uint32_t& word);
    static LinkResult toLinkResult (int libusbResult);

    libusb_device_handle* handle = nullptr;
    bool disabled = false;
    int matchCount = 0;
    int candidateCount = 0;
    int lastError = 0;
    int wantedInterface = -1;
    int claimedInterface = -1;
    bool setConfiguration = false;
    std::uint8_t outEndpoint = 0;
    std::uint8_t inEndpoint = 0;
    bool openFlag = false;
    bool noAutoReopen = false;
    std::uint32_t lastReply = 0;
    bool replyValid = false;
    std::uint32_t lastCommand = 0;
};

using UsbLinkPtr = std::unique_ptr<UsbLink>;

} // namespace PulzConfig
