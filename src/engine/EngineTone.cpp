// Tone stages: six-band noise reduction, tone equaliser and density.
#include "Engine.h"
#include "LoopMath.h"
#include "RunLoops.h"

#include <algorithm>
#include <cmath>

namespace kavofr
{

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double sqrt2 = 1.4142135623730951;
constexpr float crossoverHz[noiseBands - 1] = { 120.0f, 350.0f, 900.0f, 2200.0f, 5500.0f };

// Crossover slots: two low-passes per crossover, then two high-passes per
// crossover, then one all-pass per (band, crossover) pair.
constexpr int lowPassSlot (int crossoverIndex, int stage) { return 2 * crossoverIndex + stage; }
constexpr int highPassSlot (int crossoverIndex, int stage) { return 10 + 2 * crossoverIndex + stage; }
constexpr int allPassSlot (int band, int crossoverIndex) { return 20 + 5 * band + crossoverIndex; }

// Coefficients are designed in double precision and stored normalised.
void setNormalised (Biquad& f, double b0, double b1, double b2, double a0, double a1, double a2)
{
    f.b0 = (float) (b0 / a0);
    f.b1 = (float) (b1 / a0);
    f.b2 = (float) (b2 / a0);
    f.a1 = (float) (a1 / a0);
    f.a2 = (float) (a2 / a0);
}

struct Angle
{
    double cosW, sinW;
};

Angle angleOf (double frequencyHz, double sampleRate)
{
    const double w = twoPi * frequencyHz / sampleRate;
    return { std::cos (w), std::sin (w) };
}

// Butterworth sections (Q = 1/sqrt 2) sharing one denominator, so that a
// squared low-pass plus a squared high-pass equals the all-pass.
void designCrossover (Biquad& lowPass, Biquad& highPass, Biquad& allPass, double frequencyHz, double sampleRate)
{
    const auto [c, s] = angleOf (frequencyHz, sampleRate);
    const double alpha = s / sqrt2;
    const double a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
    setNormalised (lowPass, (1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, a0, a1, a2);
    setNormalised (highPass, (1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, a0, a1, a2);
    setNormalised (allPass, 1.0 - alpha, -2.0 * c, 1.0 + alpha, a0, a1, a2);
}

// Shelves with slope 1; 'high' selects the treble shelf.
void designShelf (Biquad& f, bool high, double frequencyHz, double gainDb, double sampleRate)
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const auto [c, s] = angleOf (frequencyHz, sampleRate);
    const double beta = 2.0 * std::sqrt (A) * (s / 2.0 * sqrt2);
    const double sign = high ? -1.0 : 1.0; // the high shelf mirrors the signs of the cosine terms
    setNormalised (f, A * ((A + 1.0) - sign * (A - 1.0) * c + beta),
                   sign * 2.0 * A * ((A - 1.0) - sign * (A + 1.0) * c), A * ((A + 1.0) - sign * (A - 1.0) * c - beta),
                   (A + 1.0) + sign * (A - 1.0) * c + beta, -sign * 2.0 * ((A - 1.0) + sign * (A + 1.0) * c),
                   (A + 1.0) + sign * (A - 1.0) * c - beta);
}

// The presence peak, designed in double precision.
void designPeak (Biquad& f, double frequencyHz, double gainDb, double q, double sampleRate)
{
    const auto [c, s] = angleOf (frequencyHz, sampleRate);
    static_cast<BiquadCoefficients&> (f) = peakingCoefficients (c, s, std::pow (10.0, gainDb / 40.0), q);
}

//------------------------------------------------------------------------------ the glue's law
// One sample each; processDensity only schedules them.

// The mean square's input term for a sample of this peak (e the mean square's coefficient).
KAVO_KERNEL float glueSquareTerm (float peak, float e) noexcept { return (1.0f - e) * peak * peak; }

// The threshold follows the programme's long-term level.
KAVO_KERNEL float glueThresholdDb (float meanSquare, float amount) noexcept
{
    const float levelDb = 10.0f * loopmath::log10Positive (meanSquare + 1e-12f) + 4.0f - 4.0f * amount;
    return loopmath::choose (levelDb > -60.0f, levelDb, -60.0f);
}

// The reduction of an envelope over the threshold: the ratio's slope (1 - 1 / ratio) above
// an 8 dB soft knee, at most maxReductionDb.
KAVO_KERNEL float kneeReductionDb (float envelope, float thresholdDb, float slope, float maxReductionDb) noexcept
{
    const float envelopeDb = 20.0f * loopmath::log10Positive (loopmath::choose (envelope > 1e-9f, envelope, 1e-9f));
    const float overDb = envelopeDb - thresholdDb;
    const float knee = slope * (overDb + 4.0f) * (overDb + 4.0f) / 16.0f;
    const float reduction =
        loopmath::choose (overDb > 4.0f, overDb * slope, loopmath::choose (overDb > -4.0f, knee, 0.0f));
    return loopmath::choose (reduction < maxReductionDb, reduction, maxReductionDb);
}

// The average reduction is given back as make-up; it is measured outside pauses, where
// the peak's square is within 10 dB of the mean square.
KAVO_KERNEL bool glueMeasures (float peakSquare, float meanSquare) noexcept { return peakSquare > 0.1f * meanSquare; }

KAVO_KERNEL float glueAverageStep (float average, float reductionDb, float e) noexcept
{
    return average * e + (1.0f - e) * reductionDb;
}

// The saturation blended into a sample after the glue's gain.
KAVO_KERNEL float glueSaturate (float y, float ratio, float blend) noexcept
{
    return y + blend * (loopmath::tanh (ratio * y) / ratio - y);
}

void restartNoiseState (Engine& e)
{
    for (auto& section : e.crossover)
        section.clearState();
    e.bandEnvelope.fill (0.0f);
    e.bandGain.fill (1.0f);
    e.bandMinDb.fill (0.0f);
    e.bandMinGain.fill (1.0f);
}

// The 30 sections of the split as one network: each section takes its input
// from one other section (or the stage's input) and sits that many sections
// deep. Bands 0 to 3 leave through their last all-pass, band 4 through the last
// low-pass pair, band 5 through the last high-pass pair.
struct Section
{
    int slot;
    int depth;
    int source; // index in the network, -1 for the input
};
constexpr int splitSections = 30;

struct SplitNetwork
{
    std::array<Section, splitSections> sections {};
    std::array<int, noiseBands> bandSection {};
};

constexpr SplitNetwork makeSplitNetwork()
{
    SplitNetwork net;
    int n = 0;
    int rest = -1, rest0 = -1; // the section whose output is the rest so far
    int lowPair[noiseBands - 1] {};
    for (int k = 0; k < noiseBands - 1; ++k)
    {
        net.sections[(size_t) n] = { lowPassSlot (k, 0), 2 * k, rest };
        net.sections[(size_t) n + 1] = { lowPassSlot (k, 1), 2 * k + 1, n };
        lowPair[k] = n + 1;
        net.sections[(size_t) n + 2] = { highPassSlot (k, 0), 2 * k, rest };
        net.sections[(size_t) n + 3] = { highPassSlot (k, 1), 2 * k + 1, n + 2 };
        rest = rest0 = n + 3;
        n += 4;
    }
    for (int b = 0; b < noiseBands - 2; ++b)
    {
        int from = lowPair[b];
        for (int k = b + 1; k < noiseBands - 1; ++k)
        {
            net.sections[(size_t) n] = { allPassSlot (b, k), b + 1 + k, from };
            from = n++;
        }
        net.bandSection[(size_t) b] = from;
    }
    net.bandSection[noiseBands - 2] = lowPair[noiseBands - 2];
    net.bandSection[noiseBands - 1] = rest0;
    return net;
}
constexpr SplitNetwork splitNetwork = makeSplitNetwork();
constexpr int splitDepth = 2 * (noiseBands - 1) - 1; // the deepest sections: the last pairs

// The network as vectors: the sections of one depth side by side in one group
// of splitPositions positions (of Channels lanes each), each taking its input
// from a position of the group before, so that a step moves each group's input
// from the last one with one shuffle.
constexpr int splitGroups = splitDepth + 1;
constexpr int splitPositions = 4;

struct SplitLayout
{
    std::array<std::array<int, splitPositions>, splitGroups> section {};        // -1 where unused
    std::array<std::array<int, splitPositions>, splitGroups> sourcePosition {}; // in the group before
    std::array<int, splitSections> position {};
    bool fits = true; // every group holds its sections, and each takes its input from the group before
};

constexpr SplitLayout makeSplitLayout()
{
    SplitLayout layout;
    for (auto& group : layout.section)
        group.fill (-1);
    std::array<int, splitGroups> used {};
    for (int s = 0; s < splitSections; ++s)
    {
        const int depth = splitNetwork.sections[(size_t) s].depth;
        const int p = used[(size_t) depth]++;
        layout.fits &= p < splitPositions;
        if (p < splitPositions)
            layout.section[(size_t) depth][(size_t) p] = s;
        layout.position[(size_t) s] = p;
    }
    for (int s = 0; s < splitSections; ++s)
    {
        const auto& section = splitNetwork.sections[(size_t) s];
        const int source = section.source;
        layout.fits &=
            source < 0 ? section.depth == 0 : splitNetwork.sections[(size_t) source].depth == section.depth - 1;
        if (source >= 0 && layout.position[(size_t) s] < splitPositions)
            layout.sourcePosition[(size_t) section.depth][(size_t) layout.position[(size_t) s]] =
                layout.position[(size_t) source];
    }
    return layout;
}
constexpr SplitLayout splitLayout = makeSplitLayout();
static_assert (splitLayout.fits);

// A group's lanes in vectors of Width: lane p * Channels + c of a group is
// position p on channel c; Vectors vectors hold one group.
template <int Channels, int Width>
struct SplitLanes
{
    static constexpr int lanes = splitPositions * Channels;
    static constexpr int width = Width < lanes ? Width : lanes;
    static constexpr int vectors = lanes / width;
    static_assert (vectors <= 2, "a group's input is shuffled from at most two vectors");

    // Lane i of vector v of group d takes lane sourceLane (d, v, i) of the group
    // before (its vectors side by side).
    static constexpr int sourceLane (int d, int v, int i)
    {
        const int lane = v * width + i;
        return splitLayout.sourcePosition[(size_t) d][(size_t) (lane / Channels)] * Channels + lane % Channels;
    }
};

template <int Channels, int Width, int D, int V, typename Float, int... I>
KAVO_KERNEL void gatherSources (Float& out, const Float& first, const Float& second,
                                std::integer_sequence<int, I...>) noexcept
{
    out = __builtin_shufflevector (first, second, SplitLanes<Channels, Width>::sourceLane (D, V, I)...);
}

// Splits a run of the input into the six bands (Engine::runBands), all 30
// sections side by side as a wavefront: a section of depth d works at step t on
// sample t - d, its source's output of the step before. Each section takes its
// samples in order through the operations of stepVector, so the bands are those
// of running the sections one after the other.
template <int Channels, int Width>
KAVO_KERNEL void splitNoiseBands (Engine& e, const float* const* signal, int numSamples)
{
    using Lanes = SplitLanes<Channels, Width>;
    constexpr int width = Lanes::width, vectors = Lanes::vectors;
    using Float = typename LaneVector<width>::Float;
    using Int = typename LaneVector<width>::Int;

    // Unused positions keep zero coefficients and state; nothing reads them.
    Float b0[splitGroups][vectors] {}, b1[splitGroups][vectors] {}, b2[splitGroups][vectors] {};
    Float a1[splitGroups][vectors] {}, a2[splitGroups][vectors] {};
    Float s1[splitGroups][vectors] {}, s2[splitGroups][vectors] {}, y[splitGroups][vectors] {};
    const auto laneOf = [] (int s, int c)
                            KAVO_KERNEL_LAMBDA { return splitLayout.position[(size_t) s] * Channels + c; };
    for (int s = 0; s < splitSections; ++s)
    {
        const int d = splitNetwork.sections[(size_t) s].depth;
        const auto& filter = e.crossover[(size_t) splitNetwork.sections[(size_t) s].slot];
        for (int c = 0; c < Channels; ++c)
        {
            const int lane = laneOf (s, c), v = lane / width, i = lane % width;
            b0[d][v][i] = filter.b0, b1[d][v][i] = filter.b1, b2[d][v][i] = filter.b2;
            a1[d][v][i] = filter.a1, a2[d][v][i] = filter.a2;
            s1[d][v][i] = filter.s1[c], s2[d][v][i] = filter.s2[c];
        }
    }

    auto step = [&] (int t, auto filling) KAVO_KERNEL_LAMBDA {
        Float x[splitGroups][vectors];
        for (int v = 0; v < vectors; ++v)
        {
            Float in {};
            for (int i = 0; i < width; ++i)
                in[i] = t < numSamples ? signal[(v * width + i) % Channels][t] : 0.0f;
            x[0][v] = in;
        }
        unrolled<splitGroups - 1> ([&] (auto before) KAVO_KERNEL_LAMBDA {
            constexpr int d = before + 1;
            unrolled<vectors> ([&] (auto v) KAVO_KERNEL_LAMBDA {
                gatherSources<Channels, Width, d, v> (x[d][v], y[before][0], y[before][vectors - 1],
                                                      std::make_integer_sequence<int, width> {});
            });
        });
        unrolled<splitGroups> ([&] (auto d) KAVO_KERNEL_LAMBDA {
            unrolled<vectors> ([&] (auto v) KAVO_KERNEL_LAMBDA {
                if constexpr (filling)
                {
                    Int works;
                    broadcast (works, -(std::int32_t) (t - d >= 0 && t - d < numSamples));
                    stepVector (y[d][v], s1[d][v], s2[d][v], x[d][v], b0[d][v], b1[d][v], b2[d][v], a1[d][v], a2[d][v],
                                works);
                }
                else
                    stepVector (y[d][v], s1[d][v], s2[d][v], x[d][v], b0[d][v], b1[d][v], b2[d][v], a1[d][v], a2[d][v]);
            });
        });
        unrolled<noiseBands> ([&] (auto b) KAVO_KERNEL_LAMBDA {
            constexpr int s = splitNetwork.bandSection[(size_t) b];
            constexpr int d = splitNetwork.sections[(size_t) s].depth;
            const int sample = t - d;
            if (sample >= 0 && sample < numSamples)
                for (int c = 0; c < Channels; ++c)
                {
                    const int lane = splitLayout.position[(size_t) s] * Channels + c;
                    e.runBands[b][c][(size_t) sample] = y[d][lane / width][lane % width];
                }
        });
    };

    runWavefront (splitDepth, numSamples, step);

    for (int s = 0; s < splitSections; ++s)
    {
        const int d = splitNetwork.sections[(size_t) s].depth;
        auto& filter = e.crossover[(size_t) splitNetwork.sections[(size_t) s].slot];
        for (int c = 0; c < Channels; ++c)
        {
            const int lane = laneOf (s, c);
            filter.s1[c] = s1[d][lane / width][lane % width];
            filter.s2[c] = s2[d][lane / width][lane % width];
        }
    }
}

} // namespace

//==============================================================================
void Engine::prepareNoise()
{
    noiseSampleRate = sampleRate;
    const double sr = (double) noiseSampleRate;
    for (int k = 0; k < noiseBands - 1; ++k)
    {
        const double fc = std::min ((double) crossoverHz[k], 0.4 * sr);
        Biquad lowPass, highPass, allPass;
        designCrossover (lowPass, highPass, allPass, fc, sr);
        for (int stage = 0; stage < 2; ++stage)
        {
            crossover[(size_t) lowPassSlot (k, stage)] = lowPass;
            crossover[(size_t) highPassSlot (k, stage)] = highPass;
        }
        for (int band = 0; band < noiseBands - 1; ++band)
            crossover[(size_t) allPassSlot (band, k)] = allPass;
    }

    noiseEnvAttack = onePoleCoefficient (0.005f, noiseSampleRate);
    noiseEnvRelease = onePoleCoefficient (0.06f, noiseSampleRate);
    noiseGainOpen = onePoleCoefficient (0.004f, noiseSampleRate);
    noiseGainClose = onePoleCoefficient (0.15f, noiseSampleRate);
    noiseMixStep = 1.0f / (0.02f * noiseSampleRate);

    restartNoiseState (*this);
    noiseMix = 0.0f;
    noiseMeterCounter = 0;
}

void Engine::resetTone()
{
    lowShelf.clearState();
    presencePeak.clearState();
    airShelf.clearState();
    glueEnvelope = glueMeanSquare = glueAverageReduction = glueCurrentReductionDb = 0.0f;
}

void Engine::updateFilters (bool force)
{
    const float amount = clamp01 (params.lift);
    const float lowGain = params.lowTighten * amount;
    const float presenceGain = params.presence * amount;
    const float airGain = params.air * amount;

    const bool unchanged = lowGain == designedLowGain && presenceGain == designedPresenceGain
                           && airGain == designedAirGain && params.lowFreq == designedLowFreq
                           && params.presenceHz == designedPresenceHz;
    if (unchanged && ! force)
        return;

    const double sr = (double) sampleRate;
    const float presenceTop = std::min (0.45f * sampleRate, 8000.0f);
    designShelf (lowShelf, false, std::clamp (params.lowFreq, 30.0f, 600.0f), lowGain, sr);
    designPeak (presencePeak, std::min (std::max (params.presenceHz, 800.0f), presenceTop), presenceGain, 0.7, sr);
    designShelf (airShelf, true, std::min (0.45f * sampleRate, 10000.0f), airGain, sr);

    // States are kept: a change of setting must not click.
    designedLowGain = lowGain;
    designedPresenceGain = presenceGain;
    designedAirGain = airGain;
    designedLowFreq = params.lowFreq;
    designedPresenceHz = params.presenceHz;
}

//==============================================================================
void Engine::updateNoiseConversions()
{
    if (noiseThreshold != noiseThresholdDbConverted)
    {
        noiseThresholdDbConverted = noiseThreshold;
        noiseThresholdLinear = fromDb (noiseThreshold);
    }
    if (noiseAmount != noiseAmountConverted)
    {
        noiseAmountConverted = noiseAmount;
        noiseFloorGain = fromDb (-30.0f * noiseAmount);
    }
}

void Engine::processNoise (float* const* signal, int numSamples)
{
    // The stage works until its mix has faded out with the amount at 0 (the amount
    // holds for the whole block); from there on it is idle and the input passes.
    int working = noiseAmount > 0.0f ? numSamples : 0;
    for (float mix = noiseMix; working < numSamples && ! (mix <= 0.0f && noiseAmount <= 0.0f); ++working)
        mix = rampNoiseMix (mix);
    if (working > 0)
    {
        if (noiseIdle)
        {
            noiseIdle = 0;
            restartNoiseState (*this);
        }
        runVectorised (wideVectors, [&] (auto form) KAVO_KERNEL_LAMBDA {
            if (numChannels == 2)
                splitNoiseBands<2, decltype (form)::floats> (*this, signal, working);
            else
                splitNoiseBands<1, decltype (form)::floats> (*this, signal, working);
        });
        updateNoiseConversions();
        applyNoiseBands (signal, working);
    }

    if (working < numSamples && ! noiseIdle)
    {
        for (auto& meter : noiseBandReductionDb)
            meter.exchange (0.0f);
        noiseIdle = 1;
    }
}

// The envelopes and gains are recursions, run sample by sample with the six bands
// side by side; the peaks, the target gains and the mix between them run over the
// whole run in loops that vectorise.
void Engine::applyNoiseBands (float* const* signal, int numSamples)
{
    runVectorised (wideVectors, [&] (auto form) KAVO_KERNEL_LAMBDA {
        const int n = std::min (numSamples, maxRun);
        float mixes[maxRun];
        if (rampNoiseMix (noiseMix) == noiseMix)
            std::fill_n (mixes, n, noiseMix);
        else
            for (int i = 0; i < n; ++i)
                mixes[i] = noiseMix = rampNoiseMix (noiseMix);

        // Each band's peak over the channels, then its envelope, its target and its gain, in place.
        float level[noiseBands][maxRun];
        for (int b = 0; b < noiseBands; ++b)
        {
            float* peak = level[b];
            std::fill_n (peak, n, 0.0f);
            for (int c = 0; c < numChannels; ++c)
                runloops::raisePeaks (peak, runBands[b][c].data(), n);
        }

        // The six bands' recursions side by side in vectors of the form's width: each
        // lane does the float operations of its band alone, in the same order.
        constexpr int width = decltype (form)::floats;
        constexpr int vectors = (noiseBands + width - 1) / width;
        using Float = typename LaneVector<width>::Float;
        Float envelope[vectors], gain[vectors], lowest[vectors];
        for (int b = 0; b < vectors * width; ++b)
        {
            const bool used = b < noiseBands;
            envelope[b / width][b % width] = used ? bandEnvelope[(size_t) b] : 0.0f;
            gain[b / width][b % width] = used ? bandGain[(size_t) b] : 1.0f;
            lowest[b / width][b % width] = used ? bandMinGain[(size_t) b] : 1.0f;
        }
        Float attack, release, open, close, threshold, floorGain, one, smallest;
        broadcast (attack, noiseEnvAttack);
        broadcast (release, noiseEnvRelease);
        broadcast (open, noiseGainOpen);
        broadcast (close, noiseGainClose);
        broadcast (threshold, noiseThresholdLinear);
        broadcast (floorGain, noiseFloorGain);
        broadcast (one, 1.0f);
        broadcast (smallest, 1e-9f);
        for (int i = 0; i < n; ++i)
        {
            unrolled<vectors> ([&] (auto v) KAVO_KERNEL_LAMBDA {
                constexpr int first = decltype (v)::value * width;
                constexpr int bands = std::min (width, noiseBands - first);
                Float peak {};
                for (int l = 0; l < bands; ++l)
                    peak[l] = level[first + l][i];
                runloops::follow (envelope[v], peak, attack, release);

                // The stage's law: downward expansion, 1.5 dB of extra attenuation per dB under
                // the threshold; in linear terms the gain is (level / threshold)^1.5, down to the
                // floor. Written here, not as a function of its own: GCC schedules the wide
                // form's loop around such a function about 3 % slower.
                const Float ratio = (smallest < envelope[v] ? envelope[v] : smallest) / threshold;
                Float root;
                for (int l = 0; l < width; ++l)
                    root[l] = std::sqrt (ratio[l]);
                const Float expanded = ratio * root;
                const Float target = ratio < one ? (expanded < floorGain ? floorGain : expanded) : one;

                runloops::follow (gain[v], target, open, close);
                lowest[v] = gain[v] < lowest[v] ? gain[v] : lowest[v];
                for (int l = 0; l < bands; ++l)
                    level[first + l][i] = gain[v][l];
            });
            if (++noiseMeterCounter >= 256)
            {
                noiseMeterCounter = 0;
                for (int b = 0; b < noiseBands; ++b)
                {
                    bandMinDb[(size_t) b] = std::min (0.0f, toDb (lowest[b / width][b % width]));
                    noiseBandReductionDb[(size_t) b].exchange (bandMinDb[(size_t) b] * mixes[i]);
                }
                bandMinDb.fill (0.0f);
                for (auto& l : lowest)
                    l = one;
            }
        }
        for (int b = 0; b < noiseBands; ++b)
        {
            bandEnvelope[(size_t) b] = envelope[b / width][b % width];
            bandGain[(size_t) b] = gain[b / width][b % width];
            bandMinGain[(size_t) b] = lowest[b / width][b % width];
        }

        for (int c = 0; c < numChannels; ++c)
        {
            float wet[maxRun];
            std::fill_n (wet, n, 0.0f);
            for (int b = 0; b < noiseBands; ++b)
            {
                const float* band = runBands[b][c].data();
                for (int i = 0; i < n; ++i)
                    wet[i] += level[b][i] * band[i];
            }
            float* x = signal[c];
            for (int i = 0; i < n; ++i)
                x[i] += mixes[i] * (wet[i] - x[i]);
        }
    });
}

float Engine::rampNoiseMix (float mix) const
{
    // Up while the amount is above 0, else down: one comparison of the amount, not of the mix.
    return noiseAmount > 0.0f ? std::min (1.0f, mix + noiseMixStep) : std::max (0.0f, mix - noiseMixStep);
}

void Engine::processToneEq (float* const* signal, int numSamples)
{
    // Three filters in a chain wait on each other at every step, and vectors of
    // four lanes measured faster here than those of the wide form.
    Biquad* filters[3] = { &lowShelf, &presencePeak, &airShelf };
    if (numChannels == 2)
        runFilters<2, 3, BaselineForm::floats> (filters, signal, numSamples);
    else
        runFilters<1, 3, BaselineForm::floats> (filters, signal, numSamples);
}

// The envelope, the mean square and the average reduction are recursions and
// run sample by sample; the logarithms, the gains and the saturation between
// them run over the whole run in loops that vectorise.
void Engine::processDensity (float* const* signal, int numSamples)
{
    const float amount = clamp01 (block.densityAmount);
    if (amount <= 0.001f)
    {
        glueCurrentReductionDb = 0.0f;
        return;
    }
    if (numSamples < 1)
        return;

    float envelope[maxRun], meanSquare[maxRun], peakSquare[maxRun], reductionDb[maxRun];
    const float e = block.densityMeanSquareCoeff;
    for (int start = 0; start < numSamples; start += maxRun)
    {
        const int n = std::min (maxRun, numSamples - start);
        float* const x[2] = { signal[0] + start, signal[1] + start };

        // The peaks and the mean square's input first, over the run; then the two recursions side by side.
        float* const peaks = reductionDb; // scratch until the reductions
        runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA {
            std::fill_n (peaks, n, 0.0f);
            for (int c = 0; c < numChannels; ++c)
                runloops::raisePeaks (peaks, x[c], n);
            for (int i = 0; i < n; ++i)
            {
                peakSquare[i] = peaks[i] * peaks[i];
                meanSquare[i] = glueSquareTerm (peaks[i], e);
            }
        });
        const float attack = block.densityAttackCoeff, release = block.densityReleaseCoeff;
        const float ratio = block.densityRatio;
        const float slope = 1.0f - 1.0f / ratio;
        const float maxReductionDb = block.densityMaxReductionDb;
        float env = glueEnvelope, ms = glueMeanSquare;
        const auto followLevels = [&] (int i) KAVO_KERNEL_LAMBDA {
            runloops::follow (env, peaks[i], attack, release);
            ms = ms * e + meanSquare[i];
            envelope[i] = env;
            meanSquare[i] = ms;
        };
        const auto reduce = [&] (int first, int count) {
            runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA {
                for (int i = first; i < first + count; ++i)
                    reductionDb[i] =
                        kneeReductionDb (envelope[i], glueThresholdDb (meanSquare[i], amount), slope, maxReductionDb);
            });
        };

        // The average reduction is given back as make-up.
        float* const gain = envelope; // reused: each envelope value is read before its gain is written
        float average = glueAverageReduction;
        const auto averageReduction = [&] (int i) KAVO_KERNEL_LAMBDA {
            if (glueMeasures (peakSquare[i],
                              meanSquare[i])) // a branch: rarely taken the other way, and off the recursion
                average = glueAverageStep (average, reductionDb[i], e);
            gain[i] = average - reductionDb[i];
        };

        // The three recursions are serial each; the average's follows a piece behind.
        runloops::staggerRecursions<32> (n, followLevels, reduce, averageReduction);
        glueEnvelope = env;
        glueMeanSquare = ms;
        glueAverageReduction = average;
        glueCurrentReductionDb = reductionDb[n - 1];

        const float blend = block.densitySaturationMix;
        runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA {
            for (int i = 0; i < n; ++i)
                gain[i] = loopmath::fromDb (gain[i]);
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < n; ++i)
                {
                    x[c][i] = glueSaturate (x[c][i] * gain[i], ratio, blend);
                }
        });
    }
}

} // namespace kavofr
