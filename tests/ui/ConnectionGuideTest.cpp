/*
 * Tests the sync page's connection guide. A "Connection guide" button on the page's last card
 * opens a modal dialog whose content is a Card holding a diagram, a label and a Close button at
 * fixed sizes. Helpers find the showing dialog among the desktop's top-level components by its
 * title, and find direct children of a component by type or button text. TearDown dismisses any
 * guide left open, so the next test starts without one.
 */
#include "MainComponentTestAccess.h"

#include <gtest/gtest.h>

using namespace PulzConfig;

namespace
{
// Index of the sync page, used for both showPage and cards.
constexpr int syncPage = 2;
const juce::String guideTitle = "Pulz connection guide";

// Scans the desktop's top-level components and returns null when no showing dialog has the guide's
// title, which is how tests detect that the guide closed.
juce::DialogWindow* findGuide()
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
            if (dialog->getName() == guideTitle && dialog->isShowing())
                return dialog;
    return nullptr;
}

// Searches direct children only and returns the first match.
template <typename ComponentType> ComponentType* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<ComponentType*> (child))
            return found;
    return nullptr;
}

juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

class ConnectionGuideTest : public ::testing::Test, public MainComponentFixture
{
protected:
    // An ASSERT failure in finishPoll ends SetUp before the page is shown.
    void SetUp() override
    {
        create();
        ASSERT_TRUE (finishPoll());
        main->showPage (syncPage);
    }

    void TearDown() override
    {
        if (auto* dialog = findGuide())
            dialog->exitModalState (0);
        // Waits until the dialog is gone, so it is not still on screen when the fixture is torn
        // down.
        TestSupport::pumpUntil ([] { return findGuide() == nullptr; });
    }

    // Clicks the page's "Connection guide" button and waits for the dialog.
    juce::DialogWindow* openGuide()
    {
        // The button is searched for only among the children of the sync page's last card.
        auto* button = findButton (*access->cards (syncPage).back(), "Connection guide");
        if (button == nullptr)
            return nullptr;
        button->triggerClick();
        juce::DialogWindow* dialog = nullptr;
        // The predicate stores the dialog it found; dialog stays null if the wait times out.
        TestSupport::pumpUntil ([&dialog] { return (dialog = findGuide()) != nullptr; });
        return dialog;
    }
};

TEST_F (ConnectionGuideTest, ButtonOpensTheGuideCardAndCloseEndsIt)
{
    auto* dialog = openGuide();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isCurrentlyModal());

    auto* card = dynamic_cast<Card*> (dialog->getContentComponent());
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (card->getTitle(), "Connect two Pulzes");
    EXPECT_EQ (card->getWidth(), 620);
    EXPECT_EQ (card->getHeight(), 359);

    auto* diagram = findChild<Diagram> (*card);
    auto* text = findChild<juce::Label> (*card);
    auto* close = findButton (*card, "Close");
    ASSERT_TRUE (diagram != nullptr && text != nullptr && close != nullptr);
    EXPECT_EQ (diagram->getHeight(), 215);
    EXPECT_EQ (text->getHeight(), 44);
    EXPECT_EQ (close->getHeight(), 36);
    EXPECT_EQ (
        text->getText(),
        "Set the leading Pulz's AUDIO switch to Line Out. Either device can be a Pulz II or Quartavel.");

    close->triggerClick();
    EXPECT_TRUE (TestSupport::pumpUntil ([] { return findGuide() == nullptr; }));
    EXPECT_EQ (main->countPendingChanges(), 0) << "the guide changes no setting";

    EXPECT_NE (openGuide(), nullptr) << "a second guide opens after the first";
}

TEST_F (ConnectionGuideTest, LateCloseClickAfterTheDialogIsGoneDoesNothing)
{
    auto* dialog = openGuide();
    ASSERT_NE (dialog, nullptr);
    auto* close = findButton (*dialog->getContentComponent(), "Close");
    ASSERT_NE (close, nullptr);
    // Copies the handler so it can be called after the dialog and its button are gone.
    const auto lateClick = close->onClick;

    dialog->exitModalState (0); // as Escape does
    ASSERT_TRUE (TestSupport::pumpUntil ([] { return findGuide() == nullptr; }));
    // Calling the stale handler must neither reopen the guide nor touch the destroyed dialog.
    lateClick();
    TestSupport::pump();
    EXPECT_EQ (findGuide(), nullptr);
}

} // namespace
