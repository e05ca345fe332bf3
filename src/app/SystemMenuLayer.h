#pragma once

// The part of the Windows window API that the "Check for updates" item uses (window subclassing and the
// window's system menu), for platforms that have no such API. Handles are the native handles of JUCE's
// window peers. Each window's system menu opens with Alt+Space, as on Windows, and lists the standard
// Restore, Minimize, Maximize and Close commands plus whatever was inserted; a chosen item is sent to the
// window as WM_SYSCOMMAND through its subclasses, the most recently installed first. When a window's peer
// goes away (the window is deleted or JUCE replaces its peer), its subclasses receive WM_NCDESTROY while the
// handle is still a window; afterwards the handle has neither subclasses nor a system menu.
// Message thread only, like the API it stands in for.

#include <cstdint>

namespace PulzConfig::SystemMenuLayer
{

using HWND = void*;
using HMENU = void*;
using BOOL = int;
using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using SUBCLASSPROC = LRESULT (*) (HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_SYSCOMMAND = 0x0112;

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

BOOL IsWindow (HWND window);

BOOL SetWindowSubclass (HWND window, SUBCLASSPROC proc, UINT_PTR subclassId, DWORD_PTR referenceData);
BOOL RemoveWindowSubclass (HWND window, SUBCLASSPROC proc, UINT_PTR subclassId);
// Passes the message being handled on to the next subclass, and after the last one to the window itself.
LRESULT DefSubclassProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW (HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// revert = TRUE puts back the standard menu and returns null.
HMENU GetSystemMenu (HWND window, BOOL revert);
// MF_BYPOSITION: before the item at that position, at the end when there is none; MF_BYCOMMAND: before the
// item with that command.
BOOL InsertMenuW (HMENU menu, UINT position, UINT flags, UINT_PTR newItemId, LPCWSTR text);
BOOL DeleteMenu (HMENU menu, UINT position, UINT flags);
int GetMenuItemCount (HMENU menu);
// The command of the item at that position; (UINT) -1 for a separator or no item.
UINT GetMenuItemID (HMENU menu, int position);
// Copies the item's text (at most maxCount - 1 characters and a terminator); returns the characters copied.
int GetMenuStringW (HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags);

} // namespace PulzConfig::SystemMenuLayer
