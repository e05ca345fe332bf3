/*
 * Implements the declared window functions on top of JUCE peers. Each window gets a WindowRecord,
 * kept in a static map keyed by handle, which holds its subclasses and its menu items; an HMENU is
 * the address of a record's item vector. SendMessageW copies the subclasses, newest first, into a
 * Dispatch pushed on a stack. DefSubclassProc advances the top Dispatch until defaultWindowProc
 * turns system commands into peer calls. A record goes when its component is deleted or its peer
 * changes, after WM_NCDESTROY is sent.
 */
#include "app/SystemMenuLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace PulzConfig::SystemMenuLayer
{
namespace
{
// What GetMenuItemID returns for a separator or a position outside the menu.
constexpr UINT noItem = (UINT) -1;

struct MenuItem
{
    UINT id = 0;
    juce::String text;
    bool separator = false;
};

struct Subclass
{
    SUBCLASSPROC proc = nullptr;
    UINT_PTR id = 0;
    DWORD_PTR referenceData = 0;
};

// Every record starts with this list, and GetSystemMenu with revert puts it back: five entries,
// with a separator before Close.
std::vector<MenuItem> standardMenu()
{
    return { { SC_RESTORE, "Restore" }, { SC_MINIMIZE, "Minimize" }, { SC_MAXIMIZE, "Maximize" },
             { 0, {}, true }, { SC_CLOSE, "Close" } };
}

// Linear search over JUCE's peers. A handle counts as a window only while some peer reports it as
// its native handle.
juce::ComponentPeer* findPeer (HWND window)
{
    if (window == nullptr)
        return nullptr;

    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i); peer->getNativeHandle() == window)
            return peer;

    return nullptr;
}

void windowGone (HWND window);
void showSystemMenu (HWND window);

// What the layer knows of one window: its subclasses and its system menu. It watches the window's component
// to learn when the handle stops being a window, and its keys for the menu shortcut.
class WindowRecord final : private juce::ComponentListener, private juce::KeyListener
{
public:
    WindowRecord (HWND windowHandle, juce::Component& windowComponent)
        : handle (windowHandle), component (&windowComponent)
    {
        component->addComponentListener (this);
        component->addKeyListener (this);
    }

    // The SafePointer is null once the component is gone, and then there are no listeners to take
    // off.
    ~WindowRecord() override
    {
        if (component != nullptr)
        {
            component->removeComponentListener (this);
            component->removeKeyListener (this);
        }
    }

    bool belongsTo (const juce::Component& c) const { return component.getComponent() == &c; }

    std::vector<Subclass> subclasses;
    std::vector<MenuItem> menu = standardMenu();

private:
    // windowGone erases this record from the map, which destroys this object inside its own
    // callback.
    void componentBeingDeleted (juce::Component&) override { windowGone (handle); }

    void componentParentHierarchyChanged (juce::Component& c) override
    {
        // JUCE replaces a window's peer by taking the old one off the desktop first.
        auto* peer = c.getPeer();
        // A replacement peer has a new handle, so the old handle's subclasses are told it is gone.
        if (peer == nullptr || peer->getNativeHandle() != handle)
            windowGone (handle);
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        // Any other key returns false, so the component's other key listeners still receive it.
        if (key != juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::altModifier, 0))
            return false;
        showSystemMenu (handle);
        return true;
    }

    const HWND handle;
    juce::Component::SafePointer<juce::Component> component;
};

std::map<HWND, std::unique_ptr<WindowRecord>>& records()
{
    static std::map<HWND, std::unique_ptr<WindowRecord>> all;
    return all;
}

// The record of a live window, made when asked for; a record whose window went away unseen is dropped.
WindowRecord* findRecord (HWND window, bool create)
{
    auto& all = records();
    auto* peer = findPeer (window);
    auto found = all.find (window);

    // A record whose handle is no longer any peer's handle, or now belongs to another component,
    // is erased here without any message.
    if (found != all.end() && (peer == nullptr || ! found->second->belongsTo (peer->getComponent())))
    {
        all.erase (found);
        found = all.end();
    }

    if (found != all.end())
        return found->second.get();
    // The query functions pass create as false, so they never make records.
    if (peer == nullptr || ! create)
        return nullptr;
    return all.emplace (window, std::make_unique<WindowRecord> (window, peer->getComponent())).first->second.get();
}

std::vector<MenuItem>* findMenu (HMENU menu)
{
    // The pointer is only accepted if it is the menu of a record still in the map.
    for (auto& [window, record] : records())
        if (&record->menu == menu)
            return &record->menu;
    return nullptr;
}

// The position an MF_BYPOSITION or MF_BYCOMMAND argument names, or -1.
int findItem (const std::vector<MenuItem>& items, UINT position, UINT flags)
{
    // For example, position 5 on the five-entry standard menu gives -1, and InsertMenuW then
    // appends.
    if ((flags & MF_BYPOSITION) != 0)
        return position < items.size() ? (int) position : -1;

    // Separators never match by command, even when a command of 0 is asked for.
    for (size_t i = 0; i < items.size(); ++i)
        if (! items[i].separator && items[i].id == position)
            return (int) i;
    return -1;
}

// The window's own handling, reached when every subclass passed a message on.
LRESULT defaultWindowProc (HWND window, UINT message, WPARAM wParam)
{
    auto* peer = findPeer (window);
    if (message != WM_SYSCOMMAND || peer == nullptr)
        return 0;

    // The low four bits are masked off, so SC_CLOSE | 3 still closes the window.
    switch (wParam & 0xFFF0)
    {
        case SC_CLOSE: peer->handleUserClosingWindow(); break;
        case SC_MINIMIZE: peer->setMinimised (true); break;
        case SC_MAXIMIZE: peer->setFullScreen (true); break;
        // Restore clears both states, because Maximize here means full screen.
        case SC_RESTORE:
            peer->setMinimised (false);
            peer->setFullScreen (false);
            break;
        default: break;
    }
    return 0;
}

// One message on its way down a window's subclasses, the most recently installed first.
struct Dispatch
{
    HWND window = nullptr;
    // The chain is a copy taken when the message is sent, so a handler that adds or removes
    // subclasses does not change this message's path.
    std::vector<Subclass> chain;
    size_t next = 0;
};

// A stack because a handler can send another message and SendMessageW then nests. DefSubclassProc
// works on the innermost dispatch.
std::vector<Dispatch*>& dispatches()
{
    static std::vector<Dispatch*> stack;
    return stack;
}

LRESULT callNext (Dispatch& dispatch, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (dispatch.next >= dispatch.chain.size())
        return defaultWindowProc (dispatch.window, message, wParam);

    // next is advanced before the call, so a DefSubclassProc made inside this subclass reaches the
    // one after it.
    const auto subclass = dispatch.chain[dispatch.next++];
    return subclass.proc (dispatch.window, message, wParam, lParam, subclass.id, subclass.referenceData);
}

void windowGone (HWND window)
{
    // Sent before the record is erased, so SendMessageW can still build the chain from the
    // record's subclasses.
    SendMessageW (window, WM_NCDESTROY, 0, 0);
    records().erase (window);
}

void showSystemMenu (HWND window)
{
    // create is false: a window that never asked for subclasses or a menu shows no menu.
    auto* record = findRecord (window, false);
    auto* peer = findPeer (window);
    if (record == nullptr || peer == nullptr)
        return;

    juce::PopupMenu popup;
    for (size_t i = 0; i < record->menu.size(); ++i)
    {
        if (record->menu[i].separator)
            popup.addSeparator();
        else
            popup.addItem ((int) i + 1, record->menu[i].text);
    }

    // The menu opens at the window's top-left corner, using a 1×1 target area.
    const auto topLeft = peer->getComponent().getScreenBounds().withSize (1, 1);
    popup.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (topLeft),
                         [window, items = record->menu] (int chosen) {
                             // Checked again because the window can be gone by the time a choice
                             // is made.
                             if (chosen > 0 && IsWindow (window) == TRUE)
                                 SendMessageW (window, WM_SYSCOMMAND, items[(size_t) chosen - 1].id, 0);
                         });
}
} // namespace

BOOL IsWindow (HWND window) { return findPeer (window) != nullptr ? TRUE : FALSE; }

BOOL SetWindowSubclass (HWND window, SUBCLASSPROC proc, UINT_PTR subclassId, DWORD_PTR referenceData)
{
    // The record is made on first use. A proc and id pair that is already installed only has its
    // reference data replaced and keeps its place in the order.
    auto* record = findRecord (window, true);
    if (record == nullptr || proc == nullptr)
        return FALSE;

    auto& subclasses = record->subclasses;
    auto same = std::find_if (subclasses.begin(), subclasses.end(),
                              [&] (const Subclass& s) { return s.proc == proc && s.id == subclassId; });
    if (same != subclasses.end())
        same->referenceData = referenceData;
    else
        subclasses.push_back ({ proc, subclassId, referenceData });
    return TRUE;
}

BOOL RemoveWindowSubclass (HWND window, SUBCLASSPROC proc, UINT_PTR subclassId)
{
    // Never makes a record. Returns FALSE when the window or that pair is unknown.
    auto* record = findRecord (window, false);
    if (record == nullptr)
        return FALSE;

    auto& subclasses = record->subclasses;
    auto same = std::find_if (subclasses.begin(), subclasses.end(),
                              [&] (const Subclass& s) { return s.proc == proc && s.id == subclassId; });
    if (same == subclasses.end())
        return FALSE;
    subclasses.erase (same);
    return TRUE;
}

LRESULT DefSubclassProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& stack = dispatches();
    // Only a dispatch for the same window is advanced. A call made outside one goes straight to
    // the window's own handling and skips every subclass.
    if (! stack.empty() && stack.back()->window == window)
        return callNext (*stack.back(), message, wParam, lParam);
    return defaultWindowProc (window, message, wParam);
}

LRESULT SendMessageW (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsWindow (window) == FALSE)
        return 0;

    Dispatch dispatch { window, {}, 0 };
    if (auto* record = findRecord (window, false))
        dispatch.chain.assign (record->subclasses.rbegin(), record->subclasses.rend());

    dispatches().push_back (&dispatch);
    const auto result = callNext (dispatch, message, wParam, lParam);
    dispatches().pop_back();
    return result;
}

HMENU GetSystemMenu (HWND window, BOOL revert)
{
    auto* record = findRecord (window, true);
    if (record == nullptr)
        return nullptr;

    // The items are reset in place, so an HMENU from an earlier call still refers to this menu,
    // now the standard one.
    if (revert != FALSE)
    {
        record->menu = standardMenu();
        return nullptr;
    }
    return &record->menu;
}

BOOL InsertMenuW (HMENU menu, UINT position, UINT flags, UINT_PTR newItemId, LPCWSTR text)
{
    auto* items = findMenu (menu);
    if (items == nullptr)
        return FALSE;

    auto index = findItem (*items, position, flags);
    // MF_BYCOMMAND with an unknown command fails, while MF_BYPOSITION past the end appends.
    if (index < 0 && (flags & MF_BYPOSITION) == 0)
        return FALSE;
    if (index < 0)
        index = (int) items->size();

    MenuItem item;
    // A separator keeps id 0 and no text.
    item.separator = (flags & MF_SEPARATOR) != 0;
    if (! item.separator)
    {
        item.id = (UINT) newItemId;
        item.text = text != nullptr ? juce::String (text) : juce::String();
    }
    items->insert (items->begin() + index, item);
    return TRUE;
}

BOOL DeleteMenu (HMENU menu, UINT position, UINT flags)
{
    auto* items = findMenu (menu);
    const auto index = items != nullptr ? findItem (*items, position, flags) : -1;
    if (index < 0)
        return FALSE;
    items->erase (items->begin() + index);
    return TRUE;
}

int GetMenuItemCount (HMENU menu)
{
    auto* items = findMenu (menu);
    return items != nullptr ? (int) items->size() : -1;
}

UINT GetMenuItemID (HMENU menu, int position)
{
    auto* items = findMenu (menu);
    if (items == nullptr || position < 0 || (size_t) position >= items->size() || (*items)[(size_t) position].separator)
        return noItem;
    return (*items)[(size_t) position].id;
}

int GetMenuStringW (HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags)
{
    auto* items = findMenu (menu);
    const auto index = items != nullptr ? findItem (*items, item, flags) : -1;
    if (index < 0)
        return 0;

    const auto text = (*items)[(size_t) index].text;
    // With no buffer, the full length is returned so the caller can size one; for example, "Check
    // for updates" gives 17.
    if (buffer == nullptr || maxCount <= 0)
        return text.length();

    // Leaves room for the terminator: maxCount 6 copies 5 characters and writes 0 at index 5.
    const auto count = std::min (text.length(), maxCount - 1);
    for (int i = 0; i < count; ++i)
        buffer[i] = (wchar_t) text[i];
    buffer[count] = 0;
    return count;
}

} // namespace PulzConfig::SystemMenuLayer
