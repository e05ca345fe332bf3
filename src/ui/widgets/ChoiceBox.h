#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace PulzConfig
{

// The drop-down of every setting with a fixed list of values. Its popup is a list of large toggle buttons in
// a call-out box anchored to the box, with the current value switched on and disabled values greyed; long
// lists scroll and the list can be driven from the keyboard. A choice reaches the caller only through the
// ComboBox's change callback, raised synchronously.
class ChoiceBox final : public juce::ComboBox
{
public:
    class ChoiceList;

    ChoiceBox();
    ~ChoiceBox() override;

    // True from the moment the list is built until an item is picked or the list is dismissed.
    bool isPopupOpen() const noexcept { return popupOpen; }

    // The open list, or the last one until its dismissal destroys it; null before the first opening.
    ChoiceList* getPopup() const noexcept { return popup.get(); }

    bool keyPressed (const juce::KeyPress& key) override;
    void showPopup() override;

private:
    void stepSelection (int step);
    void itemChosen (int id);
    void popupDismissed();
    void leavePopupState();

    std::unique_ptr<ChoiceList> popup;
    bool popupOpen = false;
};

// The popup of one opening: one toggle button per item inside a scrolling view, shown in a call-out box
// that the list owns, so the buttons and the call-out box die with it.
class ChoiceBox::ChoiceList final : public juce::Component, private juce::KeyListener
{
public:
    explicit ChoiceList (ChoiceBox& owner);
    ~ChoiceList() override;

    // Shows the list in a modal call-out box inside parent, pointing at target (parent's coordinates);
    // onDismissed runs once the call-out box has left the modal state.
    void showIn (juce::Component& parent, juce::Rectangle<int> target, std::function<void()> onDismissed);

    // Moves the keyboard focus to item index and scrolls it into view; nothing for an index out of range.
    void moveSelection (int index);

    // When the list shows, the current value's button has the focus and is in view.
    void focusWhenShown();

    int getNumButtons() const noexcept { return static_cast<int> (buttons.size()); }
    juce::TextButton& getButton (int index) const { return *buttons.at (static_cast<std::size_t> (index)); }
    juce::Viewport& getViewport() noexcept { return viewport; }
    int getFocusIndex() const noexcept { return focusIndex; }
    juce::CallOutBox* getCallOutBox() const noexcept { return callOut.get(); }

    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    void addButton (ChoiceBox& owner, int index);
    void choose (int id, juce::Button& button);
    void scrollIntoView (const juce::Component& button);
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    juce::Component::SafePointer<ChoiceBox> box;
    juce::Viewport viewport;
    juce::Component content;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    std::int32_t focusIndex = -1;
    std::unique_ptr<juce::CallOutBox> callOut;
};

} // namespace PulzConfig
