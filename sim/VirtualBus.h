#pragma once

#include "BootloaderFirmware.h"
#include "FaultPlan.h"
#include "ObjectRegistry.h"
#include "Reply.h"

#include <map>
#include <mutex>
#include <optional>

namespace UsbSim
{

// The one simulated bus behind the libusb entry points and the test controls. Every caller holds mutex()
// while it calls anything else here, so the product's threads and the test thread can use it at once.
class VirtualBus
{
public:
    static VirtualBus& instance();

    std::mutex& mutex() { return lock; }
    ObjectRegistry& objects() { return registry; }
    Counters& events() { return eventCounts; }
    FaultPlan& faults() { return plan; }
    std::vector<TransferRecord>& transcript() { return records; }

    ssize_t deviceList (libusb_device*** list);
    bool isPresent (const libusb_device* device) const;
    // LIBUSB_SUCCESS when the handle is open and its device is on the bus, else the libusb error.
    int checkHandle (libusb_device_handle* handle);
    int bulkTransfer (libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                      int* actualLength);
    // A port reset drops the answer in flight and whatever the bootloader had staged.
    void resetLink (libusb_device_handle* handle);

    void reset();
    DeviceId plug (const DeviceSpec& spec, Mode mode);
    void unplug (DeviceId id);
    void replug (DeviceId id, std::uint8_t busNumber, std::vector<std::uint8_t> portNumbers);
    std::optional<DeviceState> device (DeviceId id) const;
    void edit (DeviceId id, const std::function<void (DeviceSpec&)>& change);
    Counters counters() const;

private:
    struct BusSlot
    {
        DeviceState state;
        BootloaderFirmware bootloader;
        std::optional<Reply> pending;
        libusb_device* current = nullptr; // the bus's own reference while the device is on the bus
        bool returning = false;           // left for a restart and comes back by itself
        int listCallsUntilReturn = 0;
    };

    VirtualBus() = default;
    void attach (DeviceId id, BusSlot& slot);
    void detach (BusSlot& slot);
    void depart (BusSlot& slot, Departure departure);
    void bringBackReturning();
    BusSlot* slotOf (const libusb_device* device);
    int performTransfer (libusb_device_handle& handle, unsigned char endpoint, unsigned char* data,
                         int length, std::vector<std::uint8_t>& moved);
    int transferOut (BusSlot& slot, const unsigned char* data, int length, bool shortened,
                     std::vector<std::uint8_t>& moved);
    int transferIn (BusSlot& slot, unsigned char* data, int length, bool shortened,
                    std::vector<std::uint8_t>& moved);
    Reply deviceAnswer (BusSlot& slot, const std::vector<std::uint8_t>& packet);

    std::mutex lock;
    ObjectRegistry registry;
    std::map<DeviceId, BusSlot> slots;
    FaultPlan plan;
    std::vector<TransferRecord> records;
    Counters eventCounts;
    DeviceId nextId = 1;
    std::uint8_t lastAddress = 1;
};

} // namespace UsbSim
