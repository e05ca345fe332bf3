#include "device/ApplyJobs.h"

namespace PulzConfig
{
namespace
{
const juce::String changedAfterReviewText =
    "Device settings or connection changed after review. Apply again to review the current values.";
const juce::String cancelledText = "Apply cancelled before writing.";
const juce::String applyRecoveryText = "Could not save the local recovery backup. Apply stopped.";
const juce::String applyStoppedText = " Apply stopped.";
const juce::String soundStoppedText = "Sound transfer stopped; settings were not written. ";
const juce::String soundsAppliedText = "Custom sounds applied. ";
const juce::String soundsOnlyAppliedText = "Custom sounds applied. Saved values already match.";
const juce::String changedDuringTransferText = "Settings changed during the sound transfer. Apply again to review them.";
const juce::String savingText = "Saving settings...";
const juce::String resetChangedText = "The connected Pulz changed. Review the reset again.";
const juce::String resetRecoveryText = "Could not save the recovery file. Reset stopped.";
const juce::String resettingText = "Resetting settings and presets...";
const juce::String resetDoneText = "Settings and presets reset. Custom sounds were kept.";
const juce::String soundsDeletedText = "All four custom sounds deleted. Settings and presets were kept.";
// Writing sounds needs the bootloader page sender; without it nothing is written rather than half an Apply.
const juce::String noSoundTransferText = "Custom sounds cannot be written by this version of the tool.";

bool isSuccess (WriteStatus status) { return status == WriteStatus::nothingToWrite || status == WriteStatus::applied; }

juce::String failedReadText (const DeviceInfo& fresh, const juce::String& otherwise)
{
    return SettingsLayout::isNewer (fresh.image.layout()) ? juce::String (SettingsLayout::newerToolText) : otherwise;
}

juce::String transferSoundsOrRefuse (const SoundTransfer& transfer, ConfigDevice& device, const DeviceInfo& expected,
                                     int mode, const SoundSlots* sounds, std::uint32_t mask,
                                     const CancelCheck& cancel, const ProgressCallback& progress)
{
    if (! transfer)
        return noSoundTransferText;
    return transfer (device, expected, mode, sounds, mask, cancel, progress);
}

// The recovery backup before an Apply. When the Apply is about to overwrite a slot that holds a custom sound,
// the backup also carries the device's four sounds, so that sound can be restored. Gives the backup's path,
// or an empty path and the reason the Apply stops: a cancel or a failed read of the sounds, else the file.
juce::String writeApplyRecovery (ConfigDevice& device, const DeviceInfo& fresh, std::uint32_t soundMask,
                                 const CancelCheck& cancel, const juce::File& folder, juce::String& stopText)
{
    stopText = applyRecoveryText;
    if (soundMask == 0)
        return writeRecoveryBackup (fresh, nullptr, folder);

    SoundSlots deviceSounds;
    if (const auto readText = readDeviceSounds (device, fresh, deviceSounds, cancel); readText.isNotEmpty())
    {
        // The read stops at once when cancelled; any other text says what failed on the device, not the disk.
        stopText = cancel && cancel() ? cancelledText : readText + applyStoppedText;
        return {};
    }

    bool overwritesCustom = false;
    for (int s = 0; s < soundSlotCount; ++s)
        overwritesCustom = overwritesCustom
                        || ((soundMask >> s) & 1u && deviceSounds[(size_t) s].status == SoundSlotStatus::custom);
    return writeRecoveryBackup (fresh, overwritesCustom ? &deviceSounds : nullptr, folder);
}

// Returns false, with the message set, when the sound step stopped the Apply.
bool applySounds (ConfigDevice& device, const ApplyReview& review, DeviceInfo& fresh, const CancelCheck& cancel,
                  const ProgressCallback& progress, const SoundTransfer& transfer, WriteResult& result)
{
    const auto text = transferSoundsOrRefuse (transfer, device, fresh, soundTransferRestore, &review.draftSounds,
                                              review.soundMask, cancel, progress);
    if (text.isNotEmpty())
    {
        result.message = soundStoppedText + text;
        return false;
    }

    // The transfer restarted the device; it must come back holding what was reviewed.
    const auto generation = device.getSnapshot().generation;
    if (! device.readSavedSettings (fresh) || fresh.generation != generation || ! matchesReviewedDevice (fresh, review))
    {
        result.message = soundsAppliedText + changedDuringTransferText;
        return false;
    }
    return true;
}

// The outcome of the settings write after the sounds, if any were sent. The sound transfer has restarted the
// device, so a write with nothing to do must not claim that no restart was needed.
juce::String appliedText (const juce::String& soundsText, const WriteOutcome& outcome)
{
    if (soundsText.isNotEmpty() && outcome.status == WriteStatus::nothingToWrite)
        return soundsOnlyAppliedText;
    return soundsText + writeStatusText (outcome);
}
} // namespace

WriteResult applyReviewedSettings (ConfigDevice& device, const ApplyReview& review, const CancelCheck& cancel,
                                   const ProgressCallback& progress, const SoundTransfer& transferSounds,
                                   const juce::File& recoveryFolder)
{
    WriteResult result;
    DeviceInfo fresh;
    if (! device.readSavedSettings (fresh) || fresh.generation != review.device.generation
        || ! matchesReviewedDevice (fresh, review))
    {
        result.message = failedReadText (fresh, changedAfterReviewText);
        return result;
    }
    if (cancel && cancel())
    {
        result.message = cancelledText;
        return result;
    }

    juce::String recoveryStopText;
    const auto recoveryPath =
        writeApplyRecovery (device, fresh, review.soundMask, cancel, recoveryFolder, recoveryStopText);
    if (recoveryPath.isEmpty())
    {
        result.message = recoveryStopText;
        return result;
    }

    juce::String soundsText;
    if (review.soundMask != 0)
    {
        if (! applySounds (device, review, fresh, cancel, progress, transferSounds, result))
            return result;
        soundsText = soundsAppliedText;
    }

    const auto newImage = copyTableParams (review.target, fresh.image);
    const auto outcome = writeChangedPages (device, fresh, newImage, review.delay, cancel, progress, savingText);

    result.ok = isSuccess (outcome.status);
    result.restartRequested = outcome.status == WriteStatus::applied;
    result.device = fresh;
    result.device.image = newImage;
    if (result.ok && review.delay.present)
        result.device.out2Delay = review.delay.value;

    result.message = appliedText (soundsText, outcome);
    if (! result.ok)
        result.message << " Recovery backup: " << recoveryPath;
    return result;
}

WriteResult resetConnectedDevice (ConfigDevice& device, const DeviceInfo& expected, bool soundsOnly,
                                  const CancelCheck& cancel, const ProgressCallback& progress,
                                  const SoundTransfer& transferSounds, const juce::File& recoveryFolder)
{
    static constexpr std::uint32_t allSlots = 0x0F;

    WriteResult result;
    DeviceInfo fresh;
    if (! device.readSavedSettings (fresh) || ! fresh.isEditable() || fresh.generation != expected.generation)
    {
        result.message = failedReadText (fresh, resetChangedText);
        return result;
    }

    if (soundsOnly)
    {
        const auto text = transferSoundsOrRefuse (transferSounds, device, fresh, soundTransferClearAll, nullptr,
                                                  allSlots, cancel, progress);
        result.ok = text.isEmpty();
        result.device = device.getSnapshot();
        result.message = result.ok ? soundsDeletedText : text;
        return result;
    }

    const auto newImage = copyTableParams (factoryDefaults (fresh.deviceType), fresh.image);
    if (writeRecoveryBackup (fresh, nullptr, recoveryFolder).isEmpty())
    {
        result.message = resetRecoveryText;
        return result;
    }

    const DelayRequest delay { 0, fresh.delaySupported };
    const auto outcome = writeChangedPages (device, fresh, newImage, delay, cancel, progress, resettingText);
    result.ok = isSuccess (outcome.status);
    result.restartRequested = outcome.status == WriteStatus::applied;
    result.device = fresh;
    result.device.image = newImage;
    if (result.ok && delay.present)
        result.device.out2Delay = 0;
    result.message = result.ok ? resetDoneText : writeStatusText (outcome);
    return result;
}

} // namespace PulzConfig
