#pragma once

#include "Enumeration.h"

#include <libusb.h>
#include <memory>
#include <string>
#include <vector>

namespace UsbSim
{

// A configuration descriptor with the arrays it points into, kept together until the caller frees it.
struct OwnedConfig
{
    libusb_config_descriptor config{};
    std::vector<libusb_interface> interfaces;
    std::vector<libusb_interface_descriptor> altSettings;
    std::vector<std::vector<libusb_endpoint_descriptor>> endpoints;
};

// The descriptors the device presents. In normal mode it is a USB-MIDI device (interfaces 0 and 1, taken by
// the host's MIDI driver) with the vendor-specific configuration interface 2; in its bootloader it offers
// only the vendor-specific interface 0.
class DescriptorFactory
{
public:
    static std::vector<InterfaceLayout> interfaceLayout (Mode mode, bool usableInterface);
    static libusb_device_descriptor deviceDescriptor (const Enumeration& enumeration);
    static std::unique_ptr<OwnedConfig> configDescriptor (const Enumeration& enumeration);
    // The text of string descriptor `index`; false when the device has no such string.
    static bool stringText (const Enumeration& enumeration, std::uint8_t index, std::string& text);

private:
    static std::string productName (const Enumeration& enumeration);
};

} // namespace UsbSim
