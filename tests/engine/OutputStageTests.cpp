/*
 * Checks the last stage of the engine at 48 kHz: the ceiling limiter, the level match, the bypass
 * crossfade, the delay lines and the handling of non-finite samples. Some tests feed that stage
 * alone through runOutputStage, which records the output and the limiter gain for each input
 * sample, while others send a signal through the whole engine. State carries over from call to
 * call, so an engine is prepared first and the order of the signals fed to it matters. One test
 * drives two engines side by side, by single samples and by runs, and demands equal results.
 */
#include "CaseNames.h"
#include "Signals.h"
#include "EngineSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

using testengine::neutralParams;
using testengine::preparedEngine;

constexpr double rate = 48000.0;

// Both vectors get one entry per input sample, so index i in either belongs to the call that took
// wet[i]. The gain is read after that call and is the one in force for out[i].
struct OutputTrace
{
    std::vector<float> out;
    std::vector<float> limiterGain;
};

// Feeds the output stage alone, sample by sample, on a mono engine.
OutputTrace runOutputStage (kavofr::Engine& engine, const std::vector<float>& wet, const std::vector<float>& dry)
{
    OutputTrace trace;
    for (size_t i = 0; i < wet.size(); ++i)
    {
        // The second entries only fill the arrays, as a mono engine has a null second output
        // channel. The loop runs over wet, so dry must be at least as long. The index 0 passed
        // below makes each call write to the single variable out.
        float x[2] = { wet[i], 0.0f }, d[2] = { dry[i], 0.0f }, out = 0.0f;
        float* channels[2] = { &out, nullptr };
        testengine::processOutputSample (engine, x, d, channels, 0);
        trace.out.push_back (out);
        trace.limiterGain.push_back (engine.limiterGain);
    }
    return trace;
}

// Turns the setting into a linear level and holds it at full scale: -6 dB gives about 0.501, while
// +3 dB is cut to 0 dB and gives 1.0.
float ceilingFor (float ceilingDb) { return std::pow (10.0f, std::min (0.0f, ceilingDb) / 20.0f); }

// The three parts are added up, so 1000, 2400 and a tail of 8000 give 11400 samples. The leading
// silence leaves the limiter at rest, with a known gain of 1, before the first peak.
std::vector<float> silenceThenSine (int silence, int sineLength, float amplitude, int tail = 0)
{
    std::vector<float> x ((size_t) silence, 0.0f);
    const auto s = testsignals::sine (sineLength, 1000.0f, (float) rate, amplitude);
    x.insert (x.end(), s.begin(), s.end());
    x.resize (x.size() + (size_t) tail, 0.0f);
    return x;
}

// Gives x.size() when no sample passes the level, so the result is an index only for a signal
// known to pass it.
size_t firstIndexOver (const std::vector<float>& x, float level)
{
    return (size_t) (std::find_if (x.begin(), x.end(), [=] (float v) { return std::abs (v) > level; }) - x.begin());
}

//==============================================================================
struct CeilingCase
{
    bool lowLatency;
    float ceilingDb;
    float amplitude;
};

void PrintTo (const CeilingCase& c, std::ostream* os)
{
    *os << (c.lowLatency ? "zero latency" : "full quality") << " ceiling " << c.ceilingDb;
}

class CeilingLimiter : public ::testing::TestWithParam<CeilingCase>
{
};

// Multiplies the input by the recorded gain to find the level before any clipping. An output under
// the ceiling would not prove that the gain did the work, since a clip alone could hold it there.
TEST_P (CeilingLimiter, GainAloneHoldsPeaksAtTheCeiling)
{
    const auto c = GetParam();
    auto p = neutralParams();
    p.lowLatency = c.lowLatency;
    p.ceiling = c.ceilingDb;
    auto engine = preparedEngine (rate, p);
    const auto x = testsignals::sine (24000, 1000.0f, (float) rate, c.amplitude);
    const auto trace = runOutputStage (*engine, x, x);

    const float ceiling = ceilingFor (c.ceilingDb);
    // In full quality the audio leaves 72 samples late at 48 kHz, so the gain at i belongs to the
    // input at i - 72. Starting the loop at this delay also keeps the unsigned subtraction from
    // wrapping.
    const size_t delay = c.lowLatency ? 0 : (size_t) engine->limiterLookahead;
    float worstGainedPeak = 0.0f, outputPeak = 0.0f;
    for (size_t i = delay; i < x.size(); ++i)
    {
        worstGainedPeak = std::max (worstGainedPeak, std::abs (x[i - delay]) * trace.limiterGain[i]);
        outputPeak = std::max (outputPeak, std::abs (trace.out[i]));
    }
    // The product is computed again here and may differ by rounding, hence the small allowance.
    // The output itself gets none: it must not pass the ceiling at all.
    EXPECT_LE (worstGainedPeak, ceiling * (1.0f + 1e-6f)) << "the gain, not the clip, holds the peaks";
    EXPECT_LE (outputPeak, ceiling);
    EXPECT_GT (outputPeak, 0.97f * ceiling) << "peaks are brought to the ceiling, not far below";
}

// In each case the peak is about twice the ceiling. Amplitude 1.0 meets 0.501 at -6 dB, and
// amplitude 2.0 meets 1.0 because a ceiling of +3 dB counts as 0 dB.
INSTANTIATE_TEST_SUITE_P (SixDbOver, CeilingLimiter,
                          ::testing::Values (CeilingCase { false, -6.0f, 1.0f }, CeilingCase { true, -6.0f, 1.0f },
                                             CeilingCase { false, 3.0f, 2.0f }, CeilingCase { true, 3.0f, 2.0f }),
                          testnames::Printed());

// The gain reacts to a sample as it enters the delay, while the output carries the sample from 72
// places earlier. With the first loud sample at index n, the gain falls at n and that sample comes
// out at n + 72.
TEST (CeilingLimiterTiming, FullQualityGainFallsLookaheadSamplesBeforeThePeakLeavesTheDelay)
{
    auto p = neutralParams();
    p.lowLatency = false;
    p.ceiling = -6.0f;
    auto engine = preparedEngine (rate, p);
    const auto x = silenceThenSine (1000, 2000, 1.0f);
    const auto trace = runOutputStage (*engine, x, x);

    const size_t firstOver = firstIndexOver (x, ceilingFor (p.ceiling));
    const size_t lookahead = (size_t) engine->limiterLookahead;
    // Keeps the loop below inside the trace. At the other end firstOver is at least 1000 because
    // of the silence, so i - lookahead cannot go below zero.
    ASSERT_LT (firstOver + lookahead + 2, x.size());
    EXPECT_EQ (trace.limiterGain[firstOver - 1], 1.0f);
    EXPECT_LT (trace.limiterGain[firstOver], 1.0f) << "the gain falls as the peak enters the look-ahead";
    for (size_t i = firstOver - 2; i <= firstOver + lookahead + 2; ++i)
        EXPECT_NEAR (trace.out[i], x[i - lookahead] * trace.limiterGain[i], 1e-6f)
            << "the peak leaves " << lookahead << " samples later";
}

// Without look-ahead the gain has to be right on the very sample that exceeds the ceiling. The
// test leaves lowLatency as neutralParams sets it and depends on that being the zero-latency mode.
TEST (CeilingLimiterTiming, ZeroLatencyGainDropsOnTheExceedingSampleAndReleasesOver80ms)
{
    auto p = neutralParams();
    p.ceiling = -6.0f;
    auto engine = preparedEngine (rate, p);
    const auto x = silenceThenSine (1000, 2400, 1.0f, 8000);
    const auto trace = runOutputStage (*engine, x, x);
    const float ceiling = ceilingFor (p.ceiling);

    const size_t firstOver = firstIndexOver (x, ceiling);
    EXPECT_EQ (trace.limiterGain[firstOver - 1], 1.0f);
    // The drop is complete at once: for a sample of 0.6 under a ceiling of 0.501 the gain would be
    // 0.835, with no attack time in between.
    EXPECT_FLOAT_EQ (trace.limiterGain[firstOver], ceiling / std::abs (x[firstOver]));
    EXPECT_NEAR (std::abs (trace.out[firstOver]), ceiling, 1e-6f);

    // Searches backwards for the last sample that asks for any reduction. After it nothing holds
    // the gain down, so from there on only the release is measured.
    size_t lastOver = x.size() - 1;
    while (std::abs (x[lastOver]) <= ceiling)
        --lastOver;
    // 0.08 s is 3840 samples. The tail of 8000 samples leaves room to read the gain that far after
    // the last peak.
    const size_t release = (size_t) (0.08 * rate);
    // Dividing by the reduction at the start makes the result independent of how deep the gain
    // stood. An exponential release leaves 1/e of it, about 0.368, after one time constant.
    const float reductionLeft = (1.0f - trace.limiterGain[lastOver + release]) / (1.0f - trace.limiterGain[lastOver]);
    EXPECT_NEAR (reductionLeft, std::exp (-1.0f), 1e-3f) << "one time constant of 80 ms";
}

//==============================================================================
struct MatchCase
{
    float chainDb;
    float expectedDb;
};

void PrintTo (const MatchCase& c, std::ostream* os) { *os << "chain " << c.chainDb << " dB"; }

class LevelMatch : public ::testing::TestWithParam<MatchCase>
{
};

// The comparison gain undoes the level change of the chain: +20 dB is answered with -20 dB and -3
// dB with +3 dB. A chain at -50 dB would need +50 dB, but the gain stops at +6 dB, a factor of
// 1.9952624.
TEST_P (LevelMatch, ComparisonGainSettlesOppositeTheChainWithinItsRange)
{
    const auto c = GetParam();
    auto p = neutralParams();
    p.levelMatch = true;
    p.output = c.chainDb;
    auto engine = preparedEngine (rate, p);
    // The sine is quiet so that +20 dB lifts its peak only from 0.05 to 0.5. Half a second gives
    // the gain time to settle before it is read.
    testengine::processMono (*engine, testsignals::sine ((int) (0.5 * rate), 440.0f, (float) rate, 0.05f));
    EXPECT_NEAR (20.0f * std::log10 (engine->levelMatchGain), c.expectedDb, 0.3f);
    EXPECT_LE (engine->levelMatchGain, 1.9952624f);
}

INSTANTIATE_TEST_SUITE_P (Chains, LevelMatch,
                          ::testing::Values (MatchCase { 20.0f, -20.0f }, MatchCase { -3.0f, 3.0f },
                                             MatchCase { -50.0f, 6.0f }),
                          testnames::Printed());

//==============================================================================
TEST (Bypass, RampsLinearlyToTheDrySignalIn20ms)
{
    auto p = neutralParams();
    auto engine = preparedEngine (rate, p);
    // The engine was prepared with bypass off, so the mix starts fully wet and switching now
    // starts the ramp. Preparing with bypass on would start fully dry, with nothing to measure.
    p.bypass = true;
    testengine::applySettings (*engine, p);
    const size_t ramp = (size_t) (0.02 * rate);
    const std::vector<float> wet (ramp + 100, 0.0f), dry (ramp + 100, 0.5f);
    const auto trace = runOutputStage (*engine, wet, dry);

    float worstDeviation = 0.0f;
    // With a silent wet signal the output is the dry share times 0.5. The ramp moves by 1/960 per
    // sample and has already moved on the first one: index 0 gives about 0.0005 and index 959 the
    // full 0.5.
    for (size_t i = 0; i < ramp; ++i)
        worstDeviation = std::max (worstDeviation, std::abs (trace.out[i] - 0.5f * (float) (i + 1) / (float) ramp));
    EXPECT_LT (worstDeviation, 1e-5f);
    EXPECT_EQ (trace.out[ramp], 0.5f);
    EXPECT_EQ (trace.out.back(), 0.5f);
}

class BypassInMode : public ::testing::TestWithParam<bool>
{
};

// Default settings, so that the processed signal clearly differs from the dry one.
std::unique_ptr<kavofr::Engine> processingEngine (bool lowLatency, bool bypass)
{
    kavofr::Params p;
    p.lowLatency = lowLatency;
    p.bypass = bypass;
    return preparedEngine (rate, p);
}

// Largest distance between the output and the input delayed by latency, from index from onwards.
// Output before the first delayed sample is compared with silence, which also keeps i - latency
// from wrapping.
float worstDryDeviation (const std::vector<float>& out, const std::vector<float>& in, size_t from, size_t latency)
{
    float worst = 0.0f;
    for (size_t i = from; i < out.size(); ++i)
        worst = std::max (worst, std::abs (out[i] - (i >= latency ? in[i - latency] : 0.0f)));
    return worst;
}

// Checks from sample 0, so a ramp at the start would fail. In full quality the first 2120 samples
// must be silent and the input must follow unchanged.
TEST_P (BypassInMode, PreparedWhileBypassedStartsFullyDryAtTheReportedLatency)
{
    auto engine = processingEngine (GetParam(), true);
    const auto in = testsignals::whiteNoise (9600, 0.3f);
    const auto out = testengine::processMono (*engine, in);
    const size_t latency = (size_t) engine->reportedLatency.load();
    EXPECT_EQ (latency, GetParam() ? 0u : (size_t) engine->fullLatency);
    EXPECT_LT (worstDryDeviation (out, in, 0, latency), 1e-6f);
}

TEST_P (BypassInMode, ToggledBypassReachesTheDelayedInputWithin20ms)
{
    auto engine = processingEngine (GetParam(), false);
    const auto in = testsignals::whiteNoise (19200, 0.3f);
    // The input is split here into two calls on the same engine, so the setting changes between
    // blocks and the delay lines carry on across the cut.
    const size_t toggle = 9728; // a block boundary
    auto out = testengine::processMono (*engine, { in.begin(), in.begin() + (long) toggle });
    engine->params.bypass = true;
    const auto rest = testengine::processMono (*engine, { in.begin() + (long) toggle, in.end() });
    out.insert (out.end(), rest.begin(), rest.end());

    const size_t latency = (size_t) engine->reportedLatency.load();
    const size_t ramp = (size_t) (0.02 * rate);
    // Proves that the change is a fade and not a jump: 480 samples after the switch the output
    // must still differ from the delayed input. From 960 samples on it has to match.
    EXPECT_GT (std::abs (out[toggle + ramp / 2] - in[toggle + ramp / 2 - latency]), 1e-4f) << "still mixing halfway";
    EXPECT_LT (worstDryDeviation (out, in, toggle + ramp, latency), 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Modes, BypassInMode, ::testing::Values (true, false),
                          [] (const auto& info) { return testnames::latencyName (info.param); });

// Zero latency reads neither the dry delay nor the limiter's: full quality after it
// starts both from silence, whatever passed before.
TEST (OutputModeSwitch, FullQualityAfterZeroLatencyStartsItsDelayLinesFromSilence)
{
    kavofr::Params p;
    p.lowLatency = false;
    auto engine = preparedEngine (rate, p, 2);
    for (bool lowLatency : { false, true }) // full quality fills its delay lines, zero latency leaves them
    {
        p.lowLatency = lowLatency;
        testengine::applySettings (*engine, p);
        auto left = testsignals::whiteNoise (9600, 0.5f, 11), right = testsignals::whiteNoise (9600, 0.5f, 12);
        testengine::processStereo (*engine, left, right);
    }
    // The clearing happens on the change from zero latency to full quality, so the engine must
    // have registered zero latency first.
    ASSERT_TRUE (engine->lastLowLatency);

    p.lowLatency = false;
    testengine::applySettings (*engine, p);
    for (int c = 0; c < 2; ++c)
    {
        // Compares bits because -0.0f equals 0.0f but has its sign bit set. Each entry must be
        // positive zero, as in a line that was never written.
        EXPECT_TRUE (std::all_of (engine->dryDelay[c].begin(), engine->dryDelay[c].end(),
                                  [] (float v) { return std::bit_cast<std::uint32_t> (v) == 0u; }))
            << "channel " << c;
        EXPECT_TRUE (std::all_of (engine->limiterDelay[c].begin(), engine->limiterDelay[c].end(),
                                  [] (float v) { return std::bit_cast<std::uint32_t> (v) == 0u; }))
            << "channel " << c;
    }
    EXPECT_EQ (engine->dryWriteIndex, 0);
    EXPECT_EQ (engine->limiterWriteIndex, 0);
}

//==============================================================================
// The stage over whole runs gives the bits of the stage fed sample by sample, while
// the limiter works, releases and comes to rest, and the level match and the bypass
// ramp move: their recursions and delay lines cross the run boundaries.
struct RunCase
{
    bool lowLatency;
    bool levelMatch;
};

void PrintTo (const RunCase& c, std::ostream* os)
{
    *os << testnames::latencyName (c.lowLatency) << (c.levelMatch ? " level match" : "");
}

class OutputRuns : public ::testing::TestWithParam<RunCase>
{
};

TEST_P (OutputRuns, RunsGiveTheBitsOfSingleSamples)
{
    auto p = neutralParams();
    p.lowLatency = GetParam().lowLatency;
    p.levelMatch = GetParam().levelMatch;
    p.ceiling = -6.0f;
    auto bySample = preparedEngine (rate, p, 2);
    auto byRun = preparedEngine (rate, p, 2);

    // Over the ceiling, then quiet for long enough that the limiter's gain comes to rest.
    const int loud = 4800, length = 120000;
    // Channel 0 is silent after the loud part, for 115200 samples or 30 release time constants of
    // 80 ms. That is long enough for the gain to come back to rest.
    std::vector<float> wet[2] = { silenceThenSine (0, loud, 0.9f, length - loud),
                                  testsignals::whiteNoise (length, 0.8f, 7) };
    for (int i = loud; i < length; ++i)
        wet[1][(size_t) i] *= 0.05f;
    // First a falling ramp over the ceiling: each sample's gain is above the one before,
    // so that the window fills with the whole look-ahead.
    const int ramp = 1200;
    // The ramp runs from 0.95 to about 0.59 and so stays above the ceiling of 0.501, while the
    // gain it needs rises from about 0.53 to 0.85. The noise on channel 1 is turned down so as not
    // to disturb that order.
    for (int i = 0; i < ramp; ++i)
    {
        wet[0][(size_t) i] = 0.95f - 0.0003f * (float) i;
        wet[1][(size_t) i] *= 0.1f;
    }
    const std::vector<float> dry[2] = { testsignals::whiteNoise (length, 0.3f, 8),
                                        testsignals::whiteNoise (length, 0.3f, 9) };
    std::vector<float> expected[2] = { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    std::vector<float> out[2] = { expected[0], expected[1] };

    // The 1000 samples between the toggles are longer than the 960 of the bypass ramp, so the mix
    // gets all the way to dry before it turns back.
    const int bypassOn = 60000, bypassOff = 61000;
    // The lengths include 1 and both sides of the look-ahead, 72 and 73. None may exceed
    // Engine::maxRun, which is the size of unitGain and runWet.
    const int runLengths[] = { 256, 1, 73, 200, 7, 72 };
    const std::vector<float> unitGain (kavofr::Engine::maxRun, 1.0f);
    float lowestGain = 1.0f;
    for (int i = 0, r = 0; i < length; ++r)
    {
        if (i == bypassOn || i == bypassOff)
            for (auto* e : { bySample.get(), byRun.get() })
            {
                p.bypass = i == bypassOn;
                testengine::applySettings (*e, p);
            }
        // Cuts a run short so that it ends exactly on the next toggle. Otherwise i could step over
        // 60000 and the equality test above would never fire.
        const int nextToggle = i < bypassOn ? bypassOn : i < bypassOff ? bypassOff : length;
        const int n = std::min (runLengths[r % std::size (runLengths)], nextToggle - i);
        for (int j = i; j < i + n; ++j)
        {
            float x[2] = { wet[0][(size_t) j], wet[1][(size_t) j] }, d[2] = { dry[0][(size_t) j], dry[1][(size_t) j] };
            float* channels[2] = { expected[0].data(), expected[1].data() };
            testengine::processOutputSample (*bySample, x, d, channels, j);
        }
        float runWet[2][kavofr::Engine::maxRun];
        for (int c = 0; c < 2; ++c)
            std::copy_n (wet[c].begin() + i, n, runWet[c]);
        // The wet and dry pointers are moved on to the start of the run, whereas the output
        // pointers stay at the start of the buffers and i is passed as the offset.
        float* signal[2] = { runWet[0], runWet[1] };
        const float* drySignal[2] = { dry[0].data() + i, dry[1].data() + i };
        float* channels[2] = { out[0].data(), out[1].data() };
        byRun->processOutput (signal, drySignal, unitGain.data(), nullptr, channels, i, n);
        i += n;

        lowestGain = std::min (lowestGain, bySample->limiterGain);
        const auto& window = byRun->limiterWindow;
        const auto& expectedWindow = bySample->limiterWindow;
        // Comparing the look-ahead window after each run shows a difference close to where it
        // arises, before it reaches the output.
        ASSERT_EQ (window.size(), expectedWindow.size()) << "after sample " << i;
        ASSERT_EQ (window.front().index, expectedWindow.front().index) << "after sample " << i;
        ASSERT_EQ (window.back().gain, expectedWindow.back().gain) << "after sample " << i;
    }

    // These two checks make sure that the signal drove the limiter through reduction and release.
    // Without them two idle engines would agree just as well.
    EXPECT_LT (lowestGain, 0.6f) << "the limiter worked";
    EXPECT_GT (bySample->limiterGain, 0.999f) << "and released";
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (out[c][(size_t) i], expected[c][(size_t) i]) << "channel " << c << ", sample " << i;
    // Equal output does not prove equal state, so the values carried into the next run are
    // compared exactly too.
    EXPECT_EQ (byRun->limiterGain, bySample->limiterGain);
    EXPECT_EQ (byRun->levelMatchGain, bySample->levelMatchGain);
    EXPECT_EQ (byRun->outputMeanSquare, bySample->outputMeanSquare);
    EXPECT_EQ (byRun->bypassMix, bySample->bypassMix);
    EXPECT_EQ (byRun->blockLowestLimiterGain, bySample->blockLowestLimiterGain);
}

INSTANTIATE_TEST_SUITE_P (Cases, OutputRuns,
                          ::testing::Values (RunCase { true, false }, RunCase { false, false }, RunCase { true, true },
                                             RunCase { false, true }),
                          testnames::Printed());

//==============================================================================
class NonFiniteInMode : public ::testing::TestWithParam<bool>
{
};

// The three bad samples must be replaced before they reach any recursive state, where a single NaN
// would stay for good. The second signal then shows that sound and meters still work.
TEST_P (NonFiniteInMode, BadInputSamplesEnterAsSilenceAndLeaveNoTrace)
{
    auto engine = preparedEngine (rate, testengine::busyParams (GetParam()));

    auto bad = testsignals::whiteNoise (512, 0.1f, 7);
    bad[10] = std::numeric_limits<float>::quiet_NaN();
    bad[11] = std::numeric_limits<float>::infinity();
    bad[300] = -std::numeric_limits<float>::infinity();
    float peak = 0.0f;
    // Leaves out the bad samples, as the meter has to. Taking in the infinity would make the
    // expected peak infinite.
    for (float v : bad)
        peak = std::isfinite (v) ? std::max (peak, std::abs (v)) : peak;
    const auto badOut = testengine::processMono (*engine, bad);
    EXPECT_FLOAT_EQ (engine->inputPeakDb.load(), 20.0f * std::log10 (peak)) << "the meter ignores them";

    EXPECT_EQ (engine->silencedNonFinite, 0) << "silenced on the way in, not only at the output guard";

    const auto in = testsignals::whiteNoise ((int) rate, 0.1f, 8);
    const auto out = testengine::processMono (*engine, in);
    EXPECT_EQ (engine->silencedNonFinite, 0);
    EXPECT_GT (testengine::rmsDb (out, out.size() - 12000, out.size()), -40.0) << "sound returns";
    // One second after, the level meters of the level match follow the signal again.
    const double inputDb = testengine::rmsDb (in, in.size() - 12000, in.size());
    // Mean squares are powers, hence 10 and not 20 times the logarithm. The reference is measured
    // over the last 12000 samples, a quarter of a second.
    EXPECT_NEAR (10.0 * std::log10 (engine->inputMeanSquare), inputDb, 1.0);
    EXPECT_GT (10.0 * std::log10 (engine->outputMeanSquare), -40.0);
}

// Here the NaN enters behind the input guard, straight at the output stage. Had it got into the
// gain recursion, later samples would be lost too, so the last one is checked to be 0.2 again.
TEST_P (NonFiniteInMode, NanFromInsideTheChainGivesZeroAtTheOutput)
{
    auto p = neutralParams();
    p.lowLatency = GetParam();
    auto engine = preparedEngine (rate, p);
    std::vector<float> wet (400, 0.2f);
    wet[1] = std::numeric_limits<float>::quiet_NaN();
    const auto trace = runOutputStage (*engine, wet, std::vector<float> (wet.size(), 0.0f));

    // The zero appears where the bad sample leaves the stage: at index 1 with zero latency and at
    // 73 in full quality. The 400 samples are enough to see the signal return after it.
    const size_t delay = p.lowLatency ? 0 : (size_t) engine->limiterLookahead;
    EXPECT_EQ (trace.out[1 + delay], 0.0f);
    EXPECT_FLOAT_EQ (trace.out.back(), 0.2f);
    EXPECT_EQ (engine->silencedNonFinite, 1) << "caught once, before the limiter and the level match";
}

INSTANTIATE_TEST_SUITE_P (Modes, NonFiniteInMode, ::testing::Values (true, false),
                          [] (const auto& info) { return testnames::latencyName (info.param); });

} // namespace
