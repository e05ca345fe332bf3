#pragma once

#include <juce_graphics/juce_graphics.h>

namespace PulzConfig
{

// The tool's dark scheme, shared by the Theme's drawing and every widget that paints itself.
inline const juce::Colour colourWindow{0xff111111};  // main window and dialog fill
inline const juce::Colour colourHeader{0xff111013};  // header band of the main window
inline const juce::Colour colourFrame{0xff151416};   // document window background
inline const juce::Colour colourCard{0xff333132};    // card fill, menus, lists, alert windows
inline const juce::Colour colourControl{0xff302e32}; // combo boxes, text editors, text buttons
inline const juce::Colour colourLine{0xff51534a};    // outlines and separators
inline const juce::Colour colourAccent{0xfffffbcc};  // highlights, focus, selection, slider track
inline const juce::Colour colourEdited{0xffffd6fb};  // values that differ from the saved ones
inline const juce::Colour colourInk{0xff161418};     // text and marks drawn on the accent
inline const juce::Colour colourText{0xffe0ded8};    // normal label text

} // namespace PulzConfig
