/*
 * Turns clicks on the two buttons of one direction into signed steps in hundredths of a BPM for
 * the owner's callback. The constructor gives both buttons the same sign text and colours through
 * styleButton, with different names, so the Theme picks each one's font. resized stacks the small
 * button under the large one, both centred across the width, and centres the pair vertically.
 */
#include "ui/widgets/TempoSteps.h"

#include "ui/widgets/Palette.h"
#include "ui/widgets/Theme.h"

#include <algorithm>
#include <utility>

namespace PulzConfig
{
namespace
{
static constexpr int stepSize = 64;
static constexpr int fineWidth = 48;
static constexpr int fineHeight = 34;
static constexpr int fineOffset = 70;  // from the top of the big button to the top of the small one
// Equals fineOffset plus fineHeight, 70 + 34 = 104, so the small button's bottom edge is the
// bottom of the pair.
static constexpr int pairHeight = 104; // both buttons with the gap between them, centred vertically
} // namespace

TempoSteps::TempoSteps (int stepSign, StepCallback callback) : sign (stepSign), onStep (std::move (callback))
{
    setComponentID (Theme::editId);
    const juce::String direction = sign < 0 ? "Decrease" : "Increase";
    styleButton (stepButton, Theme::tempoStepName, direction + " tempo by one BPM", wholeStep);
    styleButton (fineButton, Theme::tempoFineName, direction + " tempo by 0.01 BPM", fineStep);
}

TempoSteps::~TempoSteps() = default;

void TempoSteps::styleButton (juce::TextButton& button, const char* name, const juce::String& title,
                              std::int32_t step)
{
    button.setName (name);
    button.setButtonText (sign < 0 ? "-" : "+");
    button.setTitle (title);
    button.setWantsKeyboardFocus (true);
    button.setColour (juce::TextButton::buttonColourId, colourAccent);
    button.setColour (juce::TextButton::textColourOffId, colourInk);
    // The step is captured per button and multiplied by sign at click time, so the slower fine
    // button reports -1 × 1 = -1 (0.01 BPM down) and the faster large one reports 100.
    button.onClick = [this, step] { onStep (sign * step); };
    addAndMakeVisible (button);
}

void TempoSteps::resized()
{
    // A component shorter than 104 pixels gives a negative top, so the pair overhangs its top and
    // bottom edges equally.
    const auto top = (getHeight() - pairHeight) / 2;
    const auto stepWidth = std::min (getWidth(), stepSize);
    const auto left = (getWidth() - stepWidth) / 2;
    stepButton.setBounds (left, top, stepWidth, stepSize);

    // With width 200 the large button is 64 wide at x 68 and the small one 48 wide at 68 + 8 = 76;
    // with width 40 both buttons are 40 wide.
    const auto narrowWidth = std::min (stepWidth, fineWidth);
    fineButton.setBounds (left + (stepWidth - narrowWidth) / 2, top + fineOffset, narrowWidth, fineHeight);
}

} // namespace PulzConfig
