#include "ui/WidgetTestSupport.h"

#include "ui/widgets/Card.h"
#include "ui/widgets/Palette.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace PulzConfig
{
namespace
{

using namespace WidgetTestSupport;

// A card with one row of plain components, the ones marked hidden made invisible after the row was added.
struct RowFixture
{
    RowFixture (int cardWidth, const std::vector<int>& weights, const std::vector<bool>& hidden,
                const std::vector<const char*>& ids = {})
        : card ({}, false)
    {
        std::vector<Card::Item> items;
        for (std::size_t i = 0; i < weights.size(); ++i)
        {
            auto& component = card.adopt (std::make_unique<juce::Component>());
            if (i < ids.size())
                component.setComponentID (ids[i]);
            items.push_back ({&component, weights[i]});
        }
        card.addRow (40, items);
        for (std::size_t i = 0; i < hidden.size(); ++i)
            if (hidden[i])
                items[i].component->setVisible (false);
        card.setSize (cardWidth, 200);
    }

    // x and width of each visible item.
    std::vector<juce::Point<int>> visibleSpans()
    {
        std::vector<juce::Point<int>> spans;
        for (auto* child : card.getChildren())
            if (child->isVisible())
                spans.push_back ({child->getX(), child->getWidth()});
        return spans;
    }

    Card card;
};

// ---- horizontal layout ---------------------------------------------------------------------------------

TEST (CardLayout, SharesTheRowWidthByWeight)
{
    struct Case
    {
        const char* what;
        int cardWidth;
        std::vector<int> weights;
        std::vector<bool> hidden;
        std::vector<juce::Point<int>> spans;
    };
    const std::vector<Case> cases{
        {"4 and 6 on 300", 328, {4, 6}, {}, {{17, 114}, {137, 174}}},
        {"hidden item takes no room", 328, {4, 6}, {true, false}, {{17, 294}}},
        {"hidden last item", 328, {4, 6}, {false, true}, {{17, 294}}},
        {"last item gets the remainder", 128, {1, 1, 1}, {}, {{17, 27}, {50, 27}, {83, 28}}},
        {"no inner width", 20, {1, 1}, {}, {{17, 0}, {17, 0}}},
        {"cell narrower than its padding", 30, {1}, {}, {{17, 0}}},
    };
    for (const auto& c : cases)
    {
        RowFixture row (c.cardWidth, c.weights, c.hidden);
        EXPECT_EQ (row.visibleSpans(), c.spans) << c.what;
    }
}

TEST (CardLayout, MeterBoxIsAtMost120WideAndCentredInItsCell)
{
    struct Case
    {
        const char* what;
        int cardWidth;
        std::vector<int> weights;
        std::vector<const char*> ids;
        std::vector<juce::Point<int>> spans;
    };
    const std::vector<Case> cases{
        {"300 px cell", 328, {1}, {"meter"}, {{104, 120}}},
        {"80 px cell", 108, {1}, {"meter"}, {{17, 74}}},
        {"second of two cells", 628, {1, 1}, {"", "meter"}, {{17, 294}, {404, 120}}},
        {"identifier compared in full", 328, {1}, {"meters"}, {{17, 294}}},
    };
    for (const auto& c : cases)
    {
        RowFixture row (c.cardWidth, c.weights, {}, c.ids);
        EXPECT_EQ (row.visibleSpans(), c.spans) << c.what;
    }
}

// ---- vertical layout -----------------------------------------------------------------------------------

TEST (CardLayout, StacksRowsBelowTheTitleAndSqueezesThoseThatDoNotFit)
{
    struct Case
    {
        const char* what;
        const char* title;
        int cardHeight;
        std::vector<int> rowHeights;
        std::vector<juce::Point<int>> rows; // y and height of each row
    };
    const std::vector<Case> cases{
        {"untitled", "", 400, {30, 20}, {{12, 30}, {46, 20}}},
        {"titled", "Tempo", 400, {30, 20}, {{40, 30}, {74, 20}}},
        {"last rows squeezed to zero at the bottom",
         "Tempo",
         106,
         {30, 40, 50},
         {{40, 30}, {74, 20}, {94, 0}}},
        {"no room at all", "Tempo", 10, {30, 20}, {{12, 0}, {12, 0}}},
        {"title band cut short", "Tempo", 40, {30}, {{28, 0}}},
    };
    for (const auto& c : cases)
    {
        Card card (c.title, false);
        std::vector<juce::Component*> items;
        for (const auto height : c.rowHeights)
        {
            items.push_back (&card.adopt (std::make_unique<juce::Component>()));
            card.addRow (height, {{items.back(), 1}});
        }
        card.setSize (200, c.cardHeight);

        std::vector<juce::Point<int>> rows;
        for (const auto* item : items)
            rows.push_back ({item->getY(), item->getHeight()});
        EXPECT_EQ (rows, c.rows) << c.what;
    }
}

TEST (CardLayout, NeededHeightGivesEveryRowItsFullHeight)
{
    struct Case
    {
        const char* title;
        std::vector<int> rowHeights;
        int needed;
    };
    const std::vector<Case> cases{
        {"", {}, 24},
        {"Tempo", {}, 52},
        {"", {30, 20}, 82},
        {"Tempo", {30, 20}, 110},
    };
    for (const auto& c : cases)
    {
        Card card (c.title, false);
        std::vector<juce::Component*> items;
        for (const auto height : c.rowHeights)
        {
            items.push_back (&card.adopt (std::make_unique<juce::Component>()));
            card.addRow (height, {{items.back(), 1}});
        }
        EXPECT_EQ (card.neededHeight(), c.needed) << c.title;

        card.setSize (200, card.neededHeight());
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ (items[i]->getHeight(), c.rowHeights[i]) << c.title << ", row " << i;
    }
}

TEST (CardLayout, RowLaidOutAgainShowsAnItemThatBecameVisible)
{
    RowFixture row (328, {4, 6}, {true, false});
    row.card.getChildComponent (0)->setVisible (true);
    row.card.resized();
    EXPECT_EQ (row.visibleSpans(), (std::vector<juce::Point<int>>{{17, 114}, {137, 174}}));
}

// ---- children and ownership ----------------------------------------------------------------------------

TEST (CardChildren, AddRowMakesItsComponentsVisibleChildrenWithoutOwningThem)
{
    juce::Component outside;
    outside.setVisible (false);
    {
        Card card ("Tempo", false);
        card.addRow (40, {{&outside, 1}});
        EXPECT_EQ (outside.getParentComponent(), &card);
        EXPECT_TRUE (outside.isVisible());
    }
    EXPECT_EQ (outside.getParentComponent(), nullptr);
}

// Records the order in which the card destroys what it owns.
struct DestructionRecorder final : public juce::Component
{
    DestructionRecorder (std::vector<int>& logToUse, int idToUse) : log (logToUse), id (idToUse) {}
    ~DestructionRecorder() override { log.push_back (id); }

    std::vector<int>& log;
    int id;
};

TEST (CardChildren, OwnsAdoptedControlsAndLabelsAndDestroysThemInOrder)
{
    std::vector<int> log;
    juce::Component::SafePointer<juce::Label> label;
    {
        Card card ("Tempo", false);
        for (int id = 0; id < 3; ++id)
        {
            auto& adopted = card.adopt (std::make_unique<DestructionRecorder> (log, id));
            EXPECT_EQ (adopted.getParentComponent(), &card);
            EXPECT_TRUE (adopted.isVisible());
        }
        label = &card.addLabel ("BPM", 16.0f);
        EXPECT_EQ (label->getParentComponent(), &card);
    }
    EXPECT_EQ (log, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ (label.getComponent(), nullptr);
}

TEST (CardChildren, LabelTextFontAndColourFollowTheCard)
{
    struct Case
    {
        bool highlighted;
        juce::Colour text;
    };
    for (const auto& c : {Case{false, colourText}, Case{true, colourInk}})
    {
        Card card ("Tempo", c.highlighted);
        auto& label = card.addLabel ("Count-in", 42.0f);
        EXPECT_EQ (label.getText(), "Count-in");
        EXPECT_TRUE (label.getName().isEmpty());
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), 42.0f);
        EXPECT_FLOAT_EQ (label.getMinimumHorizontalScale(), 1.0f);
        EXPECT_EQ (label.findColour (juce::Label::textColourId), c.text) << "highlighted " << c.highlighted;
        EXPECT_TRUE (label.isVisible());
    }
}

// ---- painting ------------------------------------------------------------------------------------------

static constexpr int paintedWidth = 300;
static constexpr int paintedHeight = 120;

TEST (CardPainting, FillOutlineAndTitleFollowHighlighting)
{
    struct Case
    {
        bool highlighted;
        juce::Colour fill, title;
    };
    for (const auto& c : {Case{false, colourCard, juce::Colours::white}, Case{true, colourAccent, colourInk}})
    {
        Card card (solidText, c.highlighted);
        card.setSize (paintedWidth, paintedHeight);
        const auto image = paintToImage (card);

        EXPECT_TRUE (colourNear (image.getPixelAt (paintedWidth / 2, paintedHeight - 20), c.fill));
        // The 1 px outline is centred on y = 0.5, so it fills the top row exactly.
        EXPECT_TRUE (colourNear (image.getPixelAt (paintedWidth / 2, 0), colourLine));
        EXPECT_TRUE (colourNear (image.getPixelAt (0, 0), backdrop)) << "rounded corner";

        const auto title = pixelsUnlike (image, {8, 2, paintedWidth - 16, 44}, c.fill);
        ASSERT_TRUE (title.has_value());
        EXPECT_NEAR (title->getX(), 17, 2);
        EXPECT_GE (title->getY(), 8);
        EXPECT_LE (title->getBottom(), 38);
        EXPECT_TRUE (colourNear (image.getPixelAt (title->getX() + 3, title->getCentreY()), c.title, 4));
    }
}

TEST (CardPainting, UntitledCardDrawsNoText)
{
    Card card ({}, false);
    card.setSize (paintedWidth, paintedHeight);
    const auto image = paintToImage (card);
    EXPECT_FALSE (
        pixelsUnlike (image, {8, 8, paintedWidth - 16, paintedHeight - 16}, colourCard).has_value());
}

TEST (CardPainting, LongTitleStaysInsideTheRightMargin)
{
    juce::String longTitle;
    for (int i = 0; i < 20; ++i)
        longTitle += solidText;
    Card card (longTitle, false);
    card.setSize (paintedWidth, paintedHeight);
    const auto image = paintToImage (card);

    const auto title = pixelsUnlike (image, {8, 8, paintedWidth - 16, 32}, colourCard);
    ASSERT_TRUE (title.has_value());
    EXPECT_LE (title->getRight(), paintedWidth - 17);
    EXPECT_GT (title->getRight(), paintedWidth / 2);
}

TEST (CardPainting, NewTitleIsPainted)
{
    Card card ("", false);
    card.setSize (paintedWidth, paintedHeight);
    card.setTitle (solidText);
    EXPECT_TRUE (pixelsUnlike (paintToImage (card), {8, 8, paintedWidth - 16, 32}, colourCard).has_value());
}

} // namespace
} // namespace PulzConfig
