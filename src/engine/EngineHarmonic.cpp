// Harmonic detection: the reference of a partial is the trend of the partials around it,
// and the threshold and slope blend from a noise law to a tonal law with the local flatness.
// Only the reference and the target cut differ from the spectral detector; the cut is then
// spread and smoothed the same way.
#include "BinFlags.h"
#include "Engine.h"
#include "LoopMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace kavofr
{

namespace
{
constexpr double wideRatio = 3.363585661014858; // 2^1.75: the local floor's reach and the widest window
constexpr float peakFloorDb = 30.0f;
constexpr float valleyDb = 10.0f;
constexpr float valleyHz = 1000.0f;
constexpr double slopeLimit = 12.0; // dB per octave
constexpr float edgeThresholdDb = 3.0f;
constexpr double flatNoiseDb = -3.0, flatTonalDb = -9.0; // flatness of fully noise-like / fully tonal spectra
constexpr double dbPerNeper = 4.342944819032518;         // 10 / ln 10

// Maxima of s over windows, in two look-ups each: level j of the table holds the
// maximum of s[i .. i + 2^j - 1] at i (level 0 is s itself), built level by level
// in passes that vectorise. A window's maximum is one of its values, so it is the
// same value however it is found.
struct RangeMax
{
    static constexpr int maxLevels = 16; // for up to 65535 bins
    const float* s;
    float* table; // levels 1 and up, numBins values each
    int numBins;
    const float* levels[maxLevels] {};

    RangeMax (const float* spectrum, float* levelTable, int bins) : s (spectrum), table (levelTable), numBins (bins)
    {
        levels[0] = s;
        for (int j = 1; j < levelsFor (numBins); ++j)
            levels[j] = table + (size_t) (j - 1) * (size_t) numBins;
    }

    static int levelsFor (int numBins) { return std::bit_width ((unsigned) numBins); }

    // Levels 1 .. count - 1: enough for windows of up to 2^count - 1 bins.
    KAVO_KERNEL void build (int count)
    {
        for (int j = 1; j < std::min (count, levelsFor (numBins)); ++j)
        {
            const float* below = levels[j - 1];
            float* here = table + (size_t) (j - 1) * (size_t) numBins;
            const int half = 1 << (j - 1);
            for (int i = 0; i + 2 * half <= numBins; ++i)
                here[i] = std::max (below[i], below[i + half]);
        }
    }

    // The largest of s[lo .. hi]; minus infinity for an empty window.
    float over (int lo, int hi) const
    {
        if (hi < lo)
            return -std::numeric_limits<float>::infinity();
        const int j = std::bit_width ((unsigned) (hi - lo + 1)) - 1;
        const float* l = levels[j];
        return std::max (l[lo], l[hi - (1 << j) + 1]);
    }
};

// Bins at least as high as their neighbours within +-2; the last bin is never one. The
// bins with two neighbours on either side take a flag each in a pass that vectorises, then
// are listed from the flags eight at a time; peaks needs room for 8 beyond the count.
template <int Width>
int findCandidates (const float* s, int numBins, int* peaks)
{
    const int last = numBins - 1;
    const auto isCandidate = [s, last] (int k) {
        return s[k] >= s[k - 1] && s[k] >= s[k + 1] && (k < 2 || s[k] >= s[k - 2])
               && (k + 2 > last || s[k] >= s[k + 2]);
    };
    int n = 0;
    for (int k = 1; k < std::min (2, last); ++k)
        if (isCandidate (k))
            peaks[n++] = k;
    constexpr int chunk = 256;
    BinFlags<chunk> flags;
    const int inner = last - 2;
    for (int from = 2; from <= inner; from += chunk)
    {
        const int count = std::min (inner - from + 1, chunk);
        const float* c = s + from;
        for (int i = 0; i < count; ++i)
            flags.flag[i] =
                (std::uint8_t) ((c[i] >= c[i - 1]) & (c[i] >= c[i + 1]) & (c[i] >= c[i - 2]) & (c[i] >= c[i + 2]));
        n += flags.listSet (count, from, peaks + n);
    }
    for (int k = std::max (2, inner + 1); k < last; ++k)
        if (isCandidate (k))
            peaks[n++] = k;
    return n;
}

// Keeps, in order, the candidates within 30 dB of the highest bin within +-1.75 octaves
// (the wide windows' bounds per bin) that have no bin 10 dB higher on both sides within
// `reach` bins, until `enough` of the kept ones lie above bin `after` (enough = 0: all).
int keepPeaks (const float* s, int numBins, int* peaks, int n, const RangeMax& windowMax, const int* lows,
               const int* highs, int reach, int after, int enough)
{
    const int last = numBins - 1;
    int kept = 0, beyond = 0;
    for (int i = 0; i < n && (enough == 0 || beyond < enough); ++i)
    {
        const int k = peaks[i];
        if (! (s[k] >= windowMax.over (lows[k], highs[k]) - peakFloorDb))
            continue;
        const float leftMax = windowMax.over (std::max (1, k - reach), k - 1);
        const float rightMax = windowMax.over (k + 1, std::min (last, k + reach));
        if (std::min (leftMax, rightMax) >= s[k] + valleyDb)
            continue;
        peaks[kept++] = k;
        beyond += k > after;
    }
    return kept;
}

// The flatness of the spectrum around a bin (mean dB less the dB of the mean power) over
// its window (the spectral detector's averaging window), from running sums of dB and of
// power: its mean dB, and its mean power (plus 1e-30) whose dB the flatness takes.
struct FlatnessTerms
{
    double meanDb, meanPower;
};

FlatnessTerms flatnessTerms (const double* dbPrefix, const double* powerPrefix, int lo, int hi)
{
    const double width = (double) (hi - lo + 1);
    return { (dbPrefix[hi + 1] - dbPrefix[lo]) / width, (powerPrefix[hi + 1] - powerPrefix[lo]) / width + 1e-30 };
}

// 0 where the spectrum is noise-like, 1 where it is resolved partials, from its flatness.
float tonalityOf (double flatness)
{
    return clamp01 ((float) ((flatNoiseDb - flatness) / (flatNoiseDb - flatTonalDb)));
}

// Lanes doubles, as many floats and as many 64-bit words (a form takes half as many
// doubles as floats).
template <int Lanes>
struct DoubleLanes
{
    typedef float Floats __attribute__ ((vector_size (4 * Lanes)));
    typedef double Doubles __attribute__ ((vector_size (8 * Lanes)));
    typedef std::int64_t Words __attribute__ ((vector_size (8 * Lanes)));
};

template <int Lanes>
KAVO_KERNEL void powersOfLevelsAt (const float* x, double* out, int count)
{
    using Floats = typename DoubleLanes<Lanes>::Floats;
    using Doubles = typename DoubleLanes<Lanes>::Doubles;
    using Words = typename DoubleLanes<Lanes>::Words;
    constexpr double coefficients[] = { 1.0 / 6227020800.0, 1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0,
                                        1.0 / 362880.0,     1.0 / 40320.0,     1.0 / 5040.0,     1.0 / 720.0,
                                        1.0 / 120.0,        1.0 / 24.0,        1.0 / 6.0,        0.5 };
    Floats levels {};
    std::memcpy (&levels, x, sizeof (float) * (size_t) count);
    Doubles v = __builtin_convertvector(levels, Doubles) / dbPerNeper;
    v = v < -700.0 ? -700.0 : v;
    v = v > 700.0 ? 700.0 : v;
    const Doubles shifted = v * 1.4426950408889634 + 0x1.8p52; // round (v / ln 2) in the low bits
    const Doubles j = shifted - 0x1.8p52;
    const Doubles r = (v - j * 0x1.62e42fee00000p-1) - j * 0x1.a39ef35793c76p-33;
    Doubles p = r * coefficients[0] + coefficients[1];
    for (int c = 2; c < 12; ++c)
        p = p * r + coefficients[c];
    p = (p * r + 1.0) * r + 1.0;
    // 2^j from the low bits of the rounding's sum: ((j + 1023) << 52).
    const Doubles result = p * (Doubles) (((Words) shifted + 1023) << 52);
    std::memcpy (out, &result, sizeof (double) * (size_t) count);
}

// out[k] = e^(x[k] / dbPerNeper) (10^(x / 10), the power of a level in dB) for 0 <= k < n,
// within two units in the last place of the exact value, Width / 2 doubles at a time (the
// same operations in every form): 2^j e^r with |r| <= ln 2 / 2 and e^r by its Taylor
// polynomial to r^13. Levels beyond +-3000 dB (further than any float power's) are taken
// at that bound.
template <int Width>
KAVO_KERNEL void powersOfLevels (const float* x, double* out, int n)
{
    constexpr int lanes = Width / 2;
    int k = 0;
    for (; k + lanes <= n; k += lanes)
        powersOfLevelsAt<lanes> (x + k, out + k, lanes);
    if (k < n)
        powersOfLevelsAt<lanes> (x + k, out + k, n - k);
}

// x[i] = log10 (x[i]) for 0 <= i < n, positive normal x, within a few units in the last
// place, Width / 2 doubles at a time (the same operations in every form): x = 2^e m with
// m in [sqrt (1/2), sqrt (2)), ln m = 2 atanh f with f = (m - 1) / (m + 1) by its series
// to f^21.
template <int Lanes>
KAVO_KERNEL void log10At (double* x, int count)
{
    using Doubles = typename DoubleLanes<Lanes>::Doubles;
    using Words = typename DoubleLanes<Lanes>::Words;
    constexpr double series[] = { 1.0 / 21.0, 1.0 / 19.0, 1.0 / 17.0, 1.0 / 15.0, 1.0 / 13.0,
                                  1.0 / 11.0, 1.0 / 9.0,  1.0 / 7.0,  1.0 / 5.0,  1.0 / 3.0 };
    Doubles v;
    broadcast (v, 1.0);
    std::memcpy (&v, x, sizeof (double) * (size_t) count);
    const Words bits = (Words) v;
    const Words e = (bits - 0x3fe6a09e667f3bcdll) >> 52; // the bits of sqrt (1/2)
    const Doubles m = (Doubles) (bits - (e << 52));
    const Doubles f = (m - 1.0) / (m + 1.0);
    const Doubles f2 = f * f;
    Doubles q = f2 * series[0] + series[1];
    for (int c = 2; c < 10; ++c)
        q = q * f2 + series[c];
    const Doubles lnM = f * 2.0 + (f * f2) * (q * 2.0);
    const Doubles exponent = (Doubles) (e + 0x4338000000000000ll) - 0x1.8p52; // e as a double
    const Doubles ln = exponent * 0x1.62e42fee00000p-1 + (lnM + exponent * 0x1.a39ef35793c76p-33);
    const Doubles result = ln * 0.4342944819032518;
    std::memcpy (x, &result, sizeof (double) * (size_t) count);
}

template <int Width>
KAVO_KERNEL void log10InPlace (double* x, int n)
{
    constexpr int lanes = Width / 2;
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        log10At<lanes> (x + i, lanes);
    if (i < n)
        log10At<lanes> (x + i, n - i);
}

// Reference per bin: the first and last trends held outward, linear in k between the
// peaks, Width / 2 bins of a span at a time.
template <int Width>
KAVO_KERNEL void traceTrendReference (const int* peaks, const double* trend, int n, float* reference, int numBins)
{
    constexpr int lanes = Width / 2;
    using Floats = typename DoubleLanes<lanes>::Floats;
    using Doubles = typename DoubleLanes<lanes>::Doubles;
    Doubles steps; // 0 .. lanes - 1
    for (int l = 0; l < lanes; ++l)
        steps[l] = (double) l;
    std::fill (reference, reference + peaks[0] + 1, (float) trend[0]);
    for (int i = 0; i + 1 < n; ++i)
    {
        const int k0 = peaks[i], k1 = peaks[i + 1];
        const double from = trend[i];
        const double step = (trend[i + 1] - from) / (double) (k1 - k0);
        // A vector may run past the span's end: the spans after it, and the last trend
        // held outward, overwrite those bins. No write goes past the last bin.
        int k = k0;
        for (; k < k1 && k + lanes <= numBins; k += lanes)
        {
            // (A scalar operand stands in every lane.)
            const Floats values = __builtin_convertvector(from + step * (steps + (double) (k - k0)), Floats);
            std::memcpy (reference + k, &values, sizeof (values));
        }
        for (; k < k1; ++k)
            reference[k] = (float) (from + step * (double) (k - k0));
    }
    std::fill (reference + peaks[n - 1], reference + numBins, (float) trend[n - 1]);
}

// Whether every level is finite, without a branch per bin.
KAVO_KERNEL bool allFinite (const float* s, int n)
{
    std::uint32_t infiniteOrNaN = 0;
    for (int k = 0; k < n; ++k)
    {
        std::uint32_t bits;
        std::memcpy (&bits, s + k, sizeof (bits));
        infiniteOrNaN |= (std::uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
    }
    return infiniteOrNaN == 0;
}

// The target cut of bins lo .. hi from the profile floor and a common excess cut, as
// -w min (max (floor, excess), maxCut) where the bin is audible and weighted, else -0.
struct FloorCut
{
    const float* s;
    const float* weights;
    const float* profileDb;
    float floorDb, profileWeight, maxCut;

    static KAVO_KERNEL float law (float level, float w, float profile, float excessCut, float floorDb,
                                  float profileFactor, float maxCut)
    {
        // Chosen on the bits, as std::max and std::min choose (a conditional expression
        // leaves GCC a scalar loop).
        const bool cuts = (level > floorDb) & (level > -90.0f) & (w > 0.0f) & (maxCut > 0.0f);
        const float floorCut = profileFactor * profile;
        const float larger = loopmath::choose (floorCut < excessCut, excessCut, floorCut);
        const float capped = loopmath::choose (maxCut < larger, maxCut, larger);
        return -loopmath::choose (cuts, w * capped, 0.0f);
    }

    KAVO_KERNEL float at (int k, float excessCut) const
    {
        return law (s[k], weights[k], profileDb[k], excessCut, floorDb, 0.9f * profileWeight, maxCut);
    }

    KAVO_KERNEL void run (float* __restrict target, int lo, int hi) const
    {
        const float* __restrict levels = s;
        const float* __restrict w = weights;
        const float* __restrict profile = profileDb;
        const float bottom = floorDb, factor = 0.9f * profileWeight, most = maxCut;
        for (int k = lo; k <= hi; ++k)
            target[k] = law (levels[k], w[k], profile[k], 0.0f, bottom, factor, most);
    }
};

// prefix[k + 1] = prefix[k] + values[k] for 0 <= k < n, in turn, for two sets at once.
template <typename A, typename B>
void sumInTurn (const A* a, const B* b, double* __restrict aPrefix, double* __restrict bPrefix, int n)
{
    double aTotal = aPrefix[0], bTotal = bPrefix[0];
#pragma GCC unroll 4
    for (int k = 0; k < n; ++k)
    {
        aTotal += (double) a[k];
        bTotal += (double) b[k];
        aPrefix[k + 1] = aTotal;
        bPrefix[k + 1] = bTotal;
    }
}

} // namespace

void Engine::prepareHarmonic()
{
    const auto bins = (size_t) numBins;
    keptPeaks.assign (bins + 8, 0);
    flatnessLo.assign (bins, 0);
    flatnessHi.assign (bins, 0);
    flatnessRatio = 0.0f;
    wideLo.assign (bins, 0);
    wideHi.assign (bins, 0);
    wideWidest = 1;
    for (int k = 1; k < numBins; ++k)
    {
        wideLo[(size_t) k] = std::max (1, (int) std::floor ((double) k / wideRatio));
        wideHi[(size_t) k] = std::min (numBins - 1, (int) std::ceil ((double) k * wideRatio));
        wideWidest = std::max (wideWidest, wideHi[(size_t) k] - wideLo[(size_t) k] + 1);
    }
    rangeMaxTable.assign ((size_t) (RangeMax::levelsFor (numBins) - 1) * bins, 0.0f);
    binLog2.assign (bins, 0.0);
    for (size_t k = 1; k < bins; ++k)
        binLog2[k] = std::log2 ((double) k);
    binPower.assign (bins, 0.0);
    spectrumPrefix.assign (bins + 1, 0.0);
    powerPrefix.assign (bins + 1, 0.0);
    peakLevel.assign (bins, 0.0);
    peakMeanDb.assign (bins, 0.0);
    peakFlatness.assign (bins, 0.0);
    peakBin.assign (bins, 0.0);
    peakEdge.assign (bins, 0);
    relevantPeaks.assign (bins, 0);
    lobeDb.assign (3 * bins, 0.0f);
    lobePower.assign (3 * bins, 0.0);
    peakTrend.assign (bins, 0.0);
    peakThreshold.assign (bins, 0.0f);
    peakSlope.assign (bins, 0.0f);
    for (auto& sums : peakSums)
        sums.assign (bins + 1, 0.0);
}

void Engine::harmonicTargetCut()
{
    const int last = numBins - 1;
    const float* s = spectrumDb.data();
    const CutLimits limits = cutLimits();
    const float sensitivity = clamp01 (params.sensitivity);
    const float noiseThreshold = limits.thresholdDb;
    const float tonalThreshold = (5.5f - 5.0f * sensitivity) * std::min (1.0f, 1.5f - block.liftAmount);
    refreshFocusWeights (limits);
    const float* weights = focusWeights.data();
    // Only weighted bins are cut, and a peak's trend takes the peaks within the sharpness
    // window, or failing that the next two, never further than 1.75 octaves: the kept peaks
    // beyond the second above the last weighted bin's window, or beyond 1.75 octaves from
    // it, change no cut. A harmonic LEARN pass reads the spacing of the three kept peaks
    // above each weighted one; a pass begun under the spectral detector reads the reference
    // of every bin, so every peak.
    const bool everyPeak = limits.learning && ! learnHarmonic;
    const float reachRatio = std::pow (2.0f, 1.0f - 0.8f * clamp01 (params.sharpness));
    const int peakLimit = everyPeak ? last : std::min (last, (int) std::floor ((double) weightedLast * wideRatio));
    const int windowLimit = (int) std::floor ((double) weightedLast * (double) reachRatio);

    // Kept peaks: candidates above their local floor and outside a valley. A frame with
    // a non-finite bin keeps none, so nothing cuts it.
    int n = 0;
    int relevantCount = 0;            // kept peaks whose excess may pass their threshold, listed in relevantPeaks
    int trendFirst = 0, trendEnd = 0; // the kept peaks that take a trend and a threshold
    {
        int* peaks = keptPeaks.data();
        const int reach = std::max (2, (int) std::lround (valleyHz / limits.binHz));
        RangeMax windowMax (s, rangeMaxTable.data(), numBins);
        bool finite = false;
        runVectorised (wideVectors, [&] (auto form) KAVO_KERNEL_LAMBDA {
            finite = allFinite (s, numBins);
            windowMax.build (std::bit_width ((unsigned) std::max (wideWidest, reach)));
            n = findCandidates<decltype (form)::floats> (s, numBins, peaks);
        });
        if (finite)
        {
            // Each candidate is kept or not on its own, so the list may stop early.
            const int* wideLos = wideLo.data();
            const int* wideHis = wideHi.data();
            if (everyPeak)
                n = keepPeaks (s, numBins, peaks, n, windowMax, wideLos, wideHis, reach, last, 0);
            else if (limits.learning)
                n = keepPeaks (s, numBins, peaks, n, windowMax, wideLos, wideHis, reach, peakLimit, 3);
            else
            {
                n = (int) (std::upper_bound (peaks, peaks + n, peakLimit) - peaks);
                n = keepPeaks (s, numBins, peaks, n, windowMax, wideLos, wideHis, reach, windowLimit, 2);
            }
        }
        else
            n = 0;
    }
    if (n < 2)
    {
        n = 0;
        if (everyPeak)
            std::copy (s, s + numBins, referenceDb.begin());
    }
    else
    {
        if (! (reachRatio == flatnessRatio))
        {
            flatnessRatio = reachRatio;
            buildReferenceWindows (flatnessLo.data(), flatnessHi.data(), numBins, reachRatio);
        }

        // Main-lobe level of each kept peak, from the powers of its three bins, and the
        // running sums of the trend terms.
        float* lobeLevels = lobeDb.data();
        double* lobePowers = lobePower.data();
        for (int i = 0; i < n; ++i)
        {
            const int p = keptPeaks[(size_t) i];
            lobeLevels[3 * i] = s[p - 1];
            lobeLevels[3 * i + 1] = s[p];
            lobeLevels[3 * i + 2] = s[p + 1];
        }
        double* level = peakLevel.data();
        runVectorised (wideVectors, [&] (auto form) KAVO_KERNEL_LAMBDA {
            powersOfLevels<decltype (form)::floats> (lobeLevels, lobePowers, 3 * n);
        });
        for (int i = 0; i < n; ++i)
            level[i] = lobePowers[3 * i] + lobePowers[3 * i + 1] + lobePowers[3 * i + 2];
        runVectorised (wideVectors,
                       [&] (auto form) KAVO_KERNEL_LAMBDA { log10InPlace<decltype (form)::floats> (level, n); });
        for (int i = 0; i < n; ++i)
        {
            const double v = 10.0 * level[i];
            const double x = binLog2[(size_t) keptPeaks[(size_t) i]];
            level[i] = v;
            peakBin[(size_t) i] = (double) keptPeaks[(size_t) i];
            peakSums[0][(size_t) i + 1] = peakSums[0][(size_t) i] + x;
            peakSums[1][(size_t) i + 1] = peakSums[1][(size_t) i] + v;
            peakSums[2][(size_t) i + 1] = peakSums[2][(size_t) i] + x * x;
            peakSums[3][(size_t) i + 1] = peakSums[3][(size_t) i] + x * v;
        }

        // Trend of each peak's neighbours within the sharpness window (at least two per
        // side, never beyond 1.75 octaves); every window end moves up with i. Only the
        // weighted peaks, whose bins are cut, take one, unless every bin's reference is read.
        // (The window ends found from the first of them are those found from peak 0 on.)
        const int* kept = keptPeaks.data();
        trendFirst = everyPeak ? 0 : (int) (std::lower_bound (kept, kept + n, weightedFirst) - kept);
        trendEnd =
            everyPeak ? n : std::max (trendFirst, (int) (std::upper_bound (kept, kept + n, weightedLast) - kept));
        const double ratio = (double) reachRatio;
        const double* bins = peakBin.data();
        const double* sums[4] = { peakSums[0].data(), peakSums[1].data(), peakSums[2].data(), peakSums[3].data() };
        int a = 0, aWide = 0, b = 0, bWide = 0;
        for (int i = trendFirst; i < trendEnd; ++i)
        {
            const double p = bins[i];
            auto at = [bins] (int j) { return bins[j]; };
            while (at (a) < p / ratio)
                ++a;
            while (at (aWide) < p / wideRatio)
                ++aWide;
            b = std::max (b, i);
            while (b + 1 < n && at (b + 1) <= p * ratio)
                ++b;
            bWide = std::max (bWide, i);
            while (bWide + 1 < n && at (bWide + 1) <= p * wideRatio)
                ++bWide;
            const int lo = std::max (i - a < 2 ? std::max (0, i - 2) : a, aWide);
            const int hi = std::min (b - i < 2 ? std::min (n - 1, i + 2) : b, bWide);

            const double v = peakLevel[(size_t) i];
            const double x = binLog2[(size_t) keptPeaks[(size_t) i]];
            double trend = v;
            bool edge = false;
            const int m = hi - lo;
            if (m > 0)
            {
                auto sumOf = [&] (int term, double own) { return sums[term][hi + 1] - sums[term][lo] - own; };
                const double xMean = sumOf (0, x) / m;
                const double vMean = sumOf (1, v) / m;
                const double xVariance = sumOf (2, x * x) / m - xMean * xMean;
                const double covariance = sumOf (3, x * v) / m - xMean * vMean;
                const double slope =
                    xVariance > 1e-6 ? std::clamp (covariance / xVariance, -slopeLimit, slopeLimit) : 0.0;
                trend = vMean + slope * (x - xMean);
                edge = lo == i || hi == i;
                if (edge)
                    trend = std::max (trend, vMean);
            }
            peakTrend[(size_t) i] = trend;
            peakEdge[(size_t) i] = edge;
        }

        // The threshold blends from the noise law to the tonal law with the flatness around
        // the peak. Only a weighted peak whose excess passes the lowest threshold the blend
        // can give needs it (every peak during a pass by the spectral rule, which takes each
        // one's threshold; the harmonic rule takes none): below it, or unweighted, its cut is
        // +0 whatever the flatness, as the floor pass took it. The blend's operations round
        // monotonically, so no threshold lies below that lowest one.
        const float thresholdSpread = tonalThreshold - noiseThreshold;
        const float lowestThreshold = noiseThreshold + std::min (0.0f, thresholdSpread);
        // The others keep an infinite threshold, which gives them that +0.
        int* relevant = relevantPeaks.data();
        int reach = 0;
        for (int i = trendFirst; i < trendEnd; ++i)
        {
            const float excess = (float) (peakLevel[(size_t) i] - peakTrend[(size_t) i]);
            peakThreshold[(size_t) i] = std::numeric_limits<float>::infinity();
            peakSlope[(size_t) i] = 0.85f;
            if (everyPeak || excess > lowestThreshold + (peakEdge[(size_t) i] ? edgeThresholdDb : 0.0f))
            {
                relevant[relevantCount++] = i;
                reach = std::max (reach, flatnessHi[(size_t) keptPeaks[(size_t) i]]);
            }
        }
        if (relevantCount > 0)
        {
            runVectorised (wideVectors, [&] (auto form) KAVO_KERNEL_LAMBDA {
                powersOfLevels<decltype (form)::floats> (s, binPower.data(), reach + 1);
            });
            sumInTurn (s, binPower.data(), spectrumPrefix.data(), powerPrefix.data(), reach + 1);
            double* meanPower = peakFlatness.data();
            for (int r = 0; r < relevantCount; ++r)
            {
                const auto p = (size_t) keptPeaks[(size_t) relevant[r]];
                const auto terms =
                    flatnessTerms (spectrumPrefix.data(), powerPrefix.data(), flatnessLo[p], flatnessHi[p]);
                peakMeanDb[(size_t) r] = terms.meanDb;
                meanPower[r] = terms.meanPower;
            }
            runVectorised (wideVectors, [&] (auto form) KAVO_KERNEL_LAMBDA {
                log10InPlace<decltype (form)::floats> (meanPower, relevantCount);
            });
            for (int r = 0; r < relevantCount; ++r)
            {
                const auto i = (size_t) relevant[r];
                const float tonality = tonalityOf (peakMeanDb[(size_t) r] - 10.0 * meanPower[r]);
                peakThreshold[i] = noiseThreshold + tonality * thresholdSpread + (peakEdge[i] ? edgeThresholdDb : 0.0f);
                peakSlope[i] = 0.85f + 0.15f * tonality;
            }
        }

        if (everyPeak)
            runVectorised (wideVectors, [&] (auto form) KAVO_KERNEL_LAMBDA {
                traceTrendReference<decltype (form)::floats> (keptPeaks.data(), peakTrend.data(), n, referenceDb.data(),
                                                              numBins);
            });
    }

    // Only kept peaks are cut: for their excess, and by the learnt depth on top of it, down
    // to their neighbours' trend (further only where the learnt depth alone is deeper). Every
    // bin's cut is cleared first, in a pass that vectorises, then the kept peaks' are set.
    if (limits.learning)
        learnPartials (n, limits);
    const FloorCut floorCut { s, weights, profileBinDb.data(), limits.floorDb, 0.0f, limits.maxCut }; // no floor
    float* target = targetCutDb.data();
    runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA { floorCut.run (target, 1, last); });
    // Without a learnt depth only the peaks whose excess may pass their threshold differ
    // from the floor pass's cut; with one, every weighted peak may.
    const bool learntDepth = limits.profileWeight > 0.0f;
    const int cutPeaks = learntDepth ? trendEnd - trendFirst : relevantCount;
    for (int r = 0; r < cutPeaks; ++r)
    {
        const auto i = (size_t) (learntDepth ? trendFirst + r : relevantPeaks[(size_t) r]);
        const int k = keptPeaks[i];
        const float excess = (float) (peakLevel[i] - peakTrend[i]);
        target[k] = floorCut.at (k, peakSlope[i] * std::max (excess - peakThreshold[i], 0.0f));
        if (learntDepth)
            target[k] = -withLearntDepth (k, -target[k], excess, limits);
    }

    if (limits.learning && ! learnHarmonic) // a pass that started under the spectral detector
    {
        int next = 0;
        for (int k = 1; k <= last; ++k)
        {
            const float f = (float) k * limits.binHz;
            const float w = weights[k];
            const bool audible = s[k] > limits.floorDb && s[k] > -90.0f;
            float excess = s[k] - referenceDb[(size_t) k];
            float thr = noiseThreshold;
            if (next < n && keptPeaks[(size_t) next] == k)
            {
                excess = (float) (peakLevel[(size_t) next] - peakTrend[(size_t) next]);
                thr = peakThreshold[(size_t) next];
                ++next;
            }
            if (audible && w > 0.0f && f >= 20.0f && f <= 20000.0f)
                accumulateLearning (k, f, excess, thr, w);
        }
    }
    targetCutDb[0] = 0.0f;
}

} // namespace kavofr
