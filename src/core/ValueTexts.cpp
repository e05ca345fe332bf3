/*
 * Turns stored settings values into display text, and user input back into stored codes. Tempo and
 * time signature use the bit layouts the validation checks, and a preset combines both. Choice
 * settings are looked up through choicesForParam, and the raw number is shown when no choice
 * matches.
 */
#include "core/ValueTexts.h"

#include "core/ParamChoices.h"
#include "core/SettingsValidation.h"

namespace PulzConfig
{
namespace
{
constexpr std::int32_t volumeOff = 9;

bool isDigitsOnly (const juce::String& text) { return text.containsOnly ("0123456789"); }

juce::String describePreset (ParamId id, std::int32_t value, std::uint16_t deviceType)
{
    // Emptiness is tested before validity, so an empty slot reads Empty rather than unsupported.
    if (((value >> 8) & 0xFF) == SettingsImage::emptyPresetByte)
        return "Empty";
    if (! isValidParamValue (deviceType, id, value))
        return "Preset (unsupported value)";
    return formatTempo (value & 0xFFFF) + " BPM, " + formatTimeSignature ((value >> 16) & 0xFF);
}

juce::String describeChoice (ParamId id, std::int32_t value, std::uint16_t deviceType)
{
    for (const auto& choice : choicesForParam (id, deviceType))
        if (choice.value == value)
            return choice.text;
    return "Stored value " + juce::String (value);
}
} // namespace

juce::String formatTimeSignature (std::int32_t byte)
{
    // Example: byte 69 has numerator bits 5 and unit code 2, which gives 6/8.
    return juce::String ((byte & 0x1F) + 1) + "/" + juce::String (2 << ((byte >> 5) & 0x03));
}

std::int32_t encodeTimeSignature (int numerator, int unit)
{
    int code = 0;
    switch (unit)
    {
        case 2: code = 0; break;
        case 4: code = 1; break;
        case 8: code = 2; break;
        case 16: code = 3; break;
        default: return invalidTimeSignature;
    }

    if ((unit == 8 && numerator % 2 != 0) || (unit == 16 && numerator % 4 != 0))
        return invalidTimeSignature;
    // The unsigned cast makes a numerator of 0 wrap to 255, so this one test rejects any numerator
    // outside 1 to 32.
    if ((std::uint8_t) (numerator - 1) > 31)
        return invalidTimeSignature;
    return (numerator - 1) | code << 5;
}

std::int32_t tempoToHundredths (std::int32_t word) { return (word & 0x1FF) * 100 + (word >> 9); }

juce::String formatTempo (std::int32_t word)
{
    const auto t = tempoToHundredths (word);
    return juce::String (t / 100) + "." + juce::String (t % 100).paddedLeft ('0', 2);
}

// Example: 12050 hundredths encode as 120 | 50 << 9 = 25720.
std::int32_t encodeTempo (std::int32_t hundredthsOfBpm) { return (hundredthsOfBpm / 100) | (hundredthsOfBpm % 100) << 9; }

std::int32_t parseTempoText (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto point = trimmed.indexOfChar ('.');
    const auto whole = point < 0 ? trimmed : trimmed.substring (0, point);
    auto fraction = point < 0 ? juce::String() : trimmed.substring (point + 1);

    if (whole.length() < 1 || whole.length() > 3 || fraction.length() > 2)
        return -1;
    if (! isDigitsOnly (whole) || ! isDigitsOnly (fraction))
        return -1;

    // A one-digit fraction means tenths, so "120.5" becomes 120 and 50, or 12050 hundredths.
    // Signs, inner spaces and a leading point fail the digit or length checks.
    fraction = fraction.paddedRight ('0', 2);
    const auto t = whole.getIntValue() * 100 + fraction.getIntValue();
    if (t < minTempoHundredths || t > maxTempoHundredths)
        return -1;
    return encodeTempo (t);
}

// Slider position 0 stands for the stored off value 9, and positions 1 to 9 store 0 to 8.
std::int32_t volumeFromSlider (int position) { return position == 0 ? volumeOff : position - 1; }

int volumeToSlider (std::int32_t nibble) { return nibble == volumeOff ? 0 : nibble + 1; }

// Stored values 2 to 10 mean 1 to 9 bars, and any other value gives 0.
int countInBars (std::int32_t value) { return value >= 2 && value <= 10 ? value - 1 : 0; }

juce::String describeParamValue (ParamId id, const SettingsImage& image, std::uint16_t deviceType)
{
    const auto v = SettingsImage::get (image, id);

    if (Param::isPreset (id))
        return describePreset (id, v, deviceType);

    switch (id)
    {
        case Param::downbeatVolume:
        case Param::otherBeatsVolume: return v == volumeOff ? juce::String ("Off") : juce::String (v + 1);
        case Param::currentPreset: return v == SettingsImage::noPreset ? juce::String ("None") : "Slot " + juce::String (v + 1);
        case Param::tempo: return formatTempo (v) + " BPM";
        default: return describeChoice (id, v, deviceType);
    }
}

} // namespace PulzConfig
