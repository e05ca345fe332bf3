#pragma once

#include "DescriptorFactory.h"
#include "LibusbObjects.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace UsbSim
{

// Owns every object handed out through the libusb API and knows which of them the caller still holds, so
// that leaks, double frees and double closes show up as counts instead of crashes. Not locked itself: the
// bus calls it under its lock.
class ObjectRegistry
{
public:
    int initContext (libusb_context** context);
    void exitContext (libusb_context* context);
    bool isUsableContext (libusb_context* context) const;

    libusb_device* newDevice (Enumeration enumeration);
    // A reference for the caller (a list entry or libusb_ref_device), counted in the gauges.
    void refForCaller (libusb_device* device);
    void unrefFromCaller (libusb_device* device);
    void refDevice (libusb_device* device);
    void unrefDevice (libusb_device* device);
    bool isLiveDevice (libusb_device* device) const;

    libusb_device** newDeviceList (const std::vector<libusb_device*>& devices);
    void freeDeviceList (libusb_device** list, bool unrefDevices);

    libusb_config_descriptor* keepConfig (std::unique_ptr<OwnedConfig> config);
    void freeConfig (libusb_config_descriptor* config);

    libusb_device_handle* newHandle (libusb_device* device);
    // The handle is one this library opened and has not closed; otherwise the misuse is counted.
    bool checkHandle (libusb_device_handle* handle);
    // False, and counted, for a handle that is not open.
    bool closeHandle (libusb_device_handle* handle);
    // Handles opened before now no longer count as open (they belong to an earlier test).
    void startNewEpoch();

    void addGauges (Counters& counters) const;

private:
    int defaultContextRefs = 0;
    std::set<libusb_context*> contexts;
    std::set<libusb_device*> liveDevices;
    template <typename Owned> struct Held
    {
        Owned object;
        int epoch;
    };
    std::map<libusb_device**, Held<std::unique_ptr<libusb_device*[]>>> lists;
    std::map<libusb_config_descriptor*, Held<std::unique_ptr<OwnedConfig>>> configs;
    // Closed handles stay allocated, so a late use or a second close is seen rather than touching freed
    // memory.
    std::vector<std::unique_ptr<libusb_device_handle>> handles;
    std::set<libusb_device_handle*> knownHandles;
    int epoch = 0;
    int contextSessions = 0;
    int invalidCloses = 0;
    int staleHandleUses = 0;
    int callerDeviceRefs = 0; // references handed to the caller in this epoch and not given back
};

} // namespace UsbSim
