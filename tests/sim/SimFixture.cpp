/*
 * Provides the base fixture for the simulator tests. SetUp resets the simulated bus and
 * initialises the default context; the helpers then find and open devices by USB id. Every handle
 * opened through openDevice lands in handles, so TearDown can close whatever a test left open
 * before exiting the context. closeHandle removes a handle from that set as it closes it. The
 * packet builders lay out values as little-endian 32-bit words; exchange sends one OUT transfer
 * and reads the answer from the matching IN endpoint.
 */
#include "sim/SimFixture.h"

void SimFixture::SetUp()
{
    // Reset comes before init, so the context starts on an empty bus.
    UsbSim::reset();
    ASSERT_EQ (libusb_init (nullptr), LIBUSB_SUCCESS);
}

void SimFixture::TearDown()
{
    // Only handles still tracked are closed here; ones passed to closeHandle were erased and are
    // not closed twice.
    for (libusb_device_handle* handle : handles)
        libusb_close (handle);
    libusb_exit (nullptr);
}

// Assembles the word at index from four little-endian bytes; missing bytes past the end count as
// zero. For example, answer {0x10, 0, 0, 0} gives 16 at index 0.
std::uint32_t SimFixture::Exchange::word (std::size_t index) const
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4 && 4 * index + i < answer.size(); ++i)
        value |= static_cast<std::uint32_t> (answer[4 * index + i]) << (8 * i);
    return value;
}

// Each value becomes four bytes, lowest first: words({0x10}) is {0x10, 0, 0, 0}.
std::vector<std::uint8_t> SimFixture::words (std::initializer_list<std::uint32_t> values)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t value : values)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back (static_cast<std::uint8_t> (value >> shift));
    return bytes;
}

std::vector<std::uint8_t> SimFixture::framed (std::uint8_t command)
{
    // The command and its bitwise complement sit between two fixed bytes; command 0x10 gives
    // {0xA5, 0x10, 0x5A, 0xEF}.
    return {0xA5, command, 0x5A, static_cast<std::uint8_t> (~command)};
}

// Appends the argument and its complement as two little-endian words after the framed header,
// making 12 bytes.
std::vector<std::uint8_t> SimFixture::framedWithArgument (std::uint8_t command, std::uint32_t argument)
{
    std::vector<std::uint8_t> packet = framed (command);
    const auto tail = words ({argument, ~argument});
    packet.insert (packet.end(), tail.begin(), tail.end());
    return packet;
}

// Returns the first listed device with matching vendor and product ids, or nullptr. If listing
// fails the negative count skips the loop.
libusb_device* SimFixture::findDevice (UsbSim::UsbId id)
{
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list (nullptr, &list);
    libusb_device* found = nullptr;
    for (ssize_t i = 0; i < count && found == nullptr; ++i)
    {
        libusb_device_descriptor descriptor{};
        libusb_get_device_descriptor (list[i], &descriptor);
        if (descriptor.idVendor == id.vendorId && descriptor.idProduct == id.productId)
            found = libusb_ref_device (list[i]);
    }
    libusb_free_device_list (list, 1);
    return found;
}

// Returns nullptr when no device matches or the open fails; the lookup reference is released
// either way, and only a successful open is tracked.
libusb_device_handle* SimFixture::openDevice (UsbSim::UsbId id)
{
    libusb_device* device = findDevice (id);
    libusb_device_handle* handle = nullptr;
    if (device != nullptr && libusb_open (device, &handle) == LIBUSB_SUCCESS)
        handles.insert (handle);
    if (device != nullptr)
        libusb_unref_device (device);
    return handle;
}

libusb_device_handle* SimFixture::openConfigLink (UsbSim::UsbId id)
{
    libusb_device_handle* handle = openDevice (id);
    if (handle != nullptr)
    {
        // A failed claim is recorded as a non-fatal failure, and the handle is still returned.
        EXPECT_EQ (libusb_claim_interface (handle, UsbSim::configInterface), LIBUSB_SUCCESS);
    }
    return handle;
}

// The boot interface is claimed, released, and claimed again after setting the configuration,
// because a claimed interface makes setting the configuration busy.
libusb_device_handle* SimFixture::openBootLink (UsbSim::UsbId id)
{
    libusb_device_handle* handle = openDevice (id);
    if (handle != nullptr)
    {
        EXPECT_EQ (libusb_claim_interface (handle, UsbSim::bootInterface), LIBUSB_SUCCESS);
        EXPECT_EQ (libusb_release_interface (handle, UsbSim::bootInterface), LIBUSB_SUCCESS);
        EXPECT_EQ (libusb_set_configuration (handle, UsbSim::configurationValue), LIBUSB_SUCCESS);
        EXPECT_EQ (libusb_claim_interface (handle, UsbSim::bootInterface), LIBUSB_SUCCESS);
    }
    return handle;
}

void SimFixture::closeHandle (libusb_device_handle* handle)
{
    // Erasing first keeps TearDown from closing the same handle a second time.
    handles.erase (handle);
    libusb_close (handle);
}

SimFixture::Exchange SimFixture::exchange (libusb_device_handle* handle,
                                           const std::vector<std::uint8_t>& packet, int answerLength,
                                           std::uint8_t outEndpoint)
{
    Exchange result;
    std::vector<std::uint8_t> out = packet;
    int moved = 0;
    // Sends a copy of the packet, since the transfer takes a non-const buffer.
    result.outResult =
        libusb_bulk_transfer (handle, outEndpoint, out.data(), static_cast<int> (out.size()), &moved, 1000);
    // On a failed OUT, the answer is left empty and inResult keeps its default value.
    if (result.outResult != LIBUSB_SUCCESS)
        return result;
    result.answer.assign (static_cast<std::size_t> (answerLength), 0);
    result.inResult =
        libusb_bulk_transfer (handle, static_cast<std::uint8_t> (outEndpoint | LIBUSB_ENDPOINT_IN),
                              result.answer.data(), answerLength, &moved, 1000);
    // The answer is trimmed to the bytes that actually arrived, so a short or overflowing read
    // shows only what moved.
    result.answer.resize (static_cast<std::size_t> (moved));
    return result;
}

SimFixture::Exchange SimFixture::bootExchange (libusb_device_handle* handle,
                                               const std::vector<std::uint8_t>& packet)
{
    // Boot answers are read as 4 bytes from the IN pair of the boot OUT endpoint.
    return exchange (handle, packet, 4, UsbSim::bootOutEndpoint);
}
