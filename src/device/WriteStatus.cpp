/*
 * Turns a write outcome into the sentence shown to the user, taking the text at the index given by
 * the status value.
 */
#include "device/WriteStatus.h"

namespace PulzConfig
{

juce::String writeStatusText (const WriteOutcome& outcome)
{
    // The texts are indexed by WriteStatus value, so their order must match the enum.
    static const char* const texts[] {
        "Saved values already match. No restart was needed.",
        "Settings applied. Restart requested.",
        "Stopped between writes.",
        "Saved values changed before the write. Review and try again.",
        "The Pulz rejected the page CRC.",
        "The Pulz could not save the settings.",
        "USB communication failed. The last page may have changed.",
        "The Pulz did not acknowledge the restart.",
    };

    const auto index = (int) outcome.status;
    const juce::String text (texts[index]);
    // Values from cancelled on are failures. With writes already done, e.g. usbFailed after 2
    // pages, the sentence starts "Some settings were saved."
    if (index >= (int) WriteStatus::cancelled && outcome.pagesWritten > 0)
        return "Some settings were saved. " + text;
    return text;
}

} // namespace PulzConfig
