// The plug-in's sound kept: the demo through the processor, its parameters at their
// defaults or set to the heavy setting, in both modes and with both detectors, against
// the expectations in golden-renders.txt beside the engine's (KAVO_BLESS_GOLDEN=1
// rewrites them). The processor's defaults are the first family's row as the
// parameters' ranges round it, so these renders differ from the engine's by those ulps.
#include "GoldenRenders.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{

using testgolden::Case;

void setPlain (SednaProcessor& processor, const char* id, float value)
{
    auto* p = processor.apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

testgolden::Stereo renderWithProcessor (const Case& c)
{
    SednaProcessor processor;
    setPlain (processor, "lowLatency", c.lowLatency ? 1.0f : 0.0f);
    setPlain (processor, "detector", c.detector == kavofr::Detector::harmonic ? 1.0f : 0.0f);
    if (c.setting == testgolden::Setting::heavy)
    {
        const auto heavy = testgolden::paramsFor (c);
        setPlain (processor, "noise", heavy.noise);
        setPlain (processor, "density", heavy.density);
        setPlain (processor, "lift", heavy.lift);
        setPlain (processor, "resDepth", heavy.resDepth);
    }
    constexpr int blockSize = 512;
    processor.setPlayConfigDetails (2, 2, 48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    auto audio = testgolden::sourceAudio (c.source);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < audio.left.size(); start += blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, audio.left.size() - start);
        float* channels[2] = { audio.left.data() + start, audio.right.data() + start };
        juce::AudioBuffer<float> buffer (channels, 2, n);
        processor.processBlock (buffer, midi);
    }
    processor.releaseResources();
    return audio;
}

class GoldenProcessor : public ::testing::TestWithParam<Case>
{
};

TEST_P (GoldenProcessor, MatchesTheBlessedRender)
{
    testgolden::expectBlessed ("Processor" + testgolden::caseName (GetParam()), renderWithProcessor (GetParam()));
}

std::vector<Case> demoCases()
{
    std::vector<Case> cases;
    for (const auto& c : testgolden::allCases())
        if (c.source == testgolden::Source::demo)
            cases.push_back (c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Demo, GoldenProcessor, ::testing::ValuesIn (demoCases()),
                          [] (const auto& info) { return testgolden::caseName (info.param); });

} // namespace
