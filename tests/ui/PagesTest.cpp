/*
 * Checks the main window's pages: the order and labels of the parameter bindings, how each control
 * writes the draft and marks a pending change, when controls are disabled, the time-signature,
 * tempo and delay editors, page switching, and the layout geometry at two window sizes. Each test
 * gets a fresh window over the simulated bus from MainComponentFixture, and SetUp waits for its
 * first poll. The tests then drive controls with synchronous notifications and read the results
 * back through getEditState, countPendingChanges and the test access.
 */
#include "MainComponentTestAccess.h"

#include "core/ParamChoices.h"
#include "core/ValueTexts.h"
#include "ui/widgets/Palette.h"

#include <gtest/gtest.h>

using namespace PulzConfig;

namespace
{
// The text colour an edited binding's label must carry, compared as a raw ARGB value.
constexpr juce::uint32 editedColour = 0xffffd6fb;

// Joins gtest's fixture with MainComponentFixture, so every test builds its own window and the
// fixture's destructor tears it down with its temporary files.
class PagesTest : public ::testing::Test, public MainComponentFixture
{
protected:
    void SetUp() override
    {
        create();
        // A fatal failure here makes gtest skip the test body, so no test runs before the
        // constructor's first poll has been handled.
        ASSERT_TRUE (finishPoll());
    }

    // Finds a binding by linear search. When no binding matches, it records a non-fatal failure
    // and returns the first binding, so the caller still has a reference to work on.
    const ControlBinding& binding (ParamId id)
    {
        for (const auto& b : access->bindings())
            if (b.paramId == id)
                return b;
        ADD_FAILURE() << "no binding for " << id;
        return access->bindings().front();
    }

    // Reads the parameter from the draft image, not from the control, so the tests check what an
    // edit actually stored.
    int draftValue (ParamId id) { return SettingsImage::get (main->getEditState().draft, id); }
};

// ---------------------------------------------------------------------------------------------------------
// Bindings

struct BindingCase
{
    ParamId id;
    const char* label;
};

// The expected bindings in window order. The two "Level" entries can only be told apart by their
// position and id.
const BindingCase bindingTable[] {
    { 0x14FF, "Reset on play" },   { 0x0A7F, "Tap count-off" },    { 0x06FF, "Auto-play" },
    { 0x00FF, "1   Downbeat" },    { 0x020F, "Downbeat volume" },  { 0x013F, "2   Other beats" },
    { 0x030F, "Other beats volume" }, { 0x0140, "3   Eighth notes" }, { 0x02F0, "Level" },
    { 0x0180, "4   Sixteenth notes" }, { 0x03F0, "Level" },        { 0x13FF, "Mute mode" },
    { 0x05FF, "INPUT mode" },      { 0x17FF, "Clock mode" },       { 0x18FF, "Out 2 speed" },
    { 0x07FF, "Mode" },            { 0x08FF, "Tip / Out 1" },      { 0x09FF, "Ring / Out 2" },
    { 0x10FF, "Pedal 1 / Tip" },   { 0x11FF, "Pedal 2 / Ring" },   { 0x12FF, "Pedal type" },
    { 0x15FF, "Left Button (1)" }, { 0x16FF, "Right Button (2)" }, { 0x0CFF, "Display brightness" },
    { 0x0BFF, "TAP LED" },         { 0x0A80, "Main display" },
};

TEST_F (PagesTest, TheTwentySixBindingsStandInOrder)
{
    const auto& bindings = access->bindings();
    ASSERT_EQ (bindings.size(), std::size (bindingTable));
    for (size_t i = 0; i < bindings.size(); ++i)
    {
        EXPECT_EQ (bindings[i].paramId, bindingTable[i].id) << "binding " << i + 1;
        EXPECT_EQ (bindings[i].label->getName(), bindingTable[i].label) << "binding " << i + 1;
        // Each binding has exactly one of a choice box or a slider. The two null tests must
        // differ.
        EXPECT_NE (bindings[i].choiceBox == nullptr, bindings[i].slider == nullptr) << "binding " << i + 1;
    }
}

// Each binding, set to another valid value by the user, writes exactly that value into the draft, shows the
// value's text, marks its label and counts one pending change; setting it back clears both.
TEST_F (PagesTest, EveryBindingWritesItsParameterAndMarksTheEdit)
{
    for (const auto& b : access->bindings())
    {
        SCOPED_TRACE (b.label->getName());
        const auto id = b.paramId;
        const auto original = draftValue (id);
        auto other = original;

        if (b.choiceBox != nullptr)
        {
            // Keeps the last listed choice that differs from the original and passes the validity
            // check. If no such choice exists, other stays equal to original and the ASSERT_NE
            // below stops the test.
            for (const auto& choice : choicesForParam (id, 16))
                if (choice.value != original && isValidParamValue (16, id, choice.value))
                    other = choice.value;
            // Box ids are the value plus one, because id 0 means no selection in a juce::ComboBox.
            b.choiceBox->setSelectedId (other + 1, juce::sendNotificationSync);
            EXPECT_EQ (b.choiceBox->getText(), describeParamValue (id, main->getEditState().draft, 16));
        }
        else
        {
            // Brightness position 800 stores 7, and any volume slider at 0 stores 9 (shown as
            // "Off"). The restore below inverts this: a brightness of 3 goes back to position 400.
            const double position = id == Param::brightness ? 800.0 : 0.0;
            b.slider->setValue (position, juce::sendNotificationSync);
            other = id == Param::brightness ? 7 : 9;
        }

        ASSERT_NE (other, original);
        EXPECT_EQ (draftValue (id), other);
        EXPECT_EQ (b.label->getText(), b.label->getName() + " *");
        EXPECT_EQ (b.label->findColour (juce::Label::textColourId).getARGB(), editedColour);
        // Only the one edited parameter differs from the baseline, so the count must be exactly
        // one.
        EXPECT_EQ (main->countPendingChanges(), 1);

        if (b.choiceBox != nullptr)
            b.choiceBox->setSelectedId (original + 1, juce::sendNotificationSync);
        else
            b.slider->setValue (id == Param::brightness ? original * 100 + 100 : volumeToSlider (original),
                                juce::sendNotificationSync);
        EXPECT_EQ (draftValue (id), original);
        EXPECT_EQ (b.label->getText(), b.label->getName());
        EXPECT_EQ (main->countPendingChanges(), 0);
    }
}

TEST_F (PagesTest, SyncSenderChoiceWritesTheSyncValue)
{
    // Id 241 selects stored value 240 by the value-plus-one rule.
    binding (Param::downbeatSound).choiceBox->setSelectedId (241, juce::sendNotificationSync);
    EXPECT_EQ (main->getEditState().draft.bytes[0], 240);
    EXPECT_FALSE (binding (Param::otherBeatsSound).choiceBox->isEnabled()) << "the other clicks give way to sync";
}

TEST_F (PagesTest, VolumeSliderShowsOffAndReadsIt)
{
    auto& slider = *binding (Param::downbeatVolume).slider;
    slider.setValue (0.0, juce::sendNotificationSync);
    // Slider position 0 is stored as 9, not 0.
    EXPECT_EQ (draftValue (Param::downbeatVolume), 9);
    EXPECT_EQ (slider.getTextFromValue (0.0), "Off");
    // The text parser accepts "off" in lower case as well.
    EXPECT_EQ (slider.getValueFromText ("off"), 0.0);
    EXPECT_EQ (slider.getValueFromText ("7"), 7.0);
}

TEST_F (PagesTest, ControlsAreDisabledWhileBusyAndWhileTheDraftCannotBeEdited)
{
    auto& box = *binding (Param::muteMode).choiceBox;
    ASSERT_TRUE (box.isEnabled());

    access->setBusy (true);
    // Enabled states change only when refreshControls runs; setting the flag alone does not update
    // the controls.
    main->refreshControls();
    EXPECT_FALSE (box.isEnabled());
    EXPECT_FALSE (access->beatsBox().isEnabled());
    main->setDraftValue (Param::muteMode, 2);
    // The fresh simulated draft holds 0 here, so an accepted edit would show as 2.
    EXPECT_EQ (draftValue (Param::muteMode), 0) << "no edit while busy";
    // Busy is cleared first so that only the read-error flag blocks the edits below.
    access->setBusy (false);

    access->setBaselineReadErrorFlag (true);
    main->refreshControls();
    EXPECT_FALSE (box.isEnabled());
    // With an unreadable baseline the box shows no selection and the tempo shows "--" instead of
    // stale values.
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (access->tempoEditor().getText(), "--");
    main->setDraftValue (Param::muteMode, 2);
    EXPECT_EQ (draftValue (Param::muteMode), 0) << "no edit of a draft that cannot be edited";
}

TEST_F (PagesTest, StoredValueWithoutAChoiceIsShownAsSuch)
{
    // Writes 9 straight into the draft, bypassing the choice box, to show a stored value that no
    // choice offers.
    SettingsImage::set (main->editDraft().draft, Param::tapLed, 9);
    main->refreshControls();
    EXPECT_EQ (binding (Param::tapLed).choiceBox->getSelectedId(), 0);
    EXPECT_EQ (binding (Param::tapLed).choiceBox->getText(), "Stored value 9");
}

// ---------------------------------------------------------------------------------------------------------
// Time signature, tempo and delay

TEST_F (PagesTest, TimeSignatureBoxesOnlyAcceptValidCombinations)
{
    auto& beats = access->beatsBox();
    auto& unit = access->unitBox();
    beats.setSelectedId (6, juce::sendNotificationSync);
    unit.setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (formatTimeSignature (draftValue (Param::timeSignature)), "6/8");
    // Items are queried by id. With unit 8 selected, numerator 5 is offered as disabled.
    EXPECT_FALSE (beats.isItemEnabled (5)) << "odd numerators are not offered over 8";
    EXPECT_FALSE (unit.isItemEnabled (16)) << "6 is no multiple of 4";

    unit.setSelectedId (16, juce::sendNotificationSync);
    // The refused unit leaves the draft at 6/8. The next step expects 8/16, so the box keeps
    // showing 16 and pairs it with the new numerator.
    EXPECT_EQ (formatTimeSignature (draftValue (Param::timeSignature)), "6/8") << "6/16 is refused";
    beats.setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (formatTimeSignature (draftValue (Param::timeSignature)), "8/16");
}

TEST_F (PagesTest, DelaySliderNeedsAConnectedDeviceWithTheDelay)
{
    // The fixture connects no device that reports a delay, so moving the slider must neither set
    // the draft delay nor count a change.
    access->delaySlider().setValue (12.5, juce::sendNotificationSync);
    EXPECT_FALSE (main->getDraftDelay().present);
    EXPECT_EQ (main->countPendingChanges(), 0);
}

TEST_F (PagesTest, TypedTempoIsCommittedOnReturn)
{
    auto& editor = access->tempoEditor();
    editor.setText ("133.5", true);
    // Without this pump the change from setText would not reach the window, and the pending count
    // would still be 0.
    TestSupport::pump(); // the editor reports a change from the message loop
    EXPECT_EQ (main->countPendingChanges(), 1) << "the typed text counts while it is typed";
    // Committing parses the text into the draft and rewrites the editor with two decimals: 133.5
    // becomes "133.50".
    main->commitTempoText();
    EXPECT_EQ (formatTempo (draftValue (Param::tempo)), "133.50");
    EXPECT_TRUE (main->getEditState().tempoChanged);
    EXPECT_EQ (editor.getText(), "133.50");
}

// ---------------------------------------------------------------------------------------------------------
// Pages and layout

TEST_F (PagesTest, ShowPageSwitchesCardsTextsAndTabs)
{
    struct PageCase
    {
        int page;
        const char* title;
        size_t cards;
    };
    // Each page's title and card count. Page 1 is the only one with sub-page buttons.
    for (const auto& c : { PageCase { 0, "Tempo & time signature", 3 }, PageCase { 1, "Metronome", 2 },
                           PageCase { 2, "Sync & MIDI", 4 }, PageCase { 3, "Pedals & buttons", 2 },
                           PageCase { 4, "Tempo presets", 2 }, PageCase { 5, "Device", 4 } })
    {
        main->showPage (c.page);
        EXPECT_EQ (access->pageTitleLabel().getText(), c.title);
        EXPECT_EQ ((size_t) access->pageContent().getNumChildComponents(), c.cards);
        for (int t = 0; t < 6; ++t)
            EXPECT_EQ (access->tab (t).getToggleState(), t == c.page);
        EXPECT_EQ (access->subPageButton (0).isVisible(), c.page == 1);
    }
    // Custom-sound mode replaces the page description.
    main->setCustomSoundMode (true);
    EXPECT_EQ (access->pageDescriptionLabel().getText(), "Prepare custom sounds with or without a connected Pulz.");
}

TEST_F (PagesTest, LayoutAt1100By755)
{
    access->upgradeButton().setVisible (true);
    main->resized();
    // The right edge 934 + 150 = 1084 leaves a 16 px margin inside the 1100 px width. The status
    // bar ends at 722 + 28 = 750.
    EXPECT_EQ (access->upgradeButton().getBounds(), juce::Rectangle<int> (934, 18, 150, 36));
    EXPECT_EQ (access->deviceLabel().getBounds(), juce::Rectangle<int> (591, 0, 336, 72));
    EXPECT_EQ (access->statusLabel().getBounds(), juce::Rectangle<int> (16, 722, 1068, 28));
    EXPECT_EQ (access->pendingLabel().getY(), 678);
    EXPECT_EQ (access->applyButton().getBounds(), juce::Rectangle<int> (942, 683, 142, 34));
    EXPECT_EQ (access->loadButton().getBounds(), juce::Rectangle<int> (715, 683, 220, 34));
    EXPECT_EQ (access->pageTitleLabel().getY(), 117) << "no notice: the title moves up";
    EXPECT_EQ (access->tab (0).getBounds().getY(), 77);
    EXPECT_EQ (access->tab (0).getHeight(), 35);

    access->upgradeButton().setVisible (false);
    main->resized();
    // With the upgrade button hidden, the device label extends to 7 px short of the right margin.
    EXPECT_EQ (access->deviceLabel().getRight(), 1084 - 7);

    access->headerLabel().setText ("notice", juce::dontSendNotification);
    main->resized();
    // A non-empty header notice pushes the title down by 28 px, from 117 to 145.
    EXPECT_EQ (access->pageTitleLabel().getY(), 145);
    EXPECT_EQ (access->statusLabel().getY(), 722) << "the footer stays where it is";
}

TEST_F (PagesTest, LayoutAt1900By1500AndCardArrangements)
{
    main->setSize (1900, 1500);
    EXPECT_EQ (access->statusLabel().getBounds(), juce::Rectangle<int> (16, 1467, 1868, 28));
    // The viewport spans 1868 px between the 16 px margins, like the status bar, and ends 16 px
    // above the footer at 1423.
    EXPECT_EQ (access->pageViewport().getBounds(), juce::Rectangle<int> (16, 191, 1868, 1232));

    // A width of 1032 leaves a 1000 px viewport after the two 16 px margins.
    main->setSize (1032 + access->pageViewport().getScrollBarThickness() * 0, 755);
    main->showPage (2);
    const auto m = access->pageViewport().getWidth();
    ASSERT_EQ (m, 1000);
    const auto& sync = access->cards (2);
    // The three checked cards split 1000 px with 12 px gaps: 325 + 12 = 337, 337 + 325 + 12 = 674,
    // and 674 + 326 = 1000.
    EXPECT_EQ (sync[0]->getBounds().getWidth(), 325);
    EXPECT_EQ (sync[1]->getX(), 337);
    EXPECT_EQ (sync[2]->getX(), 674);
    EXPECT_EQ (sync[2]->getWidth(), 326);

    main->showPage (0);
    const auto& tempo = access->cards (0);
    // The first two cards fill one row (524 + 12 + 464 = 1000). The 430 px third card is centred
    // below them: (1000 - 430) / 2 = 285.
    EXPECT_EQ (tempo[0]->getWidth(), 524);
    EXPECT_EQ (tempo[1]->getX(), 536);
    EXPECT_EQ (tempo[1]->getWidth(), 464);
    EXPECT_EQ (tempo[2]->getX(), 285);
    EXPECT_EQ (tempo[2]->getWidth(), 430);
}

// Both labels of the MIDI Out 2 delay row stand in the "MIDI outputs" card and read as its own labels do.
TEST_F (PagesTest, TheDelayRowLabelsAreDrawnAsCardLabels)
{
    // The second card on page 2 holds the MIDI outputs, which the delay row must share.
    auto& outputs = *access->cards (2)[1];
    juce::Label* noteLabel = nullptr;
    // Finds the card's own note label by its text, so it can be compared with the delay row label.
    for (auto* child : outputs.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child);
            label != nullptr && label->getText() == "MIDI Out 1 runs at normal speed.")
            noteLabel = label;
    ASSERT_NE (noteLabel, nullptr);
    ASSERT_EQ (access->delayRowLabel().getParentComponent(), &outputs);

    for (auto* label : { noteLabel, &access->delayRowLabel() })
    {
        SCOPED_TRACE (label->getText());
        EXPECT_EQ (label->findColour (juce::Label::textColourId), colourText);
        // A minimum horizontal scale of 1.0 means neither label squeezes its text to fit.
        EXPECT_FLOAT_EQ (label->getMinimumHorizontalScale(), 1.0f);
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 16.0f);
    }
}

TEST_F (PagesTest, LevelLabelsStandInNoRowAndTheDelayRowStartsHidden)
{
    // These labels have empty bounds because the layout gives them no row of their own.
    for (auto id : { Param::eighthLevel, Param::sixteenthLevel, Param::downbeatVolume })
        EXPECT_TRUE (binding (id).label->getBounds().isEmpty());
    // With no device reporting the delay, both parts of the delay row stay hidden.
    EXPECT_FALSE (access->delaySlider().isVisible());
    EXPECT_FALSE (access->delayRowLabel().isVisible());
}

} // namespace
