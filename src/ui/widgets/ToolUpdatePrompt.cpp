#include "ui/widgets/ToolUpdatePrompt.h"

namespace PulzConfig
{

ToolUpdatePrompt::ToolUpdatePrompt (const juce::String& version, juce::Component* owner)
    : juce::AlertWindow (
          "Config Tool update available",
          "Kestrin Config Tool " + version +
              " is available. Please install the new version. You can keep using this version for now.",
          juce::MessageBoxIconType::NoIcon, owner),
      doNotAskToggle ("Do not ask me again for version " + version)
{
    doNotAskToggle.setName ({});
    doNotAskToggle.setSize (tickBoxWidth, tickBoxHeight);
    addCustomComponent (&doNotAskToggle);

    addButton ("Download update", downloadResult);
    addButton ("Not now", notNowResult, juce::KeyPress (juce::KeyPress::escapeKey));
}

ToolUpdatePrompt::~ToolUpdatePrompt()
{
    // The window keeps a plain pointer to its custom components; the tick box, a member, goes first.
    removeCustomComponent (0);
}

} // namespace PulzConfig
