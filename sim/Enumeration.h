#pragma once

#include "UsbSim.h"

#include <cstdint>
#include <string>
#include <vector>

namespace UsbSim
{

struct EndpointLayout
{
    std::uint8_t address;
    std::uint8_t attributes;
};

struct InterfaceLayout
{
    int number;
    std::uint8_t interfaceClass;
    std::uint8_t interfaceSubClass;
    std::vector<EndpointLayout> endpoints;
    bool kernelDriver; // a host driver binds it at enumeration (the USB-MIDI interfaces)
};

// One appearance of a device on the bus. It never changes: a restart or a replug is a new enumeration,
// and what libusb hands out about a device that has gone still describes the appearance it had.
struct Enumeration
{
    DeviceId device = 0;
    Mode mode = Mode::normal;
    UsbId usbId{};
    std::uint16_t deviceType = 0;
    std::string serialNumber;
    std::uint8_t busNumber = 0;
    std::vector<std::uint8_t> portNumbers;
    std::uint8_t address = 0;
    std::vector<InterfaceLayout> interfaces;
    bool unconfiguredOnOpen = false; // opening a handle leaves the device unconfigured

    const InterfaceLayout* findInterface (int number) const;
    // The interface that owns the endpoint, or null.
    const InterfaceLayout* interfaceOfEndpoint (std::uint8_t endpoint) const;
};

} // namespace UsbSim
