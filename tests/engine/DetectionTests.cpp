#include "CaseNames.h"
#include "EngineSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace
{

constexpr float backgroundDb = -40.0f;

// Detector at 48 kHz (bin width 23.4375 Hz) on spectra written directly.
class Detection : public ::testing::Test
{
protected:
    void SetUp() override { engine = testengine::preparedEngine(); }

    void setFlatSpectrum (float db) { std::fill (engine->spectrumDb.begin(), engine->spectrumDb.end(), db); }

    // One detection pass with the current settings.
    void detect()
    {
        testengine::applySettings (*engine, engine->params);
        engine->detect();
    }

    float target (int bin) const { return engine->targetCutDb[(size_t) bin]; }
    float cut (int bin) const { return engine->cutDb[(size_t) bin]; }

    std::unique_ptr<kavofr::Engine> engine;
};

// A single bin h dB above a flat background: the peak envelope rises to it over
// three bins on each side (3h of excess area), so with sharpness 0 (301-bin
// window at bin 200, 4687.5 Hz) its reference lies 3h/301 dB above the background.
constexpr int isolatedBin = 200;
float excessOfIsolatedPeak (float heightDb) { return heightDb - 3.0f * heightDb / 301.0f; }

struct ThresholdCase
{
    float sensitivity;
    float thresholdDb;
};

void PrintTo (const ThresholdCase& c, std::ostream* os) { *os << "sensitivity " << c.sensitivity; }

class DetectionThreshold : public Detection, public ::testing::WithParamInterface<ThresholdCase>
{
};

TEST_P (DetectionThreshold, ExcessAboveTheThresholdIsCutBy085PerDb)
{
    const auto [sensitivity, thresholdDb] = GetParam();
    engine->params.sensitivity = sensitivity;
    engine->params.sharpness = 0.0f;
    engine->params.lift = 1.0f;
    engine->params.resDepth = 18.0f;
    const float height = thresholdDb + 2.0f;
    setFlatSpectrum (backgroundDb);
    engine->spectrumDb[isolatedBin] += height;
    detect();
    EXPECT_NEAR (target (isolatedBin), -0.85f * (excessOfIsolatedPeak (height) - thresholdDb), 1e-3f);
    EXPECT_EQ (target (isolatedBin + 1), 0.0f) << "a background bin stands below the threshold";
}

INSTANTIATE_TEST_SUITE_P (Sensitivities, DetectionThreshold,
                          ::testing::Values (ThresholdCase { 0.0f, 9.0f }, ThresholdCase { 0.5f, 5.5f },
                                             ThresholdCase { 1.0f, 2.0f }),
                          testnames::Printed());

struct DepthCase
{
    float lift;
    float resDepth;
    float maxCutDb;
};

void PrintTo (const DepthCase& c, std::ostream* os) { *os << "lift " << c.lift << " depth " << c.resDepth; }

class DetectionDepth : public Detection, public ::testing::WithParamInterface<DepthCase>
{
};

TEST_P (DetectionDepth, CutIsLimitedToDepthTimesLift)
{
    const auto [lift, resDepth, maxCutDb] = GetParam();
    engine->params.lift = lift;
    engine->params.resDepth = resDepth;
    setFlatSpectrum (backgroundDb);
    engine->spectrumDb[isolatedBin] += 40.0f;
    detect();
    EXPECT_FLOAT_EQ (target (isolatedBin), -maxCutDb);
}

INSTANTIATE_TEST_SUITE_P (Depths, DetectionDepth,
                          ::testing::Values (DepthCase { 0.5f, 9.0f, 4.5f }, DepthCase { 1.0f, 18.0f, 18.0f },
                                             DepthCase { 0.0f, 18.0f, 0.0f }, DepthCase { 1.0f, 0.0f, 0.0f }),
                          testnames::Printed());

TEST_F (Detection, DefaultsCutA15DbPeakBy45DbSpreadAndSmoothedAcrossBins)
{
    setFlatSpectrum (backgroundDb);
    engine->spectrumDb[isolatedBin] += 15.0f;
    detect();
    EXPECT_FLOAT_EQ (target (isolatedBin), -4.5f);
    EXPECT_EQ (target (isolatedBin - 1), 0.0f);

    // Spread to +-2 bins, then 1-2-1 smoothing: full depth at +-1, 3/4 at +-2, 1/4 at +-3.
    const float centre = cut (isolatedBin);
    EXPECT_LT (centre, 0.0f);
    const float expectedShape[] = { 1.0f, 1.0f, 0.75f, 0.25f, 0.0f };
    for (int d = 0; d <= 4; ++d)
    {
        EXPECT_NEAR (cut (isolatedBin + d), expectedShape[d] * centre, 1e-5f) << "offset +" << d;
        EXPECT_NEAR (cut (isolatedBin - d), expectedShape[d] * centre, 1e-5f) << "offset -" << d;
    }
}

struct SmoothingCase
{
    int bin;
    int farBin; // holds a cut from earlier hops, far from any target
};

void PrintTo (const SmoothingCase& c, std::ostream* os) { *os << "bin " << c.bin << " far " << c.farBin; }

class DetectionSmoothing : public Detection, public ::testing::WithParamInterface<SmoothingCase>
{
};

// The spread and the 1-2-1 smoothing reach three bins either side of a target, at
// the edges of the bins as in the middle; an old cut far from any target still recovers.
TEST_P (DetectionSmoothing, TargetReachesThreeBinsEitherSideAndOldCutsRecover)
{
    const auto [bin, farBin] = GetParam();
    std::fill (engine->targetCutDb.begin(), engine->targetCutDb.end(), 0.0f);
    std::fill (engine->cutDb.begin(), engine->cutDb.end(), 0.0f);
    engine->targetCutDb[(size_t) bin] = -4.0f;
    engine->cutDb[(size_t) farBin] = -6.0f;
    engine->smoothCut();

    const float centre = cut (bin);
    EXPECT_LT (centre, 0.0f);
    const float expectedShape[] = { 1.0f, 1.0f, 0.75f, 0.25f };
    for (int d = 0; d <= 3; ++d)
    {
        EXPECT_FLOAT_EQ (cut (bin + d), expectedShape[d] * centre) << "offset +" << d;
        EXPECT_FLOAT_EQ (cut (bin - d), expectedShape[d] * centre) << "offset -" << d;
    }
    EXPECT_EQ (cut (bin + 4), 0.0f);
    EXPECT_EQ (cut (bin - 4), 0.0f);
    EXPECT_GT (cut (farBin), -6.0f);
    EXPECT_LT (cut (farBin), -5.0f);
}

INSTANTIATE_TEST_SUITE_P (Bins, DetectionSmoothing,
                          ::testing::Values (SmoothingCase { 4, 1024 }, SmoothingCase { 200, 700 },
                                             SmoothingCase { 1020, 0 }, SmoothingCase { 600, 100 }),
                          testnames::Printed());

TEST_F (Detection, CutDeepensWithTheAttackCoefficient)
{
    setFlatSpectrum (backgroundDb);
    engine->spectrumDb[isolatedBin] += 15.0f;
    engine->cutDb[isolatedBin] = -1.0f;
    detect();
    const float attack = (cut (isolatedBin) - -4.5f) / (-1.0f - -4.5f);
    EXPECT_NEAR (attack, 0.169f, 5e-4f);
}

struct ReleaseCase
{
    float speed;
    float coefficient;
};

void PrintTo (const ReleaseCase& c, std::ostream* os) { *os << "speed " << c.speed; }

class DetectionRelease : public Detection, public ::testing::WithParamInterface<ReleaseCase>
{
};

TEST_P (DetectionRelease, CutRecoversWithTheSpeedDependentRelease)
{
    engine->params.speed = GetParam().speed;
    setFlatSpectrum (-200.0f);
    std::fill (engine->cutDb.begin(), engine->cutDb.end(), -6.0f);
    detect();
    EXPECT_NEAR (cut (300) / -6.0f, GetParam().coefficient, 5e-4f);
    EXPECT_NEAR (cut (0) / -6.0f, GetParam().coefficient, 5e-4f) << "DC recovers too";
}

INSTANTIATE_TEST_SUITE_P (Speeds, DetectionRelease,
                          ::testing::Values (ReleaseCase { 0.0f, 0.970f }, ReleaseCase { 0.5f, 0.948f },
                                             ReleaseCase { 1.0f, 0.808f }),
                          testnames::Printed());

struct FocusCase
{
    const char* name;
    float focusLo;
    float focusHi;
    int bin;
    float weight;
};

class DetectionFocus : public Detection, public ::testing::WithParamInterface<FocusCase>
{
};

TEST_P (DetectionFocus, WeightFallsToZeroHalfAnOctaveOutsideTheRange)
{
    const auto& c = GetParam();
    engine->params.focusLo = c.focusLo;
    engine->params.focusHi = c.focusHi;
    setFlatSpectrum (backgroundDb);
    engine->spectrumDb[(size_t) c.bin] += 30.0f;
    detect();
    EXPECT_NEAR (target (c.bin), -4.5f * c.weight, 1e-4f);
}

// Bin k lies at k * 23.4375 Hz; 64 -> 1500 Hz, 256 -> 6000 Hz.
constexpr float binHz = 23.4375f;
const float sqrt2 = std::sqrt (2.0f);

INSTANTIATE_TEST_SUITE_P (
    Edges, DetectionFocus,
    ::testing::Values (FocusCase { "AtFocusLo", 1500.0f, 9000.0f, 64, 1.0f },
                       FocusCase { "AtFocusHi", 150.0f, 6000.0f, 256, 1.0f },
                       FocusCase { "HalfOctaveBelow", 64.0f * binHz* sqrt2, 9000.0f, 64, 0.0f },
                       FocusCase { "HalfOctaveAbove", 150.0f, 256.0f * binHz / sqrt2, 256, 0.0f },
                       FocusCase { "QuarterOctaveBelow", 64.0f * binHz* std::pow (2.0f, 0.25f), 9000.0f, 64, 0.5f },
                       FocusCase { "HighEdgeRaisedToOneAndAHalfTimesLow", 4000.0f, 1000.0f, 256, 1.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

struct AudibilityCase
{
    const char* name;
    float dcDb;
    float loudestDb;
    float peakDb;
    float floorDb;
    bool cut;
};

class DetectionAudibility : public Detection, public ::testing::WithParamInterface<AudibilityCase>
{
};

TEST_P (DetectionAudibility, OnlyBinsAboveTheFramesFloorAreCut)
{
    const auto& c = GetParam();
    constexpr int loudBin = 900, peakBin = 100;
    setFlatSpectrum (c.floorDb);
    engine->spectrumDb[0] = c.dcDb;
    engine->spectrumDb[loudBin] = c.loudestDb;
    engine->spectrumDb[peakBin] = c.peakDb;
    detect();
    if (c.cut)
        EXPECT_LT (target (peakBin), -1.0f);
    else
        EXPECT_EQ (target (peakBin), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (
    Floors, DetectionAudibility,
    ::testing::Values (AudibilityCase { "SeventyDbBelowTheLoudest", -150.0f, -5.0f, -75.0f, -150.0f, false },
                       AudibilityCase { "JustWithinSeventyDb", -150.0f, -5.5f, -75.0f, -150.0f, true },
                       AudibilityCase { "DcDoesNotRaiseTheFloor", 50.0f, -5.5f, -75.0f, -150.0f, true },
                       AudibilityCase { "AtMinus90Db", -150.0f, -60.0f, -90.0f, -150.0f, false },
                       AudibilityCase { "JustAboveMinus90Db", -150.0f, -60.0f, -89.5f, -150.0f, true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Detection, SilenceIsNeverCutEvenWithAProfile)
{
    engine->hasProfile = true;
    std::fill (engine->profileBinDb.begin(), engine->profileBinDb.end(), 10.0f);
    setFlatSpectrum (-200.0f);
    detect();
    for (int k = 0; k < engine->numBins; ++k)
    {
        ASSERT_EQ (target (k), 0.0f) << "bin " << k;
        ASSERT_EQ (cut (k), 0.0f) << "bin " << k;
    }
}

struct ProfileCase
{
    const char* name;
    bool useProfile;
    bool hasProfile;
    float profileAmt;
    float lift;
    float expectedDb;
};

class DetectionProfile : public Detection, public ::testing::WithParamInterface<ProfileCase>
{
};

TEST_P (DetectionProfile, ProfileSetsAFloorForEveryAudibleBin)
{
    const auto& c = GetParam();
    engine->params.useProfile = c.useProfile;
    engine->params.profileAmt = c.profileAmt;
    engine->params.lift = c.lift;
    engine->hasProfile = c.hasProfile;
    std::fill (engine->profileBinDb.begin(), engine->profileBinDb.end(), 4.0f);
    setFlatSpectrum (backgroundDb); // no excess anywhere
    detect();
    EXPECT_FLOAT_EQ (target (200), c.expectedDb);
}

INSTANTIATE_TEST_SUITE_P (Profiles, DetectionProfile,
                          ::testing::Values (ProfileCase { "FullAmount", true, true, 1.0f, 0.5f, -3.6f },
                                             ProfileCase { "HalfAmount", true, true, 0.5f, 0.5f, -1.8f },
                                             ProfileCase { "CappedByDepth", true, true, 1.0f, 0.3f, -2.7f },
                                             ProfileCase { "ProfileSwitchedOff", false, true, 1.0f, 0.5f, 0.0f },
                                             ProfileCase { "NoProfile", true, false, 1.0f, 0.5f, 0.0f },
                                             ProfileCase { "NoDepth", true, true, 1.0f, 0.0f, 0.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Detection, LearningCountsEveryAudibleBinInsideTheFocusWeight)
{
    engine->params.focusLo = 1000.0f;
    engine->params.focusHi = 2000.0f;
    setFlatSpectrum (backgroundDb);
    std::fill (engine->spectrumDb.begin() + 50, engine->spectrumDb.begin() + 61, -200.0f); // inaudible
    detect();
    EXPECT_EQ (std::accumulate (engine->learnCount.begin(), engine->learnCount.end(), 0.0), 0.0) << "not learning";

    engine->learnActive = true;
    detect();
    // Weight > 0 from 707 Hz to 2828 Hz: bins 31 ... 120, less the eleven silent ones.
    EXPECT_EQ (std::accumulate (engine->learnCount.begin(), engine->learnCount.end(), 0.0), 90.0 - 11.0);
}

struct WindowCase
{
    float sharpness;
    float slopeDbPerBin;
    int bin;
    float excessDb;
};

void PrintTo (const WindowCase& c, std::ostream* os) { *os << "sharpness " << c.sharpness << " bin " << c.bin; }

class DetectionReference : public Detection, public ::testing::WithParamInterface<WindowCase>
{
};

// On a falling ramp only the last bin is a peak, so the envelope is the ramp
// itself and the reference is the ramp's value at the averaging window's centre;
// the excess then shows in the cut (sensitivity 1: threshold 2 dB).
TEST_P (DetectionReference, ReferenceIsTheEnvelopeMeanOverALogSymmetricWindow)
{
    const auto& c = GetParam();
    engine->params.sharpness = c.sharpness;
    engine->params.sensitivity = 1.0f;
    engine->params.lift = 1.0f;
    engine->params.resDepth = 18.0f;
    engine->params.focusLo = 20.0f;
    for (int k = 0; k < engine->numBins; ++k)
        engine->spectrumDb[(size_t) k] = -c.slopeDbPerBin * (float) k;
    detect();
    EXPECT_NEAR (target (c.bin), -0.85f * (c.excessDb - 2.0f), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P (Windows, DetectionReference,
                          ::testing::Values (WindowCase { 0.0f, 0.3f, 100, 7.5f },  // bins 50..200, one octave
                                             WindowCase { 0.5f, 0.3f, 200, 5.25f }, // bins 131..304, 0.6 octave
                                             WindowCase { 1.0f, 6.0f, 2, 3.0f }),   // 1..3 too narrow: 1..4
                          testnames::Printed());

// Cones 3 dB a bin steep, one on each of the given bins, make those bins (and the
// last) the spectrum's only peaks (those within two bins of each other are as high).
// The envelope is traced a chunk of bins and a vector of them at a time: the peaks
// lie on either side of those seams and at the highest bins that can be one, and the
// spans between them are shorter and longer than a vector.
TEST_F (Detection, PeakEnvelopeRunsStraightInDbFromPeakToPeak)
{
    struct Cone
    {
        int bin;
        float db;
    };
    // clang-format off
    const std::vector<Cone> cones { { 1, -40.0f }, { 4, -39.3f }, { 8, -38.6f }, { 16, -40.0f }, { 24, -39.3f },
                                    { 25, -39.3f }, { 34, -38.6f }, { 51, -40.0f }, { 91, -39.3f }, { 250, -38.6f },
                                    { 254, -40.0f }, { 257, -39.3f }, { 258, -39.3f }, { 260, -39.3f },
                                    { 513, -38.6f }, { 514, -38.6f }, { 769, -40.0f }, { 770, -40.0f },
                                    { 1000, -39.3f }, { 1017, -38.6f }, { 1021, -40.0f }, { 1022, -40.0f } };
    // clang-format on
    const int last = engine->numBins - 1;
    for (int k = 0; k <= last; ++k)
    {
        float db = -std::numeric_limits<float>::infinity();
        for (const auto& cone : cones)
            db = std::max (db, cone.db - 3.0f * (float) std::abs (k - cone.bin));
        engine->spectrumDb[(size_t) k] = db;
    }
    // Bins weighted up to the last, so that the envelope is traced to the end.
    engine->params.focusLo = 20.0f;
    engine->params.focusHi = 20000.0f;
    testengine::applySettings (*engine, engine->params);
    engine->spectralTargetCut();

    std::vector<int> peaks;
    for (const auto& cone : cones)
        peaks.push_back (cone.bin);
    peaks.push_back (last);
    const float* s = engine->spectrumDb.data();
    EXPECT_EQ (engine->peakEnvelopeDb[0], s[0]);
    int previous = 0;
    for (int peak : peaks)
    {
        const int span = peak - previous;
        const float rise = s[peak] - s[previous];
        for (int i = 1; i <= span; ++i)
            ASSERT_EQ (engine->peakEnvelopeDb[(size_t) (previous + i)], s[previous] + (float) i * rise / (float) span)
                << "bin " << previous + i << " between the peaks at " << previous << " and " << peak;
        previous = peak;
    }
}

// A spectrum with structure everywhere: a ripple between -56 and -50 dB with a
// 25 dB resonance every 37 bins, whatever the frame size.
void fillResonantSpectrum (kavofr::Engine& e)
{
    for (int k = 0; k < e.numBins; ++k)
        e.spectrumDb[(size_t) k] = -56.0f + 0.5f * (float) ((k * 7919) % 13) + (k % 37 == 18 ? 25.0f : 0.0f);
}

// Spectra whose envelopes the detector sums as they are, and ones whose sums a
// change of order would round differently: values far smaller than the largest
// (ones within a hair of 0 dB, a ripple below one loud bin), zeros of either sign.
struct ReferenceSumCase
{
    const char* name;
    void (*fill) (kavofr::Engine& e);
    bool wide;
};

class DetectionReferenceSums : public ::testing::TestWithParam<ReferenceSumCase>
{
};

// The reference of each weighted bin is the mean of the envelope over its window,
// from running sums in double taken in bin order: the same to the bit in either form.
TEST_P (DetectionReferenceSums, ReferenceIsTheWindowMeanOfTheEnvelopeSummedInBinOrder)
{
    const auto& c = GetParam();
    if (c.wide && ! kavofr::cpuHasWideVectors())
        GTEST_SKIP() << "no wide vectors on this CPU";
    kavofr::Params p;
    p.focusLo = 20.0f;
    p.focusHi = 20000.0f;
    auto engine = testengine::preparedEngine (48000.0, p);
    engine->wideVectors = c.wide;
    c.fill (*engine);
    engine->spectralTargetCut();

    const auto& envelope = engine->peakEnvelopeDb;
    std::vector<double> prefix { 0.0 };
    for (int k = 0; k <= engine->referenceReach; ++k)
        prefix.push_back (prefix.back() + (double) envelope[(size_t) k]);
    ASSERT_LE (engine->weightedFirst, engine->weightedLast);
    for (int k = engine->weightedFirst; k <= engine->weightedLast; ++k)
    {
        const int lo = engine->referenceLo[(size_t) k], hi = engine->referenceHi[(size_t) k];
        const auto expected = (float) ((prefix[(size_t) hi + 1] - prefix[(size_t) lo]) / (double) (hi - lo + 1));
        ASSERT_EQ (std::bit_cast<std::uint32_t> (engine->referenceDb[(size_t) k]),
                   std::bit_cast<std::uint32_t> (expected))
            << "bin " << k << ": " << engine->referenceDb[(size_t) k] << " against " << expected;
    }
}

void fillAroundZeroDb (kavofr::Engine& e)
{
    fillResonantSpectrum (e);
    for (int k = 300; k < 340; ++k)
        e.spectrumDb[(size_t) k] = 1e-6f * (float) (1 + (k * 7919) % 5);
}

void fillRippleBelowOneLoudBin (kavofr::Engine& e)
{
    for (int k = 0; k < e.numBins; ++k)
        e.spectrumDb[(size_t) k] = 1e-3f * (1.0f + (float) ((k * 7919) % 13));
    e.spectrumDb[40] = 4e12f;
}

void fillSignedZeros (kavofr::Engine& e)
{
    for (int k = 0; k < e.numBins; ++k)
        e.spectrumDb[(size_t) k] = k % 2 == 0 ? -0.0f : 0.0f;
    for (int k = 400; k < 420; ++k)
        e.spectrumDb[(size_t) k] = (float) (k - 410);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (
    Spectra, DetectionReferenceSums,
    ::testing::Values (ReferenceSumCase { "Resonant", fillResonantSpectrum, true },
                       ReferenceSumCase { "ResonantBaseline", fillResonantSpectrum, false },
                       ReferenceSumCase { "AroundZeroDb", fillAroundZeroDb, true },
                       ReferenceSumCase { "AroundZeroDbBaseline", fillAroundZeroDb, false },
                       ReferenceSumCase { "RippleBelowOneLoudBin", fillRippleBelowOneLoudBin, true },
                       ReferenceSumCase { "RippleBelowOneLoudBinBaseline", fillRippleBelowOneLoudBin, false },
                       ReferenceSumCase { "SignedZeros", fillSignedZeros, true },
                       ReferenceSumCase { "SignedZerosBaseline", fillSignedZeros, false }),
    [] (const auto& info) { return std::string (info.param.name); });
// clang-format on

struct SettingChangeCase
{
    const char* name;
    double rateBefore;
    kavofr::Params before;
    double rateAfter;
    kavofr::Params after;
};

kavofr::Params cuttingParams (float focusLo, float focusHi, float sharpness)
{
    kavofr::Params p;
    p.lift = 1.0f;
    p.resDepth = 18.0f;
    p.focusLo = focusLo;
    p.focusHi = focusHi;
    p.sharpness = sharpness;
    return p;
}

class DetectionAfterChange : public ::testing::TestWithParam<SettingChangeCase>
{
};

// The detector keeps per-bin values built for the settings and the frame size
// (focus weights, the bins they weight, the reference windows and how far those
// reach); after a change its cut must be that of an engine that never saw the old ones.
TEST_P (DetectionAfterChange, TargetCutEqualsAFreshEnginesCut)
{
    const auto& c = GetParam();
    auto changed = testengine::preparedEngine (c.rateBefore, c.before);
    fillResonantSpectrum (*changed);
    changed->spectralTargetCut();
    if (c.rateAfter != c.rateBefore)
        changed->prepare (c.rateAfter, 1);
    testengine::applySettings (*changed, c.after);
    fillResonantSpectrum (*changed);
    changed->spectralTargetCut();

    auto fresh = testengine::preparedEngine (c.rateAfter, c.after);
    fillResonantSpectrum (*fresh);
    fresh->spectralTargetCut();

    ASSERT_EQ (changed->targetCutDb.size(), fresh->targetCutDb.size());
    EXPECT_EQ (changed->targetCutDb, fresh->targetCutDb);
    EXPECT_LT (*std::min_element (fresh->targetCutDb.begin(), fresh->targetCutDb.end()), -10.0f) << "it cuts";
}

INSTANTIATE_TEST_SUITE_P (
    Changes, DetectionAfterChange,
    ::testing::Values (SettingChangeCase { "FocusWidenedUpwards", 48000.0, cuttingParams (150.0f, 2000.0f, 0.5f),
                                           48000.0, cuttingParams (150.0f, 16000.0f, 0.5f) },
                       SettingChangeCase { "FocusWidenedDownwards", 48000.0, cuttingParams (3000.0f, 8000.0f, 0.5f),
                                           48000.0, cuttingParams (40.0f, 8000.0f, 0.5f) },
                       SettingChangeCase { "WindowsWidened", 48000.0, cuttingParams (150.0f, 4000.0f, 1.0f), 48000.0,
                                           cuttingParams (150.0f, 4000.0f, 0.0f) },
                       SettingChangeCase { "RateRaised", 48000.0, cuttingParams (150.0f, 8000.0f, 0.5f), 192000.0,
                                           cuttingParams (150.0f, 8000.0f, 0.5f) },
                       SettingChangeCase { "RateLowered", 192000.0, cuttingParams (150.0f, 20000.0f, 0.0f), 44100.0,
                                           cuttingParams (150.0f, 20000.0f, 0.0f) }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
