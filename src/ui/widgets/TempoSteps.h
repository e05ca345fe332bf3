#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace PulzConfig
{

// A pair of buttons beside the tempo editor that lower or raise the tempo: a large one by one BPM and a small
// one under it by 0.01 BPM. It only reports the step; its owner commits typed text and clamps the tempo.
class TempoSteps final : public juce::Component
{
public:
    using StepCallback = std::function<void (std::int32_t hundredthsOfBpm)>;

    static constexpr int slower = -1;
    static constexpr int faster = 1;
    static constexpr std::int32_t wholeStep = 100;
    static constexpr std::int32_t fineStep = 1;

    // sign is slower or faster.
    TempoSteps (int sign, StepCallback onStep);
    ~TempoSteps() override;

    void resized() override;

private:
    void styleButton (juce::TextButton& button, const char* name, const juce::String& title,
                      std::int32_t step);

    int sign;
    StepCallback onStep;
    juce::TextButton stepButton;
    juce::TextButton fineButton;
};

} // namespace PulzConfig
