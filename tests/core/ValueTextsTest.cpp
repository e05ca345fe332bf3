/*
 * Checks the conversions between stored setting values and the texts the tool shows or reads: time
 * signature bytes, tempo words, volume slider positions, count-in bars, and the text
 * describeParamValue gives for each kind of parameter. Most tests walk a table of cases and attach
 * the input to each failure, so a failing row names itself. Several tests convert both ways: a
 * formatted or listed value is encoded again and must give back the same value. That ties
 * formatTimeSignature, encodeTimeSignature and timeSignatureChoices together, and does the same
 * for formatTempo, parseTempoText, encodeTempo and tempoToHundredths.
 */
#include "TestSupport.h"

#include "core/DeviceType.h"
#include "core/ParamChoices.h"
#include "core/SettingsValidation.h"
#include "core/ValueTexts.h"

#include <gtest/gtest.h>

#include <functional>

namespace PulzConfig
{
namespace
{
using namespace TestSupport;

// Builds a tempo word the way the tests expect it, with whole BPM in the low 9 bits and hundredths
// from bit 9 up. The shift binds before the |, so tempoWord (120, 50) is 120 | 25600 = 0x6478, the
// word the cases below write as a literal. Nine bits hold values up to 511, which is enough for
// 400 BPM.
constexpr std::int32_t tempoWord (int bpm, int hundredths) { return bpm | hundredths << 9; }

// ---- time signatures ------------------------------------------------------------------------------------

TEST (TimeSignatureText, FormatsNumeratorAndUnit)
{
    // Each row pairs a stored byte with its text. The rows fit the low five bits holding the
    // numerator less one, with the next two bits choosing 2, 4, 8 or 16. For example, 0x45 has 5
    // below and 2 above, which gives 6/8.
    struct Case
    {
        std::int32_t byte;
        const char* text;
    };
    for (const auto c : { Case { 0x23, "4/4" }, Case { 0x45, "6/8" }, Case { 0x6B, "12/16" }, Case { 0x00, "1/2" },
                          Case { 0x1F, "32/2" }, Case { 0x41, "2/8" }, Case { 0x7F, "32/16" } })
        EXPECT_EQ (formatTimeSignature (c.byte), juce::String (c.text)) << c.byte;
}

// Pairs outside the allowed set encode to invalidTimeSignature. That includes pairs the byte could
// hold, such as 6/16, 3/8 and 2/16, as well as units other than 2, 4, 8 and 16, numerators above
// 32, and zero or negative numerators.
TEST (TimeSignatureText, EncodesOnlyAllowedSignatures)
{
    struct Case
    {
        int numerator;
        int unit;
        std::int32_t byte;
    };
    const std::vector<Case> cases {
        { 4, 4, 0x23 },   { 6, 8, 0x45 },          { 12, 16, 0x6B },         { 1, 2, 0x00 },
        { 32, 2, 0x1F },  { 2, 8, 0x41 },          { 8, 16, 0x67 },          { 32, 16, 0x7F },
        { 7, 4, 0x26 },   { 6, 16, invalidTimeSignature }, { 3, 8, invalidTimeSignature },
        { 2, 16, invalidTimeSignature }, { 33, 4, invalidTimeSignature }, { 4, 3, invalidTimeSignature },
        { 4, 0, invalidTimeSignature },  { 4, 32, invalidTimeSignature }, { 4, 1, invalidTimeSignature },
        { 0, 4, invalidTimeSignature },  { -3, 4, invalidTimeSignature },
    };
    for (const auto& c : cases)
        EXPECT_EQ (encodeTimeSignature (c.numerator, c.unit), c.byte) << c.numerator << "/" << c.unit;
}

TEST (TimeSignatureText, EveryChoiceEncodesBackToItsByte)
{
    for (const auto& c : timeSignatureChoices())
    {
        // Splits each chooser text at the slash and encodes the two numbers again, so a choice
        // whose text and value disagree fails here with its text.
        const auto numerator = c.text.upToFirstOccurrenceOf ("/", false, false).getIntValue();
        const auto unit = c.text.fromFirstOccurrenceOf ("/", false, false).getIntValue();
        EXPECT_EQ (encodeTimeSignature (numerator, unit), c.value) << c.text;
    }
}

// ---- tempo ----------------------------------------------------------------------------------------------

TEST (TempoText, FormatsWithTwoDecimals)
{
    // Two decimals are shown even for a whole tempo: 0x0078 is 120 with hundredths 0 and gives
    // "120.00".
    struct Case
    {
        std::int32_t word;
        const char* text;
    };
    for (const auto c : { Case { 0x0078, "120.00" }, Case { 0x6478, "120.50" }, Case { tempoWord (30, 5), "30.05" },
                          Case { tempoWord (400, 0), "400.00" }, Case { tempoWord (99, 99), "99.99" } })
        EXPECT_EQ (formatTempo (c.word), juce::String (c.text)) << c.word;
}

TEST (TempoText, EncodeSplitsWholeAndHundredths)
{
    // encodeTempo takes hundredths of a BPM and splits them: 12050 becomes 120 whole and 50
    // hundredths, which is 0x6478. tempoToHundredths joins them back.
    EXPECT_EQ (encodeTempo (12000), 0x0078);
    EXPECT_EQ (encodeTempo (12050), 0x6478);
    EXPECT_EQ (encodeTempo (3005), tempoWord (30, 5));
    EXPECT_EQ (encodeTempo (40000), tempoWord (400, 0));
    EXPECT_EQ (tempoToHundredths (0x6478), 12050);
    EXPECT_EQ (tempoToHundredths (tempoWord (30, 5)), 3005);
}

TEST (TempoText, ParsesOnlyPlainDecimalTempos)
{
    struct Case
    {
        const char* text;
        std::int32_t word;
    };
    // Accepted text is digits with at most one point, at most three digits before it and two
    // after, and surrounding whitespace is trimmed. The value must lie from 30.00 to 400.00, and
    // anything else gives -1. "0120" shows the digit count is checked apart from the value, and
    // "29.99" and "400.01" mark the two ends of the range.
    const std::vector<Case> cases {
        { "120", 0x0078 },
        { "120.", 0x0078 },
        { "120.0", 0x0078 },
        { "120.5", 0x6478 },
        { "120.50", 0x6478 },
        { "120.05", tempoWord (120, 5) },
        { "  120.5\t", 0x6478 },
        { "30", tempoWord (30, 0) },
        { "030.00", tempoWord (30, 0) },
        { "400", tempoWord (400, 0) },
        { "399.99", tempoWord (399, 99) },
        { "1200", -1 },
        { "0120", -1 }, // four digits before the point, although the value is in range
        { "120.505", -1 },
        { "-120", -1 },
        { "+120", -1 },
        { ".5", -1 },
        { "120,5", -1 },
        { "29.99", -1 },
        { "400.01", -1 },
        { "999", -1 },
        { "", -1 },
        { "   ", -1 },
        { "abc", -1 },
        { "12a", -1 },
        { "1.2.3", -1 },
        { "120 .5", -1 },
        { "1e2", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseTempoText (c.text), c.word) << "text \"" << c.text << "\"";
}

TEST (TempoText, EveryValidTempoRoundTrips)
{
    // Walks every hundredths value from 3000 (30.00 BPM) to 40000 (400.00 BPM). ASSERT stops at
    // the first failing tempo instead of reporting thousands of failures.
    for (std::int32_t t = 3000; t <= 40000; ++t)
    {
        const auto word = encodeTempo (t);
        ASSERT_TRUE (isValidTempoCode (word)) << t;
        ASSERT_EQ (tempoToHundredths (word), t);
        ASSERT_EQ (parseTempoText (formatTempo (word)), word) << t;
    }
}

// ---- sliders and count-in -------------------------------------------------------------------------------

TEST (VolumeSlider, PositionZeroIsOff)
{
    struct Case
    {
        int position;
        std::int32_t nibble;
    };
    // Slider position 0 is stored as nibble 9 (Off). Positions 1 to 9 store one less, so position
    // 5 stores 4.
    for (const auto c : { Case { 0, 9 }, Case { 1, 0 }, Case { 5, 4 }, Case { 9, 8 } })
    {
        EXPECT_EQ (volumeFromSlider (c.position), c.nibble) << c.position;
        EXPECT_EQ (volumeToSlider (c.nibble), c.position) << c.nibble;
    }
    for (int position = 0; position <= 9; ++position)
        EXPECT_EQ (volumeToSlider (volumeFromSlider (position)), position);
}

TEST (CountIn, BarsFromTheResetOnPlayValue)
{
    struct Case
    {
        std::int32_t value;
        int bars;
    };
    // Values 2 to 10 give one bar fewer than the value, so 10 gives 9. 0, 1, anything above 10 and
    // anything below 0 give no count-in.
    for (const auto c : { Case { 0, 0 }, Case { 1, 0 }, Case { 2, 1 }, Case { 5, 4 }, Case { 10, 9 },
                          Case { 11, 0 }, Case { 255, 0 }, Case { -1, 0 } })
        EXPECT_EQ (countInBars (c.value), c.bars) << c.value;
}

// ---- describeParamValue ---------------------------------------------------------------------------------

TEST (DescribeParamValue, TextsForEveryKindOfValue)
{
    // Each case changes one parameter in a fresh image, then asks for the text of one parameter
    // under a device type. The same stored value can read differently by type, as the tap LED rows
    // for types 1 and 16 show.
    struct Case
    {
        const char* name;
        ParamId id;
        std::function<void (SettingsImage&)> change;
        std::uint16_t type;
        const char* text;
    };
    const auto set = [] (ParamId id, std::int32_t value) {
        return [id, value] (SettingsImage& image) { SettingsImage::set (image, id, value); };
    };
    // setByte writes a raw byte, so a row can put neighbouring fields or flags into the same byte
    // as the parameter under test, which set alone would not do.
    const auto setByte = [] (std::size_t index, std::uint8_t value) {
        return [index, value] (SettingsImage& image) { image.bytes[index] = value; };
    };

    // In byte 2 the rows read the downbeat volume from the low nibble and the eighth level from
    // the high one. 0xA3 gives volume "4" from 3, while 0xB4 gives "Stored value 176", which is
    // 0xB0, the byte with its low nibble cleared. Values with no text fall back to "Stored value
    // N".
    const std::vector<Case> cases {
        { "volume off", Param::downbeatVolume, set (Param::downbeatVolume, 9), 16, "Off" },
        { "volume 1", Param::downbeatVolume, set (Param::downbeatVolume, 0), 16, "1" },
        { "volume 9", Param::otherBeatsVolume, set (Param::otherBeatsVolume, 8), 16, "9" },
        { "volume beside a level", Param::downbeatVolume, setByte (2, 0xA3), 16, "4" },
        { "no current preset", Param::currentPreset, set (Param::currentPreset, 255), 16, "None" },
        { "first preset", Param::currentPreset, set (Param::currentPreset, 0), 16, "Slot 1" },
        { "last preset", Param::currentPreset, set (Param::currentPreset, 49), 1, "Slot 50" },
        { "tempo", Param::tempo, set (Param::tempo, 0x6478), 16, "120.50 BPM" },
        { "slow tempo", Param::tempo, set (Param::tempo, tempoWord (30, 5)), 16, "30.05 BPM" },
        { "downbeat sound", Param::downbeatSound, set (Param::downbeatSound, 7), 16, "7 - Built-in Sound" },
        { "downbeat sync", Param::downbeatSound, set (Param::downbeatSound, 240), 1, "Send sync to another Pulz" },
        { "downbeat out of range", Param::downbeatSound, set (Param::downbeatSound, 100), 16, "Stored value 100" },
        { "other beats beside both flags", Param::otherBeatsSound, setByte (1, 0xFD), 16, "U.2 - Custom Sound" },
        { "eighth sound", Param::eighthSound, setByte (1, 0x42), 16, "U.3 - Custom Sound" },
        { "level off", Param::eighthLevel, setByte (2, 0xA4), 16, "Off" },
        { "level 3", Param::sixteenthLevel, setByte (3, 0x34), 16, "3" },
        { "level out of range", Param::eighthLevel, setByte (2, 0xB4), 16, "Stored value 176" },
        { "time signature ignores bit 7", Param::timeSignature, setByte (4, 0xC5), 16, "6/8" },
        { "time signature not allowed", Param::timeSignature, setByte (4, 0x42), 16, "Stored value 66" },
        { "input sync", Param::inputMode, set (Param::inputMode, 240), 16, "Sync from another Pulz" },
        { "input 3", Param::inputMode, set (Param::inputMode, 3), 16, "Stored value 3" },
        { "tap LED 3 on the older model", Param::tapLed, set (Param::tapLed, 3), 1, "Stored value 3" },
        { "tap LED 3 on the current model", Param::tapLed, set (Param::tapLed, 3), 16, "Follow mute" },
        { "tap LED 1 on the older model", Param::tapLed, set (Param::tapLed, 1), 1, "Normal" },
        { "main display", Param::mainDisplay, setByte (10, 0x84), 16, "Song position" },
        { "tap count-off", Param::tapCountOff, setByte (10, 0x84), 16, "When muted" },
        { "count-in", Param::resetOnPlay, set (Param::resetOnPlay, 3), 16, "2-bar count-in" },
        { "pulse every 99 bars", Param::analogRing, set (Param::analogRing, 109), 16, "Pulse every 99 bars" },
        { "empty preset", Param::preset (0), set (Param::preset (0), emptyPreset), 16, "Empty" },
        { "empty preset with stray bytes", Param::preset (3), set (Param::preset (3), 0x23FF14), 16, "Empty" },
        { "preset", Param::preset (0), set (Param::preset (0), presetA), 16, "120.00 BPM, 4/4" },
        { "preset 6/8", Param::preset (49), set (Param::preset (49), presetB), 1, "120.50 BPM, 6/8" },
        { "slow preset", Param::preset (0), set (Param::preset (0), presetSlow), 16, "Preset (unsupported value)" },
        { "preset with bit 23", Param::preset (0), set (Param::preset (0), 0xA30078), 16,
          "Preset (unsupported value)" },
        { "preset 3/8", Param::preset (0), set (Param::preset (0), 0x420078), 16, "Preset (unsupported value)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new image is built for every case, so one row's change cannot leak into the next.
        auto image = imageWithPresets ({ presetC });
        c.change (image);
        EXPECT_EQ (describeParamValue (c.id, image, c.type), juce::String (c.text));
    }
}

} // namespace
} // namespace PulzConfig
