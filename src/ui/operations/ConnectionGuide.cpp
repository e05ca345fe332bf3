/*
 * Shows a modal dialog explaining how to connect two Pulzes. The dialog holds a card with a sync
 * cable diagram drawn from the current edit state, one line of instructions and a Close button
 * that ends the dialog.
 */
#include "ui/MainComponent.h"

#include "ui/widgets/Palette.h"

namespace PulzConfig
{
namespace
{
static constexpr int guideWidth = 620;
static constexpr int diagramRowHeight = 215;
static constexpr int textRowHeight = 44;
static constexpr int buttonRowHeight = 36;
static constexpr float textHeight = 16.0f;

// The click action of the guide's "Close" button. A click that arrives after the dialog and its button are
// gone finds no button and does nothing.
std::function<void()> closeEnclosingDialog (juce::Button& button)
{
    return [safeButton = juce::Component::SafePointer<juce::Button> (&button)]
    {
        if (safeButton == nullptr)
            return;
        if (auto* dialog = safeButton->findParentComponentOfClass<juce::DialogWindow>())
            dialog->exitModalState (0);
    };
}

std::unique_ptr<Card> buildGuideCard (const EditState& editState)
{
    auto card = std::make_unique<Card> ("Connect two Pulzes", false);
    auto& diagram = card->adopt (std::make_unique<Diagram> (editState, DiagramKind::syncCable, nullptr));
    // Each row holds a single component with weight 1.
    card->addRow (diagramRowHeight, {{&diagram, 1}});
    auto& text =
        card->addLabel ("Set the leading Pulz's AUDIO switch to Line Out. Either device can be a Pulz II or "
                        "Quartavel.",
                        textHeight);
    card->addRow (textRowHeight, {{&text, 1}});
    auto& close = card->adopt (std::make_unique<juce::TextButton> ("Close"));
    close.onClick = closeEnclosingDialog (close);
    card->addRow (buttonRowHeight, {{&close, 1}});
    // The height comes from the rows added above, so the card must be complete before setSize.
    card->setSize (guideWidth, card->neededHeight());
    return card;
}
} // namespace

void MainComponent::showConnectionGuide()
{
    auto card = buildGuideCard (editState);
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Pulz connection guide";
    options.dialogBackgroundColour = colourWindow;
    // The dialog takes ownership of the card and is sized to it by launchDialogAtContentSize.
    options.content.setOwned (card.release());
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    launchDialogAtContentSize (options);
}

} // namespace PulzConfig
