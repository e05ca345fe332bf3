/*
 * Looks up an enumeration's interfaces by number or by endpoint address with a linear search that
 * returns the first match or null.
 */
#include "Enumeration.h"

#include <algorithm>

namespace UsbSim
{

const InterfaceLayout* Enumeration::findInterface (int number) const
{
    const auto found =
        std::find_if (interfaces.begin(), interfaces.end(),
                      [number] (const InterfaceLayout& layout) { return layout.number == number; });
    return found == interfaces.end() ? nullptr : &*found;
}

const InterfaceLayout* Enumeration::interfaceOfEndpoint (std::uint8_t endpoint) const
{
    // An address listed under two interfaces resolves to the earlier one.
    for (const auto& layout : interfaces)
        for (const auto& candidate : layout.endpoints)
            if (candidate.address == endpoint)
                return &layout;
    return nullptr;
}

} // namespace UsbSim
