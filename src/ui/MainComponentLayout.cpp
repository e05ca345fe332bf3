/*
 * Paints the header and positions every child of the main window, then arranges the current page's
 * cards inside the scrolled content. resized cuts the height into bands from the top down with
 * take, so each band shrinks to zero instead of overflowing when the window is small. It ends by
 * calling layOutPageCards with the viewport width. layOutPageCards picks a fixed arrangement for
 * each page index, sizes pageContent to the cards' total height and clears layoutOwed.
 */
#include "ui/MainComponent.h"

#include "ui/widgets/Icons.h"
#include "ui/widgets/Palette.h"

#include <cmath>

namespace PulzConfig
{
namespace
{
constexpr int margin = 16;
constexpr int headerHeight = 72;
constexpr int bottomMargin = 5;
constexpr int tabRowHeight = 45;
constexpr int noticeHeight = 28;
constexpr int titleHeight = 44;
constexpr int descriptionHeight = 30;
constexpr int subPageRowHeight = 43;
constexpr int subPageButtonWidth = 174;
constexpr int footerHeight = 72;
constexpr int footerLineHeight = 44;
constexpr int upgradeButtonWidth = 150;
constexpr int applyButtonWidth = 142;
constexpr int loadButtonWidth = 220;
constexpr int deviceCellWidth = 350;
constexpr int deviceCellReserve = 420;
constexpr int cardGap = 12;
constexpr int cardTop = 5;
constexpr float tabFontHeight = 17.0f;

// Takes up to want pixels from the height that is left.
int take (int& rest, int want)
{
    // For example, with rest 30 and want 45 it returns 30 and leaves rest at 0.
    const auto h = std::min (rest, want);
    rest -= h;
    return h;
}

int neededHeight (const std::unique_ptr<Card>& card) { return card->neededHeight(); }

// Two cards side by side, the first taking the fraction p of the width between them; returns their height.
int placeSideBySide (Card& left, Card& right, int width, float p, int y = cardTop)
{
    // With width 1000 and p 0.53, (1000 - 12) * 0.53 = 523.64 rounds to 524, so the right card
    // starts at 536 and is 464 wide.
    const auto leftWidth = juce::roundToInt ((float) (width - cardGap) * p);
    // Both cards get the taller of the two needed heights so their bottoms line up.
    const auto height = std::max (left.neededHeight(), right.neededHeight());
    left.setBounds (0, y, leftWidth, height);
    right.setBounds (leftWidth + cardGap, y, width - cardGap - leftWidth, height);
    return height;
}

void placeCentred (Card& card, int width, int maxWidth, int y)
{
    // When the width is narrower than maxWidth, the card fills it.
    const auto w = std::min (width, maxWidth);
    card.setBounds ((width - w) / 2, y, w, card.neededHeight());
}
} // namespace

void MainComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    g.fillAll (colourWindow);
    g.setColour (colourHeader);
    g.fillRect (0, 0, w, headerHeight);

    if (w > 0)
    {
        g.setColour (colourLine);
        // 71 and 116 are the last pixel rows of the 72-high header and of the 45-high tab row. The
        // third line sits 77 above the bottom, which is the 72-high footer plus the 5-pixel bottom
        // margin that resized leaves.
        for (auto y : { 71, 116, getHeight() - 77 })
            g.fillRect (0, y, w, 1);
    }

    g.setColour (juce::Colours::white);
    drawIcon (g, Icon::brand, { 18.0f, 17.0f, 158.0f, 38.0f });

    g.setColour (colourLine);
    g.fillRect (193, 17, 1, 36);
    g.setColour (colourText);
    g.setFont (juce::Font (24.0f, juce::Font::plain));
    g.drawText ("Config Tool", juce::Rectangle<int> (209, 0, 180, headerHeight), juce::Justification::centredLeft, true);
    g.setFont (juce::Font (14.0f));
    g.drawText ("1.0.1", juce::Rectangle<int> (350, 0, 70, headerHeight), juce::Justification::centredLeft, true);
}

void MainComponent::resized()
{
    const auto w = std::max (getWidth() - 2 * margin, 0);
    auto rest = std::max (getHeight(), 0);
    // This reduces only rest and not y, so the 5-pixel gap ends up below the footer.
    take (rest, bottomMargin);
    const auto header = take (rest, headerHeight);

    auto freeWidth = w;
    if (upgradeButton.isVisible())
    {
        const auto b = std::min (w, upgradeButtonWidth);
        // The button is inset 18 pixels from the top and the bottom of the header.
        upgradeButton.setBounds (margin + w - b, 18, b, std::max (header - 36, 0));
        freeWidth = w - b;
    }
    // The device label's cell width, for example: freeWidth 900 gives min(480, 350) = 350, 600
    // gives 180, and anything up to 420 gives 0.
    const auto cell = std::min (std::min (std::max (freeWidth - deviceCellReserve, 0), deviceCellWidth), freeWidth);
    deviceLabel.setBounds (margin + freeWidth - cell + 7, 0, std::max (cell - 14, 0), header);

    const auto row = take (rest, tabRowHeight);
    auto x = margin;
    auto tabSpace = w;
    const juce::Font tabFont (tabFontHeight, juce::Font::plain);
    for (auto& tab : tabButtons)
    {
        // Each tab is its text width plus 36 pixels of padding, capped at the space left, so tabs
        // past the right edge get zero width.
        const auto t = std::min (tabSpace, (int) std::ceil (tabFont.getStringWidthFloat (tab.getButtonText())) + 36);
        tab.setBounds (x + 2, header + 5, std::max (t - 4, 0), std::max (row - 10, 0));
        x += t;
        tabSpace -= t;
    }

    // Every line taken below comes off the height that is left, so the footer stays in the window.
    auto y = header + row;
    headerLabel.setVisible (headerLabel.getText().isNotEmpty());
    if (headerLabel.isVisible())
    {
        const auto h = take (rest, noticeHeight);
        headerLabel.setBounds (margin, y, w, h);
        y += h;
    }
    const auto titleH = take (rest, titleHeight);
    pageTitleLabel.setBounds (margin, y, w, titleH);
    y += titleH;
    const auto descriptionH = take (rest, descriptionHeight);
    pageDescriptionLabel.setBounds (margin, y, w, descriptionH);
    y += descriptionH;

    // Only page 1 has the sub-page row of buttons.
    if (currentPage == 1)
    {
        const auto h = take (rest, subPageRowHeight);
        auto buttonX = margin;
        auto buttonSpace = w;
        for (auto& button : subPageButtons)
        {
            const auto bw = std::min (buttonSpace, subPageButtonWidth);
            button.setBounds (buttonX, y + 4, bw, std::max (h - 8, 0));
            buttonX += bw;
            buttonSpace -= bw;
        }
        y += h;
    }

    // The footer takes up to 72 pixels of what is left and the viewport gets the rest. When rest
    // is under 72, the viewport is 0 high and the footer shrinks.
    const auto footer = std::min (rest, footerHeight);
    pageViewport.setBounds (margin, y, w, rest - footer);
    const auto footerTop = y + rest - footer;
    const auto line = std::min (footer, footerLineHeight);

    const auto a = std::min (w, applyButtonWidth);
    applyButton.setBounds (margin + w - a, footerTop + 5, a, std::max (line - 10, 0));
    // r is the width left of the apply button minus a 7-pixel gap, or less when there is no room.
    // The load button sits against its right end, and the pending label takes what remains on the
    // left.
    const auto r = w - a - std::min (w - a, 7);
    const auto l = std::min (r, loadButtonWidth);
    loadButton.setBounds (margin + r - l, footerTop + 5, l, std::max (line - 10, 0));
    pendingLabel.setBounds (margin, footerTop, r - l, line);
    statusLabel.setBounds (margin, footerTop + line, w, footer - line);

    // Clamped to at least 1, so the card arithmetic never runs with a zero or negative width.
    layOutPageCards (std::max (pageViewport.getWidth(), 1));
}

void MainComponent::layOutPageCards (int m)
{
    layoutOwed = false;
    // Page 1 in custom-sound mode shows the custom-sound cards instead of its own.
    auto page = currentPage == 1 && customSoundMode ? customSoundPage : currentPage;
    if (page < 0 || page > customSoundPage)
        page = 3; // any other index is arranged like the two-card pages
    auto& cards = pageCards[(size_t) page];
    // The number of cards each arrangement reads, by page index. These counts match the cards that
    // the builders add to each page. Until a page holds that many, its content collapses to zero
    // height instead of indexing past the end.
    static constexpr size_t cardsArranged[] { 3, 2, 4, 2, 2, 4, 2 };
    if (cards.size() < cardsArranged[page])
    {
        pageContent.setSize (m, 0);
        return;
    }
    auto card = [&cards] (size_t i) -> Card& { return *cards[i]; };
    int contentHeight = 0;

    switch (page)
    {
        case 0:
        {
            const auto k = placeSideBySide (card (0), card (1), m, 0.53f);
            placeCentred (card (2), m, 430, k + 17);
            // 29 is the 5-pixel top, the 12-pixel gap between rows, and 12 pixels below the last
            // card.
            contentHeight = k + neededHeight (cards[2]) + 29;
            break;
        }
        case 1:
            card (0).setBounds (0, cardTop, m, card (0).neededHeight());
            placeCentred (card (1), m, 660, card (0).neededHeight() + 17);
            contentHeight = card (0).neededHeight() + card (1).neededHeight() + 29;
            break;
        case 2:
        {
            int k = 0;
            for (size_t i = 0; i < 3; ++i)
                k = std::max (k, card (i).neededHeight());
            int x = 0;
            for (int i = 0; i < 3; ++i)
            {
                // The width left, less the gaps still to come, is split over the columns left, so
                // rounding leftovers fall to the last column. With m 1000 the columns are 325, 325
                // and 326.
                const auto width = (m - 24 + 12 * i - x) / (3 - i);
                card ((size_t) i).setBounds (x, cardTop, width, k);
                x += width + cardGap;
            }
            card (3).setBounds (0, k + 17, m, card (3).neededHeight());
            contentHeight = k + card (3).neededHeight() + 29;
            break;
        }
        // 17 is the 5-pixel top plus 12 pixels below the single row.
        case 4: contentHeight = placeSideBySide (card (0), card (1), m, 0.62f) + 17; break;
        case 5:
        {
            const auto k = placeSideBySide (card (0), card (1), m, 0.5f);
            const auto k2 = placeSideBySide (card (2), card (3), m, 0.5f, k + 17);
            contentHeight = k + k2 + 29;
            break;
        }
        case customSoundPage:
            contentHeight = cards.size() >= 2 ? placeSideBySide (card (0), card (1), m, 0.30f) + 17 : 0;
            break;
        default: contentHeight = placeSideBySide (card (0), card (1), m, 0.5f) + 17; break;
    }

    pageContent.setSize (m, contentHeight);
}

} // namespace PulzConfig
