#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Kestrin
{

// A named unit of bootloader work: one command exchange that returns true on success. The exchange keeps its
// link result (and status word) in variables of its caller; the name is for the reader and is never shown.
struct BootStep
{
    juce::String name;
    std::function<bool()> exchange;
};

} // namespace Kestrin
