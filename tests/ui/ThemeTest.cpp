/*
 * Checks the Theme look-and-feel in two ways: by asking it directly for colours and fonts, and by
 * painting real JUCE widgets onto an image and probing single pixels. Fonts and fills depend on a
 * button's exact name ("tempo-step", "tempo-fine") or component ID ("tab", "choice", "meter"), so
 * the cases set those and include near misses. Expected translucent colours are built with over()
 * against the black backdrop that paintToImage paints first. colourNear allows a small per-channel
 * tolerance for antialiasing. Focus tests put the widget inside a FocusHost, which lets it hold
 * keyboard focus without a display.
 */
#include "ui/WidgetTestSupport.h"

#include "ui/widgets/Palette.h"
#include "ui/widgets/Theme.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace PulzConfig
{
namespace
{

using namespace WidgetTestSupport;

// Every button pixel test uses this size, so its probes sit at the centre (50, 15) or at the top
// and bottom rows.
static constexpr int buttonWidth = 100;
static constexpr int buttonHeight = 30;

class ThemeTest : public ::testing::Test
{
protected:
    // The theme is attached before sizing, so resized runs under the theme; that is where a combo
    // box places its label.
    template <typename ComponentType> void style (ComponentType& component, int width, int height)
    {
        component.setLookAndFeel (&theme);
        component.setSize (width, height);
    }

    // Kept in the fixture so it outlives the widgets made in each test body, which hold a pointer
    // to it until they are destroyed.
    Theme theme;
};

// Returns the first Label child of the box. It throws rather than returning a reference to
// nothing.
juce::Label& comboLabel (juce::ComboBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return *label;
    throw std::logic_error ("combo box without a label");
}

// ---- colours and fonts ---------------------------------------------------------------------------------

TEST_F (ThemeTest, RegistersThePaletteWithJuce)
{
    struct Case
    {
        int id;
        juce::uint32 argb;
    };
    // Each id is looked up through findColour on the theme itself, so this checks the registered
    // colours without involving any widget.
    const std::vector<Case> cases{
        {juce::ComboBox::backgroundColourId, 0xff302e32},
        {juce::ComboBox::outlineColourId, 0xff51534a},
        {juce::ComboBox::focusedOutlineColourId, 0xfffffbcc},
        {juce::PopupMenu::backgroundColourId, 0xff333132},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xfffffbcc},
        {juce::PopupMenu::highlightedTextColourId, 0xff161418},
        {juce::TextEditor::backgroundColourId, 0xff302e32},
        {juce::TextEditor::outlineColourId, 0xff51534a},
        {juce::TextEditor::focusedOutlineColourId, 0xffffd6fb},
        {juce::ListBox::backgroundColourId, 0xff333132},
        {juce::ScrollBar::thumbColourId, 0xb2e0ded8},
        {juce::Slider::trackColourId, 0xfffffbcc},
        {juce::Slider::thumbColourId, 0xffffffff},
        {juce::ToggleButton::tickColourId, 0xfffffbcc},
        {juce::AlertWindow::backgroundColourId, 0xff333132},
        {juce::AlertWindow::outlineColourId, 0xffffd6fb},
        {juce::TextButton::buttonColourId, 0xff302e32},
        {juce::TextButton::textColourOffId, 0xffffffff},
        {juce::TextButton::textColourOnId, 0xff161418},
        // Not overridden: still what the dark scheme gives.
        {juce::ResizableWindow::backgroundColourId, 0xff323e44},
        {juce::PopupMenu::textColourId, 0xffffffff},
    };
    for (const auto& c : cases)
        EXPECT_EQ (theme.findColour (c.id).getARGB(), c.argb) << "colour id 0x" << std::hex << c.id;
}

TEST_F (ThemeTest, UsesThePlatformSansSerifFamilyByName)
{
    // A font built from the default sans-serif name, which is a placeholder name; its typeface
    // pointer gives the real family behind it.
    const juce::Font defaultFont (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
    const auto family = defaultFont.getTypefacePtr()->getName();
    EXPECT_TRUE (family.isNotEmpty());
    // Because the placeholder and the real family differ, the matches below prove that the theme
    // uses the resolved family name.
    EXPECT_NE (family, juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (theme.getTypefaceForFont (defaultFont)->getName(), family);

    struct Case
    {
        const char* what;
        juce::Font font;
        float height;
        bool bold;
    };
    // Title 18 bold, message 16 and general alert text 14; all three must carry the resolved
    // family by name.
    const std::vector<Case> cases{
        {"alert title", theme.getAlertWindowTitleFont(), 18.0f, true},
        {"alert message", theme.getAlertWindowMessageFont(), 16.0f, false},
        {"alert", theme.getAlertWindowFont(), 14.0f, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.font.getTypefaceName(), family) << c.what;
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height) << c.what;
        EXPECT_EQ (c.font.isBold(), c.bold) << c.what;
    }
}

TEST_F (ThemeTest, ButtonFontFollowsNameThenIdentifier)
{
    struct Case
    {
        const char* name;
        const char* id;
        float height;
    };
    // The names "tempo-step" and "tempo-fine" win over any ID (30 and 20); otherwise ID "tab"
    // gives 17 and everything else 16. Matching is exact, so a trailing space in the name, "tabs"
    // as the ID, or "tab" used as a name all fall back to 16.
    const std::vector<Case> cases{
        {"tempo-step", "tab", 30.0f}, {"tempo-fine", "tab", 20.0f}, {"", "tab", 17.0f},  {"", "", 16.0f},
        {"", "choice", 16.0f},        {"tempo-step ", "", 16.0f},   {"", "tabs", 16.0f}, {"tab", "", 16.0f},
    };
    for (const auto& c : cases)
    {
        juce::TextButton button (c.name);
        button.setComponentID (c.id);
        // A short button must not shrink the font, as the stock look does.
        EXPECT_FLOAT_EQ (theme.getTextButtonFont (button, 10).getHeight(), c.height)
            << "name '" << c.name << "', id '" << c.id << "'";
    }
}

TEST_F (ThemeTest, ComboBoxFontIsLargeOnlyForMeterBoxes)
{
    juce::ComboBox meter;
    // Only the ID "meter" selects the 40 pt font; the box needs no size for getComboBoxFont.
    meter.setComponentID ("meter");
    juce::ComboBox plain;
    style (plain, 100, 12); // too low for 16 pt, which the stock look would scale down

    EXPECT_FLOAT_EQ (theme.getComboBoxFont (meter).getHeight(), 40.0f);
    EXPECT_FLOAT_EQ (theme.getComboBoxFont (plain).getHeight(), 16.0f);
    // The plain box shares the alert font's resolved family, not the placeholder sans-serif name.
    EXPECT_EQ (theme.getComboBoxFont (plain).getTypefaceName(), theme.getAlertWindowFont().getTypefaceName());
    EXPECT_NE (theme.getComboBoxFont (plain).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

// ---- combo box text ------------------------------------------------------------------------------------

TEST_F (ThemeTest, MeterBoxCentresItsTextBetweenWideMargins)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> label;
    };
    // A meter label sits 28 px in from each side and 1 px from top and bottom: 300 x 60 gives 300
    // - 56 = 244 by 60 - 2 = 58. At 50 x 1 both sums go negative, so the size is 0 x 0 at the same
    // origin.
    const std::vector<Case> cases{
        {300, 60, {28, 1, 244, 58}},
        {50, 1, {28, 1, 0, 0}},
    };
    for (const auto& c : cases)
    {
        juce::ComboBox box;
        box.setComponentID ("meter");
        style (box, c.width, c.height);
        const auto& label = comboLabel (box);
        EXPECT_EQ (label.getBounds(), c.label) << c.width << " x " << c.height;
        EXPECT_EQ (label.getBorderSize(), juce::BorderSize<int> (0));
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), 40.0f);
    }
}

TEST_F (ThemeTest, OrdinaryBoxKeepsRoomForTheArrowAndItsOwnJustification)
{
    juce::ComboBox box;
    box.setJustificationType (juce::Justification::centredRight);
    // The border is read before the theme is attached, so the check below shows the theme keeps
    // the box's stock label border.
    const auto border = comboLabel (box).getBorderSize();
    style (box, 300, 40);

    const auto& label = comboLabel (box);
    // 1 px in from the left, top and bottom, 270 wide, leaving 300 - 1 - 270 = 29 px on the right
    // for the arrow.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 270, 38));
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (label.getBorderSize(), border);
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 16.0f);
}

// ---- button background ---------------------------------------------------------------------------------

TEST_F (ThemeTest, ButtonFillFollowsItsState)
{
    // The colour set on each button. Down and hover expectations are given as literals; the
    // disabled fill is this colour at alpha 89 of 255 (about 35 %) over the backdrop.
    static constexpr juce::uint32 given = 0xff8040c8;
    struct Case
    {
        const char* what;
        bool enabled, parentEnabled;
        juce::Button::ButtonState state;
        juce::Colour expected;
    };
    const std::vector<Case> cases{
        {"normal", true, true, juce::Button::buttonNormal, juce::Colour (given)},
        {"down: channels x 0.8", true, true, juce::Button::buttonDown, juce::Colour (0xff6633a0)},
        {"hover: brightened", true, true, juce::Button::buttonOver, juce::Colour (0xff8d54cd)},
        {"disabled hover: 35 % alpha, not brightened", false, true, juce::Button::buttonOver,
         over (juce::Colour (given).withAlpha ((juce::uint8)89), backdrop)},
        {"parent disabled", true, false, juce::Button::buttonNormal,
         over (juce::Colour (given).withAlpha ((juce::uint8)89), backdrop)},
    };
    for (const auto& c : cases)
    {
        // The button lives in a parent, so it can be disabled through the parent alone, as in the
        // last case.
        juce::Component parent;
        juce::TextButton button;
        parent.addAndMakeVisible (button);
        parent.setEnabled (c.parentEnabled);
        button.setEnabled (c.enabled);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (given));
        style (button, buttonWidth, buttonHeight);
        // setState forces the visual state without any mouse input.
        button.setState (c.state);

        const auto image = paintToImage (button);
        // The button has no text, so the centre pixel shows only the fill.
        EXPECT_TRUE (colourNear (image.getPixelAt (buttonWidth / 2, buttonHeight / 2), c.expected)) << c.what;
    }
}

TEST_F (ThemeTest, UnfocusedButtonHasAThinLineOutlineInsideOnePixel)
{
    juce::TextButton button;
    style (button, buttonWidth, buttonHeight);

    const auto image = paintToImage (button);
    // The 1 px stroke is centred on y = 1, so it covers half of the top pixel row.
    EXPECT_TRUE (
        colourNear (image.getPixelAt (buttonWidth / 2, 0), over (colourLine.withAlpha (0.5f), backdrop), 4));
}

TEST_F (ThemeTest, TabBackgroundShowsHoverFillAndSelectionBar)
{
    struct Case
    {
        const char* what;
        juce::Button::ButtonState state;
        bool selected;
        juce::Colour middle, bar;
    };
    // Hover and press fill the tab with the card colour; selection draws only the accent bar and
    // leaves the fill alone. An idle tab paints nothing over the backdrop.
    const std::vector<Case> cases{
        {"idle", juce::Button::buttonNormal, false, backdrop, backdrop},
        {"hover", juce::Button::buttonOver, false, colourCard, colourCard},
        {"pressed", juce::Button::buttonDown, false, colourCard, colourCard},
        {"selected", juce::Button::buttonNormal, true, backdrop, colourAccent},
        {"selected and hovered", juce::Button::buttonOver, true, colourCard, colourAccent},
    };
    for (const auto& c : cases)
    {
        juce::TextButton tab;
        tab.setComponentID ("tab");
        tab.setToggleState (c.selected, juce::dontSendNotification);
        style (tab, buttonWidth, buttonHeight);
        tab.setState (c.state);

        const auto image = paintToImage (tab);
        EXPECT_TRUE (colourNear (image.getPixelAt (buttonWidth / 2, buttonHeight / 2), c.middle)) << c.what;
        // The bar is 2 px high with its bottom on the working area's bottom, y = height - 1.
        EXPECT_TRUE (colourNear (image.getPixelAt (buttonWidth / 2, buttonHeight - 3), c.bar)) << c.what;
        EXPECT_TRUE (colourNear (image.getPixelAt (buttonWidth / 2, buttonHeight - 2), c.bar)) << c.what;
        // The row just above the bar still shows the middle fill, which proves the bar is exactly
        // the two rows height - 3 and height - 2.
        EXPECT_TRUE (colourNear (image.getPixelAt (buttonWidth / 2, buttonHeight - 4), c.middle)) << c.what;
        // Tabs have no outline.
        EXPECT_TRUE (colourNear (image.getPixelAt (buttonWidth / 2, 0), backdrop)) << c.what;
    }
}

TEST_F (ThemeTest, TinyTabDrawsNothing)
{
    // Each size is 2 px or less in at least one direction; the tab is also selected and hovered,
    // which would otherwise draw both a fill and a bar.
    for (const auto& size : {juce::Point<int> (2, 30), juce::Point<int> (100, 2), juce::Point<int> (1, 1)})
    {
        juce::TextButton tab;
        tab.setComponentID ("tab");
        tab.setToggleState (true, juce::dontSendNotification);
        style (tab, size.x, size.y);
        tab.setState (juce::Button::buttonOver);

        const auto image = paintToImage (tab);
        // No value means every pixel is within tolerance 8 of the backdrop, that is, nothing was
        // drawn.
        EXPECT_FALSE (pixelsUnlike (image, image.getBounds(), backdrop).has_value())
            << size.x << " x " << size.y;
    }
}

// ---- button text ---------------------------------------------------------------------------------------

TEST_F (ThemeTest, ChoiceTextIsLeftAlignedInInkWhenSelectedAndWhiteOtherwise)
{
    static constexpr int width = 200;
    static constexpr int height = 36;
    struct Case
    {
        const char* what;
        bool selected, enabled;
        juce::Colour fill, text;
    };
    // The disabled fill is the control colour at alpha 89 over the backdrop; the disabled text
    // below is white at 35 % over that fill.
    const auto disabledFill = over (colourControl.withAlpha ((juce::uint8)89), backdrop);
    const std::vector<Case> cases{
        {"selected", true, true, colourAccent, colourInk},
        {"not selected", false, true, colourControl, juce::Colours::white},
        {"disabled", false, false, disabledFill, over (juce::Colours::white.withAlpha (0.35f), disabledFill)},
    };
    for (const auto& c : cases)
    {
        // The block glyphs of solidText make the text pixels cover completely, so one probe shows
        // the exact text colour.
        juce::TextButton item (solidText);
        item.setComponentID ("choice");
        item.setToggleState (c.selected, juce::dontSendNotification);
        item.setEnabled (c.enabled);
        // The on colour is set explicitly, so a selected item fills with the accent whatever the
        // theme registers.
        item.setColour (juce::TextButton::buttonOnColourId, colourAccent);
        style (item, width, height);

        const auto image = paintToImage (item);
        // Clear of the outline and its rounded corners.
        const auto inside = juce::Rectangle<int> (6, 6, width - 12, height - 12);
        // The bounding box of the text within the inner area; a left edge near x 12 shows left
        // alignment.
        const auto text = pixelsUnlike (image, inside, c.fill);
        ASSERT_TRUE (text.has_value()) << c.what;
        // The block glyph overhangs its origin by a fraction of a pixel.
        EXPECT_NEAR (text->getX(), 12, 1) << c.what;
        // Three pixels right of the text's left edge the block glyph fully covers the pixel.
        EXPECT_TRUE (colourNear (image.getPixelAt (text->getX() + 3, text->getCentreY()), c.text, 4))
            << c.what;
    }
}

TEST_F (ThemeTest, OtherButtonsKeepJuceCentredText)
{
    static constexpr int width = 200;
    juce::TextButton button (solidText);
    style (button, width, 36);

    const auto image = paintToImage (button);
    // Searches x 6 to 194 and y 6 to 30 for text; its centre must lie within 2 px of x 100.
    const auto text = pixelsUnlike (image, {6, 6, width - 12, 24}, colourControl);
    ASSERT_TRUE (text.has_value());
    EXPECT_NEAR (text->getCentreX(), width / 2, 2);
    EXPECT_TRUE (
        colourNear (image.getPixelAt (text->getX() + 3, text->getCentreY()), juce::Colours::white, 4));
}

// ---- combo box ---------------------------------------------------------------------------------------

TEST_F (ThemeTest, ComboBoxPaintsItsOwnFillOutlineAndDimmedArrow)
{
    static constexpr int width = 200;
    static constexpr int height = 40;
    struct Case
    {
        const char* what;
        bool enabled;
        std::optional<juce::Colour> own;
        juce::Colour fill, arrow;
    };
    // An own background colour replaces the control fill. Disabling dims only the arrow, to 35 %
    // white over the fill.
    const std::vector<Case> cases{
        {"enabled", true, std::nullopt, colourControl, juce::Colours::white},
        {"disabled", false, std::nullopt, colourControl,
         over (juce::Colours::white.withAlpha (0.35f), colourControl)},
        {"own background", true, juce::Colour (0xff204080), juce::Colour (0xff204080), juce::Colours::white},
    };
    for (const auto& c : cases)
    {
        juce::ComboBox box;
        if (c.own)
            box.setColour (juce::ComboBox::backgroundColourId, *c.own);
        box.setEnabled (c.enabled);
        style (box, width, height);

        const auto image = paintToImage (box);
        // The probes are x 60 for the fill, (182, 19) on the arrow and (182, 26) just below it.
        // The top row is half covered by the 1 px outline, as on buttons.
        EXPECT_TRUE (colourNear (image.getPixelAt (60, height / 2), c.fill)) << c.what;
        EXPECT_TRUE (colourNear (image.getPixelAt (width - 18, 19), c.arrow, 3)) << c.what;
        EXPECT_TRUE (colourNear (image.getPixelAt (width - 18, 26), c.fill)) << c.what << ": below the arrow";
        EXPECT_TRUE (
            colourNear (image.getPixelAt (width / 2, 0), over (colourLine.withAlpha (0.5f), backdrop), 4))
            << c.what;
    }
}

// ---- keyboard focus ------------------------------------------------------------------------------------

using ThemeFocusTest = ThemeTest;

TEST_F (ThemeFocusTest, FocusedButtonOutlineIsInkOnTempoButtonsAndEditedElsewhere)
{
    struct Case
    {
        const char* name;
        juce::Colour outline;
    };
    // Only the exact tempo names get the ink outline; "tempo" and the empty name both get the
    // edited colour.
    const std::vector<Case> cases{
        {"tempo-step", colourInk},
        {"tempo-fine", colourInk},
        {"", colourEdited},
        {"tempo", colourEdited},
    };
    for (const auto& c : cases)
    {
        juce::TextButton button (c.name);
        // A TextButton shows its name as text by default, so the text is cleared and the top rows
        // show only the outline.
        button.setButtonText ({});
        style (button, buttonWidth, buttonHeight);
        // The host is declared after the button, so it is destroyed first; its destructor detaches
        // the button before the button goes away.
        FocusHost host (button);
        ASSERT_TRUE (button.hasKeyboardFocus (false)) << c.name;

        // The 2 px stroke centred on y = 1 covers the two top rows completely.
        const auto image = paintToImage (button);
        EXPECT_TRUE (colourNear (image.getPixelAt (buttonWidth / 2, 0), c.outline)) << c.name;
        EXPECT_TRUE (colourNear (image.getPixelAt (buttonWidth / 2, 1), c.outline)) << c.name;
    }
}

TEST_F (ThemeFocusTest, FocusedTabShowsTheBarWithoutBeingSelected)
{
    juce::TextButton tab;
    tab.setComponentID ("tab");
    style (tab, buttonWidth, buttonHeight);
    FocusHost host (tab);
    ASSERT_TRUE (tab.hasKeyboardFocus (false));

    const auto image = paintToImage (tab);
    // Focus alone draws the accent bar, while the centre stays on the backdrop because there is no
    // hover fill.
    EXPECT_TRUE (colourNear (image.getPixelAt (buttonWidth / 2, buttonHeight - 2), colourAccent));
    EXPECT_TRUE (colourNear (image.getPixelAt (buttonWidth / 2, buttonHeight / 2), backdrop));
}

TEST_F (ThemeFocusTest, FocusedComboBoxOutlineIsAccent)
{
    juce::ComboBox box;
    style (box, 200, 40);
    FocusHost host (box);
    ASSERT_TRUE (box.hasKeyboardFocus (false));

    const auto image = paintToImage (box);
    // The focused outline covers half of the top row, so the accent appears at half strength over
    // the backdrop.
    EXPECT_TRUE (colourNear (image.getPixelAt (100, 0), over (colourAccent.withAlpha (0.5f), backdrop), 4));
}

} // namespace
} // namespace PulzConfig
