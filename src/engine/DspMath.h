#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

// Small numeric helpers shared by the engine's stages (and the editor's views).
namespace kavofr
{

inline float clamp01 (float v) { return std::clamp (v, 0.0f, 1.0f); }

// Level in dB of a linear magnitude, floored at -180 dB.
inline float toDb (float linear) { return 20.0f * std::log10 (std::max (1e-9f, linear)); }

// Linear gain of a level in dB, through the standard library (loopmath::fromDb is the
// form for loops over samples, within a few float spacings of it).
inline float fromDb (float db) { return std::pow (10.0f, db / 20.0f); }

// The coefficients of a normalised biquad (a0 = 1); b0 = 1 and the rest 0 pass the input on.
struct BiquadCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

// The peaking equaliser of the audio-EQ cookbook from cos w and sin w of its centre, its
// amplitude A = 10^(gain / 40) and its Q, worked out in T and normalised.
template <typename T>
BiquadCoefficients peakingCoefficients (T cosW, T sinW, T amplitude, T q)
{
    const T alpha = sinW / (T (2) * q);
    const T a0 = T (1) + alpha / amplitude;
    const T cosTerm = T (-2) * cosW / a0;
    return { (float) ((T (1) + alpha * amplitude) / a0), (float) cosTerm, (float) ((T (1) - alpha * amplitude) / a0),
             (float) cosTerm, (float) ((T (1) - alpha / amplitude) / a0) };
}

// A function's value kept for the argument it was taken of: it is taken again only where
// the argument's bits differ from those kept (so 0 and -0 differ, and a NaN matches the
// same NaN), and until it is first taken, whatever the argument.
template <typename Argument, typename Value>
struct Memo
{
    Argument argument {};
    Value value {};
    bool kept = false;

    // Takes value = f (a) unless it is kept for a; returns whether it was taken.
    template <typename Function>
    bool update (const Argument& a, Function&& f)
    {
        if (kept && std::memcmp (&a, &argument, sizeof (Argument)) == 0)
            return false;
        argument = a;
        value = f (a);
        kept = true;
        return true;
    }

    template <typename Function>
    const Value& of (const Argument& a, Function&& f)
    {
        update (a, f);
        return value;
    }
};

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
