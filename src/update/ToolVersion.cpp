#include "update/ToolVersion.h"

#include <algorithm>

namespace PulzConfig
{
namespace
{
static constexpr int minimumParts = 2;
static constexpr int maximumParts = 3;
static constexpr int maximumPartLength = 9;

// Split at every ".", keeping empty parts, so that "1..2" and "1.0." show their empty part.
juce::StringArray versionParts (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ".", "");
    return parts;
}

bool isValidPart (const juce::String& part)
{
    return part.isNotEmpty() && part.length() <= maximumPartLength && part.containsOnly ("0123456789");
}
} // namespace

bool isValidToolVersion (const juce::String& text)
{
    const auto parts = versionParts (text);
    return parts.size() >= minimumParts && parts.size() <= maximumParts &&
           std::all_of (parts.begin(), parts.end(), isValidPart);
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto partsA = versionParts (a);
    const auto partsB = versionParts (b);
    const int count = std::max (partsA.size(), partsB.size());
    for (int i = 0; i < count; ++i)
    {
        // StringArray answers an index past its end with the empty text, whose value is 0.
        const int numberA = partsA[i].getIntValue();
        const int numberB = partsB[i].getIntValue();
        if (numberA != numberB)
            return numberA < numberB ? -1 : 1;
    }
    return 0;
}

} // namespace PulzConfig
