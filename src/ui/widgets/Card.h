#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace PulzConfig
{

// The titled, rounded panel that groups the controls of a page. Its children are laid out in rows of fixed
// height; each row shares the card's inner width among its visible items by weight.
class Card final : public juce::Component
{
public:
    struct Item
    {
        juce::Component* component = nullptr; // a child of the card, owned by it only when adopted
        int weight = 1;                       // positive
    };

    struct Row
    {
        int height = 0;
        std::vector<Item> items;
    };

    Card (const juce::String& title, bool highlighted);
    ~Card() override;

    // A label owned by the card, in the card's text colour; the caller places it in a row.
    juce::Label& addLabel (const juce::String& text, float fontHeight);

    // Gives a label that the card does not own the look of its own labels: the plain default font at that
    // height, never squeezed, in the card's text colour.
    void styleLabel (juce::Label& label, float fontHeight) const;

    // Makes each item's component a visible child. Takes effect at the next resized().
    void addRow (int height, const std::vector<Item>& items);

    // Makes the card the owner and parent of a control that a row will name.
    template <typename ComponentType> ComponentType& adopt (std::unique_ptr<ComponentType> component)
    {
        auto& adopted = *component;
        addAndMakeVisible (adopted);
        owned.push_back (std::move (component));
        return adopted;
    }

    const juce::String& getTitle() const noexcept { return title; }
    void setTitle (const juce::String& newTitle);

    // The height at which every row gets its full height.
    int neededHeight() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void layOutRow (const Row& row, int y, int rowHeight);

    juce::String title;
    bool highlighted;
    std::vector<Row> rows;
    std::vector<std::unique_ptr<juce::Component>> owned;
};

} // namespace PulzConfig
