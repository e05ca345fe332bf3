/*
 * Checks settings values against the ranges the device accepts and compares settings images.
 * validateSettingsImage checks only the values that differ from a reference image, so values the
 * device already held pass even when they are out of range. It checks the table settings first,
 * then the preset slots, and last the gaps in the preset list. countChangedParams counts
 * differences one by one, or counts the preset list together with the current preset as a single
 * change.
 */
#include "core/SettingsValidation.h"

namespace PulzConfig
{
namespace
{
// This is the largest word whose bits above bit 8 still hold a fraction of at most 99: 99 << 9 |
// 511.
constexpr std::int32_t maxTempoWord = 51199;
constexpr std::int32_t syncRoleValue = 240;
constexpr std::uint16_t olderModel = 1;

bool inRange (std::int32_t value, std::int32_t low, std::int32_t high) { return value >= low && value <= high; }

bool isValidTableValue (std::uint16_t deviceType, ParamId id, std::int32_t v)
{
    switch (id)
    {
        case Param::downbeatSound: return inRange (v, 0, 63) || v == syncRoleValue;
        case Param::downbeatVolume:
        case Param::otherBeatsVolume: return inRange (v, 0, 9);
        case Param::eighthLevel:
        case Param::sixteenthLevel: return v >= 0 && (v >> 4) <= 10; // a negative one would store nibble 0xF
        case Param::timeSignature: return isValidTimeSignature (v);
        case Param::inputMode: return (inRange (v, 0, 11) && v != 3) || v == syncRoleValue;
        case Param::autoPlay: return inRange (v, 0, 3);
        case Param::analogMode: return inRange (v, 0, 2);
        case Param::analogTip:
        case Param::analogRing: return inRange (v, 0, 109);
        case Param::tapCountOff: return inRange (v, 0, 4);
        case Param::tapLed: return inRange (v, 0, deviceType == olderModel ? 2 : 3);
        case Param::brightness: return inRange (v, 0, 7);
        case Param::currentPreset: return inRange (v, 0, Param::presetCount - 1) || v == SettingsImage::noPreset;
        case Param::tempo: return isValidTempoCode (v);
        case Param::pedal1:
        case Param::pedal2: return inRange (v, 0, 3);
        case Param::pedalType: return inRange (v, 0, 1);
        case Param::muteMode: return inRange (v, 0, 2);
        case Param::resetOnPlay: return inRange (v, 0, 10);
        case Param::leftButton:
        case Param::rightButton: return inRange (v, 0, 1);
        case Param::midiClockMode: return inRange (v, 0, 2);
        case Param::out2Speed: return inRange (v, 0, 5);
        default: return true; // the masked bits of the remaining settings hold only valid values
    }
}

// A preset value is empty when bits 8 to 15 equal emptyPresetByte, which is the same byte
// isPresetEmpty reads.
bool isPresetValueEmpty (std::int32_t value) { return ((value >> 8) & 0xFF) == SettingsImage::emptyPresetByte; }

bool isValidPresetValue (std::int32_t value)
{
    if (isPresetValueEmpty (value))
        return true;
    // The low 16 bits are the tempo word and bits 16 to 23 are the time signature byte.
    return isValidTempoCode (value & 0xFFFF) && isValidTimeSignature ((value >> 16) & 0xFF);
}

int countOccurrences (const SettingsImage& image, std::int32_t value)
{
    int count = 0;
    for (int i = 0; i < Param::presetCount; ++i)
        if (SettingsImage::get (image, Param::preset (i)) == value)
            ++count;
    return count;
}

bool presetBlockEqual (const SettingsImage& a, const SettingsImage& b)
{
    return a.bytes[SettingsImage::currentPresetByte] == b.bytes[SettingsImage::currentPresetByte]
        && std::equal (a.bytes.begin() + SettingsImage::presetBlockStart, a.bytes.end(),
                       b.bytes.begin() + SettingsImage::presetBlockStart);
}
} // namespace

bool isValidTempoCode (std::int32_t word)
{
    if (word < 0 || word > maxTempoWord)
        return false;
    // Whole beats sit in the low nine bits and hundredths above them. Word 25720 is 120 | 50 << 9,
    // which gives 12050, or 120.50 BPM.
    const auto hundredths = (word & 0x1FF) * 100 + (word >> 9);
    return inRange (hundredths, minTempoHundredths, maxTempoHundredths);
}

bool isValidTimeSignature (std::int32_t byte)
{
    if (byte < 0 || byte > 0x7F)
        return false;
    const auto numeratorBits = byte & 0x1F;
    switch ((byte >> 5) & 0x03)
    {
        // Bits 5 and 6 pick the unit and the low five bits hold the numerator minus one. Eighths
        // need an even numerator and sixteenths a multiple of four. Example: 6/8 is 5 | 2 << 5 =
        // 69 and is valid, while 7/8 is 6 | 64 = 70 and is rejected.
        case 2: return (numeratorBits & 0x01) != 0;
        case 3: return (numeratorBits & 0x03) == 0x03;
        default: return true;
    }
}

bool isValidParamValue (std::uint16_t deviceType, ParamId id, std::int32_t value)
{
    if (Param::isPreset (id))
        return isValidPresetValue (value);
    return isValidTableValue (deviceType, id, value);
}

std::int32_t validateSettingsImage (std::uint16_t deviceType, const SettingsImage& reference,
                                    const SettingsImage& candidate, bool tolerateMoved)
{
    for (auto id : settingsParamTable)
    {
        const auto value = SettingsImage::get (candidate, id);
        if (value != SettingsImage::get (reference, id) && ! isValidParamValue (deviceType, id, value))
            return id;
    }

    for (int i = 0; i < Param::presetCount; ++i)
    {
        const auto id = Param::preset (i);
        const auto value = SettingsImage::get (candidate, id);
        if (value == SettingsImage::get (reference, id) || isValidPresetValue (value))
            continue;
        // With tolerateMoved, an invalid value that the candidate holds no more often than the
        // reference counts as moved between slots, and it passes.
        if (! tolerateMoved || countOccurrences (candidate, value) > countOccurrences (reference, value))
            return id;
    }

    // An unchanged preset block and current preset are accepted even if the reference already had
    // gaps.
    if (presetBlockEqual (reference, candidate))
        return validationAccepted;

    return SettingsImage::presetListHasGaps (candidate) ? validationPresetGap : validationAccepted;
}

unsigned countChangedParams (const SettingsImage& baseline, const SettingsImage& draft, bool presetListAsUnit,
                             bool tempoChanged)
{
    unsigned count = 0;

    for (auto id : settingsParamTable)
    {
        // Tempo is counted from tempoChanged and is not found by comparing the images.
        if (id == Param::tempo)
            count += tempoChanged ? 1u : 0u;
        else if (! (id == Param::currentPreset && presetListAsUnit))
            count += SettingsImage::equalParam (baseline, draft, id) ? 0u : 1u;
    }

    // The preset slots and the current preset byte together add at most one change.
    if (presetListAsUnit)
        return count + (presetBlockEqual (baseline, draft) ? 0u : 1u);

    for (int i = 0; i < Param::presetCount; ++i)
        count += SettingsImage::equalParam (baseline, draft, Param::preset (i)) ? 0u : 1u;

    return count;
}

} // namespace PulzConfig
