#pragma once

#include "LibusbObjects.h"

namespace UsbSim
{

// libusb's rules for interfaces and configurations as Linux enforces them, on a handle whose device is on
// the bus. Interfaces bound to a host driver must be detached before they can be claimed, and no
// configuration can be selected while any interface is claimed or bound.
class InterfaceRules
{
public:
    static int claim (libusb_device_handle& handle, int number);
    static int release (libusb_device_handle& handle, int number);
    static int setConfiguration (libusb_device_handle& handle, int configuration);
    static int kernelDriverActive (libusb_device_handle& handle, int number);
    static int detachKernelDriver (libusb_device_handle& handle, int number);
    static int clearHalt (libusb_device_handle& handle, unsigned char endpoint);
    // The interface that owns the endpoint when this handle has claimed it, else null.
    static const InterfaceLayout* claimedOwner (libusb_device_handle& handle, unsigned char endpoint);

private:
    static bool driverBound (const libusb_device& device, const InterfaceLayout& layout);
    static const InterfaceLayout* activeInterface (const libusb_device& device, int number);
};

} // namespace UsbSim
