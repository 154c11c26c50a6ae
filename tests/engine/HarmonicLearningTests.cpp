// LEARN under the harmonic detector, through Engine::process on synthetic material: a
// resonance that several notes sound is learnt and deepens the cut; formants, a moving
// vowel, one note alone and a voice's fundamentals are not learnt.
#include "CaseNames.h"
#include "EngineSetup.h"
#include "Signals.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

constexpr float sampleRate = 48000.0f;
constexpr int analysisFrame = 4096;
constexpr int settleSamples = 48000; // the first second of a render is left out of the measurements

using testsignals::Series;

kavofr::Params harmonicDefaults (bool lowLatency)
{
    return testengine::firstFamilyDefaults (kavofr::Detector::harmonic, lowLatency);
}

// The profile a LEARN pass over the input leaves.
kavofr::Profile learn (const kavofr::Params& params, const std::vector<float>& input)
{
    auto engine = testengine::preparedEngine ((double) sampleRate, params);
    engine->learnCommand.store (1);
    testengine::processMono (*engine, input);
    engine->learnCommand.store (2);
    testengine::processMono (*engine, std::vector<float> (512, 0.0f));
    EXPECT_FALSE (engine->learnRunning.load());
    return engine->profile;
}

std::vector<double> renderedSpectrum (const kavofr::Params& params, const std::vector<float>& input,
                                      const kavofr::Profile* profile = nullptr)
{
    auto engine = testengine::preparedEngine ((double) sampleRate, params);
    if (profile != nullptr)
    {
        engine->profile = *profile;
        engine->hasProfile = kavofr::profileIsPresent (*profile);
        engine->mapProfileToBins();
    }
    return testspectrum::averagePowerDb (testengine::processMono (*engine, input), analysisFrame, settleSamples);
}

double bandCentreHz (int band) { return 20.0 * std::pow (1000.0, (band + 0.5) / kavofr::profileBands); }

// The notes, then the same notes backwards: one half to learn on, the other to apply to.
std::vector<double> playedTwice (std::vector<double> notes)
{
    auto backwards = notes;
    std::reverse (backwards.begin(), backwards.end());
    notes.insert (notes.end(), backwards.begin(), backwards.end());
    return notes;
}

// The end of a harmonic pass on accumulators written directly: per band and note, the
// mean excess and its weight; the tilt histogram at 0 dB unless a case moves it.
struct Evidence
{
    int band, note;
    double meanDb, weight;
};

struct FinishCase
{
    const char* name;
    std::vector<Evidence> evidence;
    double tiltDb;
    std::vector<std::pair<int, float>> expected; // band, depth; every other band 0
};

void PrintTo (const FinishCase& c, std::ostream* os) { *os << c.name; }

class HarmonicLearningFinish : public ::testing::TestWithParam<FinishCase>
{
};

TEST_P (HarmonicLearningFinish, BandIsLearntWhereThreeNotesAgreeAboveTheTypicalPeak)
{
    const auto& c = GetParam();
    auto engine = testengine::preparedEngine();
    engine->learnActive = true;
    engine->learnHarmonic = true;
    engine->learnRunning.store (true);
    for (const auto& e : c.evidence)
    {
        const auto cell = (size_t) e.band * kavofr::Engine::noteClasses + (size_t) e.note;
        engine->partialSum[cell] += e.meanDb * e.weight;
        engine->partialWeight[cell] += e.weight;
    }
    // The typical peak: most of the weight at the tilt, some on either side of it.
    const auto step = [] (double db) { return (size_t) std::lround (db * 10.0) + kavofr::Engine::tiltSteps / 2; };
    engine->tiltHistogram[step (c.tiltDb)] = 50.0;
    engine->tiltHistogram[step (c.tiltDb - 3.0)] = 40.0;
    engine->tiltHistogram[step (c.tiltDb + 8.0)] = 9.0;
    engine->partialsHeard = true;
    engine->finishLearning();

    kavofr::Profile expected {};
    for (const auto& [band, depth] : c.expected)
        expected[(size_t) band] = depth;
    for (int b = 0; b < kavofr::profileBands; ++b)
        EXPECT_NEAR (engine->profile[(size_t) b], expected[(size_t) b], 1e-5f) << "band " << b;
    EXPECT_EQ (engine->hasProfile, ! c.expected.empty());
    EXPECT_EQ (engine->sharedProfile, engine->profile);
}

// n notes of the given excess in one band (at 2.7 kHz, where a band pools one on either side).
std::vector<Evidence> notesIn (int band, int n, double meanDb, double weight = 20.0)
{
    std::vector<Evidence> e;
    for (int q = 0; q < n; ++q)
        e.push_back ({ band, 40 + q, meanDb + 0.1 * q, weight });
    return e;
}

template <typename... Parts>
std::vector<Evidence> joined (std::vector<Evidence> first, Parts... rest)
{
    (first.insert (first.end(), rest.begin(), rest.end()), ...);
    return first;
}

// Bands b - 1 .. b + 1 around band 200 (2.7 kHz) pool band 200's notes.
std::vector<std::pair<int, float>> around (int band, float depth)
{
    return { { band - 1, depth }, { band, depth }, { band + 1, depth } };
}

INSTANTIATE_TEST_SUITE_P (
    Rule, HarmonicLearningFinish,
    ::testing::Values (
        // Median of 8.0, 8.1, .. 8.4 is 8.2: 6.2 over 2 dB, capped at 1 dB per note beyond two.
        FinishCase { "FiveNotesGiveThreeDecibels", notesIn (200, 5, 8.0), 0.0, around (200, 3.0f) },
        FinishCase { "EightNotesGiveAtMostSix", notesIn (200, 8, 12.0), 0.0, around (200, 6.0f) },
        FinishCase { "DepthIsTheMedianLessTwo", notesIn (200, 8, 5.0), 0.0, around (200, 3.35f) },
        FinishCase { "TwoNotesAreNotEnough", notesIn (200, 2, 10.0), 0.0, {} },
        FinishCase { "ANoteNeedsTenOfWeight", joined (notesIn (200, 2, 8.0), notesIn (200, 1, 8.0, 9.9)), 0.0, {} },
        FinishCase { "MedianBelowFourIsNotLearnt", notesIn (200, 6, 3.7), 0.0, {} },
        FinishCase { "MeasuredFromTheTypicalPeak", notesIn (200, 6, 6.5), 3.0, {} },
        FinishCase { "TypicalPeakBelowTheTrendDeepensIt", notesIn (200, 6, 3.5), -2.0, around (200, 3.75f) },
        // Half the notes at 9 dB, half at 1 dB: the median, 5 dB, is learnt, capped by the 3 at 2 dB or more.
        FinishCase {
            "OnlyNotesAboveTwoSupport",
            joined (notesIn (200, 3, 9.0),
                    std::vector<Evidence> { { 200, 60, 1.0, 20.0 }, { 200, 61, 1.0, 20.0 }, { 200, 62, 1.0, 20.0 } }),
            0.0, around (200, 1.0f) },
        // One note in each of three neighbouring bands: only the middle band's pool holds all three.
        FinishCase { "NeighbouringBandsPool",
                     { { 199, 40, 8.0, 20.0 }, { 200, 41, 8.0, 20.0 }, { 201, 42, 8.0, 20.0 } },
                     0.0,
                     { { 200, 1.0f } } },
        // Near 250 Hz a band is a quarter of a bin wide and pools two on either side (three below
        // 215 Hz): notes two bands apart give every band between them the full depth, undiluted
        // by the empty ones.
        FinishCase { "NarrowBandsPoolAcrossABin",
                     joined (notesIn (90, 5, 8.0), notesIn (92, 5, 8.0), notesIn (94, 5, 8.0)),
                     0.0,
                     { { 87, 3.0f },
                       { 88, 3.0f },
                       { 89, 3.0f },
                       { 90, 3.0f },
                       { 91, 3.0f },
                       { 92, 3.0f },
                       { 93, 3.0f },
                       { 94, 3.0f },
                       { 95, 3.0f },
                       { 96, 3.0f } } }),
    [] (const auto& info) { return std::string (info.param.name); });

struct MelodyCase
{
    const char* name;
    Series series;
    std::vector<double> notes;
    float resonanceHz;
    float q;
};

void PrintTo (const MelodyCase& c, std::ostream* os) { *os << c.name; }

class HarmonicLearningMelodies : public ::testing::TestWithParam<std::tuple<MelodyCase, bool>>
{
};

// A +10 dB resonance that several notes sound, learnt on the first half and applied to the
// second: within its bandwidth the output drops at least 2 dB more than without the profile,
// and third-octave bands an octave and more away (inside the focus) move at most 0.3 dB.
TEST_P (HarmonicLearningMelodies, LearntResonanceIsCutDeeperAndPartialsAnOctaveAwayStay)
{
    const auto& [melody, lowLatency] = GetParam();
    const int noteSamples = 24000;
    const auto notes = playedTwice (melody.notes);
    const auto input = testsignals::withPeak (
        testsignals::harmonicTone (melody.series, notes, 11, noteSamples * (int) notes.size(), sampleRate), sampleRate,
        melody.resonanceHz, 10.0f, melody.q);
    const auto half = input.begin() + (std::ptrdiff_t) (input.size() / 2);
    const std::vector<float> first (input.begin(), half), second (half, input.end());

    const auto params = harmonicDefaults (lowLatency);
    const auto profile = learn (params, first);
    ASSERT_TRUE (kavofr::profileIsPresent (profile)) << "nothing was learnt";

    const auto without = renderedSpectrum (params, second);
    const auto with = renderedSpectrum (params, second, &profile);
    const auto level = [] (const std::vector<double>& s, double lo, double hi) {
        return testspectrum::bandLevelDb (s, sampleRate, analysisFrame, lo, hi);
    };
    const double r = melody.resonanceHz, halfWidth = r / (2.0 * melody.q);
    const double deeper = level (without, r - halfWidth, r + halfWidth) - level (with, r - halfWidth, r + halfWidth);
    EXPECT_GE (deeper, 2.0);
    RecordProperty ("deeperDb", std::to_string (deeper));

    double worstAway = 0.0;
    for (double centre = params.focusLo * std::exp2 (1.0 / 6.0); centre * std::exp2 (1.0 / 6.0) <= params.focusHi;
         centre *= std::exp2 (1.0 / 3.0))
    {
        if (std::abs (std::log2 (centre / r)) < 1.0 + 1.0 / 6.0)
            continue;
        const double lo = centre * std::exp2 (-1.0 / 6.0), hi = centre * std::exp2 (1.0 / 6.0);
        const double change = level (with, lo, hi) - level (without, lo, hi);
        EXPECT_NEAR (change, 0.0, 0.3) << "third octave at " << centre << " Hz";
        worstAway = std::max (worstAway, std::abs (change));
    }
    RecordProperty ("worstChangeAnOctaveAwayDb", std::to_string (worstAway));
}

INSTANTIATE_TEST_SUITE_P (
    Resonances, HarmonicLearningMelodies,
    ::testing::Combine (
        ::testing::Values (
            // Second and third partials of low notes around 250 Hz.
            MelodyCase {
                "BassLineAt250HzQ8", Series::sawtooth, { 82.41, 116.54, 87.31, 123.47, 77.78, 130.81 }, 250.0f, 8.0f },
            MelodyCase { "MelodyAt2700HzQ10",
                         Series::sawtooth,
                         { 196.0, 246.94, 220.0, 293.66, 261.63, 329.63, 233.08, 349.23 },
                         2700.0f,
                         10.0f },
            MelodyCase { "FormantMelodyAt2700HzQ9",
                         Series::formant,
                         { 293.66, 220.0, 349.23, 261.63, 196.0, 329.63 },
                         2700.0f,
                         9.0f }),
        ::testing::Bool()),
    [] (const auto& info) {
        return std::string (std::get<0> (info.param).name) + testnames::latencyName (std::get<1> (info.param));
    });

struct MaterialCase
{
    const char* name;
    std::vector<float> (*make)();
};

void PrintTo (const MaterialCase& c, std::ostream* os) { *os << c.name; }

constexpr int materialSamples = 6 * 48000;

std::vector<float> formantMelody()
{
    return testsignals::harmonicTone (Series::formant, { 196.0, 261.63, 220.0, 329.63, 246.94, 293.66, 174.61, 392.0 },
                                      13, materialSamples, sampleRate);
}

std::vector<float> vowelGlide()
{
    return testsignals::vowelGlide ({ 220.0, 233.08, 246.94, 261.63, 246.94, 220.0 }, 17, materialSamples, sampleRate);
}

// One note on a +10 dB resonance that its twelfth partial sounds.
std::vector<float> oneNoteOnAResonance()
{
    return testsignals::withPeak (
        testsignals::harmonicTone (Series::sawtooth, { 225.0 }, 19, materialSamples, sampleRate), sampleRate, 2700.0f,
        10.0f, 9.0f);
}

// A low voice over a quiet 50 Hz hum: the hum is a partial below the fundamentals, so that
// they have neighbours on both sides, and the notes lie close enough for their
// fundamentals to pool.
std::vector<float> voiceOverHum()
{
    auto voice =
        testsignals::vowelGlide ({ 123.47, 130.81, 138.59, 130.81, 116.54, 123.47 }, 23, materialSamples, sampleRate);
    const auto hum = testsignals::sine (materialSamples, 50.0f, sampleRate, 0.03f);
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] += hum[i];
    return voice;
}

class HarmonicLearningMaterial : public ::testing::TestWithParam<std::tuple<MaterialCase, bool>>
{
};

TEST_P (HarmonicLearningMaterial, LearnsNoBandWithoutAResonanceSeveralNotesSound)
{
    const auto& [material, lowLatency] = GetParam();
    auto params = harmonicDefaults (lowLatency);
    params.focusLo = 80.0f; // the voice's fundamentals inside the focus
    const auto profile = learn (params, material.make());
    const auto deepest = std::max_element (profile.begin(), profile.end());
    EXPECT_LT (*deepest, 0.3f) << "band at " << bandCentreHz ((int) (deepest - profile.begin())) << " Hz";
    RecordProperty ("deepestBandDb", std::to_string (*deepest));
}

INSTANTIATE_TEST_SUITE_P (
    Material, HarmonicLearningMaterial,
    ::testing::Combine (::testing::Values (MaterialCase { "FormantMelody", formantMelody },
                                           MaterialCase { "VowelGlide", vowelGlide },
                                           MaterialCase { "OneNoteOnAResonance", oneNoteOnAResonance },
                                           MaterialCase { "VoiceOverHum", voiceOverHum }),
                        ::testing::Bool()),
    [] (const auto& info) {
        return std::string (std::get<0> (info.param).name) + testnames::latencyName (std::get<1> (info.param));
    });

} // namespace
