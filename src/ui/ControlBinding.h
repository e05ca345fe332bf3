#pragma once

#include "core/ParamId.h"
#include "ui/widgets/ChoiceBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace PulzConfig
{

// A settings control bound to one parameter of the draft: exactly one of choiceBox and slider is set, and
// label is the row label that is marked when the value is edited.
struct ControlBinding
{
    ParamId paramId = 0;
    ChoiceBox* choiceBox = nullptr;
    juce::Slider* slider = nullptr;
    juce::Label* label = nullptr;
};

} // namespace PulzConfig
