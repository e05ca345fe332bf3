#include "ui/MainComponent.h"

#include "core/SettingsValidation.h"
#include "core/ValueTexts.h"

#include <algorithm>

namespace PulzConfig
{

void MainComponent::applyTempoStep (int step)
{
    // What the user typed is the tempo the step starts from; an invalid text is put back first.
    commitTempoText();

    const auto total = tempoToHundredths (SettingsImage::get (editState.draft, Param::tempo)) + step;
    setDraftValue (Param::tempo, encodeTempo (std::clamp (total, minTempoHundredths, maxTempoHundredths)));
}

} // namespace PulzConfig
