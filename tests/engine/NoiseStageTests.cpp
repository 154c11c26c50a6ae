/*
 * Drives the engine's noise stage on its own and checks both the signal it returns and the state
 * it leaves in the engine. Most tests feed it sample by sample through one helper, which sets
 * amount and threshold first; the run test also calls the stage on blocks and compares the two.
 * Filters, envelopes and the mix carry over between calls on one engine, so several tests use a
 * first pass to bring the stage into a known state before the pass they measure.
 */
#include "CaseNames.h"
#include "Signals.h"
#include "EngineSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{

using testengine::neutralParams;
using testengine::preparedEngine;

constexpr double rate = 48000.0;

// Runs the noise stage alone on a mono signal, in place.
void runNoiseStage (kavofr::Engine& engine, std::vector<float>& signal, float amount, float thresholdDb)
{
    engine.noiseAmount = amount;
    engine.noiseThreshold = thresholdDb;
    for (auto& s : signal)
    {
        // The stage takes a pointer to two channels; the right one is fed silence and its result
        // dropped.
        float x[2] = { s, 0.0f };
        testengine::processSample (engine, &kavofr::Engine::processNoise, x);
        s = x[0];
    }
}

float toDb (float linear) { return 20.0f * std::log10 (linear); }

TEST (NoiseStage, AmountZeroPassesTheInputBitIdenticalWithin20ms)
{
    auto engine = preparedEngine (rate, neutralParams());
    // This pass gets the stage working, so that the next one starts with the mix open and has
    // something to fade out.
    auto active = testsignals::whiteNoise (9600, 0.01f);
    runNoiseStage (*engine, active, 1.0f, -20.0f);

    const auto input = testsignals::whiteNoise (4800, 0.01f, 2);
    auto output = input;
    runNoiseStage (*engine, output, 0.0f, -20.0f);
    EXPECT_NE (output[0], input[0]) << "the stage was reducing";
    // 0.02 s at 48 kHz is 960 samples. From there on the output must equal the input exactly,
    // which a sum of filtered bands would not give even with their gains at 1.
    const size_t ramp = (size_t) (0.02 * rate);
    EXPECT_TRUE (std::equal (output.begin() + (long) ramp, output.end(), input.begin() + (long) ramp));
    EXPECT_EQ (engine->noiseIdle, 1);
    for (const auto& meter : engine->noiseBandReductionDb)
        EXPECT_EQ (meter.load(), 0.0f);
}

class NoiseCrossover : public ::testing::TestWithParam<double>
{
};

TEST_P (NoiseCrossover, BandsAddUpToAnAllPass)
{
    const double sr = GetParam();
    auto engine = preparedEngine (sr, neutralParams());
    const size_t length = (size_t) (0.5 * sr);
    std::vector<float> response (length, 0.0f);
    // 30 ms of silence outlasts the 20 ms mix ramp without putting any signal into the filters.
    // Sent before the mix is open, the impulse would be measured partly through the fade.
    std::vector<float> settle ((size_t) (0.03 * sr), 0.0f);
    runNoiseStage (*engine, settle, 1.0f, -400.0f); // mix fully open, nothing under the threshold
    response[0] = 1.0f;
    runNoiseStage (*engine, response, 1.0f, -400.0f);

    double worstDb = 0.0;
    // Evaluates the Fourier sum of the impulse response directly at each frequency, in steps of 5
    // percent. An all-pass has gain 1 throughout, so the largest distance from 0 dB is the error;
    // phase is not looked at.
    for (double hz = 20.0; hz < 0.45 * sr; hz *= 1.05)
    {
        std::complex<double> h;
        const auto step = std::polar (1.0, -2.0 * M_PI * hz / sr);
        auto z = std::complex<double> (1.0);
        for (float v : response)
        {
            h += (double) v * z;
            // Turning z by one fixed step per sample gives e^(-2 pi i hz n / sr) at sample n
            // without a new sine and cosine each time.
            z *= step;
        }
        worstDb = std::max (worstDb, std::abs (20.0 * std::log10 (std::abs (h))));
    }
    EXPECT_LT (worstDb, 0.02);
}

INSTANTIATE_TEST_SUITE_P (Rates, NoiseCrossover, ::testing::Values (44100.0, 48000.0, 192000.0), testnames::Printed());

struct CrossoverLimitCase
{
    double sampleRate;
    int crossoverIndex;
    double expectedHz;
};

void PrintTo (const CrossoverLimitCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz crossover " << c.crossoverIndex;
}

class CrossoverFrequency : public ::testing::TestWithParam<CrossoverLimitCase>
{
};

TEST_P (CrossoverFrequency, IsLimitedToFortyPercentOfTheRate)
{
    const auto c = GetParam();
    auto engine = preparedEngine (c.sampleRate, neutralParams());
    // The sections lie in pairs, one pair per crossover, with the low-pass at the even index:
    // crossover 4 is read from element 8.
    const auto& lowPass = engine->crossover[(size_t) (2 * c.crossoverIndex)];
    // A Butterworth section is 3 dB down at its corner.
    EXPECT_NEAR (testengine::magnitudeDb (lowPass, c.expectedHz, c.sampleRate), -3.0103, 0.01);
}

// At 22050 Hz the limit is 0.4 * 22050 = 8820 Hz, so the top crossover stays at 5500 Hz; at 12000
// Hz it is 4800 Hz and pulls the corner down.
INSTANTIATE_TEST_SUITE_P (Rates, CrossoverFrequency,
                          ::testing::Values (CrossoverLimitCase { 48000.0, 0, 120.0 },
                                             CrossoverLimitCase { 22050.0, 4, 5500.0 },
                                             CrossoverLimitCase { 12000.0, 4, 4800.0 }),
                          testnames::Printed());

struct ExpansionCase
{
    float depthUnderDb;
    float amount;
    float expectedGainDb;
};

void PrintTo (const ExpansionCase& c, std::ostream* os) { *os << c.depthUnderDb << " dB under amount " << c.amount; }

class NoiseExpansion : public ::testing::TestWithParam<ExpansionCase>
{
};

TEST_P (NoiseExpansion, BandUnderTheThresholdGetsOneAndAHalfDbPerDbDownToTheFloor)
{
    const auto c = GetParam();
    constexpr size_t band = 2; // 350-900 Hz
    // Two seconds give the envelope and the gain time to settle, since only their final values are
    // read.
    const auto tone = testsignals::sine ((int) (2 * rate), 600.0f, (float) rate, 0.01f);

    // The band's envelope level, measured without expansion.
    auto probe = preparedEngine (rate, neutralParams());
    auto measured = tone;
    runNoiseStage (*probe, measured, 1.0f, -400.0f);
    // Taking the level from the stage's own envelope spares the test from knowing how the filters
    // and the detector scale a tone of amplitude 0.01.
    const float levelDb = toDb (probe->bandEnvelope[band]);

    auto engine = preparedEngine (rate, neutralParams());
    auto signal = tone;
    // A threshold of the measured level plus 20 puts the band 20 dB under it, and 1.5 * 20 gives
    // the expected -30 dB.
    runNoiseStage (*engine, signal, c.amount, levelDb + c.depthUnderDb);
    EXPECT_NEAR (toDb (engine->bandGain[band]), c.expectedGainDb, 0.3f);
    EXPECT_NEAR (engine->noiseBandReductionDb[band].load(), c.expectedGainDb, 0.3f) << "the published meter";
    EXPECT_NEAR (toDb (engine->bandGain[5]), -30.0f * c.amount, 0.01f) << "the silent top band sits on the floor";
}

// 10 dB under gives 1.5 * 10 = 15 dB of reduction, short of the -30 dB floor at amount 1. Amount
// 0.5 raises the floor to -15 dB, which is where 20 dB under ends up.
INSTANTIATE_TEST_SUITE_P (Depths, NoiseExpansion,
                          ::testing::Values (ExpansionCase { 20.0f, 1.0f, -30.0f },
                                             ExpansionCase { 10.0f, 1.0f, -15.0f },
                                             ExpansionCase { 20.0f, 0.5f, -15.0f }),
                          testnames::Printed());

class NoiseRuns : public ::testing::TestWithParam<testengine::RunCase>
{
};

// The stage over a run of samples at once must give, bit for bit, what it gives
// sample by sample: through its start, its work, its fade-out and its idle state.
TEST_P (NoiseRuns, RunOfSamplesMatchesSampleBySample)
{
    const auto [channels, runLength] = GetParam();
    auto bySample = preparedEngine (rate, neutralParams(), channels);
    auto byRun = preparedEngine (rate, neutralParams(), channels);
    std::vector<float> signal[2] = { testsignals::whiteNoise (8000, 0.02f, 3),
                                     testsignals::whiteNoise (8000, 0.02f, 4) };
    std::vector<float> outSample[2] = { signal[0], signal[1] }, outRun[2] = { signal[0], signal[1] };

    // Amount 1 for the first half, then 0: the mix fades out within 20 ms and the stage idles.
    const int half = 4000;
    for (int part = 0; part < 2; ++part)
    {
        // Both engines must get the new amount before either goes on, or the two would start the
        // fade from different settings.
        for (auto* e : { bySample.get(), byRun.get() })
        {
            e->noiseAmount = part == 0 ? 1.0f : 0.0f;
            e->noiseThreshold = -30.0f;
        }
        for (int i = part * half; i < (part + 1) * half; ++i)
        {
            float x[2] = { outSample[0][(size_t) i], outSample[1][(size_t) i] };
            testengine::processSample (*bySample, &kavofr::Engine::processNoise, x);
            outSample[0][(size_t) i] = x[0];
            outSample[1][(size_t) i] = x[1];
        }
        for (int i = part * half; i < (part + 1) * half; i += runLength)
        {
            float* run[2] = { outRun[0].data() + i, outRun[1].data() + i };
            // The last run of each half is cut short so that none crosses the change of amount:
            // with runs of 7, 571 of them cover 3997 samples and the last takes 3.
            byRun->processNoise (run, std::min (runLength, (part + 1) * half - i));
        }
    }

    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < signal[0].size(); ++i)
            ASSERT_EQ (outRun[c][i], outSample[c][i]) << "channel " << c << ", sample " << i;
    // The second half lasts 4000 samples, about 83 ms, well past the 20 ms fade, so both engines
    // must have gone idle by now.
    EXPECT_EQ (byRun->noiseIdle, 1);
    EXPECT_EQ (byRun->noiseIdle, bySample->noiseIdle);
    // An idle stage passes its input through, so equal output no longer proves equal state. A
    // difference left here would be heard only once the stage starts again.
    for (int b = 0; b < kavofr::noiseBands; ++b)
        EXPECT_EQ (byRun->bandEnvelope[(size_t) b], bySample->bandEnvelope[(size_t) b]) << "band " << b;
    for (size_t k = 0; k < byRun->crossover.size(); ++k)
        EXPECT_EQ (byRun->crossover[k].s1[0], bySample->crossover[k].s1[0]) << "section " << k;
}

INSTANTIATE_TEST_SUITE_P (Runs, NoiseRuns,
                          ::testing::Values (testengine::RunCase { 2, 1 }, testengine::RunCase { 2, 7 },
                                             testengine::RunCase { 2, 256 }, testengine::RunCase { 1, 100 }),
                          [] (const auto& info) { return testengine::runCaseName (info.param); });

} // namespace
