#pragma once

namespace Kestrin
{

// How an audio file becomes a click; the four choices of the custom-sound page, all on at start.
struct ClickOptions
{
    bool fadeIn = true;
    bool fadeOut = true;
    bool normalise = true;
    bool resample = true;
};

} // namespace Kestrin
