#pragma once

// Test-facing control of the simulated USB bus. The libusb-1.0 entry points in this library act on the bus;
// tests plug devices, inject faults and read back what the device stored and what crossed the wire.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace UsbSim
{

using DeviceId = int;

struct UsbId
{
    std::uint16_t vendorId;
    std::uint16_t productId;
};

// Which id a simulated device enumerates with. Each model has its own normal-mode and bootloader-mode
// product; the fifth id of the device table is enumerated by nothing unless a test asks for it.
static constexpr UsbId pulzNormalId{0x39D3, 0x0011};
static constexpr UsbId pulzBootloaderId{0x39D3, 0x0012};
static constexpr UsbId quartavelNormalId{0x28E9, 0x57A0};
static constexpr UsbId quartavelBootloaderId{0x28E9, 0x57B0};
static constexpr UsbId spareTableId{0x28E9, 0xA1E4};

static constexpr std::uint16_t pulzDeviceType = 16;
static constexpr std::uint16_t quartavelDeviceType = 1;
static constexpr std::uint16_t defaultFirmwareCode = 0x0305; // 6.5
static constexpr std::uint16_t erasedFirmwareCode = 0xFFFF;

static constexpr int configurationValue = 1;
static constexpr int midiControlInterface = 0;
static constexpr int midiStreamingInterface = 1;
static constexpr int configInterface = 2;
static constexpr int bootInterface = 0;
static constexpr std::uint8_t configOutEndpoint = 0x03;
static constexpr std::uint8_t configInEndpoint = 0x83;
static constexpr std::uint8_t midiOutEndpoint = 0x01;
static constexpr std::uint8_t midiInEndpoint = 0x81;
static constexpr std::uint8_t bootOutEndpoint = 0x01;
static constexpr std::uint8_t bootInEndpoint = 0x81;

static constexpr std::size_t imageSize = 176;
static constexpr std::size_t pageSize = 16;
static constexpr int imagePageCount = 11;
static constexpr int delayPageNumber = 11;
static constexpr std::size_t layoutByte = 25;
static constexpr std::uint8_t baseLayout = 4;
static constexpr std::uint8_t delayLayout = 5;
static constexpr int soundSlotCount = 4;
static constexpr std::size_t samplesPerSlot = 4096;
static constexpr std::size_t wordsPerFlashPage = 256;

using SettingsBytes = std::array<std::uint8_t, imageSize>;
using PageBytes = std::array<std::uint8_t, pageSize>;
using SoundSamples = std::array<std::int16_t, samplesPerSlot>;
using FlashWords = std::array<std::uint32_t, wordsPerFlashPage>;

// The factory settings image of a model, with the given layout byte.
SettingsBytes factoryImage (std::uint16_t deviceType, std::uint8_t layout);
// Four slots of erased flash (every sample 0xFFFF), as a device without custom sounds holds them.
std::array<SoundSamples, soundSlotCount> emptySounds();

// What a device is when plugged, and afterwards what it keeps: its stored settings, sounds and firmware code
// survive restarts. The last group of fields are misbehaviours of the device's own firmware.
struct DeviceSpec
{
    UsbId normalId = pulzNormalId;
    UsbId bootloaderId = pulzBootloaderId;
    std::uint8_t busNumber = 1;
    std::vector<std::uint8_t> portNumbers{4};
    std::string serialNumber = "PZ2-004217"; // empty: the device has no serial-number string
    std::uint16_t deviceType = pulzDeviceType;
    std::uint16_t firmwareCode = defaultFirmwareCode;
    SettingsBytes image = factoryImage (pulzDeviceType, delayLayout);
    PageBytes delayPage{}; // settings page 11; bytes 0-1 the MIDI Out 2 delay, signed little-endian
    std::array<SoundSamples, soundSlotCount> sounds = emptySounds();
    bool usableInterface = true; // false: the vendor interface offers no bulk endpoint pair
    bool delaySupported = true;  // answers the delay query with 16 and takes delay writes (only with layout 5)

    std::uint32_t soundChunkAnswer = 0;  // 0: sound chunks are answered with data; else this word (32, 17)
    bool rejectPageCrc = false;          // every page write is answered 50 and nothing is stored
    std::uint32_t saveFailureAnswer = 0; // 51 or 52: every page write fails to save; 0: saves work
    int alteredReadPage = -1;            // reads of this page return its bytes inverted; -1: none
    int reenumerationDelay = 0;          // device-list calls that miss the device after each restart
    bool unconfiguredOnOpen = false;     // drops to the unconfigured state whenever a handle opens it

    std::uint8_t layout() const { return image[layoutByte]; }
    void setLayout (std::uint8_t layout) { image[layoutByte] = layout; }
    std::int16_t out2Delay() const;
    void setOut2Delay (std::int16_t tenthsOfMs);
    // Settings page 0 to 11 as the device stores it.
    PageBytes page (int number) const;
};

DeviceSpec pulzII();
DeviceSpec quartavel();

enum class Mode
{
    normal,
    bootloader
};

// What the bootloader was given beyond sound pages, which go straight into the sound slots.
struct FlashRecord
{
    std::array<std::uint32_t, 4> initialisationVector{};
    std::map<std::uint32_t, FlashWords> firmwarePages; // keyed by the page word as sent, bit 31 included
    std::set<std::uint32_t> erasedPages;
};

struct DeviceState
{
    DeviceSpec stored;
    FlashRecord flash;
    Mode mode = Mode::normal;
    bool present = false;
    int enumerations = 0; // how many times the device has appeared on the bus
};

enum class TransferFault
{
    unplug,       // LIBUSB_ERROR_NO_DEVICE, and the device leaves the bus until replugged
    timeout,      // LIBUSB_ERROR_TIMEOUT, nothing moves
    shortTransfer // success, but only half of the bytes move
};

struct TransferRecord
{
    DeviceId device = 0;
    std::uint8_t endpoint = 0;       // bit 7 set for IN
    std::vector<std::uint8_t> bytes; // the bytes that actually moved
    int result = 0;

    bool isIn() const { return (endpoint & 0x80) != 0; }
    // Little-endian 32-bit word at word index i of the moved bytes, 0 when they are too short.
    std::uint32_t word (std::size_t index = 0) const;
};

struct Counters
{
    int transfers = 0; // bulk transfers that reached a claimed endpoint of a device on the bus
    int deviceListCalls = 0;
    int opens = 0;
    int claims = 0;
    int closes = 0;
    int setConfigurations = 0;
    int openHandles = 0;     // opened since reset() and not closed yet
    int invalidCloses = 0;   // libusb_close of a handle that was closed already, or never opened
    int staleHandleUses = 0; // any other call on such a handle
    int deviceListsHeld = 0; // lists from libusb_get_device_list not freed yet
    int configDescriptorsHeld = 0;
    int deviceRefsHeld = 0; // device references the caller owns (lists, libusb_ref_device)
    int contextRefs = 0;    // libusb_init calls not yet matched by libusb_exit
};

// Clears the bus, the faults, the transcript and the counters. Handles and devices the caller still holds
// from before answer LIBUSB_ERROR_NO_DEVICE. Contexts from libusb_init are the caller's and stay as they are.
// Call it from each test's SetUp.
void reset();

DeviceId plugNormal (const DeviceSpec& spec);
DeviceId plugBootloader (const DeviceSpec& spec);
void unplug (DeviceId id);
// Takes the device off the bus and plugs it in again at another place (or the same), in its current mode.
void replug (DeviceId id, std::uint8_t busNumber, std::vector<std::uint8_t> portNumbers);

DeviceState device (DeviceId id);
// Changes what the device stores or how it misbehaves, under the bus lock.
void editDevice (DeviceId id, const std::function<void (DeviceSpec&)>& edit);

// The n-th bulk transfer from now on (1 = the next one) fails as given.
void failTransfer (int n, TransferFault fault);
static constexpr int everyTime = -1;
// Bootloader: the OUT transfers of the next `times` packets of command byte `command` fail as given, before the
// device sees them.
void failBootCommand (std::uint8_t command, TransferFault fault, int times = everyTime);
// Normal mode: the next `times` commands whose first word equals `commandWord` are answered by the 4-byte
// `answer` alone, after the device has acted on them.
void overrideAnswer (std::uint32_t commandWord, std::uint32_t answer, int times = everyTime);
// Bootloader: the next `times` packets of command byte `command` get `status` as their status word.
void overrideBootStatus (std::uint8_t command, std::uint32_t status, int times = everyTime);
// The host refuses this user every libusb_open of a device enumerated with this id (LIBUSB_ERROR_ACCESS),
// as Linux does for a USB device that no udev rule gives the user; false grants it again.
void denyOpen (UsbId id, bool denied = true);

std::vector<TransferRecord> transcript();
void clearTranscript();
Counters counters();
int openHandleCount();

} // namespace UsbSim
