#pragma once

#include "core/SettingsImage.h"
#include "core/SettingsValidation.h"

namespace PulzConfig
{

// The main window's baseline (last loaded, applied, imported or exported) and the draft every control edits.
struct EditState
{
    SettingsImage baseline;
    SettingsImage draft;
    bool presetListAsUnit = false; // the preset list was rearranged: Apply writes it as one unit
    bool tempoChanged = false;
};

inline unsigned countChangedParams (const EditState& state)
{
    return countChangedParams (state.baseline, state.draft, state.presetListAsUnit, state.tempoChanged);
}

} // namespace PulzConfig
