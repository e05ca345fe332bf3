/*
 * Implements the test controls by forwarding each call to the single VirtualBus while holding that
 * bus's mutex. A test thread and the product's threads, which reach the bus through the libusb
 * entry points, therefore never change bus state at the same time. Fault-injection calls reach the
 * bus's FaultPlan the same way.
 */
#include "UsbSim.h"
#include "VirtualBus.h"

namespace UsbSim
{

namespace
{
// The auto return type deduces a value, never a reference, so transcript() and counters() hand
// back copies made while the lock is held rather than references into bus state that another
// thread could change.
template <typename Action> auto underLock (Action action)
{
    VirtualBus& bus = VirtualBus::instance();
    const std::lock_guard<std::mutex> guard (bus.mutex());
    return action (bus);
}
} // namespace

void reset()
{
    underLock ([] (VirtualBus& bus) { bus.reset(); });
}

DeviceId plugNormal (const DeviceSpec& spec)
{
    return underLock ([&spec] (VirtualBus& bus) { return bus.plug (spec, Mode::normal); });
}

DeviceId plugBootloader (const DeviceSpec& spec)
{
    return underLock ([&spec] (VirtualBus& bus) { return bus.plug (spec, Mode::bootloader); });
}

void unplug (DeviceId id)
{
    underLock ([id] (VirtualBus& bus) { bus.unplug (id); });
}

void replug (DeviceId id, std::uint8_t busNumber, std::vector<std::uint8_t> portNumbers)
{
    underLock ([&] (VirtualBus& bus) { bus.replug (id, busNumber, std::move (portNumbers)); });
}

DeviceState device (DeviceId id)
{
    // An unknown DeviceId yields a default DeviceState, with present false and enumerations 0,
    // rather than an error.
    return underLock ([id] (VirtualBus& bus) { return bus.device (id).value_or (DeviceState{}); });
}

void editDevice (DeviceId id, const std::function<void (DeviceSpec&)>& edit)
{
    underLock ([&] (VirtualBus& bus) { bus.edit (id, edit); });
}

void failTransfer (int n, TransferFault fault)
{
    underLock ([&] (VirtualBus& bus) { bus.faults().armTransfer (n, fault); });
}

void failBootCommand (std::uint8_t command, TransferFault fault, int times)
{
    underLock ([&] (VirtualBus& bus) { bus.faults().failBootCommand (command, fault, times); });
}

void overrideAnswer (std::uint32_t commandWord, std::uint32_t answer, int times)
{
    underLock ([&] (VirtualBus& bus) { bus.faults().overrideConfigAnswer (commandWord, answer, times); });
}

void overrideBootStatus (std::uint8_t command, std::uint32_t status, int times)
{
    underLock ([&] (VirtualBus& bus) { bus.faults().overrideBootStatus (command, status, times); });
}

void denyOpen (UsbId id, bool denied)
{
    underLock ([&] (VirtualBus& bus) { bus.faults().denyOpen (id, denied); });
}

std::vector<TransferRecord> transcript()
{
    return underLock ([] (VirtualBus& bus) { return bus.transcript(); });
}

void clearTranscript()
{
    // Cleared under the lock because bus.transcript() returns a reference to the live record
    // vector that transfers append to.
    underLock ([] (VirtualBus& bus) { bus.transcript().clear(); });
}

Counters counters()
{
    return underLock ([] (VirtualBus& bus) { return bus.counters(); });
}

// Locks once, through counters(). Calling it while already holding the bus mutex would deadlock,
// since std::mutex is not recursive.
int openHandleCount()
{
    return counters().openHandles;
}

} // namespace UsbSim
