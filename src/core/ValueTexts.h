/*
 * Declares the conversions between stored setting codes and the text and slider values the user
 * sees.
 */
#pragma once

#include "core/SettingsImage.h"

#include <juce_core/juce_core.h>

namespace PulzConfig
{

// This value is above 0x7F, so isValidTimeSignature rejects it and no valid encoded time signature
// can equal it.
static constexpr std::int32_t invalidTimeSignature = 255;

juce::String formatTimeSignature (std::int32_t byte);
std::int32_t encodeTimeSignature (int numerator, int unit);

juce::String formatTempo (std::int32_t word);
std::int32_t encodeTempo (std::int32_t hundredthsOfBpm);
std::int32_t tempoToHundredths (std::int32_t word);
std::int32_t parseTempoText (const juce::String& text); // the tempo word, or -1

std::int32_t volumeFromSlider (int position);
int volumeToSlider (std::int32_t nibble);
int countInBars (std::int32_t value);

juce::String describeParamValue (ParamId id, const SettingsImage& image, std::uint16_t deviceType);

} // namespace PulzConfig
