#pragma once

#include "device/ApplyJobs.h"
#include "firmware/BootloaderSteps.h"
#include "sound/AudioClickProcessor.h"

namespace PulzConfig
{

// Writes custom sounds through the device's bootloader ("sound upload mode"): restarts the expected device
// into its bootloader, proves the bootloader is the same device, writes the chosen slots (mode 5: the erased
// pattern into all four; otherwise the slots of mask from sounds), restarts it and proves that the same
// device came back. Empty on full success; after a partial write the text starts with how many slots were
// written. Matches SoundTransfer, so the main window hands it to the apply and reset jobs.
juce::String transferCustomSounds (ConfigDevice& device, const DeviceInfo& expected, int mode,
                                   const SoundSlots* sounds, std::uint32_t mask, const CancelCheck& cancel,
                                   const ProgressCallback& progress);

// Sound page 0 to 7 of the page source as the device stores it: word i holds samples 512 p + 2 i (low half)
// and 512 p + 2 i + 1 (high half).
void soundPageProvider (const Kestrin::AudioClickProcessor& pageSource, int page,
                        Kestrin::BootloaderSteps::PageWords& words);

// Forwards "U.<slot>  |  <pages> of 8 pages" to the caller's progress callback.
void soundUploadProgress (const ProgressCallback& progress, int slot, int pagesDone);

} // namespace PulzConfig
