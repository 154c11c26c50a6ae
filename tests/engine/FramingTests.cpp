/*
 * Checks the engine's STFT stage from single samples up to whole renders. The first tests push
 * audio through stftSample() or stftRun() and compare it with a delayed or unchanged copy, which
 * covers the input ring, the hop counter and the overlap-add together. The hop tests fill the ring
 * by hand and call analyseFrame() and then resynthesise(), against a reference that transforms
 * each channel alone. The last test renders through process() and shows that the host's block size
 * does not matter.
 */
#include "CaseNames.h"
#include "EngineSetup.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using Stereo = std::vector<std::vector<float>>;

// The channels get different seeds, so a swap or a leak between them shows up as a mismatch.
Stereo stereoNoise (int numSamples)
{
    return { testsignals::whiteNoise (numSamples, 0.5f, 3), testsignals::whiteNoise (numSamples, 0.5f, 4) };
}

// Feeds the signal through the STFT stage alone, one sample at a time.
Stereo runStft (kavofr::Engine& engine, const Stereo& input)
{
    // stftSample() replaces x in place, so x holds the output after the call. The engine keeps its
    // ring and hop position between calls: a second run continues where the first one stopped.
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
    // With a delay of 2048, output 2047 is held to zero and output 2048 to input 0. ASSERT ends
    // the check at the first bad sample, which keeps a broken delay from printing thousands of
    // failures.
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
    // The frame size is read from the prepared engine because it depends on the sample rate. Of
    // the 4n samples the first n cover the silent lead-in and the other 3n are compared with the
    // input.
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
    // Equality is exact here and the settings are not made neutral: in this mode the stage hands
    // the samples through without touching them, whatever cut it computes.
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

    // The ring was full of noise before the switch. The check expects silence for the first n
    // samples, so it fails if any of that old audio survives in the ring or in the output
    // accumulator.
    const auto input = stereoNoise (3 * n);
    expectDelayedCopy (input, runStft (*engine, input), n, 2e-6f);
}

TEST (Stft, SilenceAnalysesToTheFloor)
{
    auto engine = testengine::preparedEngine();
    // One hop of zeros is enough to trigger one analysis. Zero power reads as 10 * log10 (1e-20) =
    // -200 dB, the small offset keeping the logarithm finite.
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
        // Both values are written anew on each pass, since stftSample() overwrites what it
        // processes. The 123 is far outside the signal's range, so even a slight leak into the
        // first channel would break the check on 0.25.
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
        // The reference for the delta tap has to be taken before stftSample(): in full quality the
        // slot at the write position still holds the oldest sample, and the call overwrites it.
        float x[2] = { input[0][i], input[1][i] };
        for (int c = 0; c < 2; ++c)
            expectedBefore[(size_t) c][i] =
                lowLatency ? x[c] : bySample->inputRing[c][(size_t) bySample->inputWritePos];
        bySample->stftSample (x);
        expected[0][i] = x[0];
        expected[1][i] = x[1];
    }

    // output starts as a copy of the input because stftRun() works in place. The lengths add up to
    // 2390 and repeat until the signal ends. With a frame of 2048 there are 6244 samples: two full
    // rounds, then 1, 37, 511, 512 and 5, and a last run cut from 1024 to 398.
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

// The frame analysis and resynthesis of one hop, against each channel transformed
// on its own as a real frame (the two channels at different levels, each with a
// DC offset and a component at half the sample rate, so that bins 0 and N/2 matter).
struct HopCase
{
    double sampleRate;
    bool lowLatency;
    int channels;
    double powerTolerance; // of the frame's largest power
};

// GoogleTest finds this overload by argument lookup and uses it wherever it prints a case; without
// it a failure would show the struct as raw bytes.
void PrintTo (const HopCase& c, std::ostream* os)
{
    *os << (int) c.sampleRate << " " << testnames::latencyName (c.lowLatency) << " "
        << (c.channels == 2 ? "stereo" : "mono");
}

class HopAnalysis : public ::testing::TestWithParam<HopCase>
{
protected:
    // Writes the frame straight into the ring, so no hop has run and the output accumulator is
    // still empty when a test begins. With n = 2048 the write position is 682: the frame runs from
    // 682 to 2047 and then from 0 to 681. As n is even, the alternating component keeps its
    // pattern across the wrap.
    void SetUp() override
    {
        const auto& c = GetParam();
        kavofr::Params p;
        p.lowLatency = c.lowLatency;
        engine = testengine::preparedEngine (c.sampleRate, p, c.channels);
        n = engine->fftSize;
        const float levels[2] = { 0.5f, 0.125f }, offsets[2] = { 0.1f, -0.03f }, nyquist[2] = { 0.05f, 0.08f };
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto noise = testsignals::whiteNoise (n, levels[ch], 11 + (std::uint32_t) ch);
            for (int t = 0; t < n; ++t)
                engine->inputRing[ch][(size_t) t] =
                    noise[(size_t) t] + offsets[ch] + (t % 2 == 0 ? 1.0f : -1.0f) * nyquist[ch];
        }
        engine->inputWritePos = n / 3; // the frame wraps around the ring
    }

    // The channel's frame, oldest sample first, windowed and transformed on its own.
    void channelSpectrum (int ch, std::vector<float>& re, std::vector<float>& im) const
    {
        std::vector<float> x ((size_t) n), zeros ((size_t) n, 0.0f);
        for (int k = 0; k < n; ++k)
            x[(size_t) k] =
                engine->inputRing[ch][(size_t) ((engine->inputWritePos + k) % n)] * engine->window[(size_t) k];
        re.assign ((size_t) n, 0.0f);
        im.assign ((size_t) n, 0.0f);
        engine->fft.forward (x.data(), zeros.data(), re.data(), im.data());
    }

    std::unique_ptr<kavofr::Engine> engine;
    int n = 0;
};

TEST_P (HopAnalysis, PowerSpectrumIsTheMeanOfTheChannelsPowers)
{
    // The reference is built after analyseFrame() from the same ring, so it relies on that call
    // leaving inputRing and inputWritePos as they are.
    const auto& c = GetParam();
    engine->analyseFrame();

    // Summed in float as each channel's own form does, so that that form can be held to the bit.
    std::vector<float> expected ((size_t) n / 2 + 1, 0.0f), re, im;
    for (int ch = 0; ch < c.channels; ++ch)
    {
        channelSpectrum (ch, re, im);
        for (int k = 0; k <= n / 2; ++k)
            expected[(size_t) k] += re[(size_t) k] * re[(size_t) k] + im[(size_t) k] * im[(size_t) k];
    }
    if (c.channels == 2)
        for (auto& v : expected)
            v *= 0.5f;

    // The tolerance is a fraction of the peak. If the DC and Nyquist bins were tiny, wrong values
    // there would slip under it; at more than 1e-3 of the peak they stand a thousand times above
    // the 1e-6 allowed.
    const double peak = *std::max_element (expected.begin(), expected.end());
    const int binsChecked[] = { 0, 1, n / 4, n / 2 - 1, n / 2 };
    EXPECT_GT (expected[0], 1e-3 * peak) << "the DC bin carries power";
    EXPECT_GT (expected[(size_t) n / 2], 1e-3 * peak) << "the Nyquist bin carries power";
    // A tolerance of 0 passes only on equal values, which is why the comparison is "less or
    // equal".
    for (int k = 0; k <= n / 2; ++k)
        ASSERT_LE (std::abs ((double) engine->framePower[(size_t) k] - expected[(size_t) k]), c.powerTolerance * peak)
            << "bin " << k;
    for (int k : binsChecked)
        EXPECT_NEAR (engine->spectrumDb[(size_t) k], 10.0 * std::log10 (expected[(size_t) k] + 1e-20), 1e-4)
            << "bin " << k;
}

// A fixture of its own lets the resynthesis run on a shorter list of layouts than the analysis.
class HopResynthesis : public HopAnalysis
{
};

TEST_P (HopResynthesis, ScalesEachChannelByTheCutGains)
{
    const auto& c = GetParam();
    // The order matters: resynthesise() works on the spectrum that analyseFrame() leaves behind,
    // and the cuts are written between the two so that these values are the ones applied.
    engine->analyseFrame();
    std::uint32_t seed = 5;
    for (auto& cut : engine->cutDb)
    {
        // A linear congruential generator; the unsigned product wraps, which is well defined.
        // Dropping the low 8 bits leaves 24, which a float holds exactly, so the cuts spread from
        // -18 to 0 dB: a shifted value of 8388608 gives -9 dB.
        seed = seed * 1664525u + 1013904223u;
        cut = -18.0f * (float) (seed >> 8) / 16777216.0f;
    }
    // The two bins without a mirror get fixed, different gains, about 0.25 and 0.5, so leaving one
    // uncut or exchanging them is noticed.
    engine->cutDb[0] = -12.0f;
    engine->cutDb[(size_t) n / 2] = -6.0f;

    // Each channel's spectrum scaled, its upper half the mirror of the lower, and transformed back.
    Stereo expected ((size_t) c.channels, std::vector<float> ((size_t) n));
    float framePeak = 0.0f;
    for (int ch = 0; ch < c.channels; ++ch)
    {
        std::vector<float> re, im, backRe ((size_t) n), backIm ((size_t) n);
        channelSpectrum (ch, re, im);
        for (int k = 0; k <= n / 2; ++k)
        {
            const auto g = (float) std::pow (10.0, engine->cutDb[(size_t) k] / 20.0);
            re[(size_t) k] *= g;
            im[(size_t) k] *= g;
            // Bin n - k takes the conjugate of bin k, which makes the inverse real. For n = 2048,
            // k = 1 fills 2047 and k = 1023 fills 1025. Bins 0 and n/2 are excluded: the first
            // would write past the end, the second would flip its own imaginary part.
            if (k > 0 && k < n / 2)
            {
                re[(size_t) (n - k)] = re[(size_t) k];
                im[(size_t) (n - k)] = -im[(size_t) k];
            }
        }
        // No 1/N is applied to the result; the synthesis window is the only factor between it and
        // outputAccum. backIm is ignored, being zero up to rounding.
        engine->fft.inverseUnscaled (re.data(), im.data(), backRe.data(), backIm.data());
        for (int k = 0; k < n; ++k)
        {
            expected[(size_t) ch][(size_t) k] = backRe[(size_t) k] * engine->synthesisWindow[(size_t) k];
            framePeak = std::max (framePeak, std::abs (engine->inputRing[ch][(size_t) k]));
        }
    }

    // The accumulator can be compared directly from index 0 because this is the first frame added
    // to it.
    engine->resynthesise();
    for (int ch = 0; ch < c.channels; ++ch)
        for (int k = 0; k < n; ++k)
            ASSERT_NEAR (engine->outputAccum[ch][(size_t) k], expected[(size_t) ch][(size_t) k], 1e-6f * framePeak)
                << "channel " << ch << ", sample " << k;
}

// Zero latency and mono keep each channel's own transform and power, to the bit.
INSTANTIATE_TEST_SUITE_P (Layouts, HopAnalysis,
                          ::testing::Values (HopCase { 48000.0, false, 2, 1e-6 }, HopCase { 192000.0, false, 2, 1e-6 },
                                             HopCase { 48000.0, false, 1, 0.0 }, HopCase { 48000.0, true, 2, 0.0 },
                                             HopCase { 192000.0, true, 2, 0.0 }),
                          testnames::Printed());
// Zero latency is left out, as the samples pass through unchanged there. This test does not read
// powerTolerance; its bound is 1e-6 of the largest input sample.
INSTANTIATE_TEST_SUITE_P (Layouts, HopResynthesis,
                          ::testing::Values (HopCase { 48000.0, false, 2, 1e-6 }, HopCase { 192000.0, false, 2, 1e-6 },
                                             HopCase { 48000.0, false, 1, 0.0 }),
                          testnames::Printed());

// Whole-engine runs in blocks of different sizes; all stages other than the
// resonance cut are set neutral.
std::vector<float> renderInBlocks (int blockSize, const std::vector<float>& input)
{
    // The parameters are set before prepare(), so the engine starts with them instead of moving
    // towards them during the render. Lift and depth keep the cut active, which gives the hops
    // something to change.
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
        // process() works in place, so the buffer becomes the output; the mono layout leaves the
        // second pointer null. The last block is shortened to what remains: 48000 samples in
        // blocks of 4096 end with one of 2944.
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
    // Hops must fall on the same samples however the signal is divided. If a hop waited for the
    // start of a block, the cuts would change at other times and the renders would drift apart.
    const auto reference = renderInBlocks (4096, input);
    const auto split = renderInBlocks (GetParam(), input);
    for (size_t t = 0; t < input.size(); ++t)
        ASSERT_NEAR (split[t], reference[t], 1e-6f) << "sample " << t;
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, StftBlockSplit, ::testing::Values (1, 100, 512, 777), testnames::Printed());

} // namespace
