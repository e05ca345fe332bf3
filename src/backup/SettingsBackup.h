#pragma once

#include "core/DelayRequest.h"
#include "core/SettingsImage.h"
#include "core/SoundSlot.h"

#include <juce_core/juce_core.h>

namespace PulzConfig
{

// The four custom sounds a settings backup may carry.
struct BackupSounds
{
    SoundSlots slots;
    bool soundsPresent = false;
};

// The three lines of a settings backup ("*.pulz") or preset list ("*.pulzpresets"), each ended by a line
// feed. sounds may be null; they and the delay are ignored for a preset list.
juce::String composeSettingsBackup (std::uint16_t deviceType, const SettingsImage& image, bool presetsOnly,
                                    bool draft, const SoundSlots* sounds, const DelayRequest& delay);

// Reads a backup onto image (the tool's current image on entry). Empty on success, else the message;
// nothing is changed on failure. sounds and delay may be null when the caller does not want them.
juce::String parseSettingsBackup (const juce::String& text, std::uint16_t deviceType, bool presetsOnly,
                                  SettingsImage& image, BackupSounds* sounds, DelayRequest* delay);

} // namespace PulzConfig
