#pragma once

#include <array>

namespace PulzConfig
{

// The program's own vector artwork as SVG texts: each drawing's view box is its size, so its aspect ratio is
// the view box's. The icons are white on transparent and take their colour from nothing else; the two device
// photos are coloured and are rendered into 256 x 256 images.
struct Drawing
{
    const char* name; // the resource name, unique
    const char* svg;
};

namespace Icon
{
static constexpr int brand = 0;          // the wordmark of the window header
static constexpr int pulzFront = 1;      // front panel of the device
static constexpr int inputSocket = 2;    // the INPUT jack socket
static constexpr int midiSocket = 3;     // a 5-pin DIN MIDI socket
static constexpr int buttonPlay = 4;     // the left front-panel button
static constexpr int buttonPlayMute = 5; // the right front-panel button
static constexpr int pedalPlug = 6;      // stereo jack plug of the pedal inputs
static constexpr int analogPlug = 7;     // stereo jack plug of the analog outputs
static constexpr int pulzBack = 8;       // rear panel of the device
static constexpr int pedal = 9;          // a foot pedal
static constexpr int drumPad = 10;       // a drum pad
static constexpr int count = 11;
} // namespace Icon

extern const std::array<Drawing, Icon::count> iconDrawings;

static constexpr int photoSize = 256; // pixels, square
extern const Drawing pulz2Photo;
extern const Drawing quartavelPhoto;

} // namespace PulzConfig
