/*
 * Exercises the firmware picker widget: its layout, its header text, how it paints rows, and how
 * its three callbacks fire when it runs inside a dialog. PickerHarness builds pickers whose
 * choose, custom-file and cancel callbacks record into fields, and whose page opener records URLs,
 * so tests check what was handed back instead of real side effects. Dialog tests launch the
 * picker, press buttons through their onClick handlers, then pump the message loop until the
 * dialog is gone. The expected order is that the dialog closes first and the callback runs after.
 * findChild locates direct child widgets by type and, for buttons, by their text.
 */
#include "ui/WidgetTestSupport.h"

#include "support/GuiTestSupport.h"
#include "ui/widgets/FirmwarePicker.h"
#include "ui/widgets/Palette.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace PulzConfig
{
namespace
{
using namespace WidgetTestSupport;

// Every entry built by entryFor shares this 64-character hash, both inside its file name and as
// its hash argument.
const juce::String hash = juce::String::repeatedString ("a", 64);
// The one URL the changelog button is expected to hand to the page opener.
const juce::String changelogUrl = "https://www.kestrin.example/pages/pulz-firmware-changelog";

// Builds an entry from version text; the file name joins a fixed prefix, the version text, the
// hash and a .fw suffix, so each version gets a distinct name.
Kestrin::CustomFirmware entryFor (const juce::String& versionText)
{
    FirmwareVersion version;
    version.setFromText (versionText);
    return Kestrin::CustomFirmware (16, version, "pulz2-" + versionText + "-" + hash + ".fw", hash);
}

// Newer version first, matching the row order the layout test expects: "Firmware 6.7" at row 0,
// "Firmware 6.6-beta" at row 1.
std::vector<Kestrin::CustomFirmware> twoEntries() { return { entryFor ("6.7"), entryFor ("6.6-beta") }; }

// Returns the first direct child of type Child, or null; grandchildren are not searched. For
// button types the text must also match, so the default empty text finds no labelled button.
template <typename Child>
Child* findChild (juce::Component& parent, const juce::String& text = {})
{
    for (auto* child : parent.getChildren())
    {
        auto* c = dynamic_cast<Child*> (child);
        // if constexpr keeps the getButtonText call out of instantiations for non-button types
        // such as ListBox and Label, which have no such method.
        if constexpr (std::is_base_of_v<juce::Button, Child>)
        {
            if (c != nullptr && c->getButtonText() == text)
                return c;
        }
        else if (c != nullptr)
            return c;
    }
    return nullptr;
}

// Counts what the picker hands back and keeps the dialog it was launched in.
class PickerHarness
{
public:
    // The callbacks capture this, so the harness must outlive every picker it makes. Choosing
    // appends the entry to chosen; the custom-file and cancel callbacks each add one to their
    // counter.
    std::unique_ptr<FirmwarePicker> make (std::vector<Kestrin::CustomFirmware> entries, const juce::String& note = {})
    {
        auto picker = std::make_unique<FirmwarePicker> (
            std::move (entries), note, [this] (const Kestrin::CustomFirmware& e) { chosen.push_back (e); },
            [this] { ++customFileCount; }, [this] { ++cancelCount; });
        // Records the page as text instead of opening it; toString (false) leaves out URL
        // parameters.
        picker->setPageOpener ([this] (const juce::URL& url) { pages.add (url.toString (false)); });
        return picker;
    }

    // Hands ownership of the picker to an asynchronously launched dialog and returns a reference
    // that is valid only while that dialog lives.
    FirmwarePicker& launch (std::vector<Kestrin::CustomFirmware> entries)
    {
        auto picker = make (std::move (entries));
        // The reference must be taken before release(), which leaves picker empty.
        auto& ref = *picker;
        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = "Custom firmware for Pulz II";
        options.content.setOwned (picker.release());
        // Lets Escape act as the close button; the cancel test relies on this.
        options.escapeKeyTriggersCloseButton = true;
        dialog = options.launchAsync();
        return ref;
    }

    // Pumps messages until the SafePointer turns null, meaning the dialog deleted itself, and
    // returns whether pumpUntil saw that happen.
    bool dialogGone() { return TestSupport::pumpUntil ([this] { return dialog == nullptr; }); }

    std::vector<Kestrin::CustomFirmware> chosen;
    int customFileCount = 0;
    int cancelCount = 0;
    juce::StringArray pages;
    juce::Component::SafePointer<juce::DialogWindow> dialog;
};

// Bounds are fixed: a 700 x 480 picker with 18 px margins. The buttons run right to left from
// Cancel: Cancel ends at 602 + 80 = 682 = 700 - 18, and Load custom file ends at 444 + 150 = 594,
// leaving an 8 px gap.
TEST (FirmwarePickerTest, LaysOutTheListAndTheFourButtons)
{
    PickerHarness harness;
    auto picker = harness.make (twoEntries());
    EXPECT_EQ (picker->getBounds(), juce::Rectangle<int> (0, 0, 700, 480));

    auto* list = findChild<juce::ListBox> (*picker);
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getBounds(), juce::Rectangle<int> (18, 74, 664, 338));
    EXPECT_EQ (list->getRowHeight(), 40);
    EXPECT_EQ (list->getTitle(), "Available custom firmware");
    // With entries present, exactly the first row is selected once the picker is made.
    EXPECT_EQ (list->getSelectedRows().size(), 1);
    EXPECT_TRUE (list->isRowSelected (0));
    EXPECT_EQ (findChild<juce::Label> (*picker)->getBounds(), juce::Rectangle<int> (18, 18, 664, 48));

    const std::pair<const char*, juce::Rectangle<int>> buttons[] = {
        { "Cancel", { 602, 424, 80, 38 } },
        { "Load custom file", { 444, 424, 150, 38 } },
        { "Pulz Firmware Changelog", { 226, 424, 210, 38 } },
        { "Load selected firmware", { 18, 424, 200, 38 } },
    };
    for (const auto& [text, bounds] : buttons)
    {
        SCOPED_TRACE (text);
        auto* button = findChild<juce::TextButton> (*picker, text);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getBounds(), bounds);
        EXPECT_TRUE (button->isEnabled());
    }

    EXPECT_EQ (picker->getNumRows(), 2);
    EXPECT_EQ (picker->getNameForRow (0), "Firmware 6.7");
    EXPECT_EQ (picker->getNameForRow (1), "Firmware 6.6-beta");
    // A row past the end gets an empty name rather than failing.
    EXPECT_EQ (picker->getNameForRow (2), "");
}

// Without a note the header shows the fixed heading in the text colour; with a note it shows the
// note in the edited colour.
TEST (FirmwarePickerTest, TheHeaderShowsTheNoteOrTheHeading)
{
    PickerHarness harness;
    auto plain = harness.make (twoEntries());
    auto* heading = findChild<juce::Label> (*plain);
    EXPECT_EQ (heading->getText(), "Choose firmware for the connected Pulz. Newest versions are first.");
    EXPECT_EQ (heading->findColour (juce::Label::textColourId), colourText);

    const juce::String note = "No custom firmware files were found for this device.";
    auto empty = harness.make ({}, note);
    auto* noteLabel = findChild<juce::Label> (*empty);
    EXPECT_EQ (noteLabel->getText(), note);
    EXPECT_EQ (noteLabel->findColour (juce::Label::textColourId), colourEdited);
    EXPECT_EQ (empty->getNumRows(), 0);
    // With no entries there is nothing to load, so Load selected firmware starts disabled.
    EXPECT_FALSE (findChild<juce::TextButton> (*empty, "Load selected firmware")->isEnabled());
    // Pixel (5, 5) lies inside the 18 px margin, so it shows the picker's own background.
    EXPECT_TRUE (colourNear (paintToImage (*empty).getPixelAt (5, 5), colourWindow));
}

TEST (FirmwarePickerTest, RowsAreFilledByTheirSelectionAndCarryTheVersion)
{
    PickerHarness harness;
    auto picker = harness.make (twoEntries());
    const int width = 300, height = 40;
    // Paints one row straight into a 300 x 40 image over a backdrop colour, so the row's own fill
    // can be told apart from an unpainted image.
    const auto paintRow = [&] (int row, bool selected) {
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (backdrop);
        picker->paintListBoxItem (row, g, width, height, selected);
        return image;
    };

    const auto selected = paintRow (0, true);
    EXPECT_TRUE (colourNear (selected.getPixelAt (2, 2), colourAccent));
    // pixelsUnlike gives the area of pixels that differ from the accent fill, which here is the
    // row's text; an x of at least 12 means the text is inset from the left edge.
    const auto text = pixelsUnlike (selected, { 0, 0, width, height }, colourAccent);
    ASSERT_TRUE (text.has_value());
    EXPECT_GE (text->getX(), 12);

    const auto plain = paintRow (1, false);
    EXPECT_TRUE (colourNear (plain.getPixelAt (2, 2), colourCard));
    ASSERT_TRUE (pixelsUnlike (plain, { 0, 0, width, height }, colourCard).has_value());

    // Row 2 is past the two entries, so even when it is marked selected, painting must leave the
    // backdrop untouched.
    const auto beyond = paintRow (2, true);
    EXPECT_FALSE (pixelsUnlike (beyond, { 0, 0, width, height }, backdrop).has_value());
}

TEST (FirmwarePickerTest, LoadSelectedClosesTheDialogThenHandsOverTheEntry)
{
    PickerHarness harness;
    auto& picker = harness.launch (twoEntries());
    findChild<juce::ListBox> (picker)->selectRow (1);
    findChild<juce::TextButton> (picker, "Load selected firmware")->onClick();
    // The choice is delivered only after the dialog is destroyed, so nothing is recorded right
    // after the click.
    EXPECT_TRUE (harness.chosen.empty()) << "the choice runs after the dialog is gone";
    ASSERT_TRUE (harness.dialogGone());
    // One more pump delivers the callback, which runs on a later message than the dialog's
    // deletion.
    TestSupport::pump();
    ASSERT_EQ (harness.chosen.size(), 1u);
    EXPECT_EQ (harness.chosen[0].version.text, "6.6-beta");
    EXPECT_EQ (harness.cancelCount, 0);
    EXPECT_EQ (harness.customFileCount, 0);
}

TEST (FirmwarePickerTest, WithoutASelectionLoadSelectedKeepsTheDialogOpen)
{
    PickerHarness harness;
    auto& picker = harness.launch (twoEntries());
    // With no row selected, the load button must do nothing and the changelog button must open its
    // page without closing the dialog.
    findChild<juce::ListBox> (picker)->deselectAllRows();
    findChild<juce::TextButton> (picker, "Load selected firmware")->onClick();
    findChild<juce::TextButton> (picker, "Pulz Firmware Changelog")->onClick();
    TestSupport::pump();
    EXPECT_NE (harness.dialog, nullptr);
    EXPECT_TRUE (harness.chosen.empty());
    EXPECT_EQ (harness.pages, juce::StringArray (changelogUrl));

    // Load custom file closes the dialog and fires the custom-file callback once, with no cancel.
    findChild<juce::TextButton> (picker, "Load custom file")->onClick();
    ASSERT_TRUE (harness.dialogGone());
    TestSupport::pump();
    EXPECT_EQ (harness.customFileCount, 1);
    EXPECT_EQ (harness.cancelCount, 0);
}

// Each block uses its own harness, so each dialog and its counters are separate.
TEST (FirmwarePickerTest, CancelAndTheCloseButtonEachCancelOnce)
{
    {
        PickerHarness harness;
        auto& picker = harness.launch ({});
        findChild<juce::TextButton> (picker, "Cancel")->onClick();
        ASSERT_TRUE (harness.dialogGone());
        TestSupport::pump();
        EXPECT_EQ (harness.cancelCount, 1);
    }
    {
        PickerHarness harness;
        harness.launch (twoEntries());
        // The window's close button must count as a cancel and hand over no entry.
        harness.dialog->closeButtonPressed();
        ASSERT_TRUE (harness.dialogGone());
        TestSupport::pump();
        EXPECT_EQ (harness.cancelCount, 1);
        EXPECT_TRUE (harness.chosen.empty());
    }
    {
        PickerHarness harness;
        harness.launch (twoEntries());
        // The call goes through the Component reference; the check expects true, meaning the
        // dialog handled Escape.
        EXPECT_TRUE (static_cast<juce::Component&> (*harness.dialog).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        ASSERT_TRUE (harness.dialogGone());
        TestSupport::pump();
        EXPECT_EQ (harness.cancelCount, 1);
    }
}

} // namespace
} // namespace PulzConfig
