/*
 * Draws one of seven small pictures, chosen by kind when the diagram is built, and reads the draft
 * settings from the edit state on every paint, so nothing is cached between paints. paint measures
 * the inner area inside the inset, sets white text in the default font and hands the area to the
 * painter for the kind. The input picture's source drawing and arrow, and the pulse train, depend
 * on the input mode. The static text helpers build the same plug labels and headline for other
 * callers, always describing values with the fixed model below.
 */
#include "ui/widgets/Diagram.h"

#include "core/DeviceType.h"
#include "core/ValueTexts.h"
#include "ui/widgets/Icons.h"
#include "ui/widgets/Palette.h"

#include <algorithm>

namespace PulzConfig
{
namespace
{
// Equal to the inset, so a coordinate offset by margin lands inside the inner area that paint
// measures.
static constexpr float margin = (float)Diagram::inset;
static constexpr float textHeight = 15.0f;
static constexpr float labelTextHeight = 14.0f;
static constexpr float arrowThickness = 1.8f;
static constexpr float arrowHeadLength = 6.0f;
static constexpr float arrowHeadSpread = 5.0f;
static constexpr float leaderThickness = 1.2f;
static constexpr float cableThickness = 2.5f;
static constexpr float cableEndDiameter = 6.0f;
static constexpr std::uint16_t describedModel = DeviceType::pulz2;

// INPUT modes (draft byte 5) that have their own picture; every other mode is a clock input.
static constexpr std::int32_t inputOff = 0;
static constexpr std::int32_t inputPedal = 1;
static constexpr std::int32_t inputDrumPad = 2;
static constexpr std::int32_t inputSync = 240;
static constexpr std::int32_t analogDinSync = 2; // the analog outputs carry a 24 PPQ clock and a run gate

// Kind 0: the headline row, the socket and the source drawings.
static constexpr float headlineHeight = 25.0f;
static constexpr float headlineGap = 8.0f;   // between the headline and the drawing row
static constexpr float socketOffset = 27.0f; // from the right edge of the inner area to the socket's centre
static constexpr float socketSize = 34.0f;
static constexpr float arrowGap = 27.0f;         // between an arrow's head and the socket's centre
static constexpr float socketLabelRise = 43.0f;  // from the socket's centre up to its label's top
static constexpr float panelSourceWidth = 86.0f; // the other device's front panel, left of the socket
static constexpr float panelSourceHeight = 46.0f;
static constexpr float panelArrowStart = 105.0f;
static constexpr float footSourceWidth = 110.0f; // the pedal or the drum pad
static constexpr float footSourceHeight = 64.0f;
static constexpr float footArrowStart = 145.0f;
static constexpr float clockArrowStart = 55.0f; // left of the socket
static constexpr float pulseTrainEnd = 60.0f;   // left of the socket
static constexpr float pulseTrainSpan = 67.0f; // what the pulses leave free between the margin and the socket
static constexpr float pulseHeight = 22.0f;
static constexpr float pulsePhase = 0.15f; // of a pulse width, before each pulse rises

// Kind 5: the rear panel's view box and where its AUDIO and INPUT sockets sit in it.
static constexpr float rearPanelAspect = 250.072f / 621.239f; // height : width
static constexpr float audioSocketX = 0.849f;
static constexpr float inputSocketX = 0.291f;
static constexpr float socketY = 0.641f;
static constexpr float panelTop = 36.0f;
static constexpr float cableBelowPanels = 23.0f; // where the cable runs across, under the panels
static constexpr float captionBelowPanels = 35.0f;

// Names the source in the pedal plug's tip label. The four modes with a picture get fixed names;
// any clock mode gets its described value followed by " input".
juce::String inputSourceName (const SettingsImage& draft)
{
    switch (SettingsImage::get (draft, Param::inputMode))
    {
    case inputOff:
        return "OFF";
    case inputPedal:
        return "Pedal 1";
    case inputDrumPad:
        return "Drum Pad";
    case inputSync:
        return "Pulz sync";
    default:
        return describeParamValue (Param::inputMode, draft, describedModel) + " input";
    }
}
} // namespace

// The head is two strokes meeting at x2, each starting 6 px back along the shaft and 5 px above or
// below it.
void drawArrow (juce::Graphics& g, float x1, float y, float x2)
{
    g.drawLine (x1, y, x2, y, arrowThickness);
    g.drawLine (x2 - arrowHeadLength, y - arrowHeadSpread, x2, y, arrowThickness);
    g.drawLine (x2 - arrowHeadLength, y + arrowHeadSpread, x2, y, arrowThickness);
}

Diagram::Diagram (const EditState& state, std::int32_t diagramKind, const DeviceInfo* shownDevice)
    : editState (&state), kind (diagramKind), device (shownDevice)
{
    // Keeps the picture out of the accessibility tree.
    setAccessible (false);
}

Diagram::~Diagram() = default;

// Only the sync mode replaces the described value, with a fixed text naming the other unit's AUDIO
// socket.
juce::String Diagram::inputSourceText (const SettingsImage& draft)
{
    if (SettingsImage::get (draft, Param::inputMode) == inputSync)
        return "Another Pulz: AUDIO";
    return describeParamValue (Param::inputMode, draft, describedModel);
}

// Every kind other than the pedal plug gets the analog outputs' text. In DIN sync mode the tip
// always carries the clock, so a fixed text replaces the analogTip value.
juce::String Diagram::tipText (std::int32_t plugKind, const SettingsImage& draft)
{
    if (plugKind == DiagramKind::pedalPlug)
        return "Tip / " + inputSourceName (draft) + "\n(follows Input Mode)";
    const bool dinSync = SettingsImage::get (draft, Param::analogMode) == analogDinSync;
    return "Tip / Output 1\n" +
           (dinSync ? "24 PPQ clock" : describeParamValue (Param::analogTip, draft, describedModel));
}

juce::String Diagram::ringText (std::int32_t plugKind, const SettingsImage& draft)
{
    if (plugKind == DiagramKind::pedalPlug)
        return "Ring / Pedal 2";
    // As in tipText, DIN sync fixes the ring's role to the run gate whatever analogRing holds.
    const bool dinSync = SettingsImage::get (draft, Param::analogMode) == analogDinSync;
    return "Ring / Output 2\n" +
           (dinSync ? "Run gate" : describeParamValue (Param::analogRing, draft, describedModel));
}

void Diagram::paint (juce::Graphics& g)
{
    // Clamped at zero so a component narrower or shorter than two insets gives an empty area
    // rather than a negative one; an unknown kind draws nothing.
    const auto width = (float)std::max (getWidth() - 2 * inset, 0);
    const auto height = (float)std::max (getHeight() - 2 * inset, 0);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (textHeight, juce::Font::plain));

    switch (kind)
    {
    case DiagramKind::inputSource:
        paintInputSource (g, width, height);
        break;
    case DiagramKind::analogOutputs:
    case DiagramKind::pedalPlug:
        paintPlug (g, width, height);
        break;
    case DiagramKind::midiOutputs:
    case DiagramKind::frontButtons:
        paintPair (g, width);
        break;
    case DiagramKind::syncCable:
        paintSyncCable (g, width, height);
        break;
    case DiagramKind::devicePhoto:
        paintPhoto (g, width, height);
        break;
    default:
        break;
    }
}

void Diagram::paintInputSource (juce::Graphics& g, float width, float height) const
{
    const auto& draft = editState->draft;
    // With a height of 100: top = 25 and the socket's centre y = 75 / 2 + 25 + 8 + 8 = 78.5, so
    // the drawing row sits centred in what the headline leaves, pushed down by the margin and the
    // gap.
    const auto top = std::min (height, headlineHeight);
    g.drawText (inputSourceText (draft), juce::Rectangle<float> (margin, margin, width, top),
                juce::Justification::centredLeft, true);

    const auto y = (height - top) / 2.0f + top + margin + headlineGap;
    // With a width of 300 the socket is centred at x = 281 and every arrow ends at 254.
    const auto x = margin + width - socketOffset;
    drawIcon (g, Icon::inputSocket, juce::Rectangle<float> (socketSize, socketSize).withCentre ({x, y}));
    g.drawText ("INPUT", juce::Rectangle<float> (x - 30.0f, y - socketLabelRise, 60.0f, 22.0f),
                juce::Justification::centred, false);

    const auto arrowEnd = x - arrowGap;
    const auto mode = SettingsImage::get (draft, Param::inputMode);
    // Off shows only the headline, the socket and its label, with no source and no arrow.
    if (mode == inputOff)
        return;
    if (mode == inputSync)
    {
        drawIcon (g, Icon::pulzFront,
                  {margin, y - panelSourceHeight / 2.0f, panelSourceWidth, panelSourceHeight});
        drawArrow (g, panelArrowStart, y, arrowEnd);
    }
    else if (mode == inputPedal || mode == inputDrumPad)
    {
        drawIcon (g, mode == inputPedal ? Icon::pedal : Icon::drumPad,
                  {margin, y - footSourceHeight / 2.0f, footSourceWidth, footSourceHeight});
        drawArrow (g, footArrowStart, y, arrowEnd);
    }
    else
    {
        paintPulseTrain (g, x, y);
        drawArrow (g, x - clockArrowStart, y, arrowEnd);
    }
}

// Two pulses per clock tick of a quarter note: enough to tell 1 PPQ from 24 PPQ at a glance.
void Diagram::paintPulseTrain (juce::Graphics& g, float socketX, float y) const
{
    // The leading integer of the mode's value text; a text without one gives 0 and only the flat
    // line is drawn.
    const auto pulsesPerQuarter =
        describeParamValue (Param::inputMode, editState->draft, describedModel).getIntValue();
    juce::Path train;
    train.startNewSubPath (margin, y);
    if (pulsesPerQuarter > 0)
    {
        const auto pulses = 2 * pulsesPerQuarter;
        // With the socket at x = 281 and 1 PPQ: 2 pulses, each 103 px wide; the first rises at 8 +
        // 0.15 × 103 = 23.45 and falls 51.5 px later.
        const auto pulseWidth = (socketX - margin - pulseTrainSpan) / (float)pulses;
        for (int i = 0; i < pulses; ++i)
        {
            const auto rise = ((float)i + pulsePhase) * pulseWidth + margin;
            train.lineTo (rise, y);
            train.lineTo (rise, y - pulseHeight);
            train.lineTo (rise + pulseWidth / 2.0f, y - pulseHeight);
            train.lineTo (rise + pulseWidth / 2.0f, y);
        }
    }
    // The last pulse falls at (pulses − 0.35) × pulseWidth + margin, which lies before socketX −
    // 67, so this closing segment always runs to the right and leaves a 5 px gap before the arrow
    // that starts at socketX − 55.
    train.lineTo (socketX - pulseTrainEnd, y);
    g.strokePath (train, juce::PathStrokeType (arrowThickness, juce::PathStrokeType::mitered,
                                               juce::PathStrokeType::butt));
}

void Diagram::paintPlug (juce::Graphics& g, float width, float height) const
{
    static constexpr float maxPlugLength = 240.0f;
    const bool pedal = kind == DiagramKind::pedalPlug;
    const auto y = height / 2.0f + margin;
    // A width of 400 gives a plug 192 px long; from a width of 500 on the plug stays at 240.
    const auto length = std::min (0.48f * width, maxPlugLength);
    drawIcon (g, pedal ? Icon::pedalPlug : Icon::analogPlug, {margin, y - 25.0f, length, 50.0f});

    // Leaders from the tip and from the ring, whose place along the plug differs between the two drawings.
    const auto ringX = (pedal ? 0.88f : 0.8f) * length + margin;
    juce::Path leaders;
    leaders.startNewSubPath (0.97f * length + margin, y - 5.0f);
    leaders.lineTo (length + 17.0f, y - 32.0f);
    leaders.lineTo (length + 28.0f, y - 32.0f);
    leaders.startNewSubPath (ringX, y + 6.0f);
    leaders.lineTo (length + 17.0f, y + 32.0f);
    leaders.lineTo (length + 28.0f, y + 32.0f);
    g.strokePath (leaders, juce::PathStrokeType (leaderThickness));

    g.setFont (juce::Font (labelTextHeight, juce::Font::plain));
    const auto left = juce::roundToInt (length + 33.0f);
    // The labels start 33 px right of the plug's length and run to the inner area's right edge at
    // margin + width.
    const auto labelWidth = juce::roundToInt (width + margin - (length + 33.0f));
    const auto& draft = editState->draft;
    // The tip label's box spans y − 56 to y − 12 above the plug's centre line and the ring's spans
    // y + 13 to y + 57 below, each fitted into at most two lines.
    g.drawFittedText (tipText (kind, draft), left, juce::roundToInt (y - 56.0f), labelWidth, 44,
                      juce::Justification::centredLeft, 2);
    g.drawFittedText (ringText (kind, draft), left, juce::roundToInt (y + 13.0f), labelWidth, 44,
                      juce::Justification::centredLeft, 2);
}

void Diagram::paintPair (juce::Graphics& g, float width) const
{
    const bool midi = kind == DiagramKind::midiOutputs;
    const auto size = midi ? 40.0f : 60.0f;
    for (int i = 0; i < 2; ++i)
    {
        // The two items are centred at 28 % and 72 % of the inner width, each under a 120 px title
        // box.
        const auto x = (i == 0 ? 0.28f : 0.72f) * width + margin;
        const auto title = midi ? "MIDI Out " + juce::String (i + 1)
                                : juce::String (i == 0 ? "Left Button" : "Right Button");
        g.drawText (title, juce::Rectangle<float> (x - 60.0f, margin, 120.0f, 24.0f),
                    juce::Justification::centred, true);
        const auto icon = midi ? Icon::midiSocket : (i == 0 ? Icon::buttonPlay : Icon::buttonPlayMute);
        // The icons' top is a fixed 35 px, just below the 24 px titles that start at the margin.
        drawIcon (g, icon, {x - size / 2.0f, 35.0f, size, size});
    }
}

void Diagram::paintSyncCable (juce::Graphics& g, float width, float height) const
{
    // Each panel takes 45 % of the width, the left one at the margin and the right one flush with
    // the inner right edge, leaving 10 % between them. A width of 400 gives panels 180 px wide and
    // about 72 px high, the right one starting at x = 228.
    const auto panelWidth = 0.45f * width;
    const auto panelHeight = panelWidth * rearPanelAspect;
    const auto right = margin + width - panelWidth;
    g.drawText ("Leading Pulz", juce::Rectangle<float> (margin, margin, panelWidth, 24.0f),
                juce::Justification::centred, true);
    g.drawText ("Following Pulz", juce::Rectangle<float> (right, margin, panelWidth, 24.0f),
                juce::Justification::centred, true);
    drawIcon (g, Icon::pulzBack, {margin, panelTop, panelWidth, panelHeight});
    drawIcon (g, Icon::pulzBack, {right, panelTop, panelWidth, panelHeight});

    // The socket places are fractions of a panel's width and height, so the cable ends follow the
    // panels' size. Both ends share one y because both panels share panelTop and panelHeight.
    const juce::Point<float> from (audioSocketX * panelWidth + margin, socketY * panelHeight + panelTop);
    const juce::Point<float> to (inputSocketX * panelWidth + right, from.y);
    // The cable drops from the AUDIO socket to this line, crosses under both panels and rises to
    // the INPUT socket.
    const auto run = panelTop + panelHeight + cableBelowPanels;
    juce::Path cable;
    cable.startNewSubPath (from);
    cable.lineTo (from.x, run);
    cable.lineTo (to.x, run);
    cable.lineTo (to);
    g.setColour (colourAccent);
    g.strokePath (cable, juce::PathStrokeType (cableThickness, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));
    for (auto end : {from, to})
        g.fillEllipse (juce::Rectangle<float> (cableEndDiameter, cableEndDiameter).withCentre (end));

    const auto captionTop = panelTop + panelHeight + captionBelowPanels;
    g.setColour (colourText);
    g.setFont (juce::Font (labelTextHeight, juce::Font::plain));
    // The caption's height is clamped at zero when the panels already reach the inner area's
    // bottom.
    g.drawText (
        "AUDIO to INPUT  |  6.35 mm jack cable",
        juce::Rectangle<float> (margin, captionTop, width, std::max (margin + height - captionTop, 0.0f)),
        juce::Justification::centredTop, true);
}

void Diagram::paintPhoto (juce::Graphics& g, float width, float height) const
{
    // Without a device, or with a device of type none, the area stays blank.
    if (device == nullptr || device->deviceType == DeviceType::none)
        return;
    // The photo is scaled to fit the inner area, keeping its proportions, and centred in it.
    g.drawImageWithin (devicePhoto (device->deviceType), inset, inset, juce::roundToInt (width),
                       juce::roundToInt (height), juce::RectanglePlacement::centred);
}

} // namespace PulzConfig
