#pragma once

#include <juce_core/juce_core.h>

namespace PulzConfig
{

// The tab name, title and description of each of the six pages, by page index.
extern const juce::StringArray pageTabNames;
extern const juce::StringArray pageTitles;
extern const juce::StringArray pageDescriptions;

} // namespace PulzConfig
