// The stand-in for the Windows system menu and window subclassing, on real windows of the X display.
#include "app/SystemMenuLayer.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PulzConfig::SystemMenuLayer;

namespace
{
// A visible 300 by 200 window with the native title bar. Its close button only counts requests, so
// a close command can be seen while the window stays.
class TestWindow final : public juce::DocumentWindow
{
public:
    TestWindow() : juce::DocumentWindow ("layer test", juce::Colours::black, juce::DocumentWindow::allButtons, true)
    {
        setUsingNativeTitleBar (true);
        centreWithSize (300, 200);
        setVisible (true);
    }

    void closeButtonPressed() override { ++closeRequests; }

    // The peer's native handle used as an HWND; nullptr while the window has no peer.
    HWND handle() const { return getPeer() != nullptr ? getPeer()->getNativeHandle() : nullptr; }

    int closeRequests = 0;
};

// What the subclasses saw, in order: "<subclass id>:<message>", and the last system command recordAndPass saw.
std::vector<std::string> seen;
// seen and lastCommand are shared by all tests and cleared in SetUp.
WPARAM lastCommand = 0;

// Logs every message it is given, then always passes it on. In the expected logs 274 is
// WM_SYSCOMMAND and 130 is WM_NCDESTROY.
LRESULT recordAndPass (HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR)
{
    seen.push_back (std::to_string (id) + ":" + std::to_string (message));
    if (message == WM_SYSCOMMAND)
        lastCommand = wParam;
    return DefSubclassProc (window, message, wParam, lParam);
}

// Answers command 0x1F10 itself with its reference data and does not pass it on, so subclasses set
// before it never see it; everything else goes on.
LRESULT handleSysCommand (HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR reply)
{
    seen.push_back (std::to_string (id) + ":" + std::to_string (message));
    if (message == WM_SYSCOMMAND && wParam == 0x1F10)
        return (LRESULT) reply;
    return DefSubclassProc (window, message, wParam, lParam);
}

// Removes itself on the final message; the expectation checks that the handle still counts as a
// window while that message is delivered.
LRESULT removeOnDestroy (HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR)
{
    seen.push_back (std::to_string (id) + ":" + std::to_string (message));
    if (message == WM_NCDESTROY)
    {
        EXPECT_EQ (RemoveWindowSubclass (window, removeOnDestroy, id), TRUE) << "the handle is still a window";
    }
    return DefSubclassProc (window, message, wParam, lParam);
}

// Reads each item's text by position into a zeroed 64-character buffer; the separator comes back
// as the empty text.
std::vector<std::wstring> menuTexts (HMENU menu)
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < GetMenuItemCount (menu); ++i)
    {
        wchar_t buffer[64] = {};
        GetMenuStringW (menu, (UINT) i, buffer, 64, MF_BYPOSITION);
        texts.emplace_back (buffer);
    }
    return texts;
}

class SystemMenuLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        seen.clear();
        lastCommand = 0;
        window = std::make_unique<TestWindow>();
        ASSERT_NE (window->handle(), nullptr);
    }

    std::unique_ptr<TestWindow> window;
};
} // namespace

// Subclass 2, set last, sees each message first: 0x1F10 stops there with 42, while 0x1F20 goes on
// to subclass 1.
TEST_F (SystemMenuLayerTest, SubclassesSeeMessagesNewestFirstAndAHandledMessageGoesNoFurther)
{
    const auto hwnd = window->handle();
    ASSERT_EQ (SetWindowSubclass (hwnd, recordAndPass, 1, 0), TRUE);
    ASSERT_EQ (SetWindowSubclass (hwnd, handleSysCommand, 2, 42), TRUE);

    EXPECT_EQ (SendMessageW (hwnd, WM_SYSCOMMAND, 0x1F10, 0), 42);
    EXPECT_EQ (seen, (std::vector<std::string> { "2:274" }));

    seen.clear();
    SendMessageW (hwnd, WM_SYSCOMMAND, 0x1F20, 0);
    EXPECT_EQ (seen, (std::vector<std::string> { "2:274", "1:274" }));

    // Setting the same procedure and id again replaces its reference data instead of adding a subclass.
    ASSERT_EQ (SetWindowSubclass (hwnd, handleSysCommand, 2, 7), TRUE);
    seen.clear();
    // Result 7 with a single log entry shows the second set call changed the data of subclass 2
    // and added no subclass.
    EXPECT_EQ (SendMessageW (hwnd, WM_SYSCOMMAND, 0x1F10, 0), 7);
    EXPECT_EQ (seen.size(), 1u);

    EXPECT_EQ (RemoveWindowSubclass (hwnd, handleSysCommand, 2), TRUE);
    // A second removal finds nothing and fails, after which only subclass 1 sees 0x1F10.
    EXPECT_EQ (RemoveWindowSubclass (hwnd, handleSysCommand, 2), FALSE);
    seen.clear();
    SendMessageW (hwnd, WM_SYSCOMMAND, 0x1F10, 0);
    EXPECT_EQ (seen, (std::vector<std::string> { "1:274" }));
}

TEST_F (SystemMenuLayerTest, SystemCommandsThatNoSubclassTakesReachTheWindow)
{
    ASSERT_EQ (SetWindowSubclass (window->handle(), recordAndPass, 1, 0), TRUE);

    // The system may set the low four bits of a command.
    SendMessageW (window->handle(), WM_SYSCOMMAND, SC_CLOSE | 0x3, 0);
    // The window still takes SC_CLOSE with its low bits set, and the single log entry shows the
    // message passed subclass 1 once.
    EXPECT_EQ (window->closeRequests, 1);
    EXPECT_EQ (seen.size(), 1u);
}

TEST_F (SystemMenuLayerTest, TheSystemMenuTakesInsertedItemsAndDeletesThemByCommandOrPosition)
{
    const auto menu = GetSystemMenu (window->handle(), FALSE);
    ASSERT_NE (menu, nullptr);
    // The standard menu has five items, the separator at position 3.
    EXPECT_EQ (menuTexts (menu), (std::vector<std::wstring> { L"Restore", L"Minimize", L"Maximize", L"", L"Close" }));
    EXPECT_EQ (GetMenuItemID (menu, 3), (UINT) -1) << "the separator has no command";

    ASSERT_EQ (InsertMenuW (menu, 0, MF_BYPOSITION, 0x1F10, L"Check for updates"), TRUE);
    // By command: inserted before the Close item.
    ASSERT_EQ (InsertMenuW (menu, SC_CLOSE, MF_BYCOMMAND, 0x1F20, L"Second"), TRUE);
    // A position past the end appends the item.
    ASSERT_EQ (InsertMenuW (menu, 99, MF_BYPOSITION, 0x1F30, L"Last"), TRUE);
    EXPECT_EQ (InsertMenuW (menu, 0x1234, MF_BYCOMMAND, 0x1F40, L"Nowhere"), FALSE);
    EXPECT_EQ (GetSystemMenu (window->handle(), FALSE), menu) << "one menu per window";
    EXPECT_EQ (menuTexts (menu), (std::vector<std::wstring> { L"Check for updates", L"Restore", L"Minimize", L"Maximize",
                                                              L"", L"Second", L"Close", L"Last" }));
    EXPECT_EQ (GetMenuItemID (menu, 0), 0x1F10u);

    wchar_t shortBuffer[6] = {};
    // A six-character buffer holds five characters and the terminating zero; the call returns the
    // five copied.
    EXPECT_EQ (GetMenuStringW (menu, 0x1F10, shortBuffer, 6, MF_BYCOMMAND), 5);
    EXPECT_EQ (std::wstring (shortBuffer), L"Check");

    EXPECT_EQ (DeleteMenu (menu, 0x1F10, MF_BYCOMMAND), TRUE);
    EXPECT_EQ (DeleteMenu (menu, 0x1F10, MF_BYCOMMAND), FALSE);
    // With the 0x1F10 item gone, position 0 is Restore, so Minimize comes first afterwards.
    EXPECT_EQ (DeleteMenu (menu, 0, MF_BYPOSITION), TRUE);
    EXPECT_EQ (menuTexts (menu).front(), L"Minimize");

    // Reverting returns nullptr and restores the five standard items in the same menu handle.
    EXPECT_EQ (GetSystemMenu (window->handle(), TRUE), nullptr);
    EXPECT_EQ (GetMenuItemCount (menu), 5) << "reverting brings back the standard menu";
}

TEST_F (SystemMenuLayerTest, HandlesThatAreNoWindowAreRefused)
{
    // The address of an int serves as a handle that is no window.
    int notAWindow = 0;
    EXPECT_EQ (IsWindow (&notAWindow), FALSE);
    EXPECT_EQ (IsWindow (nullptr), FALSE);
    EXPECT_EQ (SetWindowSubclass (&notAWindow, recordAndPass, 1, 0), FALSE);
    EXPECT_EQ (GetSystemMenu (&notAWindow, FALSE), nullptr);
    EXPECT_EQ (InsertMenuW (&notAWindow, 0, MF_BYPOSITION, 1, L"x"), FALSE);
    EXPECT_EQ (GetMenuItemCount (&notAWindow), -1);
    EXPECT_EQ (SendMessageW (&notAWindow, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
}

TEST_F (SystemMenuLayerTest, DeletingTheWindowSendsTheFinalMessageThenForgetsTheHandle)
{
    const auto hwnd = window->handle();
    ASSERT_EQ (SetWindowSubclass (hwnd, recordAndPass, 1, 0), TRUE);
    ASSERT_EQ (SetWindowSubclass (hwnd, removeOnDestroy, 2, 0), TRUE);
    const auto menu = GetSystemMenu (hwnd, FALSE);

    // Deleting the TestWindow destroys its peer and with it the native window.
    window = nullptr;

    // The final message reaches subclasses newest first; afterwards the handle, its menu and its
    // subclasses are all gone.
    EXPECT_EQ (seen, (std::vector<std::string> { "2:130", "1:130" }));
    EXPECT_EQ (IsWindow (hwnd), FALSE);
    EXPECT_EQ (GetMenuItemCount (menu), -1) << "the menu went with its window";
    EXPECT_EQ (RemoveWindowSubclass (hwnd, recordAndPass, 1), FALSE);
}

TEST_F (SystemMenuLayerTest, ANewPeerIsANewWindowWithoutTheOldSubclasses)
{
    const auto oldHandle = window->handle();
    ASSERT_EQ (SetWindowSubclass (oldHandle, removeOnDestroy, 2, 0), TRUE);
    InsertMenuW (GetSystemMenu (oldHandle, FALSE), 0, MF_BYPOSITION, 0x1F10, L"Check for updates");

    // The old window gets its final message; the new one has the standard five-item menu and no
    // subclasses, so nothing is logged for 0x1F10.
    window->setUsingNativeTitleBar (false); // JUCE makes the window anew for another style

    const auto newHandle = window->handle();
    ASSERT_NE (newHandle, oldHandle);
    EXPECT_EQ (seen, (std::vector<std::string> { "2:130" }));
    EXPECT_EQ (GetMenuItemCount (GetSystemMenu (newHandle, FALSE)), 5);

    seen.clear();
    SendMessageW (newHandle, WM_SYSCOMMAND, 0x1F10, 0);
    EXPECT_TRUE (seen.empty());
}

TEST_F (SystemMenuLayerTest, AltSpaceOpensTheMenuAndAChosenItemIsSentAsASystemCommand)
{
    const auto hwnd = window->handle();
    ASSERT_EQ (SetWindowSubclass (hwnd, recordAndPass, 1, 0), TRUE);
    InsertMenuW (GetSystemMenu (hwnd, FALSE), 0, MF_BYPOSITION, 0x1F10, L"Check for updates");
    const auto before = juce::Desktop::getInstance().getNumComponents();

    // Alt+Space sent to the peer opens the system menu as a new desktop component, detected by the
    // component count growing.
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::altModifier, 0));
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > before; }));

    // The first item is highlighted by Down and chosen by Return, as a user would from the keyboard.
    auto* popup = juce::Desktop::getInstance().getComponent (juce::Desktop::getInstance().getNumComponents() - 1);
    ASSERT_NE (popup->getPeer(), nullptr);
    popup->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
    popup->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    // The chosen item reaches the subclass as WM_SYSCOMMAND with 0x1F10, and the menu is gone,
    // leaving the component count as before.
    ASSERT_TRUE (TestSupport::pumpUntil ([] { return ! seen.empty(); }));
    EXPECT_EQ (seen, (std::vector<std::string> { "1:274" }));
    EXPECT_EQ (lastCommand, 0x1F10u);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before);
}
