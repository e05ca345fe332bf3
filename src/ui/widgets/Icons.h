#pragma once

#include "resources/Drawings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace PulzConfig
{

// Draws built-in drawing index (Icon::brand to Icon::drumPad) into area: its view box scaled to fit with its
// aspect ratio kept and centred, at full opacity. The drawings are parsed once, on the first call, and kept
// for the rest of the run; a drawing that does not parse, or an index outside the table, draws nothing.
void drawIcon (juce::Graphics& g, int index, juce::Rectangle<float> area);

// The photo of a device model (the Quartavel for type 1, the Pulz II for any other type), photoSize pixels
// square, rendered once from its drawing and then taken from JUCE's image cache.
juce::Image devicePhoto (std::uint16_t deviceType);

} // namespace PulzConfig
