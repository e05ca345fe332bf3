/*
 * Simulates the bus: each plugged device lives in a BusSlot keyed by DeviceId, holding what it
 * stores, its bootloader state, the reply waiting to be read and the libusb_device currently
 * exposed for it. An OUT bulk transfer runs the packet through the normal-mode or bootloader
 * firmware and parks the Reply. The next IN transfer hands that Reply over and may send the device
 * away to restart, after which device-list calls bring it back. FaultPlan is consulted per
 * transfer, transfers are logged, and ObjectRegistry owns the libusb objects.
 */
#include "VirtualBus.h"
#include "ConfigFirmware.h"
#include "DescriptorFactory.h"
#include "InterfaceRules.h"
#include "WireBytes.h"

#include <algorithm>

namespace UsbSim
{

namespace
{
constexpr std::uint8_t highestAddress = 127;
constexpr std::uint8_t directionIn = LIBUSB_ENDPOINT_IN;
} // namespace

VirtualBus& VirtualBus::instance()
{
    // Never destroyed: product objects with static lifetime may still call libusb_exit during shutdown.
    static auto* bus = new VirtualBus();
    return *bus;
}

ssize_t VirtualBus::deviceList (libusb_device*** list)
{
    ++eventCounts.deviceListCalls;
    // Restarting devices re-enumerate before the list is built: with reenumerationDelay 2 the
    // countdown goes 2→1→0 over two calls that miss the device, and the third call lists it.
    bringBackReturning();
    // Only slots with a current device are listed, in DeviceId order because slots is a std::map.
    std::vector<libusb_device*> present;
    for (const auto& entry : slots)
        if (entry.second.current != nullptr)
            present.push_back (entry.second.current);
    *list = registry.newDeviceList (present);
    return static_cast<ssize_t> (present.size());
}

bool VirtualBus::isPresent (const libusb_device* device) const
{
    return std::any_of (slots.begin(), slots.end(),
                        [device] (const auto& entry) { return entry.second.current == device; });
}

int VirtualBus::checkHandle (libusb_device_handle* handle)
{
    // A handle never opened or already closed gives INVALID_PARAM. An open handle whose device has
    // since left the bus, by unplug or restart, gives NO_DEVICE.
    if (!registry.checkHandle (handle))
        return LIBUSB_ERROR_INVALID_PARAM;
    return isPresent (handle->device) ? LIBUSB_SUCCESS : LIBUSB_ERROR_NO_DEVICE;
}

int VirtualBus::bulkTransfer (libusb_device_handle* handle, unsigned char endpoint, unsigned char* data,
                              int length, int* actualLength)
{
    // Zeroed first so every early return reports that nothing moved.
    if (actualLength != nullptr)
        *actualLength = 0;
    if (!registry.checkHandle (handle))
        return LIBUSB_ERROR_INVALID_PARAM;
    // These argument errors and invalid handles return before a record is made, so they never
    // appear in the transcript.
    if (length < 0 || (data == nullptr && length > 0))
        return LIBUSB_ERROR_INVALID_PARAM;
    TransferRecord record;
    record.device = handle->device->enumeration.device;
    record.endpoint = endpoint;
    // record.bytes receives only what actually moved, so a shortened 64-byte OUT reports 32
    // through actualLength.
    record.result = performTransfer (*handle, endpoint, data, length, record.bytes);
    if (actualLength != nullptr)
        *actualLength = static_cast<int> (record.bytes.size());
    // Every transfer past the argument checks is logged, failed ones included, with its result.
    records.push_back (record);
    return record.result;
}

void VirtualBus::resetLink (libusb_device_handle* handle)
{
    // Nothing happens for a device that is no longer on the bus.
    if (BusSlot* slot = slotOf (handle->device))
    {
        slot->pending.reset();
        slot->bootloader.clearStaging();
    }
}

void VirtualBus::reset()
{
    // Detaching drops the bus's reference to each device. startNewEpoch then makes older handles
    // count as not open, and ids restart at 1, so an old DeviceId may name a new device.
    // lastAddress is kept, so addresses keep advancing.
    for (auto& entry : slots)
        detach (entry.second);
    slots.clear();
    plan = FaultPlan();
    records.clear();
    eventCounts = Counters();
    registry.startNewEpoch();
    nextId = 1;
}

DeviceId VirtualBus::plug (const DeviceSpec& spec, Mode mode)
{
    const DeviceId id = nextId++;
    BusSlot& slot = slots[id];
    slot.state.stored = spec;
    slot.state.mode = mode;
    attach (id, slot);
    return id;
}

void VirtualBus::unplug (DeviceId id)
{
    const auto found = slots.find (id);
    if (found == slots.end())
        return;
    // Clearing returning stops a device pulled mid-restart from coming back by itself. An unknown
    // id is ignored.
    detach (found->second);
    found->second.returning = false;
}

void VirtualBus::replug (DeviceId id, std::uint8_t busNumber, std::vector<std::uint8_t> portNumbers)
{
    const auto found = slots.find (id);
    if (found == slots.end())
        return;
    // Going through unplug releases the old libusb_device and any pending return. attach then
    // creates a new device object with a new address, in the mode the slot already had.
    unplug (id);
    found->second.state.stored.busNumber = busNumber;
    found->second.state.stored.portNumbers = std::move (portNumbers);
    attach (id, found->second);
}

std::optional<DeviceState> VirtualBus::device (DeviceId id) const
{
    const auto found = slots.find (id);
    if (found == slots.end())
        return std::nullopt;
    return found->second.state;
}

void VirtualBus::edit (DeviceId id, const std::function<void (DeviceSpec&)>& change)
{
    const auto found = slots.find (id);
    if (found != slots.end())
        change (found->second.state.stored);
}

Counters VirtualBus::counters() const
{
    Counters counters = eventCounts;
    registry.addGauges (counters);
    return counters;
}

void VirtualBus::attach (DeviceId id, BusSlot& slot)
{
    const DeviceSpec& stored = slot.state.stored;
    const Mode mode = slot.state.mode;
    // Addresses run 2, 3, … 127 and then wrap back to 2. Starting from lastAddress 1, the first
    // device gets 2.
    lastAddress = lastAddress >= highestAddress ? 2 : static_cast<std::uint8_t> (lastAddress + 1);
    Enumeration enumeration;
    enumeration.device = id;
    enumeration.mode = mode;
    enumeration.usbId = mode == Mode::bootloader ? stored.bootloaderId : stored.normalId;
    enumeration.deviceType = stored.deviceType;
    enumeration.serialNumber = stored.serialNumber;
    enumeration.busNumber = stored.busNumber;
    enumeration.portNumbers = stored.portNumbers;
    enumeration.address = lastAddress;
    enumeration.interfaces = DescriptorFactory::interfaceLayout (mode, stored.usableInterface);
    enumeration.unconfiguredOnOpen = stored.unconfiguredOnOpen;
    // A new libusb_device each time, so handles and devices from an earlier enumeration no longer
    // match slot.current and see NO_DEVICE.
    slot.current = registry.newDevice (std::move (enumeration));
    slot.state.present = true;
    ++slot.state.enumerations;
    // An answer or staged bootloader data from before this enumeration must not leak into it.
    slot.pending.reset();
    slot.bootloader.clearStaging();
}

void VirtualBus::detach (BusSlot& slot)
{
    // Only the bus's reference is dropped; the stored state, and references the caller holds, are
    // untouched.
    if (slot.current != nullptr)
        registry.unrefDevice (slot.current);
    slot.current = nullptr;
    slot.state.present = false;
    slot.pending.reset();
}

void VirtualBus::depart (BusSlot& slot, Departure departure)
{
    detach (slot);
    // restartBootloader selects bootloader mode; any other departure, restartNormal included,
    // selects normal mode.
    slot.state.mode = departure == Departure::restartBootloader ? Mode::bootloader : Mode::normal;
    slot.returning = true;
    slot.listCallsUntilReturn = slot.state.stored.reenumerationDelay;
}

void VirtualBus::bringBackReturning()
{
    for (auto& entry : slots)
    {
        BusSlot& slot = entry.second;
        if (!slot.returning)
            continue;
        if (slot.listCallsUntilReturn > 0)
        {
            --slot.listCallsUntilReturn;
            continue;
        }
        slot.returning = false;
        attach (entry.first, slot);
    }
}

VirtualBus::BusSlot* VirtualBus::slotOf (const libusb_device* device)
{
    // Linear search by pointer identity; a device object from an earlier enumeration finds no
    // slot.
    const auto found = std::find_if (slots.begin(), slots.end(),
                                     [device] (const auto& entry) { return entry.second.current == device; });
    return found == slots.end() ? nullptr : &found->second;
}

int VirtualBus::performTransfer (libusb_device_handle& handle, unsigned char endpoint, unsigned char* data,
                                 int length, std::vector<std::uint8_t>& moved)
{
    BusSlot* slot = slotOf (handle.device);
    // Checked before counting, so transfers to departed devices are not in Counters::transfers.
    if (slot == nullptr)
        return LIBUSB_ERROR_NO_DEVICE;
    // Stricter than Linux, which would claim the interface behind the caller's back.
    const InterfaceLayout* owner = InterfaceRules::claimedOwner (handle, endpoint);
    if (owner == nullptr)
        return LIBUSB_ERROR_NOT_FOUND;
    ++eventCounts.transfers;
    // A numbered fault armed by failTransfer wins. Only when none fires is an OUT packet matched
    // against the command-specific faults for the current mode.
    std::optional<TransferFault> fault = plan.nextTransfer();
    if (!fault && (endpoint & directionIn) == 0)
        fault = plan.faultFor (slot->state.mode, std::vector<std::uint8_t> (data, data + length));
    if (fault == TransferFault::unplug)
    {
        // Unplugging by id also cancels any pending return. Only the cached DeviceId is used, not
        // the slot afterwards.
        unplug (handle.device->enumeration.device);
        return LIBUSB_ERROR_NO_DEVICE;
    }
    if (fault == TransferFault::timeout)
        return LIBUSB_ERROR_TIMEOUT;
    if (owner->interfaceClass != LIBUSB_CLASS_VENDOR_SPEC)
        return (endpoint & directionIn) != 0 ? LIBUSB_ERROR_TIMEOUT
                                             : LIBUSB_SUCCESS; // MIDI traffic is not modelled
    const auto attributes =
        std::find_if (owner->endpoints.begin(), owner->endpoints.end(),
                      [endpoint] (const EndpointLayout& e) { return e.address == endpoint; })
            ->attributes;
    // An endpoint on the vendor interface that is not bulk gives an I/O error.
    if (attributes != LIBUSB_TRANSFER_TYPE_BULK)
        return LIBUSB_ERROR_IO;
    const bool shortened = fault == TransferFault::shortTransfer;
    if ((endpoint & directionIn) != 0)
        return transferIn (*slot, data, length, shortened, moved);
    return transferOut (*slot, data, length, shortened, moved);
}

int VirtualBus::transferOut (BusSlot& slot, const unsigned char* data, int length, bool shortened,
                             std::vector<std::uint8_t>& moved)
{
    // A short fault sends half, rounded down: a 65-byte packet moves 32, and the device answers
    // only those 32. The new answer replaces any unread one.
    moved.assign (data, data + (shortened ? length / 2 : length));
    slot.pending = deviceAnswer (slot, moved);
    return LIBUSB_SUCCESS;
}

int VirtualBus::transferIn (BusSlot& slot, unsigned char* data, int length, bool shortened,
                            std::vector<std::uint8_t>& moved)
{
    // A device with nothing to say NAKs the IN token until the caller's time-out runs out.
    if (!slot.pending)
        return LIBUSB_ERROR_TIMEOUT;
    // A reply is read at most once: a second IN with no new OUT times out.
    const Reply reply = std::move (*slot.pending);
    slot.pending.reset();
    const std::size_t room = static_cast<std::size_t> (length);
    const std::size_t available = std::min (reply.bytes.size(), room);
    // At most length bytes are copied, halved again when shortened. A 64-byte reply into a 16-byte
    // buffer moves 16, or 8 if shortened, and returns OVERFLOW.
    moved.assign (reply.bytes.begin(),
                  reply.bytes.begin() + static_cast<std::ptrdiff_t> (shortened ? available / 2 : available));
    std::copy (moved.begin(), moved.end(), data);
    // The device leaves after its bytes are handed over, even when the read overflowed or was
    // shortened.
    if (reply.departure != Departure::none)
        depart (slot, reply.departure);
    return reply.bytes.size() > room ? LIBUSB_ERROR_OVERFLOW : LIBUSB_SUCCESS;
}

Reply VirtualBus::deviceAnswer (BusSlot& slot, const std::vector<std::uint8_t>& packet)
{
    const Mode mode = slot.state.mode;
    // Normal-mode firmware is built anew for each packet from the stored spec, while the
    // bootloader persists in the slot and keeps its staging between packets.
    Reply reply = mode == Mode::normal ? ConfigFirmware (slot.state.stored).answer (packet)
                                       : slot.bootloader.answer (slot.state, packet);
    // The replacement swaps only the bytes: the device has already acted, and any departure it
    // chose still happens.
    if (const auto replacement = plan.replacementFor (mode, packet))
        reply.bytes = wordBytes (*replacement);
    return reply;
}

} // namespace UsbSim
