#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// Small numeric helpers shared by the engine's stages (and the editor's views).
namespace kavofr
{

inline float clamp01 (float v) { return std::clamp (v, 0.0f, 1.0f); }

// Level in dB of a linear magnitude, floored at -180 dB.
inline float toDb (float linear) { return 20.0f * std::log10 (std::max (1e-9f, linear)); }

// Coefficient of a one-pole smoother y += (1 - c) (x - y) with the given time
// constant, i.e. the factor by which the distance to the target shrinks per sample.
inline float onePoleCoefficient (float seconds, float sampleRate) { return std::exp (-1.0f / (seconds * sampleRate)); }

// One step of a linear ramp: towards target by step, stopping exactly on it.
inline float stepTowards (float value, float target, float step)
{
    return value < target ? std::min (target, value + step) : std::max (target, value - step);
}

// 1 where v is infinite or NaN, else 0; on the bits, so that a loop over bins
// vectorises (a comparison of floats would keep it from doing so).
inline std::uint32_t isNonFiniteBits (float v)
{
    return (std::uint32_t) ((std::bit_cast<std::uint32_t> (v) & 0x7f800000u) == 0x7f800000u);
}

} // namespace kavofr
