#pragma once

#include "core/FirmwareVersion.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace PulzConfig
{

// A device found in whichever mode it is: in its bootloader, on its configuration link, or over USB-MIDI.
struct DetectedDevice
{
    int deviceType = 0;
    juce::String serialNumber;
    juce::String portPath;
    FirmwareVersion firmwareVersion;
    bool inBootloader = false;
    bool legacyMidi = false;
    bool severalDevices = false;
    bool detectionFailed = false;
    bool accessDenied = false; // a device was found that the system does not let this user open
};

// Finds a device that is not in normal mode; the device poll asks it when the configuration link finds none.
using DeviceDetector = std::function<DetectedDevice()>;

} // namespace PulzConfig
