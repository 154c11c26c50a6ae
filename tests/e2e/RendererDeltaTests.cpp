// The renderer's --delta: what the resonance cut removed, time-aligned with the input.
#include "AudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

std::string path (const juce::File& file) { return file.getFullPathName().toStdString(); }

// With every stage after the cut neutral, the input is the output plus the delta.
TEST (RendererDelta, InputIsOutputPlusDeltaAtNeutralToneInEitherMode)
{
    const std::vector<std::string> neutral { "--set", "gain=0", "--set", "lowTighten=0", "--set", "presence=0",
                                             "--set", "air=0",  "--set", "density=0",    "--set", "ceiling=0" };
    const auto input = testaudio::readFile (juce::File (KAVO_DEMO_FILE));
    ASSERT_GT (input.length(), 0u);
    for (const char* lowLatency : { "1", "0" })
    {
        SCOPED_TRACE (std::string ("lowLatency=") + lowLatency);
        testaudio::TempFolder temp;
        std::vector<std::string> args { KAVO_DEMO_FILE, path (temp.file ("out.wav")),
                                        "--delta",      path (temp.file ("delta.wav")),
                                        "--set",        std::string ("lowLatency=") + lowLatency };
        args.insert (args.end(), neutral.begin(), neutral.end());
        std::string text;
        ASSERT_EQ (testaudio::runRenderer (args, &text), 0) << text;

        const auto output = testaudio::readFile (temp.file ("out.wav"));
        const auto delta = testaudio::readFile (temp.file ("delta.wav"));
        ASSERT_EQ (delta.length(), input.length());
        ASSERT_EQ (delta.channels.size(), input.channels.size());
        double inputEnergy = 0.0, deltaEnergy = 0.0;
        float worst = 0.0f;
        for (size_t c = 0; c < input.channels.size(); ++c)
            for (size_t i = 0; i < input.length(); ++i)
            {
                const float in = input.channels[c][i];
                inputEnergy += (double) in * in;
                deltaEnergy += (double) delta.channels[c][i] * delta.channels[c][i];
                worst = std::max (worst, std::abs (in - (output.channels[c][i] + delta.channels[c][i])));
            }
        EXPECT_LT (worst, 1e-6f) << "the largest difference between the input and output + delta";
        EXPECT_GT (deltaEnergy, 1e-4 * inputEnergy) << "the cut removed something from the demo's resonances";
        EXPECT_LT (deltaEnergy, 0.25 * inputEnergy);
    }
}

} // namespace
