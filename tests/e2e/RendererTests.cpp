#include "AudioFiles.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

testaudio::Audio noiseClip (int channels, double sampleRate, int length)
{
    testaudio::Audio audio;
    audio.sampleRate = sampleRate;
    for (int c = 0; c < channels; ++c)
        audio.channels.push_back (testsignals::whiteNoise (length, 0.3f, (std::uint32_t) c + 7));
    return audio;
}

// The output guard turns non-finite samples into silence, so "finite" alone proves
// nothing: every 50 ms stretch where the demo plays must stay audible in the output.
TEST (Renderer, RendersTheDemoAudiblyThroughoutAtTheSameLength)
{
    testaudio::TempFolder temp;
    const auto out = temp.file ("demo-out.wav");
    ASSERT_EQ (testaudio::runRenderer ({ KAVO_DEMO_FILE, out.getFullPathName().toStdString() }), 0);

    const auto input = testaudio::readFile (juce::File (KAVO_DEMO_FILE));
    const auto output = testaudio::readFile (out);
    ASSERT_EQ (output.channels.size(), input.channels.size());
    ASSERT_EQ (output.length(), input.length());
    EXPECT_EQ (output.sampleRate, input.sampleRate);

    const int window = (int) (0.05 * input.sampleRate);
    int playingWindows = 0;
    for (size_t c = 0; c < input.channels.size(); ++c)
        for (int start = 0; start + window <= (int) input.length(); start += window)
        {
            double in = 0.0, outEnergy = 0.0;
            for (int i = start; i < start + window; ++i)
            {
                in += (double) input.channels[c][(size_t) i] * input.channels[c][(size_t) i];
                outEnergy += (double) output.channels[c][(size_t) i] * output.channels[c][(size_t) i];
            }
            if (in < 1e-6 * window)
                continue; // the demo is quiet here (below -60 dBFS)
            ++playingWindows;
            ASSERT_GT (outEnergy, 1e-3 * in) << "channel " << c << ", silenced from sample " << start;
        }
    EXPECT_GT (playingWindows, 100);
}

// Bypassed, the plug-in outputs its input delayed by the reported latency; the
// renderer compensates that latency, so the file comes back sample for sample.
TEST (Renderer, CompensatesTheLatencyOfEitherMode)
{
    testaudio::TempFolder temp;
    for (const bool mono : { true, false })
        for (const char* lowLatency : { "0", "1" })
            for (const char* block : { "512", "100" })
            {
                SCOPED_TRACE (std::string ("mono ") + (mono ? "yes" : "no") + ", lowLatency " + lowLatency + ", block "
                              + block);
                const auto in = temp.file ("in.wav");
                const auto out = temp.file ("out.wav");
                out.deleteFile(); // from the case before: the renderer never replaces a file without --force
                const auto clip = noiseClip (mono ? 1 : 2, 44100.0, 30000);
                testaudio::writeWav (in, clip);
                ASSERT_EQ (testaudio::runRenderer (
                               { in.getFullPathName().toStdString(), out.getFullPathName().toStdString(), "--set",
                                 std::string ("lowLatency=") + lowLatency, "--set", "bypass=1", "--block", block }),
                           0);
                const auto rendered = testaudio::readFile (out);
                ASSERT_EQ (rendered.channels.size(), clip.channels.size());
                ASSERT_EQ (rendered.length(), clip.length());
                EXPECT_EQ (rendered.sampleRate, 44100.0);
                for (size_t c = 0; c < clip.channels.size(); ++c)
                    for (size_t i = 0; i < clip.length(); i += 97)
                        ASSERT_NEAR (rendered.channels[c][i], clip.channels[c][i], 1e-6f)
                            << "channel " << c << " sample " << i;
            }
}

struct BadRun
{
    const char* what;
    std::vector<std::string> extraArgs;
    enum Input
    {
        validInput,
        missingInput,
        textInput,
        threeChannelInput
    } input = validInput;
    bool outputInMissingFolder = false;
};

TEST (Renderer, BadInputFailsWithOneErrorLineAndNoOutput)
{
    const BadRun cases[] = {
        { "missing input", {}, BadRun::missingInput },
        { "not an audio file", {}, BadRun::textInput },
        { "three channels", {}, BadRun::threeChannelInput },
        { "unknown parameter", { "--set", "loudness=1" } },
        { "value above range", { "--set", "lift=150 %" } },
        { "value below range", { "--set", "ceiling=-13" } },
        { "not a number", { "--set", "gain=loud" } },
        { "family index outside the table", { "--set", "family=8" } },
        { "bool that is not 0 or 1", { "--set", "bypass=2" } },
        { "malformed assignment", { "--set", "lift" } },
        { "unknown option", { "--fast" } },
        { "bad block size", { "--block", "0" } },
        { "unwritable output", {}, BadRun::validInput, true },
    };

    for (const auto& bad : cases)
    {
        SCOPED_TRACE (bad.what);
        testaudio::TempFolder temp;
        auto in = temp.file ("in.wav");
        if (bad.input == BadRun::validInput)
            testaudio::writeWav (in, noiseClip (2, 48000.0, 4800));
        else if (bad.input == BadRun::textInput)
            in.replaceWithText ("this is not audio");
        else if (bad.input == BadRun::threeChannelInput)
            testaudio::writeWav (in, noiseClip (3, 48000.0, 4800));

        const auto out =
            bad.outputInMissingFolder ? temp.file ("missing").getChildFile ("out.wav") : temp.file ("out.wav");
        std::vector<std::string> args { in.getFullPathName().toStdString(), out.getFullPathName().toStdString() };
        args.insert (args.end(), bad.extraArgs.begin(), bad.extraArgs.end());

        std::string errorText;
        EXPECT_NE (testaudio::runRenderer (args, &errorText), 0);
        EXPECT_NE (errorText.find ("error:"), std::string::npos) << errorText;
        EXPECT_FALSE (out.exists());
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles, "*.part"), 0) << "no partial file left";
    }
}

} // namespace
