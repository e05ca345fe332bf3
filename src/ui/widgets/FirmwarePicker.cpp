/*
 * Dialog content that lists custom firmware entries in a list box for which it is the model, under
 * a heading, above a row of four buttons. Loading the selected entry, loading a custom file and
 * cancelling all go through closeDialogThen, which marks the picker done, ends the enclosing
 * dialog's modal state and runs the chosen callback later on the message thread. The changelog
 * button only opens a page and leaves the dialog open. A picker destroyed before any of those
 * three buttons was used reports a cancel.
 */
#include "ui/widgets/FirmwarePicker.h"

#include "ui/widgets/Palette.h"
#include "update/ToolVersionCheck.h"

#include <algorithm>

namespace PulzConfig
{
namespace
{
constexpr int margin = 18;
constexpr int headerHeight = 48;
constexpr int headerGap = 8;
constexpr int buttonHeight = 38;
constexpr int buttonGap = 8;
constexpr int listGap = 12;
constexpr int cancelWidth = 80;
constexpr int customFileWidth = 150;
constexpr int changelogWidth = 210;
constexpr int rowTextInset = 12;
constexpr float rowFontHeight = 17.0f;
constexpr const char* listTitle = "Available custom firmware";
constexpr const char* rowPrefix = "Firmware ";

// Takes a button of at most width from the right end of the free span (x, free) and the gap before the next.
juce::Rectangle<int> takeFromRight (int x, int& free, int width, int y, int height)
{
    // With 600 px free: Cancel takes x + 520 and leaves 512; the custom-file button takes x + 362
    // and leaves 354; the changelog button takes x + 144 and leaves 136 for Load. When less room
    // is left than asked for, the button shrinks and free stops at zero.
    const int w = std::min (free, width);
    free -= w;
    const juce::Rectangle<int> bounds (x + free, y, w, height);
    free -= std::min (free, buttonGap);
    return bounds;
}
} // namespace

FirmwarePicker::FirmwarePicker (std::vector<Kestrin::CustomFirmware> firmwareEntries, const juce::String& note,
                                EntryCallback chooseEntry, Callback loadCustomFile, Callback cancel)
    : entries (std::move (firmwareEntries)),
      onLoadSelected (std::move (chooseEntry)),
      onLoadCustomFile (std::move (loadCustomFile)),
      onCancel (std::move (cancel)),
      openPage ([] (const juce::URL& url) { url.launchInDefaultBrowser(); })
{
    for (auto* child : std::initializer_list<juce::Component*> { &noteLabel, &list, &loadSelectedButton,
                                                                  &changelogButton, &customFileButton,
                                                                  &cancelButton })
        addAndMakeVisible (child);

    // A given note is drawn in the edited colour; without one the default heading shows in the
    // plain text colour.
    noteLabel.setText (note.isNotEmpty() ? note : juce::String (defaultHeading), juce::dontSendNotification);
    noteLabel.setColour (juce::Label::textColourId, note.isNotEmpty() ? colourEdited : colourText);

    list.setRowHeight (rowHeight);
    list.setTitle (listTitle);
    list.setModel (this);

    loadSelectedButton.onClick = [this] { loadSelected(); };
    changelogButton.onClick = [this] { openPage (changelogPage()); };
    customFileButton.onClick = [this] { closeDialogThen (onLoadCustomFile); };
    cancelButton.onClick = [this] { closeDialogThen (onCancel); };

    // With no entries Load stays disabled; otherwise the first entry starts selected, so Load
    // works without a click in the list.
    loadSelectedButton.setEnabled (! entries.empty());
    if (! entries.empty())
        list.selectRow (0);

    setSize (pickerWidth, pickerHeight);
}

FirmwarePicker::~FirmwarePicker()
{
    // Detaches the list box from this model before the picker's members are destroyed.
    list.setModel (nullptr);
    // Closing the dialog by any way other than the three closing buttons counts as a cancel.
    if (! done && onCancel)
        onCancel();
}

juce::URL FirmwarePicker::changelogPage()
{
    return juce::URL (juce::String (makerWebSite) + changelogPath);
}

void FirmwarePicker::closeDialogThen (Callback action)
{
    // Set before the modal state ends, so the destructor no longer reports a cancel once an action
    // is chosen.
    done = true;
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (0);
    // The callback travels in the deferred call by value and never touches the picker, so it runs
    // even if the dialog has been destroyed by then.
    juce::MessageManager::callAsync ([action = std::move (action)] {
        if (action)
            action();
    });
}

void FirmwarePicker::loadSelected()
{
    // Only the first selected row counts; with no selection row is −1.
    const int row = list.getSelectedRows().isEmpty() ? -1 : list.getSelectedRows()[0];
    if (! isEntry (row))
        return;
    // The entry and the callback are copied into the deferred call so it does not depend on the
    // picker's vector.
    closeDialogThen ([entry = entries[(size_t) row], callback = onLoadSelected] {
        if (callback)
            callback (entry);
    });
}

void FirmwarePicker::paint (juce::Graphics& g)
{
    g.fillAll (colourWindow);
}

void FirmwarePicker::resized()
{
    // With a height of 400: inner 364, header 48, gap 8, rest 308; the buttons take 38 px at y =
    // 344 and the list gets 308 − 38 − 12 = 258 px from y = 74, ending 12 px above the buttons.
    // Each step is clamped, so a small picker loses the list first, then the buttons, then the
    // gap.
    const int width = std::max (getWidth() - 2 * margin, 0);
    const int inner = std::max (getHeight() - 2 * margin, 0);
    const int header = std::min (inner, headerHeight);
    noteLabel.setBounds (margin, margin, width, header);

    const int gap = std::min (inner - header, headerGap);
    const int rest = inner - header - gap;
    const int buttons = std::min (rest, buttonHeight);
    layOutButtons ({ margin, getHeight() - margin - buttons, width, buttons });

    const int listHeight = rest - buttons - std::min (rest - buttons, listGap);
    list.setBounds (margin, margin + header + gap, width, listHeight);
}

void FirmwarePicker::layOutButtons (juce::Rectangle<int> row)
{
    // Buttons are taken right to left, so Load gets whatever width the other three leave.
    int free = row.getWidth();
    const int x = row.getX(), y = row.getY(), h = row.getHeight();
    cancelButton.setBounds (takeFromRight (x, free, cancelWidth, y, h));
    customFileButton.setBounds (takeFromRight (x, free, customFileWidth, y, h));
    changelogButton.setBounds (takeFromRight (x, free, changelogWidth, y, h));
    loadSelectedButton.setBounds (x, y, free, h);
}

int FirmwarePicker::getNumRows()
{
    return (int) entries.size();
}

void FirmwarePicker::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // Rows beyond the entries that the list box asks for draw nothing.
    if (! isEntry (row))
        return;
    g.fillAll (selected ? colourAccent : colourCard);
    g.setColour (selected ? colourInk : juce::Colours::white);
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", rowFontHeight));
    g.drawText (getNameForRow (row), rowTextInset, 0, width - 2 * rowTextInset, height,
                juce::Justification::centredLeft, true);
}

juce::String FirmwarePicker::getNameForRow (int row)
{
    // Rows outside the entries get an empty name.
    return isEntry (row) ? rowPrefix + entries[(size_t) row].version.text : juce::String();
}

} // namespace PulzConfig
