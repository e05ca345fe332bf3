/*
 * Turns a settings image, or only its preset block, plus an optional MIDI Out 2 delay and optional
 * custom sounds, into three text lines, and reads them back. The first line is a header naming the
 * format (2 when sounds follow), the kind, the device type, the layout, and "saved" or "draft".
 * The second line is the payload in hex. The third is the SHA-256 hex of the first two lines with
 * their line feeds. parseSettingsBackup checks the line count, digest, header, length and hex
 * characters, and validates the decoded image, before it writes to any output.
 */
#include "backup/SettingsBackup.h"

#include "core/SettingsValidation.h"

#include <juce_cryptography/juce_cryptography.h>

namespace PulzConfig
{
namespace
{
constexpr int settingsBytes = SettingsImage::size;
// The preset block runs from presetBlockStart to the end of the image.
constexpr int presetBytes = SettingsImage::size - SettingsImage::presetBlockStart;
constexpr int legacyDelayBytes = 1;
constexpr int delayBytes = 2;
// Each sample takes two bytes, low byte first.
constexpr int soundBytes = soundSlotCount * SoundSlot::sampleCount * 2;
// A one-byte legacy delay counts whole milliseconds. The byte 0xFB reads as -5 and becomes -50
// tenths.
constexpr int legacyDelayScale = 10;

const juce::String notABackup = "This is not a supported settings backup.";
const juce::String checksumMismatch = "The backup checksum does not match.";
const juce::String wrongKind = "This backup has a different type, device model, or settings format.";
const juce::String badData = "The backup data has an invalid length or byte value.";
const juce::String unusableSettings = "The backup contains settings or presets that this Pulz cannot use.";
const juce::String badDelay = "The backup contains an invalid MIDI Out 2 delay.";

juce::String headerPrefix (bool withSounds, bool presetsOnly, std::uint16_t deviceType)
{
    // For example, a full backup with sounds for device type 16 gets the prefix "PulzConfig 2
    // settings 16 ".
    return juce::String (withSounds ? "PulzConfig 2 " : "PulzConfig 1 ") + (presetsOnly ? "presets " : "settings ")
         + juce::String (deviceType) + " ";
}

juce::String digestOf (const juce::String& firstTwoLines)
{
    return juce::SHA256 (firstTwoLines.toRawUTF8(), firstTwoLines.getNumBytesAsUTF8()).toHexString();
}

void appendSounds (juce::MemoryBlock& payload, const SoundSlots& sounds)
{
    for (const auto& slot : sounds)
        for (auto sample : slot.samples)
        {
            // The signed sample is stored as its 16-bit two's complement, low byte first, so -2 is
            // written as FE FF.
            const auto word = (std::uint16_t) sample;
            const std::uint8_t bytes[] { (std::uint8_t) word, (std::uint8_t) (word >> 8) };
            payload.append (bytes, sizeof (bytes));
        }
}

SoundSlots decodeSounds (const juce::MemoryBlock& payload, size_t offset)
{
    SoundSlots slots;
    // No bounds check is made here: parseSettingsBackup has already matched the hex length to the
    // sound bytes.
    const auto* data = static_cast<const std::uint8_t*> (payload.getData()) + offset;
    for (auto& slot : slots)
    {
        for (auto& sample : slot.samples)
        {
            // The bytes 0x34 then 0x12 rebuild 0x1234. The casts restore the sign for values of
            // 0x8000 and above.
            sample = (std::int16_t) (std::uint16_t) (data[0] | data[1] << 8);
            data += 2;
        }
        // The slot's status is derived again from the samples, because only the samples are
        // stored.
        slot.status = SoundSlot::classify (slot.samples);
    }
    return slots;
}

// The layout named by a header line, or 0 when the line does not start with the prefix.
int headerLayout (const juce::String& line, const juce::String& prefix)
{
    // getIntValue reads the leading number after the prefix, so text after it is ignored here and
    // is checked by headerMatches.
    return line.startsWith (prefix) ? line.substring (prefix.length()).getIntValue() : 0;
}

bool headerMatches (const juce::String& line, const juce::String& prefix, int layout)
{
    // Only the two known layouts are accepted, so a 0 from headerLayout, or any other number,
    // fails.
    if (layout != SettingsLayout::base && layout != SettingsLayout::withDelay)
        return false;
    const auto expected = prefix + juce::String (layout);
    // The whole line must match exactly, so extra spaces or another trailing word count as a
    // different kind of backup.
    return line == expected + " saved" || line == expected + " draft";
}
} // namespace

juce::String composeSettingsBackup (std::uint16_t deviceType, const SettingsImage& image, bool presetsOnly,
                                    bool draft, const SoundSlots* sounds, const DelayRequest& delay)
{
    juce::MemoryBlock payload;
    int layout = SettingsLayout::base;

    if (presetsOnly)
    {
        payload.append (image.bytes.data() + SettingsImage::presetBlockStart, presetBytes);
    }
    else
    {
        // The work is done on a copy, with the layout byte set to agree with whether delay bytes
        // follow, so the caller's image is left unchanged.
        auto settings = image;
        layout = delay.present ? SettingsLayout::withDelay : SettingsLayout::base;
        settings.bytes[SettingsImage::layoutByte] = (std::uint8_t) layout;
        payload.append (settings.bytes.data(), settingsBytes);

        if (delay.present)
        {
            // The delay is narrowed to 16 bits, so -5 is written as the bytes FB FF.
            const auto word = (std::uint16_t) (std::int16_t) delay.value;
            const std::uint8_t bytes[] { (std::uint8_t) word, (std::uint8_t) (word >> 8) };
            payload.append (bytes, sizeof (bytes));
        }
        // Sounds come after the delay bytes, which is the offset parseSettingsBackup reads them
        // from.
        if (sounds != nullptr)
            appendSounds (payload, *sounds);
    }

    // A preset list never carries sounds, so its header stays at format 1 even when sounds are
    // passed.
    const bool withSounds = ! presetsOnly && sounds != nullptr;
    const auto header = headerPrefix (withSounds, presetsOnly, deviceType) + juce::String (layout)
                      + (draft ? " draft" : " saved");
    // A group size of 0 writes the hex with no separators, which is what the hex character check
    // in parsing expects.
    const auto text = header + "\n" + juce::String::toHexString (payload.getData(), (int) payload.getSize(), 0) + "\n";
    return text + digestOf (text) + "\n";
}

juce::String parseSettingsBackup (const juce::String& text, std::uint16_t deviceType, bool presetsOnly,
                                  SettingsImage& image, BackupSounds* sounds, DelayRequest* delay)
{
    // fromLines also splits on CR LF, so files written by writeTextWithCrLf read back as three
    // lines.
    const auto lines = juce::StringArray::fromLines (text.trimEnd());
    if (lines.size() != 3)
        return notABackup;

    const auto& header = lines[0];
    const auto& hex = lines[1];
    // The digest is computed again with LF endings, which matches composeSettingsBackup whatever
    // line ends the file used.
    if (digestOf (header + "\n" + hex + "\n") != lines[2])
        return checksumMismatch;

    // Format 2 is honoured only for full settings. A preset list marked 2 is compared against a
    // "PulzConfig 1 presets" prefix and fails.
    const bool withSounds = ! presetsOnly && header.startsWith ("PulzConfig 2 ");
    const auto prefix = headerPrefix (withSounds, presetsOnly, deviceType);
    const auto layout = headerLayout (header, prefix);
    if (! headerMatches (header, prefix, layout))
        return wrongKind;

    const int baseBytes = presetsOnly ? presetBytes : settingsBytes;
    const int extraSoundBytes = withSounds ? soundBytes : 0;
    int extraDelayBytes = 0;
    // Only an exact total length marks the one-byte legacy delay. Any other length assumes two
    // delay bytes, and the length check below decides.
    if (! presetsOnly && layout == SettingsLayout::withDelay)
        extraDelayBytes = hex.length() == 2 * (settingsBytes + legacyDelayBytes + extraSoundBytes) ? legacyDelayBytes
                                                                                                   : delayBytes;

    // Odd-length or non-hex text is rejected before loadFromHexString can read it.
    if (hex.length() != 2 * (baseBytes + extraDelayBytes + extraSoundBytes)
        || ! hex.containsOnly ("0123456789abcdefABCDEF"))
        return badData;

    juce::MemoryBlock payload;
    payload.loadFromHexString (hex);

    auto decoded = image;
    const auto* data = static_cast<const std::uint8_t*> (payload.getData());
    // A preset list overlays only the preset block, so the settings in the current image stay as
    // they were.
    std::copy (data, data + baseBytes, decoded.bytes.begin() + (presetsOnly ? SettingsImage::presetBlockStart : 0));
    SettingsImage::compactPresets (decoded);

    // The layout byte inside the payload must agree with the layout named in the header.
    if (! presetsOnly && decoded.layout() != layout)
        return unusableSettings;
    if (validateSettingsImage (deviceType, image, decoded, false) != validationAccepted)
        return unusableSettings;

    DelayRequest readDelay;
    if (! presetsOnly && layout == SettingsLayout::withDelay)
    {
        const auto* delayData = data + settingsBytes;
        // A legacy byte of 100 gives 1000 tenths, which fails the range check below, because the
        // range is -999 to 999.
        readDelay.value = extraDelayBytes == legacyDelayBytes
                            ? (std::int8_t) delayData[0] * legacyDelayScale
                            : (std::int16_t) (std::uint16_t) (delayData[0] | delayData[1] << 8);
        readDelay.present = true;
        if (! isValidOut2Delay (readDelay.value))
            return badDelay;
    }

    image = decoded;
    if (sounds != nullptr)
    {
        sounds->soundsPresent = withSounds;
        // Sounds start after the base bytes and any delay bytes. Without sounds, the slots are
        // reset to defaults.
        sounds->slots = withSounds ? decodeSounds (payload, (size_t) (baseBytes + extraDelayBytes)) : SoundSlots {};
    }
    // A preset list leaves the caller's delay untouched.
    if (delay != nullptr && ! presetsOnly)
        *delay = readDelay;
    return {};
}

} // namespace PulzConfig
