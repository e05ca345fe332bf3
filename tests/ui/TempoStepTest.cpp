/*
 * Tests the tempo card's two step widgets through the main component fixture: where they sit
 * beside the tempo editor, how each press changes the draft tempo and the editor text, and how
 * pending typed text is committed or rejected before a step. A further test shows the busy state
 * disabling the steps. Each test starts from a freshly created main component whose first poll has
 * finished. Buttons are found by the widget's sign and the button's name, then clicked, and the
 * message loop is pumped so the step has been applied before any check.
 */
#include "MainComponentTestAccess.h"

#include "core/ValueTexts.h"
#include "ui/widgets/TempoSteps.h"

#include <gtest/gtest.h>

#include <vector>

using namespace PulzConfig;
using TestSupport::findAlert;
using TestSupport::pressAlertButton;

namespace
{
// slower and faster choose the widget; big and small are the component names of the two buttons
// inside each widget.
constexpr int slower = TempoSteps::slower;
constexpr int faster = TempoSteps::faster;
const char* const big = "tempo-step";
const char* const small = "tempo-fine";

class TempoStepTest : public ::testing::Test, public MainComponentFixture
{
protected:
    void SetUp() override
    {
        create();
        // An assertion in SetUp stops the test if the first poll never finishes, so no test runs
        // against a half-initialised component.
        ASSERT_TRUE (finishPoll());
    }

    // The two step widgets of the tempo card, slower first.
    std::vector<TempoSteps*> stepWidgets()
    {
        std::vector<TempoSteps*> found;
        // Only the first card returned for page 0 is searched, and the children come back in the
        // order the card holds them.
        for (auto* child : access->cards (0).front()->getChildren())
            if (auto* steps = dynamic_cast<TempoSteps*> (child))
                found.push_back (steps);
        return found;
    }

    juce::TextButton& button (int sign, const char* name)
    {
        // A negative sign picks index 0, the slower widget; any other sign picks index 1.
        auto* steps = stepWidgets()[sign < 0 ? 0 : 1];
        for (auto* child : steps->getChildren())
            if (child->getName() == name)
                return *dynamic_cast<juce::TextButton*> (child);
        // A reference must still be returned after the failure is recorded, so the first child is
        // handed back to let the test go on.
        ADD_FAILURE() << "no button " << name;
        return *dynamic_cast<juce::TextButton*> (steps->getChildren().getFirst());
    }

    void click (int sign, const char* name)
    {
        button (sign, name).triggerClick();
        // triggerClick delivers the click through the message loop, so pumping is needed before
        // the draft reflects it.
        TestSupport::pump();
    }

    void type (const juce::String& text)
    {
        access->tempoEditor().setText (text, true);
        // Sending the change notification lets the component see the edit; the wait ends once
        // tempoTyped reports true.
        ASSERT_TRUE (TestSupport::pumpUntil ([this] { return access->tempoTyped(); }));
    }

    // Reads the raw tempo field of the draft image; formatTempo turns that value into display
    // text.
    std::int32_t draftTempo() const { return SettingsImage::get (main->getEditState().draft, Param::tempo); }
};

TEST_F (TempoStepTest, TheTempoCardHoldsASlowerAndAFasterPair)
{
    const auto steps = stepWidgets();
    ASSERT_EQ (steps.size(), 2u);
    EXPECT_EQ (button (slower, big).getButtonText(), "-");
    EXPECT_EQ (button (faster, big).getButtonText(), "+");
    // The editor, the slower pair and the faster pair run left to right without overlapping.
    EXPECT_LT (access->tempoEditor().getRight(), steps[0]->getX());
    EXPECT_LT (steps[0]->getRight(), steps[1]->getX());
    EXPECT_EQ (steps[0]->getY(), access->tempoEditor().getY()) << "both stand in the editor's row";
    EXPECT_EQ (steps[0]->getHeight(), 112);
}

TEST_F (TempoStepTest, StepsAreAddedToTheDraftTempoWithinItsRange)
{
    struct Case
    {
        const char* what;
        std::int32_t start; // hundredths of a BPM
        int sign;
        const char* name;
        std::int32_t word;
        const char* text;
    };
    // Each case sets a start, presses one button once and checks both the stored word and the
    // text. The range is clamped: 399.99 plus one BPM stops at 400.00 rather than 400.99, and
    // 30.05 minus one BPM stops at 30.00. 120.99 plus 0.01 carries to 121.00.
    const std::vector<Case> cases{
        {"400.00, small +", 40000, faster, small, 0x0190, "400.00"},
        {"400.00, big +", 40000, faster, big, 0x0190, "400.00"},
        {"399.99, big + stops at the top", 39999, faster, big, 0x0190, "400.00"},
        {"30.05, big - stops at the bottom", 3005, slower, big, 0x001E, "30.00"},
        {"30.00, small -", 3000, slower, small, 0x001E, "30.00"},
        {"120.00, small +", 12000, faster, small, 0x0278, "120.01"},
        {"120.99, small + carries into the whole BPM", 12099, faster, small, 0x0079, "121.00"},
        {"120.00, big -", 12000, slower, big, 0x0077, "119.00"},
    };
    for (const auto& c : cases)
    {
        // The start goes through encodeTempo, so the draft holds the same encoding that draftTempo
        // reads back.
        main->setDraftValue (Param::tempo, encodeTempo (c.start));
        click (c.sign, c.name);
        EXPECT_EQ (draftTempo(), c.word) << c.what;
        EXPECT_EQ (access->tempoEditor().getText(), c.text) << c.what;
    }
    // Checked once after all cases, since every case's step goes through the same path.
    EXPECT_TRUE (main->getEditState().tempoChanged);
}

TEST_F (TempoStepTest, TypedTempoIsCommittedBeforeTheStep)
{
    // The typed "150.5" is committed first as 150.50; one BPM is then added, giving 151.50.
    type ("150.5");
    click (faster, big);
    EXPECT_EQ (formatTempo (draftTempo()), "151.50");
    EXPECT_EQ (access->tempoEditor().getText(), "151.50");
    EXPECT_FALSE (access->tempoTyped());
}

TEST_F (TempoStepTest, InvalidTypedTempoIsResetAndTheStepStartsFromTheDraft)
{
    // 401 lies above the 400.00 top, so the text is rejected; the step then starts from the
    // draft's 120.00 and gives 120.01.
    type ("401");
    click (faster, small);
    EXPECT_NE (findAlert ("Check the tempo"), nullptr);
    EXPECT_EQ (draftTempo(), 0x0278);
    EXPECT_EQ (access->tempoEditor().getText(), "120.01");
    EXPECT_FALSE (access->tempoTyped());
    // Dismisses the alert so it is not left open; the call is true only if the alert was found and
    // its button pressed.
    EXPECT_TRUE (pressAlertButton ("Check the tempo", "OK"));
}

TEST_F (TempoStepTest, StepsFollowTheDraftEditingRule)
{
    // refreshControls has to run after setBusy for the widgets' enabled state to change.
    access->setBusy (true);
    main->refreshControls();
    for (auto* steps : stepWidgets())
        EXPECT_FALSE (steps->isEnabled());
    click (faster, big);
    button (faster, small).onClick(); // even a click that got through leaves the draft alone
    // Neither the disabled click nor the direct onClick moved the draft from its starting value.
    EXPECT_EQ (draftTempo(), 0x0078);

    access->setBusy (false);
    main->refreshControls();
    for (auto* steps : stepWidgets())
        EXPECT_TRUE (steps->isEnabled());
    // Once the widgets are enabled again, the same big step takes the draft from 120.00 to 121.00.
    click (faster, big);
    EXPECT_EQ (formatTempo (draftTempo()), "121.00");
}

} // namespace
