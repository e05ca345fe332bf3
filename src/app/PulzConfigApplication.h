#pragma once

#include "app/InstanceLock.h"
#include "app/SystemMenuItem.h"
#include "ui/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace PulzConfig
{

// Starts and ends the program and owns its one window. A second start in the same user session ends without
// a window: JUCE's lock does that on Windows, where it is per session; elsewhere the InstanceLock does it, as
// JUCE's lock there is one for the whole machine.
class PulzConfigApplication final : public juce::JUCEApplication
{
public:
    static constexpr const char* fullVersion = "1.0.1";

    // The window: the main component as content, the system-menu item, and the close decision.
    class Window final : public juce::DocumentWindow
    {
    public:
        static constexpr int maxWidth = 1900;
        static constexpr int maxHeight = 1500;

        explicit Window (MainComponent::Environment environment = {});
        ~Window() override;

        void closeButtonPressed() override;
        void addUpdateMenuItem();
        MainComponent* getMainComponent() const;

    private:
        SystemMenuItem updateMenuItem;
    };

    ~PulzConfigApplication() override;

    const juce::String getApplicationName() override { return "Kestrin Config Tool"; }
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String&) override {}

private:
#if ! JUCE_WINDOWS
    std::unique_ptr<InstanceLock> instanceLock; // outlives the window
#endif
    std::unique_ptr<Window> mainWindow;
};

} // namespace PulzConfig
