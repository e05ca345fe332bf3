/*
 * Names each setting by where it sits in the settings image. Settings can share a byte through
 * separate masks: otherBeatsSound 0x013F, eighthSound 0x0140 and sixteenthSound 0x0180 all use
 * byte 1. Presets are numbered above every byte-and-mask value.
 */
#pragma once

#include <array>
#include <cstdint>

namespace PulzConfig
{

// A parameter of the settings image: byte index << 8 | bit mask, a preset as
// presetParamBase + index, and the one exception tempoWord for the 16-bit tempo.
using ParamId = std::int32_t;

namespace Param
{
static constexpr ParamId downbeatSound = 0x00FF;
static constexpr ParamId otherBeatsSound = 0x013F;
static constexpr ParamId eighthSound = 0x0140;
static constexpr ParamId sixteenthSound = 0x0180;
// The volumes use the low nibble of bytes 2 and 3, and the levels below use the high nibble of the
// same bytes.
static constexpr ParamId downbeatVolume = 0x020F;
static constexpr ParamId otherBeatsVolume = 0x030F;
static constexpr ParamId eighthLevel = 0x02F0;
static constexpr ParamId sixteenthLevel = 0x03F0;
static constexpr ParamId timeSignature = 0x047F;
static constexpr ParamId inputMode = 0x05FF;
static constexpr ParamId autoPlay = 0x06FF;
static constexpr ParamId analogMode = 0x07FF;
static constexpr ParamId analogTip = 0x08FF;
static constexpr ParamId analogRing = 0x09FF;
static constexpr ParamId tapCountOff = 0x0A7F;
static constexpr ParamId mainDisplay = 0x0A80;
static constexpr ParamId tapLed = 0x0BFF;
static constexpr ParamId brightness = 0x0CFF;
static constexpr ParamId currentPreset = 0x0DFF;
static constexpr ParamId tempo = 0x0EFF;
static constexpr ParamId pedal1 = 0x10FF;
static constexpr ParamId pedal2 = 0x11FF;
static constexpr ParamId pedalType = 0x12FF;
static constexpr ParamId muteMode = 0x13FF;
static constexpr ParamId resetOnPlay = 0x14FF;
static constexpr ParamId leftButton = 0x15FF;
static constexpr ParamId rightButton = 0x16FF;
static constexpr ParamId midiClockMode = 0x17FF;
static constexpr ParamId out2Speed = 0x18FF;

// 0x10000 is above the largest byte << 8 | mask value (0xFFFF), so no setting counts as a preset.
static constexpr ParamId presetBase = 0x10000;
static constexpr int presetCount = 50;

// The index is not checked. preset(0) is 0x10000 and preset(49) is 0x10031.
constexpr ParamId preset (int index) { return presetBase + index; }
// Every id from presetBase up counts, including ids beyond presetCount.
constexpr bool isPreset (ParamId id) { return id >= presetBase; }
} // namespace Param

// The 29 settings in the order validation, the pending-change count and merging walk them.
static constexpr std::array<ParamId, 29> settingsParamTable {
    Param::downbeatSound, Param::otherBeatsSound, Param::eighthSound,    Param::sixteenthSound,
    Param::downbeatVolume, Param::otherBeatsVolume, Param::eighthLevel,  Param::sixteenthLevel,
    Param::timeSignature, Param::inputMode,       Param::autoPlay,       Param::analogMode,
    Param::analogTip,     Param::analogRing,      Param::tapCountOff,    Param::mainDisplay,
    Param::tapLed,        Param::brightness,      Param::currentPreset,  Param::tempo,
    Param::pedal1,        Param::pedal2,          Param::pedalType,      Param::muteMode,
    Param::resetOnPlay,   Param::leftButton,      Param::rightButton,    Param::midiClockMode,
    Param::out2Speed,
};

} // namespace PulzConfig
