#include "CaseNames.h"
#include "EngineSetup.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr float binHz = 48000.0f / 2048.0f;

// Bell picker and bank at 48 kHz in the zero-latency mode.
class Bells : public ::testing::Test
{
protected:
    void SetUp() override { engine = testengine::preparedEngine(); }

    void clearCut() { std::fill (engine->cutDb.begin(), engine->cutDb.end(), 0.0f); }

    // A dip of the given depth centred on a bin, half depth one bin either side.
    void addDip (int bin, float depthDb)
    {
        const float shape[] = { 0.25f, 0.5f, 1.0f, 0.5f, 0.25f };
        for (int d = -2; d <= 2; ++d)
        {
            const int k = bin + d;
            if (k >= 0 && k < engine->numBins)
                engine->cutDb[(size_t) k] = std::min (engine->cutDb[(size_t) k], -depthDb * shape[d + 2]);
        }
    }

    // Runs the bank over silence; returns how many samples ran before 'stop' held.
    template <typename Stop>
    int runBank (int maxSamples, Stop stop)
    {
        for (int i = 0; i < maxSamples; ++i)
        {
            if (stop())
                return i;
            float x[2] {};
            testengine::processSample (*engine, &kavofr::Engine::processBells, x);
        }
        return maxSamples;
    }

    void runBank (int samples)
    {
        runBank (samples, [] { return false; });
    }

    std::vector<int> activeSlots() const
    {
        std::vector<int> slots;
        for (int i = 0; i < kavofr::maxBells; ++i)
            if (engine->bells[(size_t) i].active)
                slots.push_back (i);
        return slots;
    }

    static float octavesBetween (float a, float b) { return std::abs (std::log2 (a / b)); }

    std::unique_ptr<kavofr::Engine> engine;
};

TEST_F (Bells, SteadyResonanceKeepsOneSlotAcrossHops)
{
    constexpr int peakBin = 100;
    std::fill (engine->spectrumDb.begin(), engine->spectrumDb.end(), -40.0f);
    engine->spectrumDb[peakBin] += 15.0f;

    for (int hop = 0; hop < 50; ++hop)
    {
        engine->detect();
        engine->pickBells();
        ASSERT_EQ (activeSlots(), std::vector<int> { 0 }) << "hop " << hop;
        EXPECT_LT (octavesBetween (engine->bells[0].tgtFreq, peakBin * binHz), 0.02f);
        runBank (engine->hopSize);
    }
    EXPECT_NEAR (engine->bells[0].curGainDb, engine->bells[0].tgtGainDb, 0.01f) << "settled on the cut";
    EXPECT_LT (engine->bells[0].tgtGainDb, -4.0f);
}

// The minima are found a chunk of bins at a time and eight bins to a step: dips on
// either side of those seams and at the highest bin that can be one all become bells.
TEST_F (Bells, EveryDeepMinimumBecomesABellWhereverItLies)
{
    const std::vector<int> dipBins { 60, 252, 257, 262, 508, 513, 518, 764, 769, 774, 1012, 1017, 1022 };
    clearCut();
    for (size_t i = 0; i < dipBins.size(); ++i)
        addDip (dipBins[i], 3.0f + 0.25f * (float) i);
    engine->pickBells();

    std::vector<float> picked;
    for (const auto& bell : engine->bells)
        if (bell.active)
            picked.push_back (bell.tgtFreq);
    std::sort (picked.begin(), picked.end());
    ASSERT_EQ (picked.size(), dipBins.size());
    for (size_t i = 0; i < dipBins.size(); ++i)
        EXPECT_FLOAT_EQ (picked[i], (float) dipBins[i] * binHz) << "dip at bin " << dipBins[i];
}

// A dip of -12 dB at bin whose cut rises, still below half its depth, over `left`
// bins below it (or stays flat there) and `right` above it, then to -3 dB. The
// picker's bell takes the width of that stretch, cut short at bins 1 and numBins - 2.
struct HalfDepthCase
{
    const char* name;
    int bin, left, right;
    bool flatLeft;
};

class BellWidth : public ::testing::TestWithParam<HalfDepthCase>
{
};

TEST_P (BellWidth, CandidateWidthIsTheDipsStretchBelowHalfItsDepth)
{
    const auto& c = GetParam();
    auto engine = testengine::preparedEngine();
    auto& cut = engine->cutDb;
    std::fill (cut.begin(), cut.end(), 0.0f);
    const int last = engine->numBins - 1;
    const auto set = [&] (int k, float db) {
        if (k >= 0 && k <= last)
            cut[(size_t) k] = db;
    };
    set (c.bin, -12.0f);
    for (int i = 1; i <= c.left; ++i)
        set (c.bin - i, c.flatLeft ? -12.0f : -12.0f + 5.0f * (float) i / (float) (c.left + 1));
    for (int i = 1; i <= c.right; ++i)
        set (c.bin + i, -12.0f + 5.0f * (float) i / (float) (c.right + 1));
    set (c.bin - c.left - 1, -3.0f);
    set (c.bin + c.right + 1, -3.0f);
    engine->pickBells();

    ASSERT_TRUE (engine->bells[0].active);
    const auto& bell = engine->bells[0];
    EXPECT_EQ (bell.tgtGainDb, -12.0f);
    const int span = std::min (last - 1, c.bin + c.right) - std::max (1, c.bin - c.left) + 1;
    EXPECT_FLOAT_EQ (bell.tgtQ, bell.tgtFreq / (std::max (1.5f, (float) span) * binHz)) << "span " << span;
}

// Stretches of none to 33 bins, flat or rising, and ones the edges of the spectrum cut short.
INSTANTIATE_TEST_SUITE_P (Dips, BellWidth,
                          ::testing::Values (HalfDepthCase { "Lone", 20, 0, 0, false },
                                             HalfDepthCase { "SevenAndEight", 20, 7, 8, false },
                                             HalfDepthCase { "EightAndNine", 20, 8, 9, false },
                                             HalfDepthCase { "NineAndSixteen", 20, 9, 16, false },
                                             HalfDepthCase { "SeventeenAndThree", 20, 17, 3, false },
                                             HalfDepthCase { "ThreeAndThirtyThree", 20, 3, 33, false },
                                             HalfDepthCase { "FlatTwelveAndTwo", 20, 12, 2, true },
                                             HalfDepthCase { "CutShortAtBinOne", 10, 20, 3, false },
                                             HalfDepthCase { "CutShortBelowTheLastBin", 1000, 60, 40, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Bells, DeeperOfTwoCloseResonancesKeepsItsSlotAndTheOtherStartsOne)
{
    constexpr int lowBin = 100, highBin = 115; // 0.2 octave apart
    clearCut();
    addDip (lowBin, 8.0f);
    engine->pickBells();
    runBank (engine->hopSize);

    addDip (highBin, 4.0f);
    engine->pickBells();
    ASSERT_EQ (activeSlots(), (std::vector<int> { 0, 1 }));
    EXPECT_FLOAT_EQ (engine->bells[0].tgtFreq, lowBin * binHz);
    EXPECT_FLOAT_EQ (engine->bells[1].tgtFreq, highBin * binHz);
    EXPECT_FLOAT_EQ (engine->bells[1].tgtGainDb, -4.0f);
}

TEST_F (Bells, VanishedResonanceEndsWithinSixtyMilliseconds)
{
    clearCut();
    addDip (200, 6.0f);
    engine->pickBells();
    runBank (24000);
    ASSERT_NEAR (engine->bells[0].curGainDb, -6.0f, 0.01f);

    clearCut();
    engine->pickBells();
    EXPECT_EQ (engine->bells[0].tgtGainDb, 0.0f);
    const int samples = runBank (48000, [&] { return ! engine->bells[0].active; });
    EXPECT_GT (samples, (int) (0.055f * 48000.0f));
    EXPECT_LE (samples, (int) (0.060f * 48000.0f));
    EXPECT_EQ (engine->bells[0].curGainDb, 0.0f);
}

TEST_F (Bells, FadingSlotIsTakenAgainWhenItsResonanceReturns)
{
    clearCut();
    addDip (200, 6.0f);
    engine->pickBells();
    runBank (4800);
    clearCut();
    engine->pickBells();
    runBank (480);

    addDip (201, 6.0f);
    engine->pickBells();
    EXPECT_EQ (activeSlots(), std::vector<int> { 0 });
    EXPECT_FLOAT_EQ (engine->bells[0].tgtGainDb, -6.0f);
}

TEST_F (Bells, RetargetedBellGlidesToItsNewFrequency)
{
    constexpr int firstBin = 100, movedBin = 110; // 0.14 octave apart: the same slot follows
    clearCut();
    addDip (firstBin, 8.0f);
    engine->pickBells();
    runBank (24000);
    ASSERT_LT (octavesBetween (engine->bells[0].curFreq, firstBin * binHz), 1e-4f);

    clearCut();
    addDip (movedBin, 8.0f);
    engine->pickBells();
    ASSERT_EQ (activeSlots(), std::vector<int> { 0 });
    runBank (480); // 10 ms: half way there on the log axis, within rounding of the 20 ms glide
    const float part = octavesBetween (engine->bells[0].curFreq, firstBin * binHz)
                       / octavesBetween ((float) movedBin, (float) firstBin);
    EXPECT_NEAR (part, 1.0f - std::exp (-0.5f), 0.03f);
    runBank (24000);
    EXPECT_LT (octavesBetween (engine->bells[0].curFreq, movedBin * binHz), 1e-4f);
}

TEST_F (Bells, ModeSwitchesEmptyTheBank)
{
    clearCut();
    addDip (100, 6.0f);
    addDip (300, 6.0f);
    engine->pickBells();
    runBank (1000);
    ASSERT_EQ (activeSlots().size(), 2u);

    for (bool lowLatency : { false, true })
    {
        auto p = engine->params;
        p.lowLatency = lowLatency;
        testengine::applySettings (*engine, p);
        EXPECT_TRUE (activeSlots().empty());
        for (const auto& slot : engine->bells)
        {
            EXPECT_EQ (slot.design.value.b0, 1.0f);
            EXPECT_EQ (slot.s1[0], 0.0f);
            EXPECT_EQ (slot.curFreq, 1000.0f);
        }
    }
}

struct EdgeCase
{
    int binFromStart; // negative: counted from numBins
    bool candidate;
};

void PrintTo (const EdgeCase& c, std::ostream* os)
{
    *os << (c.binFromStart < 0 ? "numBins " : "bin ") << c.binFromStart;
}

class BellsAtEdges : public Bells, public ::testing::WithParamInterface<EdgeCase>
{
};

TEST_P (BellsAtEdges, SearchCoversBinsTwoToNumBinsMinusThree)
{
    const int bin = GetParam().binFromStart >= 0 ? GetParam().binFromStart : engine->numBins + GetParam().binFromStart;
    clearCut();
    engine->cutDb[(size_t) bin] = -6.0f;
    engine->pickBells();
    EXPECT_EQ (activeSlots().size(), GetParam().candidate ? 1u : 0u) << "bin " << bin;
}

INSTANTIATE_TEST_SUITE_P (Bins, BellsAtEdges,
                          ::testing::Values (EdgeCase { 1, false }, EdgeCase { 2, true }, EdgeCase { -3, true },
                                             EdgeCase { -2, false }),
                          testnames::Printed());

TEST_F (Bells, SearchStopsAtTheNinetySixthMinimumInFrequencyOrder)
{
    // 100 minima, deeper upwards: the last four would be the deepest, but lie past the 96th.
    clearCut();
    for (int i = 0; i < 100; ++i)
        engine->cutDb[(size_t) (4 + 8 * i)] = -1.0f - 0.1f * (float) i;
    engine->pickBells();
    ASSERT_EQ (activeSlots().size(), (size_t) kavofr::maxBells);
    for (const auto& slot : engine->bells)
    {
        const int i = ((int) std::lround (slot.tgtFreq / binHz) - 4) / 8;
        EXPECT_GE (i, 80) << slot.tgtFreq << " Hz";
        EXPECT_LE (i, 95) << slot.tgtFreq << " Hz";
    }
}

struct MatchCase
{
    int movedBin; // from a bell at bin 200
    bool sameSlot;
};

void PrintTo (const MatchCase& c, std::ostream* os) { *os << "bin " << c.movedBin; }

class BellMatch : public Bells, public ::testing::WithParamInterface<MatchCase>
{
};

TEST_P (BellMatch, CandidateWithinThreeTenthsOfAnOctaveTakesTheSlot)
{
    clearCut();
    addDip (200, 8.0f);
    engine->pickBells();
    runBank (engine->hopSize);

    clearCut();
    addDip (GetParam().movedBin, 8.0f);
    engine->pickBells();
    const std::vector<int> expected = GetParam().sameSlot ? std::vector<int> { 0 } : std::vector<int> { 0, 1 };
    EXPECT_EQ (activeSlots(), expected) << octavesBetween ((float) GetParam().movedBin, 200.0f) << " octave";
}

INSTANTIATE_TEST_SUITE_P (Distances, BellMatch,
                          ::testing::Values (MatchCase { 244, true },   // 0.287 octave above
                                             MatchCase { 249, false },  // 0.316 above
                                             MatchCase { 164, true },   // 0.286 below
                                             MatchCase { 161, false }), // 0.313 below
                          testnames::Printed());

TEST_F (Bells, AtMostSixteenOfTheDeepestCandidatesAreUsed)
{
    clearCut();
    for (int i = 0; i < 20; ++i)
        engine->cutDb[(size_t) (20 + 40 * i)] = -1.0f - (float) i; // well apart, deeper upwards
    engine->pickBells();
    ASSERT_EQ (activeSlots().size(), 16u);
    for (const auto& slot : engine->bells)
        EXPECT_LE (slot.tgtGainDb, -5.0f) << "the four shallowest are left out";
}

struct ShapeCase
{
    const char* name;
    float left, centre, right;
    float offsetBins;
    float widthBins;
};

class BellShape : public Bells, public ::testing::WithParamInterface<ShapeCase>
{
};

TEST_P (BellShape, CentreIsParabolicAndWidthIsMeasuredAtHalfDepth)
{
    const auto& c = GetParam();
    constexpr int bin = 20;
    clearCut();
    engine->cutDb[bin - 1] = c.left;
    engine->cutDb[bin] = c.centre;
    engine->cutDb[bin + 1] = c.right;
    engine->pickBells();
    const float freq = ((float) bin + c.offsetBins) * binHz;
    EXPECT_NEAR (engine->bells[0].tgtFreq, freq, 1e-3f);
    EXPECT_NEAR (engine->bells[0].tgtQ, freq / (c.widthBins * binHz), 1e-4f);
    EXPECT_EQ (engine->bells[0].tgtGainDb, c.centre);
}

INSTANTIATE_TEST_SUITE_P (Dips, BellShape,
                          ::testing::Values (ShapeCase { "Symmetric", -4.5f, -6.0f, -4.5f, 0.0f, 3.0f },
                                             ShapeCase { "LeaningRight", -3.5f, -6.0f, -4.5f, 0.125f, 3.0f },
                                             ShapeCase { "SingleBinUsesMinimumWidth", -1.0f, -6.0f, -1.0f, 0.0f,
                                                         1.5f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Bells, SettledBellCutsItsCentreFrequencyByItsGain)
{
    constexpr int bin = 64; // 1500 Hz
    clearCut();
    addDip (bin, 6.0f);
    engine->pickBells();
    runBank (24000);

    const auto tone = testsignals::sine (48000, bin * binHz, 48000.0f, 0.5f);
    double inEnergy = 0.0, outEnergy = 0.0;
    for (size_t i = 0; i < tone.size(); ++i)
    {
        float x[2] { tone[i], tone[i] };
        testengine::processSample (*engine, &kavofr::Engine::processBells, x);
        if (i >= 4800)
        {
            inEnergy += (double) tone[i] * tone[i];
            outEnergy += (double) x[1] * x[1];
        }
    }
    EXPECT_NEAR (10.0 * std::log10 (outEnergy / inEnergy), -6.0, 0.05);
}

// The bank and its output over white noise, with the cut picked anew every
// 3000 samples with the given numbers of dips (so slots start, glide and end),
// run sample by sample (runLength 0) or in runs of runLength samples.
struct BankRender
{
    std::vector<float> out[2];
    std::array<kavofr::BellSlot, kavofr::maxBells> bells;
    int quietFrom = -1; // sample by sample: the first sample after which no slot is active
};

BankRender renderBank (int channels, int runLength, const std::vector<int>& picks, bool wide = true)
{
    auto e = testengine::preparedEngine (48000.0, true, channels);
    e->wideVectors = wide && kavofr::cpuHasWideVectors();
    constexpr int partLength = 3000;
    const int length = partLength * (int) picks.size();
    BankRender r { { testsignals::whiteNoise (length, 0.5f, 3), testsignals::whiteNoise (length, 0.5f, 4) }, {} };
    for (size_t part = 0; part < picks.size(); ++part)
    {
        std::fill (e->cutDb.begin(), e->cutDb.end(), 0.0f);
        for (int d = 0; d < picks[part]; ++d)
            e->cutDb[(size_t) (20 + 60 * d)] = -3.0f - (float) d;
        e->pickBells();
        const int begin = (int) part * partLength, end = begin + partLength;
        for (int i = begin; i < end;)
        {
            const int n = runLength == 0 ? 1 : std::min (runLength, end - i);
            float* run[2] = { r.out[0].data() + i, r.out[1].data() + i };
            if (runLength == 0)
            {
                float x[2] = { *run[0], *run[1] };
                testengine::processSample (*e, &kavofr::Engine::processBells, x);
                *run[0] = x[0];
                *run[1] = x[1];
                if (r.quietFrom < 0 && picks[part] == 0
                    && std::none_of (e->bells.begin(), e->bells.end(), [] (const auto& b) { return b.active; }))
                    r.quietFrom = i;
            }
            else
                e->processBells (run, n);
            i += n;
        }
    }
    r.bells = e->bells;
    return r;
}

void expectSameBank (const BankRender& a, const BankRender& b, int channels)
{
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < a.out[c].size(); ++i)
            ASSERT_EQ (a.out[c][i], b.out[c][i]) << "channel " << c << ", sample " << i;
    for (int k = 0; k < kavofr::maxBells; ++k)
    {
        EXPECT_EQ (a.bells[(size_t) k].active, b.bells[(size_t) k].active) << "slot " << k;
        for (int c = 0; c < channels; ++c)
        {
            EXPECT_EQ (a.bells[(size_t) k].s1[c], b.bells[(size_t) k].s1[c]) << "slot " << k << ", channel " << c;
            EXPECT_EQ (a.bells[(size_t) k].s2[c], b.bells[(size_t) k].s2[c]) << "slot " << k << ", channel " << c;
        }
    }
}

class BellRuns : public ::testing::TestWithParam<testengine::RunCase>
{
};

// The bank over a run of samples at once must give, bit for bit, what it gives
// sample by sample, while slots glide, end and (at a pick) start.
TEST_P (BellRuns, RunOfSamplesMatchesSampleBySample)
{
    const auto [channels, runLength] = GetParam();
    // Twelve dips, then six of them gone, then all gone: starts, glides and ends.
    const std::vector<int> picks { 12, 6, 0 };
    expectSameBank (renderBank (channels, runLength, picks), renderBank (channels, 0, picks), channels);
}

// A slot that ends passes its input on from the sample of the update that ends
// it, with its state cleared: once the last has ended, the bank's output is its input.
TEST_P (BellRuns, BankHandsOnItsInputFromTheSampleItsLastSlotEnds)
{
    const auto [channels, runLength] = GetParam();
    const std::vector<int> picks { 8, 0, 0 };
    const auto bySample = renderBank (channels, 0, picks);
    const auto byRun = renderBank (channels, runLength, picks);
    ASSERT_GT (bySample.quietFrom, 3000) << "every slot should end after the cut is gone";
    const BankRender input { { testsignals::whiteNoise (9000, 0.5f, 3), testsignals::whiteNoise (9000, 0.5f, 4) }, {} };
    for (int c = 0; c < channels; ++c)
    {
        EXPECT_NE (bySample.out[c][(size_t) bySample.quietFrom - 1], input.out[c][(size_t) bySample.quietFrom - 1]);
        for (size_t i = (size_t) bySample.quietFrom; i < input.out[c].size(); ++i)
        {
            ASSERT_EQ (bySample.out[c][i], input.out[c][i]) << "channel " << c << ", sample " << i;
            ASSERT_EQ (byRun.out[c][i], input.out[c][i]) << "channel " << c << ", sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Runs, BellRuns,
                          ::testing::Values (testengine::RunCase { 2, 1 }, testengine::RunCase { 2, 5 },
                                             testengine::RunCase { 2, 31 }, testengine::RunCase { 2, 256 },
                                             testengine::RunCase { 1, 17 }, testengine::RunCase { 1, 256 }),
                          [] (const auto& info) { return testengine::runCaseName (info.param); });

class BellBankSizes : public ::testing::TestWithParam<testengine::RunCase>
{
};

// Every number of active bells, in both forms, over runs whose updates fall on
// every sample of a run, including its first and last: the same bits as sample
// by sample, with the slots ending inside runs (half of them, then all).
TEST_P (BellBankSizes, EveryBankSizeInRunsMatchesSampleBySampleInBothForms)
{
    const auto [channels, runLength] = GetParam();
    for (int bells = 1; bells <= kavofr::maxBells; ++bells)
    {
        SCOPED_TRACE ("bells " + std::to_string (bells));
        const std::vector<int> picks { bells, bells / 2, 0 };
        const auto bySample = renderBank (channels, 0, picks);
        expectSameBank (renderBank (channels, runLength, picks), bySample, channels);
        expectSameBank (renderBank (channels, runLength, picks, false), bySample, channels);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Runs, BellBankSizes,
                          ::testing::Values (testengine::RunCase { 2, 1 }, testengine::RunCase { 2, 31 },
                                             testengine::RunCase { 2, 32 }, testengine::RunCase { 2, 33 },
                                             testengine::RunCase { 2, 512 }, testengine::RunCase { 1, 1 },
                                             testengine::RunCase { 1, 31 }, testengine::RunCase { 1, 32 },
                                             testengine::RunCase { 1, 33 }, testengine::RunCase { 1, 512 }),
                          [] (const auto& info) { return testengine::runCaseName (info.param); });
// clang-format on

} // namespace
