#pragma once

#include <algorithm>
#include <cmath>

// Small numeric helpers shared by the engine's stages (and the editor's views).
namespace kavofr
{

inline float clamp01 (float v)
{
    return std::clamp (v, 0.0f, 1.0f);
}

// Level in dB of a linear magnitude, floored at -180 dB.
inline float toDb (float linear)
{
    return 20.0f * std::log10 (std::max (1e-9f, linear));
}

// Coefficient of a one-pole smoother y += (1 - c) (x - y) with the given time
// constant, i.e. the factor by which the distance to the target shrinks per sample.
inline float onePoleCoefficient (float seconds, float sampleRate)
{
    return std::exp (-1.0f / (seconds * sampleRate));
}

} // namespace kavofr
