/*
 * Builds the widgets of every page once, groups them into Card objects kept in pageCards by page
 * index, and wires each control to MainComponent's draft-editing and action methods. Each
 * parameter control is recorded in bindings together with its parameter id and its label, either
 * as a ChoiceBox or as a slider. Import and export buttons are collected in backupButtons and
 * diagrams in diagrams. Choices and sliders report through setDraftValue, while the tempo editors,
 * presets, firmware and sound controls call their own handlers.
 */
#include "ui/MainComponent.h"

#include "core/DeviceType.h"
#include "core/ParamChoices.h"
#include "core/ValueTexts.h"
#include "ui/widgets/FillChoiceBox.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/TempoSteps.h"

namespace PulzConfig
{
namespace
{
constexpr float rowLabelFont = 16.0f;
constexpr int choiceRowHeight = 40;
constexpr int stackedLabelHeight = 21;
constexpr int buttonRowHeight = 36;
constexpr int maxTempoChars = 6;
constexpr float tempoEditorFont = 73.0f;
constexpr float presetTempoFont = 28.0f;
constexpr int presetRowHeight = 42;
constexpr int maxBeats = 32;
constexpr float localFileFont = 18.0f;

// Allows at most six characters of digits and dots, such as 123.45. This limits what can be typed
// but not the value's range.
void restrictToTempoText (juce::TextEditor& editor) { editor.setInputRestrictions (maxTempoChars, "0123456789."); }
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Builder helpers

Card& MainComponent::addCard (int page, const juce::String& title, bool highlighted)
{
    // pageCards owns the card through a unique_ptr, so the returned reference stays valid when the
    // vector grows.
    pageCards[(size_t) page].push_back (std::make_unique<Card> (title, highlighted));
    return *pageCards[(size_t) page].back();
}

std::pair<juce::Label*, ChoiceBox*> MainComponent::addChoiceRow (Card& card, ParamId id, const juce::String& text)
{
    auto& label = card.addLabel (text, rowLabelFont);
    label.setName (text);
    auto& box = card.adopt (std::make_unique<ChoiceBox>());
    box.setTitle (text);
    box.setTextWhenNothingSelected ("Saved value unavailable");
    // The choices always come from the pulz2 device type, whatever device is connected.
    fillChoiceBox (box, choicesForParam (id, DeviceType::pulz2));
    // Item ids are the choice index plus 1, because id 0 means nothing is selected in a JUCE
    // ComboBox. So id 3 stores 2, and an empty selection stores nothing.
    box.onChange = [this, id, safeBox = &box] {
        if (safeBox->getSelectedId() >= 1)
            setDraftValue (id, safeBox->getSelectedId() - 1);
    };
    // A choice binding carries the box and no slider.
    bindings.push_back ({ id, &box, nullptr, &label });
    return { &label, &box };
}

void MainComponent::addChoiceRowLaidOut (Card& card, ParamId id, const juce::String& text, bool stacked)
{
    auto [label, box] = addChoiceRow (card, id, text);
    if (stacked)
    {
        // A stacked row puts the label on its own 21-pixel row above a full-width box.
        card.addRow (stackedLabelHeight, { { label, 1 } });
        card.addRow (choiceRowHeight, { { box, 1 } });
    }
    else
    {
        card.addRow (choiceRowHeight, { { label, 4 }, { box, 6 } });
    }
}

void MainComponent::addTextRow (Card& card, const juce::String& text, int height)
{
    card.addRow (height, { { &card.addLabel (text, rowLabelFont), 1 } });
}

juce::TextButton& MainComponent::addButton (Card& card, const juce::String& text, std::function<void()> onClick)
{
    auto& button = card.adopt (std::make_unique<juce::TextButton> (text));
    button.setWantsKeyboardFocus (true);
    button.onClick = std::move (onClick);
    return button;
}

void MainComponent::addImportExportButtons (Card& card, bool presetsOnly)
{
    // The first argument to chooseBackupFile is false for import and true for export. presetsOnly
    // switches both the labels and the scope between the preset list and a full backup.
    auto& importButton = addButton (card, presetsOnly ? "Import list" : "Import backup",
                                    [this, presetsOnly] { chooseBackupFile (false, presetsOnly); });
    auto& exportButton = addButton (card, presetsOnly ? "Export list" : "Export backup",
                                    [this, presetsOnly] { chooseBackupFile (true, presetsOnly); });
    backupButtons.push_back (&importButton);
    backupButtons.push_back (&exportButton);
    card.addRow (buttonRowHeight, { { &importButton, 1 }, { &exportButton, 1 } });
}

juce::Slider& MainComponent::addSlider (Card& card, juce::Slider::SliderStyle style,
                                        juce::Slider::TextEntryBoxPosition textBox)
{
    auto& slider = card.adopt (std::make_unique<juce::Slider> (style, textBox));
    slider.setVisible (true);
    return slider;
}

MainComponent::BrightnessPreview& MainComponent::addBrightnessPreview (Card& card)
{
    return card.adopt (std::make_unique<BrightnessPreview>());
}

void MainComponent::addDiagram (Card& card, std::int32_t kind)
{
    static constexpr int pedalPlugHeight = 135;
    static constexpr int midiOutputsHeight = 78;
    static constexpr int otherDiagramHeight = 108;
    // Only the device photo gets a device pointer, so every diagram added here gets nullptr.
    auto& diagram = card.adopt (std::make_unique<Diagram> (editState, kind, nullptr));
    diagrams.push_back (&diagram);
    const auto height = kind == DiagramKind::pedalPlug     ? pedalPlugHeight
                        : kind == DiagramKind::midiOutputs ? midiOutputsHeight
                                                           : otherDiagramHeight;
    card.addRow (height, { { &diagram, 1 } });
}

// ---------------------------------------------------------------------------------------------------------
// Pages

void MainComponent::buildPages()
{
    // Each builder appends to its page's vector, and layOutPageCards places cards by their
    // position in it. The order of addCard calls therefore fixes where each card lands.
    buildTempoPage();
    for (int i = 0; i < (int) subPageButtons.size(); ++i)
    {
        auto& button = subPageButtons[(size_t) i];
        // Button 0 leaves custom-sound mode and button 1 enters it. addChildComponent adds them
        // hidden, and resized positions them only for page 1.
        button.setButtonText (i == 0 ? "Click settings" : "Custom sounds");
        button.setComponentID (Theme::tabId);
        button.setColour (juce::TextButton::textColourOnId, colourAccent);
        button.onClick = [this, i] { setCustomSoundMode (i == 1); };
        addChildComponent (button);
    }
    buildMetronomePage();
    buildSyncPage();
    buildPedalsPage();
    buildPresetsPage();
    buildDevicePage();
    buildCustomSoundPage();
}

void MainComponent::buildTempoPage()
{
    auto& tempo = addCard (0, "TEMPO", true);
    styleTempoEditor();
    bpmLabel.setFont (juce::Font (16.0f, juce::Font::plain));
    bpmLabel.setColour (juce::Label::textColourId, colourInk);
    // The step buttons pass signed steps in hundredths of a BPM.
    const auto step = [this] (std::int32_t hundredths) { applyTempoStep (hundredths); };
    auto& slower = tempo.adopt (std::make_unique<TempoSteps> (TempoSteps::slower, step));
    auto& faster = tempo.adopt (std::make_unique<TempoSteps> (TempoSteps::faster, step));
    tempo.addRow (112, { { &tempoEditor, 9 }, { &bpmLabel, 2 }, { &slower, 2 }, { &faster, 2 } });
    addTextRow (tempo, "30.00 to 400.00 BPM  |  0.01 BPM steps", 27);

    auto& start = addCard (0, "Start behavior");
    addChoiceRowLaidOut (start, Param::resetOnPlay, "Reset on play", false);
    addChoiceRowLaidOut (start, Param::tapCountOff, "Tap count-off", false);
    addChoiceRowLaidOut (start, Param::autoPlay, "Auto-play", false);
    addTextRow (start,
                "Count-in works on the internal clock. With external sync or U-SYNC, the incoming clock controls "
                "timing.",
                44);

    auto& meter = addCard (0, "Time signature");
    styleTimeSignatureBoxes();
    auto& slash = meter.addLabel ("/", 42.0f);
    slash.setJustificationType (juce::Justification::centred);
    meter.addRow (78, { { &beatsBox, 3 }, { &slash, 1 }, { &unitBox, 3 } });
    meter.addRow (24, { { &meter.addLabel ("Beats per bar", 14.0f), 4 }, { &meter.addLabel ("Beat unit", 14.0f), 3 } });
}

void MainComponent::styleTempoEditor()
{
    tempoEditor.setTitle ("Tempo in BPM");
    restrictToTempoText (tempoEditor);
    tempoEditor.setFont (juce::Font (tempoEditorFont, juce::Font::bold));
    tempoEditor.setColour (juce::TextEditor::backgroundColourId, colourAccent);
    tempoEditor.setColour (juce::TextEditor::textColourId, colourInk);
    tempoEditor.setColour (juce::CaretComponent::caretColourId, colourInk);
    tempoEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    tempoEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    tempoEditor.setBorder (juce::BorderSize<int> (0));
    tempoEditor.onTextChange = [this] { onTempoTextChanged(); };
    tempoEditor.onReturnKey = [this] { commitTempoText(); };
    tempoEditor.onFocusLost = [this] { commitTempoText(); };
}

void MainComponent::styleTimeSignatureBoxes()
{
    // Unit items use the unit itself as id, and beat items use the count 1 to 32, so a selected id
    // is the value with no offset.
    static constexpr int units[] { 2, 4, 8, 16 };

    beatsBox.setTitle ("Beats per bar");
    unitBox.setTitle ("Beat unit");
    for (int n = 1; n <= maxBeats; ++n)
        beatsBox.addItem (juce::String (n), n);
    for (auto unit : units)
        unitBox.addItem (juce::String (unit), unit);
    for (auto* box : { &beatsBox, &unitBox })
    {
        box->setComponentID (Theme::meterId);
        box->setJustificationType (juce::Justification::centred);
        // Both boxes share one handler, so a change to either one goes through
        // onTimeSignatureBoxChanged.
        box->onChange = [this] { onTimeSignatureBoxChanged(); };
    }
}

void MainComponent::buildMetronomePage()
{
    static const char* const names[] { "Downbeat", "Other beats", "Eighth notes", "Sixteenth notes" };
    // soundIds and volumeIds are aligned by index with names.
    static constexpr ParamId soundIds[] { Param::downbeatSound, Param::otherBeatsSound, Param::eighthSound,
                                          Param::sixteenthSound };
    static constexpr ParamId volumeIds[] { Param::downbeatVolume, Param::otherBeatsVolume, Param::eighthLevel,
                                           Param::sixteenthLevel };

    // The card has no title, and its first row is the column heading for the click rows.
    auto& clicks = addCard (1, {});
    clicks.addRow (30, { { &clicks.addLabel ("CLICK", rowLabelFont), 4 },
                         { &clicks.addLabel ("SOUND", rowLabelFont), 6 },
                         { &clicks.addLabel ("VOLUME", rowLabelFont), 5 } });

    for (int n = 0; n < 4; ++n)
    {
        const juce::String name (names[n]);
        // The row label reads as the click's number and name, for example "1   Downbeat".
        auto [rowLabel, soundBox] = addChoiceRow (clicks, soundIds[n], juce::String (n + 1) + "   " + name);
        // The first two clicks get a 0 to 9 volume slider, and the last two get a level ChoiceBox
        // in the same column.
        if (n < 2)
        {
            addVolumeSlider (clicks, volumeIds[n], name, *rowLabel, *soundBox);
            continue;
        }
        auto [levelLabel, levelBox] = addChoiceRow (clicks, volumeIds[n], "Level");
        juce::ignoreUnused (levelLabel); // marked when edited, but stands in no row
        levelBox->setTitle (name + " volume");
        clicks.addRow (48, { { rowLabel, 4 }, { soundBox, 6 }, { levelBox, 5 } });
    }

    auto& mute = addCard (1, "Mute behavior");
    auto [muteLabel, muteBox] = addChoiceRow (mute, Param::muteMode, "Mute mode");
    mute.addRow (choiceRowHeight, { { muteLabel, 4 }, { muteBox, 6 } });
}

void MainComponent::addVolumeSlider (Card& card, ParamId id, const juce::String& name, juce::Label& rowLabel,
                                     ChoiceBox& soundBox)
{
    static constexpr int volumePositions = 9;
    auto& slider = addSlider (card, juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider.setTitle (name + " volume");
    // Ten positions, 0 to 9, in whole steps.
    slider.setRange (0.0, volumePositions, 1.0);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 48, 26);
    slider.setWantsKeyboardFocus (true);
    // 0 is shown as "Off", and typing "Off" in any case maps back to 0. Other text goes through
    // getIntValue, so unreadable text also becomes 0.
    slider.textFromValueFunction = [] (double v) { return v == 0.0 ? juce::String ("Off") : juce::String (juce::roundToInt (v)); };
    slider.valueFromTextFunction = [] (const juce::String& text) {
        return text.equalsIgnoreCase ("Off") ? 0.0 : (double) text.getIntValue();
    };
    // The slider position is converted by volumeFromSlider before it is stored. The reference
    // capture relies on the card owning the slider for the component's lifetime.
    slider.onValueChange = [this, id, &slider] { setDraftValue (id, volumeFromSlider ((int) slider.getValue())); };

    auto& level = card.addLabel ("Level", rowLabelFont);
    level.setName (name + " volume");
    // The "Level" label is named after the click, like the slider, and the binding carries the
    // slider instead of a box.
    bindings.push_back ({ id, nullptr, &slider, &level });
    card.addRow (48, { { &rowLabel, 4 }, { &soundBox, 6 }, { &slider, 5 } });
}

void MainComponent::buildSyncPage()
{
    auto& input = addCard (2, "Sync input");
    addChoiceRowLaidOut (input, Param::inputMode, "INPUT mode", true);
    addDiagram (input, DiagramKind::inputSource);
    input.addRow (52, { { &input.addLabel ("Auto-play behavior is in the Tempo tab.", rowLabelFont), 1 } });

    auto& outputs = addCard (2, "MIDI outputs");
    addChoiceRowLaidOut (outputs, Param::midiClockMode, "Clock mode", false);
    addChoiceRowLaidOut (outputs, Param::out2Speed, "Out 2 speed", false);
    outputs.styleLabel (delayNoteLabel, rowLabelFont);
    delayRowLabel.setText ("Out 2 delay", juce::dontSendNotification);
    outputs.styleLabel (delayRowLabel, rowLabelFont);
    styleDelaySlider();
    outputs.addRow (38, { { &delayNoteLabel, 1 }, { &delayRowLabel, 2 }, { &delaySlider, 3 } });
    // The delay label and slider start hidden, leaving only delayNoteLabel visible in that row.
    delayRowLabel.setVisible (false);
    delaySlider.setVisible (false);
    addDiagram (outputs, DiagramKind::midiOutputs);

    auto& analog = addCard (2, "Analog outputs");
    addChoiceRowLaidOut (analog, Param::analogMode, "Mode", false);
    addChoiceRowLaidOut (analog, Param::analogTip, "Tip / Out 1", false);
    addChoiceRowLaidOut (analog, Param::analogRing, "Ring / Out 2", false);
    addDiagram (analog, DiagramKind::analogOutputs);

    auto& sync = addCard (2, "Sync two Pulzes");
    sync.addRow (37, { { &sync.addLabel ("The lead sends sync from AUDIO instead of a click. The follower receives it "
                                         "on INPUT. Choose a role for the Pulz.",
                                         rowLabelFont),
                         1 } });
    auto& lead = addButton (sync, "Set Pulz as lead", [this] { setSyncRole (true); });
    auto& follower = addButton (sync, "Set Pulz as follower", [this] { setSyncRole (false); });
    auto& guide = addButton (sync, "Connection guide", [this] { showConnectionGuide(); });
    // Only the lead and follower buttons take the editId style; the guide keeps the default.
    lead.setComponentID (Theme::editId);
    follower.setComponentID (Theme::editId);
    sync.addRow (buttonRowHeight, { { &lead, 3 }, { &follower, 3 }, { &guide, 2 } });
}

void MainComponent::styleDelaySlider()
{
    delaySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    delaySlider.setTitle ("MIDI Out 2 delay");
    // The delay runs from -99.9 ms to 99.9 ms in 0.1 ms steps, and negative values mean earlier.
    delaySlider.setRange (-99.9, 99.9, 0.1);
    delaySlider.setNumDecimalPlacesToDisplay (1);
    delaySlider.setTextValueSuffix (" ms");
    delaySlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 86, 26);
    delaySlider.setWantsKeyboardFocus (true);
    delaySlider.setTooltip ("Positive values delay MIDI Out 2. Negative values make MIDI Out 2 earlier than MIDI Out 1.");
    delaySlider.onValueChange = [this] { onDelaySliderMoved(); };
}

void MainComponent::buildPedalsPage()
{
    auto& pedals = addCard (3, "Pedal inputs");
    addDiagram (pedals, DiagramKind::pedalPlug);
    auto [pedalLabel, pedalBox] = addChoiceRow (pedals, Param::pedal1, "Pedal 1 / Tip");
    inputModePedalButton.onClick = [this] { onSetInputModeToPedal(); };
    inputModePedalButton.setWantsKeyboardFocus (true);
    // The Pedal 1 row gets a third item, the input-mode button, after the label and the box.
    pedals.addRow (choiceRowHeight, { { pedalLabel, 4 }, { pedalBox, 6 }, { &inputModePedalButton, 7 } });
    addChoiceRowLaidOut (pedals, Param::pedal2, "Pedal 2 / Ring", false);
    addChoiceRowLaidOut (pedals, Param::pedalType, "Pedal type", false);

    auto& buttons = addCard (3, "Front-panel buttons");
    addDiagram (buttons, DiagramKind::frontButtons);
    addChoiceRowLaidOut (buttons, Param::leftButton, "Left Button (1)", true);
    addChoiceRowLaidOut (buttons, Param::rightButton, "Right Button (2)", true);
    addTextRow (buttons,
                "The left button can control output 1 or both. The right button can control output 2 or mute/unmute.",
                63);
}

void MainComponent::buildPresetsPage()
{
    auto& slots = addCard (4, "Preset slots");
    // This component serves as the list's model.
    presetList.setModel (this);
    presetList.setRowHeight (presetRowHeight);
    presetList.setOutlineThickness (1);
    presetList.setColour (juce::ListBox::outlineColourId, colourLine);
    presetList.setTitle ("Preset list");
    slots.addRow (31, { { &presetCountLabel, 1 } });
    slots.addRow (26, { { &slots.addLabel ("SLOT", 13.0f), 2 },
                        { &slots.addLabel ("TEMPO", 13.0f), 4 },
                        { &slots.addLabel ("TIME SIGNATURE", 13.0f), 4 } });
    slots.addRow (260, { { &presetList, 1 } });
    addImportExportButtons (slots, true);

    auto& selected = addCard (4, "Selected slot");
    presetTempoEditor.setTitle ("Preset tempo in BPM");
    restrictToTempoText (presetTempoEditor);
    presetTempoEditor.setFont (juce::Font (presetTempoFont, juce::Font::bold));
    // Typing and choosing only mark presetFormEdited; nothing is stored until Return or the save
    // button calls savePreset.
    presetTempoEditor.onTextChange = [this] { presetFormEdited = true; };
    presetTempoEditor.onReturnKey = [this] { savePreset(); };
    presetTimeSignatureBox.setTitle ("Preset time signature");
    fillChoiceBox (presetTimeSignatureBox, timeSignatureChoices());
    presetTimeSignatureBox.onChange = [this] { presetFormEdited = true; };

    savePresetButton.onClick = [this] { savePreset(); };
    deletePresetButton.onClick = [this] { confirmDeletePreset(); };
    // -1 moves the selected preset up one slot and +1 moves it down.
    moveUpButton.onClick = [this] { confirmMovePreset (-1); };
    moveDownButton.onClick = [this] { confirmMovePreset (1); };
    loadPresetButton.onClick = [this] { loadPresetIntoTempo(); };
    for (auto* b : { &savePresetButton, &deletePresetButton, &moveUpButton, &moveDownButton, &loadPresetButton })
        b->setWantsKeyboardFocus (true);

    selected.addRow (54, { { &selected.addLabel ("Tempo in BPM", rowLabelFont), 1 }, { &presetTempoEditor, 1 } });
    selected.addRow (34, { { &selected.addLabel ("Time signature", rowLabelFont), 1 }, { &presetTimeSignatureBox, 1 } });
    selected.addRow (34, { { &savePresetButton, 1 }, { &deletePresetButton, 1 } });
    selected.addRow (34, { { &moveUpButton, 1 }, { &moveDownButton, 1 } });
    selected.addRow (34, { { &loadPresetButton, 1 } });
    addTextRow (selected, "Add a preset in the next empty slot. Moving changes its order. Deleting moves later presets up.",
                63);
}

void MainComponent::buildDevicePage()
{
    auto& display = addCard (5, "Display & lights");
    auto& brightnessLabel = display.addLabel ("Display brightness", rowLabelFont);
    brightnessLabel.setName ("Display brightness");
    auto& brightness = addSlider (display, juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    brightness.setTitle ("Display brightness");
    brightness.setComponentID ("brightness");
    // Brightness runs from 100 to 800 in steps of 100 and is stored as value / 100 - 1, so 100
    // stores 0 and 800 stores 7.
    brightness.setRange (100.0, 800.0, 100.0);
    brightness.setTextBoxStyle (juce::Slider::TextBoxRight, false, 45, 30);
    brightness.onValueChange = [this, &brightness] {
        setDraftValue (Param::brightness, (int) brightness.getValue() / 100 - 1);
    };
    bindings.push_back ({ Param::brightness, nullptr, &brightness, &brightnessLabel });
    // The preview pointer is kept in brightnessPreview; the card owns the widget.
    brightnessPreview = &addBrightnessPreview (display);
    display.addRow (choiceRowHeight, { { &brightnessLabel, 4 }, { &brightness, 4 }, { brightnessPreview, 2 } });
    auto [ledLabel, ledBox] = addChoiceRow (display, Param::tapLed, "TAP LED");
    display.addRow (choiceRowHeight, { { ledLabel, 4 }, { ledBox, 6 } });
    auto [mainLabel, mainBox] = addChoiceRow (display, Param::mainDisplay, "Main display");
    display.addRow (choiceRowHeight, { { mainLabel, 4 }, { mainBox, 6 } });
    addTextRow (display, "Song position follows MIDI Out 1 on the Pulz.", 27);

    auto& device = addCard (5, "Connected device");
    connectedDeviceText.setFont (juce::Font (15.0f, juce::Font::plain));
    connectedDeviceText.setMinimumHorizontalScale (1.0f);
    // Unlike the other diagrams, the photo gets connectedDevice.
    auto& photo = device.adopt (std::make_unique<Diagram> (editState, DiagramKind::devicePhoto, &connectedDevice));
    diagrams.push_back (&photo);
    device.addRow (88, { { &photo, 3 }, { &connectedDeviceText, 7 } });
    device.addRow (buttonRowHeight, { { &customFirmwareButton, 1 } });
    device.addRow (buttonRowHeight, { { &latestFirmwareButton, 1 } });
    // The argument is true for a chosen firmware file and false for the latest firmware.
    latestFirmwareButton.onClick = [this] { startFirmwareFlow (false); };
    customFirmwareButton.onClick = [this] { startFirmwareFlow (true); };

    auto& backup = addCard (5, "Settings backup");
    addTextRow (backup, "Save settings, presets and all four custom sounds. No device is needed.", 44);
    addImportExportButtons (backup, false);
    addTextRow (backup, "Load a backup to prepare settings offline.", 22);

    auto& reset = addCard (5, "Factory Reset");
    reset.addRow (38, { { &factoryResetButton, 1 } });
    reset.addRow (38, { { &deleteSoundsButton, 1 } });
    addTextRow (reset, "Each action takes effect on the Pulz immediately after confirmation.", 44);
}

void MainComponent::buildCustomSoundPage()
{
    // Slot items are labelled U.1 onward with ids offset by firstSlotItemId. The first one is
    // selected without notification so that no handler fires during the build.
    for (int slot = 0; slot < soundSlotCount; ++slot)
        slotBox.addItem ("U." + juce::String (slot + 1), slot + firstSlotItemId);
    slotBox.setSelectedId (firstSlotItemId, juce::dontSendNotification);
    buildSlotCard();
    buildLocalSoundCard();
}

void MainComponent::buildSlotCard()
{
    auto& slots = addCard (customSoundPage, "User slots");
    for (int k = 0; k < soundSlotCount; ++k)
    {
        auto& button = slotButtons[(size_t) k];
        button.setButtonText ("U." + juce::String (k + 1) + "   Contents unknown");
        button.setWantsKeyboardFocus (true);
        button.setColour (juce::TextButton::buttonOnColourId, colourAccent);
        button.onClick = [this, k] { selectSoundSlot (k); };
        slots.addRow (44, { { &button, 1 } });
    }
    slots.addRow (52, { { &slots.addLabel ("Select a custom sound slot. Prepare a local file, then store the sound in "
                                           "that slot.",
                                           rowLabelFont),
                          1 } });
    clearSlotButton.onClick = [this] { clearSoundSlot(); };
    slots.addRow (buttonRowHeight, { { &clearSlotButton, 1 } });
}

void MainComponent::buildLocalSoundCard()
{
    auto& local = addCard (customSoundPage, "Custom sound U.1");
    // The card is kept in customSoundCard; its title starts as U.1, matching the first selected
    // slot.
    customSoundCard = &local;
    localFileLabel.setText ("No local file selected", juce::dontSendNotification);
    localFileLabel.setFont (juce::Font (localFileFont, juce::Font::bold));
    chooseAudioButton.onClick = [this] { chooseCustomClick(); };
    local.addRow (buttonRowHeight, { { &localFileLabel, 3 }, { &chooseAudioButton, 2 } });
    local.addRow (22, { { &local.addLabel ("Mono - 16-bit - up to 128.3 ms", rowLabelFont), 1 } });

    // The waveform shows displayedSound, and the card owns it.
    waveform = &local.adopt (std::make_unique<Waveform> (displayedSound));
    waveform->setTitle ("Processed local sound waveform");
    local.addRow (72, { { waveform, 1 } });

    previewButton.onClick = [this] { startPreview(); };
    showLocalButton.onClick = [this] { toggleLocalSoundView(); };
    local.addRow (32, { { &previewButton, 1 }, { &showLocalButton, 1 } });

    std::vector<Card::Item> toggles;
    for (auto* toggle : { &resampleToggle, &normalizeToggle, &fadeInToggle, &fadeOutToggle })
    {
        // The four toggles start on. Setting them without notification keeps reprocessLocalSound
        // from running during the build, while any later click does run it.
        toggle->setToggleState (true, juce::dontSendNotification);
        toggle->onClick = [this] { reprocessLocalSound(); };
        toggles.push_back ({ toggle, 1 });
    }
    local.addRow (30, toggles);
    local.addRow (34, { { &local.addLabel ("Store this sound in a custom slot. Apply Changes sends settings and sounds "
                                           "to the Pulz.",
                                           rowLabelFont),
                          1 } });

    // Accent colours mark storing the sound as the page's main action.
    reviewUploadButton.setColour (juce::TextButton::buttonColourId, colourAccent);
    reviewUploadButton.setColour (juce::TextButton::textColourOffId, colourInk);
    reviewUploadButton.onClick = [this] { storeSoundInSlot(); };
    local.addRow (buttonRowHeight, { { &reviewUploadButton, 1 } });
    for (auto* button : { &chooseAudioButton, &previewButton, &showLocalButton, &clearSlotButton, &reviewUploadButton })
        button->setWantsKeyboardFocus (true);
}

} // namespace PulzConfig
