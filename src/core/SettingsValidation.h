#pragma once

#include "core/SettingsImage.h"

namespace PulzConfig
{

// The valid tempo range in hundredths of a BPM: 30.00 to 400.00.
static constexpr std::int32_t minTempoHundredths = 3000;
static constexpr std::int32_t maxTempoHundredths = 40000;

static constexpr std::int32_t validationAccepted = -2;
static constexpr std::int32_t validationPresetGap = -1;

bool isValidTempoCode (std::int32_t word);
bool isValidTimeSignature (std::int32_t byte);
bool isValidParamValue (std::uint16_t deviceType, ParamId id, std::int32_t value);

// validationAccepted, validationPresetGap, or the ParamId of the first changed value that is not valid.
std::int32_t validateSettingsImage (std::uint16_t deviceType, const SettingsImage& reference,
                                    const SettingsImage& candidate, bool tolerateMoved);

unsigned countChangedParams (const SettingsImage& baseline, const SettingsImage& draft, bool presetListAsUnit,
                             bool tempoChanged);

} // namespace PulzConfig
