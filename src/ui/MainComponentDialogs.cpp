/*
 * Shows the window's prompts without blocking and decides whether the app may close. confirm and
 * showMessage each build a MessageBoxOptions tied to this component and return at once, and any
 * answer arrives later in a callback. requestClose refuses while a device operation runs, asks
 * first when edits are pending, and otherwise quits at once.
 */
#include "ui/MainComponent.h"

namespace PulzConfig
{
namespace
{
// The information box has one button and nothing to act on, so its result is dropped.
void ignoreDialogResult (int) {}
} // namespace

void MainComponent::confirm (const juce::String& title, const juce::String& message, const juce::String& confirmText,
                             std::function<void()> confirmAction, std::function<void()> cancelAction)
{
    // The box can outlive this component, so the callback checks through the SafePointer that the
    // component still exists before it runs either action.
    juce::Component::SafePointer<MainComponent> safeThis (this);
    auto onClose = [safeThis, confirmAction = std::move (confirmAction), cancelAction = std::move (cancelAction)] (int result) {
        if (safeThis.getComponent() == nullptr)
            return;
        // Result 1 is the first button added, the confirm button. Any other result runs
        // cancelAction only if one was given, so nullptr is allowed there, but confirmAction is
        // called without a check and must be set.
        if (result == 1)
            confirmAction();
        else if (cancelAction)
            cancelAction();
    };

    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle (title)
                             .withMessage (message)
                             .withButton (confirmText)
                             .withButton ("Cancel")
                             .withAssociatedComponent (this);
    juce::AlertWindow::showAsync (options, std::move (onClose));
}

void MainComponent::showMessage (const juce::String& title, const juce::String& message)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::InfoIcon)
                             .withTitle (title)
                             .withMessage (message)
                             .withButton ("OK")
                             .withAssociatedComponent (this);
    juce::AlertWindow::showAsync (options, ignoreDialogResult);
}

void MainComponent::launchDialogAtContentSize (juce::DialogWindow::LaunchOptions& options)
{
    const int width = options.content->getWidth();
    const int height = options.content->getHeight();
    if (auto* dialog = options.launchAsync())
    {
        // The launch sizes the window around JUCE's own title bar before it switches to the native one, which
        // would leave the content larger than it was made; give it back its own size.
        dialog->setContentComponentSize (width, height);
        // Centred after the resize so that the centring uses the window's final size. If
        // launchAsync returns null, nothing is resized or centred.
        dialog->centreAroundComponent (this, dialog->getWidth(), dialog->getHeight());
    }
}

void MainComponent::requestClose()
{
    if (busy)
    {
        showMessage ("Device operation in progress", "Wait for the current operation to finish before closing.");
        return;
    }
    if (countPendingChanges() != 0)
    {
        // quit becomes the confirm action, and cancelling leaves the window open with the draft
        // intact.
        confirm ("Close with pending edits?", "Closing discards this draft.", "Close", quit, nullptr);
        return;
    }
    quit();
}

} // namespace PulzConfig
