// The harmonic detector on spectra written directly: trend reference, tonal law,
// edge peaks, learning and the frames it must leave alone.
#include "EngineSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace
{

// Partials every 20 bins (468.75 Hz at 48 kHz) at -40 dB over a -120 dB background:
// the background lies more than 30 dB under the partials, so only they are kept.
constexpr int spacing = 20;
constexpr float partialDb = -40.0f;
constexpr float backgroundDb = -120.0f;
constexpr int raisedBin = 200; // the tenth partial, 4687.5 Hz
constexpr float raiseDb = 10.0f;

class HarmonicDetection : public ::testing::Test
{
protected:
    void SetUp() override { prepareAt (48000.0); }

    void prepareAt (double sampleRate)
    {
        engine = testengine::preparedEngine (sampleRate);
        engine->params.detector = kavofr::Detector::harmonic;
        engine->params.sensitivity = 0.55f;
        engine->params.sharpness = 0.55f;
        engine->params.focusLo = 150.0f;
        engine->params.focusHi = 8000.0f;
        engine->params.resDepth = 18.0f;
    }

    // Partials at every multiple of 'spacing', falling by tiltDbPerOctave, optionally one raised.
    void writeComb (float tiltDbPerOctave = 0.0f, int raised = -1, float raise = raiseDb)
    {
        auto& s = engine->spectrumDb;
        std::fill (s.begin(), s.end(), backgroundDb);
        for (int k = spacing; k < engine->numBins - 1; k += spacing)
            s[(size_t) k] =
                partialDb - tiltDbPerOctave * std::log2 ((float) k / (float) spacing) + (k == raised ? raise : 0.0f);
    }

    void detect()
    {
        testengine::applySettings (*engine, engine->params);
        engine->detect();
    }

    float target (int bin) const { return engine->targetCutDb[(size_t) bin]; }

    // A LEARN pass begun under the spectral detector: the one that reads every bin's reference.
    void startSpectralLearning()
    {
        engine->learnActive = true;
        engine->learnHarmonic = false;
    }

    void giveProfile (float db)
    {
        engine->profile.fill (db);
        engine->hasProfile = true;
        engine->mapProfileToBins();
    }

    std::unique_ptr<kavofr::Engine> engine;
};

TEST_F (HarmonicDetection, PartialsAlongAStraightTrendAreNotCut)
{
    for (float tilt : { 0.0f, 6.0f, -3.0f, -9.0f })
    {
        writeComb (tilt);
        engine->params.lift = 1.0f;
        detect();
        for (int k = 0; k < engine->numBins; ++k)
            ASSERT_EQ (target (k), 0.0f) << "bin " << k << ", tilt " << tilt << " dB per octave";
    }
}

struct LawCase
{
    const char* name;
    float tiltDbPerOctave;
    int bin;
    float sensitivity;
    float lift;
    float expectedCutDb;
};

class HarmonicLaw : public HarmonicDetection, public ::testing::WithParamInterface<LawCase>
{
};

// A resolved comb is fully tonal: the raised partial's excess over its neighbours'
// trend is cut one for one above (5.5 - 5 sensitivity) dB, scaled down above lift 0.5;
// the lowest partial has neighbours on one side only and needs 3 dB more.
TEST_P (HarmonicLaw, RaisedPartialIsCutByItsExcessOverTheTrend)
{
    const auto& c = GetParam();
    engine->params.sensitivity = c.sensitivity;
    engine->params.lift = c.lift;
    writeComb (c.tiltDbPerOctave, c.bin);
    detect();
    EXPECT_NEAR (target (c.bin), -c.expectedCutDb, 2e-3f);
    EXPECT_EQ (target (c.bin - spacing), 0.0f) << "the partial below";
    EXPECT_EQ (target (c.bin + spacing), 0.0f) << "the partial above";
    EXPECT_EQ (target (c.bin + spacing / 2), 0.0f) << "a background bin";
}

INSTANTIATE_TEST_SUITE_P (
    Thresholds, HarmonicLaw,
    ::testing::Values (LawCase { "Defaults", 0.0f, raisedBin, 0.55f, 0.5f, raiseDb - 2.75f },
                       LawCase { "LeastSensitive", 0.0f, raisedBin, 0.0f, 0.75f, raiseDb - 5.5f * 0.75f },
                       LawCase { "MostSensitive", 0.0f, raisedBin, 1.0f, 0.75f, raiseDb - 0.5f * 0.75f },
                       LawCase { "FullLiftHalvesTheThreshold", 0.0f, raisedBin, 0.5f, 1.0f, raiseDb - 1.5f },
                       LawCase { "OnAFallingTrend", 6.0f, raisedBin, 0.55f, 0.5f, raiseDb - 2.75f },
                       LawCase { "CappedByDepthTimesLift", 0.0f, raisedBin, 1.0f, 0.25f, 18.0f * 0.25f },
                       LawCase { "LowestPartialIsAnEdge", 0.0f, spacing, 0.5f, 1.0f, raiseDb - 1.5f - 3.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

struct ProfileLawCase
{
    const char* name;
    float raise;     // of the partial at the probe bin (0: on the trend)
    float profileDb; // every band
    float amount;    // "Quantita profilo"
    int probeBin;
    float expectedCutDb;
};

class HarmonicProfileLaw : public HarmonicDetection, public ::testing::WithParamInterface<ProfileLawCase>
{
};

// Lift 0.5, depth 18 (the excess cut is capped at 9 dB): 0.9 x amount x the learnt depth is
// added to a kept peak's cut, beyond that cap, but takes the partial no lower than its
// neighbours' trend unless it is deeper on its own; bins between the partials take none.
TEST_P (HarmonicProfileLaw, LearntDepthAddsToTheCutOfKeptPeaksDownToTheTrend)
{
    const auto& c = GetParam();
    engine->params.lift = 0.5f;
    engine->params.profileAmt = c.amount;
    writeComb (0.0f, raisedBin, c.raise);
    giveProfile (c.profileDb);
    detect();
    EXPECT_NEAR (target (c.probeBin), -c.expectedCutDb, 2e-3f);
}

INSTANTIATE_TEST_SUITE_P (
    Depths, HarmonicProfileLaw,
    ::testing::Values (ProfileLawCase { "AddedToTheExcessCut", raiseDb, 2.0f, 1.0f, raisedBin, 7.25f + 1.8f },
                       ProfileLawCase { "NoDeeperThanTheTrend", raiseDb, 4.0f, 1.0f, raisedBin, raiseDb },
                       ProfileLawCase { "BeyondTheExcessCap", 20.0f, 4.0f, 1.0f, raisedBin, 9.0f + 3.6f },
                       ProfileLawCase { "AloneOnAPartialOnItsTrend", 0.0f, 4.0f, 1.0f, raisedBin, 3.6f },
                       ProfileLawCase { "ScaledByTheAmount", raiseDb, 2.0f, 0.5f, raisedBin, 7.25f + 0.9f },
                       ProfileLawCase { "NoneAtTheAmountZero", raiseDb, 4.0f, 0.0f, raisedBin, 7.25f },
                       ProfileLawCase { "NoneBetweenThePartials", raiseDb, 4.0f, 1.0f, raisedBin + spacing / 2, 0.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

class HarmonicRates : public HarmonicDetection, public ::testing::WithParamInterface<double>
{
};

// The constants are in Hz and octaves: a comb of the same shape in bins is read alike
// at 44.1 kHz (2048 points), 48 kHz (2048) and 96 kHz (4096).
TEST_P (HarmonicRates, RaisedPartialIsCutAlikeAtEverySampleRate)
{
    prepareAt (GetParam());
    engine->params.lift = 0.5f;
    writeComb (6.0f, raisedBin);
    detect();
    EXPECT_NEAR (target (raisedBin), -(raiseDb - 2.75f), 2e-3f);
    for (int k = 0; k < engine->numBins; ++k)
    {
        if (k == raisedBin)
            continue;
        ASSERT_EQ (target (k), 0.0f) << "bin " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, HarmonicRates, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param) + "Hz"; });

TEST_F (HarmonicDetection, ReferenceRunsThroughTheNeighboursTrendBetweenPartials)
{
    writeComb (6.0f, raisedBin);
    testengine::applySettings (*engine, engine->params);
    engine->harmonicTargetCut();
    // A pass that cuts keeps each weighted peak's trend; the reference of every bin is
    // traced only where it is read, in a LEARN pass begun under the spectral detector.
    const auto kept = std::find (engine->keptPeaks.begin(), engine->keptPeaks.end(), raisedBin);
    ASSERT_NE (kept, engine->keptPeaks.end());
    const double cutPassTrend = engine->peakTrend[(size_t) (kept - engine->keptPeaks.begin())];
    startSpectralLearning();
    engine->harmonicTargetCut();
    EXPECT_EQ ((float) cutPassTrend, engine->referenceDb[raisedBin]) << "the trend the cut takes";
    const auto trendAt = [] (int k) { return partialDb - 6.0f * std::log2 ((float) k / (float) spacing); };
    // The partials beside the raised one include it in their trend, which lifts it.
    EXPECT_NEAR (engine->referenceDb[raisedBin], trendAt (raisedBin), 0.01f) << "the raised partial's own trend";
    EXPECT_GT (engine->referenceDb[raisedBin - spacing], trendAt (raisedBin - spacing) + 0.5f);
    // Between two partials far from it the reference is linear in bin index.
    const int k0 = 500, k1 = 520;
    EXPECT_NEAR (engine->referenceDb[510], 0.5f * (trendAt (k0) + trendAt (k1)), 0.01f);
    EXPECT_EQ (engine->referenceDb[0], engine->referenceDb[1]) << "held below the first peak";
    EXPECT_NEAR (engine->referenceDb[(size_t) engine->numBins - 1], engine->referenceDb[1020], 1e-6f)
        << "held above the last partial";
}

// At 192 kHz a cutting pass keeps only the peaks its weighted ones can reach. The top
// weighted partial here has no partial within its window above it, so its trend takes the
// next two, far above the focus and louder; the partials beyond them reach no trend.
TEST_F (HarmonicDetection, CutPassTrendsAreThoseOfAPassOverEveryPeak)
{
    prepareAt (192000.0);
    writeComb (0.0f);
    auto& s = engine->spectrumDb;
    const int topWeighted = 480;
    for (int k = topWeighted + spacing; k < engine->numBins - 1; k += spacing)
        s[(size_t) k] = backgroundDb;
    for (int k : { 760, 800 })
        s[(size_t) k] = partialDb + 6.0f;
    for (int k = 1200; k < engine->numBins - 1; k += 100)
        s[(size_t) k] = partialDb;
    testengine::applySettings (*engine, engine->params);
    engine->harmonicTargetCut();
    ASSERT_EQ (engine->weightedLast / spacing, topWeighted / spacing) << "the comb's top partial is the last weighted";
    std::vector<std::pair<int, float>> trends;
    for (size_t i = 0;
         engine->keptPeaks[i] <= engine->weightedLast && (i == 0 || engine->keptPeaks[i] > engine->keptPeaks[i - 1]);
         ++i)
        if (engine->keptPeaks[i] >= engine->weightedFirst)
            trends.emplace_back (engine->keptPeaks[i], (float) engine->peakTrend[i]);
    ASSERT_GE (trends.size(), 20u);
    EXPECT_EQ (trends.back().first, topWeighted);

    startSpectralLearning();
    engine->harmonicTargetCut();
    for (const auto& [bin, trend] : trends)
        ASSERT_EQ (trend, engine->referenceDb[(size_t) bin]) << "bin " << bin;
    EXPECT_GT (trends.back().second, partialDb + 1.0f) << "the two louder peaks lift the top partial's trend";
}

TEST_F (HarmonicDetection, SilenceKeepsEveryBinAtTheMainLobeLevelAndCutsNothing)
{
    std::fill (engine->spectrumDb.begin(), engine->spectrumDb.end(), -200.0f);
    giveProfile (6.0f);
    testengine::applySettings (*engine, engine->params);
    engine->harmonicTargetCut();
    for (int k = 1; k < engine->numBins - 1; ++k)
        ASSERT_EQ (target (k), 0.0f) << "bin " << k;

    startSpectralLearning();
    engine->harmonicTargetCut();
    const float lobeDb = (float) (10.0 * std::log10 (3e-20));
    for (int k = 1; k < engine->numBins - 1; ++k)
    {
        ASSERT_NEAR (engine->referenceDb[(size_t) k], lobeDb, 1e-3f) << "bin " << k;
        ASSERT_EQ (target (k), 0.0f) << "bin " << k;
    }
}

struct EdgeCase
{
    const char* name;
    std::function<void (kavofr::Engine&)> alter; // applied to a comb with one raised partial
    float profileDb;
    int probeBin;
    float expectedTargetDb;
};

class HarmonicEdges : public HarmonicDetection, public ::testing::WithParamInterface<EdgeCase>
{
};

// At sensitivity 0.55, lift 0.5, depth 18: the raised partial alone is cut by 7.25 dB;
// a 4 dB profile (3.6 dB at the full amount) adds to that up to the partial's 10 dB
// excess over its trend. A frame without kept peaks takes no cut, profile or not.
TEST_P (HarmonicEdges, OnlyKeptPeaksAreCutWhateverTheFrame)
{
    const auto& c = GetParam();
    engine->params.lift = 0.5f;
    writeComb (0.0f, raisedBin);
    c.alter (*engine);
    if (c.profileDb > 0.0f)
        giveProfile (c.profileDb);
    detect();
    EXPECT_NEAR (target (c.probeBin), c.expectedTargetDb, 1e-4f);
    EXPECT_EQ (target (0), 0.0f);
    EXPECT_EQ (engine->cutDb[0], 0.0f);
    for (int k = 0; k < engine->numBins; ++k)
        ASSERT_TRUE (std::isfinite (engine->cutDb[(size_t) k])) << "bin " << k;
}

const float infinity = std::numeric_limits<float>::infinity();
void noChange (kavofr::Engine&) {}

void singlePeakOnARisingSlope (kavofr::Engine& e)
{
    auto& s = e.spectrumDb;
    for (size_t k = 0; k < s.size(); ++k)
        s[k] = -60.0f + 0.01f * (float) k; // no bin is at least as high as the next one
    s[raisedBin] = -20.0f;
}

INSTANTIATE_TEST_SUITE_P (
    Frames, HarmonicEdges,
    ::testing::Values (
        EdgeCase { "RaisedPartialAlone", noChange, 0.0f, raisedBin, -7.25f },
        EdgeCase { "ProfileDeepensThePartialDownToItsTrend", noChange, 4.0f, raisedBin, -10.0f },
        EdgeCase { "LoudDcIsNoPeakAndNoMaximum", [] (auto& e) { e.spectrumDb[0] = 40.0f; }, 0.0f, raisedBin, -7.25f },
        EdgeCase { "LastBinIsNeverAPeak",
                   [] (auto& e) {
                       e.params.focusHi = 20000.0f; // weight 0.47 at 24 kHz
                       e.spectrumDb.back() = -10.0f;
                   },
                   0.0f, 1024, 0.0f },
        EdgeCase { "SinglePeakHasNoTrend", singlePeakOnARisingSlope, 0.0f, raisedBin, 0.0f },
        EdgeCase { "SinglePeakTakesNoProfile", singlePeakOnARisingSlope, 4.0f, raisedBin, 0.0f },
        EdgeCase { "NanFrameTakesNoProfile", [] (auto& e) { e.spectrumDb[500] = std::nanf (""); }, 4.0f, raisedBin,
                   0.0f },
        EdgeCase { "NanBinIsNeverCut", [] (auto& e) { e.spectrumDb[500] = std::nanf (""); }, 4.0f, 500, 0.0f },
        EdgeCase { "NegativeInfinityTakesNoProfile", [] (auto& e) { e.spectrumDb[500] = -infinity; }, 4.0f, raisedBin,
                   0.0f },
        EdgeCase { "PositiveInfinityLeavesNothingAudible", [] (auto& e) { e.spectrumDb[500] = infinity; }, 4.0f,
                   raisedBin, 0.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

// Weak peaks that a trend must not follow: were they kept, they would drag the
// trend of the partials beside them down and those partials would be cut.
TEST_F (HarmonicDetection, ValleyPeaksAndPeaksUnderTheLocalFloorAreNotPartials)
{
    auto& s = engine->spectrumDb;
    engine->params.lift = 1.0f;

    // A 40-bin dip to -70 dB with a bump at -58 dB in place of three partials: every
    // peak in it has a partial 10 dB higher within 1 kHz on both sides.
    writeComb();
    for (int k = 300; k <= 340; ++k)
        s[(size_t) k] = -70.0f;
    s[320] = -58.0f;
    detect();
    for (int k = 0; k < engine->numBins; ++k)
        ASSERT_EQ (target (k), 0.0f) << "dip, bin " << k;

    // Partials up to bin 400, then a lone peak 31 dB under them: no valley (nothing
    // above it on its right), but below the local floor.
    writeComb();
    std::fill (s.begin() + 401, s.end(), backgroundDb);
    s[460] = partialDb - 31.0f;
    detect();
    for (int k = 0; k < engine->numBins; ++k)
        ASSERT_EQ (target (k), 0.0f) << "weak peak, bin " << k;
}

struct WindowEdgeCase
{
    const char* name;
    std::vector<int> loudBins; // bins raised well above the raised partial
    float loudDb;
    bool partialCut;
};

void PrintTo (const WindowEdgeCase& c, std::ostream* os) { *os << c.name; }

class HarmonicWindowEdges : public HarmonicDetection, public ::testing::WithParamInterface<WindowEdgeCase>
{
};

// At 48 kHz the local floor of bin 200 reaches up to bin 673 (1.75 octaves, rounded
// outwards) and the valley test 43 bins (1 kHz) either side: a loud bin at the last
// bin of a window counts, one bin further does not.
TEST_P (HarmonicWindowEdges, LoudBinCountsUpToTheLastBinOfTheWindow)
{
    const auto& c = GetParam();
    engine->params.lift = 1.0f;
    writeComb (0.0f, raisedBin);
    for (int k : c.loudBins)
        engine->spectrumDb[(size_t) k] = c.loudDb;
    detect();
    if (c.partialCut)
        EXPECT_LT (target (raisedBin), 0.0f);
    else
        EXPECT_EQ (target (raisedBin), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (
    Windows, HarmonicWindowEdges,
    ::testing::Values (WindowEdgeCase { "FloorAtItsLastBin", { 673 }, partialDb + raiseDb + 31.0f, false },
                       WindowEdgeCase { "FloorOneBinBeyond", { 674 }, partialDb + raiseDb + 31.0f, true },
                       WindowEdgeCase { "ValleyAtItsLastBins", { 157, 243 }, partialDb + raiseDb + 10.5f, false },
                       WindowEdgeCase { "ValleyOneBinBeyond", { 156, 244 }, partialDb + raiseDb + 10.5f, true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (HarmonicDetection, LearningAddsAPartialsExcessOverTheTrendAndNothingForEvenPartials)
{
    writeComb (0.0f, raisedBin);
    engine->learnActive = true;
    detect();
    const auto band = [] (int bin) { return (size_t) std::lround (kavofr::bandPosition ((float) bin * 23.4375f)); };
    // max(excess - thr / 2, 0) with the tonal threshold 2.75 dB.
    EXPECT_NEAR (engine->learnSum[band (raisedBin)], raiseDb - 2.75 / 2.0, 2e-3);
    EXPECT_GT (engine->learnCount[band (raisedBin)], 0.0);
    EXPECT_EQ (engine->learnSum[band (raisedBin - spacing)], 0.0) << "an even partial";
    EXPECT_GT (engine->learnCount[band (raisedBin - spacing)], 0.0);
}

// A pass started under the harmonic detector files each two-sided partial's excess under
// its band and the semitone of the partial spacing, and every such partial in the tilt
// histogram; a note's fundamental goes into the histogram only.
TEST_F (HarmonicDetection, HarmonicPassFilesPartialsByBandAndNoteButNotFundamentals)
{
    writeComb (0.0f, raisedBin);
    engine->spectrumDb[7] = partialDb; // 164 Hz: gives the fundamental at bin 20 a neighbour below
    engine->learnActive = true;
    engine->learnHarmonic = true;
    detect();
    // Spacing 20 bins, 468.75 Hz: semitone 49 above 27.5 Hz.
    const auto cell = [this] (int bin) {
        return (size_t) std::lround (kavofr::bandPosition ((float) bin * 23.4375f)) * kavofr::Engine::noteClasses + 49;
    };
    EXPECT_NEAR (engine->partialSum[cell (raisedBin)], raiseDb, 2e-3);
    EXPECT_EQ (engine->partialWeight[cell (raisedBin)], 1.0);
    EXPECT_EQ (engine->partialWeight[cell (2 * spacing)], 1.0) << "the second partial";
    EXPECT_EQ (engine->partialWeight[cell (spacing)], 0.0) << "the fundamental";
    EXPECT_EQ (std::accumulate (engine->learnSum.begin(), engine->learnSum.end(), 0.0), 0.0)
        << "nothing for the spectral rule";

    // Every kept peak but the two outermost (bins 7 and 1020) lies in the focus, which
    // weights them by 1 up to 8 kHz and less above, to 0 at 11.3 kHz.
    double expected = 0.0;
    for (int k = spacing; k < 1020; k += spacing)
        expected += (double) engine->focusWeights[(size_t) k];
    EXPECT_NEAR (std::accumulate (engine->tiltHistogram.begin(), engine->tiltHistogram.end(), 0.0), expected, 1e-9);
    EXPECT_NEAR (engine->tiltHistogram[(size_t) kavofr::Engine::tiltSteps / 2 + 100], 1.0, 1e-12)
        << "the raised partial, 10 dB above its trend";
}

// Learning only reads the pass: the cut of a comb with a raised partial and with a profile
// in use is the same, to the bit, whether a pass by either rule runs or none.
TEST_F (HarmonicDetection, LearningLeavesTheCutAsItIs)
{
    std::vector<float> cuts[3];
    for (int pass = 0; pass < 3; ++pass)
    {
        prepareAt (48000.0);
        writeComb (3.0f, raisedBin, 14.0f);
        giveProfile (2.0f);
        engine->learnActive = pass > 0;
        engine->learnHarmonic = pass == 2;
        detect();
        cuts[pass] = engine->targetCutDb;
    }
    EXPECT_LT (cuts[0][raisedBin], 0.0f);
    EXPECT_EQ (cuts[1], cuts[0]) << "a pass by the spectral rule";
    EXPECT_EQ (cuts[2], cuts[0]) << "a pass by the harmonic rule";
}

struct HeardCase
{
    const char* name;
    std::vector<int> partials; // bins at -40 dB over -120 dB
    bool heard;
};

class HarmonicPassHearing : public HarmonicDetection, public ::testing::WithParamInterface<HeardCase>
{
};

// A harmonic pass has heard the sound once any partial it keeps is audible in the focus,
// even where none has neighbours on both sides to learn from.
TEST_P (HarmonicPassHearing, PassHearsAnyKeptPartialInTheFocus)
{
    const auto& c = GetParam();
    auto& s = engine->spectrumDb;
    std::fill (s.begin(), s.end(), c.partials.empty() ? -200.0f : backgroundDb);
    for (int k : c.partials)
        s[(size_t) k] = partialDb;
    engine->learnActive = true;
    engine->learnHarmonic = true;
    engine->learnRunning.store (true);
    detect();
    engine->finishLearning();
    EXPECT_EQ (engine->learnHeard.load(), c.heard);
    EXPECT_FALSE (engine->hasProfile);
}

INSTANTIATE_TEST_SUITE_P (Frames, HarmonicPassHearing,
                          ::testing::Values (HeardCase { "Silence", {}, false },
                                             HeardCase { "TwoPartials", { 100, 200 }, true },
                                             HeardCase { "TwoPartialsAboveTheFocus", { 600, 700 }, false },
                                             HeardCase { "ACombOfPartials", { 40, 60, 80, 100, 120 }, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Both detectors rewrite every target bin, so a hop of the harmonic one leaves
// nothing behind for the spectral one.
TEST_F (HarmonicDetection, SpectralDetectorAfterAHarmonicHopMatchesOneThatNeverRanIt)
{
    auto fresh = testengine::preparedEngine();
    fresh->params = engine->params;
    fresh->params.detector = kavofr::Detector::spectral;
    writeComb (6.0f, raisedBin, 14.0f);
    detect();
    std::fill (engine->cutDb.begin(), engine->cutDb.end(), 0.0f);
    engine->params.detector = kavofr::Detector::spectral;
    fresh->spectrumDb = engine->spectrumDb;
    detect();
    testengine::applySettings (*fresh, fresh->params);
    fresh->detect();
    EXPECT_EQ (engine->targetCutDb, fresh->targetCutDb);
    EXPECT_EQ (engine->cutDb, fresh->cutDb);
    EXPECT_LT (target (raisedBin), 0.0f);
}

} // namespace
