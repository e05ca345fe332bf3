/*
 * Tests for the preset page of the main component, driven through a test-access wrapper that
 * reaches its list, form, buttons and flags. Each test starts from a freshly created component
 * whose first poll has finished. Tests seed a draft settings image with packed presets, select
 * rows, fill the form, then call save, load, move, delete, key, tempo and sync-role actions. They
 * check the draft bytes, the edit-state flags, row names, painted pixels, enabled controls and
 * status text. Actions that ask first are answered through findAlert and pressAlertButton, so the
 * draft changes only after a dialog button is pressed.
 */
#include "MainComponentTestAccess.h"

#include "core/DeviceType.h"
#include "core/ParamChoices.h"
#include "core/ValueTexts.h"
#include "ui/widgets/Palette.h"

#include <gtest/gtest.h>

#include <vector>

using namespace PulzConfig;
using TestSupport::findAlert;
using TestSupport::pressAlertButton;

namespace
{
// Page index passed to showPage; the key tests need this page shown, because Up and Down are
// refused on any other page.
constexpr int presetsPage = 4;
constexpr int currentPresetByte = SettingsImage::currentPresetByte;
// Value stored in the current-preset byte when no preset is current; tests compare against it
// after deleting or moving.
constexpr std::uint8_t none = SettingsImage::noPreset;

// Packs a preset into one 32-bit value, with the encoded tempo in the low 16 bits and the encoded
// time signature shifted into the upper half. Shift binds tighter than the OR, so only the
// signature moves. Moving tests later recover the tempo with value & 0xFFFF.
std::int32_t preset (int hundredths, int numerator, int unit)
{
    return encodeTempo (hundredths) | encodeTimeSignature (numerator, unit) << 16;
}

// Four distinct presets that differ in both tempo and signature, so any swap, overwrite or shift
// of slots shows up as a changed value. p120in4 carries the tempo that the tests treat as the
// baseline tempo.
const std::int32_t p100in3 = preset (10000, 3, 4);
const std::int32_t p140in6 = preset (14000, 6, 8);
const std::int32_t p96in5 = preset (9600, 5, 4);
const std::int32_t p120in4 = preset (12000, 4, 4);

// Builds count distinct 4/4 presets whose tempos rise by 1 BPM per slot. For example, count 3
// gives 6000, 6100 and 6200 hundredths. A count of 0 gives an empty list.
std::vector<std::int32_t> presetsOf (int count)
{
    std::vector<std::int32_t> list;
    for (int i = 0; i < count; ++i)
        list.push_back (preset (6000 + 100 * i, 4, 4));
    return list;
}

// Fixture that joins gtest with MainComponentFixture, which supplies the main component and the
// access wrapper used by every test.
class PresetEditingTest : public ::testing::Test, public MainComponentFixture
{
protected:
    // Creates the component and requires the first poll to finish before any test runs. If the
    // time-signature box is still empty, it is filled from timeSignatureChoices with id value + 1,
    // because a JUCE ComboBox id of 0 means "nothing selected". For that reason, tests select
    // encodeTimeSignature (n, u) + 1, and id 0 stands for no choice.
    void SetUp() override
    {
        create();
        ASSERT_TRUE (finishPoll());
        auto& box = access->presetTimeSignatureBox();
        if (box.getNumItems() == 0)
            for (const auto& choice : timeSignatureChoices())
                box.addItem (choice.text, choice.value + 1);
    }

    // Makes these presets the starting point of both the draft and the baseline, as a load would.
    void usePresets (const std::vector<std::int32_t>& presets, std::uint8_t current = none)
    {
        // Starts from the current baseline device but resets its image to pulz2 factory defaults,
        // so presets from an earlier case do not carry over. It then writes the given presets into
        // slots 0 to size - 1 and sets the current-preset byte before handing the result to
        // replaceDraft.
        auto source = main->getBaselineDevice();
        source.image = factoryDefaults (DeviceType::pulz2);
        for (int i = 0; i < (int) presets.size(); ++i)
            SettingsImage::set (source.image, Param::preset (i), presets[(size_t) i]);
        source.image.bytes[currentPresetByte] = current;
        main->replaceDraft (source);
    }

    // Keeps the baseline's image but flags a read error. The tests then expect zero rows, disabled
    // form controls and a draft that no action may change.
    void useUnreadableDevice()
    {
        auto source = main->getBaselineDevice();
        source.readError = true;
        main->replaceDraft (source);
    }

    // Selects through the list itself, so the component's selection handling runs; tests rely on
    // this to reload the form and clear its edited flag.
    void selectRow (int row) { access->presetList().selectRow (row); }

    // Fills the preset form as the user would; the form's own handlers mark it edited.
    void fillForm (const juce::String& tempo, int timeSignatureId)
    {
        // Neither setter notifies listeners (setText with false, setSelectedId with
        // dontSendNotification), so the edited flag is set directly afterwards.
        access->presetTempoEditor().setText (tempo, false);
        access->presetTimeSignatureBox().setSelectedId (timeSignatureId, juce::dontSendNotification);
        access->setPresetFormEdited (true);
    }

    const SettingsImage& draft() const { return main->getEditState().draft; }
    const EditState& state() const { return main->getEditState(); }
    // Reads slot row from the draft as one packed preset value, in the same layout that preset()
    // builds.
    std::int32_t presetAt (int row) const { return SettingsImage::get (draft(), Param::preset (row)); }
    std::int32_t draftTempo() const { return SettingsImage::get (draft(), Param::tempo); }
    // Reads the raw current-preset byte, which may be a slot index or the none marker.
    int currentPreset() const { return draft().bytes[currentPresetByte]; }

    // The buttons in the order save, delete, up, down, load.
    std::vector<bool> presetButtonStates()
    {
        return { access->savePresetButton().isEnabled(), access->deletePresetButton().isEnabled(),
                 access->moveUpButton().isEnabled(), access->moveDownButton().isEnabled(),
                 access->loadPresetButton().isEnabled() };
    }
};

// ---------------------------------------------------------------------------------------------------------
// The list's rows, count line and names

TEST_F (PresetEditingTest, StartupDraftShowsOneEmptyRowAndOnlyTheFormToFill)
{
    // With no presets, the only row is the next empty slot and the form offers the default tempo
    // and signature. Only Save is enabled, since there is nothing to delete, move or load.
    EXPECT_EQ (access->presetRows(), 1);
    EXPECT_EQ (access->presetRowName (0), "Slot 01   |   Empty");
    EXPECT_EQ (access->presetCountLabel().getText(), "0 of 50 presets  |  Next empty slot: 1");
    EXPECT_EQ (access->presetList().getSelectedRow(), 0);
    EXPECT_EQ (access->presetTempoEditor().getText(), "120.00");
    EXPECT_EQ (access->presetTimeSignatureBox().getSelectedId(), 0x24);
    EXPECT_TRUE (access->presetTempoEditor().isEnabled());
    EXPECT_TRUE (access->presetTimeSignatureBox().isEnabled());
    EXPECT_EQ (presetButtonStates(), (std::vector<bool> { true, false, false, false, false }));
}

// Rows are the used presets plus one row for the next empty slot. At 50 used the list is full, so
// there is no extra row and the count line changes. For example, 12 used gives 13 rows and next
// empty slot 13.
TEST_F (PresetEditingTest, RowsAndCountLineFollowTheUsedPresets)
{
    struct Case
    {
        int used;
        int rows;
        const char* countLine;
    };
    const Case cases[] {
        { 1, 2, "1 of 50 presets  |  Next empty slot: 2" },
        { 12, 13, "12 of 50 presets  |  Next empty slot: 13" },
        { 49, 50, "49 of 50 presets  |  Next empty slot: 50" },
        { 50, 50, "50 of 50 presets  |  List full" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.used);
        usePresets (presetsOf (c.used));
        EXPECT_EQ (access->presetRows(), c.rows);
        EXPECT_EQ (access->presetCountLabel().getText(), c.countLine);
    }
}

// Even with two presets and row 1 selected beforehand, an unreadable device leaves no rows. The
// row name for slot 1 then reports no saved data, and all five preset buttons are disabled.
TEST_F (PresetEditingTest, DraftThatCannotBeEditedHasNoRowsAndNoUsableControls)
{
    usePresets ({ p100in3, p140in6 });
    selectRow (1);
    useUnreadableDevice();

    EXPECT_EQ (access->presetRows(), 0);
    EXPECT_EQ (access->presetCountLabel().getText(), "0 of 50 presets  |  Next empty slot: 1");
    EXPECT_EQ (access->presetRowName (0), "Slot 01 | No saved data");
    EXPECT_FALSE (access->presetTempoEditor().isEnabled());
    EXPECT_FALSE (access->presetTimeSignatureBox().isEnabled());
    EXPECT_EQ (presetButtonStates(), (std::vector<bool> (5, false)));
}

// Slot 1 differs from the baseline, so it is Edited. Slot 2 is the current preset, so it is
// Active. Slot 3 was deleted, so it shows Empty and Edited. Slot 5 is written into both the draft
// and the baseline, so it is not edited but sits After gap behind the empty slot 4.
TEST_F (PresetEditingTest, RowNamesDescribeThePresetAndMarkGapActiveAndEdited)
{
    usePresets ({ p100in3, p140in6, p96in5 }, 1);
    auto& edit = main->editDraft();
    SettingsImage::set (edit.draft, Param::preset (0), p120in4);                         // edited
    SettingsImage::set (edit.draft, Param::preset (2), SettingsImage::emptyPresetValue); // deleted
    SettingsImage::set (edit.draft, Param::preset (4), p96in5);                          // beyond the gap
    SettingsImage::set (edit.baseline, Param::preset (4), p96in5);
    main->refreshControls();

    EXPECT_EQ (access->presetRowName (0), "Slot 01   |   120.00 BPM, 4/4   |   Edited");
    EXPECT_EQ (access->presetRowName (1), "Slot 02   |   140.00 BPM, 6/8   |   Active");
    EXPECT_EQ (access->presetRowName (2), "Slot 03   |   Empty   |   Edited");
    EXPECT_EQ (access->presetRowName (3), "Slot 04   |   Empty");
    EXPECT_EQ (access->presetRowName (4), "Slot 05   |   96.00 BPM, 5/4   |   After gap");

    edit.draft.bytes[currentPresetByte] = 3; // the current preset on an empty slot is not active
    // presetRowName is read again without refreshControls, so the name is built from the draft at
    // call time.
    EXPECT_EQ (access->presetRowName (3), "Slot 04   |   Empty");
}

// ---------------------------------------------------------------------------------------------------------
// Painting

class PresetRowPainting : public PresetEditingTest
{
protected:
    // Size of each painted test row; the black backdrop is opaque so any painted pixel differs
    // from it.
    static constexpr int width = 400, height = 42;
    const juce::Colour backdrop { 0xff000000 };

    // Clears an RGB image to the backdrop and lets the component paint one row into it. A narrower
    // w exercises how the separator shrinks.
    juce::Image paintRow (int row, bool selected, int w = width)
    {
        juce::Image image (juce::Image::RGB, w, height, true);
        juce::Graphics g (image);
        g.fillAll (backdrop);
        access->paintPresetRow (row, g, w, height, selected);
        return image;
    }

    // True when anything but the backdrop was drawn in the right column, where the row's note goes.
    bool hasNote (const juce::Image& image) const
    {
        // Scans x from 4/5 of the default width (320) up to width - 9 (391), and every y except
        // the bottom line. This keeps the separator and the right inset out of the check. It uses
        // the default width, so it only suits images from paintRow with the default w.
        for (int y = 0; y < height - 1; ++y)
            for (int x = 4 * width / 5; x < width - 8; ++x)
                if (image.getPixelAt (x, y) != backdrop)
                    return true;
        return false;
    }
};

// The separator on the last pixel line runs from x = 7 to width - 8 inclusive, so x = 6 and x =
// width - 7 stay backdrop. At w = 14, the end 14 - 8 = 6 lies before the start at 7, so no
// separator pixel appears at x = 7.
TEST_F (PresetRowPainting, SelectedRowIsFilledAndEveryRowHasAnInsetSeparator)
{
    const auto selected = paintRow (0, true);
    EXPECT_EQ (selected.getPixelAt (3, 3), colourAccent);
    EXPECT_EQ (selected.getPixelAt (7, height - 1), colourLine);
    EXPECT_EQ (selected.getPixelAt (width - 8, height - 1), colourLine);

    const auto plain = paintRow (0, false);
    EXPECT_EQ (plain.getPixelAt (3, 3), backdrop);
    EXPECT_EQ (plain.getPixelAt (6, height - 1), backdrop);
    EXPECT_EQ (plain.getPixelAt (7, height - 1), colourLine);
    EXPECT_EQ (plain.getPixelAt (width - 7, height - 1), backdrop);

    EXPECT_EQ (paintRow (0, false, 14).getPixelAt (7, height - 1), backdrop);
}

// Slot 2 differs from the baseline and slot 4 sits behind the empty slot 3, so only those rows
// draw a note. Slot 1 is unchanged and slot 3 is the empty next slot, so they draw none.
TEST_F (PresetRowPainting, NoteColumnShowsOnlyEditedOrGapRows)
{
    usePresets ({ p100in3, p140in6 });
    auto& edit = main->editDraft();
    SettingsImage::set (edit.draft, Param::preset (1), p120in4);
    SettingsImage::set (edit.draft, Param::preset (3), p96in5); // a gap at slot 3, in the baseline as well
    SettingsImage::set (edit.baseline, Param::preset (3), p96in5);
    main->refreshControls();

    EXPECT_FALSE (hasNote (paintRow (0, false)));
    EXPECT_TRUE (hasNote (paintRow (1, false)));
    EXPECT_FALSE (hasNote (paintRow (2, false)));
    EXPECT_TRUE (hasNote (paintRow (3, false)));
    EXPECT_FALSE (hasNote (paintRow (50, false))); // filler rows below the last slot have no preset
    EXPECT_FALSE (hasNote (paintRow (63, false)));
}

// ---------------------------------------------------------------------------------------------------------
// Up and Down keys

TEST_F (PresetEditingTest, UpAndDownMoveTheSelectionWithinTheRows)
{
    // Up at the first row and Down at the last row are consumed but clamp the selection. Keys with
    // Ctrl or Shift and the Left key are not consumed and leave the selection unchanged. Both the
    // component's selected row and the list's own selection are checked so they cannot drift
    // apart.
    usePresets (presetsOf (3)); // rows 0 to 3, the last one empty
    main->showPage (presetsPage);

    const juce::KeyPress up (juce::KeyPress::upKey), down (juce::KeyPress::downKey);
    const juce::KeyPress ctrlDown (juce::KeyPress::downKey, juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress shiftUp (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0);
    struct Case
    {
        int from;
        juce::KeyPress key;
        bool used;
        int to;
    };
    const Case cases[] {
        { 0, up, true, 0 },       { 0, down, true, 1 },    { 2, up, true, 1 },
        { 3, down, true, 3 },     { 1, ctrlDown, false, 1 }, { 1, shiftUp, false, 1 },
        { 1, juce::KeyPress (juce::KeyPress::leftKey), false, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription() + " from " + juce::String (c.from));
        selectRow (c.from);
        EXPECT_EQ (access->pressKey (c.key), c.used);
        EXPECT_EQ (access->selectedPresetRow(), c.to);
        EXPECT_EQ (access->presetList().getSelectedRow(), c.to);
    }
}

// Down is refused on another page, while busy, and after the device becomes unreadable. In the
// last case the selected row is expected to be 0.
TEST_F (PresetEditingTest, KeysDoNothingOnOtherPagesWhileBusyOrWithoutRows)
{
    usePresets (presetsOf (3));
    const juce::KeyPress down (juce::KeyPress::downKey);

    main->showPage (0);
    EXPECT_FALSE (access->pressKey (down));

    main->showPage (presetsPage);
    access->setBusy (true);
    EXPECT_FALSE (access->pressKey (down));
    access->setBusy (false);

    useUnreadableDevice();
    EXPECT_FALSE (access->pressKey (down));
    EXPECT_EQ (access->selectedPresetRow(), 0);
}

// ---------------------------------------------------------------------------------------------------------
// The form and the button states

TEST_F (PresetEditingTest, RefreshKeepsAnEditedFormAndSelectingARowReloadsIt)
{
    // After loading, the form shows row 0's preset. An edited form survives refreshControls and
    // the status line asks the user to save it. Selecting another row drops the edits and loads
    // that row. Selecting row 2, the next empty slot, shows the default tempo and signature.
    usePresets ({ p100in3, p140in6 });
    EXPECT_EQ (access->presetTempoEditor().getText(), "100.00");
    EXPECT_EQ (access->presetTimeSignatureBox().getSelectedId(), encodeTimeSignature (3, 4) + 1);

    fillForm ("90.5", encodeTimeSignature (7, 4) + 1);
    ASSERT_TRUE (access->presetFormEdited());
    main->refreshControls();
    EXPECT_EQ (access->presetTempoEditor().getText(), "90.5");
    EXPECT_EQ (access->presetTimeSignatureBox().getSelectedId(), encodeTimeSignature (7, 4) + 1);
    EXPECT_EQ (access->statusLabel().getText(), "Preset form edited. Press Save Preset to include it.");

    selectRow (1);
    EXPECT_FALSE (access->presetFormEdited());
    EXPECT_EQ (access->presetTempoEditor().getText(), "140.00");
    EXPECT_EQ (access->presetTimeSignatureBox().getSelectedId(), encodeTimeSignature (6, 8) + 1);

    selectRow (2); // the next empty slot offers 120.00 BPM in 4/4
    EXPECT_EQ (access->presetTempoEditor().getText(), "120.00");
    EXPECT_EQ (access->presetTimeSignatureBox().getSelectedId(), 0x24);
}

// Row 0 cannot move up, and row 2, the last used preset, cannot move down. Row 3 is the empty next
// slot, so only Save is enabled there. Busy disables every button and the tempo field. Busy is
// cleared after each case so the next case starts idle.
TEST_F (PresetEditingTest, PresetButtonsAreEnabledByRowAndState)
{
    usePresets (presetsOf (3));
    struct Case
    {
        int row;
        bool busy;
        std::vector<bool> states; // save, delete, up, down, load
    };
    const Case cases[] {
        { 0, false, { true, true, false, true, true } },
        { 1, false, { true, true, true, true, true } },
        { 2, false, { true, true, true, false, true } },
        { 3, false, { true, false, false, false, false } },
        { 1, true, { false, false, false, false, false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.row) + (c.busy ? " busy" : ""));
        selectRow (c.row);
        access->setBusy (c.busy);
        main->refreshControls();
        EXPECT_EQ (presetButtonStates(), c.states);
        EXPECT_EQ (access->presetTempoEditor().isEnabled(), ! c.busy);
        access->setBusy (false);
    }
}

// ---------------------------------------------------------------------------------------------------------
// setDraftValue and the typed tempo

TEST_F (PresetEditingTest, DraftValueIsRefusedSilentlyWhenItMustNotChangeTheDraft)
{
    // Every case must leave the draft byte-equal and must not mark the preset list as a unit
    // change. With 2 presets used, slot 2 is the next empty slot, so writing slot 3 would leave a
    // gap. With 50 used there is no slot at index 50.
    struct Case
    {
        const char* name;
        bool busy;
        bool unreadable;
        int used;
        ParamId id;
        int value;
    };
    const Case cases[] {
        { "busy", true, false, 2, Param::brightness, 5 },
        { "not editable", false, true, 2, Param::brightness, 5 },
        { "invalid value", false, false, 2, Param::inputMode, 3 },
        { "tempo out of range", false, false, 2, Param::tempo, encodeTempo (2999) },
        { "invalid preset", false, false, 2, Param::preset (1), preset (12000, 7, 8) },
        { "preset beyond the next empty slot", false, false, 2, Param::preset (3), p100in3 },
        { "preset past the last slot", false, false, 50, Param::preset (50), p100in3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        usePresets (presetsOf (c.used));
        if (c.unreadable)
            useUnreadableDevice();
        access->setBusy (c.busy);
        const auto before = draft();

        main->setDraftValue (c.id, c.value);
        EXPECT_TRUE (draft() == before);
        EXPECT_FALSE (state().presetListAsUnit);
        access->setBusy (false);
    }
}

// Overwriting an existing slot is an ordinary change. Writing the next empty slot appends a preset
// and counts as a list change, and the rows grow to two presets plus the new next empty slot.
TEST_F (PresetEditingTest, DraftValueForTheNextEmptySlotAppendsThePresetAsAListChange)
{
    usePresets ({ p100in3 });

    main->setDraftValue (Param::preset (0), p140in6);
    EXPECT_EQ (presetAt (0), p140in6);
    EXPECT_FALSE (state().presetListAsUnit);

    main->setDraftValue (Param::preset (1), p96in5);
    EXPECT_EQ (presetAt (1), p96in5);
    EXPECT_TRUE (state().presetListAsUnit);
    EXPECT_EQ (access->presetRows(), 3);
}

// tempoChanged follows whether the draft tempo differs from the baseline. 12000 hundredths matches
// the baseline, so the flag clears. The editor shows two decimals, so 9850 is shown as "98.50".
TEST_F (PresetEditingTest, DraftTempoMarksTheChangeAndShowsTheTempo)
{
    main->setDraftValue (Param::tempo, encodeTempo (9850));
    EXPECT_EQ (draftTempo(), encodeTempo (9850));
    EXPECT_TRUE (state().tempoChanged);
    EXPECT_EQ (access->tempoEditor().getText(), "98.50");

    main->setDraftValue (Param::tempo, encodeTempo (12000));
    EXPECT_FALSE (state().tempoChanged);
    EXPECT_EQ (access->tempoEditor().getText(), "120.00");
}

// commitTempoText only acts when the typed flag is set and the component is not busy. While busy,
// the flag stays set so the text can still be committed later. Once idle, "98.5" becomes 9850
// hundredths and the flag clears.
TEST_F (PresetEditingTest, TypedTempoIsCommittedOnlyWhenTypedAndValid)
{
    auto& editor = access->tempoEditor();

    editor.setText ("98.5", false);
    main->commitTempoText(); // nothing typed as far as the component knows
    EXPECT_EQ (draftTempo(), 0x0078);

    access->setTempoTyped (true);
    access->setBusy (true);
    main->commitTempoText();
    EXPECT_EQ (draftTempo(), 0x0078);
    EXPECT_TRUE (access->tempoTyped());
    access->setBusy (false);

    main->commitTempoText();
    EXPECT_FALSE (access->tempoTyped());
    EXPECT_EQ (draftTempo(), encodeTempo (9850));
    EXPECT_TRUE (state().tempoChanged);
}

TEST_F (PresetEditingTest, InvalidTypedTempoIsPutBackAndExplained)
{
    // The five inputs are below 30, above 400, three decimals, not a number and empty. Each one
    // raises the alert, resets the editor to the draft's tempo text, leaves the draft tempo
    // unchanged and clears the typed flag.
    for (const auto* typed : { "20", "401", "98.555", "abc", "" })
    {
        SCOPED_TRACE (typed);
        access->tempoEditor().setText (typed, false);
        access->setTempoTyped (true);
        main->commitTempoText();

        auto* box = findAlert ("Check the tempo");
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getDescription(),
                   "Check the tempo. Enter a BPM from 30.00 to 400.00 with up to two decimal places.");
        EXPECT_TRUE (pressAlertButton ("Check the tempo", "OK"));
        EXPECT_EQ (access->tempoEditor().getText(), "120.00");
        EXPECT_EQ (draftTempo(), 0x0078);
        EXPECT_FALSE (access->tempoTyped());
    }
}

// ---------------------------------------------------------------------------------------------------------
// Save Preset

TEST_F (PresetEditingTest, SavingMovesToTheNextEmptySlotOnlyAtTheEndOfTheList)
{
    // Saving writes the form into the selected slot. The selection moves on only when the save
    // appended into the next empty slot and another slot follows it. For example, with 49 used and
    // row 49 selected, the save appends as a list change, but there is no slot 51, so the
    // selection stays. "132.5" becomes 13250 hundredths, and the status line uses the 1-based slot
    // number.
    struct Case
    {
        int used;
        int row;
        int selectedAfter;
        bool listChange;
    };
    const Case cases[] {
        { 0, 0, 1, true },   // appends the first preset
        { 3, 3, 4, true },   // appends after the last
        { 3, 2, 3, false },  // over the last used preset
        { 3, 0, 0, false },  // over an earlier one
        { 50, 49, 49, false }, // the last slot has no slot after it
        { 49, 49, 49, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.used) + " used, row " + juce::String (c.row));
        usePresets (presetsOf (c.used));
        selectRow (c.row);
        fillForm ("132.5", encodeTimeSignature (6, 8) + 1);

        main->savePreset();
        EXPECT_EQ (presetAt (c.row), preset (13250, 6, 8));
        EXPECT_EQ (access->selectedPresetRow(), c.selectedAfter);
        EXPECT_EQ (access->presetList().getSelectedRow(), c.selectedAfter);
        EXPECT_EQ (state().presetListAsUnit, c.listChange);
        EXPECT_FALSE (access->presetFormEdited());
        EXPECT_EQ (main->getStatusText(), "Preset " + juce::String (c.row + 1)
                                              + " saved in the tool. Apply Changes sends it to the Pulz.");
    }
}

TEST_F (PresetEditingTest, SavingAnInvalidFormExplainsAndKeepsTheDraft)
{
    usePresets ({ p100in3 });
    struct Case
    {
        const char* tempo;
        int timeSignatureId;
    };
    // The three inputs are a tempo just under 30.00, a tempo that is not a number, and id 0, which
    // means no time signature is selected. Each keeps the draft byte-equal and the form still
    // marked edited.
    const Case cases[] { { "29.99", 0x24 }, { "12a", 0x24 }, { "120", 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tempo);
        selectRow (1);
        fillForm (c.tempo, c.timeSignatureId);
        const auto before = draft();

        main->savePreset();
        auto* box = findAlert ("Check the preset");
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getDescription(),
                   "Check the preset. Enter a BPM from 30.00 to 400.00 and select a time signature.");
        EXPECT_TRUE (pressAlertButton ("Check the preset", "OK"));
        EXPECT_TRUE (draft() == before);
        EXPECT_TRUE (access->presetFormEdited());
    }
}

// While busy, saving neither writes the slot nor raises the validation alert.
TEST_F (PresetEditingTest, SavingDoesNothingWhileBusy)
{
    usePresets ({ p100in3 });
    fillForm ("90", 0x24);
    access->setBusy (true);
    main->savePreset();
    EXPECT_EQ (presetAt (0), p100in3);
    EXPECT_EQ (findAlert ("Check the preset"), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Load preset

TEST_F (PresetEditingTest, LoadingAPresetSetsTempoTimeSignatureAndCurrentPreset)
{
    // The high bit set in byte 4 must survive the load, which shows that loading rewrites only the
    // signature bits of that byte. Loading makes the selected slot current, sets the draft tempo,
    // marks tempoChanged, clears the typed flag and shows the loaded tempo.
    usePresets ({ p100in3, p140in6, p96in5 });
    auto& edit = main->editDraft();
    edit.draft.bytes[4] |= 0x80; // a bit that is not part of the time signature
    access->setTempoTyped (true);
    selectRow (2);

    main->loadPresetIntoTempo();
    EXPECT_EQ (main->getStatusText(), "Preset 3 loaded into tempo and time signature.");
    EXPECT_EQ (currentPreset(), 2);
    EXPECT_EQ (draft().bytes[4], 0x80 | encodeTimeSignature (5, 4));
    EXPECT_EQ (draftTempo(), encodeTempo (9600));
    EXPECT_TRUE (state().tempoChanged);
    EXPECT_FALSE (access->tempoTyped());
    EXPECT_EQ (access->tempoEditor().getText(), "96.00");
}

TEST_F (PresetEditingTest, LoadingAPresetWithTheBaselineTempoClearsTheTempoChange)
{
    // The loaded preset carries the baseline tempo, so loading it clears tempoChanged set by the
    // earlier 90.00 BPM edit.
    usePresets ({ p100in3, p120in4 });
    main->setDraftValue (Param::tempo, encodeTempo (9000));
    ASSERT_TRUE (state().tempoChanged);

    selectRow (1);
    main->loadPresetIntoTempo();
    EXPECT_FALSE (state().tempoChanged);
    EXPECT_EQ (draftTempo(), 0x0078);
}

TEST_F (PresetEditingTest, LoadingAsksToSaveAnEditedFormAndIgnoresTheEmptyRow)
{
    // An edited form blocks loading behind an alert and leaves the draft unchanged. Selecting the
    // next empty row reloads the form, and loading from that empty slot also changes nothing.
    usePresets ({ p100in3 });
    const auto before = draft();

    fillForm ("90", 0x24);
    main->loadPresetIntoTempo();
    auto* box = findAlert ("Save the preset first");
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getDescription(),
               "Save the preset first. Press Save Preset before loading the edited preset.");
    EXPECT_TRUE (pressAlertButton ("Save the preset first", "OK"));
    EXPECT_TRUE (draft() == before);

    selectRow (1); // the next empty slot
    main->loadPresetIntoTempo();
    EXPECT_TRUE (draft() == before);
}

// ---------------------------------------------------------------------------------------------------------
// Move and delete

TEST_F (PresetEditingTest, MovingAsksFirstAndTheCurrentPresetFollowsItsValues)
{
    // The current-preset byte follows the value it pointed at. For example, in case {1, -1, 0, 1},
    // slots 1 and 2 swap, and the current preset was slot 1 (p100in3), which now sits in slot 2,
    // so the byte becomes 1. A swap of two other slots, or no current preset, leaves the byte as
    // it was. The selection and the form follow the moved preset.
    struct Case
    {
        int row;
        int delta;
        std::uint8_t currentBefore;
        int currentAfter;
    };
    const Case cases[] {
        { 1, +1, 1, 2 }, // the current preset moves down
        { 1, -1, 0, 1 }, // the current preset is the other one of the pair
        { 0, +1, 2, 2 }, // a swap of two other presets
        { 0, +1, none, none },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.row) + " by " + juce::String (c.delta));
        usePresets ({ p100in3, p140in6, p96in5 }, c.currentBefore);
        selectRow (c.row);
        const auto moved = presetAt (c.row), other = presetAt (c.row + c.delta);

        main->confirmMovePreset (c.delta);
        auto* box = findAlert ("Swap preset slots?");
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getDescription(), "Swap preset slots?. Swap slots " + juce::String (c.row + 1)
                                              + " and " + juce::String (c.row + c.delta + 1)
                                              + ". The preset list stays together.");
        EXPECT_TRUE (pressAlertButton ("Swap preset slots?", "Move preset"));

        EXPECT_EQ (presetAt (c.row + c.delta), moved);
        EXPECT_EQ (presetAt (c.row), other);
        EXPECT_EQ (currentPreset(), c.currentAfter);
        EXPECT_TRUE (state().presetListAsUnit);
        EXPECT_EQ (access->selectedPresetRow(), c.row + c.delta);
        EXPECT_EQ (access->presetTempoEditor().getText(), formatTempo (moved & 0xFFFF));
        EXPECT_EQ (main->getStatusText(), "Preset moved to slot " + juce::String (c.row + c.delta + 1) + ".");
    }
}

// Row 0 cannot move up, row 1 is the last used preset and cannot move down, and row 2 is the empty
// next slot, so none of these offers the dialog. pump runs pending messages so an asynchronously
// shown alert would be found. Cancel leaves the draft and the list flag untouched.
TEST_F (PresetEditingTest, MoveIsNotOfferedPastTheListEndsAndCancelKeepsTheDraft)
{
    usePresets ({ p100in3, p140in6 });
    const auto before = draft();

    for (const auto& [row, delta] : { std::pair { 0, -1 }, std::pair { 1, +1 }, std::pair { 2, -1 } })
    {
        selectRow (row);
        main->confirmMovePreset (delta);
        TestSupport::pump();
        EXPECT_EQ (findAlert ("Swap preset slots?"), nullptr) << row << " by " << delta;
    }

    selectRow (1);
    main->confirmMovePreset (-1);
    EXPECT_TRUE (pressAlertButton ("Swap preset slots?", "Cancel"));
    EXPECT_TRUE (draft() == before);
    EXPECT_FALSE (state().presetListAsUnit);
}

TEST_F (PresetEditingTest, MovingWithAnOutOfRangeRowChangesNoPreset)
{
    usePresets ({ p100in3, p140in6 }, 1);
    const auto before = draft();
    // Calls movePreset directly, skipping the dialog, with arguments that point past the used
    // slots; the draft must stay byte-equal.
    main->movePreset (1, 2);
    EXPECT_TRUE (draft() == before);
}

TEST_F (PresetEditingTest, DeletingAsksByNumberAndLaterPresetsMoveUp)
{
    // Slot 3 holds the current preset, so after deleting slot 2 the current byte follows p96in5
    // from index 2 to index 1.
    usePresets ({ p100in3, p140in6, p96in5 }, 2);
    selectRow (1);

    main->confirmDeletePreset();
    auto* box = findAlert ("Delete preset 2?");
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getDescription(),
               "Delete preset 2?. Later presets will move up to keep the list together.");
    EXPECT_TRUE (pressAlertButton ("Delete preset 2?", "Delete preset"));

    EXPECT_EQ (presetAt (0), p100in3);
    EXPECT_EQ (presetAt (1), p96in5);
    // The last used slot is cleared after the shift. It is named Edited because the baseline still
    // has a preset there. The form shows the preset now in the selected row 1.
    EXPECT_TRUE (SettingsImage::isPresetEmpty (draft(), 2));
    EXPECT_EQ (currentPreset(), 1);
    EXPECT_TRUE (state().presetListAsUnit);
    EXPECT_EQ (main->getStatusText(), "Preset deleted from the tool. Remaining presets moved up.");
    EXPECT_EQ (access->presetTempoEditor().getText(), "96.00");
    EXPECT_EQ (access->presetRowName (2), "Slot 03   |   Empty   |   Edited");
}

TEST_F (PresetEditingTest, DeletingTheOnlyCurrentPresetEmptiesTheListAndClearsTheCurrentPreset)
{
    // Deleting the only preset, which is also current, sets the current byte to none and discards
    // the edited form. The list returns to one empty row with the form at its defaults.
    usePresets ({ p100in3 }, 0);
    fillForm ("90", 0x24);

    main->confirmDeletePreset();
    EXPECT_TRUE (pressAlertButton ("Delete preset 1?", "Delete preset"));
    EXPECT_EQ (SettingsImage::usedPresetCount (draft()), 0);
    EXPECT_EQ (currentPreset(), none);
    EXPECT_FALSE (access->presetFormEdited());
    EXPECT_EQ (access->presetRows(), 1);
    EXPECT_EQ (access->presetCountLabel().getText(), "0 of 50 presets  |  Next empty slot: 1");
    EXPECT_EQ (access->presetTempoEditor().getText(), "120.00");
}

TEST_F (PresetEditingTest, CancelledDeleteKeepsThePreset)
{
    usePresets ({ p100in3 }, 0);
    main->confirmDeletePreset();
    EXPECT_TRUE (pressAlertButton ("Delete preset 1?", "Cancel"));
    EXPECT_EQ (presetAt (0), p100in3);
    EXPECT_FALSE (state().presetListAsUnit);
}

// ---------------------------------------------------------------------------------------------------------
// Sync role and INPUT mode

TEST_F (PresetEditingTest, SyncRoleRewritesDownbeatInputAndAutoPlay)
{
    // Lead sets the downbeat value to 240 and autoPlay to 0, keeps input values 1 and 2, and sets
    // every other input value to 0. Follower sets input to 240 and autoPlay to 1, and changes the
    // downbeat only when it was 240, setting it to 1. Each case restarts from factory defaults
    // through usePresets ({}).
    struct Case
    {
        bool lead;
        int downbeatBefore, inputBefore;
        int downbeatAfter, inputAfter, autoPlayAfter;
    };
    const Case cases[] {
        { true, 5, 1, 240, 1, 0 },      // Pedal stays
        { true, 5, 2, 240, 2, 0 },      // Drum pad stays
        { true, 5, 4, 240, 0, 0 },      // 1 PPQ takes tempo from outside: Off
        { true, 5, 11, 240, 0, 0 },     // 24 PPQ
        { true, 5, 240, 240, 0, 0 },    // a follower becomes the lead
        { false, 240, 1, 1, 240, 1 },   // the lead becomes a follower
        { false, 7, 0, 7, 240, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.lead ? "lead" : "follower") + " from " + juce::String (c.downbeatBefore)
                      + "/" + juce::String (c.inputBefore));
        usePresets ({});
        auto& d = main->editDraft().draft;
        SettingsImage::set (d, Param::downbeatSound, c.downbeatBefore);
        SettingsImage::set (d, Param::inputMode, c.inputBefore);
        SettingsImage::set (d, Param::autoPlay, 0);

        main->setSyncRole (c.lead);
        EXPECT_EQ (SettingsImage::get (draft(), Param::downbeatSound), c.downbeatAfter);
        EXPECT_EQ (SettingsImage::get (draft(), Param::inputMode), c.inputAfter);
        EXPECT_EQ (SettingsImage::get (draft(), Param::autoPlay), c.autoPlayAfter);
        EXPECT_EQ (main->getStatusText(),
                   "Sync role changed in the tool. Apply Changes sends it to the Pulz.");
    }
}

TEST_F (PresetEditingTest, SyncRoleAndPedalModeLeaveTheDraftAloneWhenItCannotBeEdited)
{
    // The false pass makes the component busy on an editable draft. The true pass uses an
    // unreadable device without busy. In both, the two sync-role calls and the pedal action must
    // leave the draft byte-equal.
    for (const bool unreadable : { false, true })
    {
        SCOPED_TRACE (unreadable ? "not editable" : "busy");
        usePresets ({});
        if (unreadable)
            useUnreadableDevice();
        SettingsImage::set (main->editDraft().draft, Param::inputMode, 0);
        access->setBusy (! unreadable);
        const auto before = draft();

        main->setSyncRole (true);
        main->setSyncRole (false);
        main->onSetInputModeToPedal();
        EXPECT_TRUE (draft() == before);
        access->setBusy (false);
    }
}

TEST_F (PresetEditingTest, SetInputModeToPedalSetsOnlyTheInputMode)
{
    // The expected image differs from the draft only in the input-mode value, so the pedal action
    // may touch nothing else. The pending-change count is expected to be zero after the call.
    SettingsImage::set (main->editDraft().draft, Param::inputMode, 240);
    auto expected = draft();
    SettingsImage::set (expected, Param::inputMode, 1);

    main->onSetInputModeToPedal();
    EXPECT_TRUE (draft() == expected);
    EXPECT_EQ (main->countPendingChanges(), 0);
}

} // namespace
