#pragma once

#include "core/DeviceInfo.h"
#include "core/SoundSlot.h"
#include "device/DetectedDevice.h"
#include "device/UsbLink.h"
#include "device/WriteStatus.h"

#include <functional>

namespace PulzConfig
{

using CancelCheck = std::function<bool()>;

// The tool's view of the one device it configures: identity, settings pages, MIDI Out 2 delay and custom
// sounds over the configuration link, and the connection generation that tells "the same device" apart.
// Lives on the worker thread only.
class ConfigDevice
{
public:
    static constexpr int restartWaitTries = 30;
    static constexpr int restartWaitIntervalMs = 200;

    using Sleeper = std::function<void (int milliseconds)>;

    ConfigDevice();
    ~ConfigDevice();

    ConfigDevice (const ConfigDevice&) = delete;
    ConfigDevice& operator= (const ConfigDevice&) = delete;

    bool probeIdentity (DeviceInfo& out, bool closeAfter);
    bool readPage (int page, std::uint8_t* out16);
    bool readSavedSettings (DeviceInfo& out);
    bool refreshSnapshot (DeviceInfo& out, const DeviceDetector& detectOtherModes);
    juce::String readCustomSound (const DeviceInfo& expected, int slot, SoundSlot& out, const CancelCheck& cancel);
    bool requestRestart();
    bool waitForSameDevice (const DeviceInfo& expected);
    void closeHandle();

    // One settings page write (pages 0 to 10): applied, crcRejected, notSaved or usbFailed.
    WriteStatus writePage (int page, const std::uint8_t* bytes16);
    // The MIDI Out 2 delay write, checked against the delay the device held when it was reviewed.
    WriteStatus writeMidiOut2Delay (std::int32_t expectedDelay, std::int32_t newDelay);

    const juce::String& getLastError() const { return lastError; }
    const DeviceInfo& getSnapshot() const { return snapshot; }
    UsbLink& getConfigLink() { return configLink; }
    UsbLink& getBootLink() { return *bootLink; }

    // Waits between the tries after a restart; tests replace it so that they never sleep.
    void setSleeper (Sleeper newSleeper) { sleeper = std::move (newSleeper); }
    // One such wait, for other steps that wait for the device to come back after a restart.
    void pause (int milliseconds) const { sleeper (milliseconds); }

private:
    bool isSameAsSnapshot (std::uint16_t type, std::uint16_t firmware) const;
    bool bootloaderPresent();
    void readDelay (DeviceInfo& info);
    void describeLayout (const DeviceInfo& info, bool pageRead);
    DeviceInfo recordFromDetection (const DetectedDevice& detected, const DeviceInfo& old);
    juce::String readSoundChunks (int slot, SoundSlot& out, const CancelCheck& cancel);
    bool isSameAfterRestart (const DeviceInfo& expected, const DeviceInfo& read) const;
    bool readDelayPage (std::int32_t& delay);

    UsbLink configLink { true };
    UsbLinkPtr bootLink;
    DeviceInfo snapshot;
    std::uint64_t generationCounter = 0;
    juce::String lastError;
    Sleeper sleeper;
};

} // namespace PulzConfig
