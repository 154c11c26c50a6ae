// Listening to what the resonance cut removes, and the mix that scales the cut.
#include "EngineSetup.h"
#include "Signals.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <functional>
#include <vector>

namespace
{

using testengine::preparedEngine;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

struct Stereo
{
    std::vector<float> left, right;
};

// Two channels, each with a resonance of its own over noise.
Stereo resonantPair (int numSamples, float amplitude = 0.1f, float resonanceDb = 18.0f)
{
    return { testsignals::noiseWithResonance (numSamples, (float) rate, 1500.0f, resonanceDb, 20.0f, amplitude, 1),
             testsignals::noiseWithResonance (numSamples, (float) rate, 700.0f, resonanceDb, 20.0f, amplitude, 2) };
}

using BlockHook = std::function<void (kavofr::Engine&, int)>;

// The signal through an engine prepared with p; beforeBlock (when given) may change the
// settings before each block, which starts at the sample it is given. The engine is
// handed back through kept when asked for.
Stereo render (const kavofr::Params& p, Stereo signal, int channels = 2, const BlockHook& beforeBlock = {},
               std::unique_ptr<kavofr::Engine>* kept = nullptr, double sampleRate = rate, int block = blockSize)
{
    auto prepared = preparedEngine (sampleRate, p, channels);
    auto& engine = *prepared;
    for (size_t start = 0; start < signal.left.size(); start += (size_t) block)
    {
        if (beforeBlock)
            beforeBlock (engine, (int) start);
        float* pointers[2] = { signal.left.data() + start, channels == 2 ? signal.right.data() + start : nullptr };
        engine.process (pointers, (int) std::min ((size_t) block, signal.left.size() - start));
    }
    if (kept != nullptr)
        *kept = std::move (prepared);
    if (channels == 1)
        signal.right.assign (signal.left.size(), 0.0f);
    return signal;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from = 0)
{
    float worst = 0.0f;
    for (size_t i = from; i < a.size(); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}

double energy (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return sum;
}

// The settings under which only the resonance cut acts, cutting deep.
kavofr::Params cutOnly (bool lowLatency)
{
    kavofr::Params p;
    testengine::neutraliseTone (p);
    p.lift = 1.0f;
    p.resDepth = 18.0f;
    p.lowLatency = lowLatency;
    return p;
}

std::string modeName (const ::testing::TestParamInfo<bool>& info) { return info.param ? "ZeroLatency" : "FullQuality"; }

//==============================================================================
struct ChannelsAndMode
{
    int channels;
    bool lowLatency;
};

class DeltaSum : public ::testing::TestWithParam<ChannelsAndMode>
{
};

// With the tone stages neutral, what is heard with the delta on and what is heard with
// it off add up to the signal before the cut, aligned with the output.
TEST_P (DeltaSum, DeltaOnPlusDeltaOffIsTheSignalBeforeTheCut)
{
    const auto [channels, lowLatency] = GetParam();
    const int n = (int) (3 * rate);
    const auto input = resonantPair (n);
    auto p = cutOnly (lowLatency);
    std::unique_ptr<kavofr::Engine> engine;
    const auto off = render (p, input, channels, {}, &engine);
    const int latency = engine->reportedLatency.load();
    p.delta = true;
    const auto on = render (p, input, channels, {}, &engine);
    EXPECT_EQ (engine->reportedLatency.load(), latency) << "the delta does not change the latency";
    EXPECT_EQ (latency, lowLatency ? 0 : engine->fullLatency);

    for (int c = 0; c < channels; ++c)
    {
        const auto& in = c == 0 ? input.left : input.right;
        const auto& heardOff = c == 0 ? off.left : off.right;
        const auto& heardOn = c == 0 ? on.left : on.right;
        std::vector<float> sum (in.size()), beforeCut (in.size(), 0.0f);
        for (size_t i = 0; i < in.size(); ++i)
        {
            sum[i] = heardOn[i] + heardOff[i];
            if (i >= (size_t) latency)
                beforeCut[i] = in[i - (size_t) latency];
        }
        EXPECT_LT (largestDifference (sum, beforeCut), 1e-6f) << "channel " << c;
        EXPECT_GT (energy (heardOn), 1e-3 * energy (in)) << "the cut removed something, channel " << c;
        EXPECT_LT (energy (heardOn), 0.5 * energy (in));
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, DeltaSum,
                          ::testing::Values (ChannelsAndMode { 2, true }, ChannelsAndMode { 2, false },
                                             ChannelsAndMode { 1, true }, ChannelsAndMode { 1, false }),
                          [] (const auto& info) {
                              return std::string (info.param.channels == 2 ? "Stereo" : "Mono")
                                     + (info.param.lowLatency ? "ZeroLatency" : "FullQuality");
                          });

//==============================================================================
class DeltaListening : public ::testing::TestWithParam<bool>
{
};

// Switching goes linearly from one signal to the other over 20 ms, as the bypass does, in
// both directions; in full quality the fade-in starts once the look-ahead holds the delta.
TEST_P (DeltaListening, SwitchingFadesLinearlyOverTwentyMilliseconds)
{
    const bool lowLatency = GetParam();
    const int n = (int) (2 * rate);
    const int switchOn = 40 * blockSize, switchOff = 200 * blockSize;
    const auto input = resonantPair (n);
    auto p = cutOnly (lowLatency);
    p.ceiling = -1.0f;
    p.presence = 4.0f; // the processed signal and the delta differ in more than the cut
    std::unique_ptr<kavofr::Engine> engine;
    const auto off = render (p, input);
    const auto switched = render (
        p, input, 2, [&] (kavofr::Engine& e, int start) { e.params.delta = start >= switchOn && start < switchOff; },
        &engine);
    const int hold = lowLatency ? 0 : engine->limiterLookahead;
    p.delta = true;
    const auto on = render (p, input);

    const float step = 1.0f / (0.02f * (float) rate);
    float worst = 0.0f;
    for (int i = 1; i < n; ++i)
    {
        float mix = 0.0f;
        if (i >= switchOn && i < switchOff)
            mix = std::clamp ((float) (i - switchOn - hold + 1) * step, 0.0f, 1.0f);
        else if (i >= switchOff)
            mix = std::clamp (1.0f - (float) (i - switchOff + 1) * step, 0.0f, 1.0f);
        const float expected = off.left[(size_t) i] + (on.left[(size_t) i] - off.left[(size_t) i]) * mix;
        worst = std::max (worst, std::abs (switched.left[(size_t) i] - expected));
    }
    EXPECT_LT (worst, 2e-5f);
    EXPECT_GT (largestDifference (on.left, off.left), 0.05f) << "the two signals differ, so the fade shows";
}

// The tone stages, the glue and level match leave the delta as it is (bit for bit), and
// the ceiling holds it where the cut removes more than the ceiling lets through.
TEST_P (DeltaListening, LaterStagesLeaveItAloneAndTheCeilingHoldsIt)
{
    const bool lowLatency = GetParam();
    const int n = (int) (2 * rate);
    const auto quiet = resonantPair (n);
    auto neutral = cutOnly (lowLatency);
    neutral.delta = true;
    auto coloured = neutral;
    coloured.presence = 8.0f;
    coloured.air = 8.0f;
    coloured.lowTighten = -6.0f;
    coloured.density = 1.0f;
    coloured.levelMatch = true;
    const auto plain = render (neutral, quiet);
    const auto afterColour = render (coloured, quiet);
    EXPECT_EQ (largestDifference (plain.left, afterColour.left), 0.0f);
    EXPECT_EQ (largestDifference (plain.right, afterColour.right), 0.0f);
    EXPECT_GT (energy (plain.left), 0.0);

    // Loud, with a low ceiling: the raw delta (the tap) goes over it, what is heard never does.
    const auto loud = resonantPair (n, 0.9f);
    auto capped = neutral;
    capped.ceiling = -12.0f;
    const float ceiling = std::pow (10.0f, -12.0f / 20.0f);
    std::vector<float> tapLeft (loud.left.size()), tapRight (loud.right.size());
    auto engine = preparedEngine (rate, capped, 2);
    float* tap[2] = { tapLeft.data(), tapRight.data() };
    auto heard = loud;
    for (size_t start = 0; start < heard.left.size(); start += blockSize)
    {
        const int count = (int) std::min ((size_t) blockSize, heard.left.size() - start);
        float* pointers[2] = { heard.left.data() + start, heard.right.data() + start };
        float* tapAt[2] = { tap[0] + start, tap[1] + start };
        engine->deltaTap = tapAt;
        engine->process (pointers, count);
    }
    float rawPeak = 0.0f, heardPeak = 0.0f;
    for (size_t i = 0; i < tapLeft.size(); ++i)
    {
        rawPeak = std::max ({ rawPeak, std::abs (tapLeft[i]), std::abs (tapRight[i]) });
        heardPeak = std::max ({ heardPeak, std::abs (heard.left[i]), std::abs (heard.right[i]) });
    }
    EXPECT_GT (rawPeak, ceiling * 1.2f) << "the delta itself goes over the ceiling";
    EXPECT_LE (heardPeak, ceiling);
    EXPECT_GT (heardPeak, 0.9f * ceiling);
}

INSTANTIATE_TEST_SUITE_P (Modes, DeltaListening, ::testing::Values (true, false), modeName);

//==============================================================================
// Tones the cut takes a part of: a sine the detector cuts and a low one under it, per channel.
Stereo cutTones (int numSamples, double sampleRate)
{
    Stereo tones { testsignals::sine (numSamples, 1500.0f, (float) sampleRate, 0.4f),
                   testsignals::sine (numSamples, 700.0f, (float) sampleRate, 0.4f) };
    const auto low = testsignals::sine (numSamples, 220.0f, (float) sampleRate, 0.3f);
    for (size_t i = 0; i < low.size(); ++i)
    {
        tones.left[i] += low[i];
        tones.right[i] += low[i];
    }
    return tones;
}

// How a host drives the switch: its rate, block size, the mode and the channels.
struct SwitchingCase
{
    double sampleRate;
    int block;
    bool lowLatency;
    int channels;
};

void PrintTo (const SwitchingCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, blocks of " << c.block << (c.lowLatency ? ", zero latency, " : ", full quality, ")
        << c.channels << " channel(s)";
}

class DeltaSwitching : public ::testing::TestWithParam<SwitchingCase>
{
};

// Switched on and off at irregular times, some closer than the look-ahead or a hop and most
// within the fade, the output steps no further than the processed signal or the delta do on
// their own around each switch, and the latency stays the mode's.
TEST_P (DeltaSwitching, RepeatedFastSwitchingMakesNoClickAndKeepsTheLatency)
{
    const auto [sampleRate, block, lowLatency, channels] = GetParam();
    const int n = (int) (1.5 * sampleRate);
    const auto input = cutTones (n, sampleRate);
    auto p = cutOnly (lowLatency);
    const auto off = render (p, input, channels, {}, nullptr, sampleRate, block);
    p.delta = true;
    const auto on = render (p, input, channels, {}, nullptr, sampleRate, block);
    p.delta = false;
    ASSERT_GT (largestDifference (on.left, off.left), 0.05f) << "the two signals differ, so a jump would show";

    // Gaps from half a millisecond to 40 ms, in an order that does not repeat.
    std::vector<int> toggles;
    std::uint32_t seed = 7;
    for (double t = 0.3; t < 1.4;)
    {
        toggles.push_back ((int) (t * sampleRate));
        seed = seed * 1103515245u + 12345u;
        t += 0.0005 + 0.04 * (double) ((seed >> 16) % 1000) / 1000.0;
    }
    std::vector<int> switches; // the block starts where the switch changed
    std::unique_ptr<kavofr::Engine> engine;
    int latencyLow = 1 << 30, latencyHigh = -1;
    const auto switched = render (
        p, input, channels,
        [&] (kavofr::Engine& e, int start) {
            const auto passed = std::upper_bound (toggles.begin(), toggles.end(), start) - toggles.begin();
            const bool delta = passed % 2 == 1;
            if (delta != e.params.delta)
                switches.push_back (start);
            e.params.delta = delta;
            latencyLow = std::min (latencyLow, e.reportedLatency.load());
            latencyHigh = std::max (latencyHigh, e.reportedLatency.load());
        },
        &engine, sampleRate, block);
    ASSERT_GT (switches.size(), 4u);
    EXPECT_EQ (latencyLow, lowLatency ? 0 : engine->fullLatency);
    EXPECT_EQ (latencyHigh, latencyLow);

    const auto window = (size_t) (0.025 * sampleRate) + (size_t) engine->limiterLookahead;
    for (int c = 0; c < channels; ++c)
    {
        const auto& heard = c == 0 ? switched.left : switched.right;
        const auto& heardOn = c == 0 ? on.left : on.right;
        const auto& heardOff = c == 0 ? off.left : off.right;
        for (const int at : switches)
        {
            const auto from = (size_t) std::max (0, at - (int) (0.001 * sampleRate)), to = (size_t) at + window;
            const float own =
                std::max (testsignals::largestStep (heardOn, from, to), testsignals::largestStep (heardOff, from, to));
            EXPECT_LT (testsignals::largestStep (heard, from, to), 1.1f * own)
                << "channel " << c << ", switched at " << at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Hosts, DeltaSwitching,
    ::testing::Values (SwitchingCase { 44100.0, 7, true, 1 }, SwitchingCase { 44100.0, 4096, false, 2 },
                       SwitchingCase { 48000.0, 1, false, 2 }, SwitchingCase { 48000.0, 64, true, 2 },
                       SwitchingCase { 96000.0, 64, false, 1 }, SwitchingCase { 192000.0, 7, false, 2 },
                       SwitchingCase { 192000.0, 4096, true, 1 }),
    [] (const auto& info) {
        const auto& c = info.param;
        return std::to_string ((int) c.sampleRate) + "Hz" + std::to_string (c.block) + "Samples"
               + (c.lowLatency ? "ZeroLatency" : "FullQuality") + (c.channels == 2 ? "Stereo" : "Mono");
    });

//==============================================================================
struct HostileCase
{
    bool lowLatency;
    bool levelMatch;
};

void PrintTo (const HostileCase& c, std::ostream* os)
{
    *os << (c.lowLatency ? "zero latency" : "full quality") << (c.levelMatch ? ", level match on" : "");
}

class DeltaUnderStress : public ::testing::TestWithParam<HostileCase>
{
};

// A ceiling far down, the output gain far up and bursts of NaN, infinities and the largest
// floats in the input: what is heard of the delta stays finite and under the ceiling, and it
// comes back once the input does.
TEST_P (DeltaUnderStress, HeldUnderALowCeilingAtHighGainThroughHostileInput)
{
    const auto [lowLatency, levelMatch] = GetParam();
    const int n = (int) (3 * rate);
    auto input = resonantPair (n, 0.3f);
    const float hostile[] = { std::nanf (""), INFINITY, -INFINITY, 3e38f, -3e38f };
    for (size_t k = 0; k < std::size (hostile); ++k)
        for (int i = 0; i < 300; ++i)
        {
            const auto at = (size_t) (0.4 * rate * (double) (k + 1)) + (size_t) i;
            input.left[at] = i % 2 == 0 ? hostile[k] : -hostile[k];
            input.right[at] = hostile[k];
        }
    auto p = cutOnly (lowLatency);
    p.ceiling = -20.0f;
    p.output = 18.0f;
    p.levelMatch = levelMatch;
    p.delta = true;
    const auto heard = render (p, input);

    const float ceiling = std::pow (10.0f, -20.0f / 20.0f);
    float peak = 0.0f;
    for (size_t i = 0; i < heard.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (heard.left[i]) && std::isfinite (heard.right[i])) << "sample " << i;
        peak = std::max ({ peak, std::abs (heard.left[i]), std::abs (heard.right[i]) });
    }
    EXPECT_LE (peak, ceiling);
    const auto tail = std::vector<float> (heard.left.end() - (int) rate / 2, heard.left.end());
    EXPECT_GT (energy (tail), 1e-3) << "the delta is heard again after the bursts";
}

INSTANTIATE_TEST_SUITE_P (Settings, DeltaUnderStress,
                          ::testing::Values (HostileCase { true, false }, HostileCase { false, false },
                                             HostileCase { true, true }, HostileCase { false, true }),
                          [] (const auto& info) {
                              return std::string (info.param.lowLatency ? "ZeroLatency" : "FullQuality")
                                     + (info.param.levelMatch ? "LevelMatched" : "");
                          });

//==============================================================================
class CutMix : public ::testing::TestWithParam<bool>
{
};

// At 0 % the cut is left out and every other stage still runs: the output is that with no depth.
TEST_P (CutMix, NoMixIsNoDepth)
{
    const bool lowLatency = GetParam();
    const int n = (int) (2 * rate);
    const auto input = resonantPair (n);
    kavofr::Params p;
    p.lowLatency = lowLatency;
    p.density = 1.0f;
    const auto full = render (p, input);
    p.mix = 0.0f;
    const auto none = render (p, input);
    p.mix = 1.0f;
    p.resDepth = 0.0f;
    const auto noDepth = render (p, input);
    EXPECT_LT (largestDifference (none.left, noDepth.left), 1e-6f);
    EXPECT_LT (largestDifference (none.right, noDepth.right), 1e-6f);
    EXPECT_GT (largestDifference (full.left, noDepth.left), 1e-2f) << "at 100 % the cut acts";
}

// The mix scales the cut's depth in dB: at 50 % a resonance loses half the decibels it loses at
// 100 % (a blend of the signals would take off far less of a deep cut), with the delta following.
TEST_P (CutMix, ScalesTheDepthInDecibelsAndTheDeltaFollows)
{
    const bool lowLatency = GetParam();
    const int n = (int) (4 * rate), skip = (int) rate, frame = 4096;
    const auto input = resonantPair (n, 0.05f, 30.0f);
    const auto levelAtResonance = [&] (float mix, bool delta) {
        auto p = cutOnly (lowLatency);
        p.sensitivity = 1.0f;
        p.mix = mix;
        p.delta = delta;
        const auto out = render (p, input);
        return testspectrum::bandLevelDb (testspectrum::averagePowerDb (out.left, frame, skip), rate, frame, 1470.0,
                                          1530.0);
    };
    const double untouched = levelAtResonance (0.0f, false);
    const double cutFull = untouched - levelAtResonance (1.0f, false);
    const double cutHalf = untouched - levelAtResonance (0.5f, false);
    EXPECT_GT (cutFull, 10.0);
    EXPECT_NEAR (cutHalf / cutFull, 0.5, 0.06);

    // What is removed at 50 %: the resonance's level times 1 - 10^(-cut/20).
    const double removedHalf = levelAtResonance (0.5f, true);
    const double expected = untouched + 20.0 * std::log10 (1.0 - std::pow (10.0, -cutHalf / 20.0));
    EXPECT_NEAR (removedHalf, expected, 1.5);
    EXPECT_LT (removedHalf, levelAtResonance (1.0f, true) - 2.0) << "less is removed at 50 % than at 100 %";
}

// Automating the mix back and forth adds no step: the output's second difference stays
// within what the signal has at either end of the sweep.
TEST_P (CutMix, SweepHasNoClick)
{
    const bool lowLatency = GetParam();
    const int n = (int) (3 * rate);
    std::vector<float> tones (n, 0.0f);
    for (const auto& [hz, amplitude] : { std::pair { 1500.0f, 0.3f }, std::pair { 400.0f, 0.2f } })
    {
        const auto tone = testsignals::sine (n, hz, (float) rate, amplitude);
        for (int i = 0; i < n; ++i)
            tones[(size_t) i] += tone[(size_t) i];
    }
    Stereo input { tones, tones };
    auto p = cutOnly (lowLatency);
    const int sweepFrom = (int) rate, sweepTo = 2 * (int) rate;
    const float sweepSamples = 0.1f * (float) rate; // 0 to 100 % in 100 ms, and back
    const auto swept = render (p, input, 2, [&] (kavofr::Engine& e, int start) {
        if (start < sweepFrom || start >= sweepTo)
            e.params.mix = 1.0f;
        else
        {
            const float phase = std::fmod ((float) (start - sweepFrom) / sweepSamples, 2.0f);
            e.params.mix = phase < 1.0f ? 1.0f - phase : phase - 1.0f;
        }
    });
    p.mix = 0.0f;
    const auto uncut = render (p, input);
    p.mix = 1.0f;
    const auto cut = render (p, input);

    const float ends = std::max (testsignals::largestSecondDifference (uncut.left, sweepFrom, sweepTo),
                                 testsignals::largestSecondDifference (cut.left, sweepFrom, sweepTo));
    EXPECT_LT (testsignals::largestSecondDifference (swept.left, sweepFrom, sweepTo + (int) (0.1 * rate)), 1.1f * ends);
    EXPECT_GT (largestDifference (uncut.left, cut.left, (size_t) sweepFrom), 0.05f) << "the sweep moves the cut";
}

INSTANTIATE_TEST_SUITE_P (Modes, CutMix, ::testing::Values (true, false), modeName);

//==============================================================================
struct FloorCase
{
    bool lowLatency;
    kavofr::Detector detector;
};

void PrintTo (const FloorCase& c, std::ostream* os)
{
    *os << (c.lowLatency ? "zero latency" : "full quality")
        << (c.detector == kavofr::Detector::harmonic ? ", harmonic" : ", spectral");
}

class CutMixWithProfile : public ::testing::TestWithParam<FloorCase>
{
};

// The floor a learnt profile sets is part of the cut, so the mix scales it as it scales the
// rest: at 0 % it is gone (the output is that with no depth), at 50 % a band the profile alone
// cuts loses half its decibels.
TEST_P (CutMixWithProfile, ScalesTheProfileFloorToo)
{
    // Plain copies, not structured bindings: lambdas below capture them (clang 14 cannot).
    const bool lowLatency = GetParam().lowLatency;
    const kavofr::Detector detector = GetParam().detector;
    const int n = (int) (3 * rate), skip = (int) rate, frame = 4096;
    const Stereo input { testsignals::whiteNoise (n, 0.1f, 3), testsignals::whiteNoise (n, 0.1f, 4) };
    kavofr::Profile profile {}; // a floor of 7.2 dB from 2 to 3.2 kHz, where noise has no resonance to cut
    for (int band = (int) kavofr::bandPosition (2000.0f); band <= (int) kavofr::bandPosition (3200.0f); ++band)
        profile[(size_t) band] = 8.0f;
    const auto heard = [&] (float mix, float depth) {
        auto p = cutOnly (lowLatency);
        p.detector = detector;
        p.useProfile = true;
        p.profileAmt = 1.0f;
        p.mix = mix;
        p.resDepth = depth;
        return render (p, input, 2, [&] (kavofr::Engine& e, int start) {
            if (start == 0)
            {
                const std::lock_guard<std::mutex> lock (e.profileMutex);
                e.pendingProfile = e.sharedProfile = profile;
                e.pendingProfileReady = true;
            }
        });
    };
    const auto none = heard (0.0f, 18.0f);
    const auto noDepth = heard (1.0f, 0.0f);
    EXPECT_LT (largestDifference (none.left, noDepth.left), 1e-6f);
    EXPECT_LT (largestDifference (none.right, noDepth.right), 1e-6f);

    const auto levelAt = [&] (const Stereo& out) {
        return testspectrum::bandLevelDb (testspectrum::averagePowerDb (out.left, frame, skip), rate, frame, 2300.0,
                                          2800.0);
    };
    const double floorCut = levelAt (none) - levelAt (heard (1.0f, 18.0f));
    const double halfCut = levelAt (none) - levelAt (heard (0.5f, 18.0f));
    EXPECT_GT (floorCut, 2.5) << "the profile alone cuts the band (the bells follow its floor less closely)";
    EXPECT_NEAR (halfCut / floorCut, 0.5, 0.06);
}

INSTANTIATE_TEST_SUITE_P (Detectors, CutMixWithProfile,
                          ::testing::Values (FloorCase { true, kavofr::Detector::spectral },
                                             FloorCase { false, kavofr::Detector::spectral },
                                             FloorCase { true, kavofr::Detector::harmonic },
                                             FloorCase { false, kavofr::Detector::harmonic }),
                          [] (const auto& info) {
                              return std::string (info.param.lowLatency ? "ZeroLatency" : "FullQuality")
                                     + (info.param.detector == kavofr::Detector::harmonic ? "Harmonic" : "Spectral");
                          });

//==============================================================================
// How a host automates the mix: a new value every block, by ramps or by jumps end to end.
struct AutomationCase
{
    bool lowLatency;
    int block;
    bool jumps;
};

void PrintTo (const AutomationCase& c, std::ostream* os)
{
    *os << (c.lowLatency ? "zero latency" : "full quality") << ", blocks of " << c.block
        << (c.jumps ? ", jumps" : ", ramps");
}

class CutMixAutomation : public ::testing::TestWithParam<AutomationCase>
{
};

// Whatever the host sends each block, the output's second difference stays within what the
// signal has at either end of the mix.
TEST_P (CutMixAutomation, ValueEveryBlockHasNoClick)
{
    const bool lowLatency = GetParam().lowLatency, jumps = GetParam().jumps;
    const int block = GetParam().block;
    const int n = (int) (2.5 * rate), from = (int) rate, to = 2 * (int) rate;
    const auto input = cutTones (n, rate);
    auto p = cutOnly (lowLatency);
    const auto automated = render (
        p, input, 2,
        [&] (kavofr::Engine& e, int start) {
            const int k = start / block;
            if (start < from || start >= to)
                e.params.mix = 1.0f;
            else if (jumps)
                e.params.mix = k % 2 == 0 ? 0.0f : 1.0f;
            else
                e.params.mix = (float) (k % 100) / 99.0f; // 0 to 100 % and back to 0 at once, over and over
        },
        nullptr, rate, block);
    p.mix = 0.0f;
    const auto uncut = render (p, input, 2, {}, nullptr, rate, block);
    p.mix = 1.0f;
    const auto cut = render (p, input, 2, {}, nullptr, rate, block);

    const float ends = std::max (testsignals::largestSecondDifference (uncut.left, from, to),
                                 testsignals::largestSecondDifference (cut.left, from, to));
    EXPECT_LT (testsignals::largestSecondDifference (automated.left, from, to + (int) (0.1 * rate)), 1.1f * ends);
    EXPECT_GT (largestDifference (automated.left, cut.left, (size_t) from), 0.01f) << "the automation moves the cut";
}

INSTANTIATE_TEST_SUITE_P (Hosts, CutMixAutomation,
                          ::testing::Values (AutomationCase { true, 1, false }, AutomationCase { false, 1, false },
                                             AutomationCase { true, 100, true }, AutomationCase { false, 100, true },
                                             AutomationCase { true, 512, true }, AutomationCase { false, 512, true }),
                          [] (const auto& info) {
                              return std::string (info.param.lowLatency ? "ZeroLatency" : "FullQuality")
                                     + std::to_string (info.param.block) + "Samples"
                                     + (info.param.jumps ? "Jumps" : "Ramps");
                          });

// The mix reaches the cut a hop at a time, over 50 ms from one end to the other.
TEST (CutMixRamp, MovesAHopAtATimeOverFiftyMilliseconds)
{
    auto engine = preparedEngine (rate, kavofr::Params {}, 2);
    EXPECT_EQ (engine->cutMix, 1.0f) << "prepared at its setting";
    engine->params.mix = 0.0f;
    const float step = 512.0f / (0.05f * 48000.0f);
    int hops = 0;
    while (engine->cutMix > 0.0f && hops < 100)
    {
        const float before = engine->cutMix;
        engine->rampCutMix();
        EXPECT_NEAR (before - engine->cutMix, std::min (before, step), 1e-6f);
        ++hops;
    }
    EXPECT_EQ (hops, (int) std::ceil (1.0f / step));
    EXPECT_EQ (engine->cutMix, 0.0f) << "it stops exactly on its setting";
}

} // namespace
