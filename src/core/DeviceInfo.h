#pragma once

#include "core/SettingsImage.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace PulzConfig
{

// The record of the connected device as last seen.
struct DeviceInfo
{
    SettingsImage image;
    std::uint16_t deviceType = 0;
    std::uint16_t firmwareCode = 0xFFFF;
    std::uint64_t generation = 0;
    juce::String portPath;
    juce::String serialNumber;
    bool multipleDevices = false;
    bool notInNormalMode = false;
    bool inBootloader = false;
    bool legacyMidi = false;
    std::int32_t out2Delay = 0;
    bool delaySupported = false;
    bool readError = false;

    bool hasSupportedFirmware() const;
    bool isEditable() const;
};

} // namespace PulzConfig
