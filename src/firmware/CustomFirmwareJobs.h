#pragma once

#include "core/DeviceInfo.h"
#include "firmware/CustomFirmware.h"
#include "firmware/HttpFetch.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace PulzConfig
{

// What the firmware list job hands back. The main window's handler holds its own SafePointer to the window,
// so the record carries none and this layer needs no GUI module.
struct FirmwareListResult
{
    DeviceInfo device;              // as captured when the user started the flow
    bool custom = false;            // the custom list (true) or the newest official release (false)
    juce::StringArray releaseNames; // official releases, newest first; only when !custom and listed
    std::vector<Kestrin::CustomFirmware> entries; // only when custom
    juce::String error;                           // why the flow cannot go on; empty when it can
    juce::String note;                            // the custom list's fetch failure or no-files text
};

// What the custom firmware download job hands back.
struct CustomFirmwareDownloadResult
{
    Kestrin::CustomFirmware entry;
    DeviceInfo device;
    juce::String savedPath; // empty on failure
    juce::String error;     // empty on success
};

// The device check before any list is fetched (the main window's check with the worker's ConfigDevice,
// which also refreshes its snapshot). Returns the reason the flow cannot go on, empty when it can.
using FirmwareDeviceCheck = std::function<juce::String (const DeviceInfo& device)>;

// The official branch on the firmware upgrader: its preflight, then its release list. Fills the version
// texts newest first and returns the upgrader's error text, empty on success; closes the upgrader's links.
using ReleaseNamesFetch = std::function<juce::String (const DeviceInfo& device, juce::StringArray& names)>;

// The work of the firmware list job on the worker thread: the device check, then the custom list or the
// official release names. Both callables must be set; neither list is fetched when the check fails.
FirmwareListResult runCustomFirmwareListJob (const DeviceInfo& device, bool custom,
                                             const FirmwareDeviceCheck& checkDevice,
                                             const ReleaseNamesFetch& fetchReleaseNames,
                                             const HttpFetcher& fetch);

// The work of the custom firmware download job on the worker thread: downloadCustomFirmware into folder.
CustomFirmwareDownloadResult runCustomFirmwareDownloadJob (const Kestrin::CustomFirmware& entry,
                                                           const DeviceInfo& device, const juce::File& folder,
                                                           const HttpFetcher& fetch);

} // namespace PulzConfig
