/*
 * Holds the faults a test arms and hands them out as the simulated device sees traffic. It keeps
 * three separate lists that are used up as traffic arrives: countdowns that fail a chosen bulk
 * transfer, per-command transfer faults for bootloader packets, and per-command answer
 * replacements keyed by mode. A separate set of vendor/product pairs marks ids whose open is
 * refused. commandOf reads the command from each packet, so arming and matching compare the same
 * value.
 */
#include "FaultPlan.h"
#include "WireBytes.h"

namespace UsbSim
{

namespace
{
constexpr std::size_t bootCommandByte = 1;

// Normal-mode packets are matched by the word readWord takes from offset 0. Any other mode uses
// the byte at index 1, and a packet of one byte or less yields command 0.
std::uint32_t commandOf (Mode mode, const std::vector<std::uint8_t>& packet)
{
    if (mode == Mode::normal)
        return readWord (packet, 0);
    return packet.size() > bootCommandByte ? packet[bootCommandByte] : 0;
}
} // namespace

void FaultPlan::armTransfer (int n, TransferFault fault)
{
    transfers.push_back ({n, fault});
}

// Every call decrements every countdown. An entry reaching exactly 0 fires and is removed; one
// armed with n of 0 or less goes negative on its first count and is removed without firing.
// Example: armTransfer(3, f) returns nothing on calls one and two, then f on the third. When two
// countdowns reach 0 on the same call, both are removed and the later one in the vector is
// returned.
std::optional<TransferFault> FaultPlan::nextTransfer()
{
    std::optional<TransferFault> due;
    for (auto armed = transfers.begin(); armed != transfers.end();)
    {
        if (--armed->remaining > 0)
        {
            ++armed;
            continue;
        }
        if (armed->remaining == 0)
            due = armed->fault;
        armed = transfers.erase (armed);
    }
    return due;
}

void FaultPlan::failBootCommand (std::uint8_t command, TransferFault fault, int times)
{
    commandFaults.push_back ({command, fault, times});
}

// Only bootloader packets can fail here. The first entry matching the command wins. A positive
// times counts down and the entry is removed when it reaches 0, a negative times never runs out,
// and an entry armed with 0 is skipped but never removed.
std::optional<TransferFault> FaultPlan::faultFor (Mode mode, const std::vector<std::uint8_t>& packet)
{
    if (mode != Mode::bootloader)
        return std::nullopt;
    const std::uint32_t command = commandOf (mode, packet);
    for (auto entry = commandFaults.begin(); entry != commandFaults.end(); ++entry)
    {
        if (entry->command != command || entry->times == 0)
            continue;
        const TransferFault fault = entry->fault;
        if (entry->times > 0 && --entry->times == 0)
            commandFaults.erase (entry);
        return fault;
    }
    return std::nullopt;
}

void FaultPlan::overrideConfigAnswer (std::uint32_t commandWord, std::uint32_t answer, int times)
{
    overrides.push_back ({Mode::normal, commandWord, answer, times});
}

void FaultPlan::overrideBootStatus (std::uint8_t command, std::uint32_t status, int times)
{
    overrides.push_back ({Mode::bootloader, command, status, times});
}

// Works like faultFor, but entries also match on mode, so config answers apply to normal packets
// and boot statuses to bootloader packets. The loop returns right after erasing, so the
// invalidated iterator is never advanced.
std::optional<std::uint32_t> FaultPlan::replacementFor (Mode mode, const std::vector<std::uint8_t>& packet)
{
    const std::uint32_t command = commandOf (mode, packet);
    for (auto entry = overrides.begin(); entry != overrides.end(); ++entry)
    {
        if (entry->mode != mode || entry->command != command || entry->times == 0)
            continue;
        const std::uint32_t answer = entry->answer;
        if (entry->times > 0 && --entry->times == 0)
            overrides.erase (entry);
        return answer;
    }
    return std::nullopt;
}

// Keyed by the vendor/product pair alone, so denying one id refuses every device that reports it.
// Denying twice, or allowing an id that was never denied, changes nothing.
void FaultPlan::denyOpen (UsbId id, bool denied)
{
    const auto key = std::make_pair (id.vendorId, id.productId);
    if (denied)
        deniedIds.insert (key);
    else
        deniedIds.erase (key);
}

bool FaultPlan::isOpenDenied (UsbId id) const
{
    return deniedIds.count (std::make_pair (id.vendorId, id.productId)) != 0;
}

} // namespace UsbSim
