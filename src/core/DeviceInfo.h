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
    bool accessDenied = false; // a device was found that the system does not let this user open

    // What the user is told about such a device: on Linux it needs the udev rule that comes with the tool,
    // named by its file so that it can be found where the tool is installed.
    static constexpr const char* accessDeniedText = "A Pulz was found, but this user may not open it. "
                                                    "Install the udev rule 70-kestrin-pulz.rules and plug "
                                                    "it in again.";

    bool hasSupportedFirmware() const;
    bool isEditable() const;
};

} // namespace PulzConfig
