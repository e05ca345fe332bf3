#include "ui/widgets/FillChoiceBox.h"

#include "ui/widgets/ChoiceBox.h"

namespace PulzConfig
{
namespace
{

static constexpr std::int32_t noValue = -1; // would give item id 0, which means "nothing selected"
static constexpr int itemIdOffset = 1;

} // namespace

void fillChoiceBox (ChoiceBox& box, const ParamChoices& choices)
{
    box.clear (juce::dontSendNotification);
    for (const auto& choice : choices)
        if (choice.text.isNotEmpty() && choice.value != noValue)
            box.addItem (choice.text, choice.value + itemIdOffset);
}

} // namespace PulzConfig
