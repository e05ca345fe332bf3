/*
 * Holds the tab names, page titles and page descriptions as string arrays indexed by page number.
 * showPage reads them by that index, so all three must keep the same order of six pages.
 */
#include "ui/PageTexts.h"

namespace PulzConfig
{

const juce::StringArray pageTabNames { "Tempo", "Metronome", "Sync & MIDI", "Pedals & buttons", "Presets", "Device" };

const juce::StringArray pageTitles { "Tempo & time signature", "Metronome", "Sync & MIDI",
                                     "Pedals & buttons",       "Tempo presets", "Device" };

const juce::StringArray pageDescriptions {
    "Set the tempo and how your Pulz starts.",
    "Shape downbeats, beats and subdivision clicks.",
    "Set the INPUT mode and route MIDI and analog signals.",
    "Assign the pedal contacts and the two front buttons.",
    "Build your preset list in order, with up to 50 tempos and time signatures.",
    "Set the display and TAP LED, back up your settings or reset selected data.",
};

} // namespace PulzConfig
