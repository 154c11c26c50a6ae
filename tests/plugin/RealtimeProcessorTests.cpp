// The host's audio callbacks, processBlock and processBlockBypassed, never touch the heap.
#include "HeapCounter.h"
#include "PluginProcessor.h"
#include "Signals.h"

#include <gtest/gtest.h>

namespace
{

void setPlain (SednaProcessor& processor, const char* id, float value)
{
    auto* p = processor.apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// Five seconds with every stage busy and the settings changing between blocks as
// automation would: a mode switch (and its latency report), the harmonic detector,
// bypass, level match, a LEARN pass and a profile hand-in; and a stretch under the host's
// own bypass (its fade in and out included).
TEST (RealtimeProcessor, ProcessBlockNeverAllocatesOrFrees)
{
    SednaProcessor processor;
    setPlain (processor, "noise", 1.0f);
    setPlain (processor, "density", 1.0f);
    setPlain (processor, "lift", 1.0f);
    processor.prepareToPlay (48000.0, 512);

    constexpr int blockSize = 512;
    const int numBlocks = 5 * 48000 / blockSize;
    const auto left = testsignals::noiseWithResonance (numBlocks * blockSize, 48000.0f, 1200.0f, 18.0f, 20.0f, 0.4f, 3);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    long heapCalls = 0;
    for (int b = 0; b < numBlocks; ++b)
    {
        if (b == 10)
            processor.toggleLearn();
        if (b == 50)
            setPlain (processor, "detector", 1.0f);
        if (b == 100)
            setPlain (processor, "lowLatency", 0.0f);
        if (b == 150)
            setPlain (processor, "levelMatch", 1.0f);
        if (b == 200)
            processor.toggleLearn();
        if (b == 250)
            setPlain (processor, "bypass", 1.0f);
        if (b == 300)
            processor.installProfile (processor.readProfile());

        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, left.data() + b * blockSize, blockSize);
        const bool hostBypass = b >= 260 && b < 290;
        const HeapCallCounter counter;
        if (hostBypass)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        heapCalls += counter.count();
    }
    EXPECT_EQ (heapCalls, 0);
    EXPECT_EQ (processor.getLatencySamples(), 2120) << "the mode switch was reported";
    EXPECT_FALSE (processor.engine.learnRunning.load()) << "the LEARN pass finished";
}

} // namespace
