#include "CaseNames.h"
#include "EngineSetup.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using Stereo = std::vector<std::vector<float>>;

Stereo stereoNoise (int numSamples)
{
    return { testsignals::whiteNoise (numSamples, 0.5f, 3), testsignals::whiteNoise (numSamples, 0.5f, 4) };
}

// Feeds the signal through the STFT stage alone, one sample at a time.
Stereo runStft (kavofr::Engine& engine, const Stereo& input)
{
    Stereo output (input.size(), std::vector<float> (input[0].size()));
    for (size_t i = 0; i < input[0].size(); ++i)
    {
        float x[2] { input[0][i], input.size() > 1 ? input[1][i] : 0.0f };
        engine.stftSample (x);
        for (size_t c = 0; c < input.size(); ++c)
            output[c][i] = x[c];
    }
    return output;
}

// Output at t equals the input at t - delay; before the delay it is (nearly) silent.
void expectDelayedCopy (const Stereo& input, const Stereo& output, int delay, float tolerance)
{
    for (size_t c = 0; c < input.size(); ++c)
        for (size_t t = 0; t < input[c].size(); ++t)
        {
            const float expected = t < (size_t) delay ? 0.0f : input[c][t - (size_t) delay];
            ASSERT_NEAR (output[c][t], expected, tolerance) << "channel " << c << ", sample " << t;
        }
}

// With no cut (lift 0), the full-quality path is an exact delay line.
std::unique_ptr<kavofr::Engine> uncutEngine (double sampleRate, bool lowLatency, int numChannels = 2)
{
    kavofr::Params p;
    p.lowLatency = lowLatency;
    p.lift = 0.0f;
    return testengine::preparedEngine (sampleRate, p, numChannels);
}

class StftAtRate : public ::testing::TestWithParam<double>
{
};

TEST_P (StftAtRate, FullQualityReproducesTheInputDelayedByTheFrameSize)
{
    auto engine = uncutEngine (GetParam(), false);
    const int n = engine->fftSize;
    const auto input = stereoNoise (4 * n);
    expectDelayedCopy (input, runStft (*engine, input), n, 2e-6f);
}

INSTANTIATE_TEST_SUITE_P (Rates, StftAtRate, ::testing::Values (48000.0, 96000.0, 192000.0), testnames::Printed());

TEST (Stft, ZeroLatencyModePassesSamplesUnchanged)
{
    auto engine = testengine::preparedEngine (48000.0, true);
    const auto input = stereoNoise (3 * engine->fftSize);
    const auto output = runStft (*engine, input);
    EXPECT_EQ (output, input);
    EXPECT_GT (engine->spectrumDb[100], -120.0f) << "the analysis still runs";
}

TEST (Stft, ModeSwitchRestartsTheDelayFromSilence)
{
    auto engine = uncutEngine (48000.0, true);
    const int n = engine->fftSize;
    runStft (*engine, stereoNoise (n + 300)); // leaves the hop position mid-hop

    auto p = engine->params;
    p.lowLatency = false;
    testengine::applySettings (*engine, p);
    EXPECT_EQ (engine->hopPos, 0);
    EXPECT_EQ (engine->inputWritePos, 0);

    const auto input = stereoNoise (3 * n);
    expectDelayedCopy (input, runStft (*engine, input), n, 2e-6f);
}

TEST (Stft, SilenceAnalysesToTheFloor)
{
    auto engine = testengine::preparedEngine();
    runStft (*engine, Stereo (2, std::vector<float> ((size_t) engine->hopSize)));
    for (float db : engine->spectrumDb)
        ASSERT_FLOAT_EQ (db, -200.0f);
}

TEST (Stft, MonoLayoutLeavesTheSecondChannelAlone)
{
    auto engine = uncutEngine (48000.0, false, 1);
    float x[2] {};
    for (int i = 0; i < 3 * engine->fftSize; ++i)
    {
        x[0] = 0.25f;
        x[1] = 123.0f;
        engine->stftSample (x);
    }
    EXPECT_EQ (x[1], 123.0f);
    EXPECT_NEAR (x[0], 0.25f, 1e-6f);
}

// The ring moved a run at a time, hops inside runs of any length included, gives the
// bits of the ring fed sample by sample: the output, what the delta tap subtracts
// from (the oldest sample in full quality) and the analysis.
class StftRuns : public ::testing::TestWithParam<bool>
{
};

TEST_P (StftRuns, RunsGiveTheBitsOfSingleSamples)
{
    const bool lowLatency = GetParam();
    auto bySample = testengine::preparedEngine (48000.0, lowLatency);
    auto byRun = testengine::preparedEngine (48000.0, lowLatency);
    const auto input = stereoNoise (3 * bySample->fftSize + 100);
    const size_t length = input[0].size();

    Stereo expected = input, expectedBefore (2, std::vector<float> (length));
    for (size_t i = 0; i < length; ++i)
    {
        float x[2] = { input[0][i], input[1][i] };
        for (int c = 0; c < 2; ++c)
            expectedBefore[(size_t) c][i] =
                lowLatency ? x[c] : bySample->inputRing[c][(size_t) bySample->inputWritePos];
        bySample->stftSample (x);
        expected[0][i] = x[0];
        expected[1][i] = x[1];
    }

    Stereo output = input, before (2, std::vector<float> (length));
    const int runLengths[] = { 1, 37, 511, 512, 5, 1024, 300 };
    for (size_t i = 0, r = 0; i < length; ++r)
    {
        const int n = std::min (runLengths[r % std::size (runLengths)], (int) (length - i));
        float* signal[2] = { output[0].data() + i, output[1].data() + i };
        float* beforeCut[2] = { before[0].data() + i, before[1].data() + i };
        byRun->stftRun (signal, beforeCut, n);
        i += (size_t) n;
    }

    EXPECT_EQ (output, expected);
    EXPECT_EQ (before, expectedBefore);
    EXPECT_EQ (byRun->spectrumDb, bySample->spectrumDb);
    EXPECT_EQ (byRun->hopPos, bySample->hopPos);
}

INSTANTIATE_TEST_SUITE_P (Modes, StftRuns, ::testing::Values (true, false),
                          [] (const auto& info) { return testnames::latencyName (info.param); });

// Whole-engine runs in blocks of different sizes; all stages other than the
// resonance cut are set neutral.
std::vector<float> renderInBlocks (int blockSize, const std::vector<float>& input)
{
    auto engine = std::make_unique<kavofr::Engine>();
    auto& p = engine->params;
    p.lowLatency = false;
    p.lift = 1.0f;
    p.resDepth = 18.0f;
    testengine::neutraliseTone (p);
    engine->prepare (48000.0, 1);

    std::vector<float> buffer = input;
    for (size_t start = 0; start < buffer.size(); start += (size_t) blockSize)
    {
        float* channels[2] = { buffer.data() + start, nullptr };
        engine->process (channels, (int) std::min ((size_t) blockSize, buffer.size() - start));
    }
    return buffer;
}

class StftBlockSplit : public ::testing::TestWithParam<int>
{
};

TEST_P (StftBlockSplit, BlockBoundariesInsideAHopChangeNothing)
{
    const auto input = testsignals::noiseWithResonance (48000, 48000.0f, 2000.0f, 12.0f, 8.0f, 0.2f);
    const auto reference = renderInBlocks (4096, input);
    const auto split = renderInBlocks (GetParam(), input);
    for (size_t t = 0; t < input.size(); ++t)
        ASSERT_NEAR (split[t], reference[t], 1e-6f) << "sample " << t;
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, StftBlockSplit, ::testing::Values (1, 100, 512, 777), testnames::Printed());

} // namespace
