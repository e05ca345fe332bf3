#pragma once

namespace UsbSim
{

// libusb's names and English descriptions of its error codes.
class ErrorTexts
{
public:
    static const char* name (int errorCode);
    static const char* description (int errorCode);
};

} // namespace UsbSim
