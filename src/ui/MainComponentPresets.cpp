/*
 * Drives the Presets page: the preset list box model, arrow-key navigation and the edit form for
 * the selected slot. describeRow derives each row's state from the draft and baseline images, and
 * both paintListBoxItem and getNameForRow render that state. The list shows the used presets plus
 * one trailing empty slot. Selecting a row stores selectedPresetRow and calls refreshPresetList,
 * which clamps the selection and then calls refreshPresetForm to reload and enable the form. A
 * preset word packs the tempo word in its low 16 bits and the time signature in bits 16 to 23.
 */
#include "ui/MainComponent.h"

#include "core/ValueTexts.h"
#include "ui/widgets/Palette.h"

#include <algorithm>

namespace PulzConfig
{
namespace
{
constexpr int presetsPage = 4;
constexpr int lastPresetRow = Param::presetCount - 1;
constexpr int columnCount = 5; // number, tempo (two columns), time signature, note
constexpr int numberInset = 12;
constexpr int noteRightInset = 8;
constexpr int separatorInset = 7;
constexpr float rowFontSize = 14.0f;
constexpr float noteFontSize = 12.0f;
constexpr std::int32_t emptyFormTempoWord = 0x0078;   // 120.00 BPM
constexpr std::int32_t emptyFormTimeSignature = 0x23; // 4/4
const juce::Colour unselectedRowText { 0xffffffff };
const juce::String fieldSeparator = "   |   ";

// For example, 0x00230078 gives tempo word 0x0078 and time signature 0x23.
std::int32_t tempoWordOf (std::int32_t preset) { return preset & 0xFFFF; }
std::int32_t timeSignatureOf (std::int32_t preset) { return (preset >> 16) & 0xFF; }
// For example, 7 becomes "07".
juce::String twoDigits (int number) { return juce::String (number).paddedLeft ('0', 2); }

// What one row of the list shows; rows past the last slot have no preset and stay empty.
struct PresetRow
{
    std::int32_t value = SettingsImage::emptyPresetValue;
    bool empty = true;
    bool afterGap = false;
    bool edited = false;
};

// A non-empty slot at or beyond the used count sits after a gap. With 3 used presets, a filled row
// 5 is marked "After gap". A draft that cannot be edited shows every row as empty.
PresetRow describeRow (const EditState& state, bool draftEditable, int row)
{
    PresetRow r;
    if (row < 0 || row > lastPresetRow)
        return r;

    const auto id = Param::preset (row);
    r.value = SettingsImage::get (state.draft, id);
    r.empty = ! draftEditable || SettingsImage::isPresetEmpty (state.draft, row);
    r.afterGap = ! r.empty && row >= SettingsImage::usedPresetCount (state.draft);
    r.edited = ! SettingsImage::equalParam (state.baseline, state.draft, id);
    return r;
}

juce::String noteText (const PresetRow& r)
{
    // "After gap" outranks "Edited" in the painted note, while getNameForRow lists both.
    if (r.afterGap)
        return "After gap";
    return r.edited ? "Edited" : "";
}

juce::String countLine (int used)
{
    // used is a count and the next slot is 1-based. With 3 used, this gives "3 of 50 presets  |
    // Next empty slot: 4"; with 50 used, the list is full.
    const auto tail = used == Param::presetCount ? juce::String ("  |  List full")
                                                 : "  |  Next empty slot: " + juce::String (used + 1);
    return juce::String (used) + " of 50 presets" + tail;
}

void loadPresetForm (juce::TextEditor& tempoEditor, ChoiceBox& timeSignatureBox, std::int32_t preset,
                     bool empty)
{
    tempoEditor.setText (formatTempo (empty ? emptyFormTempoWord : tempoWordOf (preset)), false);
    const auto timeSignature = empty ? emptyFormTimeSignature : timeSignatureOf (preset);
    // The box's item ids are the time signature value plus one, so 0x23 selects id 0x24.
    timeSignatureBox.setSelectedId (timeSignature + 1, juce::dontSendNotification);
}
} // namespace

int MainComponent::presetsUsedInDraft() const { return SettingsImage::usedPresetCount (editState.draft); }

void MainComponent::selectPresetRow (int row) { presetList.selectRow (row); }

int MainComponent::getNumRows()
{
    if (! isDraftEditable())
        return 0;
    // The extra row is the next empty slot. With 3 used there are 4 rows, while 50 used stays at
    // 50.
    return std::min (presetsUsedInDraft() + 1, Param::presetCount);
}

void MainComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto r = describeRow (editState, isDraftEditable(), row);
    // There are five equal columns, and tempo spans two of them. At width 500 the number sits at
    // 12 to 100, tempo at 100 to 300, time signature at 300 to 400 and the note at 400 to 492.
    const int column = width / columnCount;

    if (selected)
        g.fillAll (colourAccent);
    g.setColour (selected ? colourInk : unselectedRowText);

    const auto left = juce::Justification::centredLeft;
    const auto tempo = r.empty ? juce::String ("Empty") : formatTempo (tempoWordOf (r.value)) + " BPM";
    const auto timeSignature = r.empty ? juce::String ("--")
                                       : formatTimeSignature (timeSignatureOf (r.value));
    g.setFont (rowFontSize);
    g.drawText (twoDigits (row + 1), numberInset, 0, column - numberInset, height, left, true);
    g.drawText (tempo, column, 0, 2 * width / columnCount, height, left, true);
    g.drawText (timeSignature, 3 * width / columnCount, 0, column, height, left, true);

    g.setFont (noteFontSize);
    g.drawText (noteText (r), 4 * width / columnCount, 0, column - noteRightInset, height,
                juce::Justification::centredRight, true);

    // The separator line is skipped when the row is too narrow for both insets.
    if (width > 2 * separatorInset)
    {
        g.setColour (colourLine);
        g.fillRect (separatorInset, height - 1, width - 2 * separatorInset, 1);
    }
}

juce::String MainComponent::getNameForRow (int row)
{
    const auto name = "Slot " + twoDigits (row + 1);
    if (! isDraftEditable() || row < 0 || row > lastPresetRow)
        return name + " | No saved data";

    const auto r = describeRow (editState, true, row);
    // The slot is marked active only if the draft's current-preset byte points at it and it holds
    // a preset.
    const bool active = editState.draft.bytes[SettingsImage::currentPresetByte] == row && ! r.empty;
    const auto value = describeParamValue (Param::preset (row), editState.draft, baselineDevice.deviceType);
    return name + fieldSeparator + value + (r.afterGap ? fieldSeparator + "After gap" : "")
         + (active ? fieldSeparator + "Active" : "") + (r.edited ? fieldSeparator + "Edited" : "");
}

void MainComponent::selectedRowsChanged (int lastRowSelected)
{
    // A deselection (-1) or an out-of-range row keeps the current selection and form.
    if (lastRowSelected < 0 || lastRowSelected >= getNumRows())
        return;

    selectedPresetRow = lastRowSelected;
    presetFormEdited = false;
    refreshPresetList();
}

bool MainComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto modifiers = key.getModifiers();
    // Returning false lets other handlers take the key whenever the list is not in use, for
    // example on another page or while busy.
    if (currentPage != presetsPage || getNumRows() == 0 || busy || isPopupOpen()
        || juce::Component::getCurrentlyModalComponent() != nullptr || modifiers.isShiftDown()
        || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    int delta = 0;
    if (key.isKeyCode (juce::KeyPress::upKey))
        delta = -1;
    else if (key.isKeyCode (juce::KeyPress::downKey))
        delta = 1;
    else
        return false;

    // Clamping keeps the selection inside the shown rows. Up from row 0 stays at 0.
    selectPresetRow (std::clamp (selectedPresetRow + delta, 0, getNumRows() - 1));
    presetList.grabKeyboardFocus();
    return true;
}

void MainComponent::refreshPresetList()
{
    const bool draftEditable = isDraftEditable();
    const int used = draftEditable ? presetsUsedInDraft() : 0;
    presetCountLabel.setText (countLine (used), juce::dontSendNotification);
    // The selection may sit on the trailing empty slot but never past it or the last row. With 3
    // used the highest row is 3; with 50 used it is 49.
    selectedPresetRow = std::min (selectedPresetRow, std::min (used, lastPresetRow));

    presetList.updateContent();
    // selectRow is called only when the list's selection differs from selectedPresetRow.
    if (draftEditable && presetList.getSelectedRow() != selectedPresetRow)
        selectPresetRow (selectedPresetRow);
    presetList.repaint();
    refreshPresetForm (used, draftEditable);
}

void MainComponent::refreshPresetForm (int used, bool draftEditable)
{
    const int row = selectedPresetRow;
    const auto preset = SettingsImage::get (editState.draft, Param::preset (row));
    const bool empty = ! draftEditable || SettingsImage::isPresetEmpty (editState.draft, row);
    // An edited form is the user's work in progress: only an untouched form follows the draft.
    if (! presetFormEdited)
        loadPresetForm (presetTempoEditor, presetTimeSignatureBox, preset, empty);

    // Save stays enabled on an empty slot, so a new preset can be written there. Delete, move and
    // load need a filled slot. Move down and load also need the row to lie inside the used range.
    const bool editable = draftEditable && ! busy;
    const bool usable = editable && ! empty;
    presetTempoEditor.setEnabled (editable);
    presetTimeSignatureBox.setEnabled (editable);
    savePresetButton.setEnabled (editable);
    deletePresetButton.setEnabled (usable);
    moveUpButton.setEnabled (usable && row > 0);
    moveDownButton.setEnabled (usable && row + 1 < used);
    loadPresetButton.setEnabled (usable && row < used);
}

} // namespace PulzConfig
