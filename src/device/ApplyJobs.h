#pragma once

#include "backup/RecoveryBackup.h"
#include "device/DeviceJobs.h"

namespace PulzConfig
{

// Writes custom sounds through the bootloader: expected device, mode (5 clears all four slots, otherwise the
// slots of mask are restored from sounds), cancel, progress. Returns an empty text on full success.
using SoundTransfer = std::function<juce::String (ConfigDevice&, const DeviceInfo& expected, int mode,
                                                  const SoundSlots* sounds, std::uint32_t mask,
                                                  const CancelCheck&, const ProgressCallback&)>;

static constexpr int soundTransferRestore = 1;
static constexpr int soundTransferClearAll = 5;

// The second half of Apply Changes: re-reads the device, proves it still holds what was reviewed, saves a
// recovery backup, sends the differing custom sounds, writes the changed settings pages and restarts it.
WriteResult applyReviewedSettings (ConfigDevice& device, const ApplyReview& review, const CancelCheck& cancel,
                                   const ProgressCallback& progress, const SoundTransfer& transferSounds,
                                   const juce::File& recoveryFolder = defaultRecoveryFolder());

// Factory Reset (soundsOnly false) or Delete all custom sounds (soundsOnly true) of the expected device.
WriteResult resetConnectedDevice (ConfigDevice& device, const DeviceInfo& expected, bool soundsOnly,
                                  const CancelCheck& cancel, const ProgressCallback& progress,
                                  const SoundTransfer& transferSounds,
                                  const juce::File& recoveryFolder = defaultRecoveryFolder());

} // namespace PulzConfig
