// Logarithm, power of two and tanh for the per-sample paths, written without
// calls or branches so that loops over them vectorise. Each stays within a few
// float spacings of the standard function; non-finite arguments come back
// non-finite, as they do from the standard ones.
#pragma once

#include "WideVectors.h"

#include <bit>
#include <cstdint>

namespace kavofr::loopmath
{

// condition ? a : b, chosen bit by bit: a conditional expression whose result
// feeds further arithmetic keeps GCC from vectorising the loop.
KAVO_KERNEL float choose (bool condition, float a, float b) noexcept
{
    const std::uint32_t mask = (std::uint32_t) 0 - (std::uint32_t) condition;
    return std::bit_cast<float> ((std::bit_cast<std::uint32_t> (a) & mask)
                                 | (std::bit_cast<std::uint32_t> (b) & ~mask));
}

KAVO_KERNEL bool isFinite (float x) noexcept { return (std::bit_cast<std::uint32_t> (x) & 0x7f800000u) != 0x7f800000u; }

// log10 x for a positive normal x.
KAVO_KERNEL float log10Positive (float x) noexcept
{
    // x = m 2^e with m in [1/sqrt 2, sqrt 2); ln m = 2 atanh (s), s = (m - 1) / (m + 1).
    const std::uint32_t bits = std::bit_cast<std::uint32_t> (x);
    const float unit = std::bit_cast<float> ((bits & 0x007fffffu) | 0x3f800000u); // in [1, 2)
    const bool high = unit > 1.41421356f;
    const float m = choose (high, 0.5f * unit, unit);
    const float e = (float) ((std::int32_t) (bits >> 23) - (high ? 126 : 127));
    const float f = m - 1.0f; // exact
    const float s = f / (2.0f + f);
    const float s2 = s * s;
    const float series = 1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f))));
    const float lnM = 2.0f * s * series;
    const float result = e * 0.30102999566f + lnM * 0.43429448190f;
    return choose (isFinite (x), result, x);
}

// 2^z for a finite z, |z| < 126 (a clamp here would keep the loops from vectorising).
KAVO_KERNEL float exp2Finite (float z) noexcept
{
    // Adding 1.5 * 2^23 rounds to the nearest integer, which then sits in the low bits.
    const float shifted = z + 12582912.0f;
    const std::int32_t n = (std::int32_t) (std::bit_cast<std::uint32_t> (shifted) - 0x4b400000u);
    const float f = z - (shifted - 12582912.0f); // in [-1/2, 1/2], exact
    // 2^f by its Taylor series in f ln 2, to f^7.
    const float p =
        1.0f
        + f
              * (0.69314718f
                 + f
                       * (0.24022651f
                          + f
                                * (0.055504109f
                                   + f
                                         * (0.0096181291f
                                            + f * (0.0013333558f + f * (1.5403530e-4f + f * 1.5252734e-5f))))));
    const float scale = std::bit_cast<float> ((std::uint32_t) (n + 127) << 23);
    return p * scale;
}

// 2^z for |z| < 126; infinities go to 0 and infinity, NaN stays NaN.
KAVO_KERNEL float exp2 (float z) noexcept { return choose (isFinite (z), exp2Finite (z), choose (z < 0.0f, 0.0f, z)); }

// 10^(db / 20); within four float spacings for |db| up to 40.
KAVO_KERNEL float fromDb (float db) noexcept { return exp2 (db * 0.16609640474f); }

KAVO_KERNEL float tanh (float z) noexcept
{
    const float a = std::bit_cast<float> (std::bit_cast<std::uint32_t> (z) & 0x7fffffffu);
    // Near zero the odd series to z^13; beyond, 1 - 2 / (e^(2a) + 1), which is 1 in float from a = 9.
    const float a2 = a * a;
    const float series =
        a
        * (1.0f
           + a2
                 * (-1.0f / 3.0f
                    + a2
                          * (2.0f / 15.0f
                             + a2
                                   * (-17.0f / 315.0f
                                      + a2
                                            * (62.0f / 2835.0f
                                               + a2 * (-1382.0f / 155925.0f + a2 * (21844.0f / 6081075.0f)))))));
    const float e = exp2Finite (choose (a < 9.0f, a, 9.0f) * 2.8853900818f); // finite: a NaN takes 9
    const float far = 1.0f - 2.0f / (e + 1.0f);
    const float t = choose (a < 0.3f, series, far);
    const float signed_ =
        std::bit_cast<float> (std::bit_cast<std::uint32_t> (t) | (std::bit_cast<std::uint32_t> (z) & 0x80000000u));
    const float limit = choose (z == z, choose (z < 0.0f, -1.0f, 1.0f), z);
    return choose (isFinite (z), signed_, limit);
}

} // namespace kavofr::loopmath
