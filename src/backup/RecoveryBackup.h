#pragma once

#include "core/DeviceInfo.h"
#include "core/SoundSlot.h"

#include <juce_core/juce_core.h>

namespace PulzConfig
{

// Kestrin/Pulz Config Tool/Recovery under the user's config folder (userConfigFolder), beside the
// preferences; File() when the system reports no such folder.
juce::File defaultRecoveryFolder();

// Saves the device's settings as read into the recovery folder before a write. With sounds the file also
// carries the device's custom sounds. Returns the full path, or empty on failure.
juce::String writeRecoveryBackup (const DeviceInfo& device, const SoundSlots* sounds = nullptr,
                                  const juce::File& folder = defaultRecoveryFolder());

} // namespace PulzConfig
