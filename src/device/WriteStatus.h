#pragma once

#include <juce_core/juce_core.h>

namespace PulzConfig
{

// The outcome of a settings write.
enum class WriteStatus : int
{
    nothingToWrite = 0,
    applied = 1,
    cancelled = 2,
    changedSinceReview = 3,
    crcRejected = 4,
    notSaved = 5,
    usbFailed = 6,
    restartNotAcknowledged = 7,
};

// A write's status with the number of settings pages written, plus one for a written delay.
struct WriteOutcome
{
    WriteStatus status = WriteStatus::nothingToWrite;
    int pagesWritten = 0;
};

// The sentence the user reads; a failure after some writes says that some settings were saved.
juce::String writeStatusText (const WriteOutcome& outcome);

} // namespace PulzConfig
