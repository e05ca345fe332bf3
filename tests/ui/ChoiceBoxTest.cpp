#include "support/GuiTestSupport.h"

#include "core/ParamChoices.h"
#include "core/ParamId.h"
#include "ui/widgets/ChoiceBox.h"
#include "ui/widgets/FillChoiceBox.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/Theme.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace PulzConfig
{
namespace
{

using TestSupport::pump;
using TestSupport::pumpUntil;

// The call-out box ignores Escape and outside clicks during its first 200 ms.
static constexpr int callOutSettleMs = 250;
static constexpr int itemHeight = 36;

// A window on the display holding one box, so that the list's call-out box gets a real top-level parent and
// peer. Item ids run from 1; their texts are "Item " + id.
struct BoxWindow
{
    explicit BoxWindow (int itemCount, const std::set<int>& disabledIds = {}, int selectedId = 0,
                        int boxWidth = 150)
    {
        window.setLookAndFeel (&theme);
        window.setSize (600, 460);
        window.addAndMakeVisible (*box);
        box->setBounds (20, 20, boxWidth, 30);
        box->setTitle ("Mode");
        for (int id = 1; id <= itemCount; ++id)
            box->addItem ("Item " + juce::String (id), id);
        for (auto id : disabledIds)
            box->setItemEnabled (id, false);
        box->setSelectedId (selectedId, juce::dontSendNotification);
        box->onChange = [this]
        {
            ++changes;
            openDuringChange = box->isPopupOpen();
            if (onChange)
                onChange();
        };
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~BoxWindow()
    {
        box.reset();
        pump();
        window.setLookAndFeel (nullptr);
    }

    // Opens the list and lets its deferred focus call run.
    ChoiceBox::ChoiceList& open()
    {
        box->showPopup();
        pump();
        return list();
    }

    ChoiceBox::ChoiceList& list() const { return *box->getPopup(); }

    int focusedButton() const
    {
        for (int i = 0; i < list().getNumButtons(); ++i)
            if (list().getButton (i).hasKeyboardFocus (false))
                return i;
        return -1;
    }

    int callOutBoxes() const
    {
        int count = 0;
        for (auto* child : window.getChildren())
            count += dynamic_cast<juce::CallOutBox*> (child) != nullptr ? 1 : 0;
        return count;
    }

    // A key as the window's peer delivers it: to the focused component first, then up its parents.
    bool press (const juce::KeyPress& key) { return window.getPeer()->handleKeyPress (key); }

    void click (juce::Point<int> position)
    {
        auto* peer = window.getPeer();
        const auto now = juce::Time::currentTimeMillis();
        for (const auto& [mods, time] :
             {std::pair{juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), now},
              std::pair{juce::ModifierKeys(), now + 20}})
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time);
    }

    bool closed() const { return box->getPopup() == nullptr; }
    bool waitClosed()
    {
        return pumpUntil ([this] { return closed(); });
    }

    Theme theme;
    juce::Component window;
    std::unique_ptr<ChoiceBox> box = std::make_unique<ChoiceBox>();
    int changes = 0;
    bool openDuringChange = true;
    std::function<void()> onChange;
};

const juce::KeyPress down{juce::KeyPress::downKey};
const juce::KeyPress up{juce::KeyPress::upKey};
const juce::KeyPress right{juce::KeyPress::rightKey};
const juce::KeyPress left{juce::KeyPress::leftKey};
const juce::KeyPress returnKey{juce::KeyPress::returnKey};
const juce::KeyPress space{juce::KeyPress::spaceKey};
const juce::KeyPress escape{juce::KeyPress::escapeKey};

juce::KeyPress withMods (int code, int mods)
{
    return {code, juce::ModifierKeys (mods), 0};
}

// ---- the list's shape ----------------------------------------------------------------------------------

TEST (ChoiceListLayout, SizeFollowsItemCountAndBoxWidth)
{
    struct Case
    {
        const char* what;
        int items;
        int boxWidth;
        int width;
        int height;
        bool scrolls;
    };
    const std::vector<Case> cases{
        {"nine items fit", 9, 150, 210, 336, false},    {"ten items scroll", 10, 150, 210, 360, true},
        {"many items scroll", 30, 300, 300, 360, true}, {"wide box, one item", 1, 300, 300, 48, false},
        {"no items", 0, 150, 210, 12, false},
    };
    for (const auto& c : cases)
    {
        BoxWindow w (c.items, {}, 0, c.boxWidth);
        auto& list = w.open();
        EXPECT_EQ (list.getBounds().withZeroOrigin(), juce::Rectangle<int> (c.width, c.height)) << c.what;
        EXPECT_EQ (list.getViewport().getVerticalScrollBar().isVisible(), c.scrolls) << c.what;
        EXPECT_FALSE (list.getViewport().getHorizontalScrollBar().isVisible()) << c.what;
        EXPECT_EQ (list.getViewport().getViewedComponent()->getHeight(), itemHeight * c.items) << c.what;
        // Buttons keep their height however long the list; the scroll bar gets 14 px right of them.
        for (int i = 0; i < list.getNumButtons(); ++i)
            EXPECT_EQ (list.getButton (i).getBounds(),
                       juce::Rectangle<int> (0, itemHeight * i, c.width - 26, 36))
                << c.what << ", button " << i;
    }
}

TEST (ChoiceListLayout, ShowsInACallOutBoxOfTheTopLevelWindowPointingAtTheBox)
{
    BoxWindow w (3);
    auto& list = w.open();
    auto* callOut = list.getCallOutBox();
    ASSERT_NE (callOut, nullptr);
    EXPECT_EQ (callOut->getParentComponent(), &w.window);
    EXPECT_EQ (list.getParentComponent(), callOut);
    EXPECT_TRUE (callOut->isCurrentlyModal());
    // Below the box, not over it.
    EXPECT_GE (w.window.getLocalArea (&list, list.getLocalBounds()).getY(), w.box->getBottom());
}

TEST (ChoiceListLayout, ButtonsMirrorTheItems)
{
    BoxWindow w (4, {3}, 2);
    auto& list = w.open();
    EXPECT_EQ (list.getTitle(), "Mode choices");
    ASSERT_EQ (list.getNumButtons(), 4);
    const std::vector<bool> enabled{true, true, false, true};
    for (int i = 0; i < 4; ++i)
    {
        auto& button = list.getButton (i);
        EXPECT_EQ (button.getButtonText(), "Item " + juce::String (i + 1));
        EXPECT_EQ (button.getComponentID(), Theme::choiceId);
        EXPECT_EQ (button.isEnabled(), enabled[(std::size_t)i]) << i;
        EXPECT_EQ (button.getToggleState(), i == 1) << i;
        EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), colourAccent);
    }
}

// ---- opening -------------------------------------------------------------------------------------------

TEST (ChoiceBoxOpening, MarksThePopupOpenAndFocusesTheCurrentValueInView)
{
    struct Case
    {
        const char* what;
        int items;
        int selectedId;
        int focused; // -1: no button is chosen for the focus
        int viewY;
    };
    const std::vector<Case> cases{
        {"first item", 20, 1, 0, 0},
        {"item below the fold scrolls up to the bottom edge", 20, 16, 15, 16 * itemHeight - 348},
        {"last item", 20, 20, 19, 20 * itemHeight - 348},
        {"short list", 5, 5, 4, 0},
        {"nothing selected", 20, 0, -1, 0},
    };
    for (const auto& c : cases)
    {
        BoxWindow w (c.items, {}, c.selectedId);
        w.box->showPopup();
        EXPECT_TRUE (w.box->isPopupOpen()) << c.what;
        pump();
        EXPECT_EQ (w.list().getFocusIndex(), c.focused) << c.what;
        if (c.focused >= 0)
        {
            EXPECT_EQ (w.focusedButton(), c.focused) << c.what;
        }
        EXPECT_EQ (w.list().getViewport().getViewPositionY(), c.viewY) << c.what;
    }
}

TEST (ChoiceBoxOpening, OpeningAgainKeepsTheOneList)
{
    BoxWindow w (3, {}, 1);
    auto& first = w.open();
    w.box->showPopup();
    pump();
    EXPECT_EQ (w.box->getPopup(), &first);
    EXPECT_EQ (w.callOutBoxes(), 1);
}

TEST (ChoiceBoxOpening, DisabledBoxDoesNotOpen)
{
    for (const bool parentDisabled : {false, true})
    {
        BoxWindow w (3, {}, 1);
        (parentDisabled ? static_cast<juce::Component&> (w.window) : *w.box).setEnabled (false);
        w.box->showPopup();
        pump();
        EXPECT_FALSE (w.box->isPopupOpen()) << parentDisabled;
        EXPECT_TRUE (w.closed()) << parentDisabled;
        EXPECT_EQ (w.callOutBoxes(), 0) << parentDisabled;
    }
}

TEST (ChoiceBoxOpening, MouseClicksOnTheBoxOpenAndThenOnlyCloseTheList)
{
    BoxWindow w (3, {}, 1);
    const auto boxCentre = w.box->getBounds().getCentre();

    w.click (boxCentre);
    ASSERT_TRUE (pumpUntil ([&] { return w.box->getPopup() != nullptr; }));
    EXPECT_TRUE (w.box->isPopupOpen());
    EXPECT_TRUE (w.box->isPopupActive());

    pump (callOutSettleMs);
    w.click (boxCentre);
    ASSERT_TRUE (w.waitClosed());
    pump (50);
    EXPECT_TRUE (w.closed());
    EXPECT_EQ (w.callOutBoxes(), 0);
    EXPECT_FALSE (w.box->isPopupOpen());
    EXPECT_FALSE (w.box->isPopupActive()) << "JUCE's popup state stays set and blocks the next click";
    EXPECT_EQ (w.changes, 0);

    w.click (boxCentre);
    EXPECT_TRUE (pumpUntil ([&] { return w.box->getPopup() != nullptr; }));
}

// ---- keys on the box -----------------------------------------------------------------------------------

TEST (ChoiceBoxKeys, ArrowsStepToTheNextEnabledItem)
{
    struct Case
    {
        const char* what;
        int selectedId;
        juce::KeyPress key;
        bool used;
        int newId;
    };
    const std::vector<Case> cases{
        {"down skips a disabled item", 2, down, true, 4},
        {"up skips a disabled item", 4, up, true, 2},
        {"right steps like down", 2, right, true, 4},
        {"left steps like up", 4, left, true, 2},
        {"down on the last enabled item", 4, down, true, 4},
        {"up on the first item", 1, up, true, 1},
        {"down with nothing selected takes the first", 0, down, true, 1},
        {"up with nothing selected", 0, up, true, 0},
        {"shift down", 2, withMods (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier), false, 2},
        {"ctrl up", 4, withMods (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier), false, 4},
        {"alt right", 2, withMods (juce::KeyPress::rightKey, juce::ModifierKeys::altModifier), false, 2},
        {"page down", 2, juce::KeyPress (juce::KeyPress::pageDownKey), false, 2},
        {"a letter", 2, juce::KeyPress ('a'), false, 2},
    };
    for (const auto& c : cases)
    {
        BoxWindow w (5, {3, 5}, c.selectedId);
        EXPECT_EQ (w.box->keyPressed (c.key), c.used) << c.what;
        EXPECT_EQ (w.box->getSelectedId(), c.newId) << c.what;
        // The change is reported before keyPressed returns.
        EXPECT_EQ (w.changes, c.newId != c.selectedId ? 1 : 0) << c.what;
        EXPECT_TRUE (w.closed()) << c.what;
    }
}

TEST (ChoiceBoxKeys, ReturnAndSpaceOpenTheList)
{
    struct Case
    {
        const char* what;
        juce::KeyPress key;
        bool opens;
    };
    const std::vector<Case> cases{
        {"return", returnKey, true},
        {"space", space, true},
        {"shift return", withMods (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier), false},
        {"ctrl space", withMods (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier), false},
    };
    for (const auto& c : cases)
    {
        BoxWindow w (3, {}, 2);
        EXPECT_EQ (w.box->keyPressed (c.key), c.opens) << c.what;
        EXPECT_EQ (w.box->isPopupOpen(), c.opens) << c.what;
        pump();
        EXPECT_EQ (w.callOutBoxes(), c.opens ? 1 : 0) << c.what;
        EXPECT_EQ (w.changes, 0) << c.what;
    }
}

// ---- keys in the list ----------------------------------------------------------------------------------

TEST (ChoiceListKeys, UpAndDownMoveTheFocusOverEnabledItems)
{
    struct Case
    {
        const char* what;
        int selectedId;
        juce::KeyPress key;
        bool used;
        int focused;
    };
    // Twelve items, the first, fifth and last disabled.
    const std::vector<Case> cases{
        {"down skips a disabled item", 4, down, true, 5},
        {"up skips a disabled item", 6, up, true, 3},
        {"down at the last enabled item", 11, down, true, 10},
        {"up at the first enabled item", 2, up, true, 1},
        {"right is left to JUCE", 4, right, false, 3},
        {"shift down is left to JUCE", 4,
         withMods (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier), false, 3},
        {"return is the button's", 4, returnKey, false, 3},
    };
    for (const auto& c : cases)
    {
        BoxWindow w (12, {1, 5, 12}, c.selectedId);
        auto& list = w.open();
        EXPECT_EQ (list.keyPressed (c.key), c.used) << c.what;
        EXPECT_EQ (list.getFocusIndex(), c.focused) << c.what;
        EXPECT_EQ (w.focusedButton(), c.focused) << c.what;
        EXPECT_EQ (w.box->getSelectedId(), c.selectedId) << c.what << ": moving the focus is no choice";
    }
}

TEST (ChoiceListKeys, ArrowsFromTheWindowMoveTheFocusEvenWhenTheListScrolls)
{
    BoxWindow w (20, {}, 1);
    auto& list = w.open();
    ASSERT_TRUE (list.getViewport().getVerticalScrollBar().isVisible());

    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE (w.press (down));
    EXPECT_EQ (w.focusedButton(), 12);
    EXPECT_EQ (list.getViewport().getViewPositionY(), 13 * itemHeight - 348);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (w.press (up));
    EXPECT_EQ (w.focusedButton(), 9);
    EXPECT_EQ (list.getViewport().getViewPositionY(), 13 * itemHeight - 348) << "still in view, no scrolling";

    // Return on the focused button chooses its item.
    EXPECT_TRUE (w.press (returnKey));
    ASSERT_TRUE (w.waitClosed());
    EXPECT_EQ (w.box->getSelectedId(), 10);
    EXPECT_EQ (w.changes, 1);
}

// ---- choosing and dismissing ---------------------------------------------------------------------------

TEST (ChoiceBoxChoosing, ClickingAnItemSelectsItAndClosesTheList)
{
    struct Case
    {
        const char* what;
        int clicked;
        int changes;
    };
    const std::vector<Case> cases{
        {"another item", 2, 1},
        {"the selected item: no change", 0, 0},
    };
    for (const auto& c : cases)
    {
        BoxWindow w (4, {}, 1);
        w.open().getButton (c.clicked).triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return !w.box->isPopupOpen(); })) << c.what;
        EXPECT_EQ (w.box->getSelectedId(), c.clicked + 1) << c.what;
        EXPECT_EQ (w.changes, c.changes) << c.what;
        EXPECT_TRUE (w.waitClosed()) << c.what;
        EXPECT_EQ (w.callOutBoxes(), 0) << c.what;
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << c.what;
        EXPECT_EQ (w.changes, c.changes) << c.what;
    }
}

TEST (ChoiceBoxChoosing, ChangeCallbackSeesTheListClosed)
{
    BoxWindow w (4, {}, 1);
    w.open().getButton (3).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return w.changes == 1; }));
    EXPECT_FALSE (w.openDuringChange);
}

TEST (ChoiceBoxChoosing, DisabledItemCannotBeClicked)
{
    BoxWindow w (4, {3}, 1);
    auto& list = w.open();
    list.getButton (2).triggerClick();
    pump (100);
    EXPECT_EQ (w.box->getSelectedId(), 1);
    EXPECT_EQ (w.changes, 0);
    EXPECT_TRUE (w.box->isPopupOpen());
    EXPECT_EQ (w.box->getPopup(), &list);
}

TEST (ChoiceBoxChoosing, EscapeOrAClickOutsideClosesWithoutAChange)
{
    for (const bool useEscape : {true, false})
    {
        BoxWindow w (4, {}, 2);
        w.open();
        pump (callOutSettleMs);
        if (useEscape)
            EXPECT_TRUE (w.press (escape));
        else
            w.click ({590, 10});
        ASSERT_TRUE (w.waitClosed()) << useEscape;
        EXPECT_FALSE (w.box->isPopupOpen()) << useEscape;
        EXPECT_EQ (w.box->getSelectedId(), 2) << useEscape;
        EXPECT_EQ (w.changes, 0) << useEscape;
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << useEscape;
        EXPECT_EQ (w.callOutBoxes(), 0) << useEscape;
    }
}

TEST (ChoiceBoxChoosing, ListOpenedAgainFromTheChangeCallbackSurvivesTheOldListsDismissal)
{
    BoxWindow w (4, {}, 1);
    w.onChange = [&] { w.box->showPopup(); };
    w.open().getButton (2).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return w.changes == 1; }));
    pump (callOutSettleMs);

    ASSERT_NE (w.box->getPopup(), nullptr);
    EXPECT_TRUE (w.box->isPopupOpen());
    EXPECT_EQ (w.callOutBoxes(), 1);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), w.list().getCallOutBox());
    EXPECT_TRUE (w.list().getButton (2).getToggleState());
}

// ---- lifetime ------------------------------------------------------------------------------------------

TEST (ChoiceBoxLifetime, DestroyingTheBoxWithItsListOpenIsSafe)
{
    enum class When
    {
        beforeTheFocusCall,
        whileShown,
        fromTheChangeCallback
    };
    for (const auto when : {When::beforeTheFocusCall, When::whileShown, When::fromTheChangeCallback})
    {
        BoxWindow w (12, {}, 11);
        w.box->showPopup();
        if (when == When::whileShown)
            pump();
        if (when == When::fromTheChangeCallback)
        {
            w.onChange = [&] { w.box.reset(); };
            pump();
            w.list().getButton (2).triggerClick();
            ASSERT_TRUE (pumpUntil ([&] { return w.box == nullptr; }));
        }
        else
            w.box.reset();

        // The deferred focus call and the dismissal callback now find their targets gone.
        pump (callOutSettleMs);
        EXPECT_EQ (w.callOutBoxes(), 0) << static_cast<int> (when);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << static_cast<int> (when);
    }
}

// ---- fillChoiceBox -------------------------------------------------------------------------------------

std::vector<int> itemIds (const juce::ComboBox& box)
{
    std::vector<int> ids;
    for (int i = 0; i < box.getNumItems(); ++i)
        ids.push_back (box.getItemId (i));
    return ids;
}

juce::StringArray itemTexts (const juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));
    return texts;
}

TEST (FillChoiceBox, ItemIdIsValuePlusOne)
{
    ChoiceBox box;
    fillChoiceBox (box, choicesForParam (Param::inputMode, 0));
    EXPECT_EQ (itemIds (box), (std::vector<int>{1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 241}));
    EXPECT_EQ (box.indexOfItemId (4), -1);
    EXPECT_EQ (box.getItemText (3), "1 PPQ");
    EXPECT_EQ (box.getItemText (11), "Sync from another Pulz");
}

TEST (FillChoiceBox, SkipsEmptyTextsAndTheValueMinusOne)
{
    ChoiceBox box;
    fillChoiceBox (box, {{0, "Off"}, {1, ""}, {-1, "Nothing"}, {2, "On"}, {0xA0, "Loud"}});
    EXPECT_EQ (itemIds (box), (std::vector<int>{1, 3, 0xA1}));
    EXPECT_EQ (itemTexts (box), (juce::StringArray{"Off", "On", "Loud"}));
}

TEST (FillChoiceBox, ReplacesTheItemsWithoutNotifying)
{
    struct Counter final : juce::ComboBox::Listener
    {
        void comboBoxChanged (juce::ComboBox*) override { ++calls; }
        int calls = 0;
    };
    ChoiceBox box;
    Counter listener;
    int changes = 0;
    fillChoiceBox (box, choicesFromTexts ({"A", "B", "C"}));
    box.setSelectedId (2, juce::dontSendNotification);
    box.addListener (&listener);
    box.onChange = [&] { ++changes; };

    fillChoiceBox (box, choicesFromTexts ({"X", "Y"}));
    pump (50);

    EXPECT_EQ (itemTexts (box), (juce::StringArray{"X", "Y"}));
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (listener.calls, 0);
    EXPECT_EQ (changes, 0);
    box.removeListener (&listener);
}

} // namespace
} // namespace PulzConfig
