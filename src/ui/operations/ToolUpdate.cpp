#include "ui/MainComponent.h"

#include "update/ToolPreferences.h"
#include "update/ToolVersion.h"

namespace PulzConfig
{
namespace
{
const juce::String checkTitle = "Check for updates";
const juce::String cannotCheckText =
    "Could not check for updates. Check your internet connection and try again.";
const juce::String notSavedTitle = "Preference not saved";
const juce::String notSavedText =
    "The update reminder preference could not be saved. It may appear again next time.";

// Runs on a pool thread: it reads nothing of the main component and reports only through the message
// loop, where the SafePointer drops the answer of a window that has gone.
std::function<void()> toolUpdateRequestJob (juce::Component::SafePointer<MainComponent> safeThis,
                                            ToolVersionFetcher fetch)
{
    return [safeThis, fetch = std::move (fetch)]
    {
        const auto reply = fetch (toolSoftwareNumber);
        juce::MessageManager::callAsync (
            [safeThis, reply]
            {
                if (auto* self = safeThis.getComponent())
                    self->onToolUpdateResponse (reply);
            });
    };
}
} // namespace

void MainComponent::requestToolUpdateCheck (bool manual)
{
    if (updatePrompt != nullptr)
        return;

    // A request during a running check only makes that check's answer count as asked for.
    toolCheckManual = toolCheckManual || manual;
    if (toolCheckRunning)
        return;
    toolCheckRunning = true;

    if (preferencesFile == nullptr)
        preferencesFile = openToolPreferences (preferencesLocation);
    threadPool.addJob (
        toolUpdateRequestJob (juce::Component::SafePointer<MainComponent> (this), fetchToolVersion));
}

void MainComponent::onToolUpdateResponse (const juce::String& reply)
{
    toolCheckRunning = false;
    handleToolUpdateResponse (reply, std::exchange (toolCheckManual, false));
}

void MainComponent::handleToolUpdateResponse (const juce::String& reply, bool manual)
{
    pendingToolVersion = {};
    const auto version = reply.trim();

    if (!isValidToolVersion (version))
    {
        if (manual)
            showMessage (checkTitle, cannotCheckText);
        return;
    }
    if (compareVersions (version, runningToolVersion) <= 0)
    {
        if (manual)
            showMessage (checkTitle, "You are up to date. You have Kestrin Config Tool " +
                                         juce::String (runningToolVersion) + ".");
        return;
    }
    // The user declined reminders of this version; asking by hand offers it all the same.
    if (!manual && preferencesFile != nullptr && isToolVersionIgnored (*preferencesFile, version))
        return;

    pendingToolVersion = version;
}

void MainComponent::showToolUpdatePrompt()
{
    if (pendingToolVersion.isEmpty() || updatePrompt != nullptr || busy || soundProcessing ||
        firstConnectAutoLoad || isPopupOpen() || juce::Component::getCurrentlyModalComponent() != nullptr)
        return;

    const auto version = std::exchange (pendingToolVersion, juce::String());
    updatePrompt = std::make_unique<ToolUpdatePrompt> (version, this);

    juce::Component::SafePointer<MainComponent> safeThis (this);
    updatePrompt->enterModalState (true,
                                   juce::ModalCallbackFunction::create (
                                       [safeThis, version] (int result)
                                       {
                                           if (auto* self = safeThis.getComponent())
                                               self->onToolUpdatePromptClosed (result, version);
                                       }),
                                   false);
}

void MainComponent::onToolUpdatePromptClosed (int result, const juce::String& version)
{
    if (updatePrompt == nullptr)
        return;

    const bool doNotAskAgain = updatePrompt->isDoNotAskTicked();
    updatePrompt = nullptr;

    if (doNotAskAgain && preferencesFile != nullptr && !ignoreToolVersion (*preferencesFile, version))
        showMessage (notSavedTitle, notSavedText);

    // Only the fixed support page opens; nothing the server sent becomes an address.
    if (result == ToolUpdatePrompt::downloadResult)
        openWebPage (toolSupportPage());
}

} // namespace PulzConfig
