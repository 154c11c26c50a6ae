// Synthetic instruments through Engine::process with the harmonic detector, in both
// latency modes: even partials are left alone, a fixed body resonance is tamed, and
// a narrow resonance in noise is cut at least as deeply as the spectral detector does.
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
// At 48 kHz a frame of 4096 gives bins 48000 / 4096 = 11.72 Hz wide, the unit in which
// partialLevelDb sizes its window.
constexpr int analysisFrame = 4096;
constexpr int settleSamples = 48000; // the first second is left out of the measurements
// Four seconds, so three remain for the averages once settleSamples is left out.
constexpr int toneSamples = 4 * 48000;
// Partials outside this range are not measured: partialsInFocus drops them for both tone tests.
constexpr double focusLoHz = 150.0, focusHiHz = 8000.0;

kavofr::Params defaultsWithNeutralTone (kavofr::Detector detector, bool lowLatency)
{
    return testengine::firstFamilyDefaults (detector, lowLatency);
}

// Each call prepares an engine of its own, so no detector state carries over from one rendering to
// the next.
std::vector<float> render (const kavofr::Params& params, const std::vector<float>& input)
{
    auto engine = testengine::preparedEngine ((double) sampleRate, params);
    return testengine::processMono (*engine, input);
}

using testsignals::Series;

std::vector<float> harmonicTone (Series series, const std::vector<double>& notes, std::uint32_t seed,
                                 int numSamples = toneSamples)
{
    return testsignals::harmonicTone (series, notes, seed, numSamples, sampleRate);
}

// Power of partial h, summed over the bins its vibrato and window reach.
double partialLevelDb (const std::vector<double>& spectrumDb, double f0, int h)
{
    const double binHz = sampleRate / analysisFrame;
    const double f = h * f0;
    // The window reaches 25 cents plus three bins to either side, capped at 0.45 f0 so that the
    // windows of neighbouring partials cannot overlap. For f0 = 110 Hz the first partial gets 1.6
    // + 35.2 = 36.8 Hz; at the tenth, 16 + 35.2 = 51.2 Hz exceeds the cap and 49.5 Hz is used.
    const double halfWidth = std::min (0.45 * f0, f * (std::exp2 (25.0 / 1200.0) - 1.0) + 3.0 * binHz);
    double sum = 0.0;
    // Rounding inwards takes the bins whose centres lie inside the window. Powers are added, not
    // decibels, so a partial spread over several bins by vibrato keeps its total level.
    for (int k = (int) std::ceil ((f - halfWidth) / binHz); k <= (int) std::floor ((f + halfWidth) / binHz); ++k)
        sum += std::pow (10.0, spectrumDb[(size_t) k] / 10.0);
    // The tiny offset keeps the logarithm finite: a sum of zero reads as -300 dB.
    return 10.0 * std::log10 (sum + 1e-30);
}

// Returns partial numbers, not frequencies. For 110 Hz the list runs from 2 (220 Hz) to 72 (7920
// Hz), as the fundamental lies below 150 Hz; for 880 Hz it runs from 1 to 9.
std::vector<int> partialsInFocus (double f0)
{
    std::vector<int> h;
    for (int i = 1; i * f0 <= focusHiHz; ++i)
        if (i * f0 >= focusLoHz)
            h.push_back (i);
    return h;
}

struct ToneCase
{
    const char* name;
    Series series;
    double f0;
};

class HarmonicTones : public ::testing::TestWithParam<std::tuple<ToneCase, bool>>
{
};

TEST_P (HarmonicTones, EvenPartialsLoseAtMostHalfADecibelOnAverage)
{
    const auto& [tone, lowLatency] = GetParam();
    const auto input = harmonicTone (tone.series, { tone.f0 }, 3);
    const auto output = render (defaultsWithNeutralTone (kavofr::Detector::harmonic, lowLatency), input);
    // Input and output are measured with the same frame and the same skipped start, so the
    // difference between the two spectra comes from the engine and not from the analysis.
    const auto before = testspectrum::averagePowerDb (input, analysisFrame, settleSamples);
    const auto after = testspectrum::averagePowerDb (output, analysisFrame, settleSamples);

    // Positive means the output is quieter. The limits apply to the mean over the partials in
    // focus, so one partial may lose more than 0.5 dB if others make up for it; the recorded
    // property shows the mean itself.
    double loss = 0.0;
    const auto partials = partialsInFocus (tone.f0);
    for (int h : partials)
        loss += partialLevelDb (before, tone.f0, h) - partialLevelDb (after, tone.f0, h);
    loss /= (double) partials.size();
    EXPECT_LE (loss, 0.5);
    EXPECT_GE (loss, -0.5) << "nothing in the chain should raise the partials";
    RecordProperty ("meanPartialLossDb", std::to_string (loss));
}

INSTANTIATE_TEST_SUITE_P (Instruments, HarmonicTones,
                          ::testing::Combine (::testing::Values (ToneCase { "Sawtooth110Hz", Series::sawtooth, 110.0 },
                                                                 ToneCase { "Formant220Hz", Series::formant, 220.0 },
                                                                 ToneCase { "Sawtooth440Hz", Series::sawtooth, 440.0 },
                                                                 ToneCase { "Formant880Hz", Series::formant, 880.0 }),
                                              ::testing::Bool()),
                          [] (const auto& info) {
                              // GoogleTest needs a distinct alphanumeric name for each case, and
                              // each tone runs once per latency mode, so the mode is part of the
                              // name.
                              return std::string (std::get<0> (info.param).name)
                                     + testnames::latencyName (std::get<1> (info.param));
                          });

// f0 and resonanceHz must be chosen together: a multiple of f0 has to fall on the peak or close to
// it. 110 Hz puts its tenth partial exactly on 1100 Hz, while 440 Hz and 880 Hz reach 2640 Hz,
// near enough to 2700 Hz for the wide peaks they are given.
struct BodyCase
{
    const char* name;
    Series series;
    double f0;
    float resonanceHz;
    float q;
};

class HarmonicBody : public ::testing::TestWithParam<std::tuple<BodyCase, bool>>
{
};

// Partials the +10 dB body resonance raises by 3 dB or more lose at least 30 % of that
// boost; in full quality, partials it raises by less than 0.5 dB stay within 1 dB.
TEST_P (HarmonicBody, BoostedPartialsLoseAThirdOfTheBoostAndTheOthersStay)
{
    const auto& [body, lowLatency] = GetParam();
    const auto dry = harmonicTone (body.series, { body.f0 }, 5);
    // The dry tone is kept beside the filtered one, because the boost of each partial is measured
    // as the difference between the two and not computed from the filter's formula.
    const auto input = testsignals::withPeak (dry, sampleRate, body.resonanceHz, 10.0f, body.q);
    const auto output = render (defaultsWithNeutralTone (kavofr::Detector::harmonic, lowLatency), input);
    const auto plain = testspectrum::averagePowerDb (dry, analysisFrame, settleSamples);
    const auto before = testspectrum::averagePowerDb (input, analysisFrame, settleSamples);
    const auto after = testspectrum::averagePowerDb (output, analysisFrame, settleSamples);

    double boost = 0.0, removed = 0.0, worstOutside = 0.0;
    for (int h : partialsInFocus (body.f0))
    {
        // b is what the resonance added to this partial, change what the engine then did to it; a
        // cut makes change negative.
        const double b = partialLevelDb (before, body.f0, h) - partialLevelDb (plain, body.f0, h);
        const double change = partialLevelDb (after, body.f0, h) - partialLevelDb (before, body.f0, h);
        // Partials raised by 0.5 dB up to 3 dB sit on the skirt of the peak and count for neither
        // group.
        if (b >= 3.0)
        {
            boost += b;
            // Subtracting turns a cut into a positive amount. A partial boosted by 10 dB and
            // changed by -4 dB adds 10 to boost and 4 to removed, a fraction of 0.4. Both are
            // summed before the division, so strongly boosted partials weigh more.
            removed -= change;
        }
        else if (b < 0.5)
            worstOutside = std::max (worstOutside, std::abs (change));
    }
    // This has to stop the test, since boost is the divisor of the next check and of the recorded
    // fraction.
    ASSERT_GT (boost, 0.0) << "the fixture must put a partial on the resonance";
    EXPECT_GE (removed / boost, 0.3);
    // In low latency the largest change outside the resonance is recorded below but has no limit.
    if (! lowLatency)
    {
        EXPECT_LE (worstOutside, 1.0);
    }
    RecordProperty ("boostRemovedFraction", std::to_string (removed / boost));
    RecordProperty ("worstPartialOutsideDb", std::to_string (worstOutside));
}

INSTANTIATE_TEST_SUITE_P (
    Resonances, HarmonicBody,
    ::testing::Combine (
        ::testing::Values (BodyCase { "Sawtooth110HzAt1100HzQ8", Series::sawtooth, 110.0, 1100.0f, 8.0f },
                           BodyCase { "Formant220HzAt1100HzQ20", Series::formant, 220.0, 1100.0f, 20.0f },
                           BodyCase { "Sawtooth150HzAt2700HzQ30", Series::sawtooth, 150.0, 2700.0f, 30.0f },
                           BodyCase { "Formant440HzAt2700HzQ8", Series::formant, 440.0, 2700.0f, 8.0f },
                           BodyCase { "Sawtooth880HzAt2700HzQ12", Series::sawtooth, 880.0, 2700.0f, 12.0f }),
        ::testing::Bool()),
    [] (const auto& info) {
        return std::string (std::get<0> (info.param).name) + testnames::latencyName (std::get<1> (info.param));
    });

class HarmonicNoise : public ::testing::TestWithParam<bool>
{
};

// Pink noise through a narrow +15 dB resonance at 2 kHz, at full lift: the harmonic
// detector's noise law cuts it at least as deeply as the spectral detector, and
// leaves bands an octave and more away within 0.5 dB.
TEST_P (HarmonicNoise, NarrowResonanceInPinkNoiseIsCutAtLeastAsDeeply)
{
    const bool lowLatency = GetParam();
    constexpr double resonanceHz = 2000.0;
    const auto input = testsignals::withPeak (testsignals::pinkNoise (6 * (int) sampleRate, 0.2f, 21), sampleRate,
                                              (float) resonanceHz, 15.0f, 20.0f);
    const auto before = testspectrum::averagePowerDb (input, analysisFrame, settleSamples);
    // Measured once on the input, this is the common reference from which both detectors' drops
    // are taken.
    const double prominence = testspectrum::prominenceDb (before, sampleRate, analysisFrame, resonanceHz);

    // Indexed by the detector's enum value, so the two enumerators must be 0 and 1.
    double drop[2] {};
    for (auto detector : { kavofr::Detector::spectral, kavofr::Detector::harmonic })
    {
        auto params = defaultsWithNeutralTone (detector, lowLatency);
        params.lift = 1.0f;
        const auto after = testspectrum::averagePowerDb (render (params, input), analysisFrame, settleSamples);
        // A positive drop means that the resonance stands out less than before. A plain level
        // change over the whole spectrum should not count as a cut, which is why prominence is
        // compared and not level.
        drop[(int) detector] = prominence - testspectrum::prominenceDb (after, sampleRate, analysisFrame, resonanceHz);
        if (detector != kavofr::Detector::harmonic)
            continue;
        // The edges nearest to 2 kHz are 700 Hz, about 1.5 octaves below, and 5 kHz, about 1.3
        // octaves above.
        for (const auto& [lo, hi] : { std::pair { 300.0, 700.0 }, std::pair { 5000.0, 7000.0 } })
        {
            const double change = testspectrum::bandLevelDb (after, sampleRate, analysisFrame, lo, hi)
                                  - testspectrum::bandLevelDb (before, sampleRate, analysisFrame, lo, hi);
            EXPECT_NEAR (change, 0.0, 0.5) << lo << " ... " << hi << " Hz";
        }
    }
    const double spectral = drop[(int) kavofr::Detector::spectral], harmonic = drop[(int) kavofr::Detector::harmonic];
    // Without this floor the comparison below would also pass when neither detector cut anything.
    EXPECT_GT (spectral, 1.0) << "the fixture must hold a resonance the spectral detector finds";
    EXPECT_GE (harmonic, spectral);
    RecordProperty ("spectralDropDb", std::to_string (spectral));
    RecordProperty ("harmonicDropDb", std::to_string (harmonic));
}

INSTANTIATE_TEST_SUITE_P (Modes, HarmonicNoise, ::testing::Bool(),
                          [] (const auto& info) { return testnames::latencyName (info.param); });

// A melody through a fixed body resonance: its partials move from note to note, the
// resonance stays. A profile learnt on it in the harmonic mode marks the resonance and
// none of the partials; how much of the boost the cut removes with it is recorded.
TEST (HarmonicLearning, ProfileLearntOnAMovingToneMarksTheBodyResonanceNotThePartials)
{
    constexpr float resonanceHz = 1100.0f, q = 15.0f;
    // The fifth partial of 220 Hz falls exactly on 1100 Hz, while the other notes place their
    // partials elsewhere around the peak.
    const std::vector<double> notes { 196.0, 220.0, 247.0, 262.0, 294.0, 330.0, 349.0, 392.0 };
    const int length = 8 * 48000;
    const auto dry = harmonicTone (Series::sawtooth, notes, 7, length);
    const auto input = testsignals::withPeak (dry, sampleRate, resonanceHz, 10.0f, q);
    const auto params = defaultsWithNeutralTone (kavofr::Detector::harmonic, false);

    auto learner = testengine::preparedEngine ((double) sampleRate, params);
    // The command must be stored before the audio runs, because process takes it up; 1 starts a
    // pass and 2 stops it.
    learner->learnCommand.store (1);
    testengine::processMono (*learner, input);
    learner->learnCommand.store (2);
    // The stop is likewise taken up inside process, so a short stretch of silence is needed to
    // finish the pass before the profile is read.
    testengine::processMono (*learner, std::vector<float> (512, 0.0f));
    ASSERT_TRUE (learner->hasProfile);
    const auto& profile = learner->profile;
    const auto deepest = (int) (std::max_element (profile.begin(), profile.end()) - profile.begin());
    // Centre of a band on the scale of 256 bands over the three decades from 20 Hz. Band 148 gives
    // 20 * 1000^(148.5 / 256) = 1099.7 Hz, the nearest to the resonance. A band spans about 0.039
    // octave, so the tolerance of 1/12 octave allows two bands to either side.
    const double deepestHz = 20.0 * std::pow (1000.0, (deepest + 0.5) / 256.0);
    EXPECT_NEAR (std::log2 (deepestHz / resonanceHz), 0.0, 1.0 / 12.0) << "deepest band at " << deepestHz << " Hz";
    for (int b = 0; b < kavofr::profileBands; ++b)
    {
        const double centreHz = 20.0 * std::pow (1000.0, (b + 0.5) / 256.0);
        // A third of an octave is about 8.5 bands, so bands 140 to 156 are exempt as the flank of
        // the peak.
        if (std::abs (std::log2 (centreHz / resonanceHz)) <= 1.0 / 3.0)
            continue;
        ASSERT_LE (profile[(size_t) b], 0.5f * profile[(size_t) deepest]) << "band at " << centreHz << " Hz";
    }

    auto withProfile = testengine::preparedEngine ((double) sampleRate, params);
    withProfile->profile = profile;
    withProfile->hasProfile = true;
    // The fields are set directly instead of being handed in through process, so the bin values
    // the detector works with have to be derived here.
    withProfile->mapProfileToBins();
    const auto plain = testspectrum::averagePowerDb (dry, analysisFrame, settleSamples);
    const auto before = testspectrum::averagePowerDb (input, analysisFrame, settleSamples);
    const auto after =
        testspectrum::averagePowerDb (testengine::processMono (*withProfile, input), analysisFrame, settleSamples);
    const auto afterWithout = testspectrum::averagePowerDb (render (params, input), analysisFrame, settleSamples);

    // A band 1/12 octave wide around the resonance, about 1069 to 1132 Hz.
    const double lo = resonanceHz * std::exp2 (-1.0 / 24.0), hi = resonanceHz * std::exp2 (1.0 / 24.0);
    auto band = [&] (const std::vector<double>& s) {
        return testspectrum::bandLevelDb (s, sampleRate, analysisFrame, lo, hi);
    };
    const double boost = band (before) - band (plain);
    const double removedWith = (band (before) - band (after)) / boost;
    // The same input and settings without a profile, so the gap between the two fractions is the
    // profile's share. Neither fraction has a limit here.
    const double removedWithout = (band (before) - band (afterWithout)) / boost;
    RecordProperty ("removedWithProfile", std::to_string (removedWith));
    RecordProperty ("removedWithoutProfile", std::to_string (removedWithout));
    RecordProperty ("deepestBandHz", std::to_string (deepestHz));
    RecordProperty ("deepestBandDb", std::to_string (profile[(size_t) deepest]));

    // Away from the resonance the learnt profile stays shallow.
    for (const auto& [from, to] : { std::pair { 300.0, 700.0 }, std::pair { 2000.0, 6000.0 } })
    {
        // Compared with the rendering without a profile rather than with the input, so the
        // detector's own cuts drop out and the profile's effect remains.
        const double change = testspectrum::bandLevelDb (after, sampleRate, analysisFrame, from, to)
                              - testspectrum::bandLevelDb (afterWithout, sampleRate, analysisFrame, from, to);
        EXPECT_NEAR (change, 0.0, 1.0) << from << " ... " << to << " Hz";
        RecordProperty ("profileChangeDb" + std::to_string ((int) from), std::to_string (change));
    }
}

} // namespace
