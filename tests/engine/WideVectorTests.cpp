/*
 * Renders the same synthetic signal through the engine twice, once with wide vectors enabled and
 * once without, and requires the two outputs to match bit for bit. Each parameterised case picks
 * latency mode, settings, channel count and block size. A fresh engine and a regenerated input
 * serve each render, so the vector switch is the only difference between the two runs. On a CPU
 * without wide vectors the test is skipped.
 */
#include "CaseNames.h"
#include "EngineSetup.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;

// Many steady partials from 120 Hz to 9.6 kHz, slowly beating, over noise: enough
// resonances to keep every bell busy, and noise for the noise stage to work on.
std::vector<float> manyPartials (int numSamples, int channel)
{
    auto x = testsignals::whiteNoise (numSamples, 0.03f, 40u + (std::uint32_t) channel);
    constexpr int partials = 48;
    for (int p = 0; p < partials; ++p)
    {
        // Spacing is geometric: each partial is about 1.098 times the one below, since 80 to the
        // power 1/47 is 1.098.
        const double w = 2.0 * M_PI * 120.0 * std::pow (80.0, (double) p / (partials - 1)) / sampleRate;
        // Beat rates run from 0.3 Hz to 2.65 Hz, so the partials swell out of step with each
        // other.
        const double beat = 2.0 * M_PI * (0.3 + 0.05 * p) / sampleRate;
        // The beat moves each partial's amplitude between 0.015 and 0.025. Adding the channel
        // number shifts the phase by one radian, so with the separate noise seed the two channels
        // differ.
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += (float) (0.025 * (0.8 + 0.2 * std::sin (beat * (double) i)) * std::sin (w * (double) i + channel));
    }
    return x;
}

struct WideCase
{
    bool lowLatency;
    bool heavy;
    int channels;
    int blockSize;
};

std::string wideCaseName (const ::testing::TestParamInfo<WideCase>& info)
{
    const auto& c = info.param;
    return testnames::latencyName (c.lowLatency) + (c.heavy ? "Heavy" : "Defaults") + std::to_string (c.channels)
           + "Channels" + std::to_string (c.blockSize) + "Samples";
}

struct Rendered
{
    // Input and output share these buffers; the second stays empty in a mono case.
    std::vector<float> channels[2];
    int mostBells = 0; // the most bells active after any block
};

Rendered render (const WideCase& c, bool wide)
{
    kavofr::Params p;
    p.lowLatency = c.lowLatency;
    if (c.heavy)
    {
        p.noise = 1.0f;
        p.density = 1.0f;
        p.lift = 1.0f;
        p.resDepth = 18.0f;
    }
    kavofr::Engine engine;
    engine.params = p;
    engine.prepare (sampleRate, c.channels);
    engine.wideVectors = wide;

    constexpr int length = (int) (3.0 * sampleRate);
    Rendered out;
    for (int ch = 0; ch < c.channels; ++ch)
        out.channels[ch] = manyPartials (length, ch);
    // The last block may be short: 144000 samples in blocks of 512 leave 128 for the final call.
    for (int start = 0; start < length; start += c.blockSize)
    {
        float* channels[2] = { out.channels[0].data() + start,
                               c.channels > 1 ? out.channels[1].data() + start : nullptr };
        engine.params = p;
        engine.process (channels, std::min (c.blockSize, length - start));
        int active = 0;
        for (const auto& bell : engine.bells)
            active += bell.active;
        out.mostBells = std::max (out.mostBells, active);
    }
    return out;
}

class WideVectors : public ::testing::TestWithParam<WideCase>
{
};

TEST_P (WideVectors, EngineOutputIsBitIdenticalToTheBaselineForm)
{
    if (! kavofr::cpuHasWideVectors())
        GTEST_SKIP() << "no wide vectors on this CPU";
    const auto& c = GetParam();
    const auto wide = render (c, true);
    const auto baseline = render (c, false);
    if (c.lowLatency && c.heavy)
    {
        EXPECT_EQ (baseline.mostBells, kavofr::maxBells) << "the signal should keep every bell busy";
    }

    for (int ch = 0; ch < c.channels; ++ch)
    {
        const auto& a = wide.channels[ch];
        const auto& b = baseline.channels[ch];
        // Comparing bits is stricter than == for zeros, telling +0 from -0, and lets identical
        // NaNs match.
        const auto sameBits = [] (float x, float y) {
            return std::bit_cast<std::uint32_t> (x) == std::bit_cast<std::uint32_t> (y);
        };
        // Both renders have the same length, which this form of mismatch relies on.
        const auto first = std::mismatch (a.begin(), a.end(), b.begin(), sameBits);
        // The message is evaluated only on failure, when both iterators point at a real sample.
        EXPECT_TRUE (first.first == a.end())
            << "channel " << ch << " first differs at sample " << (first.first - a.begin()) << ": " << *first.first
            << " vs " << *first.second;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Settings, WideVectors,
                          ::testing::Values (WideCase { true, false, 2, 512 },
                                             WideCase { true, false, 1, 2048 },
                                             WideCase { true, true, 2, 64 },
                                             WideCase { true, true, 2, 1000 },
                                             WideCase { true, true, 1, 512 },
                                             WideCase { false, false, 2, 512 },
                                             WideCase { false, true, 2, 64 },
                                             WideCase { false, true, 1, 333 }),
                          wideCaseName);
// clang-format on

} // namespace
