/*
 * Checks the settings validation rules with table-driven GoogleTest cases. It covers tempo words
 * and time-signature bytes, then per-parameter ranges on two device types, then whole-image
 * validation against a reference image, and finally the count of changed parameters. Each table
 * row pairs an input with the expected result for both devices or both modes, and each loop tags
 * failures with the row through SCOPED_TRACE or a streamed message. Images come from TestSupport
 * helpers and are altered only through copies returned by with and withByte, so the shared base
 * images stay the same for every row.
 */
#include "TestSupport.h"

#include "core/DeviceType.h"
#include "core/SettingsValidation.h"

#include <gtest/gtest.h>

namespace PulzConfig
{
namespace
{
using namespace TestSupport;

// Packs BPM into bits 0-8 and hundredths into bits 9-15 without masking either, e.g. tempoWord
// (120, 50) = 120 + 50 x 512 = 25720 = 0x6478.
constexpr std::int32_t tempoWord (int bpm, int hundredths) { return bpm | hundredths << 9; }

// ---- tempo words and time signatures --------------------------------------------------------------------

TEST (TempoCode, ValidFrom30To400Bpm)
{
    struct Case
    {
        std::int32_t word;
        bool valid;
    };
    // The rows show that each field is checked on its own (BPM 30..400, hundredths 0..99), that
    // the whole value must lie within 30.00..400.00, and that zero, negative values and bits above
    // 16 are rejected.
    const std::vector<Case> cases {
        { 0x0078, true },                  // 120.00
        { 0x6478, true },                  // 120.50
        { tempoWord (30, 0), true },       // lowest
        { tempoWord (29, 99), false },     // 29.99
        { tempoWord (400, 0), true },      // highest
        { tempoWord (400, 1), false },     // 400.01
        { tempoWord (399, 99), true },     // 399.99
        { tempoWord (30, 100), false },    // 51230: hundredths 100 although 30 x 100 + 100 is in range
        { tempoWord (39, 127), false },    // hundredths above 99
        { tempoWord (511, 99), false },    // 51199: in the word range, far above 400 BPM
        { 0, false },
        { 0xFFFF, false },
        { -1, false },
        { 0x10078, false },                // a bit above the 16-bit word
    };
    // The raw word is streamed so a failing row can be identified.
    for (const auto& c : cases)
        EXPECT_EQ (isValidTempoCode (c.word), c.valid) << "word " << c.word;
}

// The row names imply this layout: the low five bits hold numerator minus one, bits 5-6 select the
// denominator 2, 4, 8 or 16, and bit 7 must be clear. For example, 0x6B has code 3 (over 16) and
// low bits 11, which gives 12/16, a multiple of 4, so it is accepted, while 0x65 (6/16) is
// rejected.
TEST (TimeSignatureByte, EvenOver8AndMultipleOf4Over16)
{
    struct Case
    {
        const char* name;
        std::int32_t byte;
        bool valid;
    };
    const std::vector<Case> cases {
        { "4/4", 0x23, true },    { "6/8", 0x45, true },     { "12/16", 0x6B, true },  { "1/2", 0x00, true },
        { "32/2", 0x1F, true },   { "1/4", 0x20, true },     { "32/4", 0x3F, true },   { "2/8", 0x41, true },
        { "32/8", 0x5F, true },   { "3/8", 0x42, false },    { "1/8", 0x40, false },   { "4/16", 0x63, true },
        { "8/16", 0x67, true },   { "32/16", 0x7F, true },   { "6/16", 0x65, false },  { "2/16", 0x61, false },
        { "1/16", 0x60, false },  { "4/4 + bit 7", 0xA3, false }, { "1/2 + bit 7", 0x80, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isValidTimeSignature (c.byte), c.valid) << c.name;
}

// Sweeps every byte value, so any widening or narrowing of the rule changes the count even where
// the table above has no row.
TEST (TimeSignatureByte, ExactlyEightyEightValidBytes)
{
    int valid = 0;
    for (std::int32_t byte = 0; byte < 256; ++byte)
        valid += isValidTimeSignature (byte) ? 1 : 0;
    // 88 = 32 numerators over 2 + 32 over 4 + 16 even ones over 8 + 8 multiples of 4 over 16.
    EXPECT_EQ (valid, 88);
}

// ---- isValidParamValue ----------------------------------------------------------------------------------

struct ValueCase
{
    ParamId id;
    std::int32_t value;
    // Expected result on the quartavel type; in this table it differs from the pulz2 column only
    // for tap LED 3.
    bool validOnQuartavel;
    bool validOnPulz2;
};

TEST (ParamValue, EachSettingHasItsRange)
{
    // Ranges shown by the rows: sounds 0..63 or 240; volumes 0..9; levels in the high nibble up to
    // 0xA0; input mode 0..2, 4..11 or 240; current preset 0..49 or 255. Negative values fail
    // everywhere, and ids absent from the table pass with any value.
    const std::vector<ValueCase> cases {
        { Param::downbeatSound, 0, true, true },
        { Param::downbeatSound, 63, true, true },
        { Param::downbeatSound, 64, false, false },
        { Param::downbeatSound, 239, false, false },
        { Param::downbeatSound, 240, true, true },
        { Param::downbeatSound, 241, false, false },
        { Param::downbeatSound, -1, false, false },
        { Param::otherBeatsSound, 0, true, true },
        { Param::otherBeatsSound, 63, true, true },
        { Param::eighthSound, 0x00, true, true },
        { Param::eighthSound, 0x40, true, true },
        { Param::sixteenthSound, 0x80, true, true },
        { Param::downbeatVolume, 0, true, true },
        { Param::downbeatVolume, 9, true, true },
        { Param::downbeatVolume, 10, false, false },
        { Param::otherBeatsVolume, 9, true, true },
        { Param::otherBeatsVolume, 15, false, false },
        { Param::eighthLevel, 0x00, true, true },
        { Param::eighthLevel, 0xA0, true, true },
        { Param::eighthLevel, 0xB0, false, false },
        { Param::sixteenthLevel, 0x90, true, true },
        { Param::sixteenthLevel, 0xF0, false, false },
        { Param::eighthLevel, -1, false, false },
        { Param::eighthLevel, -0x10, false, false },
        { Param::sixteenthLevel, -0x60, false, false },
        { Param::timeSignature, 0x23, true, true },
        { Param::timeSignature, 0x42, false, false },
        { Param::inputMode, 0, true, true },
        { Param::inputMode, 2, true, true },
        { Param::inputMode, 3, false, false },
        { Param::inputMode, 4, true, true },
        { Param::inputMode, 11, true, true },
        { Param::inputMode, 12, false, false },
        { Param::inputMode, 240, true, true },
        { Param::autoPlay, 3, true, true },
        { Param::autoPlay, 4, false, false },
        { Param::analogMode, 2, true, true },
        { Param::analogMode, 3, false, false },
        { Param::analogTip, 109, true, true },
        { Param::analogTip, 110, false, false },
        { Param::analogRing, 0, true, true },
        { Param::analogRing, 110, false, false },
        { Param::tapCountOff, 4, true, true },
        { Param::tapCountOff, 5, false, false },
        { Param::mainDisplay, 0x80, true, true },
        { Param::tapLed, 2, true, true },
        { Param::tapLed, 3, false, true },
        { Param::tapLed, 4, false, false },
        { Param::brightness, 7, true, true },
        { Param::brightness, 8, false, false },
        { Param::currentPreset, 0, true, true },
        { Param::currentPreset, 49, true, true },
        { Param::currentPreset, 50, false, false },
        { Param::currentPreset, 254, false, false },
        { Param::currentPreset, 255, true, true },
        { Param::tempo, 0x0078, true, true },
        { Param::tempo, tempoWord (29, 99), false, false },
        { Param::pedal1, 3, true, true },
        { Param::pedal1, 4, false, false },
        { Param::pedal2, 4, false, false },
        { Param::pedalType, 1, true, true },
        { Param::pedalType, 2, false, false },
        { Param::muteMode, 2, true, true },
        { Param::muteMode, 3, false, false },
        { Param::resetOnPlay, 10, true, true },
        { Param::resetOnPlay, 11, false, false },
        { Param::leftButton, 1, true, true },
        { Param::leftButton, 2, false, false },
        { Param::rightButton, 0, true, true },
        { Param::rightButton, 2, false, false },
        { Param::midiClockMode, 2, true, true },
        { Param::midiClockMode, 3, false, false },
        { Param::out2Speed, 5, true, true },
        { Param::out2Speed, 6, false, false },
        // ids outside the table are not checked
        { 0x19FF, 200, true, true },
        { 0x00F0, 0xF0, true, true },
    };
    for (const auto& c : cases)
    {
        // The id is printed in hex and the value in decimal, then the stream is switched back, so
        // both read as they are written in the table.
        SCOPED_TRACE (testing::Message() << "id 0x" << std::hex << c.id << " value " << std::dec << c.value);
        EXPECT_EQ (isValidParamValue (DeviceType::quartavel, c.id, c.value), c.validOnQuartavel);
        EXPECT_EQ (isValidParamValue (DeviceType::pulz2, c.id, c.value), c.validOnPulz2);
    }
}

TEST (ParamValue, TapLedAllowsFourValuesOnEveryTypeButTheOlderModel)
{
    // Includes 0 and 0xFFFF, so types with no special case also get the wider tap LED range; among
    // the tested types, only quartavel limits it to 0..2.
    for (const std::uint16_t type : { std::uint16_t (0), std::uint16_t (2), std::uint16_t (16), std::uint16_t (0xFFFF) })
        EXPECT_TRUE (isValidParamValue (type, Param::tapLed, 3)) << "type " << type;
    EXPECT_FALSE (isValidParamValue (DeviceType::quartavel, Param::tapLed, 3));
}

// set keeps only the masked bits, so a value that passes the check must not turn into a nibble the device
// cannot use: a negative one would become 0xF.
TEST (ParamValue, EveryAcceptedLevelIsStoredAsAUsableNibble)
{
    // Sweeps -0x200..0x200 for both level ids, covering negative values and values wider than a
    // byte.
    for (const auto id : { Param::eighthLevel, Param::sixteenthLevel })
        for (std::int32_t value = -0x200; value <= 0x200; ++value)
        {
            // Rejected values are skipped; only values the check accepts must survive the store.
            if (! isValidParamValue (DeviceType::pulz2, id, value))
                continue;
            SettingsImage image;
            SettingsImage::set (image, id, value);
            // The level sits in the high nibble, so after the shift it must not exceed 10,
            // matching the 0xA0 limit.
            EXPECT_LE (SettingsImage::get (image, id) >> 4, 10)
                << "id 0x" << std::hex << id << " value " << value;
        }
}

// A preset value carries the time-signature byte in bits 16-23 and the tempo word in bits 0-15;
// for example, 0x420078 is 3/8 at 120.00 and fails on the time signature.
TEST (ParamValue, PresetsFollowTheTempoAndTimeSignatureRules)
{
    struct Case
    {
        const char* name;
        std::int32_t value;
        bool valid;
    };
    // Rows with 0xFF in bits 8-15 are expected to count as empty and pass whatever the outer bytes
    // hold. All zero fails because a tempo of 0 is below 30 BPM.
    const std::vector<Case> cases {
        { "120.00 BPM 4/4", presetA, true },
        { "120.50 BPM 6/8", presetB, true },
        { "150.00 BPM 12/16", presetC, true },
        { "30.00 BPM 32/2", 0x1F0000 | tempoWord (30, 0), true },
        { "400.00 BPM 1/2", tempoWord (400, 0), true },
        { "empty", emptyPreset, true },
        { "empty with stray bytes", 0xA3FF14, true },
        { "empty with zero outer bytes", 0x00FF00, true },
        { "20.00 BPM", presetSlow, false },
        { "29.99 BPM", 0x230000 | tempoWord (29, 99), false },
        { "400.01 BPM", 0x230000 | tempoWord (400, 1), false },
        { "hundredths 100", 0x230000 | tempoWord (30, 100), false },
        { "3/8", 0x420078, false },
        { "6/16", 0x650078, false },
        { "bit 23 set", 0xA30078, false },
        { "all zero", 0x000000, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Slots 0, 17 and 49 each get the same rule, and 49 is the highest current-preset number
        // the range check accepts below 255.
        for (const int index : { 0, 17, 49 })
        {
            EXPECT_EQ (isValidParamValue (DeviceType::pulz2, Param::preset (index), c.value), c.valid);
            EXPECT_EQ (isValidParamValue (DeviceType::quartavel, Param::preset (index), c.value), c.valid);
        }
    }
}

// ---- validateSettingsImage ------------------------------------------------------------------------------

struct ValidationCase
{
    const char* name;
    SettingsImage reference;
    // The image being validated, compared field by field with reference so that only changed
    // values are checked.
    SettingsImage candidate;
    std::uint16_t deviceType;
    // Expected result for the strict mode (false argument) and, on the next field, the tolerant
    // mode (true argument): validationAccepted, the ParamId of the first failure, or
    // validationPresetGap.
    std::int32_t strict;
    std::int32_t tolerant;
};

// Takes the image by value and returns the altered copy, so chained calls inside table rows leave
// the image passed in as it was.
SettingsImage with (SettingsImage image, ParamId id, std::int32_t value)
{
    SettingsImage::set (image, id, value);
    return image;
}

// Writes a raw byte past any field mask, which reaches bits that no parameter covers; the index is
// not range-checked.
SettingsImage withByte (SettingsImage image, std::size_t index, std::uint8_t value)
{
    image.bytes[index] = value;
    return image;
}

TEST (ValidateSettingsImage, StrictAndTolerant)
{
    // base holds presets A, B, C with current preset 1; baseWithSlow starts with the invalid
    // presetSlow in slot 0; gapped has an empty slot 1 followed by preset B.
    const auto base = imageWithPresets ({ presetA, presetB, presetC }, 1);
    const auto baseWithSlow = imageWithPresets ({ presetSlow, presetA, presetB }, 0);
    const auto gapped = imageWithPresets ({ presetA, emptyPreset, presetB }, 0);

    // Byte 2 carries the eighth-note level (table entry 7), byte 3 the other-beats volume (table entry 6):
    // the first failure is the earlier table entry, not the lower byte.
    auto twoBad = base;
    // High nibble 0xB is level 11, above the limit of 10.
    twoBad.bytes[2] = 0xB4;
    // Volume 10 is one above the limit of 9.
    twoBad.bytes[3] = 0x0A;

    // Only "invalid preset moved" differs between modes: tolerant accepts an invalid preset that
    // the reference already held appearing in another slot, but a second copy or a preset never in
    // the reference fails in both. A gap is reported when presets after the empty slot or the
    // current preset change, or when a new gap opens, and an invalid preset is reported ahead of
    // it.
    const std::vector<ValidationCase> cases {
        { "identical", base, base, DeviceType::pulz2, validationAccepted, validationAccepted },
        { "valid change", base, with (base, Param::inputMode, 240), DeviceType::pulz2, validationAccepted,
          validationAccepted },
        { "invalid change", base, with (base, Param::inputMode, 3), DeviceType::pulz2, Param::inputMode,
          Param::inputMode },
        { "first failure in table order", base, twoBad, DeviceType::pulz2, Param::otherBeatsVolume,
          Param::otherBeatsVolume },
        { "tap LED 3 on the older model", base, with (base, Param::tapLed, 3), DeviceType::quartavel,
          Param::tapLed, Param::tapLed },
        { "tap LED 3 on the current model", base, with (base, Param::tapLed, 3), DeviceType::pulz2,
          validationAccepted, validationAccepted },
        { "unchanged invalid value is not checked", with (base, Param::inputMode, 3),
          with (with (base, Param::inputMode, 3), Param::brightness, 5), DeviceType::pulz2, validationAccepted,
          validationAccepted },
        { "invalid tempo change", base, with (base, Param::tempo, tempoWord (400, 1)), DeviceType::pulz2,
          Param::tempo, Param::tempo },
        { "invalid current preset", base, with (base, Param::currentPreset, 50), DeviceType::pulz2,
          Param::currentPreset, Param::currentPreset },
        { "bit 7 of the time signature is no setting", base, withByte (base, 4, 0xA3), DeviceType::pulz2,
          validationAccepted, validationAccepted },
        { "layout byte is no setting", base, withByte (base, 25, 200), DeviceType::pulz2, validationAccepted,
          validationAccepted },
        { "settings are checked before presets", base,
          with (with (base, Param::preset (0), presetSlow), Param::out2Speed, 6), DeviceType::pulz2,
          Param::out2Speed, Param::out2Speed },
        { "new invalid preset", base, with (base, Param::preset (1), presetSlow), DeviceType::pulz2,
          Param::preset (1), Param::preset (1) },
        { "invalid time signature in a preset", base, with (base, Param::preset (2), 0x420078),
          DeviceType::pulz2, Param::preset (2), Param::preset (2) },
        { "unchanged invalid preset", baseWithSlow, with (baseWithSlow, Param::preset (2), presetC),
          DeviceType::pulz2, validationAccepted, validationAccepted },
        { "invalid preset moved", baseWithSlow, imageWithPresets ({ presetA, presetSlow, presetB }, 0),
          DeviceType::pulz2, Param::preset (1), validationAccepted },
        { "invalid preset copied into a second slot", baseWithSlow,
          imageWithPresets ({ presetSlow, presetSlow, presetB }, 0), DeviceType::pulz2, Param::preset (1),
          Param::preset (1) },
        { "invalid preset moved and copied", baseWithSlow,
          imageWithPresets ({ presetA, presetSlow, presetSlow }, 0), DeviceType::pulz2, Param::preset (1),
          Param::preset (1) },
        { "invalid preset that the device never had", base,
          imageWithPresets ({ presetB, presetSlow, presetA }, 1), DeviceType::pulz2, Param::preset (1),
          Param::preset (1) },
        { "only presets after a gap changed", gapped, with (gapped, Param::preset (2), presetC),
          DeviceType::pulz2, validationPresetGap, validationPresetGap },
        { "current preset changed with a gap", gapped, with (gapped, Param::currentPreset, 2), DeviceType::pulz2,
          validationPresetGap, validationPresetGap },
        { "same gap in both, other setting changed", gapped, with (gapped, Param::brightness, 7),
          DeviceType::pulz2, validationAccepted, validationAccepted },
        { "gap closed", gapped, imageWithPresets ({ presetA, presetB }, 0), DeviceType::pulz2,
          validationAccepted, validationAccepted },
        { "gap opened", base, with (base, Param::preset (1), emptyPreset), DeviceType::pulz2,
          validationPresetGap, validationPresetGap },
        { "invalid preset wins over the gap", gapped, with (gapped, Param::preset (3), presetSlow),
          DeviceType::pulz2, Param::preset (3), Param::preset (3) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The same row is run in strict mode here and in tolerant mode on the next line.
        EXPECT_EQ (validateSettingsImage (c.deviceType, c.reference, c.candidate, false), c.strict);
        EXPECT_EQ (validateSettingsImage (c.deviceType, c.reference, c.candidate, true), c.tolerant);
    }
}

// ---- countChangedParams ---------------------------------------------------------------------------------

TEST (CountChangedParams, CountsSettingsTempoAndPresets)
{
    struct Case
    {
        const char* name;
        SettingsImage draft;
        bool tempoChanged;
        // Expected count when the third argument is false, so each changed slot counts separately.
        unsigned perPreset;
        // Expected count when the third argument is true, so all preset and current-preset changes
        // together count as one.
        unsigned asUnit;
    };
    const auto baseline = imageWithPresets ({ presetA, presetB, presetC }, 0);
    // Each of the three slots holds a different preset than baseline, and the current preset moves
    // from 0 to 1.
    const auto rotated = imageWithPresets ({ presetC, presetA, presetB }, 1);

    // Worked rows: rotated gives 3 slots + current preset = 4 per preset, but 1 as a unit; adding
    // muteMode and the tempo flag gives 6 and 3. The tempo word itself is never compared, only the
    // flag adds one, and two fields in one byte count as two.
    const std::vector<Case> cases {
        { "nothing", baseline, false, 0, 0 },
        { "one setting", with (baseline, Param::brightness, 6), false, 1, 1 },
        { "two fields of one byte", with (with (baseline, Param::otherBeatsSound, 9), Param::eighthSound, 0x40),
          false, 2, 2 },
        { "tempo word is not compared", with (baseline, Param::tempo, 0x6478), false, 0, 0 },
        { "tempo flag counts once", baseline, true, 1, 1 },
        { "tempo flag with a changed word", with (baseline, Param::tempo, 0x6478), true, 1, 1 },
        { "current preset only", with (baseline, Param::currentPreset, 2), false, 1, 1 },
        { "one preset", with (baseline, Param::preset (1), presetD), false, 1, 1 },
        { "presets moved and current changed", rotated, false, 4, 1 },
        { "presets moved, a setting and the tempo", with (rotated, Param::muteMode, 2), true, 6, 3 },
        { "layout byte and bit 7", withByte (withByte (baseline, 25, 5), 4, 0xA3), false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Baseline is always the reference; only the draft and the tempo flag vary per row.
        EXPECT_EQ (countChangedParams (baseline, c.draft, false, c.tempoChanged), c.perPreset);
        EXPECT_EQ (countChangedParams (baseline, c.draft, true, c.tempoChanged), c.asUnit);
    }
}

} // namespace
} // namespace PulzConfig
