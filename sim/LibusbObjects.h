#pragma once

// The objects behind libusb's opaque types. They live in the global namespace because <libusb.h> declares
// them there.

#include "Enumeration.h"

#include <libusb.h>
#include <map>
#include <set>

struct libusb_context
{
    int sessionNumber = 0;
};

struct libusb_device
{
    UsbSim::Enumeration enumeration;
    int refCount = 1;
    int activeConfiguration = UsbSim::configurationValue;
    std::map<int, libusb_device_handle*> claims;
    std::set<int> detachedDrivers;
};

struct libusb_device_handle
{
    libusb_device* device = nullptr;
    bool open = true;
    bool autoDetach = false;
    int epoch = 0; // the reset() period the handle was opened in
};
