#include "app/PulzConfigApplication.h"

#include "ui/MainComponent.h"

namespace PulzConfig
{

PulzConfigApplication::Window::Window (MainComponent::Environment environment)
    : juce::DocumentWindow ("Kestrin Config Tool", juce::Colour (0xff151416), juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent (std::move (environment)), true);
    setResizable (true, true);
    setResizeLimits (getWidth(), getHeight(), maxWidth, maxHeight);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

PulzConfigApplication::Window::~Window()
{
    updateMenuItem.remove();
    clearContentComponent();
}

MainComponent* PulzConfigApplication::Window::getMainComponent() const
{
    return dynamic_cast<MainComponent*> (getContentComponent());
}

void PulzConfigApplication::Window::closeButtonPressed()
{
    if (auto* content = getMainComponent())
        content->requestClose();
}

void PulzConfigApplication::Window::addUpdateMenuItem()
{
    // Runs once the window has its native peer. A refused install leaves the program without the item.
    updateMenuItem.install (*this, [this] {
        if (auto* m = getMainComponent())
            m->requestToolUpdateCheck (true);
    });
}

PulzConfigApplication::~PulzConfigApplication() { mainWindow = nullptr; }

const juce::String PulzConfigApplication::getApplicationVersion()
{
    return juce::String (fullVersion).upToLastOccurrenceOf (".", false, false);
}

bool PulzConfigApplication::moreThanOneInstanceAllowed()
{
#if JUCE_WINDOWS
    return false;
#else
    return true; // the InstanceLock taken in initialise keeps one copy per user instead
#endif
}

void PulzConfigApplication::initialise (const juce::String&)
{
#if ! JUCE_WINDOWS
    // Before any window: a second copy of this user's session ends at once. The command line would go to the
    // running copy, which ignores it, so nothing is handed over.
    instanceLock = std::make_unique<InstanceLock>();
    if (instanceLock->isHeldElsewhere())
    {
        quit();
        return;
    }
#endif
    auto window = std::make_unique<Window>();
    juce::Component::SafePointer<Window> safeWindow (window.get());
    juce::MessageManager::callAsync ([safeWindow] {
        if (auto* w = safeWindow.getComponent())
            w->addUpdateMenuItem();
    });
    mainWindow = std::move (window);
}

void PulzConfigApplication::shutdown() { mainWindow = nullptr; }

void PulzConfigApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->closeButtonPressed();
    else
        quit();
}

} // namespace PulzConfig
