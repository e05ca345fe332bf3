/*
 * Puts the update item in a window's system menu and routes its command back. install subclasses
 * the peer's native window and passes this object as the reference data, so the subclass procedure
 * can reach handleCommand. remove undoes both the subclass and the menu item.
 */
#include "app/SystemMenuItem.h"

#if JUCE_WINDOWS
 #include <windows.h>
 #include <commctrl.h>
 #pragma comment(lib, "comctl32.lib")
#else
 #include "app/SystemMenuLayer.h"
using namespace PulzConfig::SystemMenuLayer;
 #define CALLBACK // the calling convention Windows asks of window procedures
#endif

namespace PulzConfig
{
namespace
{
LRESULT CALLBACK systemMenuSubclassProc (HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR subclassId, DWORD_PTR referenceData)
{
    // Only the item's own command is claimed. Every other message, other system commands included,
    // goes on down the chain, so Restore, Close and the rest keep working.
    if (message == WM_SYSCOMMAND && SystemMenuItem::isUpdateCommand ((std::uintptr_t) wParam))
    {
        reinterpret_cast<const SystemMenuItem*> (referenceData)->handleCommand();
        return 0;
    }
    // On WM_NCDESTROY the subclass takes itself off before passing the message on.
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass (hwnd, systemMenuSubclassProc, subclassId);
    return DefSubclassProc (hwnd, message, wParam, lParam);
}
} // namespace

bool SystemMenuItem::install (juce::Component& window, std::function<void()> chosen)
{
    auto* peer = window.getPeer();
    if (peer == nullptr || ! chosen)
        return false;

    auto hwnd = (HWND) peer->getNativeHandle();
    // The reference data is this object's address, so the object must not move while the item is
    // installed; copying is deleted and the destructor calls remove.
    if (! SetWindowSubclass (hwnd, systemMenuSubclassProc, commandId, (DWORD_PTR) this))
        return false;

    nativeHandle = hwnd;
    onChosen = std::move (chosen);
    // Position 0 with MF_BYPOSITION puts the item at the top of the menu, and it is added only
    // once the subclass is in place.
    InsertMenuW (GetSystemMenu (hwnd, FALSE), 0, MF_BYPOSITION, commandId, L"Check for updates");
    return true;
}

void SystemMenuItem::remove()
{
    auto hwnd = (HWND) nativeHandle;
    if (hwnd != nullptr && IsWindow (hwnd))
    {
        RemoveWindowSubclass (hwnd, systemMenuSubclassProc, commandId);
        DeleteMenu (GetSystemMenu (hwnd, FALSE), commandId, MF_BYCOMMAND);
    }
    nativeHandle = nullptr;
}

SystemMenuItem::~SystemMenuItem() { remove(); }

} // namespace PulzConfig
