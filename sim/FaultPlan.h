#pragma once

#include "UsbSim.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace UsbSim
{

// The faults armed by a test: failures of chosen bulk transfers and answers replaced for chosen commands.
class FaultPlan
{
public:
    void armTransfer (int n, TransferFault fault);
    // Counts one bulk transfer and returns the fault armed for it, if any.
    std::optional<TransferFault> nextTransfer();
    void failBootCommand (std::uint8_t command, TransferFault fault, int times);
    // The fault armed for this packet on its way to the device, if any.
    std::optional<TransferFault> faultFor (Mode mode, const std::vector<std::uint8_t>& packet);

    void overrideConfigAnswer (std::uint32_t commandWord, std::uint32_t answer, int times);
    void overrideBootStatus (std::uint8_t command, std::uint32_t status, int times);
    // The answer word that replaces the device's own for this packet, if one is armed.
    std::optional<std::uint32_t> replacementFor (Mode mode, const std::vector<std::uint8_t>& packet);

    void denyOpen (UsbId id, bool denied);
    bool isOpenDenied (UsbId id) const;

private:
    struct ArmedTransfer
    {
        int remaining;
        TransferFault fault;
    };
    struct Override
    {
        Mode mode;
        std::uint32_t command;
        std::uint32_t answer;
        int times;
    };

    struct CommandFault
    {
        std::uint8_t command;
        TransferFault fault;
        int times;
    };

    std::vector<ArmedTransfer> transfers;
    std::vector<CommandFault> commandFaults;
    std::vector<Override> overrides;
    std::set<std::pair<std::uint16_t, std::uint16_t>> deniedIds; // vendor, product
};

} // namespace UsbSim
