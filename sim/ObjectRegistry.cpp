/*
 * Owns every object the libusb entry points hand out, so later calls can check a pointer before
 * using it and tests can count what is still held. Contexts and config descriptors are looked up
 * by address. Devices are reference-counted and deleted when the count reaches zero, and handles
 * are kept after close so a stale pointer can still be recognized. Each list, config and handle is
 * stamped with the current epoch. startNewEpoch clears the per-epoch counters, and addGauges
 * counts only objects stamped with the current epoch.
 */
#include "ObjectRegistry.h"

#include <algorithm>

namespace UsbSim
{

int ObjectRegistry::initContext (libusb_context** context)
{
    // The default context is only a reference count, and no object is created for it.
    if (context == nullptr)
    {
        ++defaultContextRefs;
        return LIBUSB_SUCCESS;
    }
    *context = new libusb_context{++contextSessions};
    contexts.insert (*context);
    return LIBUSB_SUCCESS;
}

void ObjectRegistry::exitContext (libusb_context* context)
{
    if (context == nullptr)
    {
        // Clamped so that extra exits of the default context cannot push its count below zero.
        defaultContextRefs = std::max (0, defaultContextRefs - 1);
        return;
    }
    // Unknown or already exited contexts are ignored, so a double exit does not delete twice.
    if (contexts.erase (context) > 0)
        delete context;
}

bool ObjectRegistry::isUsableContext (libusb_context* context) const
{
    return context == nullptr ? defaultContextRefs > 0 : contexts.count (context) > 0;
}

libusb_device* ObjectRegistry::newDevice (Enumeration enumeration)
{
    // The new device starts at refCount 1 from its member initializer.
    auto* device = new libusb_device();
    device->enumeration = std::move (enumeration);
    liveDevices.insert (device);
    return device;
}

void ObjectRegistry::refForCaller (libusb_device* device)
{
    // callerDeviceRefs tracks only references taken through the product's calls, apart from the
    // device's own count.
    ++callerDeviceRefs;
    refDevice (device);
}

void ObjectRegistry::unrefFromCaller (libusb_device* device)
{
    --callerDeviceRefs;
    unrefDevice (device);
}

void ObjectRegistry::refDevice (libusb_device* device)
{
    ++device->refCount;
}

void ObjectRegistry::unrefDevice (libusb_device* device)
{
    if (--device->refCount > 0)
        return;
    // The device leaves the live set before it is deleted, so onDevice rejects the dangling
    // pointer afterwards.
    liveDevices.erase (device);
    delete device;
}

bool ObjectRegistry::isLiveDevice (libusb_device* device) const
{
    return liveDevices.count (device) > 0;
}

libusb_device** ObjectRegistry::newDeviceList (const std::vector<libusb_device*>& devices)
{
    // One extra slot holds the null terminator. Example: two devices give three slots and add 2 to
    // callerDeviceRefs.
    auto list = std::make_unique<libusb_device*[]> (devices.size() + 1);
    for (std::size_t i = 0; i < devices.size(); ++i)
    {
        refForCaller (devices[i]);
        list[i] = devices[i];
    }
    list[devices.size()] = nullptr;
    libusb_device** raw = list.get();
    lists.emplace (
        raw, Held<std::unique_ptr<libusb_device* []>> { std::move (list), epoch });
    return raw;
}

void ObjectRegistry::freeDeviceList (libusb_device** list, bool unrefDevices)
{
    const auto found = lists.find (list);
    if (found == lists.end())
        return;
    // Unreferencing walks the array up to the null terminator before erase frees it, since the
    // registry owns the array memory.
    if (unrefDevices)
        for (libusb_device** entry = list; *entry != nullptr; ++entry)
            unrefFromCaller (*entry);
    lists.erase (found);
}

libusb_config_descriptor* ObjectRegistry::keepConfig (std::unique_ptr<OwnedConfig> config)
{
    // The caller receives the address of the config inside the owned object, and that address is
    // also the map key freeConfig looks up.
    libusb_config_descriptor* raw = &config->config;
    configs.emplace (raw, Held<std::unique_ptr<OwnedConfig>>{std::move (config), epoch});
    return raw;
}

void ObjectRegistry::freeConfig (libusb_config_descriptor* config)
{
    configs.erase (config);
}

libusb_device_handle* ObjectRegistry::newHandle (libusb_device* device)
{
    // The handle holds its own device reference until closeHandle, so a device list freed with
    // unref still leaves the device alive.
    refDevice (device);
    handles.push_back (std::make_unique<libusb_device_handle>());
    libusb_device_handle* handle = handles.back().get();
    handle->device = device;
    handle->epoch = epoch;
    // Handles are never erased from handles, so a closed handle's pointer stays valid for the open
    // check.
    knownHandles.insert (handle);
    return handle;
}

bool ObjectRegistry::checkHandle (libusb_device_handle* handle)
{
    const bool usable = knownHandles.count (handle) > 0 && handle->open;
    if (!usable)
        ++staleHandleUses;
    return usable;
}

bool ObjectRegistry::closeHandle (libusb_device_handle* handle)
{
    // A second close of the same handle is counted as invalid instead of releasing its device
    // twice.
    if (knownHandles.count (handle) == 0 || !handle->open)
    {
        ++invalidCloses;
        return false;
    }
    auto& claims = handle->device->claims;
    // Every interface this handle claimed is dropped, so another handle can claim it, while
    // detachedDrivers is left as it was.
    for (auto claim = claims.begin(); claim != claims.end();)
        claim = claim->second == handle ? claims.erase (claim) : std::next (claim);
    // This may delete the device, so the pointer is cleared before the handle is marked closed.
    unrefDevice (handle->device);
    handle->device = nullptr;
    handle->open = false;
    return true;
}

void ObjectRegistry::startNewEpoch()
{
    // Objects from earlier epochs stay owned and valid but are no longer counted by addGauges.
    ++epoch;
    invalidCloses = 0;
    staleHandleUses = 0;
    callerDeviceRefs = 0;
}

void ObjectRegistry::addGauges (Counters& counters) const
{
    counters.openHandles = static_cast<int> (
        std::count_if (handles.begin(), handles.end(),
                       [this] (const auto& handle) { return handle->open && handle->epoch == epoch; }));
    counters.invalidCloses = invalidCloses;
    counters.staleHandleUses = staleHandleUses;
    const auto inThisEpoch = [this] (const auto& entry) { return entry.second.epoch == epoch; };
    counters.deviceListsHeld = static_cast<int> (std::count_if (lists.begin(), lists.end(), inThisEpoch));
    counters.configDescriptorsHeld =
        static_cast<int> (std::count_if (configs.begin(), configs.end(), inThisEpoch));
    counters.deviceRefsHeld = callerDeviceRefs;
    // Context references are not stamped with an epoch, so this total includes contexts from every
    // epoch.
    counters.contextRefs = defaultContextRefs + static_cast<int> (contexts.size());
}

} // namespace UsbSim
