// The libusb-1.0 entry points the product uses, acting on the simulated bus. Signatures are those of
// <libusb.h> 1.0.26 so that the product links against this library unchanged.

#include "DescriptorFactory.h"
#include "ErrorTexts.h"
#include "InterfaceRules.h"
#include "VirtualBus.h"

#include <algorithm>
#include <cstring>

using UsbSim::VirtualBus;

namespace
{
// Appended after the two header bytes of string descriptor 0 as its only language entry.
constexpr std::uint8_t englishUs[] = {0x09, 0x04};
// Only the direction bit is set: standard type and device recipient are both zero bits in
// bmRequestType.
constexpr std::uint8_t requestTypeStandardDeviceIn = LIBUSB_ENDPOINT_IN;

// Every entry point below serializes on the one bus mutex. The return type is whatever the action
// returns, so void actions also work.
template <typename Action> auto underLock (Action action)
{
    VirtualBus& bus = VirtualBus::instance();
    const std::lock_guard<std::mutex> guard (bus.mutex());
    return action (bus);
}

// Runs the action only on an open handle whose device is still on the bus.
template <typename Action> int onHandle (libusb_device_handle* handle, Action action)
{
    return underLock (
        [&] (VirtualBus& bus)
        {
            // A failed check is passed back to the caller as it is, and the action never runs.
            const int status = bus.checkHandle (handle);
            return status != LIBUSB_SUCCESS ? status : action (bus, *handle);
        });
}

// Runs the action only on a device object that is still alive.
template <typename Action> int onDevice (libusb_device* device, Action action)
{
    // A pointer the registry no longer lists as live, whether freed or never handed out, gives
    // INVALID_PARAM without being dereferenced.
    return underLock (
        [&] (VirtualBus& bus)
        { return bus.objects().isLiveDevice (device) ? action (bus, *device) : LIBUSB_ERROR_INVALID_PARAM; });
}

// Serves both config-descriptor calls. The descriptor is built fresh on each call and held by the
// registry until libusb_free_config_descriptor, so every success needs a matching free.
int configDescriptor (libusb_device* device, libusb_config_descriptor** config)
{
    if (config == nullptr)
        return LIBUSB_ERROR_INVALID_PARAM;
    return onDevice (device,
                     [config] (VirtualBus& bus, libusb_device& live)
                     {
                         // An unconfigured device has no active descriptor, so the call reports
                         // NOT_FOUND.
                         if (live.activeConfiguration != UsbSim::configurationValue)
                             return static_cast<int> (LIBUSB_ERROR_NOT_FOUND);
                         *config = bus.objects().keepConfig (
                             UsbSim::DescriptorFactory::configDescriptor (live.enumeration));
                         return static_cast<int> (LIBUSB_SUCCESS);
                     });
}

// A standard string descriptor: language list at index 0, otherwise the text in UTF-16LE.
std::vector<std::uint8_t> stringDescriptor (const UsbSim::Enumeration& enumeration, std::uint8_t index,
                                            bool& found)
{
    // The length byte starts as 0 and is filled in after the body is built.
    std::vector<std::uint8_t> descriptor{0, LIBUSB_DT_STRING};
    std::string text;
    // For an unknown index, found is false and the text stays empty, so a descriptor of only the
    // header comes back.
    found = index == 0 || UsbSim::DescriptorFactory::stringText (enumeration, index, text);
    if (index == 0)
        descriptor.insert (descriptor.end(), std::begin (englishUs), std::end (englishUs));
    // Each byte becomes a UTF-16LE unit by adding a zero high byte. Example: text "AB" gives {6,
    // LIBUSB_DT_STRING, 'A', 0, 'B', 0}.
    for (char character : text)
    {
        descriptor.push_back (static_cast<std::uint8_t> (character));
        descriptor.push_back (0);
    }
    descriptor[0] = static_cast<std::uint8_t> (descriptor.size());
    return descriptor;
}
} // namespace

extern "C"
{

    int LIBUSB_CALL libusb_init (libusb_context** ctx)
    {
        // A null ctx counts one more reference to the default context instead of creating one.
        return underLock ([ctx] (VirtualBus& bus) { return bus.objects().initContext (ctx); });
    }

    void LIBUSB_CALL libusb_exit (libusb_context* ctx)
    {
        underLock ([ctx] (VirtualBus& bus) { bus.objects().exitContext (ctx); });
    }

    // Every option is accepted and ignored.
    int LIBUSB_CALL libusb_set_option (libusb_context*, enum libusb_option, ...)
    {
        return LIBUSB_SUCCESS;
    }

    const char* LIBUSB_CALL libusb_error_name (int errcode)
    {
        return UsbSim::ErrorTexts::name (errcode);
    }

    const char* LIBUSB_CALL libusb_strerror (int errcode)
    {
        return UsbSim::ErrorTexts::description (errcode);
    }

    ssize_t LIBUSB_CALL libusb_get_device_list (libusb_context* ctx, libusb_device*** list)
    {
        return underLock (
            [ctx, list] (VirtualBus& bus) -> ssize_t
            {
                // A null context passes only after libusb_init(nullptr) has been called more times
                // than libusb_exit(nullptr).
                if (list == nullptr || !bus.objects().isUsableContext (ctx))
                    return LIBUSB_ERROR_INVALID_PARAM;
                return bus.deviceList (list);
            });
    }

    void LIBUSB_CALL libusb_free_device_list (libusb_device** list, int unref_devices)
    {
        // Lists the registry did not hand out are ignored inside freeDeviceList.
        if (list != nullptr)
            underLock ([=] (VirtualBus& bus) { bus.objects().freeDeviceList (list, unref_devices != 0); });
    }

    libusb_device* LIBUSB_CALL libusb_ref_device (libusb_device* dev)
    {
        // The status from onDevice is dropped, so a dead device pointer is returned unchanged with
        // no reference added.
        onDevice (dev,
                  [] (VirtualBus& bus, libusb_device& live)
                  {
                      bus.objects().refForCaller (&live);
                      return 0;
                  });
        return dev;
    }

    void LIBUSB_CALL libusb_unref_device (libusb_device* dev)
    {
        // Each successful ref or list entry should be balanced by one unref. The reference that
        // drops the count to zero frees the device.
        onDevice (dev,
                  [] (VirtualBus& bus, libusb_device& live)
                  {
                      bus.objects().unrefFromCaller (&live);
                      return 0;
                  });
    }

    int LIBUSB_CALL libusb_get_device_descriptor (libusb_device* dev, struct libusb_device_descriptor* desc)
    {
        if (desc == nullptr)
            return LIBUSB_ERROR_INVALID_PARAM;
        return onDevice (dev,
                         [desc] (VirtualBus&, libusb_device& live)
                         {
                             *desc = UsbSim::DescriptorFactory::deviceDescriptor (live.enumeration);
                             return static_cast<int> (LIBUSB_SUCCESS);
                         });
    }

    int LIBUSB_CALL libusb_get_active_config_descriptor (libusb_device* dev,
                                                         struct libusb_config_descriptor** config)
    {
        return configDescriptor (dev, config);
    }

    int LIBUSB_CALL libusb_get_config_descriptor (libusb_device* dev, uint8_t config_index,
                                                  struct libusb_config_descriptor** config)
    {
        // The simulated device has a single configuration, so every other index is NOT_FOUND.
        return config_index == 0 ? configDescriptor (dev, config) : LIBUSB_ERROR_NOT_FOUND;
    }

    void LIBUSB_CALL libusb_free_config_descriptor (struct libusb_config_descriptor* config)
    {
        if (config != nullptr)
            underLock ([config] (VirtualBus& bus) { bus.objects().freeConfig (config); });
    }

    uint8_t LIBUSB_CALL libusb_get_bus_number (libusb_device* dev)
    {
        return static_cast<uint8_t> (onDevice (dev, [] (VirtualBus&, libusb_device& live)
                                               { return static_cast<int> (live.enumeration.busNumber); }));
    }

    uint8_t LIBUSB_CALL libusb_get_port_number (libusb_device* dev)
    {
        return static_cast<uint8_t> (onDevice (dev,
                                               [] (VirtualBus&, libusb_device& live)
                                               {
                                                   const auto& ports = live.enumeration.portNumbers;
                                                   // The port nearest the device is the last entry of
                                                   // the chain, and an empty chain reports 0.
                                                   return ports.empty() ? 0 : static_cast<int> (ports.back());
                                               }));
    }

    int LIBUSB_CALL libusb_get_port_numbers (libusb_device* dev, uint8_t* port_numbers, int port_numbers_len)
    {
        if (port_numbers == nullptr || port_numbers_len <= 0)
            return LIBUSB_ERROR_INVALID_PARAM;
        return onDevice (dev,
                         [=] (VirtualBus&, libusb_device& live)
                         {
                             const auto& ports = live.enumeration.portNumbers;
                             // The whole chain must fit. Example: a chain of three ports with
                             // port_numbers_len 2 gives OVERFLOW and writes nothing.
                             if (ports.size() > static_cast<std::size_t> (port_numbers_len))
                                 return static_cast<int> (LIBUSB_ERROR_OVERFLOW);
                             std::copy (ports.begin(), ports.end(), port_numbers);
                             return static_cast<int> (ports.size());
                         });
    }

    uint8_t LIBUSB_CALL libusb_get_device_address (libusb_device* dev)
    {
        return static_cast<uint8_t> (onDevice (dev, [] (VirtualBus&, libusb_device& live)
                                               { return static_cast<int> (live.enumeration.address); }));
    }

    int LIBUSB_CALL libusb_open (libusb_device* dev, libusb_device_handle** dev_handle)
    {
        if (dev_handle == nullptr)
            return LIBUSB_ERROR_INVALID_PARAM;
        return onDevice (dev,
                         [dev_handle] (VirtualBus& bus, libusb_device& live)
                         {
                             // Checked in this order, so an unplugged device reports NO_DEVICE
                             // even when its id is also denied.
                             if (!bus.isPresent (&live))
                                 return static_cast<int> (LIBUSB_ERROR_NO_DEVICE);
                             if (bus.faults().isOpenDenied (live.enumeration.usbId))
                                 return static_cast<int> (LIBUSB_ERROR_ACCESS);
                             *dev_handle = bus.objects().newHandle (&live);
                             // The device falls back to unconfigured on open only when no handle
                             // holds a claim, so a second open cannot undo a configuration another
                             // handle is using.
                             if (live.enumeration.unconfiguredOnOpen && live.claims.empty())
                                 live.activeConfiguration = 0;
                             // Only successful opens are counted, so a test can compare opens with
                             // closes.
                             ++bus.events().opens;
                             return static_cast<int> (LIBUSB_SUCCESS);
                         });
    }

    void LIBUSB_CALL libusb_close (libusb_device_handle* dev_handle)
    {
        if (dev_handle == nullptr)
            return;
        underLock (
            [dev_handle] (VirtualBus& bus)
            {
                // Closing an unknown or already closed handle is counted by the registry, not
                // here.
                if (bus.objects().closeHandle (dev_handle))
                    ++bus.events().closes;
            });
    }

    libusb_device* LIBUSB_CALL libusb_get_device (libusb_device_handle* dev_handle)
    {
        // Checks only that the handle is known and open, so a device that has left the bus is
        // still returned.
        return underLock ([dev_handle] (VirtualBus& bus)
                          { return bus.objects().checkHandle (dev_handle) ? dev_handle->device : nullptr; });
    }

    int LIBUSB_CALL libusb_get_configuration (libusb_device_handle* dev, int* config)
    {
        if (config == nullptr)
            return LIBUSB_ERROR_INVALID_PARAM;
        return onHandle (dev,
                         [config] (VirtualBus&, libusb_device_handle& handle)
                         {
                             *config = handle.device->activeConfiguration;
                             return static_cast<int> (LIBUSB_SUCCESS);
                         });
    }

    int LIBUSB_CALL libusb_set_configuration (libusb_device_handle* dev_handle, int configuration)
    {
        return onHandle (dev_handle,
                         [configuration] (VirtualBus& bus, libusb_device_handle& handle)
                         {
                             const int status =
                                 UsbSim::InterfaceRules::setConfiguration (handle, configuration);
                             // Only successful calls are counted, and so are successful claims
                             // below.
                             bus.events().setConfigurations += status == LIBUSB_SUCCESS ? 1 : 0;
                             return status;
                         });
    }

    int LIBUSB_CALL libusb_claim_interface (libusb_device_handle* dev_handle, int interface_number)
    {
        return onHandle (dev_handle,
                         [interface_number] (VirtualBus& bus, libusb_device_handle& handle)
                         {
                             const int status = UsbSim::InterfaceRules::claim (handle, interface_number);
                             bus.events().claims += status == LIBUSB_SUCCESS ? 1 : 0;
                             return status;
                         });
    }

    int LIBUSB_CALL libusb_release_interface (libusb_device_handle* dev_handle, int interface_number)
    {
        return onHandle (dev_handle, [interface_number] (VirtualBus&, libusb_device_handle& handle)
                         { return UsbSim::InterfaceRules::release (handle, interface_number); });
    }

    int LIBUSB_CALL libusb_kernel_driver_active (libusb_device_handle* dev_handle, int interface_number)
    {
        return onHandle (dev_handle, [interface_number] (VirtualBus&, libusb_device_handle& handle)
                         { return UsbSim::InterfaceRules::kernelDriverActive (handle, interface_number); });
    }

    int LIBUSB_CALL libusb_detach_kernel_driver (libusb_device_handle* dev_handle, int interface_number)
    {
        return onHandle (dev_handle, [interface_number] (VirtualBus&, libusb_device_handle& handle)
                         { return UsbSim::InterfaceRules::detachKernelDriver (handle, interface_number); });
    }

    int LIBUSB_CALL libusb_set_auto_detach_kernel_driver (libusb_device_handle* dev_handle, int enable)
    {
        return underLock (
            [=] (VirtualBus& bus)
            {
                // Checks only that the handle is known and open. Any failure gives INVALID_PARAM
                // rather than the status onHandle would give.
                if (!bus.objects().checkHandle (dev_handle))
                    return static_cast<int> (LIBUSB_ERROR_INVALID_PARAM);
                dev_handle->autoDetach = enable != 0;
                return static_cast<int> (LIBUSB_SUCCESS);
            });
    }

    int LIBUSB_CALL libusb_clear_halt (libusb_device_handle* dev_handle, unsigned char endpoint)
    {
        return onHandle (dev_handle, [endpoint] (VirtualBus&, libusb_device_handle& handle)
                         { return UsbSim::InterfaceRules::clearHalt (handle, endpoint); });
    }

    int LIBUSB_CALL libusb_reset_device (libusb_device_handle* dev_handle)
    {
        return onHandle (dev_handle,
                         [] (VirtualBus& bus, libusb_device_handle& handle)
                         {
                             // Always reports success once the handle passes onHandle's check.
                             bus.resetLink (&handle);
                             return static_cast<int> (LIBUSB_SUCCESS);
                         });
    }

    int LIBUSB_CALL libusb_bulk_transfer (libusb_device_handle* dev_handle, unsigned char endpoint,
                                          unsigned char* data, int length, int* actual_length, unsigned int)
    {
        // The timeout is ignored. Handle checks and faults are left entirely to
        // VirtualBus::bulkTransfer.
        return underLock ([=] (VirtualBus& bus)
                          { return bus.bulkTransfer (dev_handle, endpoint, data, length, actual_length); });
    }

    int LIBUSB_CALL libusb_control_transfer (libusb_device_handle* dev_handle, uint8_t request_type,
                                             uint8_t bRequest, uint16_t wValue, uint16_t, unsigned char* data,
                                             uint16_t wLength, unsigned int)
    {
        // Only standard device-to-host GET_DESCRIPTOR requests for strings are answered. The high
        // byte of wValue is the descriptor type and the low byte the index, and wIndex and the
        // timeout are ignored.
        const bool stringRequest = request_type == requestTypeStandardDeviceIn &&
                                   bRequest == LIBUSB_REQUEST_GET_DESCRIPTOR &&
                                   wValue >> 8 == LIBUSB_DT_STRING;
        // Every other request stalls, which libusb reports as PIPE.
        if (!stringRequest)
            return LIBUSB_ERROR_PIPE;
        return onHandle (dev_handle,
                         [=] (VirtualBus&, libusb_device_handle& handle)
                         {
                             bool found = false;
                             const auto descriptor = stringDescriptor (
                                 handle.device->enumeration, static_cast<std::uint8_t> (wValue), found);
                             if (!found)
                                 return static_cast<int> (LIBUSB_ERROR_PIPE);
                             // A short buffer gets the first wLength bytes, and the return value
                             // is the number copied, so a caller can read the length byte first
                             // and ask again.
                             const std::size_t size = std::min<std::size_t> (descriptor.size(), wLength);
                             std::copy_n (descriptor.begin(), size, data);
                             return static_cast<int> (size);
                         });
    }

    int LIBUSB_CALL libusb_get_string_descriptor_ascii (libusb_device_handle* dev_handle, uint8_t desc_index,
                                                        unsigned char* data, int length)
    {
        // Index 0 is the language list, which has no text, so it is rejected here.
        if (desc_index == 0 || data == nullptr || length <= 0)
            return LIBUSB_ERROR_INVALID_PARAM;
        return onHandle (
            dev_handle,
            [=] (VirtualBus&, libusb_device_handle& handle)
            {
                std::string text;
                if (!UsbSim::DescriptorFactory::stringText (handle.device->enumeration, desc_index, text))
                    return static_cast<int> (LIBUSB_ERROR_PIPE);
                // One byte is kept back for the terminator. Example: length 4 with text "HELLO"
                // copies "HEL", writes 0 at data[3] and returns 3.
                const std::size_t size = std::min (text.size(), static_cast<std::size_t> (length) - 1);
                std::memcpy (data, text.data(), size);
                data[size] = 0;
                return static_cast<int> (size);
            });
    }

} // extern "C"
