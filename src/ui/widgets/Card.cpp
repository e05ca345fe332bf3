/*
 * Draws a rounded panel with an optional title and lays out rows of child components inside it.
 * addRow records a row of weighted items and shows them. resized hands out height row by row below
 * the margin and title band, and layOutRow splits the width among each row's visible items by
 * weight. neededHeight adds up the height the rows ask for. Labels made by addLabel are kept alive
 * by the card through adopt and destroyed with it.
 */
#include "ui/widgets/Card.h"

#include "ui/widgets/Palette.h"
#include "ui/widgets/Theme.h"

#include <algorithm>

namespace PulzConfig
{
namespace
{

static constexpr int verticalMargin = 12;
static constexpr int horizontalMargin = 14;
static constexpr int titleBand = 28;
static constexpr int rowGap = 4;
static constexpr int cellPadding = 3;
static constexpr int meterMaxWidth = 120;

static constexpr float cornerRadius = 8.0f;
static constexpr float outlineWidth = 1.0f;
static constexpr float titleFontHeight = 23.0f;
static constexpr int titleLeft = 17;
static constexpr int titleTop = 8;
static constexpr int titleHeight = 30;

int visibleWeight (const Card::Row& row)
{
    // Hidden items add no weight, so the visible ones share all the width.
    int total = 0;
    for (const auto& item : row.items)
        if (item.component->isVisible())
            total += item.weight;
    return total;
}

// A large time-signature box keeps a readable width instead of stretching across a wide cell.
juce::Rectangle<int> itemBounds (const juce::Component& component, int cellX, int cellWidth, int y,
                                 int height)
{
    // Padding comes off both sides of the cell, and the result is clamped at zero for narrow
    // cells.
    const auto innerWidth = std::max (cellWidth - 2 * cellPadding, 0);
    if (component.getComponentID() != Theme::meterId)
        return {cellX + cellPadding, y, innerWidth, height};
    const auto width = std::min (innerWidth, meterMaxWidth);
    // Example: a 200-wide cell leaves 194 inside, so the meter is 120 wide and sits (194 - 120) /
    // 2 = 37 in from the padding.
    return {cellX + cellPadding + (innerWidth - width) / 2, y, width, height};
}

} // namespace

Card::Card (const juce::String& cardTitle, bool isHighlighted)
    : title (cardTitle), highlighted (isHighlighted)
{
}

Card::~Card()
{
    // Children owned by the card go in the order they were added.
    for (auto& component : owned)
        component.reset();
}

juce::Label& Card::addLabel (const juce::String& text, float fontHeight)
{
    auto label = std::make_unique<juce::Label>();
    label->setText (text, juce::dontSendNotification);
    styleLabel (*label, fontHeight);
    return adopt (std::move (label));
}

void Card::styleLabel (juce::Label& label, float fontHeight) const
{
    label.setFont (juce::Font (fontHeight));
    label.setMinimumHorizontalScale (1.0f);
    label.setColour (juce::Label::textColourId, highlighted ? colourInk : colourText);
}

void Card::addRow (int height, const std::vector<Item>& items)
{
    // Rows are laid out top to bottom in the order they were added.
    rows.push_back ({height, items});
    for (const auto& item : items)
        addAndMakeVisible (item.component);
}

void Card::setTitle (const juce::String& newTitle)
{
    title = newTitle;
    repaint();
}

int Card::neededHeight() const
{
    // Every row, including the last, adds its gap. A title and two 30-high rows need 24 + 28 + 2 *
    // 34 = 120.
    auto height = 2 * verticalMargin + (title.isEmpty() ? 0 : titleBand);
    for (const auto& row : rows)
        height += row.height + rowGap;
    return height;
}

void Card::paint (juce::Graphics& g)
{
    // The half-pixel offset puts the one-pixel outline on whole pixels within the bounds.
    const juce::Rectangle<float> body (0.5f, 0.5f, (float)std::max (getWidth() - 1, 0),
                                       (float)std::max (getHeight() - 1, 0));
    g.setColour (highlighted ? colourAccent : colourCard);
    g.fillRoundedRectangle (body, cornerRadius);
    g.setColour (colourLine);
    g.drawRoundedRectangle (body, cornerRadius, outlineWidth);

    if (title.isEmpty())
        return;
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", titleFontHeight));
    g.setColour (highlighted ? colourInk : juce::Colours::white);
    g.drawText (title, juce::Rectangle<int> (titleLeft, titleTop, getWidth() - 2 * titleLeft, titleHeight),
                juce::Justification::centredLeft, true);
}

void Card::resized()
{
    auto rest = std::max (getHeight() - 2 * verticalMargin, 0);
    auto y = verticalMargin;
    if (title.isNotEmpty())
    {
        // A card shorter than its margins gives the title band only what is left.
        const auto band = std::min (rest, titleBand);
        rest -= band;
        y += band;
    }
    // Rows past the free height shrink to zero at the bottom instead of running into the margin.
    for (const auto& row : rows)
    {
        // Example: 50 left with two rows of 30. The first gets 30 plus a gap of 4, the second gets
        // 16 and no gap.
        const auto rowHeight = std::min (rest, row.height);
        const auto gap = std::min (rest - rowHeight, rowGap);
        rest -= rowHeight + gap;
        layOutRow (row, y, rowHeight);
        y += rowHeight + gap;
    }
}

void Card::layOutRow (const Row& row, int y, int rowHeight)
{
    auto total = visibleWeight (row);
    auto freeWidth = std::max (getWidth() - 2 * horizontalMargin, 0);
    auto x = horizontalMargin;
    // Sharing what is left among the weight that is left hands any rounding remainder to the last item.
    for (const auto& item : row.items)
    {
        if (!item.component->isVisible())
            continue;
        // Example: 301 wide with weights 1 and 2. The first gets 100, then 201 * 2 / 2 gives the
        // second all 201.
        const auto share = std::min (freeWidth, freeWidth * item.weight / total);
        item.component->setBounds (itemBounds (*item.component, x, share, y, std::max (rowHeight, 0)));
        freeWidth -= share;
        total -= item.weight;
        x += share;
    }
}

} // namespace PulzConfig
