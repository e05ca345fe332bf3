/*
 * Gives JUCE's dark V4 look-and-feel the tool's palette, fonts and component-specific drawing. The
 * constructor first finds the real sans-serif family, then installs JUCE's dark scheme and lays
 * the palette over it. The drawing overrides then pick a style from a component's ID (tab, choice,
 * meter) or its name (the two tempo step buttons), and use the stock V4 drawing for every other
 * component. Button fills are darkened when pressed and brightened on hover by per-channel
 * arithmetic in the anonymous namespace.
 */
#include "ui/widgets/Theme.h"

#include "ui/widgets/Palette.h"

#include <algorithm>
#include <utility>

namespace PulzConfig
{
namespace
{

// Only used to build the probe font that finds which typeface the default sans-serif name resolves
// to; the height has no effect on the name.
static constexpr float probeFontHeight = 14.0f;

static constexpr float tabCornerRadius = 4.0f;
static constexpr float tabBarHeight = 2.0f;
static constexpr float buttonCornerRadius = 5.0f;
static constexpr float focusOutlineWidth = 2.0f;
static constexpr float outlineWidth = 1.0f;
static constexpr float comboCornerRadius = 6.0f;

static constexpr float disabledAlpha = 0.35f;
// Pressed buttons keep 80% of each colour channel, and hovered ones close 1/1.12 of the gap to
// white.
static constexpr double downFactor = 0.8;
static constexpr double highlightDivisor = 1.12;
static constexpr juce::uint8 scrollThumbAlpha = 0xb2;

static constexpr float tempoStepFontHeight = 30.0f;
static constexpr float tempoFineFontHeight = 20.0f;
static constexpr float tabFontHeight = 17.0f;
static constexpr float buttonFontHeight = 16.0f;
static constexpr float alertTitleFontHeight = 18.0f;
static constexpr float alertMessageFontHeight = 16.0f;
static constexpr float alertFontHeight = 14.0f;
static constexpr float meterFontHeight = 40.0f;
static constexpr float comboFontHeight = 16.0f;

static constexpr int choiceTextInset = 12;
// Leaves room on both sides of the meter's centred text, including for the arrow that drawComboBox
// draws on the right.
static constexpr int meterTextInset = 28;

// The arrow triangle, as offsets from the box's right edge and fractions of its height.
static constexpr float arrowLeftOffset = 24.0f;
static constexpr float arrowRightOffset = 12.0f;
static constexpr float arrowTipOffset = 18.0f;
static constexpr float arrowTopFraction = 0.45f;
static constexpr float arrowTipFraction = 0.58f;

// The component bounds shrunk by one pixel on every side so that one-pixel outlines are not
// clipped; a component 2 pixels or smaller gives an empty area instead of a negative size.
juce::Rectangle<float> workingArea (const juce::Component& component)
{
    return {1.0f, 1.0f, (float)std::max (component.getWidth() - 2, 0),
            (float)std::max (component.getHeight() - 2, 0)};
}

juce::uint8 scaledChannel (juce::uint8 channel)
{
    // Truncates toward zero, so channel 200 becomes 160 and 1 becomes 0; alpha is copied unchanged
    // by the caller.
    return (juce::uint8) (channel * downFactor);
}

juce::uint8 brightenedChannel (juce::uint8 channel)
{
    // Moves each channel toward 255: 200 becomes 255 - 55 / 1.12 = 205.9, truncated to 205, and 0
    // becomes 27, so even black is visibly lit.
    return (juce::uint8) (255.0 - (255 - channel) / highlightDivisor);
}

// Disabled wins over pressed, pressed over hovered; a disabled button is never brightened.
juce::Colour buttonFill (juce::Colour given, bool enabled, bool down, bool highlighted)
{
    if (!enabled)
        return given.withMultipliedAlpha (disabledAlpha);
    if (down)
        return juce::Colour (scaledChannel (given.getRed()), scaledChannel (given.getGreen()),
                             scaledChannel (given.getBlue()), given.getAlpha());
    if (highlighted)
        return juce::Colour (brightenedChannel (given.getRed()), brightenedChannel (given.getGreen()),
                             brightenedChannel (given.getBlue()), given.getAlpha());
    return given;
}

bool isTempoStepButton (const juce::Component& component)
{
    return component.getName() == Theme::tempoStepName || component.getName() == Theme::tempoFineName;
}

juce::String resolveDefaultSansSerifFamily()
{
    // The name returned by getDefaultSansSerifFontName is a placeholder that JUCE maps to a system
    // font; asking the font for its typeface gives that font's real family name.
    const juce::Font probe (juce::Font::getDefaultSansSerifFontName(), probeFontHeight, juce::Font::plain);
    if (auto typeface = probe.getTypefacePtr())
        return typeface->getName();
    // Falls back to the placeholder when no typeface is found, so typefaceName is never left empty
    // by this function.
    return juce::Font::getDefaultSansSerifFontName();
}

} // namespace

Theme::Theme()
{
    // The alert and combo box fonts below name typefaceName directly, so it has to be set before
    // any of them is drawn.
    typefaceName = resolveDefaultSansSerifFamily();
    setDefaultSansSerifTypefaceName (typefaceName);
    // The dark scheme resets every stock colour, so applyColours has to run after it or its
    // overrides would be lost.
    setColourScheme (getDarkColourScheme());
    applyColours();
}

Theme::~Theme() = default;

void Theme::applyColours()
{
    // Only the colour IDs listed here differ from the dark scheme; any component can still
    // override them with its own setColour.
    const std::pair<int, juce::Colour> overrides[] = {
        {juce::ComboBox::backgroundColourId, colourControl},
        {juce::ComboBox::outlineColourId, colourLine},
        {juce::ComboBox::focusedOutlineColourId, colourAccent},
        {juce::PopupMenu::backgroundColourId, colourCard},
        {juce::PopupMenu::highlightedBackgroundColourId, colourAccent},
        {juce::PopupMenu::highlightedTextColourId, colourInk},
        {juce::TextEditor::backgroundColourId, colourControl},
        {juce::TextEditor::outlineColourId, colourLine},
        {juce::TextEditor::focusedOutlineColourId, colourEdited},
        {juce::ListBox::backgroundColourId, colourCard},
        {juce::ScrollBar::thumbColourId, colourText.withAlpha (scrollThumbAlpha)},
        {juce::Slider::trackColourId, colourAccent},
        {juce::Slider::thumbColourId, juce::Colours::white},
        {juce::ToggleButton::tickColourId, colourAccent},
        {juce::AlertWindow::backgroundColourId, colourCard},
        {juce::AlertWindow::outlineColourId, colourEdited},
        {juce::TextButton::buttonColourId, colourControl},
        {juce::TextButton::textColourOffId, juce::Colours::white},
        {juce::TextButton::textColourOnId, colourInk},
    };
    for (const auto& [id, colour] : overrides)
        setColour (id, colour);
}

void Theme::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                  const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    const auto area = workingArea (button);
    // Tab buttons ignore backgroundColour and the enabled state, and are drawn only from hover,
    // press, toggle and focus.
    if (button.getComponentID() == tabId)
        drawTabBackground (g, button, area, highlighted, down);
    else
        drawPlainBackground (g, button, area,
                             buttonFill (backgroundColour, button.isEnabled(), down, highlighted));
}

void Theme::drawTabBackground (juce::Graphics& g, juce::Button& button, juce::Rectangle<float> area,
                               bool highlighted, bool down)
{
    // An idle tab draws no fill at all and shows whatever is behind it.
    if (highlighted || down)
    {
        g.setColour (colourCard);
        g.fillRoundedRectangle (area, tabCornerRadius);
    }
    // A selected tab and a keyboard-focused tab get the same accent bar along the bottom, at most
    // 2 pixels high and never taller than the area.
    if (button.getToggleState() || button.hasKeyboardFocus (false))
    {
        const auto barHeight = std::min (area.getHeight(), tabBarHeight);
        g.setColour (colourAccent);
        g.fillRect (area.withTop (area.getBottom() - barHeight));
    }
}

void Theme::drawPlainBackground (juce::Graphics& g, juce::Button& button, juce::Rectangle<float> area,
                                 juce::Colour fill)
{
    g.setColour (fill);
    g.fillRoundedRectangle (area, buttonCornerRadius);

    // The focus outline is drawn twice as thick as the normal outline, in place of it.
    if (button.hasKeyboardFocus (false))
    {
        // The tempo step buttons sit on the accent-filled tempo card, where the edited pink would vanish.
        g.setColour (isTempoStepButton (button) ? colourInk : colourEdited);
        g.drawRoundedRectangle (area, buttonCornerRadius, focusOutlineWidth);
    }
    else
    {
        g.setColour (colourLine);
        g.drawRoundedRectangle (area, buttonCornerRadius, outlineWidth);
    }
}

juce::Font Theme::getTextButtonFont (juce::TextButton& button, int)
{
    // Names are checked before the tab ID, so a tempo step button keeps its large font whatever
    // its ID is.
    if (button.getName() == tempoStepName)
        return juce::Font (tempoStepFontHeight);
    if (button.getName() == tempoFineName)
        return juce::Font (tempoFineFontHeight);
    if (button.getComponentID() == tabId)
        return juce::Font (tabFontHeight);
    return juce::Font (buttonFontHeight);
}

void Theme::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    // Only choice buttons get custom text; every other button's text, including a tab's, is drawn
    // by the stock V4 code with the font from getTextButtonFont.
    if (button.getComponentID() == choiceId)
        drawChoiceText (g, button);
    else
        LookAndFeel_V4::drawButtonText (g, button, highlighted, down);
}

void Theme::drawChoiceText (juce::Graphics& g, juce::TextButton& button)
{
    // A toggled choice button uses dark ink text, to match the text colour the palette gives
    // buttons that are on.
    const auto colour = button.getToggleState() ? colourInk : juce::Colours::white;
    g.setFont (juce::Font (buttonFontHeight));
    g.setColour (colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : disabledAlpha));
    // Text starts 12 pixels from the left and loses 12 on the right; a button 24 pixels wide or
    // narrower gets an empty text area and so shows no text.
    const juce::Rectangle<int> textArea (
        choiceTextInset, 0, std::max (button.getWidth() - 2 * choiceTextInset, 0), button.getHeight());
    // A maximum of one line: text that does not fit is squashed or cut by drawFittedText rather
    // than wrapped.
    g.drawFittedText (button.getButtonText(), textArea, juce::Justification::centredLeft, 1);
}

juce::Font Theme::getAlertWindowTitleFont()
{
    return juce::Font (typefaceName, alertTitleFontHeight, juce::Font::bold);
}

juce::Font Theme::getAlertWindowMessageFont()
{
    return juce::Font (typefaceName, alertMessageFontHeight, juce::Font::plain);
}

juce::Font Theme::getAlertWindowFont()
{
    return juce::Font (typefaceName, alertFontHeight, juce::Font::plain);
}

void Theme::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                          juce::ComboBox& box)
{
    // Same one-pixel inset as workingArea, worked from the width and height JUCE passes in rather
    // than from the box.
    const juce::Rectangle<float> area (1.0f, 1.0f, (float)std::max (width - 2, 0),
                                       (float)std::max (height - 2, 0));
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (area, comboCornerRadius);
    g.setColour (box.hasKeyboardFocus (false) ? colourAccent : colourLine);
    g.drawRoundedRectangle (area, comboCornerRadius, outlineWidth);

    const auto w = (float)width;
    const auto h = (float)height;
    juce::Path arrow;
    // For a box 200 by 40 the triangle's base runs from (176, 18) to (188, 18) and its tip is at
    // (182, 23.2): a downward arrow 12 pixels wide near the right edge.
    arrow.addTriangle (w - arrowLeftOffset, h * arrowTopFraction, w - arrowRightOffset, h * arrowTopFraction,
                       w - arrowTipOffset, h * arrowTipFraction);
    g.setColour (juce::Colours::white.withAlpha (box.isEnabled() ? 1.0f : disabledAlpha));
    g.fillPath (arrow);
}

juce::Font Theme::getComboBoxFont (juce::ComboBox& box)
{
    // The meter combo box shows its value in 40-point text, and every other box uses 16.
    const auto height = box.getComponentID() == meterId ? meterFontHeight : comboFontHeight;
    return juce::Font (typefaceName, height, juce::Font::plain);
}

void Theme::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Only meter boxes are repositioned here; others keep the stock label placement.
    if (box.getComponentID() != meterId)
    {
        LookAndFeel_V4::positionComboBoxText (box, label);
        return;
    }
    // The label spans the box between 28-pixel side insets and 1-pixel top and bottom insets, with
    // no inner border, so the large text is centred in the box.
    label.setBounds (meterTextInset, 1, std::max (box.getWidth() - 2 * meterTextInset, 0),
                     std::max (box.getHeight() - 2, 0));
    label.setBorderSize (juce::BorderSize<int> (0));
    label.setJustificationType (juce::Justification::centred);
    label.setFont (getComboBoxFont (box));
}

} // namespace PulzConfig
