#include <JuceHeader.h>
#include <gtest/gtest.h>

// Parameter trees start timers, so the tests need JUCE's GUI runtime (no display required).
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
