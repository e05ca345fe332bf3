/*
 * Edits the draft settings image in editState.draft: tempo, time signature, the preset list, the
 * sync role and the input mode. Single values pass through setDraftValue, which checks them
 * against the device type and keeps the preset list free of gaps. Preset list changes mark
 * editState.presetListAsUnit. editState.tempoChanged records whether the draft tempo differs from
 * the baseline. Every change ends with refreshControls, and nothing here talks to the device.
 */
#include "ui/MainComponent.h"

#include "core/SettingsValidation.h"
#include "core/ValueTexts.h"

namespace PulzConfig
{
namespace
{
// Downbeat "Send sync to another Pulz" and INPUT "Sync from another Pulz".
constexpr std::int32_t syncRoleValue = 240;
constexpr std::int32_t firstSyncInputMode = 4; // INPUT modes from here on take the Pulz's tempo from outside
constexpr std::int32_t inputModeOff = 0;
constexpr std::int32_t inputModePedal = 1;
constexpr std::int32_t downbeatAfterSync = 1; // the first built-in sound
// Auto-play value written for a follower, which plays on both outputs when the lead starts.
constexpr std::int32_t autoPlayBothOutputs = 1;

// A preset word packs the tempo in the low 16 bits and the time signature in bits 16–23. For
// example, 0x00032EE0 gives tempo word 0x2EE0 and time signature 3, the same packing savePreset
// builds with word | timeSignature << 16.
std::int32_t tempoWordOf (std::int32_t preset) { return preset & 0xFFFF; }
std::int32_t timeSignatureOf (std::int32_t preset) { return (preset >> 16) & 0xFF; }
std::int32_t tempoOf (const SettingsImage& image) { return SettingsImage::get (image, Param::tempo); }
} // namespace

void MainComponent::setDraftValue (ParamId id, int value)
{
    // A value that is invalid for the connected model, or one that arrives while the draft is
    // locked or busy, is silently ignored.
    if (! isDraftEditable() || busy || ! isValidParamValue (baselineDevice.deviceType, id, value))
        return;

    auto& draft = editState.draft;
    if (Param::isPreset (id))
    {
        // The list stays contiguous: a preset may replace a used one or become the next one, nothing further.
        const int row = id - Param::presetBase;
        // With 3 presets in use (rows 0–2), rows 0–2 are replaced and row 3 is appended, which
        // marks the list as changed as a whole. Row 4 is ignored.
        const int used = presetsUsedInDraft();
        if (row > used || row >= Param::presetCount)
            return;
        if (row == used)
            editState.presetListAsUnit = true;
    }

    SettingsImage::set (draft, id, value);
    if (id == Param::tempo)
    {
        // Compared with the baseline, so typing the baseline tempo back clears the flag. The
        // editor is updated without sending a change message.
        editState.tempoChanged = value != tempoOf (editState.baseline);
        tempoEditor.setText (formatTempo (value), false);
    }
    refreshControls();
}

void MainComponent::commitTempoText()
{
    if (! tempoTyped || busy)
        return;
    // Cleared before parsing, so a rejected entry also ends the typing state.
    tempoTyped = false;

    const auto word = parseTempoText (tempoEditor.getText());
    if (word < 0)
    {
        // A bad entry puts the draft tempo back in the editor instead of keeping the invalid text.
        tempoEditor.setText (formatTempo (tempoOf (editState.draft)), false);
        showMessage ("Check the tempo", "Enter a BPM from 30.00 to 400.00 with up to two decimal places.");
        return;
    }
    setDraftValue (Param::tempo, word);
}

void MainComponent::loadPresetIntoTempo()
{
    // Loading is refused while the form has unsaved edits, so those edits are never silently
    // replaced.
    if (presetFormEdited)
    {
        showMessage ("Save the preset first", "Press Save Preset before loading the edited preset.");
        return;
    }

    const int row = selectedPresetRow;
    if (row < 0 || row >= presetsUsedInDraft())
        return;
    auto& draft = editState.draft;
    const auto preset = SettingsImage::get (draft, Param::preset (row));
    // A stored preset that is invalid for this model is not loaded.
    if (! isValidParamValue (baselineDevice.deviceType, Param::preset (row), preset))
        return;

    tempoTyped = false;
    statusText = "Preset " + juce::String (row + 1) + " loaded into tempo and time signature.";
    // The current-preset byte and both settings are written directly rather than through
    // setDraftValue. tempoChanged is therefore recomputed below by hand.
    draft.bytes[SettingsImage::currentPresetByte] = (std::uint8_t) row;
    SettingsImage::set (draft, Param::timeSignature, timeSignatureOf (preset)); // its mask keeps bit 7
    SettingsImage::set (draft, Param::tempo, tempoWordOf (preset));
    editState.tempoChanged = tempoWordOf (preset) != tempoOf (editState.baseline);
    refreshControls();
    presetList.grabKeyboardFocus();
}

void MainComponent::savePreset()
{
    if (! isDraftEditable() || busy)
        return;

    const auto word = parseTempoText (presetTempoEditor.getText());
    // A combo id of 0 (nothing selected) gives -1 and is rejected.
    const auto timeSignature = presetTimeSignatureBox.getSelectedId() - 1;
    if (word < 0 || timeSignature < 0)
    {
        showMessage ("Check the preset", "Enter a BPM from 30.00 to 400.00 and select a time signature.");
        return;
    }

    const int row = selectedPresetRow;
    const int used = presetsUsedInDraft();
    // The form counts as saved even if setDraftValue then ignores the value, for example for a row
    // past the end of the list.
    presetFormEdited = false;
    setDraftValue (Param::preset (row), word | timeSignature << 16);

    // Saving at the end of the list moves on to the next empty slot, so presets go in one after another.
    if (row >= used - 1 && row + 1 < Param::presetCount)
        selectPresetRow (row + 1);
    presetList.grabKeyboardFocus();

    statusText = "Preset " + juce::String (row + 1)
               + " saved in the tool. Apply Changes sends it to the Pulz.";
    refreshStatus();
}

void MainComponent::confirmMovePreset (int delta)
{
    const int row = selectedPresetRow;
    const int target = row + delta;
    const int used = presetsUsedInDraft();
    // Only rows inside the used part of the list can swap; moving the first row up or the last row
    // down does nothing.
    if (row >= used || target < 0 || target >= used)
        return;

    confirm ("Swap preset slots?",
             "Swap slots " + juce::String (row + 1) + " and " + juce::String (target + 1)
                 + ". The preset list stays together.",
             "Move preset", [this, row, target] { movePreset (row, target); }, nullptr);
}

void MainComponent::movePreset (int from, int to)
{
    // Set before the index check, so an out-of-range move still marks the list.
    editState.presetListAsUnit = true;

    auto& draft = editState.draft;
    const int used = presetsUsedInDraft();
    if (from >= 0 && to >= 0 && from < used && to < used)
    {
        const auto fromValue = SettingsImage::get (draft, Param::preset (from));
        SettingsImage::set (draft, Param::preset (from), SettingsImage::get (draft, Param::preset (to)));
        SettingsImage::set (draft, Param::preset (to), fromValue);

        // The current preset stays on its tempo and time signature, wherever they move.
        auto& current = draft.bytes[SettingsImage::currentPresetByte];
        // The current-preset marker follows its preset. If the current preset was at from, it
        // becomes to, and the other way round.
        if (current == from)
            current = (std::uint8_t) to;
        else if (current == to)
            current = (std::uint8_t) from;
        // A marker that points past the used rows is reset to noPreset.
        if (current >= used)
            current = SettingsImage::noPreset;
    }

    presetFormEdited = false;
    selectPresetRow (to);
    statusText = "Preset moved to slot " + juce::String (to + 1) + ".";
    refreshControls();
    presetList.grabKeyboardFocus();
}

void MainComponent::confirmDeletePreset()
{
    const int row = selectedPresetRow;
    confirm ("Delete preset " + juce::String (row + 1) + "?",
             "Later presets will move up to keep the list together.", "Delete preset",
             [this, row] { deletePreset (row); }, nullptr);
}

void MainComponent::deletePreset (int row)
{
    // The whole preset list counts as changed after a deletion, like after a move.
    editState.presetListAsUnit = true;
    deletePresetAt (editState.draft, row);
    statusText = "Preset deleted from the tool. Remaining presets moved up.";
    presetFormEdited = false;
    refreshControls();
    presetList.grabKeyboardFocus();
}

void MainComponent::setSyncRole (bool lead)
{
    if (! isDraftEditable() || busy)
        return;

    auto& draft = editState.draft;
    if (lead)
    {
        // A lead keeps its own tempo, so an INPUT mode that would take it from outside is switched off.
        if (SettingsImage::get (draft, Param::inputMode) >= firstSyncInputMode)
            SettingsImage::set (draft, Param::inputMode, inputModeOff);
        SettingsImage::set (draft, Param::downbeatSound, syncRoleValue);
    }
    else
    {
        // A follower cannot send sync itself, and it plays on both outputs when the lead starts.
        if (SettingsImage::get (draft, Param::downbeatSound) == syncRoleValue)
            SettingsImage::set (draft, Param::downbeatSound, downbeatAfterSync);
        // The same value 240 as an INPUT mode means "sync from another Pulz", so a follower never
        // keeps sending sync.
        SettingsImage::set (draft, Param::inputMode, syncRoleValue);
        SettingsImage::set (draft, Param::autoPlay, autoPlayBothOutputs);
    }

    statusText = "Sync role changed in the tool. Apply Changes sends it to the Pulz.";
    refreshControls();
}

void MainComponent::onSetInputModeToPedal()
{
    if (! isDraftEditable() || busy)
        return;

    // Written directly with no status text. Any sync role set through the input mode is replaced.
    SettingsImage::set (editState.draft, Param::inputMode, inputModePedal);
    refreshControls();
}

} // namespace PulzConfig
