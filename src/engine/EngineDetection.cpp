// Resonance detection: reference spectrum, target cut and its smoothing.
#include "BinFlags.h"
#include "Engine.h"
#include "LoopMath.h"
#include "WideVectors.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kavofr
{

namespace
{
// std::max and std::min to the bit (the same operand wins a tie or a NaN), chosen
// on the bits: GCC leaves a loop over the standard ones unvectorised.
float maxOf (float a, float b) { return loopmath::choose (a < b, b, a); }
float minOf (float a, float b) { return loopmath::choose (b < a, b, a); }

// Envelope through every local peak (and the last bin), linear in dB between them,
// traced from bin 0 up to the first peak at or above `end` (`peaks` holds numBins + 8).
template <int Width>
void tracePeakEnvelope (const float* s, float* envelope, int* peaks, int numBins, int end)
{
    const int last = numBins - 1;
    const auto isPeak = [s, last, numBins] (int k) {
        return k == last
               || (s[k] >= s[k - 1] && s[k] >= s[k + 1] && (k < 2 || s[k] >= s[k - 2])
                   && (k + 2 >= numBins || s[k] >= s[k + 2]));
    };
    int count = 0;
    const int inner = last - 2; // bins with two neighbours on either side
    for (int k = 1; k < std::min (2, numBins); ++k)
        if (isPeak (k))
            peaks[count++] = k;
    // In chunks, a flag per bin first, in a pass that vectorises, then the chunk's
    // peaks listed from the flags eight at a time, without a branch per peak, and
    // kept up to the first at or above end.
    constexpr int chunk = 256;
    BinFlags<chunk> flags;
    bool reached = count > 0 && peaks[count - 1] >= end;
    for (int from = 2; from <= inner && ! reached; from += chunk)
    {
        const int n = std::min (inner - from + 1, chunk);
        const float* c = s + from;
        for (int i = 0; i < n; ++i)
            flags.flag[i] =
                (std::uint8_t) ((c[i] >= c[i - 1]) & (c[i] >= c[i + 1]) & (c[i] >= c[i - 2]) & (c[i] >= c[i + 2]));
        const int listed = flags.listSet (n, from, peaks + count);
        reached = listed > 0 && peaks[count + listed - 1] >= end;
        if (reached)
            count = (int) (std::lower_bound (peaks + count, peaks + count + listed, end) - peaks) + 1;
        else
            count += listed;
    }
    for (int k = std::max (2, inner + 1); k <= last && ! reached; ++k)
        if (isPeak (k))
        {
            peaks[count++] = k;
            reached = k >= end;
        }

    // Each span between peaks in vectors, where a vector may run past the span's
    // end: the spans after it overwrite those bins. No write goes past the last peak.
    using Float = typename LaneVector<Width>::Float;
    Float steps; // 1 .. Width
    for (int j = 0; j < Width; ++j)
        steps[j] = (float) (j + 1);
    envelope[0] = s[0];
    int previous = 0;
    float previousDb = s[0];
    const int stop = count > 0 ? peaks[count - 1] + 1 : 1;
    for (int p = 0; p < count; ++p)
    {
        const int k = peaks[p];
        const int span = k - previous;
        const float rise = s[k] - previousDb;
        const float over = (float) span;
        float* out = envelope + previous + 1;
        const int room = stop - (previous + 1);
        int i = 0;
        for (; i < span && i + Width <= room; i += Width)
        {
            // (A scalar operand stands in every lane, bits unchanged.)
            const Float value = previousDb + (steps + (float) i) * rise / over;
            std::memcpy (out + i, &value, sizeof (value));
        }
        for (; i < span; ++i)
            out[i] = previousDb + (float) (i + 1) * rise / over;
        previous = k;
        previousDb = s[k];
    }
}

void sumInTurn (const float* values, double* prefix, int from, int count)
{
    for (int k = from; k < count; ++k)
        prefix[k + 1] = prefix[k] + (double) values[k];
}

// The running sums prefix[k + 1] = prefix[k] + values[k], prefix[0] = +0. Where every
// value is a multiple of 2^-g (g set by the smallest nonzero magnitude) and count
// times the largest magnitude stays within 2^(53 - g), every sum of the values is
// exact in a double, whatever the order of its additions: then eight are summed at a
// time, a chain of one addition per eight (an exact zero comes out +0 either way, as
// the last addition of each sum is the running total's). Elsewhere, or where a value
// is not finite, the sums are taken one by one.
KAVO_KERNEL void accumulatePrefix (const float* values, double* prefix, int count)
{
    using Float = LaneVector<8>::Float;
    using Bits = std::uint32_t __attribute__ ((vector_size (32)));
    using Double = double __attribute__ ((vector_size (32)));
    prefix[0] = 0.0;
    Bits largest {}, smallestLess {}; // the magnitudes' bits, and those less 1 (a zero's the highest)
    broadcast (smallestLess, 0xffffffffu);
    const Double zero {};
    Double total {};
    int k = 0;
    for (; k + 8 <= count; k += 8)
    {
        Float v;
        std::memcpy (&v, values + k, sizeof (v));
        const Bits magnitude = (Bits) v & 0x7fffffffu;
        largest = largest < magnitude ? magnitude : largest;
        smallestLess = magnitude - 1u < smallestLess ? magnitude - 1u : smallestLess;
        Double low = __builtin_convertvector(__builtin_shufflevector (v, v, 0, 1, 2, 3), Double);
        Double high = __builtin_convertvector(__builtin_shufflevector (v, v, 4, 5, 6, 7), Double);
        low += __builtin_shufflevector (low, zero, 4, 0, 1, 2);
        low += __builtin_shufflevector (low, zero, 4, 4, 0, 1);
        high += __builtin_shufflevector (high, zero, 4, 0, 1, 2);
        high += __builtin_shufflevector (high, zero, 4, 4, 0, 1);
        high += __builtin_shufflevector (low, low, 3, 3, 3, 3);
        const Double sumLow = total + low, sumHigh = total + high;
        std::memcpy (prefix + k + 1, &sumLow, sizeof (sumLow));
        std::memcpy (prefix + k + 5, &sumHigh, sizeof (sumHigh));
        total += __builtin_shufflevector (high, high, 3, 3, 3, 3);
    }
    std::uint32_t most = 0, leastLess = 0xffffffffu;
    for (int j = 0; j < 8; ++j)
    {
        most = std::max (most, largest[j]);
        leastLess = std::min (leastLess, smallestLess[j]);
    }
    for (int j = k; j < count; ++j)
    {
        const std::uint32_t magnitude = std::bit_cast<std::uint32_t> (values[j]) & 0x7fffffffu;
        most = std::max (most, magnitude);
        leastLess = std::min (leastLess, magnitude - 1u);
    }
    // A normal magnitude of biased exponent e lies below 2^(e - 126) and is a multiple
    // of 2^(e - 150); a subnormal one is a multiple of 2^-149, as for e = 1. The bound
    // count 2^(eMax - 126) <= 2^(53 + eMin - 150) is count 2^(eMax - eMin) <= 2^29.
    const int eMax = std::max (1, (int) (most >> 23));
    const int eMin = std::max (1, (int) ((leastLess + 1u) >> 23));
    const int spread = eMax - eMin;
    const bool exact = most < 0x7f800000u
                       && (leastLess == 0xffffffffu || (spread <= 29 && ((std::int64_t) count << spread) <= (1 << 29)));
    sumInTurn (values, prefix, exact ? k : 0, count);
}

// Mean of the envelope over the windows of bins first .. last.
void averageLogSymmetric (const double* prefix, const int* los, const int* his, float* reference, int first, int last)
{
    for (int k = first; k <= last; ++k)
        reference[k] = (float) ((prefix[his[k] + 1] - prefix[los[k]]) / (double) (his[k] - los[k] + 1));
}

// Every cut widens to +-2 bins (computed for bins from .. to).
void spreadCut (const float* target, float* spread, int numBins, int from, int to)
{
    const int last = numBins - 1;
    const auto edge = [&] (int k) {
        float deepest = 0.0f;
        for (int j = std::max (0, k - 2); j <= std::min (last, k + 2); ++j)
            deepest = std::min (deepest, target[j]);
        spread[k] = deepest;
    };
    for (int k = from; k <= std::min (1, to); ++k)
        edge (k);
    for (int k = std::max (2, from); k <= std::min (last - 2, to); ++k)
    {
        const float a = std::min (target[k - 2], target[k - 1]);
        const float b = std::min (target[k + 1], target[k + 2]);
        spread[k] = std::min (std::min (0.0f, target[k]), std::min (a, b));
    }
    for (int k = std::max (std::max (2, last - 1), from); k <= to; ++k)
        edge (k);
}

// The largest of s[1 .. count - 1] and -200, a lane of Width at a time; a NaN never
// enters, and the largest value is the same whichever lane finds it (only a zero's
// sign may differ, which the floor taken from it does not see).
template <int Width>
float loudestBin (const float* s, int count)
{
    using Float = typename LaneVector<Width>::Float;
    Float lanes;
    broadcast (lanes, -200.0f);
    int k = 1;
    for (; k + Width <= count; k += Width)
    {
        Float v;
        std::memcpy (&v, s + k, sizeof (v));
        lanes = lanes < v ? v : lanes;
    }
    float loudest = -200.0f;
    for (int j = 0; j < Width; ++j)
        loudest = std::max (loudest, lanes[j]);
    for (; k < count; ++k)
        loudest = std::max (loudest, s[k]);
    return loudest;
}

// Bins from .. to; spread must hold from - 1 .. to + 1 (within the bins).
void smoothAcrossBins (const float* spread, float* smoothed, int numBins, int from, int to)
{
    const int last = numBins - 1;
    for (int k = std::max (1, from); k <= std::min (last - 1, to); ++k)
        smoothed[k] = 0.25f * spread[k - 1] + 0.5f * spread[k] + 0.25f * spread[k + 1];
    if (from == 0)
        smoothed[0] = 0.0f;
    if (to == last)
        smoothed[last] = spread[last];
}

void smoothInTime (const float* target, float* cut, int from, int to, float attack, float release)
{
    for (int k = from; k <= to; ++k)
    {
        const float coefficient = target[k] < cut[k] ? attack : release;
        cut[k] = target[k] + coefficient * (cut[k] - target[k]);
    }
}

// The first and last of v[0 .. n - 1] with a bit set under mask (first > last: none),
// looked for a chunk at a time, so that long stretches of zeros cost little.
void binsWithBits (const float* v, int n, std::uint32_t mask, int& first, int& last)
{
    constexpr int chunk = 64;
    const auto bitsOf = [v, mask] (int k) { return std::bit_cast<std::uint32_t> (v[k]) & mask; };
    const auto anyIn = [&] (int from, int to) {
        std::uint32_t any = 0;
        for (int k = from; k <= to; ++k)
            any |= bitsOf (k);
        return any != 0;
    };
    first = 0;
    while (first < n && ! anyIn (first, std::min (n - 1, first + chunk - 1)))
        first += chunk;
    first = std::min (first, n);
    while (first < n && bitsOf (first) == 0)
        ++first;
    last = n - 1;
    while (last >= first && ! anyIn (std::max (first, last - chunk + 1), last))
        last -= chunk;
    while (last >= first && bitsOf (last) == 0)
        --last;
}
} // namespace

// Bin 0 (DC) never enters a window. The bounds depend on the setting only, so they are
// kept per bin until it changes.
void buildReferenceWindows (int* los, int* his, int numBins, float ratio)
{
    const int last = numBins - 1;
    for (int k = 1; k <= last; ++k)
    {
        // Bounds checked as floats, before they become indices: a ratio that is not
        // a number gives the narrow window instead of an out-of-range read.
        const float below = std::floor ((float) k / ratio);
        const float above = std::ceil ((float) k * ratio);
        int lo = below >= 1.0f ? (int) std::min (below, (float) last) : 1;
        int hi = above < (float) last ? std::max (1, (int) above) : last;
        if (hi - lo <= 3)
        {
            lo = std::max (1, k - 2);
            hi = std::min (last, k + 2);
        }
        los[k] = lo;
        his[k] = hi;
    }
}

bool Engine::refreshFocusWeights (const CutLimits& limits)
{
    if (limits.focusLo == focusWeightsLo && limits.focusHi == focusWeightsHi)
        return false;
    focusWeightsLo = limits.focusLo;
    focusWeightsHi = limits.focusHi;
    weightedFirst = numBins;
    weightedLast = 0;
    for (int k = 1; k < numBins; ++k)
    {
        const float w = focusWeight ((float) k * limits.binHz, limits.focusLo, limits.focusHi);
        focusWeights[(size_t) k] = w;
        if (w > 0.0f)
        {
            weightedFirst = std::min (weightedFirst, k);
            weightedLast = k;
        }
    }
    return true;
}

float focusWeight (float f, float lo, float hi)
{
    if (f < lo)
        return clamp01 (1.0f + 2.0f * std::log2 (f / lo));
    if (f > hi)
        return clamp01 (1.0f - 2.0f * std::log2 (f / hi));
    return 1.0f;
}

CutLimits Engine::cutLimits() const
{
    CutLimits limits;
    limits.binHz = sampleRate / (float) fftSize;
    float loudest = 0.0f;
    runVectorised (wideVectors, [&] (auto form) KAVO_KERNEL_LAMBDA {
        loudest = loudestBin<decltype (form)::floats> (spectrumDb.data(), numBins);
    });
    limits.floorDb = loudest - 70.0f;
    limits.thresholdDb = 9.0f - 7.0f * clamp01 (params.sensitivity);
    limits.maxCut = params.resDepth * block.liftAmount;
    limits.focusLo = std::max (params.focusLo, 20.0f);
    limits.focusHi = std::max (params.focusHi, 1.5f * limits.focusLo);
    limits.profileWeight = params.useProfile && hasProfile ? clamp01 (params.profileAmt) : 0.0f;
    limits.learning = learnActive;
    return limits;
}

void Engine::detect()
{
    if (params.detector == Detector::harmonic)
        harmonicTargetCut();
    else
        spectralTargetCut();
    smoothCut();
}

void Engine::spectralTargetCut()
{
    const float* s = spectrumDb.data();

    const CutLimits limits = cutLimits();
    const float thr = limits.thresholdDb;
    const float maxCut = limits.maxCut;
    const float binHz = limits.binHz;
    const float floorDb = limits.floorDb;
    const float profileWeight = limits.profileWeight;
    const float ratio = std::pow (2.0f, 1.0f - 0.8f * clamp01 (params.sharpness));
    const bool windowsChanged = ! (ratio == referenceRatio);
    if (windowsChanged)
    {
        referenceRatio = ratio;
        buildReferenceWindows (referenceLo.data(), referenceHi.data(), numBins, ratio);
    }
    if (refreshFocusWeights (limits) || windowsChanged)
    {
        referenceReach = 0;
        for (int k = weightedFirst; k <= weightedLast; ++k)
            referenceReach = std::max (referenceReach, referenceHi[(size_t) k]);
    }

    // Only the weighted bins use their reference: the envelope and its sums are
    // needed as far as those bins' windows reach.
    runVectorised (wideVectors, [&] (auto form) KAVO_KERNEL_LAMBDA {
        tracePeakEnvelope<decltype (form)::floats> (s, peakEnvelopeDb.data(), peakBins.data(), numBins, referenceReach);
        accumulatePrefix (peakEnvelopeDb.data(), envelopePrefix.data(), referenceReach + 1);
        averageLogSymmetric (envelopePrefix.data(), referenceLo.data(), referenceHi.data(), referenceDb.data(),
                             weightedFirst, weightedLast);
    });

    const float* ref = referenceDb.data();
    const float* weights = focusWeights.data();
    if (limits.learning)
        for (int k = weightedFirst; k <= weightedLast; ++k)
        {
            const float f = (float) k * binHz;
            const bool audible = s[k] > floorDb && s[k] > -90.0f;
            if (audible && weights[k] > 0.0f && f >= 20.0f && f <= 20000.0f)
                accumulateLearning (k, f, s[k] - ref[k], thr, weights[k]);
        }

    // Branch-free, so that it vectorises: every weighted bin computes its cut, the
    // silent ones then keep none (chosen on the bits: a conditional expression here
    // leaves GCC a scalar loop). Unweighted bins keep none either.
    const float* profileDb = profileBinDb.data();
    float* target = targetCutDb.data();
    const bool cutting = maxCut > 0.0f;
    const int first = std::min (weightedFirst, numBins);
    std::fill (target + 1, target + first, -0.0f);
    std::fill (target + std::max (first, weightedLast + 1), target + numBins, -0.0f);
    runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA {
        for (int k = first; k <= weightedLast; ++k)
        {
            const float w = weights[k];
            const bool kept = (s[k] > floorDb) & (s[k] > -90.0f) & (w > 0.0f) & cutting;
            const float profileFloor = 0.9f * profileWeight * profileDb[k];
            const float excessCut = 0.85f * maxOf (s[k] - ref[k] - thr, 0.0f);
            const float c = w * minOf (maxOf (profileFloor, excessCut), maxCut);
            target[k] = -loopmath::choose (kept, c, 0.0f);
        }
    });
    targetCutDb[0] = 0.0f;
}

// Spread, spectral and time smoothing of targetCutDb, whichever detector wrote it.
void Engine::smoothCut()
{
    // A bin whose cut is +0 with no target within three bins keeps +0: its spread and
    // smoothed target are +0 (a zero of either sign is no cut), and so is its step
    // towards them. Only the other bins are smoothed.
    const int last = numBins - 1;
    int targetFirst = 0, targetLast = -1, cutFirst = 0, cutLast = -1;
    runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA {
        binsWithBits (targetCutDb.data(), numBins, 0x7fffffffu, targetFirst, targetLast);
        binsWithBits (cutDb.data(), numBins, 0xffffffffu, cutFirst, cutLast);
    });
    int from = cutFirst, to = cutLast;
    if (targetFirst <= targetLast)
    {
        from = std::min (from, std::max (0, targetFirst - 3));
        to = std::max (to, std::min (last, targetLast + 3));
    }
    if (from > to)
        return;

    const float dt = (float) hopSize / sampleRate;
    const float attack = std::exp (-dt / 0.006f);
    const float release = std::exp (-dt / (0.35f - 0.3f * clamp01 (params.speed)));
    // The envelope and reference are no longer needed: reuse them as scratch.
    float* spread = peakEnvelopeDb.data();
    float* smoothed = referenceDb.data();
    runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA {
        spreadCut (targetCutDb.data(), spread, numBins, std::max (0, from - 1), std::min (last, to + 1));
        smoothAcrossBins (spread, smoothed, numBins, from, to);
        smoothInTime (smoothed, cutDb.data(), from, to, attack, release);
    });
}

} // namespace kavofr
