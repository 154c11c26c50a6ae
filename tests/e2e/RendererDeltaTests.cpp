// The renderer's --delta: what the resonance cut removed, time-aligned with the input.
#include "AudioFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

std::string path (const juce::File& file) { return file.getFullPathName().toStdString(); }

// With every stage after the cut neutral, the input is the output plus the delta.
TEST (RendererDelta, InputIsOutputPlusDeltaAtNeutralToneInEitherMode)
{
    // Kept as ready-made argument pairs, appended to the command line of both modes. Any of these
    // stages left active would change the output after the cut, and the sum would no longer give
    // back the input.
    const std::vector<std::string> neutral { "--set", "gain=0", "--set", "lowTighten=0", "--set", "presence=0",
                                             "--set", "air=0",  "--set", "density=0",    "--set", "ceiling=0" };
    const auto input = testaudio::readFile (juce::File (KAVO_DEMO_FILE));
    ASSERT_GT (input.length(), 0u);
    // Both modes have to line up with the input: a delay left in either file would show as a large
    // difference in the sample-by-sample sum.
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
        // Checked before the loop, which indexes the delta with the input's channel and frame
        // counts.
        ASSERT_EQ (delta.length(), input.length());
        ASSERT_EQ (delta.channels.size(), input.channels.size());
        // Summed in double, so that small squares are not lost against a large running total over
        // a whole file.
        double inputEnergy = 0.0, deltaEnergy = 0.0;
        float worst = 0.0f;
        for (size_t c = 0; c < input.channels.size(); ++c)
            for (size_t i = 0; i < input.length(); ++i)
            {
                const float in = input.channels[c][i];
                inputEnergy += (double) in * in;
                deltaEnergy += (double) delta.channels[c][i] * delta.channels[c][i];
                // Keeps the largest error of all samples, not a mean that could hide a short
                // fault: 0.5 in against 0.4 out and 0.1 removed adds nothing, 0.3 out would give
                // 0.1.
                worst = std::max (worst, std::abs (in - (output.channels[c][i] + delta.channels[c][i])));
            }
        EXPECT_LT (worst, 1e-6f) << "the largest difference between the input and output + delta";
        // Without a lower bound, a renderer that copied its input and wrote a silent delta would
        // pass the sum above. The upper bound, a quarter of the energy or half the amplitude,
        // rules out the opposite: a delta that holds most of the signal.
        EXPECT_GT (deltaEnergy, 1e-4 * inputEnergy) << "the cut removed something from the demo's resonances";
        EXPECT_LT (deltaEnergy, 0.25 * inputEnergy);
    }
}

// Samples at the edge of a float's range: the stages before and after the cut overflow to
// infinity, and infinity minus infinity is not a number. Both files stay finite.
TEST (RendererDelta, StaysFiniteWhereTheInputNearsTheLargestFloat)
{
    testaudio::Audio huge;
    huge.sampleRate = 48000.0;
    // Sized before it is filled, because the loop below takes its bound from huge.length().
    huge.channels.assign (2, std::vector<float> (24000));
    // Blocks of 4000 frames alternate between a sine, shifted by one radian in the second channel,
    // and a square wave that flips every 500 frames: frame 4000 is 3e38, frame 4500 is -3e38. The
    // largest float is about 3.4e38, so the input itself is finite, but even doubling a peak
    // overflows.
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < huge.length(); ++i)
            huge.channels[c][i] = (i / 4000) % 2 == 0 ? 3e38f * std::sin (0.02f * (float) i + (float) c)
                                                      : ((i / 500) % 2 == 0 ? 3e38f : -3e38f);
    for (const char* lowLatency : { "1", "0" })
    {
        SCOPED_TRACE (std::string ("lowLatency=") + lowLatency);
        testaudio::TempFolder temp;
        testaudio::writeWav (temp.file ("in.wav"), huge);
        std::string text;
        ASSERT_EQ (testaudio::runRenderer ({ path (temp.file ("in.wav")), path (temp.file ("out.wav")), "--delta",
                                             path (temp.file ("delta.wav")), "--set",
                                             std::string ("lowLatency=") + lowLatency },
                                           &text),
                   0)
            << text;
        for (const char* name : { "out.wav", "delta.wav" })
        {
            SCOPED_TRACE (name);
            const auto rendered = testaudio::readFile (temp.file (name));
            // An empty or shortened file would hold no bad samples and pass the count below, so
            // the length comes first.
            ASSERT_EQ (rendered.length(), huge.length());
            // isfinite is false for both infinities and for not-a-number, so one count covers
            // every kind of bad sample.
            size_t nonFinite = 0;
            for (const auto& channel : rendered.channels)
                nonFinite += (size_t) std::count_if (channel.begin(), channel.end(),
                                                     [] (float v) { return ! std::isfinite (v); });
            EXPECT_EQ (nonFinite, 0u);
        }
    }
}

// With the plug-in's delta switched on, the output is the removed signal the delta file holds,
// aligned the same way, with the tone stages as they are by default (they do not colour it).
TEST (RendererDelta, ListeningToTheDeltaPlaysWhatTheDeltaFileHolds)
{
    for (const char* lowLatency : { "1", "0" })
    {
        SCOPED_TRACE (std::string ("lowLatency=") + lowLatency);
        testaudio::TempFolder temp;
        std::string text;
        // One run makes both files, the delta switched on by --set for the main output and written
        // by --delta beside it, so they come from the same pass over the demo.
        ASSERT_EQ (testaudio::runRenderer ({ KAVO_DEMO_FILE, path (temp.file ("out.wav")), "--delta",
                                             path (temp.file ("delta.wav")), "--set", "delta=on", "--set",
                                             std::string ("lowLatency=") + lowLatency },
                                           &text),
                   0)
            << text;
        const auto output = testaudio::readFile (temp.file ("out.wav"));
        const auto delta = testaudio::readFile (temp.file ("delta.wav"));
        ASSERT_EQ (output.length(), delta.length());
        double deltaEnergy = 0.0;
        float worst = 0.0f;
        for (size_t c = 0; c < delta.channels.size(); ++c)
            for (size_t i = 0; i < delta.length(); ++i)
            {
                deltaEnergy += (double) delta.channels[c][i] * delta.channels[c][i];
                // Output and delta are compared directly, with no input involved: a tone stage
                // that coloured the output, or a shift of one sample, would show here.
                worst = std::max (worst, std::abs (output.channels[c][i] - delta.channels[c][i]));
            }
        EXPECT_LT (worst, 1e-6f);
        // Two silent files would agree perfectly, so the delta must hold something. The bound is
        // an absolute sum of squares, since this test does not read the input to measure against.
        EXPECT_GT (deltaEnergy, 1.0);
    }
}

} // namespace
