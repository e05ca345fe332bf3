#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace PulzConfig
{

// The "Check for updates" item at the top of the window's system menu. It subclasses the window to receive
// the command: on Windows through the system's API, elsewhere through SystemMenuLayer, which gives JUCE's
// windows the same menu and subclassing.
class SystemMenuItem
{
public:
    static constexpr std::uint32_t commandId = 0x1F10; // also the subclass id
    static constexpr const char* itemText = "Check for updates";

    SystemMenuItem() = default;
    ~SystemMenuItem();

    SystemMenuItem (const SystemMenuItem&) = delete;
    SystemMenuItem& operator= (const SystemMenuItem&) = delete;

    // Installs the item on the window's native peer; false when it could not be installed or there is
    // nothing for the item to do.
    bool install (juce::Component& window, std::function<void()> onChosen);
    void remove();
    bool isInstalled() const { return nativeHandle != nullptr; }

    // The system sets the low four bits of a system-menu command for its own use.
    static bool isUpdateCommand (std::uintptr_t wParam) { return (wParam & 0xFFF0) == commandId; }

    void handleCommand() const
    {
        if (onChosen)
            onChosen();
    }

private:
    void* nativeHandle = nullptr;
    std::function<void()> onChosen;
};

} // namespace PulzConfig
