/*
 * Pushes the editable settings draft into the window's controls and handles the editors that are
 * not tied to a single parameter binding. refreshControls is the central pass. Each binding's
 * label, choice box or slider is set from editState.draft and marked with " *" when it differs
 * from editState.baseline. The time signature boxes, sound slots, diagrams, tempo editor, preset
 * list and status follow. showPage swaps the visible cards and ends in refreshControls and
 * resized, and the change handlers at the end write into the draft or the delay state and refresh
 * again.
 */
#include "ui/MainComponent.h"

#include "core/DeviceType.h"
#include "core/ParamChoices.h"
#include "core/ValueTexts.h"
#include "ui/PageTexts.h"
#include "ui/widgets/FillChoiceBox.h"
#include "ui/widgets/Palette.h"

namespace PulzConfig
{
namespace
{
constexpr std::uint8_t syncSender = 0xF0;
constexpr std::uint8_t pedalInput = 1;
constexpr int dinSync = 2;
const juce::String customSoundDescription = "Prepare custom sounds with or without a connected Pulz.";

// A pair counts as valid when encodeTimeSignature accepts it, so the boxes grey out exactly the
// combinations it rejects.
bool isValidBeatsOver (int numerator, int unit) { return encodeTimeSignature (numerator, unit) != invalidTimeSignature; }

// Brightness maps a stored value v to v * 100 + 100, so a stored 2 sits at 300; every other
// parameter goes through volumeToSlider.
int sliderPosition (ParamId id, int value)
{
    if (id == Param::brightness)
        return value * 100 + 100;
    return volumeToSlider (value);
}
} // namespace

// Tells whether a control is greyed out because another setting in the draft overrides it: the
// analog tip and ring while analogMode is dinSync, the click sounds and levels while draft byte 0
// equals syncSender, and pedal1 while byte 5 differs from pedalInput.
bool MainComponent::isBindingBlocked (ParamId id) const
{
    const auto& draft = editState.draft;
    switch (id)
    {
        case Param::analogTip:
        case Param::analogRing: return SettingsImage::get (draft, Param::analogMode) == dinSync;
        case Param::otherBeatsSound:
        case Param::eighthSound:
        case Param::sixteenthSound:
        case Param::downbeatVolume:
        case Param::otherBeatsVolume:
        case Param::eighthLevel:
        case Param::sixteenthLevel: return draft.bytes[0] == syncSender; // the downbeat sends sync instead
        case Param::pedal1: return draft.bytes[5] != pedalInput;
        default: return false;
    }
}

void MainComponent::refreshControls()
{
    const bool draftEditable = isDraftEditable();
    // Values are shown whenever the draft is editable, but changing them also needs no job in
    // progress.
    const bool editEnabled = draftEditable && ! busy;

    for (const auto& binding : bindings)
        refreshBinding (binding, draftEditable, editEnabled);

    const auto brightness = SettingsImage::get (editState.draft, Param::brightness);
    brightnessPreview->setBrightness (sliderPosition (Param::brightness, brightness));

    // This is the same byte 5 test used for pedal1 in isBindingBlocked. When the button's
    // visibility flips, the first card of page 3 is laid out again so its rows close up or make
    // room.
    const bool pedalShown = editState.draft.bytes[5] != pedalInput;
    inputModePedalButton.setEnabled (editEnabled);
    if (inputModePedalButton.isVisible() != pedalShown)
    {
        inputModePedalButton.setVisible (pedalShown);
        if (! pageCards[3].empty())
            pageCards[3].front()->resized();
    }

    refreshTimeSignatureBoxes (draftEditable, editEnabled);
    refreshSoundSlotButtons();
    refreshCustomSoundCard();
    repaintDiagrams();
    refreshEditIdentifiedControls (editEnabled);
    refreshTempoEditor (draftEditable, editEnabled);
    refreshPresetList();
    refreshStatus();
}

void MainComponent::refreshBinding (const ControlBinding& binding, bool draftEditable, bool editEnabled)
{
    const auto id = binding.paramId;
    const auto value = SettingsImage::get (editState.draft, id);
    const bool enabled = editEnabled && ! isBindingBlocked (id);
    // Tempo is judged by editState.tempoChanged instead of a byte comparison with the baseline.
    const bool edited = draftEditable
                     && (id == Param::tempo ? editState.tempoChanged
                                            : ! SettingsImage::equalParam (editState.baseline, editState.draft, id));

    binding.label->setText (binding.label->getName() + (edited ? " *" : ""), juce::dontSendNotification);
    binding.label->setColour (juce::Label::textColourId, edited ? colourEdited : colourText);

    if (auto* box = binding.choiceBox)
    {
        // The TAP LED list is refilled only when its item count does not match the baseline device
        // type (three items for quartavel, four otherwise), so a change of device type rebuilds it
        // once.
        const int wantedItems = baselineDevice.deviceType == DeviceType::quartavel ? 3 : 4;
        if (id == Param::tapLed && box->getNumItems() != wantedItems)
            fillChoiceBox (*box, choicesForParam (Param::tapLed, baselineDevice.deviceType));
        // Item IDs are value + 1 because ID 0 means nothing selected. A stored value with no
        // matching item leaves the selection at 0, and the box then shows it as "Stored value n"
        // text.
        box->setSelectedId (draftEditable ? value + 1 : 0, juce::dontSendNotification);
        if (draftEditable && box->getSelectedId() == 0)
            box->setText ("Stored value " + juce::String (value), juce::dontSendNotification);
        box->setEnabled (enabled);
        return;
    }

    // Without an editable draft, every slider rests at 0.
    binding.slider->setValue (draftEditable ? sliderPosition (id, value) : 0, juce::dontSendNotification);
    binding.slider->setEnabled (enabled);
}

void MainComponent::refreshTimeSignatureBoxes (bool draftEditable, bool editEnabled)
{
    // Byte 4 packs the time signature: the low five bits hold numerator - 1 and bits 5-6 pick the
    // unit as 2 shifted left. For byte 0x23 the numerator is 3 + 1 = 4 and the unit is 2 << 1 = 4,
    // giving 4/4.
    const auto byte = editState.draft.bytes[4];
    const int numerator = (byte & 0x1F) + 1;
    const int unit = 2 << ((byte >> 5) & 0x03);

    beatsBox.setSelectedId (draftEditable ? numerator : 0, juce::dontSendNotification);
    unitBox.setSelectedId (draftEditable ? unit : 0, juce::dontSendNotification);
    // Item IDs equal the numbers shown, so beats items 1-32 and unit items 2, 4, 8 and 16 are each
    // enabled only if they form a valid pair with the other box's current value.
    for (int n = 1; n <= 32; ++n)
        beatsBox.setItemEnabled (n, isValidBeatsOver (n, unit));
    for (int u : { 2, 4, 8, 16 })
        unitBox.setItemEnabled (u, isValidBeatsOver (numerator, u));
    beatsBox.setEnabled (editEnabled);
    unitBox.setEnabled (editEnabled);
}

void MainComponent::repaintDiagrams()
{
    for (auto* diagram : diagrams)
        diagram->repaint();
}

void MainComponent::refreshEditIdentifiedControls (bool editEnabled)
{
    // Only the Tempo and Sync & MIDI pages carry controls that follow this rule.
    for (int page : { 0, 2 })
        for (const auto& card : pageCards[(size_t) page])
            for (auto* child : card->getChildren())
                if (child->getComponentID() == Theme::editId)
                    child->setEnabled (editEnabled);
}

void MainComponent::refreshTempoEditor (bool draftEditable, bool editEnabled)
{
    tempoEditor.setEnabled (editEnabled);
    bpmLabel.setText ("BPM", juce::dontSendNotification);
    if (tempoTyped || tempoEditor.hasKeyboardFocus (true))
        return;
    // This is skipped while typed text is pending or the editor has focus, so a refresh never
    // overwrites text in progress; "--" is shown when no draft is editable.
    const auto text = draftEditable ? formatTempo (SettingsImage::get (editState.draft, Param::tempo)) : juce::String ("--");
    if (tempoEditor.getText() != text)
    {
        tempoEditor.setText (text, juce::dontSendNotification);
    }
}

void MainComponent::showPage (int page)
{
    currentPage = page;
    for (int i = 0; i < (int) subPageButtons.size(); ++i)
    {
        // Sub-page buttons appear only on page 1; button 1 is toggled on in custom sound mode and
        // button 0 otherwise.
        subPageButtons[(size_t) i].setVisible (page == 1);
        subPageButtons[(size_t) i].setToggleState ((i == 1) == customSoundMode, juce::dontSendNotification);
    }

    pageContent.removeAllChildren();
    // Page 1 in custom sound mode shows the cards at customSoundPage; an index outside pageCards
    // leaves the content area empty.
    const auto shown = page == 1 && customSoundMode ? customSoundPage : page;
    if (shown >= 0 && shown < (int) pageCards.size())
        for (auto& card : pageCards[(size_t) shown])
            pageContent.addAndMakeVisible (*card);

    for (int i = 0; i < (int) tabButtons.size(); ++i)
        tabButtons[(size_t) i].setToggleState (i == page, juce::dontSendNotification);

    pageTitleLabel.setText (pageTitles[page], juce::dontSendNotification);
    pageDescriptionLabel.setText (page == 1 && customSoundMode ? customSoundDescription : pageDescriptions[page],
                                  juce::dontSendNotification);
    // Scrolls back to the top, then refreshControls and resized bring the new cards up to date and
    // lay them out.
    pageViewport.setViewPosition (0, 0);
    refreshControls();
    resized();
}

void MainComponent::setCustomSoundMode (bool on)
{
    // Any playing preview is stopped before the page switches.
    stopPreview();
    customSoundMode = on;
    showPage (1);
}

// ---------------------------------------------------------------------------------------------------------
// Editors without a binding

void MainComponent::onTimeSignatureBoxChanged()
{
    // The box IDs are the numerator and the unit themselves, so they go straight to the encoder.
    const auto byte = encodeTimeSignature (beatsBox.getSelectedId(), unitBox.getSelectedId());
    if (byte == invalidTimeSignature || ! baselineDevice.isEditable() || busy)
        return; // a combination the user cannot complete leaves the draft as it was

    auto& b = editState.draft.bytes[4];
    // Bit 7 of byte 4 is kept; only the time signature bits are replaced by the encoded value.
    b = (std::uint8_t) ((b & 0x80) | byte);
    refreshControls();
}

void MainComponent::onDelaySliderMoved()
{
    const auto& device = connectedDevice;
    // Delay editing needs an editable device on layout 5 that reports delay support; otherwise the
    // slider move is ignored.
    if (busy || ! device.isEditable() || device.image.layout() != 5 || ! device.delaySupported)
        return;

    // The first move records the device's current delay as the baseline, so delaysDiffer has a
    // value to compare against.
    if (! baselineDelay.present)
        baselineDelay = { device.out2Delay, true };
    // The slider works in milliseconds and the stored state in tenths, so 2.5 on the slider
    // becomes 25.
    draftDelay = { juce::roundToInt (delaySlider.getValue() * 10.0), true };
    refreshStatus();
}

void MainComponent::onTempoTextChanged()
{
    // tempoTyped stays true only while the parsed text differs from the draft tempo, and while it
    // is set refreshTempoEditor leaves the text alone.
    tempoTyped = parseTempoText (tempoEditor.getText()) != SettingsImage::get (editState.draft, Param::tempo);
    refreshStatus();
}

} // namespace PulzConfig
