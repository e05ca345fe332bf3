#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace TestSupport
{

// Runs the message loop until the condition holds or the time is up; true when it held.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return true;
}

// Runs whatever is queued on the message loop for a short while.
inline void pump (int ms = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// The alert window on screen with this title, if any.
inline juce::AlertWindow* findAlert (const juce::String& title)
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            if (alert->getName() == title && alert->isShowing())
                return alert;
    return nullptr;
}


// Waits for the alert with this title and presses its button named buttonText; false when either is missing.
inline bool pressAlertButton (const juce::String& title, const juce::String& buttonText, int timeoutMs = 3000)
{
    juce::AlertWindow* alert = nullptr;
    if (! pumpUntil ([&] { return (alert = findAlert (title)) != nullptr; }, timeoutMs))
        return false;

    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            if (button->getButtonText() == buttonText)
            {
                button->triggerClick();
                return pumpUntil ([&] { return findAlert (title) == nullptr; }, timeoutMs);
            }
    return false;
}

// Closes every alert window still on screen, so that one test's box cannot answer for the next test.
inline void dismissAllAlerts()
{
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            alert->exitModalState (0);
    pump();
}

} // namespace TestSupport
