/*
 * Checks choicesForParam, which turns a settings parameter and a device type into the value and
 * text pairs a choice box shows, in the box's order rather than by value. The lists are compared
 * entry by entry with fixed expectations and then with the validation rules. Every listed value
 * must be valid, every valid value of a listed setting must appear exactly once, and only the tap
 * LED list may differ between device types. Sliders, tempo and presets get an empty list, and
 * choicesFromTexts numbers plain texts from zero.
 */
#include "TestSupport.h"

#include "core/DeviceType.h"
#include "core/ParamChoices.h"
#include "core/SettingsValidation.h"
#include "core/ValueTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace PulzConfig
{
namespace
{

using Entries = std::vector<std::pair<std::int32_t, const char*>>;

// The size check ends this helper before any entry is indexed, so a short list is never read past
// its end.
void expectChoices (const ParamChoices& actual, const Entries& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (actual[i].value, expected[i].first) << "entry " << i;
        EXPECT_EQ (actual[i].text, juce::String (expected[i].second)) << "entry " << i;
    }
}

// True when any entry carries the value, wherever it sits in the list.
bool hasValue (const ParamChoices& choices, std::int32_t value)
{
    return std::any_of (choices.begin(), choices.end(), [value] (const auto& c) { return c.value == value; });
}

// ---- exact lists ----------------------------------------------------------------------------------------

struct ListCase
{
    const char* name;
    ParamId id;
    std::uint16_t deviceType;
    // In the order the box shows them.
    Entries entries;
};

TEST (ChoicesForParam, ShortListsInBoxOrder)
{
    // Level lists put Off (0xA0) second although its value is the largest, and their numbers step
    // by 0x10. The tap LED list is the only one here that depends on the device type: type 1 gets
    // three entries, while type 16 and the unknown type 0 both get four.
    const std::vector<ListCase> cases {
        { "eighth sound", Param::eighthSound, 16, { { 0x00, "Same as other beats" }, { 0x40, "U.3 - Custom Sound" } } },
        { "sixteenth sound", Param::sixteenthSound, 16,
          { { 0x00, "Same as other beats" }, { 0x80, "U.4 - Custom Sound" } } },
        { "eighth level", Param::eighthLevel, 16,
          { { 0x00, "Auto (beat -12 dB)" }, { 0xA0, "Off" }, { 0x10, "1" }, { 0x20, "2" }, { 0x30, "3" },
            { 0x40, "4" }, { 0x50, "5" }, { 0x60, "6" }, { 0x70, "7" }, { 0x80, "8" }, { 0x90, "9" } } },
        { "sixteenth level", Param::sixteenthLevel, 1,
          { { 0x00, "Auto (beat -18 dB)" }, { 0xA0, "Off" }, { 0x10, "1" }, { 0x20, "2" }, { 0x30, "3" },
            { 0x40, "4" }, { 0x50, "5" }, { 0x60, "6" }, { 0x70, "7" }, { 0x80, "8" }, { 0x90, "9" } } },
        { "input mode", Param::inputMode, 16,
          { { 0, "Off" },
            { 1, "Pedal" },
            { 2, "Drum pad" },
            { 4, "1 PPQ" },
            { 5, "2 PPQ" },
            { 6, "3 PPQ" },
            { 7, "4 PPQ" },
            { 8, "6 PPQ" },
            { 9, "8 PPQ" },
            { 10, "12 PPQ" },
            { 11, "24 PPQ" },
            { 240, "Sync from another Pulz" } } },
        { "auto-play", Param::autoPlay, 16,
          { { 0, "Off" }, { 1, "Both MIDI outputs" }, { 2, "MIDI Out 1" }, { 3, "MIDI Out 2" } } },
        { "analog mode", Param::analogMode, 1, { { 0, "Always on" }, { 1, "Follow play" }, { 2, "DIN Sync" } } },
        { "tap count-off", Param::tapCountOff, 16,
          { { 0, "Off" },
            { 1, "When both outputs are stopped" },
            { 2, "When MIDI Out 1 is stopped" },
            { 3, "When MIDI Out 2 is stopped" },
            { 4, "When muted" } } },
        { "main display", Param::mainDisplay, 16, { { 0x00, "Tempo" }, { 0x80, "Song position" } } },
        { "tap LED, older model", Param::tapLed, 1, { { 0, "Off" }, { 1, "Normal" }, { 2, "High" } } },
        { "tap LED, current model", Param::tapLed, 16,
          { { 0, "Off" }, { 1, "Always on" }, { 2, "Follow play" }, { 3, "Follow mute" } } },
        { "tap LED, unknown type", Param::tapLed, 0,
          { { 0, "Off" }, { 1, "Always on" }, { 2, "Follow play" }, { 3, "Follow mute" } } },
        { "brightness", Param::brightness, 16,
          { { 0, "1" }, { 1, "2" }, { 2, "3" }, { 3, "4" }, { 4, "5" }, { 5, "6" }, { 6, "7" }, { 7, "8" } } },
        { "pedal 1", Param::pedal1, 16,
          { { 0, "Mute / Unmute" }, { 1, "Play / Stop" }, { 2, "Tap tempo" }, { 3, "Preset" } } },
        { "pedal 2", Param::pedal2, 16, { { 0, "Off" }, { 1, "Mute / Unmute" }, { 2, "Play / Stop" }, { 3, "Preset" } } },
        { "pedal type", Param::pedalType, 16, { { 0, "Momentary / Sustain" }, { 1, "Latching" } } },
        { "mute mode", Param::muteMode, 16,
          { { 0, "Normal" }, { 1, "Follow MIDI Out 1" }, { 2, "Follow MIDI Out 1, including queued starts" } } },
        { "reset on play", Param::resetOnPlay, 16,
          { { 0, "Off" },
            { 1, "On" },
            { 2, "1-bar count-in" },
            { 3, "2-bar count-in" },
            { 4, "3-bar count-in" },
            { 5, "4-bar count-in" },
            { 6, "5-bar count-in" },
            { 7, "6-bar count-in" },
            { 8, "7-bar count-in" },
            { 9, "8-bar count-in" },
            { 10, "9-bar count-in" } } },
        { "left button", Param::leftButton, 1, { { 0, "Play both MIDI outputs" }, { 1, "Play MIDI Out 1" } } },
        { "right button", Param::rightButton, 1, { { 0, "Mute / Unmute" }, { 1, "Play MIDI Out 2" } } },
        { "MIDI clock", Param::midiClockMode, 16, { { 0, "Off" }, { 1, "Always on" }, { 2, "Follow play" } } },
        { "Out 2 speed", Param::out2Speed, 16,
          { { 0, "1x" }, { 1, "1/2" }, { 2, "1/3" }, { 3, "1/4" }, { 4, "1/6" }, { 5, "1/8" } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // expectChoices walks both lists by index, so the order is checked as well as the
        // contents.
        expectChoices (choicesForParam (c.id, c.deviceType), c.entries);
    }
}

TEST (ChoicesForParam, SoundLists)
{
    for (const auto type : { DeviceType::quartavel, DeviceType::pulz2 })
    {
        SCOPED_TRACE (type);
        const auto downbeat = choicesForParam (Param::downbeatSound, type);
        // 65 entries: values 0 to 63 sit at the index equal to the value, and the sync entry with
        // value 240 comes last. Values 1 to 59 are built-in sounds and 60 to 63 are custom sounds
        // U.1 to U.4.
        ASSERT_EQ (downbeat.size(), 65u);
        for (std::int32_t v = 0; v < 64; ++v)
            EXPECT_EQ (downbeat[(std::size_t) v].value, v);
        EXPECT_EQ (downbeat[0].text, "Off");
        EXPECT_EQ (downbeat[1].text, "1 - Built-in Sound");
        EXPECT_EQ (downbeat[59].text, "59 - Built-in Sound");
        EXPECT_EQ (downbeat[60].text, "U.1 - Custom Sound");
        EXPECT_EQ (downbeat[63].text, "U.4 - Custom Sound");
        EXPECT_EQ (downbeat[64].value, 240);
        EXPECT_EQ (downbeat[64].text, "Send sync to another Pulz");

        // The other-beats list is the downbeat list without its final sync entry.
        const auto otherBeats = choicesForParam (Param::otherBeatsSound, type);
        ASSERT_EQ (otherBeats.size(), 64u);
        for (std::size_t i = 0; i < otherBeats.size(); ++i)
        {
            EXPECT_EQ (otherBeats[i].value, downbeat[i].value);
            EXPECT_EQ (otherBeats[i].text, downbeat[i].text);
        }
    }
}

TEST (ChoicesForParam, AnalogOutputLists)
{
    for (const auto id : { Param::analogTip, Param::analogRing })
    {
        const auto choices = choicesForParam (id, DeviceType::pulz2);
        // 110 entries whose value equals their index. From value 12 on, the text is "Pulse every N
        // bars" with N = value − 10, so 50 gives 40 bars and 109 gives 99.
        ASSERT_EQ (choices.size(), 110u);
        for (std::size_t i = 0; i < choices.size(); ++i)
            EXPECT_EQ (choices[i].value, (std::int32_t) i);
        expectChoices ({ choices.begin(), choices.begin() + 13 },
                       { { 0, "Off" },
                         { 1, "1 PPQ" },
                         { 2, "2 PPQ" },
                         { 3, "3 PPQ" },
                         { 4, "4 PPQ" },
                         { 5, "6 PPQ" },
                         { 6, "8 PPQ" },
                         { 7, "12 PPQ" },
                         { 8, "24 PPQ" },
                         { 9, "Run gate" },
                         { 10, "Start pulse" },
                         { 11, "Reset pulse" },
                         { 12, "Pulse every 2 bars" } });
        EXPECT_EQ (choices[50].text, "Pulse every 40 bars");
        EXPECT_EQ (choices[109].text, "Pulse every 99 bars");
    }
}

TEST (ChoicesForParam, TimeSignatureListIsTheEightyEightSignatures)
{
    const auto choices = timeSignatureChoices();
    // The markers show the byte layout: the low five bits hold the numerator minus one, and bits 5
    // and 6 pick the denominator 2, 4, 8 or 16, so 0x45 is 6/8. Eighths step by 2 from 0x41 to
    // 0x5F (16 entries) and sixteenths by 4 from 0x63 to 0x7F (8 entries), which with 32 halves
    // and 32 quarters makes 88.
    ASSERT_EQ (choices.size(), 88u);

    struct Marker
    {
        std::size_t index;
        std::int32_t value;
        const char* text;
    };
    for (const auto m : { Marker { 0, 0x00, "1/2" }, Marker { 31, 0x1F, "32/2" }, Marker { 32, 0x20, "1/4" },
                          Marker { 35, 0x23, "4/4" }, Marker { 63, 0x3F, "32/4" }, Marker { 64, 0x41, "2/8" },
                          Marker { 66, 0x45, "6/8" }, Marker { 79, 0x5F, "32/8" }, Marker { 80, 0x63, "4/16" },
                          Marker { 82, 0x6B, "12/16" }, Marker { 87, 0x7F, "32/16" } })
    {
        EXPECT_EQ (choices[m.index].value, m.value) << m.text;
        EXPECT_EQ (choices[m.index].text, juce::String (m.text));
    }

    std::int32_t previous = -1;
    for (const auto& c : choices)
    {
        EXPECT_GT (c.value, previous) << c.text; // ascending bytes give the documented order
        previous = c.value;
        // Each entry must pass isValidTimeSignature and carry exactly the text that
        // formatTimeSignature gives.
        EXPECT_TRUE (isValidTimeSignature (c.value)) << c.text;
        EXPECT_EQ (c.text, formatTimeSignature (c.value));
    }

    // The time-signature parameter must offer this same list.
    const auto forParam = choicesForParam (Param::timeSignature, DeviceType::quartavel);
    ASSERT_EQ (forParam.size(), choices.size());
    for (std::size_t i = 0; i < choices.size(); ++i)
    {
        EXPECT_EQ (forParam[i].value, choices[i].value);
        EXPECT_EQ (forParam[i].text, choices[i].text);
    }
}

TEST (ChoicesForParam, SlidersTempoAndPresetsHaveNoList)
{
    // 0x19FF addresses byte 25, past the bytes the parameter table covers. Presets 0 and 49 are
    // the ends of the preset range.
    for (const auto id : { Param::downbeatVolume, Param::otherBeatsVolume, Param::currentPreset, Param::tempo,
                           Param::preset (0), Param::preset (49), ParamId (0x19FF) })
        for (const auto type : { DeviceType::quartavel, DeviceType::pulz2 })
            EXPECT_TRUE (choicesForParam (id, type).empty()) << "id " << id;
}

// The choice-box item id is value + 1 and 0 means nothing selected.
TEST (ChoicesForParam, InputModeItemIdsSkipThree)
{
    // Value 3 is not listed, so item id 4 is absent, and the sync value 240 becomes item 241.
    std::vector<int> itemIds;
    for (const auto& c : choicesForParam (Param::inputMode, DeviceType::pulz2))
        itemIds.push_back (c.value + 1);
    EXPECT_EQ (itemIds, (std::vector<int> { 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 241 }));
}

TEST (ChoicesForParam, TapLedThreeHasNoChoiceOnTheOlderModel)
{
    // Only the pulz2 list offers tap LED value 3.
    EXPECT_FALSE (hasValue (choicesForParam (Param::tapLed, DeviceType::quartavel), 3));
    EXPECT_TRUE (hasValue (choicesForParam (Param::tapLed, DeviceType::pulz2), 3));
}

// ---- consistency with the validation rules --------------------------------------------------------------

TEST (ChoicesForParam, EveryChoicePassesValidationOnBothModels)
{
    // Every choice on either device type must pass isValidParamValue for that type; parameters
    // without a list add nothing to check.
    for (const auto type : { DeviceType::quartavel, DeviceType::pulz2 })
        for (const auto id : settingsParamTable)
            for (const auto& c : choicesForParam (id, type))
                EXPECT_TRUE (isValidParamValue (type, id, c.value))
                    << "type " << type << " id 0x" << std::hex << id << std::dec << " value " << c.value << " "
                    << c.text;
}

// Every valid stored value of a listed setting has exactly one choice, so nothing valid shows as
// "Stored value".
TEST (ChoicesForParam, ListsCoverExactlyTheValidValues)
{
    for (const auto type : { DeviceType::quartavel, DeviceType::pulz2 })
    {
        for (const auto id : settingsParamTable)
        {
            const auto choices = choicesForParam (id, type);
            if (choices.empty())
                continue;
            // The mask walk below only fits a field inside one byte, and the tempo spans two
            // bytes, so it must have no list.
            ASSERT_NE (id, Param::tempo);
            // The id's low byte is its bit mask, and v runs over every value with bits only inside
            // it: for a mask of 0xF0 that is the sixteen values 0x00, 0x10 … 0xF0. Each must be
            // listed exactly when it is valid.
            const auto mask = id & 0xFF;
            for (std::int32_t v = 0; v < 256; ++v)
                if ((v & mask) == v)
                {
                    EXPECT_EQ (hasValue (choices, v), isValidParamValue (type, id, v))
                        << "type " << type << " id 0x" << std::hex << id << " value 0x" << v;
                }
        }
    }
}

TEST (ChoicesForParam, NoDuplicatesNoBlanksAndOnlyTapLedDependsOnTheModel)
{
    std::set<ParamId> withoutList;
    for (const auto id : settingsParamTable)
    {
        SCOPED_TRACE (testing::Message() << "id 0x" << std::hex << id);
        const auto older = choicesForParam (id, DeviceType::quartavel);
        const auto current = choicesForParam (id, DeviceType::pulz2);
        if (current.empty())
            withoutList.insert (id);

        std::set<std::int32_t> values;
        std::set<juce::String> texts;
        for (const auto& c : current)
        {
            // insert returns false in .second for a value or text already seen, which flags a
            // duplicate.
            EXPECT_TRUE (values.insert (c.value).second) << "duplicate value " << c.value;
            EXPECT_TRUE (texts.insert (c.text).second) << "duplicate text " << c.text;
            EXPECT_FALSE (c.text.isEmpty());
            // -1 is never a value, since its item id would be 0, which means nothing selected.
            EXPECT_NE (c.value, -1);
        }

        // The tap LED lists are expected to differ between device types, so only the other lists
        // are compared between the two.
        if (id == Param::tapLed)
            continue;
        ASSERT_EQ (older.size(), current.size());
        for (std::size_t i = 0; i < older.size(); ++i)
        {
            EXPECT_EQ (older[i].value, current[i].value);
            EXPECT_EQ (older[i].text, current[i].text);
        }
    }
    // Exactly these four table parameters have no list.
    EXPECT_EQ (withoutList, (std::set<ParamId> { Param::downbeatVolume, Param::otherBeatsVolume,
                                                 Param::currentPreset, Param::tempo }));
}

TEST (ChoicesForParam, EachCallReturnsANewList)
{
    // Changing and clearing one returned list must not reach a later call, which still gets all
    // four entries.
    auto first = choicesForParam (Param::autoPlay, DeviceType::pulz2);
    first[0].text = "changed";
    first.clear();
    const auto second = choicesForParam (Param::autoPlay, DeviceType::pulz2);
    ASSERT_EQ (second.size(), 4u);
    EXPECT_EQ (second[0].text, "Off");
}

// ---- choicesFromTexts -----------------------------------------------------------------------------------

TEST (ChoicesFromTexts, NumbersTheTextsFromZero)
{
    // Each value equals the text's position, and an empty array gives an empty list.
    expectChoices (choicesFromTexts ({ "Off", "Normal", "High" }), { { 0, "Off" }, { 1, "Normal" }, { 2, "High" } });
    EXPECT_TRUE (choicesFromTexts (juce::StringArray()).empty());
}

} // namespace
} // namespace PulzConfig
