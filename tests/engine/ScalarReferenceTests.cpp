// The stages whose kernels run side by side in vector lanes (the bell cascade, the
// noise crossover and its gains, the tone equaliser, density and the output stage),
// each in every vector form, against a plain scalar form written here from the
// stage's equations, one sample and one filter at a time. A lane-order or mask fault
// shared by every run length and both forms shows here as a difference far above
// float rounding.
#include "EngineSetup.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <string>
#include <tuple>
#include <vector>

namespace
{

constexpr double rate = 48000.0;

// Signals of this test are at most about 1 in magnitude: float rounding, and the
// loop forms of log10, 10^x and tanh that some stages use, stay far below this.
constexpr float tolerance = 2e-5f;

// A normalised biquad (a0 = 1) in transposed direct form II:
//   y = b0 x + s1,  s1' = b1 x - a1 y + s2,  s2' = b2 x - a2 y.
struct ReferenceBiquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1[2] {}, s2[2] {};

    // A filter record's coefficients and states (a bell slot's coefficients are its design's).
    template <typename Coefficients, typename States>
    static ReferenceBiquad of (const Coefficients& k, const States& f)
    {
        ReferenceBiquad r { k.b0, k.b1, k.b2, k.a1, k.a2, {}, {} };
        for (int c = 0; c < 2; ++c)
        {
            r.s1[c] = f.s1[c];
            r.s2[c] = f.s2[c];
        }
        return r;
    }

    template <typename Filter>
    static ReferenceBiquad of (const Filter& f)
    {
        return of (f, f);
    }

    float step (float x, int c)
    {
        const float y = b0 * x + s1[c];
        s1[c] = b1 * x - a1 * y + s2[c];
        s2[c] = b2 * x - a2 * y;
        return y;
    }
};

float follow (float value, float target, float rising, float falling)
{
    return target + (value - target) * (target > value ? rising : falling);
}

// A case: the vector form, the channels and the lengths of the runs the stage is driven in (taken in turn).
struct FormCase
{
    bool wide;
    int channels;
    std::vector<int> runLengths;
};

std::string formCaseName (const FormCase& c)
{
    std::string name = c.wide ? "Wide" : "Baseline";
    name += std::to_string (c.channels);
    name += "Channels";
    for (int n : c.runLengths)
    {
        name += '_';
        name += std::to_string (n);
    }
    return name;
}

const std::vector<FormCase> formCases = {
    { false, 1, { 1 } },         { false, 2, { 37, 256, 3 } }, { false, 1, { 256, 5, 100 } },  { true, 2, { 1 } },
    { true, 2, { 37, 256, 3 } }, { true, 1, { 256, 5, 100 } }, { true, 2, { 255, 8, 1, 64 } },
};

class ScalarReference : public ::testing::TestWithParam<FormCase>
{
protected:
    void SetUp() override
    {
        if (GetParam().wide && ! kavofr::cpuHasWideVectors())
            GTEST_SKIP() << "this CPU has no wide form";
    }

    std::unique_ptr<kavofr::Engine> engineFor (const kavofr::Params& p) const
    {
        auto e = testengine::preparedEngine (rate, p, GetParam().channels);
        e->wideVectors = GetParam().wide;
        return e;
    }

    std::vector<float> input[2] = { testsignals::whiteNoise (9000, 0.5f, 7), testsignals::whiteNoise (9000, 0.5f, 8) };

    // Drives run (first, count) over [from, to) in the case's run lengths, at most Engine::maxRun.
    template <typename Run>
    void inRuns (int from, int to, Run&& run)
    {
        const auto& lengths = GetParam().runLengths;
        for (int i = from, r = 0; i < to; ++r)
        {
            const int n = std::min ({ lengths[(size_t) r % lengths.size()], to - i, kavofr::Engine::maxRun });
            run (i, n);
            i += n;
        }
    }

    void expectNear (const std::vector<float> (&actual)[2], const std::vector<float> (&expected)[2]) const
    {
        for (int c = 0; c < GetParam().channels; ++c)
            for (size_t i = 0; i < actual[c].size(); ++i)
                ASSERT_NEAR (actual[c][i], expected[c][i], tolerance) << "channel " << c << ", sample " << i;
    }
};

//============================================================================== bell cascade
// A bell slot as the scalar form keeps it: the glide's state and one biquad.
struct ReferenceBell
{
    float freq = 1000.0f, q = 1.0f, gainDb = 0.0f;
    float tgtFreq = 1000.0f, tgtQ = 1.0f, tgtGainDb = 0.0f;
    bool active = false;
    ReferenceBiquad filter;
};

// The glide of one update (every 32 samples): the frequency geometrically, the width
// and the gain linearly, a bell at target 0 dB ending within 0.02 dB of it; then the
// peaking equaliser of the audio-EQ cookbook for the new values, in float.
void glide (ReferenceBell& b, float sampleRate)
{
    const float kSlow = 1.0f - std::exp (-32.0f / (0.02f * sampleRate));
    const float kFast = 1.0f - std::exp (-32.0f / (0.01f * sampleRate));
    const float logFreq = std::log (b.freq);
    b.freq = std::exp (logFreq + (std::log (b.tgtFreq) - logFreq) * kSlow);
    b.q += (b.tgtQ - b.q) * kSlow;
    b.gainDb += (b.tgtGainDb - b.gainDb) * kFast;
    if (b.tgtGainDb == 0.0f && std::abs (b.gainDb) < 0.02f)
    {
        b.active = false;
        b.gainDb = 0.0f;
        return;
    }
    const float f = b.freq < 20.0f ? 20.0f : std::min (b.freq, 0.45f * sampleRate);
    const float w = 6.2831855f * f / sampleRate;
    const float a = std::pow (10.0f, b.gainDb / 40.0f);
    const float alpha = std::sin (w) / (2.0f * b.q);
    const float a0 = 1.0f + alpha / a;
    b.filter.b0 = (1.0f + alpha * a) / a0;
    b.filter.b1 = -2.0f * std::cos (w) / a0;
    b.filter.b2 = (1.0f - alpha * a) / a0;
    b.filter.a1 = b.filter.b1;
    b.filter.a2 = (1.0f - alpha / a) / a0;
}

// Slots that the picker started take their start from the engine; every slot takes its targets.
void takePicks (std::array<ReferenceBell, kavofr::maxBells>& bank, const kavofr::Engine& e)
{
    for (int k = 0; k < kavofr::maxBells; ++k)
    {
        const auto& slot = e.bells[(size_t) k];
        auto& bell = bank[(size_t) k];
        if (! bell.active && slot.active)
        {
            bell.freq = slot.curFreq;
            bell.q = slot.curQ;
            bell.gainDb = slot.curGainDb;
            bell.filter = ReferenceBiquad::of (slot.design.value, slot);
            bell.active = true;
        }
        bell.tgtFreq = slot.tgtFreq;
        bell.tgtQ = slot.tgtQ;
        bell.tgtGainDb = slot.tgtGainDb;
    }
}

TEST_P (ScalarReference, BellCascadeFiltersAsItsBellsOneAfterAnother)
{
    auto e = engineFor (kavofr::Params {});
    std::array<ReferenceBell, kavofr::maxBells> bank {};
    int counter = e->bellUpdateCounter;
    std::vector<float> out[2] = { input[0], input[1] }, expected[2] = { input[0], input[1] };

    // The cut picked anew with these numbers of dips: slots start, glide, move and end.
    const int picks[] = { 16, 5, 0, 9, 16, 3 };
    constexpr int partLength = 1500;
    for (int part = 0; part < (int) std::size (picks); ++part)
    {
        std::fill (e->cutDb.begin(), e->cutDb.end(), 0.0f);
        for (int d = 0; d < picks[part]; ++d)
            e->cutDb[(size_t) (20 + 55 * d + 7 * part)] = -3.0f - (float) d;
        e->pickBells();
        takePicks (bank, *e);

        const int from = part * partLength, to = from + partLength;
        inRuns (from, to, [&] (int i, int n) {
            float* run[2] = { out[0].data() + i, out[1].data() + i };
            e->processBells (run, n);
        });
        for (int i = from; i < to; ++i)
        {
            // The update falls on the sample that brings the counter to 32, before it is filtered.
            if (++counter == 32)
            {
                counter = 0;
                for (auto& bell : bank)
                    if (bell.active)
                        glide (bell, e->sampleRate);
            }
            for (int c = 0; c < GetParam().channels; ++c)
                for (auto& bell : bank)
                    if (bell.active)
                        expected[c][(size_t) i] = bell.filter.step (expected[c][(size_t) i], c);
        }
    }

    expectNear (out, expected);
    for (int k = 0; k < kavofr::maxBells; ++k)
    {
        const auto& slot = e->bells[(size_t) k];
        ASSERT_EQ ((bool) slot.active, bank[(size_t) k].active) << "slot " << k;
        EXPECT_NEAR (slot.curGainDb, bank[(size_t) k].gainDb, 1e-5f) << "slot " << k;
        for (int c = 0; c < GetParam().channels; ++c)
            EXPECT_NEAR (slot.s1[c], bank[(size_t) k].filter.s1[c], tolerance) << "slot " << k;
    }
}

//============================================================================== noise stage
// The six bands of one sample: five crossovers of two Butterworth low-passes and two
// high-passes each, every band but the top two through the all-passes of the
// crossovers above it, so that the bands sum to the input's all-passed phase.
// The sections sit in the engine's crossover array as two low-passes per
// crossover, then two high-passes per crossover, then an all-pass per (band, crossover).
struct ReferenceSplit
{
    std::array<ReferenceBiquad, 45> sections;

    std::array<float, kavofr::noiseBands> bands (float x, int c)
    {
        std::array<float, kavofr::noiseBands> band {};
        float rest = x;
        for (int k = 0; k < kavofr::noiseBands - 1; ++k)
        {
            band[(size_t) k] = sections[(size_t) (2 * k + 1)].step (sections[(size_t) (2 * k)].step (rest, c), c);
            rest = sections[(size_t) (11 + 2 * k)].step (sections[(size_t) (10 + 2 * k)].step (rest, c), c);
        }
        band[kavofr::noiseBands - 1] = rest;
        for (int b = 0; b < kavofr::noiseBands - 2; ++b)
            for (int k = b + 1; k < kavofr::noiseBands - 1; ++k)
                band[(size_t) b] = sections[(size_t) (20 + 5 * b + k)].step (band[(size_t) b], c);
        return band;
    }
};

// The stage on one sample: each band's peak over the channels followed by its envelope, a
// downward expansion of 1.5 dB per dB under the threshold down to the floor, the gain
// following it, and the gained bands mixed in as the mix ramps in or out over 20 ms.
struct ReferenceNoise
{
    ReferenceSplit split;
    std::array<float, kavofr::noiseBands> envelope {}, gain {};
    float mix = 0.0f;
    bool idle = true;

    void run (const kavofr::Engine& e, float amount, float thresholdDb, float* x, int channels)
    {
        if (amount <= 0.0f && mix <= 0.0f)
        {
            idle = true;
            return;
        }
        if (idle)
        {
            for (size_t s = 0; s < split.sections.size(); ++s)
                split.sections[s] = ReferenceBiquad::of (e.crossover[s]);
            for (auto& section : split.sections)
                section.s1[0] = section.s1[1] = section.s2[0] = section.s2[1] = 0.0f;
            envelope.fill (0.0f);
            gain.fill (1.0f);
            idle = false;
        }
        const float step = 1.0f / (0.02f * e.sampleRate);
        mix = amount > 0.0f ? std::min (1.0f, mix + step) : std::max (0.0f, mix - step);
        const float threshold = std::pow (10.0f, thresholdDb / 20.0f);
        const float floorGain = std::pow (10.0f, -30.0f * amount / 20.0f);

        std::array<float, kavofr::noiseBands> bands[2] {};
        for (int c = 0; c < channels; ++c)
            bands[c] = split.bands (x[c], c);
        for (int b = 0; b < kavofr::noiseBands; ++b)
        {
            float peak = 0.0f;
            for (int c = 0; c < channels; ++c)
                peak = std::max (peak, std::abs (bands[c][(size_t) b]));
            envelope[(size_t) b] = follow (envelope[(size_t) b], peak, e.noiseEnvAttack, e.noiseEnvRelease);
            const float ratio = std::max (envelope[(size_t) b], 1e-9f) / threshold;
            const float target = ratio < 1.0f ? std::max (ratio * std::sqrt (ratio), floorGain) : 1.0f;
            gain[(size_t) b] = follow (gain[(size_t) b], target, e.noiseGainOpen, e.noiseGainClose);
        }
        for (int c = 0; c < channels; ++c)
        {
            float wet = 0.0f;
            for (int b = 0; b < kavofr::noiseBands; ++b)
                wet += gain[(size_t) b] * bands[c][(size_t) b];
            x[c] += mix * (wet - x[c]);
        }
    }
};

TEST_P (ScalarReference, NoiseStageSplitsGatesAndMixesItsBandsAsTheirEquationsSay)
{
    auto e = engineFor (testengine::neutralParams());
    ReferenceNoise reference;
    std::vector<float> out[2] = { input[0], input[1] }, expected[2] = { input[0], input[1] };
    for (auto& channel : out)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] *= (i / 700) % 2 == 0 ? 0.1f : 0.002f; // bands above and below the threshold
    expected[0] = out[0];
    expected[1] = out[1];

    // Working, then fading out and idle, then working again from a restart.
    const struct
    {
        int from, to;
        float amount, thresholdDb;
    } parts[] = { { 0, 4000, 1.0f, -40.0f }, { 4000, 6000, 0.0f, -40.0f }, { 6000, 9000, 0.6f, -30.0f } };
    for (const auto& part : parts)
    {
        e->noiseAmount = part.amount;
        e->noiseThreshold = part.thresholdDb;
        inRuns (part.from, part.to, [&] (int i, int n) {
            float* run[2] = { out[0].data() + i, out[1].data() + i };
            e->processNoise (run, n);
        });
        for (int i = part.from; i < part.to; ++i)
        {
            float x[2] = { expected[0][(size_t) i], expected[1][(size_t) i] };
            reference.run (*e, part.amount, part.thresholdDb, x, GetParam().channels);
            expected[0][(size_t) i] = x[0];
            expected[1][(size_t) i] = x[1];
        }
    }

    expectNear (out, expected);
    for (int b = 0; b < kavofr::noiseBands; ++b)
    {
        EXPECT_NEAR (e->bandEnvelope[(size_t) b], reference.envelope[(size_t) b], tolerance) << "band " << b;
        EXPECT_NEAR (e->bandGain[(size_t) b], reference.gain[(size_t) b], tolerance) << "band " << b;
    }
}

//============================================================================== tone equaliser
TEST_P (ScalarReference, ToneEqualiserIsItsThreeFiltersInSeries)
{
    kavofr::Params p;
    p.lift = 1.0f;
    p.lowTighten = -6.0f;
    p.presence = 8.0f;
    p.air = -3.0f;
    auto e = engineFor (p);
    ReferenceBiquad filters[3] = { ReferenceBiquad::of (e->lowShelf), ReferenceBiquad::of (e->presencePeak),
                                   ReferenceBiquad::of (e->airShelf) };
    std::vector<float> out[2] = { input[0], input[1] }, expected[2] = { input[0], input[1] };

    inRuns (0, (int) input[0].size(), [&] (int i, int n) {
        float* run[2] = { out[0].data() + i, out[1].data() + i };
        e->processToneEq (run, n);
    });
    for (int c = 0; c < GetParam().channels; ++c)
        for (auto& x : expected[c])
            for (auto& f : filters)
                x = f.step (x, c);

    expectNear (out, expected);
    EXPECT_NEAR (e->airShelf.s1[0], filters[2].s1[0], tolerance);
    EXPECT_NEAR (e->lowShelf.s2[GetParam().channels - 1], filters[0].s2[GetParam().channels - 1], tolerance);
}

//============================================================================== density
// The glue on one sample: the peak over the channels followed by its envelope, its
// mean square as the threshold's long-term level, an 8 dB soft knee, the reduction
// capped, its average outside pauses given back as make-up, then the tanh saturation
// blended in; the logarithms, the power and tanh are the standard library's.
struct ReferenceDensity
{
    float envelope = 0.0f, meanSquare = 0.0f, average = 0.0f, reductionDb = 0.0f;

    void run (const kavofr::BlockValues& block, float* x, int channels)
    {
        const float amount = std::clamp (block.densityAmount, 0.0f, 1.0f);
        const float e = block.densityMeanSquareCoeff, ratio = block.densityRatio;
        const float slope = 1.0f - 1.0f / ratio;
        float peak = 0.0f;
        for (int c = 0; c < channels; ++c)
            peak = std::max (peak, std::abs (x[c]));
        envelope = follow (envelope, peak, block.densityAttackCoeff, block.densityReleaseCoeff);
        meanSquare = meanSquare * e + (1.0f - e) * peak * peak;

        const float thresholdDb = std::max (10.0f * std::log10 (meanSquare + 1e-12f) + 4.0f - 4.0f * amount, -60.0f);
        const float overDb = 20.0f * std::log10 (std::max (envelope, 1e-9f)) - thresholdDb;
        const float reduction = overDb > 4.0f    ? overDb * slope
                                : overDb > -4.0f ? slope * (overDb + 4.0f) * (overDb + 4.0f) / 16.0f
                                                 : 0.0f;
        reductionDb = std::min (reduction, block.densityMaxReductionDb);
        if (peak * peak > 0.1f * meanSquare)
            average = average * e + (1.0f - e) * reductionDb;
        const float gain = std::pow (10.0f, (average - reductionDb) / 20.0f);
        for (int c = 0; c < channels; ++c)
        {
            const float y = x[c] * gain;
            x[c] = y + block.densitySaturationMix * (std::tanh (ratio * y) / ratio - y);
        }
    }
};

TEST_P (ScalarReference, DensityCompressesAndSaturatesAsItsLawSays)
{
    kavofr::Params p;
    p.lift = 1.0f;
    p.density = 1.0f;
    auto e = engineFor (p);
    ASSERT_GT (e->block.densityAmount, 0.001f) << "the stage must work";
    ReferenceDensity reference;
    std::vector<float> out[2] = { input[0], input[1] }, expected[2];
    // A tone swelling and fading around the threshold the settled mean square gives it
    // (through the knee and either side), then loud bursts and pauses: the glue moves,
    // the make-up holds in the pauses, the saturation bites.
    const int swell = 6000;
    e->glueMeanSquare = reference.meanSquare = 0.125f;
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < out[c].size(); ++i)
        {
            const float t = (float) i / (float) rate;
            if ((int) i < swell)
                out[c][i] = 0.5f * (1.0f + 0.6f * std::sin (6.2831853f * 3.0f * t))
                            * std::sin (6.2831853f * 220.0f * t + (float) c);
            else
                out[c][i] *= (i / 1200) % 2 == 0 ? 1.8f : 0.01f;
        }
    expected[0] = out[0];
    expected[1] = out[1];

    inRuns (0, (int) input[0].size(), [&] (int i, int n) {
        float* run[2] = { out[0].data() + i, out[1].data() + i };
        e->processDensity (run, n);
    });
    for (size_t i = 0; i < expected[0].size(); ++i)
    {
        float x[2] = { expected[0][i], expected[1][i] };
        reference.run (e->block, x, GetParam().channels);
        expected[0][i] = x[0];
        expected[1][i] = x[1];
    }

    expectNear (out, expected);
    EXPECT_NEAR (e->glueAverageReduction, reference.average, 1e-4f);
    EXPECT_NEAR (e->glueCurrentReductionDb, reference.reductionDb, 1e-4f);
}

//============================================================================== output stage
// The output stage on one sample: the output gain; the ceiling gain that brings the
// loudest channel to the ceiling, its minimum over the look-ahead in full quality
// (where the signal waits for it) and the instantaneous one in zero latency, reached
// at once downwards and released upwards; the clip at the ceiling; the two mean
// squares and the level-match gain gliding to their ratio's root; the clip at full
// scale; the fade to the delta (at the output gain, as late as the signal, clipped at
// the ceiling) and the bypass fade to the dry signal, both ramps of 20 ms.
struct ReferenceOutput
{
    int channels = 2;
    bool fullQuality = false;
    float gain = 1.0f, outputSquare = 0.0f, inputSquare = 0.0f, matchGain = 1.0f, bypass = 0.0f, deltaMix = 0.0f;
    std::deque<float> ceilingGains;    // the last lookahead + 1 instantaneous gains
    std::deque<float> delayed[2];      // the last lookahead samples
    std::deque<float> delayedDelta[2]; // the same for the delta, while it is heard
    int lookahead = 0;

    explicit ReferenceOutput (const kavofr::Engine& e)
        : channels (e.numChannels), fullQuality (! e.lastLowLatency), gain (e.limiterGain),
          outputSquare (e.outputMeanSquare), inputSquare (e.inputMeanSquare), matchGain (e.levelMatchGain),
          bypass (e.bypassMix), lookahead (e.limiterLookahead)
    {
        for (auto* lines : { delayed, delayedDelta })
            for (int c = 0; c < 2; ++c)
                lines[c].assign ((size_t) lookahead, 0.0f);
    }

    void run (const kavofr::Engine& e, float* x, const float* dry, const float* delta, float outputGain,
              float inputPower, float* out)
    {
        const auto& b = e.block;
        const float ceiling = b.ceilingLinear;
        float instant = 1.0f;
        for (int c = 0; c < channels; ++c)
        {
            x[c] = std::isfinite (x[c] * outputGain) ? x[c] * outputGain : 0.0f;
            if (std::abs (x[c]) > ceiling)
                instant = std::min (instant, ceiling / std::abs (x[c]));
        }
        ceilingGains.push_back (instant);
        if ((int) ceilingGains.size() > lookahead + 1)
            ceilingGains.pop_front();
        const float target = fullQuality ? *std::min_element (ceilingGains.begin(), ceilingGains.end()) : instant;
        gain = target < gain ? target : target + (gain - target) * b.limiterRelease;

        float y[2] {}, squares = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            float source = x[c];
            if (fullQuality)
            {
                delayed[c].push_back (x[c]);
                source = delayed[c].front();
                delayed[c].pop_front();
            }
            y[c] = std::clamp (source * gain, -ceiling, ceiling);
            squares += y[c] * y[c];
        }
        const float p = b.powerSmoothing, q = 1.0f - p;
        outputSquare = outputSquare * p + q * squares * (channels == 2 ? 0.5f : 1.0f);
        inputSquare = inputSquare * p + inputPower;

        const float ratio = std::clamp (std::sqrt (inputSquare / outputSquare), 0.015848929f, 1.9952624f);
        const float matchTarget = e.params.levelMatch && outputSquare > 1e-9f ? ratio : 1.0f;
        const float matched = matchGain * b.gainSmoothing + matchTarget * (1.0f - b.gainSmoothing);
        matchGain = matched == matchGain ? matchTarget : matched;
        const auto ramp = [&] (float mix, float target) {
            return mix < target ? std::min (target, mix + b.bypassStep) : std::max (target, mix - b.bypassStep);
        };
        bypass = ramp (bypass, b.bypassTarget);
        const bool heard = b.deltaTarget > 0.0f || deltaMix > 0.0f;
        deltaMix = ramp (deltaMix, b.deltaTarget);

        for (int c = 0; c < channels; ++c)
        {
            float removed = delta[c] * outputGain;
            if (fullQuality && heard)
            {
                delayedDelta[c].push_back (removed);
                removed = delayedDelta[c].front();
                delayedDelta[c].pop_front();
            }
            removed = std::clamp (removed, -ceiling, ceiling);
            const float processed = std::clamp (y[c] * matchGain, -1.0f, 1.0f);
            const float wet = processed * (1.0f - deltaMix) + removed * deltaMix;
            out[c] = (dry[c] - wet) * bypass + wet;
        }
    }
};

TEST_P (ScalarReference, OutputStageLimitsMatchesFadesAndBypassesAsItsEquationsSay)
{
    for (const bool lowLatency : { true, false })
    {
        SCOPED_TRACE (lowLatency ? "zero latency" : "full quality");
        kavofr::Params p;
        p.lowLatency = lowLatency;
        p.ceiling = -6.0f;
        p.levelMatch = true;
        auto e = engineFor (p);
        ReferenceOutput reference (*e);
        const int length = (int) input[0].size();
        std::vector<float> wet[2] = { input[0], input[1] };
        for (auto& channel : wet)
            for (size_t i = 0; i < channel.size(); ++i)
                channel[i] *= (i / 900) % 3 == 0 ? 3.0f : 0.3f; // well over the ceiling, then under it
        const std::vector<float> dry[2] = { testsignals::whiteNoise (length, 0.3f, 11),
                                            testsignals::whiteNoise (length, 0.3f, 12) };
        // What the cut removed (process() forms it), at times over the ceiling after the output gain.
        const std::vector<float> delta[2] = { testsignals::whiteNoise (length, 0.4f, 13),
                                              testsignals::whiteNoise (length, 0.4f, 14) };
        std::vector<float> outputGain ((size_t) length), inputPower ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            outputGain[(size_t) i] = 0.5f + 1.5f * (float) i / (float) length;
            inputPower[(size_t) i] = 1e-5f * (dry[0][(size_t) i] * dry[0][(size_t) i] + 0.1f);
        }
        std::vector<float> out[2] = { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
        std::vector<float> expected[2] = { out[0], out[1] };

        // Bypassed for a while, and later listening to the delta for a while: both ramps run both ways.
        for (const auto& [from, to, bypassed, listening] : { std::tuple { 0, 3000, false, false },
                                                             { 3000, 3600, true, false },
                                                             { 3600, 5000, false, false },
                                                             { 5000, 7000, false, true },
                                                             { 7000, length, false, false } })
        {
            p.bypass = bypassed;
            p.delta = listening;
            testengine::applySettings (*e, p);
            e->wideVectors = GetParam().wide;
            inRuns (from, to, [&] (int i, int n) {
                float runWet[2][kavofr::Engine::maxRun];
                for (int c = 0; c < 2; ++c)
                    std::copy_n (wet[c].begin() + i, n, runWet[c]);
                float* signal[2] = { runWet[0], runWet[1] };
                const float* drySignal[2] = { dry[0].data() + i, dry[1].data() + i };
                float* channels[2] = { out[0].data(), out[1].data() };
                for (int c = 0; c < 2; ++c)
                    std::copy_n (delta[c].begin() + i, n, e->runDelta[c].begin());
                e->processOutput (signal, drySignal, outputGain.data() + i, inputPower.data() + i, channels, i, n);
            });
            for (int i = from; i < to; ++i)
            {
                float x[2] = { wet[0][(size_t) i], wet[1][(size_t) i] }, y[2] {};
                const float drySample[2] = { dry[0][(size_t) i], dry[1][(size_t) i] };
                const float deltaSample[2] = { delta[0][(size_t) i], delta[1][(size_t) i] };
                reference.run (*e, x, drySample, deltaSample, outputGain[(size_t) i], inputPower[(size_t) i], y);
                expected[0][(size_t) i] = y[0];
                expected[1][(size_t) i] = y[1];
            }
        }

        expectNear (out, expected);
        EXPECT_NEAR (e->limiterGain, reference.gain, tolerance);
        EXPECT_NEAR (e->levelMatchGain, reference.matchGain, tolerance);
        EXPECT_LT (reference.gain, 0.5f) << "the limiter must have worked";
    }
}

INSTANTIATE_TEST_SUITE_P (Forms, ScalarReference, ::testing::ValuesIn (formCases),
                          [] (const auto& info) { return formCaseName (info.param); });

} // namespace
