#pragma once

#include "firmware/CustomFirmware.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace PulzConfig
{

// The content of the custom firmware dialog: the model's custom firmware files, newest first, and the buttons
// "Load selected firmware", "Pulz Firmware Changelog", "Load custom file" and "Cancel". A button that closes
// the dialog runs its callback after the dialog is gone; a dialog closed any other way runs onCancel. Exactly
// one of the three callbacks runs per opening.
class FirmwarePicker final : public juce::Component, public juce::ListBoxModel
{
public:
    using EntryCallback = std::function<void (const Kestrin::CustomFirmware&)>;
    using Callback = std::function<void()>;
    using PageOpener = std::function<void (const juce::URL&)>;

    static constexpr int pickerWidth = 700;
    static constexpr int pickerHeight = 480;
    static constexpr int rowHeight = 40;
    static constexpr const char* defaultHeading =
        "Choose firmware for the connected Pulz. Newest versions are first.";
    static constexpr const char* changelogPath = "pages/pulz-firmware-changelog";

    FirmwarePicker (std::vector<Kestrin::CustomFirmware> firmwareEntries, const juce::String& note,
                    EntryCallback chooseEntry, Callback loadCustomFile, Callback cancel);
    ~FirmwarePicker() override;

    // Where the changelog opens; by default the system's browser.
    void setPageOpener (PageOpener opener) { openPage = std::move (opener); }
    static juce::URL changelogPage();

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::String getNameForRow (int row) override;

private:
    void closeDialogThen (Callback action);
    void loadSelected();
    void layOutButtons (juce::Rectangle<int> row);
    bool isEntry (int row) const { return row >= 0 && row < (int) entries.size(); }

    std::vector<Kestrin::CustomFirmware> entries;
    EntryCallback onLoadSelected;
    Callback onLoadCustomFile;
    Callback onCancel;
    bool done = false;
    PageOpener openPage;

    juce::Label noteLabel;
    juce::ListBox list;
    juce::TextButton loadSelectedButton { "Load selected firmware" };
    juce::TextButton changelogButton { "Pulz Firmware Changelog" };
    juce::TextButton customFileButton { "Load custom file" };
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwarePicker)
};

} // namespace PulzConfig
