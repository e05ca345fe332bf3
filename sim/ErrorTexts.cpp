/*
 * Gives libusb error codes a name and a description by a linear search of a fixed table; codes
 * outside it get fallback texts.
 */
#include "ErrorTexts.h"

#include <array>
#include <libusb.h>

namespace UsbSim
{

namespace
{
struct ErrorText
{
    int code;
    const char* name;
    const char* description;
};

// Every code but LIBUSB_ERROR_OTHER, which also stands for any code that is not in the table.
constexpr std::array<ErrorText, 13> errorTable{{
    {LIBUSB_SUCCESS, "LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED", "Success"},
    {LIBUSB_ERROR_IO, "LIBUSB_ERROR_IO", "Input/Output Error"},
    {LIBUSB_ERROR_INVALID_PARAM, "LIBUSB_ERROR_INVALID_PARAM", "Invalid parameter"},
    {LIBUSB_ERROR_ACCESS, "LIBUSB_ERROR_ACCESS", "Access denied (insufficient permissions)"},
    {LIBUSB_ERROR_NO_DEVICE, "LIBUSB_ERROR_NO_DEVICE", "No such device (it may have been disconnected)"},
    {LIBUSB_ERROR_NOT_FOUND, "LIBUSB_ERROR_NOT_FOUND", "Entity not found"},
    {LIBUSB_ERROR_BUSY, "LIBUSB_ERROR_BUSY", "Resource busy"},
    {LIBUSB_ERROR_TIMEOUT, "LIBUSB_ERROR_TIMEOUT", "Operation timed out"},
    {LIBUSB_ERROR_OVERFLOW, "LIBUSB_ERROR_OVERFLOW", "Overflow"},
    {LIBUSB_ERROR_PIPE, "LIBUSB_ERROR_PIPE", "Pipe error"},
    {LIBUSB_ERROR_INTERRUPTED, "LIBUSB_ERROR_INTERRUPTED", "System call interrupted (perhaps due to signal)"},
    {LIBUSB_ERROR_NO_MEM, "LIBUSB_ERROR_NO_MEM", "Insufficient memory"},
    {LIBUSB_ERROR_NOT_SUPPORTED, "LIBUSB_ERROR_NOT_SUPPORTED",
     "Operation not supported or unimplemented on this platform"},
}};

// Zero finds the success entry, whose name also covers LIBUSB_TRANSFER_COMPLETED because libusb
// gives both the value 0.
const ErrorText* find (int errorCode)
{
    for (const auto& entry : errorTable)
        if (entry.code == errorCode)
            return &entry;
    return nullptr;
}
} // namespace

const char* ErrorTexts::name (int errorCode)
{
    // LIBUSB_ERROR_OTHER is named here because it is not in the table; any other unlisted code is
    // named **UNKNOWN**.
    if (errorCode == LIBUSB_ERROR_OTHER)
        return "LIBUSB_ERROR_OTHER";
    const ErrorText* entry = find (errorCode);
    return entry != nullptr ? entry->name : "**UNKNOWN**";
}

const char* ErrorTexts::description (int errorCode)
{
    // LIBUSB_ERROR_OTHER and every unlisted code share this fallback description.
    const ErrorText* entry = find (errorCode);
    return entry != nullptr ? entry->description : "Other error";
}

} // namespace UsbSim
