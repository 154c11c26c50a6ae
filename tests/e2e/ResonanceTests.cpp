// End to end through the renderer: a known resonance in noise is tamed, and the
// spectrum outside the focus range is left alone.
#include "AudioFiles.h"
#include "Signals.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr float resonanceHz = 2000.0f;
constexpr int analysisFrame = 4096;
// Equal to one second at the sample rate above, so the two have to change together.
constexpr int settleSamples = 48000; // the first second is left out of the measurements

// One render setting and the least drop, in dB, that it must reach.
struct ResonanceCase
{
    const char* name;
    bool lowLatency;
    // A fraction from 0 to 1; it is passed to the renderer as a percentage.
    float lift;
    float resDepth;
    double minimumDropDb;
};

// Tone, glue and limiter stages neutral so that only the resonance cut acts.
std::vector<std::string> rendererArguments (const juce::File& in, const juce::File& out, const ResonanceCase& c)
{
    std::vector<std::string> args { in.getFullPathName().toStdString(), out.getFullPathName().toStdString() };
    // The case's own settings come first, then the stages held at neutral. A lift of 0.5 becomes
    // "50.000000 %".
    const std::pair<const char*, std::string> settings[] = {
        { "lowLatency", c.lowLatency ? "1" : "0" },
        { "lift", std::to_string (100.0f * c.lift) + " %" },
        { "resDepth", std::to_string (c.resDepth) },
        { "gain", "0" },
        { "presence", "0" },
        { "air", "0" },
        { "lowTighten", "0" },
        { "density", "0" },
        { "ceiling", "0" },
    };
    for (const auto& [id, value] : settings)
    {
        // The setting goes in as one argument, so the space in "lift=50.000000 %" does not split
        // it.
        args.push_back ("--set");
        args.push_back (std::string (id) + "=" + value);
    }
    return args;
}

class ResonanceRender : public ::testing::TestWithParam<ResonanceCase>
{
};

TEST_P (ResonanceRender, ProminenceDropsAndRegionsOutsideTheFocusStay)
{
    const auto& c = GetParam();
    testaudio::TempFolder temp;
    testaudio::Audio input;
    input.sampleRate = sampleRate;
    // Two seeds give two different channels of six seconds each, so five seconds are left to
    // measure after the settling time.
    for (std::uint32_t seed : { 11u, 12u })
        input.channels.push_back (testsignals::noiseWithResonance (6 * (int) sampleRate, (float) sampleRate,
                                                                   resonanceHz, 12.0f, 8.0f, 0.1f, seed));
    const auto in = temp.file ("resonance.wav");
    const auto out = temp.file ("resonance-out.wav");
    testaudio::writeWav (in, input);

    std::string errorText;
    ASSERT_EQ (testaudio::runRenderer (rendererArguments (in, out, c), &errorText), 0) << errorText;
    const auto output = testaudio::readFile (out);
    ASSERT_EQ (output.channels.size(), 2u);
    ASSERT_EQ (output.length(), input.length());

    for (size_t ch = 0; ch < 2; ++ch)
    {
        // Input and output are measured over the same stretch with the same frame, so the settling
        // at the start affects neither and the difference is down to the renderer.
        const auto before = testspectrum::averagePowerDb (input.channels[ch], analysisFrame, settleSamples);
        const auto after = testspectrum::averagePowerDb (output.channels[ch], analysisFrame, settleSamples);
        // Before minus after, so a tamed resonance gives a positive number: from 10 dB down to 7
        // dB is a drop of 3 dB, which passes a minimum of 2.5 but not one of 3.0, as the
        // comparison is strict.
        const double drop = testspectrum::prominenceDb (before, sampleRate, analysisFrame, resonanceHz)
                            - testspectrum::prominenceDb (after, sampleRate, analysisFrame, resonanceHz);
        EXPECT_GT (drop, c.minimumDropDb) << "channel " << ch;
        // Keeps the measured drop in the test report, so a shrinking margin can be seen while the
        // test still passes.
        RecordProperty ("prominenceDropDb" + std::to_string (ch), std::to_string (drop));

        // Focus 150 Hz ... 8 kHz (the default family): its weight is 0 below 106 Hz and above 11.3 kHz.
        for (const auto& [lo, hi] : { std::pair { 30.0, 80.0 }, std::pair { 14000.0, 20000.0 } })
        {
            // Both bands lie wholly where the focus weight is 0, so the level may move by no more
            // than 0.2 dB either way.
            const double change = testspectrum::bandLevelDb (after, sampleRate, analysisFrame, lo, hi)
                                  - testspectrum::bandLevelDb (before, sampleRate, analysisFrame, lo, hi);
            EXPECT_NEAR (change, 0.0, 0.2) << lo << " ... " << hi << " Hz, channel " << ch;
        }
    }
}

// Each pair of lift and depth runs in both latency modes with the same minimum, and the deeper
// pair must reach 3.0 dB instead of 2.5. The names become part of the test names, so they must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P (Modes, ResonanceRender,
                          ::testing::Values (ResonanceCase { "FullQualityDefaults", false, 0.5f, 9.0f, 2.5 },
                                             ResonanceCase { "ZeroLatencyDefaults", true, 0.5f, 9.0f, 2.5 },
                                             ResonanceCase { "FullQualityDeep", false, 1.0f, 18.0f, 3.0 },
                                             ResonanceCase { "ZeroLatencyDeep", true, 1.0f, 18.0f, 3.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
