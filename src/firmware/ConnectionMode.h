#pragma once

namespace Kestrin
{

// How the firmware upgrader reached the device at its last detection.
enum class ConnectionMode : int
{
    none = 0,
    midiOnly = 1,   // only its USB-MIDI ports answered
    configLink = 2, // normal mode, on its configuration link
    bootloader = 3, // waiting in its bootloader
};

} // namespace Kestrin
