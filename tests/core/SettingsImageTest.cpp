/*
 * Checks SettingsImage's byte fields and the preset list operations on them. A ParamId carries a
 * byte index in its high byte and a bit mask in its low byte, and get and set touch only those
 * bits. The tempo is a little-endian word over bytes 14 and 15, and presets are 24-bit
 * little-endian values three bytes apart from byte 26. Byte 13 holds the current preset, with 255
 * for none, and a preset is empty when its middle byte is 0xFF. Further tests cover the parameter
 * table's bit coverage, the factory bytes per device type, and copyTableParams, which keeps the
 * target's byte 25 and bit 7 of byte 4.
 */
#include "TestSupport.h"

#include "core/DeviceType.h"
#include "core/SettingsImage.h"

#include <gtest/gtest.h>

#include <set>

namespace PulzConfig
{
namespace
{
using namespace TestSupport;

// ---- get and set of byte fields -------------------------------------------------------------------------

struct FieldCase
{
    const char* name;
    // Byte index in the high byte, bit mask in the low byte.
    ParamId id;
    std::uint8_t byteBefore;
    std::int32_t valueBefore; // get on byteBefore
    std::int32_t newValue;
    std::uint8_t byteAfter; // the byte after set (id, newValue)
    std::int32_t valueAfter;
};

// Worked: the eighth-level mask 0xF0 reads 0x40 from 0x4A, and setting 0x90 keeps the low nibble
// A, giving 0x9A. The time-signature mask 0x7F keeps bit 7 of the byte and drops bit 7 of the
// value, so 0x23 set to 0xC5 gives 0x45. A whole-byte field keeps only 0x05 of 0x105.
const std::vector<FieldCase> fieldCases {
    { "level is masked, not shifted", Param::eighthLevel, 0x4A, 0x40, 0x90, 0x9A, 0x90 },
    { "eighth sound keeps the other seven bits", Param::eighthSound, 0x02, 0x00, 0x40, 0x42, 0x40 },
    { "clearing one bit keeps the rest", Param::eighthSound, 0xFF, 0x40, 0x00, 0xBF, 0x00 },
    { "value bits outside the mask are dropped", Param::otherBeatsSound, 0x80, 0x00, 0x41, 0x81, 0x01 },
    { "six-bit sound beside both flags", Param::otherBeatsSound, 0xC5, 0x05, 0x3F, 0xFF, 0x3F },
    { "sixteenth sound is the top bit", Param::sixteenthSound, 0x7F, 0x00, 0x80, 0xFF, 0x80 },
    { "downbeat volume low nibble", Param::downbeatVolume, 0xA4, 0x04, 0x09, 0xA9, 0x09 },
    { "sixteenth level high nibble", Param::sixteenthLevel, 0x04, 0x00, 0xA0, 0xA4, 0xA0 },
    { "time signature keeps bit 7", Param::timeSignature, 0xA3, 0x23, 0x45, 0xC5, 0x45 },
    { "time signature ignores bit 7 of the value", Param::timeSignature, 0x23, 0x23, 0xC5, 0x45, 0x45 },
    { "main display beside tap count-off", Param::mainDisplay, 0x03, 0x00, 0x80, 0x83, 0x80 },
    { "tap count-off beside main display", Param::tapCountOff, 0x83, 0x03, 0x04, 0x84, 0x04 },
    { "whole byte", Param::inputMode, 0x01, 0x01, 240, 0xF0, 240 },
    { "whole byte takes only the low 8 bits", Param::brightness, 0x02, 0x02, 0x105, 0x05, 0x05 },
};

TEST (SettingsImageFields, GetAndSetMaskTheirBits)
{
    for (const auto& c : fieldCases)
    {
        SCOPED_TRACE (c.name);
        // The high byte of the id selects the byte that holds the field.
        const auto byteIndex = (std::size_t) (c.id >> 8);

        SettingsImage image;
        // Every other byte gets 0x5A, so any write outside the field shows in the comparison
        // below.
        for (auto& b : image.bytes)
            b = 0x5A;
        image.bytes[byteIndex] = c.byteBefore;
        const auto untouched = image;

        EXPECT_EQ (SettingsImage::get (image, c.id), c.valueBefore);
        SettingsImage::set (image, c.id, c.newValue);
        EXPECT_EQ (image.bytes[byteIndex], c.byteAfter);
        EXPECT_EQ (SettingsImage::get (image, c.id), c.valueAfter);

        for (std::size_t i = 0; i < image.bytes.size(); ++i)
            if (i != byteIndex)
            {
                EXPECT_EQ (image.bytes[i], untouched.bytes[i]) << "byte " << i;
            }
    }
}

TEST (SettingsImageFields, TempoWordIsLittleEndianOverBytes14And15)
{
    SettingsImage image;
    // Sentinels beside the tempo word catch a write that spills into byte 13 or byte 16.
    image.bytes[13] = 0x11;
    image.bytes[16] = 0x22;

    // 0x6478 lands low byte first: 0x78 in byte 14 and 0x64 in byte 15.
    SettingsImage::set (image, Param::tempo, 0x6478);
    EXPECT_EQ (image.bytes[14], 0x78);
    EXPECT_EQ (image.bytes[15], 0x64);
    EXPECT_EQ (SettingsImage::get (image, Param::tempo), 0x6478);
    EXPECT_EQ (image.bytes[13], 0x11);
    EXPECT_EQ (image.bytes[16], 0x22);

    // Byte 14 = 0x96 and byte 15 = 0x00 read back as 150.
    image.bytes[14] = 0x96;
    image.bytes[15] = 0x00;
    EXPECT_EQ (SettingsImage::get (image, Param::tempo), 150);
}

TEST (SettingsImageFields, PresetIsA24BitLittleEndianValue)
{
    struct Case
    {
        int index;
        std::size_t firstByte;
    };
    // Preset i starts at byte 26 + 3·i: preset 1 at 29, and preset 49 at 173, whose last byte is
    // 175.
    for (const auto c : { Case { 0, 26 }, Case { 1, 29 }, Case { 49, 173 } })
    {
        SCOPED_TRACE (c.index);
        auto image = imageWithPresets ({});
        const auto before = image;

        // presetB's three bytes are stored low first as 0x78, 0x64, 0x45, and no byte outside them
        // changes.
        SettingsImage::set (image, Param::preset (c.index), presetB);
        EXPECT_EQ (image.bytes[c.firstByte], 0x78);
        EXPECT_EQ (image.bytes[c.firstByte + 1], 0x64);
        EXPECT_EQ (image.bytes[c.firstByte + 2], 0x45);
        EXPECT_EQ (SettingsImage::get (image, Param::preset (c.index)), presetB);

        for (std::size_t i = 0; i < image.bytes.size(); ++i)
            if (i < c.firstByte || i > c.firstByte + 2)
            {
                EXPECT_EQ (image.bytes[i], before.bytes[i]) << "byte " << i;
            }
    }
}

TEST (SettingsImageFields, EqualParamComparesOnlyTheMaskedBits)
{
    auto a = imageWithPresets ({ presetA });
    auto b = a;
    b.bytes[4] |= 0x80;                              // bit 7 of the time-signature byte is no setting
    b.bytes[1] = (std::uint8_t) (a.bytes[1] ^ 0x40); // the eighth-note sound flips
    b.bytes[15] = 0x64;                              // the tempo's hundredths change

    // Equal, because bit 7 of byte 4 is outside the time-signature mask, and the flipped bit 0x40
    // of byte 1 lies outside the other-beats and sixteenth masks but inside the eighth-sound one.
    EXPECT_TRUE (SettingsImage::equalParam (a, b, Param::timeSignature));
    EXPECT_TRUE (SettingsImage::equalParam (a, b, Param::otherBeatsSound));
    EXPECT_TRUE (SettingsImage::equalParam (a, b, Param::sixteenthSound));
    EXPECT_FALSE (SettingsImage::equalParam (a, b, Param::eighthSound));
    EXPECT_FALSE (SettingsImage::equalParam (a, b, Param::tempo));
    // Preset 0 spans bytes 26 to 28, none of which has changed yet.
    EXPECT_TRUE (SettingsImage::equalParam (a, b, Param::preset (0)));

    // Byte 28 is preset 0's high byte; preset 1 starts at 29 and stays equal.
    b.bytes[28] = 0x45;
    EXPECT_FALSE (SettingsImage::equalParam (a, b, Param::preset (0)));
    EXPECT_TRUE (SettingsImage::equalParam (a, b, Param::preset (1)));
}

// The parameter table is device knowledge kept as data: check it for duplicates and overlaps.
TEST (SettingsParamTable, FieldsAreDistinctAndCoverEverySettingBit)
{
    std::set<ParamId> seen;
    // One accumulated mask for each setting byte, 0 to 24.
    std::array<int, 25> coveredBits {};
    for (auto id : settingsParamTable)
    {
        EXPECT_TRUE (seen.insert (id).second) << "duplicate id " << id;
        ASSERT_FALSE (Param::isPreset (id));
        // The tempo id's low byte is no mask for its two bytes, so both bytes are marked full
        // directly.
        if (id == Param::tempo)
        {
            coveredBits[14] |= 0xFF;
            coveredBits[15] |= 0xFF;
            continue;
        }
        const auto byteIndex = (std::size_t) (id >> 8);
        ASSERT_LT (byteIndex, coveredBits.size());
        // A bit claimed twice means that two parameters overlap.
        EXPECT_EQ (coveredBits[byteIndex] & (id & 0xFF), 0) << "overlapping id " << id;
        coveredBits[byteIndex] |= id & 0xFF;
    }

    // Every setting byte must end up fully covered, except byte 4, whose bit 7 belongs to no
    // parameter.
    for (std::size_t i = 0; i < coveredBits.size(); ++i)
        EXPECT_EQ (coveredBits[i], i == 4 ? 0x7F : 0xFF) << "byte " << i;
}

// ---- factory values -------------------------------------------------------------------------------------

TEST (FactoryDefaults, MatchTheDocumentedBytesPerDeviceType)
{
    for (const auto type : { DeviceType::pulz2, DeviceType::quartavel })
    {
        SCOPED_TRACE (type);
        // Only bytes 21 and 22 differ between the device types.
        const std::uint8_t buttons = type == DeviceType::quartavel ? 0x00 : 0x01;
        const std::uint8_t expectedHead[] = { 0x01, 0x02, 0x04, 0x04, 0x23, 0x01, 0x01, 0x00, 0x01,
                                              0x02, 0x00, 0x01, 0x02, 0x00, 0x78, 0x00, 0x00, 0x00,
                                              0x00, 0x00, 0x00, buttons, buttons, 0x01, 0x00, 0x04 };
        const auto image = factoryDefaults (type);
        for (std::size_t i = 0; i < sizeof (expectedHead); ++i)
            EXPECT_EQ (image.bytes[i], expectedHead[i]) << "byte " << i;
        // Every preset byte is 0xFF, so no preset is in use. Byte 14's 0x78 is a tempo word of
        // 120, and byte 25 gives layout 4.
        for (std::size_t i = 26; i < 176; ++i)
            EXPECT_EQ (image.bytes[i], 0xFF) << "byte " << i;

        EXPECT_EQ (SettingsImage::get (image, Param::tempo), 0x0078);
        EXPECT_EQ (SettingsImage::usedPresetCount (image), 0);
        EXPECT_EQ (image.layout(), 4);
    }
}

// ---- preset list ----------------------------------------------------------------------------------------

TEST (PresetList, EmptyTestLooksAtTheMiddleByteOnly)
{
    auto image = imageWithPresets ({ presetA, presetB });
    image.bytes[26] = 0xFF; // preset 0: low and high byte 0xFF, middle byte 0x00
    image.bytes[28] = 0xFF;
    image.bytes[30] = 0xFF; // preset 1: only the middle byte 0xFF
    image.bytes[29] = 0x00;
    image.bytes[31] = 0x00;

    // Only the middle byte decides. Preset 0, with middle byte 0x00, counts as used despite 0xFF
    // on both sides. Preset 1, with only its middle byte 0xFF, is empty, and the used count stops
    // there.
    EXPECT_FALSE (SettingsImage::isPresetEmpty (image, 0));
    EXPECT_TRUE (SettingsImage::isPresetEmpty (image, 1));
    EXPECT_TRUE (SettingsImage::isPresetEmpty (image, 49));
    EXPECT_EQ (SettingsImage::usedPresetCount (image), 1);
}

struct ListCase
{
    const char* name;
    std::vector<std::int32_t> presets;
    int usedCount;
    bool hasGaps;
};

// usedPresetCount counts presets from 0 up to the first empty one. presetListHasGaps is true when
// any used preset follows an empty one, so a leading empty preset gives a count of 0 with a gap.
TEST (PresetList, UsedCountStopsAtTheFirstEmptyPreset)
{
    std::vector<std::int32_t> full (50, presetA);
    // 49 used presets leave only the last slot empty, which is no gap.
    std::vector<std::int32_t> lastEmpty (49, presetA);
    std::vector<std::int32_t> gapBeforeLast (48, presetA);
    gapBeforeLast.push_back (emptyPreset);
    gapBeforeLast.push_back (presetB);

    const std::vector<ListCase> cases {
        { "no presets", {}, 0, false },
        { "one preset", { presetA }, 1, false },
        { "three presets", { presetA, presetB, presetC }, 3, false },
        { "first empty, second used", { emptyPreset, presetA }, 0, true },
        { "gap in the middle", { presetA, emptyPreset, presetB }, 1, true },
        { "all fifty used", full, 50, false },
        { "forty-nine used", lastEmpty, 49, false },
        { "gap before the last", gapBeforeLast, 48, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = imageWithPresets (c.presets);
        EXPECT_EQ (SettingsImage::usedPresetCount (image), c.usedCount);
        EXPECT_EQ (SettingsImage::presetListHasGaps (image), c.hasGaps);
    }
}

struct CompactCase
{
    const char* name;
    std::vector<std::int32_t> presets;
    int current;
    bool changed;
    std::vector<std::int32_t> expected;
    int expectedCurrent;
};

TEST (PresetList, CompactClosesGapsAndFollowsTheCurrentPreset)
{
    std::vector<std::int32_t> scattered (50, emptyPreset);
    scattered[3] = presetA;
    scattered[17] = presetB;
    scattered[49] = presetC;

    // compactPresets moves used presets forward in order and renumbers byte 13. A current preset
    // follows its preset to the new index, and a current index on an empty preset or past the list
    // becomes 255. With no gap it returns false and changes no byte, even when current points at
    // an empty preset. Worked: presets at 3, 17 and 49 move to 0, 1 and 2, so current 49 becomes
    // 2.
    const std::vector<CompactCase> cases {
        { "current moves with its preset", { presetA, emptyPreset, presetB }, 2, true, { presetA, presetB }, 1 },
        { "current on the empty preset becomes none", { presetA, emptyPreset, presetB }, 1, true,
          { presetA, presetB }, 255 },
        { "current before the gap stays", { presetA, emptyPreset, presetB }, 0, true, { presetA, presetB }, 0 },
        { "no current preset stays none", { presetA, emptyPreset, presetB }, 255, true, { presetA, presetB },
          255 },
        { "current past the presets becomes none", { presetA, emptyPreset, presetB }, 50, true,
          { presetA, presetB }, 255 },
        { "order is kept across many gaps", scattered, 49, true, { presetA, presetB, presetC }, 2 },
        { "leading empty presets", { emptyPreset, emptyPreset, presetC, presetD }, 3, true, { presetC, presetD },
          1 },
        { "no gap is left alone", { presetA, presetB }, 1, false, { presetA, presetB }, 1 },
        { "no gap, current on an empty preset, is left alone", { presetA, presetB }, 5, false,
          { presetA, presetB }, 5 },
        { "no presets", {}, 255, false, {}, 255 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto image = imageWithPresets (c.presets, c.current);
        const auto before = image;

        EXPECT_EQ (SettingsImage::compactPresets (image), c.changed);
        EXPECT_EQ (presetValues (image), padPresets (c.expected));
        EXPECT_EQ (image.bytes[13], c.expectedCurrent);
        EXPECT_FALSE (SettingsImage::presetListHasGaps (image));
        // Apart from byte 13, bytes 0 to 25 are settings and must stay untouched.
        for (std::size_t i = 0; i < 26; ++i)
            if (i != 13)
            {
                EXPECT_EQ (image.bytes[i], before.bytes[i]) << "byte " << i;
            }
        if (! c.changed)
        {
            EXPECT_EQ (image, before);
        }
    }
}

TEST (PresetList, CompactWritesEmptyPresetsAsAllFF)
{
    auto image = imageWithPresets ({ presetA, emptyPreset, presetB });
    // Preset 1 is empty by its middle byte, but its other two bytes hold stray values.
    image.bytes[29] = 0x12; // an empty preset with stray low and high bytes
    image.bytes[31] = 0x34;

    ASSERT_TRUE (SettingsImage::compactPresets (image));
    // After presetB moves into preset 1, every byte from 32 on must be 0xFF, so the stray bytes
    // are not carried along.
    for (std::size_t i = 32; i < 176; ++i)
        EXPECT_EQ (image.bytes[i], 0xFF) << "byte " << i;
}

struct DeleteCase
{
    const char* name;
    std::vector<std::int32_t> presets;
    int current;
    int index;
    bool accepted;
    std::vector<std::int32_t> expected;
    int expectedCurrent;
};

TEST (PresetList, DeleteRemovesOnePresetAndHandsOverTheCurrent)
{
    // deletePresetAt accepts only an index inside the leading run of used presets. It shifts the
    // rest of that run up by one and empties the run's old last slot, while presets after the
    // first gap stay put. A current preset later in the run moves up, a deleted current keeps its
    // index if a preset moves into it and otherwise passes to the new last one, and it becomes 255
    // when nothing is left; 255 and indexes beyond the list stay. A refused delete changes
    // nothing.
    const std::vector<DeleteCase> cases {
        { "only preset, current", { presetA }, 0, 0, true, {}, 255 },
        { "only preset, no current", { presetA }, 255, 0, true, {}, 255 },
        { "current last preset hands over to the new last", { presetA, presetB, presetC }, 2, 2, true,
          { presetA, presetB }, 1 },
        { "current middle preset hands over to the one moving up", { presetA, presetB, presetC }, 1, 1, true,
          { presetA, presetC }, 1 },
        { "current first preset stays first", { presetA, presetB, presetC }, 0, 0, true, { presetB, presetC },
          0 },
        { "current after the deleted one moves up", { presetA, presetB, presetC }, 2, 0, true,
          { presetB, presetC }, 1 },
        { "current before the deleted one stays", { presetA, presetB, presetC }, 0, 2, true,
          { presetA, presetB }, 0 },
        { "no current preset stays none", { presetA, presetB, presetC }, 255, 1, true, { presetA, presetC }, 255 },
        { "current beyond the list stays", { presetA, presetB }, 7, 0, true, { presetB }, 7 },
        { "presets after a gap are not touched", { presetA, presetB, emptyPreset, presetD }, 1, 0, true,
          { presetB, emptyPreset, emptyPreset, presetD }, 0 },
        { "index past the list is refused", { presetA, presetB, presetC }, 1, 3, false,
          { presetA, presetB, presetC }, 1 },
        { "negative index is refused", { presetA }, 0, -1, false, { presetA }, 0 },
        { "empty list refuses index 0", {}, 255, 0, false, {}, 255 },
        { "index after a gap is refused", { presetA, emptyPreset, presetC }, 2, 2, false,
          { presetA, emptyPreset, presetC }, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto image = imageWithPresets (c.presets, c.current);
        const auto before = image;

        EXPECT_EQ (deletePresetAt (image, c.index), c.accepted);
        EXPECT_EQ (presetValues (image), padPresets (c.expected));
        EXPECT_EQ (image.bytes[13], c.expectedCurrent);
        if (! c.accepted)
        {
            EXPECT_EQ (image, before);
        }
    }
}

TEST (PresetList, DeletingTheLastOfFiftyEmptiesPreset49)
{
    std::vector<std::int32_t> full;
    // Fifty distinct presets holding 60 to 109 in the low byte, so each shifted preset can be told
    // apart.
    for (int i = 0; i < 50; ++i)
        full.push_back (0x230000 | (60 + i));
    auto image = imageWithPresets (full, 49);

    // Deleting preset 0 shifts all 49 others up, empties preset 49 at bytes 173 to 175, and moves
    // current preset 49 to 48.
    ASSERT_TRUE (deletePresetAt (image, 0));
    EXPECT_EQ (SettingsImage::usedPresetCount (image), 49);
    EXPECT_EQ (SettingsImage::get (image, Param::preset (0)), 0x230000 | 61);
    EXPECT_EQ (SettingsImage::get (image, Param::preset (48)), 0x230000 | 109);
    EXPECT_EQ (image.bytes[173], 0xFF);
    EXPECT_EQ (image.bytes[174], 0xFF);
    EXPECT_EQ (image.bytes[175], 0xFF);
    EXPECT_EQ (image.bytes[13], 48);
}

// ---- copyTableParams ------------------------------------------------------------------------------------

TEST (CopyTableParams, TakesEverySettingAndThePresetsButKeepsLayoutAndBit7)
{
    SettingsImage source;
    SettingsImage target;
    // Source and target differ at every index, so each merged byte shows which side it came from.
    for (std::size_t i = 0; i < source.bytes.size(); ++i)
    {
        source.bytes[i] = (std::uint8_t) (i * 7 + 3);
        target.bytes[i] = (std::uint8_t) ~(i * 7 + 3);
    }
    source.bytes[4] = 0x45; // bit 7 clear in the source ...
    target.bytes[4] = 0xA3; // ... set in the target
    source.bytes[25] = 4;
    target.bytes[25] = 5;

    // Every byte comes from the source except byte 25, kept from the target, and byte 4, where the
    // target's bit 7 joins the source's bits 0 to 6: 0x80 from 0xA3 plus 0x45 gives 0xC5.
    const auto merged = copyTableParams (source, target);
    for (std::size_t i = 0; i < merged.bytes.size(); ++i)
    {
        if (i == 4)
        {
            EXPECT_EQ (merged.bytes[i], 0xC5);
        }
        else if (i == 25)
            EXPECT_EQ (merged.bytes[i], 5);
        else
            EXPECT_EQ (merged.bytes[i], source.bytes[i]) << "byte " << i;
    }
}

TEST (CopyTableParams, FactoryResetKeepsTheDeviceLayout)
{
    // A factory reset copies the factory image onto a device image. Presets, current preset and
    // byte 0 return to factory values, while the device keeps its layout 5 and its bit 7 of byte
    // 4, so the factory 0x23 becomes 0xA3.
    auto device = imageWithPresets ({ presetA, presetB }, 1);
    device.bytes[25] = 5;
    device.bytes[4] = 0xC5;
    device.bytes[0] = 17;

    const auto merged = copyTableParams (factoryDefaults (DeviceType::pulz2), device);
    auto expected = factoryDefaults (DeviceType::pulz2);
    expected.bytes[25] = 5;
    expected.bytes[4] = 0xA3;
    EXPECT_EQ (merged, expected);
}

} // namespace
} // namespace PulzConfig
