#pragma once

#include "core/DeviceInfo.h"
#include "core/SettingsImage.h"
#include "ui/EditState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace PulzConfig
{

// What a diagram shows.
namespace DiagramKind
{
static constexpr std::int32_t inputSource = 0;   // what feeds the INPUT socket
static constexpr std::int32_t analogOutputs = 1; // the analog outputs plug, tip and ring
static constexpr std::int32_t pedalPlug = 2;     // the pedal plug, tip and ring
static constexpr std::int32_t midiOutputs = 3;   // the two MIDI outputs
static constexpr std::int32_t frontButtons = 4;  // the two front-panel buttons
static constexpr std::int32_t syncCable = 5;     // the cable between a leading and a following device
static constexpr std::int32_t devicePhoto = 6;   // a photo of the connected model
} // namespace DiagramKind

// A small live picture of the device's sockets and buttons, drawn from the draft settings every time it
// paints, so a repaint after any change of the draft (or of the connected device, for the photo) is enough.
class Diagram final : public juce::Component
{
public:
    static constexpr int inset = 8; // between the drawing and each edge

    // device is read by the photo only and may be null; both it and editState must outlive the diagram.
    Diagram (const EditState& editState, std::int32_t kind, const DeviceInfo* device);
    ~Diagram() override;

    void paint (juce::Graphics& g) override;

    // The texts the diagrams draw for a draft, with the value texts of the Pulz II whatever the draft's
    // model.
    static juce::String inputSourceText (const SettingsImage& draft);                 // INPUT source line
    static juce::String tipText (std::int32_t plugKind, const SettingsImage& draft);  // plug kinds only
    static juce::String ringText (std::int32_t plugKind, const SettingsImage& draft); // plug kinds only

private:
    void paintInputSource (juce::Graphics& g, float width, float height) const;
    void paintPulseTrain (juce::Graphics& g, float socketX, float y) const;
    void paintPlug (juce::Graphics& g, float width, float height) const;
    void paintPair (juce::Graphics& g, float width) const;
    void paintSyncCable (juce::Graphics& g, float width, float height) const;
    void paintPhoto (juce::Graphics& g, float width, float height) const;

    const EditState* editState;
    std::int32_t kind;
    const DeviceInfo* device;
};

// A horizontal arrow from (x1, y) to (x2, y), its head at x2 pointing towards increasing x, 1.8 px thick in
// the current colour.
void drawArrow (juce::Graphics& g, float x1, float y, float x2);

} // namespace PulzConfig
