// Loops over a run of samples shared by the per-sample stages: circular buffers
// moved as whole pieces, the one-pole smoother over a run, peaks and non-finite
// guards in forms that vectorise. Each does the float operations a loop over
// single samples would, in the same order per sample.
#pragma once

#include "LoopMath.h"
#include "WideVectors.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kavofr::runloops
{

// Copies count samples out of a circular buffer, from index start on.
inline void copyFromRing (const std::vector<float>& ring, int start, float* out, int count)
{
    const int size = (int) ring.size();
    const int first = std::min (count, size - start);
    std::copy_n (ring.data() + start, first, out);
    std::copy_n (ring.data(), count - first, out + first);
}

// Copies count samples (at most the buffer's size) into a circular buffer, from index start on.
inline void copyToRing (std::vector<float>& ring, int start, const float* in, int count)
{
    const int size = (int) ring.size();
    const int first = std::min (count, size - start);
    std::copy_n (in, first, ring.data() + start);
    std::copy_n (in + first, count - first, ring.data());
}

inline int advanceRing (int index, int count, int size)
{
    index += count;
    return index >= size ? index % size : index;
}

// A delay line of ring.size() entries: each sample is written at the write index and
// the entry after it, written ring.size() - 1 samples before, is read into delayed
// (when given). Moves the run in pieces short enough that no piece reads what it
// wrote itself. Returns the new write index.
inline int delayRun (std::vector<float>& ring, int writeIndex, const float* in, float* delayed, int count)
{
    const int size = (int) ring.size();
    for (int done = 0; done < count;)
    {
        const int piece = std::min (count - done, size - 1);
        if (delayed != nullptr)
            copyFromRing (ring, advanceRing (writeIndex, 1, size), delayed + done, piece);
        copyToRing (ring, writeIndex, in + done, piece);
        writeIndex = advanceRing (writeIndex, piece, size);
        done += piece;
    }
    return writeIndex;
}

// The one-pole smoother value = value * coeff + targetTerm over a run, each new value
// into out; targetTerm is the target times (1 - coeff), the same product on every
// sample. A value that one step leaves unchanged stays so for good: the run is filled
// with it. Returns whether the value held.
inline bool smoothRun (float& value, float coeff, float targetTerm, float* out, int count)
{
    float v = value;
    if (v * coeff + targetTerm == v)
    {
        std::fill_n (out, count, v);
        return true;
    }
    for (int i = 0; i < count; ++i)
    {
        v = v * coeff + targetTerm;
        out[i] = v;
    }
    value = v;
    return false;
}

// Two serial recursions over a run, the second of which needs a pass over the
// first one's results (pass (first, count), once per piece): the run goes in
// pieces, the second recursion one piece behind the first in the same loop, so
// that the latencies of their steps overlap. Each recursion takes its samples in
// order: lead (i), lag (i).
template <int Piece, typename Lead, typename Pass, typename Lag>
KAVO_KERNEL void staggerRecursions (int count, Lead&& lead, Pass&& pass, Lag&& lag)
{
    int lagged = 0;
    for (int first = 0; first < count; first += Piece)
    {
        const int end = std::min (first + Piece, count);
        int i = first;
        for (; i < end && lagged < first; ++i)
        {
            lead (i);
            lag (lagged++);
        }
        for (; i < end; ++i)
            lead (i);
        for (; lagged < first; ++lagged)
            lag (lagged);
        pass (first, end - first);
    }
    for (; lagged < count; ++lagged)
        lag (lagged);
}

// One step of a one-pole follower with separate rising and falling coefficients, on a
// float or lane by lane on a vector of them.
template <typename Value>
KAVO_KERNEL void follow (Value& value, const Value& target, const Value& rising, const Value& falling) noexcept
{
    value = target + (value - target) * (target > value ? rising : falling);
}

inline bool allEqual (const float* values, int count, float v)
{
    bool equal = true;
    for (int i = 0; i < count; ++i)
        equal &= values[i] == v;
    return equal;
}

// The largest of peak and the magnitude of value, as the bits of non-negative
// floats (which order as their bits do as integers; an integer maximum
// vectorises where a float one does not).
inline std::int32_t raisePeakBits (std::int32_t peak, float value) noexcept
{
    return std::max (peak, std::bit_cast<std::int32_t> (std::abs (value)));
}

// The largest of start (at least 0) and the magnitudes of a run of finite values.
inline float peakMagnitude (const float* values, int count, float start)
{
    std::int32_t peak = std::bit_cast<std::int32_t> (start);
    for (int i = 0; i < count; ++i)
        peak = raisePeakBits (peak, values[i]);
    return std::bit_cast<float> (peak);
}

// peaks[i] = std::max (peaks[i], |x[i]|) over a run (a NaN leaves the peak as it is).
inline void raisePeaks (float* peaks, const float* x, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const float magnitude = std::abs (x[i]);
        peaks[i] = loopmath::choose (peaks[i] < magnitude, magnitude, peaks[i]);
    }
}

// value, or 0 where it is not finite (counted in silenced).
inline float finiteOrSilence (float value, int& silenced) noexcept
{
    const bool finite = loopmath::isFinite (value);
    silenced += finite ? 0 : 1;
    return loopmath::choose (finite, value, 0.0f);
}

// Replaces non-finite samples by 0 in place; returns how many there were.
inline int silenceNonFinite (float* values, int count)
{
    int silenced = 0;
    for (int i = 0; i < count; ++i)
        values[i] = finiteOrSilence (values[i], silenced);
    return silenced;
}

// std::clamp (v, lo, hi), chosen bit by bit so that a loop over it vectorises.
inline float clampTo (float v, float lo, float hi) noexcept
{
    return loopmath::choose (v < lo, lo, loopmath::choose (hi < v, hi, v));
}

} // namespace kavofr::runloops
