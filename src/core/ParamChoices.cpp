/*
 * Builds, for each settings parameter, the list of stored values and the text shown for each.
 * Values are the masked bits as they sit in the byte, not shifted, so flag choices use 0x40 or
 * 0x80 and level choices use the high nibble. choicesForParam picks a builder by ParamId. Ids it
 * does not list, such as the volumes, tempo, currentPreset and presets, get an empty list.
 */
#include "core/ParamChoices.h"

#include "core/DeviceType.h"
#include "core/ValueTexts.h"

namespace PulzConfig
{
namespace
{
constexpr int builtInSoundCount = 59;
constexpr int firstCustomSound = 60;
constexpr std::int32_t syncRoleValue = 240;
constexpr int maxPulseBars = 99;
constexpr int pulseBarsOffset = 10;

ParamChoices soundChoices (bool withSyncSender)
{
    // Value 0 is Off, 1–59 are the built-in sounds, 60–63 are custom slots U.1–U.4, and 240 is the
    // sync role.
    ParamChoices list { { 0, "Off" } };
    for (int n = 1; n <= builtInSoundCount; ++n)
        list.push_back ({ n, juce::String (n) + " - Built-in Sound" });
    for (int slot = 1; slot <= 4; ++slot)
        list.push_back ({ firstCustomSound + slot - 1, "U." + juce::String (slot) + " - Custom Sound" });
    // Only the downbeat sound is offered the sync sender role.
    if (withSyncSender)
        list.push_back ({ syncRoleValue, "Send sync to another Pulz" });
    return list;
}

ParamChoices levelChoices (const juce::String& automaticText)
{
    // Levels sit in the high nibble: level 3 is stored as 0x30, 0x00 means automatic, and 0xA0
    // means off.
    ParamChoices list { { 0x00, automaticText }, { 0xA0, "Off" } };
    for (int level = 1; level <= 9; ++level)
        list.push_back ({ level << 4, juce::String (level) });
    return list;
}

ParamChoices inputModeChoices()
{
    return { { 0, "Off" },      { 1, "Pedal" },    { 2, "Drum pad" }, { 4, "1 PPQ" },
             { 5, "2 PPQ" },    { 6, "3 PPQ" },    { 7, "4 PPQ" },    { 8, "6 PPQ" },
             { 9, "8 PPQ" },    { 10, "12 PPQ" },  { 11, "24 PPQ" },  { syncRoleValue, "Sync from another Pulz" } };
}

ParamChoices analogOutputChoices()
{
    // The twelve named modes take the values 0–11. Bar pulses continue from 12, so 2 bars is 12
    // and 99 bars is 109.
    auto list = choicesFromTexts ({ "Off", "1 PPQ", "2 PPQ", "3 PPQ", "4 PPQ", "6 PPQ", "8 PPQ", "12 PPQ", "24 PPQ",
                                    "Run gate", "Start pulse", "Reset pulse" });
    for (int bars = 2; bars <= maxPulseBars; ++bars)
        list.push_back ({ bars + pulseBarsOffset, "Pulse every " + juce::String (bars) + " bars" });
    return list;
}

ParamChoices resetOnPlayChoices()
{
    auto list = choicesFromTexts ({ "Off", "On" });
    for (int value = 2; value <= 10; ++value)
        list.push_back ({ value, juce::String (countInBars (value)) + "-bar count-in" });
    return list;
}

ParamChoices brightnessChoices()
{
    ParamChoices list;
    // Stored values 0–7 are shown as 1–8.
    for (int value = 0; value <= 7; ++value)
        list.push_back ({ value, juce::String (value + 1) });
    return list;
}

ParamChoices tapLedChoices (std::uint16_t deviceType)
{
    // The Quartavel has three tap LED choices. Every other type gets four.
    if (deviceType == DeviceType::quartavel)
        return choicesFromTexts ({ "Off", "Normal", "High" });
    return choicesFromTexts ({ "Off", "Always on", "Follow play", "Follow mute" });
}
} // namespace

ParamChoices choicesFromTexts (const juce::StringArray& texts)
{
    ParamChoices list;
    // Each text's stored value is its index in the list.
    for (int i = 0; i < texts.size(); ++i)
        list.push_back ({ i, texts[i] });
    return list;
}

ParamChoices timeSignatureChoices()
{
    struct UnitRun
    {
        int unit;
        int firstNumerator;
        int step;
    };
    // Numerators run 1–32 for /2 and /4, even numbers 2–32 for /8, and multiples of 4 up to 32 for
    // /16, giving 32 + 32 + 16 + 8 = 88 entries.
    static constexpr UnitRun runs[] { { 2, 1, 1 }, { 4, 1, 1 }, { 8, 2, 2 }, { 16, 4, 4 } };
    static constexpr int maxNumerator = 32;

    ParamChoices list;
    for (const auto& run : runs)
        for (int n = run.firstNumerator; n <= maxNumerator; n += run.step)
        {
            const auto byte = encodeTimeSignature (n, run.unit);
            // The label is formatted from the encoded byte, so the text always describes the value
            // that is stored.
            list.push_back ({ byte, formatTimeSignature (byte) });
        }
    return list;
}

ParamChoices choicesForParam (ParamId id, std::uint16_t deviceType)
{
    switch (id)
    {
        case Param::downbeatSound: return soundChoices (true);
        case Param::otherBeatsSound: return soundChoices (false);
        // Both flags live in byte 1, beside otherBeatsSound's mask 0x3F, so their values are the
        // bits 0x40 and 0x80 themselves.
        case Param::eighthSound: return { { 0x00, "Same as other beats" }, { 0x40, "U.3 - Custom Sound" } };
        case Param::sixteenthSound: return { { 0x00, "Same as other beats" }, { 0x80, "U.4 - Custom Sound" } };
        case Param::eighthLevel: return levelChoices ("Auto (beat -12 dB)");
        case Param::sixteenthLevel: return levelChoices ("Auto (beat -18 dB)");
        case Param::timeSignature: return timeSignatureChoices();
        case Param::inputMode: return inputModeChoices();
        case Param::autoPlay: return choicesFromTexts ({ "Off", "Both MIDI outputs", "MIDI Out 1", "MIDI Out 2" });
        case Param::analogMode: return choicesFromTexts ({ "Always on", "Follow play", "DIN Sync" });
        case Param::analogTip:
        // Tip and ring share one list of output modes.
        case Param::analogRing: return analogOutputChoices();
        case Param::tapCountOff:
            return choicesFromTexts ({ "Off", "When both outputs are stopped", "When MIDI Out 1 is stopped",
                                       "When MIDI Out 2 is stopped", "When muted" });
        // The display choice is bit 0x80 of byte 0x0A, which tapCountOff shares through mask 0x7F.
        case Param::mainDisplay: return { { 0x00, "Tempo" }, { 0x80, "Song position" } };
        case Param::tapLed: return tapLedChoices (deviceType);
        case Param::brightness: return brightnessChoices();
        case Param::pedal1: return choicesFromTexts ({ "Mute / Unmute", "Play / Stop", "Tap tempo", "Preset" });
        case Param::pedal2: return choicesFromTexts ({ "Off", "Mute / Unmute", "Play / Stop", "Preset" });
        case Param::pedalType: return choicesFromTexts ({ "Momentary / Sustain", "Latching" });
        case Param::muteMode:
            return choicesFromTexts (
                { "Normal", "Follow MIDI Out 1", "Follow MIDI Out 1, including queued starts" });
        case Param::resetOnPlay: return resetOnPlayChoices();
        case Param::leftButton: return choicesFromTexts ({ "Play both MIDI outputs", "Play MIDI Out 1" });
        case Param::rightButton: return choicesFromTexts ({ "Mute / Unmute", "Play MIDI Out 2" });
        case Param::midiClockMode: return choicesFromTexts ({ "Off", "Always on", "Follow play" });
        case Param::out2Speed: return choicesFromTexts ({ "1x", "1/2", "1/3", "1/4", "1/6", "1/8" });
        default: return {};
    }
}

} // namespace PulzConfig
