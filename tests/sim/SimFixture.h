#pragma once

#include "UsbSim.h"

#include <gtest/gtest.h>
#include <libusb.h>
#include <set>
#include <vector>

// Talks to the simulated bus only through the plain libusb API, the way the product does.
class SimFixture : public ::testing::Test
{
protected:
    struct Exchange
    {
        int outResult = 0;
        int inResult = 0;
        std::vector<std::uint8_t> answer;

        std::uint32_t word (std::size_t index = 0) const;
    };

    void SetUp() override;
    void TearDown() override;

    static std::vector<std::uint8_t> words (std::initializer_list<std::uint32_t> values);
    static std::vector<std::uint8_t> framed (std::uint8_t command);
    static std::vector<std::uint8_t> framedWithArgument (std::uint8_t command, std::uint32_t argument);

    // A new reference to the first listed device with this id, or null; the caller unreferences it.
    static libusb_device* findDevice (UsbSim::UsbId id);
    libusb_device_handle* openDevice (UsbSim::UsbId id);
    // Opened and claimed as the configuration link (interface 2) or the bootloader link (interface 0,
    // configuration 1).
    libusb_device_handle* openConfigLink (UsbSim::UsbId id = UsbSim::pulzNormalId);
    libusb_device_handle* openBootLink (UsbSim::UsbId id = UsbSim::pulzBootloaderId);
    void closeHandle (libusb_device_handle* handle);

    static Exchange exchange (libusb_device_handle* handle, const std::vector<std::uint8_t>& packet,
                              int answerLength, std::uint8_t outEndpoint = UsbSim::configOutEndpoint);
    static Exchange bootExchange (libusb_device_handle* handle, const std::vector<std::uint8_t>& packet);

private:
    std::set<libusb_device_handle*> handles;
};
