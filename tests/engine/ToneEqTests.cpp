/*
 * Checks the tone equaliser and the density stage on engines built for each test. Filter placement
 * is measured from the coefficients the engine designed, by searching their magnitude response.
 * The other tests push noise through the stages and compare samples or filter states exactly,
 * because the properties they guard (transparency, kept state, independence of run length) allow
 * no rounding difference. Settings reach a running engine through applySettings, and the redesign
 * test depends on noise having passed through the filters first.
 */
#include "CaseNames.h"
#include "Signals.h"
#include "EngineSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

using testengine::magnitudeDb;
using testengine::preparedEngine;

// Every other tone setting is non-zero here, so a stage that failed to scale with lift would
// change the samples. The comparison is exact: even a filter that is flat but rounds would fail.
TEST (ToneStages, LiftZeroLeavesEqualiserAndDensityTransparent)
{
    kavofr::Params p;
    p.lift = 0.0f;
    p.lowTighten = -6.0f;
    p.presence = 6.0f;
    p.air = 6.0f;
    p.density = 1.0f;
    p.ceiling = 0.0f; // the limiter stays out of the way
    auto engine = preparedEngine (48000.0, p, 2);
    const auto left = testsignals::whiteNoise (4800, 0.5f, 3), right = testsignals::whiteNoise (4800, 0.5f, 4);
    auto outLeft = left, outRight = right;
    testengine::processStereo (*engine, outLeft, outRight, 100);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (outLeft[i], left[i]) << "sample " << i;
        ASSERT_EQ (outRight[i], right[i]) << "sample " << i;
    }
    EXPECT_EQ (engine->glueCurrentReductionDb, 0.0f);
}

enum class Filter
{
    lowShelf,
    presence,
    air
};

struct PlacementCase
{
    // Picks the engine filter to measure and the parameter that receives settingHz. The air shelf
    // takes no frequency from the case, so its rows carry 0.
    Filter filter;
    double sampleRate;
    float settingHz;
    double expectedHz;
};

void PrintTo (const PlacementCase& c, std::ostream* os)
{
    // Indexed by the enum's value, so the order must follow Filter.
    const char* names[] = { "low shelf", "presence", "air" };
    *os << names[(int) c.filter] << " " << c.settingHz << " Hz at " << c.sampleRate;
}

// A peak's centre is its maximum; a shelf's corner is where it has half its dB gain.
double centreFrequency (const kavofr::Biquad& f, bool isPeak, double gainDb, double sampleRate)
{
    // Turns both searches into a maximum. For a shelf of -6 dB the score is 0 where the response
    // is -3 dB, and -3 at either end, where it is 0 or -6 dB.
    const auto score = [&] (double hz) {
        const double db = magnitudeDb (f, hz, sampleRate);
        return isPeak ? db : -std::abs (db - gainDb / 2.0);
    };
    // The grid grows by 0.02 % a step, ten times finer than the 0.2 % the placement test allows.
    // On a tie the lower frequency stays.
    double best = 20.0;
    for (double hz = 20.0; hz < 0.5 * sampleRate; hz *= 1.0002)
        if (score (hz) > score (best))
            best = hz;
    return best;
}

class ToneEqPlacement : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P (ToneEqPlacement, FilterSitsAtItsLimitedFrequency)
{
    const auto c = GetParam();
    kavofr::Params p;
    p.lift = 1.0f;
    p.lowTighten = -6.0f;
    p.presence = 6.0f;
    p.air = 6.0f;
    // Only the filter under test gets the case's frequency; the other one keeps a mid-range value.
    p.lowFreq = c.filter == Filter::lowShelf ? c.settingHz : 160.0f;
    p.presenceHz = c.filter == Filter::presence ? c.settingHz : 3000.0f;
    auto engine = preparedEngine (c.sampleRate, p);

    const auto& f = c.filter == Filter::lowShelf   ? engine->lowShelf
                    : c.filter == Filter::presence ? engine->presencePeak
                                                   : engine->airShelf;
    // With lift at 1 the filters are expected to reach their full set gains.
    const double gainDb = c.filter == Filter::lowShelf ? -6.0 : 6.0;
    const double centre = centreFrequency (f, c.filter == Filter::presence, gainDb, c.sampleRate);
    EXPECT_NEAR (centre, c.expectedHz, 0.002 * c.expectedHz);
    if (c.filter == Filter::presence)
    {
        // The centre search finds only where the maximum lies, so the height of the peak is
        // checked apart.
        EXPECT_NEAR (magnitudeDb (f, c.expectedHz, c.sampleRate), gainDb, 0.01);
    }
}

// The expected values show the limits: presence from 800 Hz, low shelf 30 to 600 Hz, and a top of
// 0.45 times the sample rate, so 8000 Hz at 16000 becomes 7200 and the 10000 Hz air shelf at 22050
// becomes 9922.5.
INSTANTIATE_TEST_SUITE_P (Limits, ToneEqPlacement,
                          ::testing::Values (PlacementCase { Filter::presence, 44100.0, 8000.0f, 8000.0 },
                                             PlacementCase { Filter::presence, 16000.0, 8000.0f, 7200.0 },
                                             PlacementCase { Filter::presence, 48000.0, 500.0f, 800.0 },
                                             PlacementCase { Filter::air, 44100.0, 0.0f, 10000.0 },
                                             PlacementCase { Filter::air, 22050.0, 0.0f, 9922.5 },
                                             PlacementCase { Filter::lowShelf, 48000.0, 1000.0f, 600.0 },
                                             PlacementCase { Filter::lowShelf, 48000.0, 10.0f, 30.0 }),
                          testnames::Printed());

TEST (ToneEqDesign, RedesignsOnlyOnChangeAndKeepsTheFilterState)
{
    kavofr::Params p;
    p.lift = 1.0f;
    auto engine = preparedEngine (48000.0, p);
    // Fills the filter states; with zero states the checks at the end could not tell a kept state
    // from a cleared one.
    for (float s : testsignals::whiteNoise (256, 0.5f))
    {
        float x[2] = { s, 0.0f };
        testengine::processSample (*engine, &kavofr::Engine::processToneEq, x);
    }
    // A copy, since the engine's own filter is altered below.
    const kavofr::Biquad before = engine->presencePeak;
    ASSERT_NE (before.s1[0], 0.0f);

    engine->presencePeak.b0 = 123.0f; // marks the coefficients: an unchanged setting must not redesign
    testengine::applySettings (*engine, p);
    EXPECT_EQ (engine->presencePeak.b0, 123.0f);

    p.presence = 1.0f;
    testengine::applySettings (*engine, p);
    EXPECT_NE (engine->presencePeak.b0, 123.0f);
    // Differing from the marker alone would also hold if the old design were restored; this shows
    // the new gain went in.
    EXPECT_NE (engine->presencePeak.b0, before.b0);
    // A cleared state would make the signal jump when a setting moves.
    EXPECT_EQ (engine->presencePeak.s1[0], before.s1[0]);
    EXPECT_EQ (engine->presencePeak.s2[0], before.s2[0]);
}

class ToneRuns : public ::testing::TestWithParam<testengine::RunCase>
{
};

// The equaliser and density over a run of samples at once must give, bit for
// bit, what they give sample by sample.
TEST_P (ToneRuns, RunOfSamplesMatchesSampleBySample)
{
    const auto [channels, runLength] = GetParam();
    kavofr::Params p;
    p.lift = 1.0f;
    p.density = 1.0f;
    p.presence = 6.0f;
    // Two engines with equal settings and equal start, so only the way the samples are grouped can
    // make them differ.
    auto bySample = preparedEngine (48000.0, p, channels);
    auto byRun = preparedEngine (48000.0, p, channels);
    // Loud bursts and pauses, so that the compressor moves and the saturation bites.
    std::vector<float> signal[2] = { testsignals::whiteNoise (6000, 0.9f, 3), testsignals::whiteNoise (6000, 0.9f, 4) };
    for (auto& channel : signal)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] *= (i / 1000) % 2 == 0 ? 1.0f : 0.01f;
    std::vector<float> outSample[2] = { signal[0], signal[1] }, outRun[2] = { signal[0], signal[1] };

    // Here the stages alternate on each sample, while below the equaliser finishes a whole run
    // before density starts. The results can agree because the equaliser takes nothing from
    // density.
    for (size_t i = 0; i < signal[0].size(); ++i)
    {
        float x[2] = { outSample[0][i], outSample[1][i] };
        testengine::processSample (*bySample, &kavofr::Engine::processToneEq, x);
        testengine::processSample (*bySample, &kavofr::Engine::processDensity, x);
        outSample[0][i] = x[0];
        outSample[1][i] = x[1];
    }
    for (int i = 0; i < (int) signal[0].size(); i += runLength)
    {
        float* run[2] = { outRun[0].data() + i, outRun[1].data() + i };
        // The last run may be shorter: runs of 256 leave 112 of the 6000 samples, runs of 64 leave
        // 48.
        const int n = std::min (runLength, (int) signal[0].size() - i);
        byRun->processToneEq (run, n);
        byRun->processDensity (run, n);
    }

    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < signal[0].size(); ++i)
            ASSERT_EQ (outRun[c][i], outSample[c][i]) << "channel " << c << ", sample " << i;
    // State left different by the last samples might not have reached the output yet, so it is
    // compared too.
    EXPECT_EQ (byRun->airShelf.s1[0], bySample->airShelf.s1[0]);
    EXPECT_EQ (byRun->glueAverageReduction, bySample->glueAverageReduction);
    EXPECT_EQ (byRun->glueCurrentReductionDb, bySample->glueCurrentReductionDb);
}

INSTANTIATE_TEST_SUITE_P (Runs, ToneRuns,
                          ::testing::Values (testengine::RunCase { 2, 3 }, testengine::RunCase { 2, 64 },
                                             testengine::RunCase { 2, 256 }, testengine::RunCase { 1, 100 }),
                          [] (const auto& info) { return testengine::runCaseName (info.param); });

} // namespace
