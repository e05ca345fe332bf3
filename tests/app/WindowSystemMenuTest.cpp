// The application window's "Check for updates" item: installed first in the system menu, answering the
// command with a manual update check, and gone with the window.
#include "app/PulzConfigApplication.h"
#include "app/SystemMenuLayer.h"
#include "support/GuiTestSupport.h"

#include <UsbSim.h>
#include <gtest/gtest.h>

#include <atomic>

using namespace PulzConfig;
using namespace PulzConfig::SystemMenuLayer;

namespace
{
// Each test gets a fresh application window whose environment counts quit requests and update
// fetches and keeps its preferences in a file of its own. The tests add the menu item themselves
// through addUpdateMenuItem.
class WindowSystemMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsbSim::reset();
        MainComponent::Environment environment;
        environment.preferencesFile = preferencesFile;
        // Quitting only bumps a counter, so the close path can be checked without ending the test
        // run.
        environment.quit = [this] { ++quitCount; };
        // No server answers: a manual check says so, the automatic one at start stays silent.
        environment.fetchToolVersion = [this] (int) {
            ++toolChecks;
            return juce::String();
        };
        window = std::make_unique<PulzConfigApplication::Window> (std::move (environment));
        // The automatic check at start is awaited first, so every later call of the fetch callback
        // counts as a manual check. The following pump lets the window settle before its native
        // handle is stored.
        ASSERT_TRUE (TestSupport::pumpUntil ([this] { return toolChecks == 1; }));
        TestSupport::pump (100);
        handle = window->getPeer()->getNativeHandle();
    }

    void TearDown() override
    {
        // Open alerts are dismissed before the window is destroyed. The last pump handles what
        // destruction posts, then the per-test preferences file is removed.
        TestSupport::dismissAllAlerts();
        window = nullptr;
        TestSupport::pump();
        preferencesFile.deleteFile();
    }

    // Reads position 0 of the window's current system menu. The buffer is zeroed, so a failed read
    // gives an empty string, and longer texts are cut at 63 characters.
    std::wstring firstItemText() const
    {
        wchar_t text[64] = {};
        GetMenuStringW (GetSystemMenu (handle, FALSE), 0, text, 64, MF_BYPOSITION);
        return text;
    }

    juce::File preferencesFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getChildFile ("kestrin-preferences-" + juce::Uuid().toDashedString() + ".settings");
    std::unique_ptr<PulzConfigApplication::Window> window;
    // Counts calls of the fetch callback: 1 after SetUp for the automatic check, then one more per
    // manual check.
    std::atomic<int> toolChecks { 0 };
    int quitCount = 0;
    HWND handle = nullptr;
};
} // namespace

TEST_F (WindowSystemMenu, TheItemStandsFirstAndEveryVariantOfItsCommandStartsAManualCheck)
{
    window->addUpdateMenuItem();
    const auto menu = GetSystemMenu (handle, FALSE);
    EXPECT_EQ (firstItemText(), L"Check for updates");
    EXPECT_EQ (GetMenuItemID (menu, 0), 0x1F10u);
    EXPECT_EQ (GetMenuItemCount (menu), 6) << "no separator comes with the item";

    // The three commands share every bit above the low four, which Windows keeps for itself in
    // WM_SYSCOMMAND, so each must reach the item's handler. Each unanswered manual check raises an
    // alert that must be closed before the next round.
    for (WPARAM command : { 0x1F10u, 0x1F13u, 0x1F1Fu })
    {
        const int before = toolChecks;
        EXPECT_EQ (SendMessageW (handle, WM_SYSCOMMAND, command, 0), 0);
        ASSERT_TRUE (TestSupport::pressAlertButton ("Check for updates", "OK")) << "command " << command;
        EXPECT_EQ (toolChecks, before + 1);
    }
}

TEST_F (WindowSystemMenu, OtherSystemCommandsKeepTheirMeaning)
{
    window->addUpdateMenuItem();
    // 0x1F20 lies past the item's 0x1F10 to 0x1F1F range, so it must pass on untouched. SC_CLOSE
    // must still reach the close decision.
    SendMessageW (handle, WM_SYSCOMMAND, 0x1F20, 0);
    SendMessageW (handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    TestSupport::pump (100);
    EXPECT_EQ (toolChecks, 1);
    EXPECT_EQ (quitCount, 1) << "Close goes through the close decision, which quits with nothing pending";
}

TEST_F (WindowSystemMenu, DestroyingTheWindowTakesTheItemAndTheSubclassAway)
{
    window->addUpdateMenuItem();
    window = nullptr;
    EXPECT_EQ (IsWindow (handle), FALSE);
    EXPECT_EQ (GetSystemMenu (handle, FALSE), nullptr);
    // The subclass is looked up under the item's command value; after destruction none may be
    // found.
    EXPECT_EQ (RemoveWindowSubclass (handle, nullptr, 0x1F10), FALSE);
}

TEST_F (WindowSystemMenu, AWindowMadeAnewLosesTheItemAndItsDestructionTouchesNothing)
{
    window->addUpdateMenuItem();
    // Turning the native title bar off builds a new native window, so the item and its subclass
    // stay behind on the old handle.
    window->setUsingNativeTitleBar (false); // the old native window receives its final message
    const auto newHandle = window->getPeer()->getNativeHandle();
    ASSERT_NE (newHandle, handle);
    EXPECT_EQ (GetSystemMenu (handle, FALSE), nullptr);

    // A command sent to the new window must not start a check: the count stays at the automatic
    // check's 1.
    SendMessageW (newHandle, WM_SYSCOMMAND, 0x1F10, 0);
    TestSupport::pump (100);
    EXPECT_EQ (toolChecks, 1) << "the new window has no subclass";

    window = nullptr; // the stored handle is no window any more: nothing to remove
    EXPECT_EQ (IsWindow (newHandle), FALSE);
}
