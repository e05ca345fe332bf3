/*
 * Checks how the simulated libusb lists plugged devices and answers descriptor, placement,
 * string-descriptor, replug and context calls. Each test starts from the fixture's freshly reset
 * bus with the default context initialised. Tests plug devices through UsbSim, query them through
 * plain libusb calls, and check UsbSim::counters() to see that every list, reference and
 * descriptor handed out is given back. describeInterfaces flattens a configuration descriptor into
 * one string, so a case table can compare whole interface layouts. The last test drives the shared
 * simulated bus from a polling thread and the test thread at once.
 */
#include "sim/SimFixture.h"

#include <atomic>
#include <sstream>
#include <string>
#include <thread>

namespace
{

using EnumerationTest = SimFixture;

// Interfaces as "number:class[endpoint/attributes ...]", e.g. "2:ff[03/2 83/2]".
std::string describeInterfaces (const libusb_config_descriptor& config)
{
    // Interfaces are joined by spaces and endpoints by spaces inside the brackets, so an empty
    // interface prints as "0:1[]".
    std::ostringstream text;
    // Hex makes class 255 print as "ff" and endpoint 0x83 as "83"; the int casts stop uint8_t
    // values printing as characters.
    text << std::hex;
    for (int i = 0; i < config.bNumInterfaces; ++i)
    {
        // Only the first alternate setting of each interface is described.
        const libusb_interface_descriptor& alt = config.interface[i].altsetting[0];
        text << (i > 0 ? " " : "") << int (alt.bInterfaceNumber) << ":" << int (alt.bInterfaceClass) << "[";
        // Addresses below 0x10 get a leading "0", so 0x01 prints "01" while 0x81 prints "81";
        // attribute 2 is a bulk endpoint and 3 an interrupt endpoint, per the USB transfer-type
        // bits.
        for (int e = 0; e < alt.bNumEndpoints; ++e)
            text << (e > 0 ? " " : "") << (alt.endpoint[e].bEndpointAddress < 0x10 ? "0" : "")
                 << int (alt.endpoint[e].bEndpointAddress) << "/" << int (alt.endpoint[e].bmAttributes);
        text << "]";
    }
    return text.str();
}

// Plug order is the list order, so list[0] is the first device plugged and list[1] the second.
TEST_F (EnumerationTest, ListsPluggedDevicesInPlugOrderWithTheirIdsAndPlaces)
{
    UsbSim::DeviceSpec pulz = UsbSim::pulzII();
    // Port numbers run from the root outward; libusb_get_port_number reports the last one, here 2.
    pulz.portNumbers = {4, 2};
    UsbSim::DeviceSpec older = UsbSim::quartavel();
    // The first device keeps the spec's bus, which the checks below expect to be 1.
    older.busNumber = 3;
    older.portNumbers = {1};
    UsbSim::plugNormal (pulz);
    UsbSim::plugBootloader (older);

    libusb_device** list = nullptr;
    // The return value is the device count; the list itself is null-terminated, which is why
    // list[2] is checked below.
    ASSERT_EQ (libusb_get_device_list (nullptr, &list), 2);
    libusb_device_descriptor first{};
    libusb_device_descriptor second{};
    ASSERT_EQ (libusb_get_device_descriptor (list[0], &first), LIBUSB_SUCCESS);
    ASSERT_EQ (libusb_get_device_descriptor (list[1], &second), LIBUSB_SUCCESS);
    EXPECT_EQ (first.idVendor, UsbSim::pulzNormalId.vendorId);
    EXPECT_EQ (first.idProduct, UsbSim::pulzNormalId.productId);
    EXPECT_EQ (second.idVendor, UsbSim::quartavelBootloaderId.vendorId);
    EXPECT_EQ (second.idProduct, UsbSim::quartavelBootloaderId.productId);
    EXPECT_EQ (list[2], nullptr);

    std::uint8_t ports[8] = {};
    EXPECT_EQ (libusb_get_bus_number (list[0]), 1);
    EXPECT_EQ (libusb_get_port_numbers (list[0], ports, 8), 2);
    EXPECT_EQ (ports[0], 4);
    EXPECT_EQ (ports[1], 2);
    EXPECT_EQ (libusb_get_port_number (list[0]), 2);
    // A one-entry buffer cannot hold the two-port path {4, 2}, so the call reports overflow
    // instead of truncating.
    EXPECT_EQ (libusb_get_port_numbers (list[0], ports, 1), LIBUSB_ERROR_OVERFLOW);
    EXPECT_EQ (libusb_get_bus_number (list[1]), 3);
    EXPECT_NE (libusb_get_device_address (list[0]), libusb_get_device_address (list[1]));

    // While the list is held, each listed device carries one reference.
    EXPECT_EQ (UsbSim::counters().deviceRefsHeld, 2);
    // Passing 1 unreferences every listed device, which brings deviceRefsHeld back to 0.
    libusb_free_device_list (list, 1);
    const UsbSim::Counters after = UsbSim::counters();
    EXPECT_EQ (after.deviceListCalls, 1);
    EXPECT_EQ (after.deviceListsHeld, 0);
    EXPECT_EQ (after.deviceRefsHeld, 0);
}

TEST_F (EnumerationTest, ConfigurationDescriptorShowsTheInterfacesOfEachMode)
{
    struct Case
    {
        const char* name;
        bool bootloader;
        bool usableInterface;
        const char* interfaces;
    };
    // The second case keeps interfaces 0 and 1 but leaves interface 2 with a single interrupt IN
    // endpoint (83/3) instead of the bulk pair; the bootloader shows only one vendor-class
    // interface.
    const Case cases[] = {
        {"normal", false, true, "0:1[] 1:1[01/2 81/2] 2:ff[03/2 83/2]"},
        {"normal without usable interface", false, false, "0:1[] 1:1[01/2 81/2] 2:ff[83/3]"},
        {"bootloader", true, true, "0:ff[01/2 81/2]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case needs an empty bus, so findDevice can only match this case's device.
        UsbSim::reset();
        UsbSim::DeviceSpec spec = UsbSim::pulzII();
        spec.usableInterface = c.usableInterface;
        c.bootloader ? UsbSim::plugBootloader (spec) : UsbSim::plugNormal (spec);
        // findDevice hands back its own reference, which must be dropped at the end of the case.
        libusb_device* device = findDevice (c.bootloader ? UsbSim::pulzBootloaderId : UsbSim::pulzNormalId);
        ASSERT_NE (device, nullptr);

        libusb_config_descriptor* active = nullptr;
        libusb_config_descriptor* first = nullptr;
        ASSERT_EQ (libusb_get_active_config_descriptor (device, &active), LIBUSB_SUCCESS);
        ASSERT_EQ (libusb_get_config_descriptor (device, 0, &first), LIBUSB_SUCCESS);
        EXPECT_EQ (active->bConfigurationValue, UsbSim::configurationValue);
        EXPECT_EQ (describeInterfaces (*active), c.interfaces);
        EXPECT_EQ (describeInterfaces (*first), c.interfaces);
        // The active descriptor and the index-0 descriptor count as two held copies even though
        // they describe the same configuration.
        EXPECT_EQ (UsbSim::counters().configDescriptorsHeld, 2);
        libusb_config_descriptor* missing = nullptr;
        // Only index 0 exists, so index 1 is not found.
        EXPECT_EQ (libusb_get_config_descriptor (device, 1, &missing), LIBUSB_ERROR_NOT_FOUND);

        libusb_free_config_descriptor (active);
        libusb_free_config_descriptor (first);
        libusb_unref_device (device);
        EXPECT_EQ (UsbSim::counters().configDescriptorsHeld, 0);
        EXPECT_EQ (UsbSim::counters().deviceRefsHeld, 0);
    }
}

TEST_F (EnumerationTest, SerialNumberStringIsOfferedOnlyWhenTheDeviceHasOne)
{
    UsbSim::DeviceSpec withSerial = UsbSim::pulzII();
    withSerial.serialNumber = "PZ2-777";
    UsbSim::DeviceSpec withoutSerial = UsbSim::quartavel();
    // An empty serial number makes the device descriptor's iSerialNumber 0, as checked further
    // down.
    withoutSerial.serialNumber.clear();
    UsbSim::plugNormal (withSerial);
    UsbSim::plugNormal (withoutSerial);

    libusb_device* device = findDevice (UsbSim::pulzNormalId);
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor (device, &descriptor);
    libusb_unref_device (device);
    ASSERT_NE (descriptor.iSerialNumber, 0);
    libusb_device_handle* handle = openDevice (UsbSim::pulzNormalId);
    unsigned char text[64] = {};
    // The result is the character count without the terminator: "PZ2-777" gives 7.
    EXPECT_EQ (libusb_get_string_descriptor_ascii (handle, descriptor.iSerialNumber, text, sizeof text), 7);
    EXPECT_STREQ (reinterpret_cast<char*> (text), "PZ2-777");
    // A 4-byte buffer leaves room for 3 characters plus the terminator, so the text is cut to
    // "PZ2" and 3 is returned.
    EXPECT_EQ (libusb_get_string_descriptor_ascii (handle, descriptor.iSerialNumber, text, 4), 3);
    EXPECT_STREQ (reinterpret_cast<char*> (text), "PZ2");
    unsigned char utf16[64] = {};
    // 0x0409 is the US English language id. The raw descriptor is a 2-byte header plus 7 UTF-16
    // code units of 2 bytes each: 2 + 14 = 16.
    EXPECT_EQ (libusb_get_string_descriptor (handle, descriptor.iSerialNumber, 0x0409, utf16, sizeof utf16),
               16);
    // Byte 1 is the descriptor type; the first character follows little-endian, 'P' then a zero
    // high byte.
    EXPECT_EQ (utf16[1], LIBUSB_DT_STRING);
    EXPECT_EQ (utf16[2], 'P');
    EXPECT_EQ (utf16[3], 0);

    device = findDevice (UsbSim::quartavelNormalId);
    libusb_get_device_descriptor (device, &descriptor);
    libusb_unref_device (device);
    EXPECT_EQ (descriptor.iSerialNumber, 0);
    libusb_device_handle* older = openDevice (UsbSim::quartavelNormalId);
    // A string request on a device without a serial number stalls, which libusb reports as a pipe
    // error.
    EXPECT_EQ (libusb_get_string_descriptor_ascii (older, 3, text, sizeof text), LIBUSB_ERROR_PIPE);
}

TEST_F (EnumerationTest, ReplugAppearsAsANewDeviceAtTheNewPlace)
{
    // The DeviceId stays the same across replug and unplug, while libusb sees a different device
    // object each time.
    const UsbSim::DeviceId id = UsbSim::plugNormal (UsbSim::pulzII());
    libusb_device* before = findDevice (UsbSim::pulzNormalId);
    // Moves the device to bus 2 at ports {7, 1}; its port number is therefore 1.
    UsbSim::replug (id, 2, {7, 1});

    libusb_device* after = findDevice (UsbSim::pulzNormalId);
    ASSERT_NE (after, nullptr);
    EXPECT_NE (after, before);
    EXPECT_EQ (libusb_get_bus_number (after), 2);
    EXPECT_EQ (libusb_get_port_number (after), 1);
    libusb_device_handle* stale = nullptr;
    // The object listed before the replug is stale, so opening it answers no-device rather than
    // reaching the re-enumerated device.
    EXPECT_EQ (libusb_open (before, &stale), LIBUSB_ERROR_NO_DEVICE);
    // One enumeration for the plug and one for the replug.
    EXPECT_EQ (UsbSim::device (id).enumerations, 2);

    UsbSim::unplug (id);
    EXPECT_EQ (findDevice (UsbSim::pulzNormalId), nullptr);
    // An unplugged device stays readable through UsbSim::device, with present cleared.
    EXPECT_FALSE (UsbSim::device (id).present);
    libusb_unref_device (before);
    libusb_unref_device (after);
}

TEST_F (EnumerationTest, ContextsFromInitWorkAndAreCountedUntilExit)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    libusb_context* context = nullptr;
    ASSERT_EQ (libusb_init (&context), LIBUSB_SUCCESS);
    // The fixture's SetUp already holds one reference on the default context, so this init makes
    // two.
    EXPECT_EQ (UsbSim::counters().contextRefs, 2);
    libusb_device** list = nullptr;
    EXPECT_EQ (libusb_get_device_list (context, &list), 1);
    libusb_free_device_list (list, 1);
    libusb_exit (context);
    EXPECT_EQ (UsbSim::counters().contextRefs, 1);
    // Releasing the default context leaves calls on a null context with nothing to act on, so they
    // answer invalid-param.
    libusb_exit (nullptr);
    EXPECT_EQ (libusb_get_device_list (nullptr, &list), LIBUSB_ERROR_INVALID_PARAM);
    ASSERT_EQ (libusb_init (nullptr), LIBUSB_SUCCESS); // for TearDown's exit
}

// The product polls from its worker thread while a test plugs and edits devices.
TEST_F (EnumerationTest, PollingThreadAndTestThreadShareTheBus)
{
    const UsbSim::DeviceId id = UsbSim::plugNormal (UsbSim::pulzII());
    std::atomic<bool> stop{false};
    std::thread poller (
        [&stop]
        {
            // Each pass frees everything it took: the handle is closed and the list is freed with
            // unreference, so nothing outlives a pass. Claim and transfer results go unchecked
            // because a replug from the test thread can land between any two calls.
            while (!stop)
            {
                libusb_device** list = nullptr;
                const ssize_t count = libusb_get_device_list (nullptr, &list);
                libusb_device_handle* handle = nullptr;
                if (count > 0 && libusb_open (list[0], &handle) == LIBUSB_SUCCESS)
                {
                    unsigned char ping[4] = {0x10, 0, 0, 0};
                    int moved = 0;
                    libusb_claim_interface (handle, UsbSim::configInterface);
                    libusb_bulk_transfer (handle, UsbSim::configOutEndpoint, ping, 4, &moved, 1000);
                    libusb_bulk_transfer (handle, UsbSim::configInEndpoint, ping, 4, &moved, 1000);
                    libusb_close (handle);
                }
                libusb_free_device_list (list, 1);
            }
        });
    // 200 rounds move the device around ports 1 to 5 on bus 1 and rewrite the first image byte,
    // while the poller keeps opening and talking to it.
    for (int i = 0; i < 200; ++i)
    {
        UsbSim::replug (id, 1, {static_cast<std::uint8_t> (1 + i % 5)});
        UsbSim::editDevice (id, [i] (UsbSim::DeviceSpec& spec)
                            { spec.image[0] = static_cast<std::uint8_t> (i); });
        (void)UsbSim::device (id);
    }
    // The poller must be joined before counters are read, so its last pass has released its handle
    // and references.
    stop = true;
    poller.join();
    EXPECT_EQ (UsbSim::openHandleCount(), 0);
    EXPECT_EQ (UsbSim::counters().deviceRefsHeld, 0);
}

} // namespace
