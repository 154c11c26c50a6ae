#include "AudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

TEST (Renderer, RendersTheDemoToAFiniteFileOfTheSameLength)
{
    testaudio::TempFolder temp;
    const auto out = temp.file ("demo-out.wav");
    ASSERT_EQ (testaudio::runRenderer ({ KAVO_DEMO_FILE, out.getFullPathName().toStdString() }), 0);

    const auto input = testaudio::readFile (juce::File (KAVO_DEMO_FILE));
    const auto output = testaudio::readFile (out);
    ASSERT_EQ (output.channels.size(), input.channels.size());
    ASSERT_EQ (output.length(), input.length());
    EXPECT_EQ (output.sampleRate, input.sampleRate);
    double energy = 0.0;
    for (const auto& channel : output.channels)
        for (float s : channel)
        {
            ASSERT_TRUE (std::isfinite (s));
            energy += (double) s * s;
        }
    EXPECT_GT (energy, 0.0);
}

} // namespace
