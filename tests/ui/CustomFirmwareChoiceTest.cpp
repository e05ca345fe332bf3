/*
 * Drives the custom firmware path of the main window against a simulated Pulz II. The fixture
 * connects the device and waits until the poll, the busy phase and the latest check are done, then
 * stops the timer so that nothing else runs between steps. Tests set the listing reply through
 * firmwareListReply, open the picker through the "Load custom firmware" button, and press buttons
 * in the picker or in the confirmation alert. Each flow ends in either a cancel or a stopped
 * alert, and both must clear the busy flag and say in the status that settings were kept.
 * Downloaded firmware lands in a fresh temporary folder that cancelling removes, while a local
 * file stays where it lies.
 */
#include "MainComponentTestAccess.h"

#include "firmware/FirmwareRelease.h"

#include <gtest/gtest.h>

using namespace PulzConfig;
using TestSupport::findAlert;
using TestSupport::pressAlertButton;

namespace
{
// Shared suffix, so a test that compares the whole cancel or stop status also checks that the
// settings were said to be kept.
const juce::String keptText = " Settings in the tool were kept.";
const juce::String cancelledText = "Firmware update cancelled." + keptText;
const juce::String stoppedText = "Firmware update stopped." + keptText;
const juce::String stoppedTitle = "Firmware update stopped";
const juce::String pickerTitle = "Custom firmware for Pulz II";
const juce::String noFilesText = "No custom firmware files were found for this device.";
// A run of 64 characters that fills the SHA256 field of file names the tests build in the
// <device>-<version>-<SHA256>.fw form.
const juce::String zeroHash = juce::String::repeatedString ("0", 64);

class CustomFirmwareChoiceTest : public ::testing::Test, public MainComponentFixture
{
protected:
    void SetUp() override
    {
        // Plugged in before create() so the window's first poll sees a connected Pulz II;
        // finishBusy then waits out the load that the first connection starts.
        UsbSim::plugNormal (UsbSim::pulzII());
        create();
        ASSERT_TRUE (finishPoll());
        ASSERT_TRUE (finishBusy());
        ASSERT_TRUE (TestSupport::pumpUntil ([this] { return ! main->isLatestCheckRunning(); }));
        // With the timer stopped, further polls happen only through the tests' explicit calls, so
        // busy state and status text do not change between steps.
        access->stopTimer();
        ASSERT_TRUE (localFolder.createDirectory());
    }

    void TearDown() override
    {
        // A test that fails before closing the picker leaves the dialog on the desktop; deleting
        // it here keeps the next test's findPickerDialog from finding it.
        if (auto* dialog = findPickerDialog())
            delete dialog;
        localFolder.deleteRecursively();
    }

    // Scans every desktop component for a visible DialogWindow carrying the picker's title, and
    // returns null when none matches, so a hidden or closed picker counts as gone.
    static juce::DialogWindow* findPickerDialog()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* dialog = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                if (dialog->getName() == pickerTitle && dialog->isVisible())
                    return dialog;
        return nullptr;
    }

    // Starts "Load custom firmware" and waits for the picker; null when none appears.
    FirmwarePicker* openPicker()
    {
        access->button ("Load custom firmware").onClick();
        juce::DialogWindow* dialog = nullptr;
        // The result of pumpUntil is ignored: on timeout dialog stays null, and the caller's
        // ASSERT_NE reports it.
        TestSupport::pumpUntil ([&] { return (dialog = findPickerDialog()) != nullptr; });
        return dialog == nullptr ? nullptr : dynamic_cast<FirmwarePicker*> (dialog->getContentComponent());
    }

    // Clicks every child TextButton whose text matches exactly; with no match nothing happens, and
    // the test's later waits then fail.
    static void press (FirmwarePicker& picker, const juce::String& text)
    {
        for (auto* child : picker.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                button->onClick();
    }

    juce::File localFile (const juce::String& name)
    {
        auto file = localFolder.getChildFile (name);
        // Any content makes the file exist on disk; these tests vary only the name.
        file.replaceWithText ("image");
        return file;
    }

    void expectStoppedWith (const juce::String& message)
    {
        auto* box = findAlert (stoppedTitle);
        ASSERT_NE (box, nullptr);
        // The alert's accessible description is its title, a full stop and a space, then the
        // message.
        EXPECT_EQ (box->getDescription(), stoppedTitle + ". " + message);
        EXPECT_FALSE (main->isBusy());
        EXPECT_EQ (main->getStatusText(), stoppedText);
        TestSupport::dismissAllAlerts();
    }

    // The Uuid gives each test its own folder, which TearDown removes.
    juce::File localFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("kestrin-local-firmware-" + juce::Uuid().toDashedString());
};

TEST_F (CustomFirmwareChoiceTest, AnEmptyListShowsTheNoteAndClosingThePickerCancels)
{
    firmwareListReply = "<html><body>nothing here</body></html>";
    auto* picker = openPicker();
    ASSERT_NE (picker, nullptr);
    EXPECT_TRUE (main->isBusy());
    EXPECT_EQ (main->getStatusText(), noFilesText);
    EXPECT_EQ (picker->getNumRows(), 0);

    // The dialog's native title bar comes around the picker, not out of it: the picker keeps its own bounds.
    EXPECT_EQ (picker->getWidth(), 700);
    EXPECT_EQ (picker->getHeight(), 480);
    juce::Component* cancel = nullptr;
    for (auto* child : picker->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == "Cancel")
            cancel = button;
    ASSERT_NE (cancel, nullptr);
    // Cancel sits 18 px in from the right and bottom edges: 602 + 80 = 682 and 424 + 38 = 462,
    // inside the 700 x 480 picker.
    EXPECT_EQ (cancel->getBounds(), juce::Rectangle<int> (602, 424, 80, 38));

    // Closing through the title bar must count as a cancel, not a stop, and must still end the
    // busy phase.
    findPickerDialog()->closeButtonPressed();
    ASSERT_TRUE (finishBusy());
    EXPECT_EQ (main->getStatusText(), cancelledText);
    EXPECT_EQ (findPickerDialog(), nullptr);
}

TEST_F (CustomFirmwareChoiceTest, AListedFirmwareIsDownloadedIntoANewFolderEachTime)
{
    const juce::String body = "firmware image bytes";
    const juce::MemoryBlock bytes (body.toRawUTF8(), body.getNumBytesAsUTF8());
    // The name carries the SHA256 of the exact bytes served later, so the download passes its
    // checksum check and reaches the confirmation.
    const auto fileName = "pulz2-6.6-beta-" + sha256Text (bytes) + ".fw";
    const juce::String listing = "<a href=\"" + fileName + "\">" + fileName + "</a>";

    juce::File previousFolder;
    // Two runs show that each load gets a folder of its own and that cancelling deletes it before
    // the next load.
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE (run);
        firmwareListReply = listing;
        auto* picker = openPicker();
        ASSERT_NE (picker, nullptr);
        EXPECT_EQ (main->getStatusText(), "Choose custom firmware from the list, or load a custom file.");
        ASSERT_EQ (picker->getNumRows(), 1);
        EXPECT_EQ (picker->getNameForRow (0), "Firmware 6.6-beta");

        firmwareListReply = body; // the next request is the file itself
        press (*picker, "Load selected firmware");
        ASSERT_TRUE (TestSupport::pumpUntil ([] { return findAlert ("Install firmware 6.6-beta?") != nullptr; }));
        const auto folder = access->customFirmwareFolder();
        EXPECT_TRUE (folder.getFileName().startsWith ("kestrin-custom-firmware-"));
        // On the first run previousFolder is a default File, so this also rules out an empty
        // folder path.
        EXPECT_NE (folder, previousFolder);
        EXPECT_EQ (folder.getChildFile (fileName).loadFileAsString(), body);
        EXPECT_TRUE (main->isBusy());

        ASSERT_TRUE (pressAlertButton ("Install firmware 6.6-beta?", "Cancel"));
        // Cancelling the confirmation deletes the whole download folder, not just the file.
        EXPECT_FALSE (folder.exists());
        EXPECT_EQ (main->getStatusText(), cancelledText);
        previousFolder = folder;
    }
}

TEST_F (CustomFirmwareChoiceTest, AFailedDownloadStopsTheFlow)
{
    // The body served for the download differs from the listed file, and the flow must stop with
    // the checksum message and leave no custom folder set.
    firmwareListReply = "<a href=\"pulz2-6.6-" + zeroHash + ".fw\">x</a>";
    auto* picker = openPicker();
    ASSERT_NE (picker, nullptr);
    firmwareListReply = "not the listed file";
    press (*picker, "Load selected firmware");
    ASSERT_TRUE (finishBusy());
    expectStoppedWith ("The downloaded firmware checksum does not match. Try again.");
    // After the failed download, customFirmwareFolder reads back as a default File.
    EXPECT_EQ (access->customFirmwareFolder(), juce::File());
}

TEST_F (CustomFirmwareChoiceTest, ALocalFileIsCheckedBeforeTheConfirmation)
{
    const auto device = main->getConnectedDevice();
    const auto valid = localFile ("pulz2-6.6-" + zeroHash + ".fw");
    struct Case
    {
        const char* name;
        juce::File file;
        juce::String error;
    };
    // A renamed copy and a file that was never written both get the naming hint rather than a
    // message of their own.
    const Case failures[] = {
        { "other device", localFile ("quartavel-6.6-" + zeroHash + ".fw"),
          "This firmware file is for a different device." },
        { "renamed", localFile ("pulz2-6.6-" + zeroHash + " (1).fw"),
          "Choose an unchanged .fw file named <device>-<version>-<SHA256>.fw." },
        { "missing", localFolder.getChildFile ("pulz2-6.7-" + zeroHash + ".fw"),
          "Choose an unchanged .fw file named <device>-<version>-<SHA256>.fw." },
    };
    for (const auto& c : failures)
    {
        SCOPED_TRACE (c.name);
        // onCustomFirmwareFileChosen is called directly, so the busy state that the button would
        // have set is set here by hand.
        access->setBusy (true);
        main->onCustomFirmwareFileChosen (device, c.file);
        expectStoppedWith (c.error);
        // Each case polls again, so the next one starts from a finished poll.
        ASSERT_TRUE (pollAgain());
    }

    access->setBusy (true);
    // An empty File means the chooser was dismissed, which is a cancel and not a stop.
    main->onCustomFirmwareFileChosen (main->getConnectedDevice(), juce::File());
    EXPECT_FALSE (main->isBusy());
    EXPECT_EQ (main->getStatusText(), cancelledText);

    access->setBusy (true);
    main->onCustomFirmwareFileChosen (main->getConnectedDevice(), valid);
    ASSERT_TRUE (TestSupport::pumpUntil ([] { return findAlert ("Install firmware 6.6?") != nullptr; }));
    EXPECT_TRUE (main->isBusy());
    ASSERT_TRUE (pressAlertButton ("Install firmware 6.6?", "Cancel"));
    EXPECT_TRUE (valid.existsAsFile()) << "a local file is installed from where it lies and never deleted";
    EXPECT_EQ (main->getStatusText(), cancelledText);
}

} // namespace
