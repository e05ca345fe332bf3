#include "ui/MainComponent.h"

#include "core/ValueTexts.h"

#include <algorithm>

namespace PulzConfig
{
namespace
{
constexpr std::int32_t minTempoHundredths = 3000;
constexpr std::int32_t maxTempoHundredths = 40000;
} // namespace

void MainComponent::applyTempoStep (int step)
{
    // What the user typed is the tempo the step starts from; an invalid text is put back first.
    commitTempoText();

    const auto total = tempoToHundredths (SettingsImage::get (editState.draft, Param::tempo)) + step;
    setDraftValue (Param::tempo, encodeTempo (std::clamp (total, minTempoHundredths, maxTempoHundredths)));
}

} // namespace PulzConfig
