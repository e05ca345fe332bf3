/*
 * Implements the worker-thread steps behind Load and Apply on top of ConfigDevice. Each step first
 * re-reads the device and compares its generation with the expected one, so a swapped or
 * reconnected device stops it with a text. buildApplyReview compares the draft with the device.
 * writeChangedPages writes only the pages that differ, reading each one back first and comparing
 * it with the reviewed image. Bytes 14 and 15 of page 0 are the tempo, which may change on the
 * device meanwhile, so comparisons take them from one side.
 */
#include "device/DeviceJobs.h"

#include "core/SettingsValidation.h"

namespace PulzConfig
{
namespace
{
const juce::String loadChangedText = "The connected Pulz or saved-settings format changed.";
const juce::String loadConnectionText = "The device connection changed while loading. Your edits were kept.";
const juce::String reviewChangedText = "The connection or settings format changed. Check the connected Pulz and try again.";
const juce::String otherModelText = "These settings are for a different Pulz model.";
const juce::String unusableValueText = "These settings include a value or preset this Pulz cannot use.";
const juce::String delayRangeText = "MIDI Out 2 delay must be between -99.9 and +99.9 ms.";
const juce::String delayProgressText = "Saving MIDI Out 2 delay...";

constexpr int tempoLow = 14;
constexpr int tempoHigh = 15;

bool hasNewerLayout (const DeviceInfo& d) { return SettingsLayout::isNewer (d.image.layout()); }

// Copies only the two tempo bytes, so comparing withTempoOf(a, b) with b ignores a tempo
// difference.
SettingsImage withTempoOf (SettingsImage image, const SettingsImage& tempoSource)
{
    image.bytes[tempoLow] = tempoSource.bytes[tempoLow];
    image.bytes[tempoHigh] = tempoSource.bytes[tempoHigh];
    return image;
}

// Compares just the pageSize bytes of one page.
bool pageDiffers (const SettingsImage& a, const SettingsImage& b, int page)
{
    return ! std::equal (a.page (page), a.page (page) + SettingsImage::pageSize, b.page (page));
}
} // namespace

juce::String readDeviceSounds (ConfigDevice& device, const DeviceInfo& expected, SoundSlots& sounds,
                               const CancelCheck& cancel)
{
    for (int slot = 1; slot <= soundSlotCount; ++slot)
    {
        const auto text = device.readCustomSound (expected, slot, sounds[(size_t) (slot - 1)], cancel);
        if (text.isNotEmpty())
            return text;
    }
    return {};
}

// Reads settings first, then the sounds only if the settings were usable. A final probe, which
// closes the link, checks that the generation did not change during the long sound read.
DeviceSnapshot loadDevice (ConfigDevice& device, const DeviceInfo& expected, const CancelCheck& cancel)
{
    DeviceSnapshot snapshot;
    auto& info = snapshot.device;

    const bool read = device.readSavedSettings (info);
    if (! read || ! info.isEditable() || info.generation != expected.generation)
        snapshot.errorText =
            hasNewerLayout (info) ? juce::String (SettingsLayout::newerToolText) : loadChangedText;

    if (snapshot.errorText.isEmpty())
        snapshot.errorText = readDeviceSounds (device, info, snapshot.sounds, cancel);

    if (snapshot.errorText.isEmpty())
    {
        DeviceInfo probed;
        // A different generation here means the device was reconnected or swapped while loading.
        if (! device.probeIdentity (probed, true) || probed.generation != expected.generation)
            snapshot.errorText = loadConnectionText;
    }
    return snapshot;
}

juce::String buildApplyReview (ConfigDevice& device, const DeviceInfo& expected, std::uint16_t draftType,
                               const SettingsImage& draft, const SoundSlots& draftSounds, ApplyReview& review,
                               const CancelCheck& cancel, const DelayRequest& draftDelay)
{
    auto& read = review.device;
    if (! device.readSavedSettings (read) || ! read.isEditable() || read.generation != expected.generation)
        return hasNewerLayout (read) ? juce::String (SettingsLayout::newerToolText) : reviewChangedText;

    if (draftType != read.deviceType)
        return otherModelText;

    review.target = copyTableParams (draft, read.image);
    if (validateSettingsImage (read.deviceType, read.image, review.target, true) != validationAccepted)
        return unusableValueText;

    review.delay = draftDelay;
    // The delay is dropped from the review when the device cannot store it.
    review.delay.present = draftDelay.present && read.delaySupported;
    if (review.delay.present && ! isValidOut2Delay (review.delay.value))
        return delayRangeText;

    SoundSlots deviceSounds;
    const auto soundText = readDeviceSounds (device, read, deviceSounds, cancel);
    if (soundText.isNotEmpty())
        return soundText;

    review.draftSounds = draftSounds;
    review.soundMask = (std::uint32_t) diffSoundSlots (draftSounds, deviceSounds);
    // The device image takes the target's tempo before the comparison, so a draft that differs
    // only in tempo does not count as a change.
    review.hasChanges = review.soundMask != 0 || review.target != withTempoOf (read.image, review.target)
                     || (review.delay.present && review.delay.value != read.out2Delay);
    return {};
}

WriteStatus writeDelayStep (ConfigDevice& device, std::int32_t expectedDelay, std::int32_t newDelay,
                            const CancelCheck& cancel, const ProgressCallback& progress)
{
    if (cancel && cancel())
        return WriteStatus::cancelled;
    if (progress)
        progress (delayProgressText);
    return device.writeMidiOut2Delay (expectedDelay, newDelay);
}

// Stops at the first status other than applied and returns how many steps were done. The delay
// counts as one step. A restart is requested only after at least one write.
WriteOutcome writeChangedPages (ConfigDevice& device, const DeviceInfo& expected, const SettingsImage& target,
                                const DelayRequest& delay, const CancelCheck& cancel,
                                const ProgressCallback& progress, const juce::String& progressText)
{
    WriteOutcome outcome;
    const bool delayDue = delay.present && delay.value != expected.out2Delay;

    for (int page = 0; page < SettingsImage::pageCount; ++page)
    {
        if (! pageDiffers (target, expected.image, page))
            continue;
        if (cancel && cancel())
            return { WriteStatus::cancelled, outcome.pagesWritten };

        // Only the one page is overwritten in this copy, so the comparison below checks that page
        // alone.
        SettingsImage readBack = expected.image;
        auto* bytes = readBack.bytes.data() + page * SettingsImage::pageSize;
        if (! device.readPage (page, bytes))
            return { WriteStatus::usbFailed, outcome.pagesWritten };
        // Restoring the reviewed tempo lets a page 0 whose only difference is the tempo still pass
        // the comparison.
        if (page == 0)
            readBack = withTempoOf (readBack, expected.image); // the tempo may have changed on the device
        if (pageDiffers (readBack, expected.image, page))
            return { WriteStatus::changedSinceReview, outcome.pagesWritten };

        if (progress)
            progress (progressText);
        const auto status = device.writePage (page, target.page (page));
        if (status != WriteStatus::applied)
            return { status, outcome.pagesWritten };
        ++outcome.pagesWritten;
    }

    if (delayDue)
    {
        const auto status = writeDelayStep (device, expected.out2Delay, delay.value, cancel, progress);
        if (status != WriteStatus::applied)
            return { status, outcome.pagesWritten };
        ++outcome.pagesWritten;
    }

    // Nothing differed, so the device is not restarted and the default outcome is returned.
    if (outcome.pagesWritten == 0)
        return outcome;

    outcome.status = device.requestRestart() ? WriteStatus::applied : WriteStatus::restartNotAcknowledged;
    return outcome;
}

// Fails unless the fresh read is editable and equals the reviewed image apart from tempo. The
// delay must also still be supported and unchanged when the review includes it.
bool matchesReviewedDevice (const DeviceInfo& fresh, const ApplyReview& review)
{
    const auto& reviewed = review.device;
    if (! fresh.isEditable())
        return false;
    if (withTempoOf (fresh.image, reviewed.image) != reviewed.image)
        return false;
    return ! review.delay.present || (fresh.delaySupported && fresh.out2Delay == reviewed.out2Delay);
}

} // namespace PulzConfig
