#pragma once

#include "core/ParamChoices.h"

namespace PulzConfig
{

class ChoiceBox;

// Replaces the box's items by one item per choice, with item id = value + 1 (0 stays "nothing selected"),
// without notifying the box's listeners. Choices with an empty text or the value -1 are left out.
void fillChoiceBox (ChoiceBox& box, const ParamChoices& choices);

} // namespace PulzConfig
