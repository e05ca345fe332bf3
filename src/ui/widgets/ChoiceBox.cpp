#include "ui/widgets/ChoiceBox.h"

#include "ui/widgets/Palette.h"
#include "ui/widgets/Theme.h"

#include <algorithm>
#include <utility>

namespace PulzConfig
{
namespace
{

static constexpr int itemHeight = 36;
static constexpr int listMargin = 6;
static constexpr int minListWidth = 210;
static constexpr int maxListHeight = 360;
static constexpr int scrollBarRoom = 14; // kept free right of the buttons for the vertical scroll bar

bool hasModifier (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown();
}

// +1 for Down (and Right when allowed), -1 for Up (and Left), 0 for every other key or with a modifier.
int stepOf (const juce::KeyPress& key, bool sidewaysToo)
{
    if (hasModifier (key))
        return 0;
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::downKey || (sidewaysToo && code == juce::KeyPress::rightKey))
        return 1;
    if (code == juce::KeyPress::upKey || (sidewaysToo && code == juce::KeyPress::leftKey))
        return -1;
    return 0;
}

bool opensList (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    return !hasModifier (key) && (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey);
}

} // namespace

// ---- ChoiceBox -----------------------------------------------------------------------------------------

ChoiceBox::ChoiceBox() : juce::ComboBox (juce::String())
{
    setWantsKeyboardFocus (true);
    setScrollWheelEnabled (false);
}

ChoiceBox::~ChoiceBox()
{
    // Takes a list still on screen down with the box; its deferred calls find their targets gone.
    popup.reset();
}

bool ChoiceBox::keyPressed (const juce::KeyPress& key)
{
    if (opensList (key))
    {
        showPopup();
        return true;
    }
    const auto step = stepOf (key, true);
    if (step == 0)
        return false;
    stepSelection (step);
    return true;
}

void ChoiceBox::stepSelection (int step)
{
    for (auto index = getSelectedItemIndex() + step; juce::isPositiveAndBelow (index, getNumItems());
         index += step)
    {
        const auto id = getItemId (index);
        if (isItemEnabled (id))
        {
            setSelectedId (id, juce::sendNotificationSync);
            return;
        }
    }
}

void ChoiceBox::showPopup()
{
    if (popupOpen || !isEnabled())
        return;
    popupOpen = true;

    auto list = std::make_unique<ChoiceList> (*this);
    list->setSize (std::max (getWidth(), minListWidth),
                   std::min (itemHeight * getNumItems() + 2 * listMargin, maxListHeight));

    auto& topLevel = *getTopLevelComponent();
    // A list that a later opening replaced must leave its successor alone when its own dismissal arrives.
    list->showIn (topLevel, topLevel.getLocalArea (this, getLocalBounds()),
                  [safeBox = SafePointer<ChoiceBox> (this), safeList = SafePointer<ChoiceList> (list.get())]
                  {
                      if (safeBox != nullptr && safeList != nullptr)
                          safeBox->popupDismissed();
                  });

    popup = std::move (list);
    popup->focusWhenShown();
}

void ChoiceBox::itemChosen (int id)
{
    leavePopupState();
    if (id != 0)
        setSelectedId (id, juce::sendNotificationSync);
}

void ChoiceBox::popupDismissed()
{
    leavePopupState();
    popup.reset();
}

void ChoiceBox::leavePopupState()
{
    // JUCE marks its own popup active when a mouse click opened the list.
    if (isPopupActive())
        hidePopup();
    popupOpen = false;
}

// ---- ChoiceBox::ChoiceList -----------------------------------------------------------------------------

ChoiceBox::ChoiceList::ChoiceList (ChoiceBox& owner) : box (&owner), focusIndex (owner.getSelectedItemIndex())
{
    setTitle (owner.getTitle() + " choices");
    addAndMakeVisible (viewport);
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    // With its scroll bar showing the viewport would take Up and Down for scrolling before the list sees
    // them.
    viewport.addKeyListener (this);

    for (int index = 0; index < owner.getNumItems(); ++index)
        addButton (owner, index);
}

ChoiceBox::ChoiceList::~ChoiceList()
{
    // The call-out box holds this list as its content, and the viewport shows content without owning it.
    callOut.reset();
    viewport.removeKeyListener (this);
    viewport.setViewedComponent (nullptr, false);
}

void ChoiceBox::ChoiceList::addButton (ChoiceBox& owner, int index)
{
    const auto id = owner.getItemId (index);
    auto button = std::make_unique<juce::TextButton> (owner.getItemText (index));
    button->setComponentID (Theme::choiceId);
    button->setWantsKeyboardFocus (true);
    button->setEnabled (id != 0 && owner.isItemEnabled (id));
    button->setToggleState (id == owner.getSelectedId(), juce::dontSendNotification);
    button->setColour (juce::TextButton::buttonOnColourId, colourAccent);
    button->onClick = [this, id, chosen = button.get()] { choose (id, *chosen); };
    content.addAndMakeVisible (*button);
    buttons.push_back (std::move (button));
}

void ChoiceBox::ChoiceList::showIn (juce::Component& parent, juce::Rectangle<int> target,
                                    std::function<void()> onDismissed)
{
    callOut = std::make_unique<juce::CallOutBox> (*this, target, &parent);
    // A click outside only closes the list; it never reaches what lies under it.
    callOut->setDismissalMouseClicksAreAlwaysConsumed (true);
    callOut->enterModalState (true, juce::ModalCallbackFunction::create (
                                        [dismissed = std::move (onDismissed)] (int) { dismissed(); }));
}

void ChoiceBox::ChoiceList::focusWhenShown()
{
    juce::MessageManager::callAsync (
        [safeList = SafePointer<ChoiceList> (this)]
        {
            if (safeList != nullptr)
                safeList->moveSelection (safeList->focusIndex);
        });
}

void ChoiceBox::ChoiceList::choose (int id, juce::Button& button)
{
    const SafePointer<juce::Button> chosen (&button);
    if (box != nullptr)
        box->itemChosen (id);
    // The change callback may have destroyed the box, or opened it again, and this list with it.
    if (chosen == nullptr)
        return;
    if (auto* callOutBox = chosen->findParentComponentOfClass<juce::CallOutBox>())
        callOutBox->dismiss();
}

void ChoiceBox::ChoiceList::moveSelection (int index)
{
    if (!juce::isPositiveAndBelow (index, getNumButtons()))
        return;
    focusIndex = index;
    auto& button = getButton (index);
    button.grabKeyboardFocus();
    scrollIntoView (button);
}

void ChoiceBox::ChoiceList::scrollIntoView (const juce::Component& button)
{
    const auto viewTop = viewport.getViewPositionY();
    const auto viewHeight = viewport.getViewHeight();
    if (button.getY() < viewTop)
        viewport.setViewPosition (0, button.getY());
    else if (button.getBottom() > viewTop + viewHeight)
        viewport.setViewPosition (0, button.getBottom() - viewHeight);
}

bool ChoiceBox::ChoiceList::keyPressed (const juce::KeyPress& key)
{
    const auto step = stepOf (key, false);
    if (step == 0)
        return false;
    for (auto index = focusIndex + step; juce::isPositiveAndBelow (index, getNumButtons()); index += step)
        if (getButton (index).isEnabled())
        {
            moveSelection (index);
            break;
        }
    return true;
}

bool ChoiceBox::ChoiceList::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return keyPressed (key);
}

void ChoiceBox::ChoiceList::resized()
{
    viewport.setBounds (listMargin, listMargin, std::max (getWidth() - 2 * listMargin, 0),
                        std::max (getHeight() - 2 * listMargin, 0));
    const auto contentWidth = std::max (viewport.getWidth() - scrollBarRoom, 1);
    content.setSize (contentWidth, itemHeight * getNumButtons());
    for (int index = 0; index < getNumButtons(); ++index)
        getButton (index).setBounds (0, itemHeight * index, contentWidth, itemHeight);
}

} // namespace PulzConfig
