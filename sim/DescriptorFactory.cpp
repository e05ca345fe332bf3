/*
 * Builds libusb descriptor structures for one Enumeration. interfaceLayout decides which
 * interfaces and endpoints a mode presents, and deviceDescriptor and configDescriptor turn an
 * enumeration into libusb structs. stringText supplies the strings behind the device descriptor's
 * indexes. configDescriptor returns an OwnedConfig whose nested arrays point into one another, so
 * that object must outlive every pointer taken from it.
 */
#include "DescriptorFactory.h"

namespace UsbSim
{

namespace
{
constexpr std::uint8_t bulkAttributes = LIBUSB_TRANSFER_TYPE_BULK;
constexpr std::uint8_t interruptAttributes = LIBUSB_TRANSFER_TYPE_INTERRUPT;
constexpr std::uint8_t audioControlSubClass = 1;
constexpr std::uint8_t midiStreamingSubClass = 3;
// Endpoint zero and every other endpoint use 64-byte packets.
constexpr std::uint16_t maxPacketSize = 64;
constexpr std::uint8_t deviceDescriptorLength = 18;
constexpr std::uint8_t configDescriptorLength = 9;
constexpr std::uint8_t interfaceDescriptorLength = 9;
constexpr std::uint8_t endpointDescriptorLength = 7;
constexpr std::uint16_t usbVersion = 0x0200;
constexpr std::uint16_t deviceRelease = 0x0100;
constexpr std::uint8_t busPowered = 0x80;
// MaxPower counts 2 mA units, so 50 means 100 mA.
constexpr std::uint8_t maxPowerIn2mA = 50;

constexpr std::uint8_t manufacturerIndex = 1;
constexpr std::uint8_t productIndex = 2;
constexpr std::uint8_t serialIndex = 3;

libusb_endpoint_descriptor endpointDescriptor (const EndpointLayout& layout)
{
    libusb_endpoint_descriptor descriptor{};
    descriptor.bLength = endpointDescriptorLength;
    descriptor.bDescriptorType = LIBUSB_DT_ENDPOINT;
    descriptor.bEndpointAddress = layout.address;
    descriptor.bmAttributes = layout.attributes;
    descriptor.wMaxPacketSize = maxPacketSize;
    return descriptor;
}

libusb_interface_descriptor interfaceDescriptor (const InterfaceLayout& layout,
                                                 const std::vector<libusb_endpoint_descriptor>& endpoints)
{
    libusb_interface_descriptor descriptor{};
    descriptor.bLength = interfaceDescriptorLength;
    descriptor.bDescriptorType = LIBUSB_DT_INTERFACE;
    descriptor.bInterfaceNumber = static_cast<std::uint8_t> (layout.number);
    descriptor.bNumEndpoints = static_cast<std::uint8_t> (endpoints.size());
    descriptor.bInterfaceClass = layout.interfaceClass;
    descriptor.bInterfaceSubClass = layout.interfaceSubClass;
    // With no endpoints the pointer is null rather than pointing into an empty vector.
    descriptor.endpoint = endpoints.empty() ? nullptr : endpoints.data();
    return descriptor;
}
} // namespace

std::vector<InterfaceLayout> DescriptorFactory::interfaceLayout (Mode mode, bool usableInterface)
{
    // The bootloader presents one vendor interface with a bulk OUT and IN pair and no host driver.
    if (mode == Mode::bootloader)
        return {{bootInterface,
                 LIBUSB_CLASS_VENDOR_SPEC,
                 0,
                 {{bootOutEndpoint, bulkAttributes}, {bootInEndpoint, bulkAttributes}},
                 false}};
    const std::vector<EndpointLayout> configEndpoints =
        usableInterface ? std::vector<EndpointLayout>{{configOutEndpoint, bulkAttributes},
                                                      {configInEndpoint, bulkAttributes}}
                        : std::vector<EndpointLayout>{{configInEndpoint, interruptAttributes}};
    return {{midiControlInterface, LIBUSB_CLASS_AUDIO, audioControlSubClass, {}, true},
            {midiStreamingInterface,
             LIBUSB_CLASS_AUDIO,
             midiStreamingSubClass,
             {{midiOutEndpoint, bulkAttributes}, {midiInEndpoint, bulkAttributes}},
             true},
            {configInterface, LIBUSB_CLASS_VENDOR_SPEC, 0, configEndpoints, false}};
}

libusb_device_descriptor DescriptorFactory::deviceDescriptor (const Enumeration& enumeration)
{
    libusb_device_descriptor descriptor{};
    descriptor.bLength = deviceDescriptorLength;
    descriptor.bDescriptorType = LIBUSB_DT_DEVICE;
    descriptor.bcdUSB = usbVersion;
    descriptor.bMaxPacketSize0 = maxPacketSize;
    descriptor.idVendor = enumeration.usbId.vendorId;
    descriptor.idProduct = enumeration.usbId.productId;
    descriptor.bcdDevice = deviceRelease;
    descriptor.iManufacturer = manufacturerIndex;
    descriptor.iProduct = productIndex;
    // Index 0 tells the host there is no serial string; stringText also refuses index 3 then.
    descriptor.iSerialNumber = enumeration.serialNumber.empty() ? 0 : serialIndex;
    descriptor.bNumConfigurations = 1;
    return descriptor;
}

std::unique_ptr<OwnedConfig> DescriptorFactory::configDescriptor (const Enumeration& enumeration)
{
    auto owned = std::make_unique<OwnedConfig>();
    const auto& layouts = enumeration.interfaces;
    std::size_t endpointCount = 0;
    for (const auto& layout : layouts)
    {
        owned->endpoints.emplace_back();
        for (const auto& endpoint : layout.endpoints)
            owned->endpoints.back().push_back (endpointDescriptor (endpoint));
        endpointCount += layout.endpoints.size();
    }
    // Filled only once the endpoint arrays are complete, because they point into them.
    for (std::size_t i = 0; i < layouts.size(); ++i)
        owned->altSettings.push_back (interfaceDescriptor (layouts[i], owned->endpoints[i]));
    // altSettings is complete before this loop, so the addresses taken here stay valid; each
    // interface has a single alternate setting.
    for (const auto& altSetting : owned->altSettings)
        owned->interfaces.push_back (libusb_interface{&altSetting, 1});

    auto& config = owned->config;
    config.bLength = configDescriptorLength;
    config.bDescriptorType = LIBUSB_DT_CONFIG;
    // Example: normal mode with the usable interface has 3 interfaces and 4 endpoints, 9 + 27 + 28
    // = 64 bytes; the bootloader has 1 and 2, 9 + 9 + 14 = 32.
    config.wTotalLength =
        static_cast<std::uint16_t> (configDescriptorLength + interfaceDescriptorLength * layouts.size() +
                                    endpointDescriptorLength * endpointCount);
    config.bNumInterfaces = static_cast<std::uint8_t> (layouts.size());
    config.bConfigurationValue = configurationValue;
    config.bmAttributes = busPowered;
    config.MaxPower = maxPowerIn2mA;
    config.interface = owned->interfaces.data();
    return owned;
}

bool DescriptorFactory::stringText (const Enumeration& enumeration, std::uint8_t index, std::string& text)
{
    switch (index)
    {
    case manufacturerIndex:
        text = "Kestrin";
        return true;
    case productIndex:
        text = productName (enumeration);
        return true;
    case serialIndex:
        text = enumeration.serialNumber;
        // An empty serial number means no serial string.
        return !text.empty();
    default:
        return false;
    }
}

std::string DescriptorFactory::productName (const Enumeration& enumeration)
{
    const std::string model = enumeration.deviceType == quartavelDeviceType ? "Quartavel" : "Pulz II";
    // The model name depends only on the device type; bootloader mode appends a suffix.
    return enumeration.mode == Mode::bootloader ? model + " Bootloader" : model;
}

} // namespace UsbSim
