#pragma once

#include "core/ParamId.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace PulzConfig
{

// A stored value (masked, not shifted) with the text shown for it.
struct ParamChoice
{
    std::int32_t value = 0;
    juce::String text;
};

using ParamChoices = std::vector<ParamChoice>;

ParamChoices choicesForParam (ParamId id, std::uint16_t deviceType);
ParamChoices choicesFromTexts (const juce::StringArray& texts);
ParamChoices timeSignatureChoices();

} // namespace PulzConfig
