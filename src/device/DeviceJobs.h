#pragma once

#include "core/DelayRequest.h"
#include "core/DeviceInfo.h"
#include "core/SoundSlot.h"
#include "device/ConfigDevice.h"
#include "device/WriteStatus.h"

namespace PulzConfig
{

// The result of a load: the device as read, its four custom sounds, and an error text (empty on success).
struct DeviceSnapshot
{
    DeviceInfo device;
    SoundSlots sounds;
    juce::String errorText;
};

// The result of the Apply review: what the device holds and what Apply would store.
struct ApplyReview
{
    DeviceInfo device;
    SettingsImage target;
    DelayRequest delay;
    SoundSlots draftSounds;
    std::uint32_t soundMask = 0;
    bool hasChanges = false;
};

// The result of Apply and Factory Reset.
struct WriteResult
{
    bool ok = false;
    bool restartRequested = false;
    DeviceInfo device;
    juce::String message;
};

using ProgressCallback = std::function<void (const juce::String&)>;

// Reads the four custom sounds of the expected device, slots 1 to 4 in order; the first failure's text ends the
// reading and is returned.
juce::String readDeviceSounds (ConfigDevice& device, const DeviceInfo& expected, SoundSlots& sounds,
                               const CancelCheck& cancel);

// Reads the device's settings and custom sounds for Load; expected is the device the window shows.
DeviceSnapshot loadDevice (ConfigDevice& device, const DeviceInfo& expected, const CancelCheck& cancel);

// Reads the device and compares the draft with it. Empty on success, else the reason Apply cannot go on.
juce::String buildApplyReview (ConfigDevice& device, const DeviceInfo& expected, std::uint16_t draftType,
                               const SettingsImage& draft, const SoundSlots& draftSounds, ApplyReview& review,
                               const CancelCheck& cancel, const DelayRequest& draftDelay);

// Writes every settings page that differs from expected (each read back and compared first), then the
// delay, then asks for a restart.
WriteOutcome writeChangedPages (ConfigDevice& device, const DeviceInfo& expected, const SettingsImage& target,
                                const DelayRequest& delay, const CancelCheck& cancel,
                                const ProgressCallback& progress, const juce::String& progressText);

// The delay step of a write: cancel check, progress, then the device's own write.
WriteStatus writeDelayStep (ConfigDevice& device, std::int32_t expectedDelay, std::int32_t newDelay,
                            const CancelCheck& cancel, const ProgressCallback& progress);

// The device still holds what the user reviewed (a changed tempo is accepted).
bool matchesReviewedDevice (const DeviceInfo& fresh, const ApplyReview& review);

} // namespace PulzConfig
