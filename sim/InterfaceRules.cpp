/*
 * Applies libusb's Linux claim and configuration checks to the state kept on each libusb_device:
 * which handle holds each interface number, which drivers have been detached, and the active
 * configuration. An interface counts as driver-bound only while its layout has a kernel driver,
 * the device is configured and its number is not in detachedDrivers. Claim, detach,
 * kernelDriverActive and setConfiguration all rely on that one test. While the configuration is 0,
 * no interface is found, so the interface calls return NOT_FOUND.
 */
#include "InterfaceRules.h"

#include <algorithm>

namespace UsbSim
{

namespace
{
constexpr int unconfigured = 0;
// libusb accepts -1 as a request to unconfigure. setConfiguration stores 0 for both it and 0.
constexpr int unconfigureRequest = -1;
} // namespace

// A second claim from the holding handle succeeds without change, while another handle gets BUSY.
// A bound driver blocks the claim unless the handle has auto-detach on. In that case the driver is
// marked detached before the claim is recorded.
int InterfaceRules::claim (libusb_device_handle& handle, int number)
{
    libusb_device& device = *handle.device;
    const InterfaceLayout* layout = activeInterface (device, number);
    if (layout == nullptr)
        return LIBUSB_ERROR_NOT_FOUND;
    const auto claimed = device.claims.find (number);
    if (claimed != device.claims.end())
        return claimed->second == &handle ? LIBUSB_SUCCESS : LIBUSB_ERROR_BUSY;
    if (driverBound (device, *layout))
    {
        if (!handle.autoDetach)
            return LIBUSB_ERROR_BUSY;
        device.detachedDrivers.insert (number);
    }
    device.claims[number] = &handle;
    return LIBUSB_SUCCESS;
}

// Only the holding handle can release. With auto-detach on, the number leaves detachedDrivers, so
// the kernel driver counts as bound again even if an explicit detachKernelDriver call had detached
// it.
int InterfaceRules::release (libusb_device_handle& handle, int number)
{
    libusb_device& device = *handle.device;
    const auto claimed = device.claims.find (number);
    if (claimed == device.claims.end() || claimed->second != &handle)
        return LIBUSB_ERROR_NOT_FOUND;
    device.claims.erase (claimed);
    if (handle.autoDetach)
        device.detachedDrivers.erase (number);
    return LIBUSB_SUCCESS;
}

// Refused while any claim exists or any interface's driver is bound. Only configurationValue
// selects a configuration, and 0 or -1 unconfigure, which makes every driver count as unbound.
// Example: with interface 0 driver-bound and no claims, setting configurationValue gives BUSY
// until interface 0 is detached.
int InterfaceRules::setConfiguration (libusb_device_handle& handle, int configuration)
{
    libusb_device& device = *handle.device;
    const auto& interfaces = device.enumeration.interfaces;
    const bool bound =
        std::any_of (interfaces.begin(), interfaces.end(),
                     [&device] (const InterfaceLayout& layout) { return driverBound (device, layout); });
    if (!device.claims.empty() || bound)
        return LIBUSB_ERROR_BUSY;
    if (configuration == configurationValue)
        device.activeConfiguration = configurationValue;
    else if (configuration == unconfigured || configuration == unconfigureRequest)
        device.activeConfiguration = unconfigured;
    else
        return LIBUSB_ERROR_NOT_FOUND;
    return LIBUSB_SUCCESS;
}

// Returns 1 or 0 rather than a status, as libusb does, and NOT_FOUND only when the interface is
// absent or the device is unconfigured.
int InterfaceRules::kernelDriverActive (libusb_device_handle& handle, int number)
{
    const InterfaceLayout* layout = activeInterface (*handle.device, number);
    if (layout == nullptr)
        return LIBUSB_ERROR_NOT_FOUND;
    return driverBound (*handle.device, *layout) ? 1 : 0;
}

// Detaching an interface that has no kernel driver, or one already detached, gives NOT_FOUND.
int InterfaceRules::detachKernelDriver (libusb_device_handle& handle, int number)
{
    const InterfaceLayout* layout = activeInterface (*handle.device, number);
    if (layout == nullptr || !driverBound (*handle.device, *layout))
        return LIBUSB_ERROR_NOT_FOUND;
    handle.device->detachedDrivers.insert (number);
    return LIBUSB_SUCCESS;
}

// Needs a configured device and an endpoint that belongs to some interface. No claim on that
// interface is required.
int InterfaceRules::clearHalt (libusb_device_handle& handle, unsigned char endpoint)
{
    if (handle.device->activeConfiguration == unconfigured)
        return LIBUSB_ERROR_NOT_FOUND;
    return handle.device->enumeration.interfaceOfEndpoint (endpoint) == nullptr ? LIBUSB_ERROR_NOT_FOUND
                                                                                : LIBUSB_SUCCESS;
}

// Null when the endpoint belongs to no interface, the device is unconfigured, or the owning
// interface is unclaimed or held by another handle.
const InterfaceLayout* InterfaceRules::claimedOwner (libusb_device_handle& handle, unsigned char endpoint)
{
    const InterfaceLayout* owner = handle.device->enumeration.interfaceOfEndpoint (endpoint);
    if (owner == nullptr || handle.device->activeConfiguration == unconfigured)
        return nullptr;
    const auto claimed = handle.device->claims.find (owner->number);
    return claimed != handle.device->claims.end() && claimed->second == &handle ? owner : nullptr;
}

bool InterfaceRules::driverBound (const libusb_device& device, const InterfaceLayout& layout)
{
    return layout.kernelDriver && device.activeConfiguration != unconfigured &&
           device.detachedDrivers.count (layout.number) == 0;
}

const InterfaceLayout* InterfaceRules::activeInterface (const libusb_device& device, int number)
{
    return device.activeConfiguration == unconfigured ? nullptr : device.enumeration.findInterface (number);
}

} // namespace UsbSim
