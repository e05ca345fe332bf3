/*
 * Implements ConfigDevice on the configuration link, with a second link used only to notice a
 * device in its bootloader. probeIdentity is the first step of every read. It refuses when it sees
 * no device, several devices or a bootloader device, reads the identity and settings page 1, and
 * keeps or renews the connection generation held in snapshot. readSavedSettings builds on it to
 * read the other pages. Sound reads, page writes, the delay write and restart requests all check
 * snapshot first. closeHandle sets its generation to 0 so that later checks treat it as stale.
 * lastError holds the text of the latest failure.
 */
#include "device/ConfigDevice.h"

#include "core/DelayRequest.h"
#include "core/DeviceType.h"

namespace PulzConfig
{
namespace
{
const juce::String noDeviceText = "Connect one Pulz in normal mode using USB.";
const juce::String multipleDevicesText = "Multiple Pulzes connected. Connect only one device at a time to use the tool.";
const juce::String bootloaderText = "A Pulz is in bootloader mode. Restart it in normal mode to configure it.";
const juce::String identityText = "Could not read the Pulz identity over USB.";
const juce::String checkSettingsText = "Could not check the Pulz's saved settings. Reconnect and try again.";
const juce::String delayReadText = "Could not read MIDI Out 2 delay. Reconnect and try again.";
const juce::String incompatibleText = "The Pulz's saved settings are incompatible. Use Upgrade firmware to recover.";
const juce::String readSettingsText = "Could not read the saved settings.";
const juce::String restartVerifyText = "Could not verify the same Pulz after restart.";
const juce::String intendedDeviceText = "Connect the intended Pulz with firmware 6.5 or newer.";
const juce::String soundCancelledText = "Sound read cancelled.";
const juce::String soundsUnreadableText = "This firmware cannot read stored sounds. Use Upgrade firmware in this tool.";
const juce::String soundIncompleteText = "Could not read the complete sound from the Pulz. Reconnect and try again.";

// Page 1 carries the layout byte: probeIdentity reads only this page to judge the settings format,
// and writePage refuses any page 1 write that changes the layout.
constexpr int settingsCheckPage = 1;
// The delay page is the last page readPage accepts, one past the last page writePage accepts.
constexpr int delayPage = 11;
constexpr int soundChunks = 128;
// Each sample takes two bytes, so one slot holds soundChunks times this many samples.
constexpr int samplesPerChunk = UsbLink::soundChunkBytes / 2;

// Points page * pageSize bytes into the image; callers pass pages below pageCount.
std::uint8_t* pageBytes (DeviceInfo& info, int page) { return info.image.bytes.data() + page * SettingsImage::pageSize; }
} // namespace

ConfigDevice::ConfigDevice()
    : bootLink (std::make_unique<UsbLink>()),
      sleeper ([] (int ms) { juce::Thread::sleep (ms); })
{
}

ConfigDevice::~ConfigDevice() = default;

// True only when the boot-link search reports no error and at least one match.
bool ConfigDevice::bootloaderPresent()
{
    return bootLink->searchOnly() && bootLink->getLastError() == 0 && bootLink->getMatchCount() >= 1;
}

// A zero generation marks a snapshot that is stale or was never filled, so it never matches. A
// record of a device found in another mode never matches either. Port path and serial number are
// taken from the link that is open now.
bool ConfigDevice::isSameAsSnapshot (std::uint16_t type, std::uint16_t firmware) const
{
    return snapshot.generation != 0 && ! snapshot.notInNormalMode && type == snapshot.deviceType
        && firmware == snapshot.firmwareCode && configLink.portPath() == snapshot.portPath
        && configLink.serialNumber() == snapshot.serialNumber;
}

bool ConfigDevice::probeIdentity (DeviceInfo& out, bool closeAfter)
{
    // noDeviceText stays as the error when none of the more specific cases below applies.
    out = DeviceInfo();
    lastError = noDeviceText;

    const bool connected = configLink.ensureConnected();
    const bool bootPresent = bootloaderPresent();
    // Several devices are assumed when the configuration link has more than one candidate, the
    // boot link matches more than one, or one device is open normally while another waits in its
    // bootloader.
    const bool multiple = configLink.getCandidateCount() > 1 || bootLink->getMatchCount() > 1
                       || (connected && bootPresent);
    out.multipleDevices = multiple;
    // Refused access is reported only when it is the reason nothing connected, not alongside a
    // multiple-device error.
    out.accessDenied = ! connected && ! multiple && configLink.wasRefusedAccess();

    if (! connected || multiple)
    {
        if (multiple)
            lastError = multipleDevicesText;
        else if (out.accessDenied)
            lastError = DeviceInfo::accessDeniedText;
        else if (bootPresent)
            lastError = bootloaderText;
        configLink.close();
        // Generation 0 makes every later generation comparison fail until a probe succeeds again.
        snapshot.generation = 0;
        return false;
    }

    std::uint16_t firmware = 0xFFFF;
    std::uint32_t type = 0;
    if (! configLink.readIdentity (firmware, type))
    {
        lastError = identityText;
        closeHandle();
        return false;
    }

    // The same device keeps its previous record, including pages read earlier, and so keeps its
    // generation. Otherwise a fresh record takes the next counter value. For example, with
    // generationCounter at 4, a different serial number gives generation 5.
    auto info = snapshot;
    if (! isSameAsSnapshot ((std::uint16_t) type, firmware))
    {
        info = DeviceInfo();
        info.generation = ++generationCounter;
        info.portPath = configLink.portPath();
        info.serialNumber = configLink.serialNumber();
    }

    info.notInNormalMode = false;
    info.legacyMidi = false;
    info.deviceType = (std::uint16_t) type;
    info.firmwareCode = firmware;
    lastError.clear();

    // A layout change on the same device also renews the generation, so a view built for the old
    // format no longer matches. A zero old layout, meaning none known, does not count as a change.
    const auto oldLayout = info.image.layout();
    const bool pageRead = readPage (settingsCheckPage, pageBytes (info, settingsCheckPage));
    info.readError = ! pageRead;
    if (! pageRead)
    {
        // Zeroing the layout byte stops layout() from reporting the format that an earlier read
        // found.
        info.image.bytes[SettingsImage::layoutByte] = 0;
        if (info.hasSupportedFirmware())
            lastError = checkSettingsText;
    }

    const auto layout = info.image.layout();
    if (oldLayout != 0 && oldLayout != layout)
        info.generation = ++generationCounter;

    info.out2Delay = 0;
    info.delaySupported = false;
    // The delay is read only for supported firmware with a readable page 1 in the withDelay
    // layout. Otherwise describeLayout chooses an error text. Either way probeIdentity returns
    // true, and the caller sees the problem in readError and lastError.
    if (info.hasSupportedFirmware() && pageRead && layout == SettingsLayout::withDelay)
        readDelay (info);
    else
        describeLayout (info, pageRead);

    out = info;
    snapshot = info;
    // With closeAfter false the link stays open, so readSavedSettings can go on to read the
    // remaining pages.
    if (closeAfter)
        configLink.close();
    return true;
}

// Reads the delay page, then sends out2DelayCommand(0) as a query. An answer of 0 means the delay
// is supported. An answer of 2 means the query failed on the link and counts as a read error. Any
// other answer leaves the delay unsupported without an error.
void ConfigDevice::readDelay (DeviceInfo& info)
{
    static constexpr int queryFailedOnLink = 2;
    static constexpr int acknowledged = 0;

    const bool pageRead = readDelayPage (info.out2Delay);
    bool queryFailed = false;
    if (pageRead)
    {
        const auto answer = configLink.out2DelayCommand (0);
        info.delaySupported = answer == acknowledged;
        queryFailed = answer == queryFailedOnLink;
        info.readError = queryFailed;
    }
    if (! pageRead || queryFailed)
    {
        info.readError = true;
        lastError = delayReadText;
    }
}

// A newer layout always gets newerToolText. For supported firmware, an unread page or a layout
// that cannot be edited gets incompatibleText, but only if no earlier text such as
// checkSettingsText is already set.
void ConfigDevice::describeLayout (const DeviceInfo& info, bool pageRead)
{
    const auto layout = info.image.layout();
    if (SettingsLayout::isNewer (layout))
        lastError = SettingsLayout::newerToolText;
    else if (info.hasSupportedFirmware() && lastError.isEmpty() && (! pageRead || ! SettingsLayout::isEditable (layout)))
        lastError = incompatibleText;
}

// Accepts pages 0 to 11 on an open link only; out16 must hold pageSize bytes.
bool ConfigDevice::readPage (int page, std::uint8_t* out16)
{
    if (page < 0 || page > delayPage || ! configLink.isOpen())
        return false;
    return configLink.readPage (page, out16);
}

bool ConfigDevice::readSavedSettings (DeviceInfo& out)
{
    DeviceInfo info;
    if (! probeIdentity (info, false))
        return false;

    // out is filled before the refusal checks, so callers can still see the identity, readError
    // and a newer layout when this returns false.
    out = info;
    if (SettingsLayout::isNewer (info.image.layout()) || info.readError)
    {
        configLink.close();
        return false;
    }

    // Page 1 was already read by probeIdentity, so the loop skips it.
    for (int page = 0; page < SettingsImage::pageCount; ++page)
    {
        if (page == settingsCheckPage)
            continue;
        if (! readPage (page, pageBytes (info, page)))
        {
            lastError = readSettingsText;
            closeHandle();
            return false;
        }
    }

    lastError.clear();
    out = info;
    snapshot = info;
    return true;
}

bool ConfigDevice::refreshSnapshot (DeviceInfo& out, const DeviceDetector& detectOtherModes)
{
    // Copied first because a failed probe sets snapshot.generation to 0, and recordFromDetection
    // needs the old generation to recognise the same device.
    const auto old = snapshot;
    const bool ok = probeIdentity (out, true);
    if (ok || out.multipleDevices || ! detectOtherModes)
        return ok;

    const auto detected = detectOtherModes();
    if (detected.severalDevices)
    {
        out.multipleDevices = true;
        lastError = multipleDevicesText;
        return false;
    }

    out.accessDenied = out.accessDenied || detected.accessDenied;
    // An unknown type means no device was found in any mode; only refused access is then worth
    // reporting.
    if (! DeviceType::isKnown ((std::uint16_t) detected.deviceType))
    {
        if (out.accessDenied)
            lastError = DeviceInfo::accessDeniedText;
        return false;
    }

    auto record = recordFromDetection (detected, old);
    record.accessDenied = out.accessDenied; // found over MIDI while USB is refused: the user still needs the rule
    out = snapshot = record;
    lastError.clear();
    return true;
}

// Keeps the old generation only when the old record also came from another mode and every
// identifying field matches. A device moving between normal mode and bootloader therefore always
// counts as new.
DeviceInfo ConfigDevice::recordFromDetection (const DetectedDevice& detected, const DeviceInfo& old)
{
    DeviceInfo record;
    record.deviceType = (std::uint16_t) detected.deviceType;
    record.firmwareCode = detected.firmwareVersion.code;
    record.serialNumber = detected.serialNumber;
    record.portPath = detected.portPath;
    record.notInNormalMode = true;
    record.inBootloader = detected.inBootloader;
    record.legacyMidi = detected.legacyMidi;

    const bool same = old.generation != 0 && old.notInNormalMode && old.deviceType == record.deviceType
                   && old.firmwareCode == record.firmwareCode && old.serialNumber == record.serialNumber
                   && old.portPath == record.portPath && old.inBootloader == record.inBootloader
                   && old.legacyMidi == record.legacyMidi;
    record.generation = same ? old.generation : ++generationCounter;
    return record;
}

// Requires an editable snapshot whose generation equals expected's, and a slot from 1 to
// soundSlotCount. A failed read returns its text with out holding only what the failure left.
juce::String ConfigDevice::readCustomSound (const DeviceInfo& expected, int slot, SoundSlot& out,
                                            const CancelCheck& cancel)
{
    out.clear();
    if (! snapshot.isEditable() || snapshot.generation != expected.generation || slot < 1 || slot > soundSlotCount)
        return intendedDeviceText;

    const auto failure = readSoundChunks (slot, out, cancel);
    if (failure.isNotEmpty())
        return failure;

    out.status = SoundSlot::classify (out.samples);
    return {};
}

// Reads the slot's 128 chunks in order and checks for cancel before each one. Cancel clears the
// partial sound. Result 1 means the firmware cannot read sounds and leaves the link open. Any
// other non-zero result closes the handle.
juce::String ConfigDevice::readSoundChunks (int slot, SoundSlot& out, const CancelCheck& cancel)
{
    static constexpr int received = 0, unreadable = 1;

    for (int chunk = 0; chunk < soundChunks; ++chunk)
    {
        if (cancel && cancel())
        {
            out.clear();
            return soundCancelledText;
        }

        std::uint8_t data[UsbLink::soundChunkBytes];
        // A closed link yields -1, which takes the readFailed path.
        const auto result = configLink.isOpen() ? configLink.readSoundChunk (slot, chunk, data) : -1;
        if (result == unreadable)
        {
            out.status = SoundSlotStatus::unsupported;
            return soundsUnreadableText;
        }
        if (result != received)
        {
            out.status = SoundSlotStatus::readFailed;
            closeHandle();
            return soundIncompleteText;
        }

        for (int i = 0; i < samplesPerChunk; ++i)
            out.samples[(size_t) (chunk * samplesPerChunk + i)] = (std::int16_t) (std::uint16_t) (data[2 * i] | data[2 * i + 1] << 8);
    }
    return {};
}

// The handle is closed whether or not the device acknowledged, so the snapshot is stale afterwards
// either way.
bool ConfigDevice::requestRestart()
{
    const bool acknowledged = snapshot.isEditable() && configLink.requestRestart();
    closeHandle();
    return acknowledged;
}

// Type, firmware and an editable state must match. Then the serial number decides when expected
// has one; otherwise a non-empty, equal port path decides. A device with neither serial number nor
// port path never matches.
bool ConfigDevice::isSameAfterRestart (const DeviceInfo& expected, const DeviceInfo& read) const
{
    if (read.deviceType != expected.deviceType || read.firmwareCode != expected.firmwareCode || ! read.isEditable())
        return false;
    if (expected.serialNumber.isNotEmpty())
        return expected.serialNumber == read.serialNumber;
    return expected.portPath.isNotEmpty() && expected.portPath == read.portPath;
}

// Tries up to 30 times, 200 ms apart, which is about 6 seconds. An unreadable device is retried.
// On success the link stays open and snapshot holds the new read.
bool ConfigDevice::waitForSameDevice (const DeviceInfo& expected)
{
    for (int attempt = 0; attempt < restartWaitTries; ++attempt)
    {
        sleeper (restartWaitIntervalMs); // the device needs time to leave and come back on the bus
        DeviceInfo read;
        if (! readSavedSettings (read))
            continue;
        if (isSameAfterRestart (expected, read))
            return true;
        // A readable device that is not the expected one ends the wait at once rather than being
        // retried.
        break;
    }

    configLink.close();
    snapshot.generation = 0;
    lastError = restartVerifyText;
    return false;
}

// Accepts only pages 0 to 10 while the snapshot is editable. Both written answers count as
// applied, a CRC rejection is reported as such, and any other answer means not saved.
WriteStatus ConfigDevice::writePage (int page, const std::uint8_t* bytes16)
{
    static constexpr int lastWritablePage = 10;
    // Page 1 starts at pageSize, so this is the layout byte's index inside that page.
    static constexpr int layoutIndexInPage = SettingsImage::layoutByte - SettingsImage::pageSize;

    // The layout byte is never changed by a write.
    if (page < 0 || page > lastWritablePage || ! snapshot.isEditable()
        || (page == settingsCheckPage && bytes16[layoutIndexInPage] != snapshot.image.layout()))
        return WriteStatus::notSaved;
    if (! configLink.isOpen())
        return WriteStatus::usbFailed;

    PageWriteAnswer answer {};
    if (! configLink.writePage (page, bytes16, answer))
        return WriteStatus::usbFailed;

    switch (answer)
    {
        case PageWriteAnswer::written:
        case PageWriteAnswer::writtenAlt: return WriteStatus::applied;
        case PageWriteAnswer::crcRejected: return WriteStatus::crcRejected;
        default: return WriteStatus::notSaved;
    }
}

// The delay is the first two bytes of the delay page, read as a signed little-endian value and
// clamped.
bool ConfigDevice::readDelayPage (std::int32_t& delay)
{
    std::uint8_t page[SettingsImage::pageSize] {};
    if (! readPage (delayPage, page))
        return false;
    delay = clampOut2Delay ((std::int16_t) (std::uint16_t) (page[0] | page[1] << 8));
    return true;
}

// The device's current delay must still equal the reviewed one; otherwise nothing is sent.
WriteStatus ConfigDevice::writeMidiOut2Delay (std::int32_t expectedDelay, std::int32_t newDelay)
{
    static constexpr std::uint32_t writeFlag = 0x010000; // bits 16-23 set: a write, never a query
    static constexpr int stored = 0, otherAnswer = 1;

    if (! snapshot.isEditable() || ! snapshot.delaySupported || ! isValidOut2Delay (newDelay))
        return WriteStatus::notSaved;

    std::int32_t deviceDelay = 0;
    if (! readDelayPage (deviceDelay))
        return WriteStatus::usbFailed;
    if (deviceDelay != expectedDelay)
        return WriteStatus::changedSinceReview;

    // The low 16 bits carry the delay in two's complement: -5 becomes 0xFFFB, sent as 0x01FFFB.
    const auto answer = configLink.out2DelayCommand (writeFlag | (std::uint16_t) (std::int16_t) newDelay);
    if (answer == stored)
        return WriteStatus::applied;
    // Any answer other than stored or the one known refusal is treated as a link failure.
    return answer == otherAnswer ? WriteStatus::notSaved : WriteStatus::usbFailed;
}

// Zeroing the generation makes generation checks against this snapshot fail until the next
// successful probe.
void ConfigDevice::closeHandle()
{
    configLink.close();
    snapshot.generation = 0;
}

} // namespace PulzConfig
