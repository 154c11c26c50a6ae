// Zero-latency mode: the bell picker and the 16-slot bell bank.
#include "BinFlags.h"
#include "Engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kavofr
{

namespace
{
constexpr int maxCandidates = 96;
constexpr int bellUpdateInterval = 32;
constexpr float matchOctaves = 0.3f;
constexpr float endThresholdDb = 0.02f;

struct Cand
{
    float freq = 0.0f;
    float q = 1.0f;
    float gainDb = 0.0f;
};

// The candidate at local minimum k of the cut: its half-depth width and a parabolic centre.
Cand measureMinimum (const float* cut, int k, int numBins, float binWidth)
{
    const float v = cut[k];
    const float half = 0.5f * v;
    int left = k;
    while (left > 1 && cut[left - 1] < half && cut[left - 1] >= cut[left])
        --left;
    int right = k;
    while (right < numBins - 2 && cut[right + 1] < half && cut[right + 1] >= cut[right])
        ++right;

    const float d = cut[k - 1] - 2.0f * v + cut[k + 1];
    const float offset = d > 1e-6f ? std::clamp (0.5f * (cut[k - 1] - cut[k + 1]) / d, -0.5f, 0.5f) : 0.0f;
    const float freq = ((float) k + offset) * binWidth;
    const float width = std::max (1.5f * binWidth, (float) (right - left + 1) * binWidth);
    return { freq, std::clamp (freq / width, 0.5f, 16.0f), v };
}

// A local minimum of the cut, by its depth and bin.
struct Minimum
{
    float gainDb;
    int bin;
};

// Local minima of the cut (bins 2 .. numBins - 3); stops at maxCandidates in
// frequency order. The minima are flagged a chunk at a time in passes that
// vectorise; a chunk with no cut as deep as a candidate's is skipped.
int findMinima (const float* cut, int numBins, Minimum* out)
{
    constexpr int chunk = 256;
    BinFlags<chunk> minimum;
    int count = 0;
    for (int from = 2; from <= numBins - 3 && count < maxCandidates; from += chunk)
    {
        const int n = std::min (numBins - 3 - from + 1, chunk);
        const float* c = cut + from;
        int deep = 0;
        for (int i = 0; i < n; ++i)
            deep |= (int) (c[i] <= -0.25f);
        if (deep == 0)
            continue;
        for (int i = 0; i < n; ++i)
            minimum.flag[i] = (std::uint8_t) ((c[i] <= -0.25f) & (c[i] <= c[i - 1]) & (c[i] < c[i + 1]));
        minimum.forEachSet (n, [&] (int i) KAVO_KERNEL_LAMBDA {
            out[count++] = { c[i], from + i };
            return count < maxCandidates;
        });
    }
    return count;
}

// Nearest active, untaken slot within matchOctaves; the lower slot wins a tie.
// `targets` holds each such slot's target frequency and NaN for the others, so
// that the ratios are taken side by side and a NaN ratio, like one beyond these
// bounds, is passed over. A ratio beyond them is more than 0.304 octave away,
// further than any rounding of log2 could bring within matchOctaves, so its
// logarithm is left out.
template <int Width>
int matchingSlot (const float* targets, float freq)
{
    constexpr float nearBelow = 0.81f, nearAbove = 1.235f;
    static_assert (matchOctaves < 0.304f && maxBells % Width == 0);
    using Float = typename LaneVector<Width>::Float;
    using Int = typename LaneVector<Width>::Int;
    float ratios[maxBells];
    std::int32_t near[maxBells];
    for (int i = 0; i < maxBells; i += Width)
    {
        Float target;
        std::memcpy (&target, targets + i, sizeof (target));
        const Float ratio = freq / target;
        const Int within = (ratio > nearBelow) & (ratio < nearAbove);
        std::memcpy (ratios + i, &ratio, sizeof (ratio));
        std::memcpy (near + i, &within, sizeof (within));
    }
    int best = -1;
    float bestDistance = matchOctaves;
    for (int i = 0; i < maxBells; ++i)
    {
        if (near[i] == 0)
            continue;
        const float distance = std::abs (std::log2 (ratios[i]));
        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int freeSlot (const std::array<BellSlot, maxBells>& bells, const bool* taken)
{
    for (int i = 0; i < maxBells; ++i)
        if (! bells[(size_t) i].active && ! taken[i])
            return i;
    return -1;
}

// A new bell starts at its final frequency and width, as a pass-through at 0 dB.
void startSlot (BellSlot& slot, const Cand& cand)
{
    slot.tgtFreq = slot.curFreq = cand.freq;
    slot.tgtQ = slot.curQ = cand.q;
    slot.curGainDb = 0.0f;
    slot.design = {};
    slot.s1[0] = slot.s1[1] = slot.s2[0] = slot.s2[1] = 0.0f;
    slot.active = 1;
}

// The slot's peaking equaliser in float, its frequency clamped at design time only.
// Returns whether its coefficients changed (a settled slot keeps its design).
bool redesign (BellSlot& slot, float sampleRate)
{
    return slot.design.update ({ slot.curFreq, slot.curQ, slot.curGainDb }, [&] (const auto&) {
        const float f = slot.curFreq < 20.0f ? 20.0f : std::min (slot.curFreq, 0.45f * sampleRate);
        const float w = 6.2831855f * f / sampleRate;
        const auto& trig = slot.trig.of (w, [] (float angle) {
            return BellSlot::SineCosine { std::sin (angle), std::cos (angle) };
        });
        const float a =
            slot.amplitude.of (slot.curGainDb, [] (float gainDb) { return std::pow (10.0f, gainDb / 40.0f); });
        return peakingCoefficients (trig.cos, trig.sin, a, slot.curQ);
    });
}

// Whether the slot, still active, has new coefficients.
bool glideSlot (BellSlot& slot, float kSlow, float kFast, float sampleRate)
{
    const auto ln = [] (float x) { return std::log (x); };
    const float logTarget = slot.tgtLogFreq.of (slot.tgtFreq, ln);
    const float logFreq = slot.curLogFreq.of (slot.curFreq, ln);
    const float logNext = logFreq + (logTarget - logFreq) * kSlow;
    slot.curFreq = slot.glideExp.of (logNext, [] (float x) { return std::exp (x); });
    slot.curQ += (slot.tgtQ - slot.curQ) * kSlow;
    slot.curGainDb += (slot.tgtGainDb - slot.curGainDb) * kFast;

    if (slot.tgtGainDb == 0.0f && std::abs (slot.curGainDb) < endThresholdDb)
    {
        slot.active = 0;
        slot.curGainDb = 0.0f;
        return false;
    }
    return redesign (slot, sampleRate);
}

// The run's coefficient updates (once every bellUpdateInterval samples) and
// the cascade of the given active slots; the lanes beyond them, and those of
// slots that end within the run, pass their input on.
template <int Channels, int Lanes, int Width>
KAVO_KERNEL void filterRun (Engine& e, BellSlot* const* active, int count, float* const* signal, int numSamples)
{
    const float kSlow = 1.0f - std::exp (-(float) bellUpdateInterval / (0.02f * e.sampleRate));
    const float kFast = 1.0f - std::exp (-(float) bellUpdateInterval / (0.01f * e.sampleRate));
    using Chain = ChainLanes<Channels, Lanes, Width>;
    Chain lanes;
    bool running[Lanes] {};
    for (int k = 0; k < Lanes; ++k)
    {
        if (k < count)
        {
            lanes.loadCoefficients (k, active[k]->design.value);
            lanes.loadState (k, *active[k]);
            running[k] = true;
        }
        else
            lanes.passThrough (k);
    }

    // Each update glides every active slot (the run's slots still running: slots
    // start only at a hop); slot k takes it on from its own sample of the update,
    // and a slot that has ended keeps its state as of the sample before. next
    // holds the coefficients in use, so only a slot's new ones are loaded.
    const auto update = [&] (typename Chain::Coefficients& next) KAVO_KERNEL_LAMBDA {
        std::uint32_t ending = 0;
        for (int k = 0; k < count; ++k)
        {
            if (! running[k])
                continue;
            if (glideSlot (*active[k], kSlow, kFast, e.sampleRate))
                Chain::loadCoefficients (next, k, active[k]->design.value);
            else if (! active[k]->active)
            {
                ending |= 1u << k;
                running[k] = false;
            }
        }
        return ending;
    };
    const auto end = [&] (int k, const float* s1, const float* s2) KAVO_KERNEL_LAMBDA {
        for (int c = 0; c < Channels; ++c)
        {
            active[k]->s1[c] = s1[c];
            active[k]->s2[c] = s2[c];
        }
    };
    // The update falls on the sample that brings the counter to bellUpdateInterval.
    static_assert (bellUpdateInterval >= maxBells, "an update reaches the last slot before the next");
    const int firstUpdate = bellUpdateInterval - 1 - e.bellUpdateCounter;
    e.bellUpdateCounter = (e.bellUpdateCounter + numSamples) % bellUpdateInterval;
    runCascade (lanes, signal, numSamples, firstUpdate, bellUpdateInterval, update, end);

    for (int k = 0; k < count; ++k)
        if (running[k])
            lanes.storeState (k, *active[k]);
}

template <int Lanes>
void runBellRun (Engine& e, BellSlot* const* active, int count, float* const* signal, int numSamples)
{
    if constexpr (Lanes == 0)
    {
        // Nothing to filter, and every update would find no active slot.
        e.bellUpdateCounter = (e.bellUpdateCounter + numSamples) % bellUpdateInterval;
    }
    else if (e.numChannels == 2)
        runVectorised (e.wideVectors, [&] (auto form) KAVO_KERNEL_LAMBDA {
            filterRun<2, Lanes, decltype (form)::floats> (e, active, count, signal, numSamples);
        });
    else
        runVectorised (e.wideVectors, [&] (auto form) KAVO_KERNEL_LAMBDA {
            filterRun<1, Lanes, decltype (form)::floats> (e, active, count, signal, numSamples);
        });
}
} // namespace

void Engine::resetBells()
{
    for (auto& slot : bells)
        slot = BellSlot {};
    bellUpdateCounter = 0;
}

void Engine::pickBells()
{
    // Deepest first. Only the first maxBells minima become candidates, so only those
    // are measured: the sort compares depths alone, so it orders the minima as it
    // would order their candidates (ties included).
    Minimum minima[maxCandidates];
    int count = 0;
    if (numBins >= 5)
        runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA { count = findMinima (cutDb.data(), numBins, minima); });
    std::sort (minima, minima + count, [] (const Minimum& a, const Minimum& b) { return a.gainDb < b.gainDb; });
    count = std::min (count, maxBells);
    Cand candidates[maxBells];
    for (int i = 0; i < count; ++i)
        candidates[i] = measureMinimum (cutDb.data(), minima[i].bin, numBins, sampleRate / (float) fftSize);

    bool taken[maxBells] {};
    float targets[maxBells];
    for (int i = 0; i < maxBells; ++i)
        targets[i] = bells[(size_t) i].active ? bells[(size_t) i].tgtFreq : std::numeric_limits<float>::quiet_NaN();
    runVectorised (wideVectors, [&] (auto form) KAVO_KERNEL_LAMBDA {
        for (int i = 0; i < count; ++i)
        {
            const Cand& cand = candidates[i];
            int slot = matchingSlot<decltype (form)::floats> (targets, cand.freq);
            if (slot < 0)
            {
                slot = freeSlot (bells, taken);
                if (slot < 0)
                    continue;
                startSlot (bells[(size_t) slot], cand);
            }
            taken[slot] = true;
            targets[slot] = std::numeric_limits<float>::quiet_NaN();
            auto& bell = bells[(size_t) slot];
            bell.tgtFreq = cand.freq;
            bell.tgtQ = cand.q;
            bell.tgtGainDb = cand.gainDb * cutMix; // the mix scales the depth, not the choice of bells
        }
    });

    for (int i = 0; i < maxBells; ++i)
        if (! taken[i])
            bells[(size_t) i].tgtGainDb = 0.0f;
}

void Engine::processBells (float* const* signal, int numSamples)
{
    BellSlot* active[maxBells];
    int count = 0;
    for (auto& slot : bells)
        if (slot.active)
            active[count++] = &slot;

    // The active slots side by side, in slot order, in lanes of four; slots start
    // only at a hop, which opens a run, so within the run the set can only shrink.
    switch ((count + 3) / 4)
    {
        case 0:
            runBellRun<0> (*this, active, count, signal, numSamples);
            break;
        case 1:
            runBellRun<4> (*this, active, count, signal, numSamples);
            break;
        case 2:
            runBellRun<8> (*this, active, count, signal, numSamples);
            break;
        case 3:
            runBellRun<12> (*this, active, count, signal, numSamples);
            break;
        default:
            runBellRun<16> (*this, active, count, signal, numSamples);
            break;
    }
}

} // namespace kavofr
