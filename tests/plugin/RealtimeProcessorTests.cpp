// The host's audio callbacks, processBlock and processBlockBypassed, never touch the heap.
#include "CaseNames.h"
#include "HeapCounter.h"
#include "NamedVst3Host.h"
#include "PluginProcessor.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace
{

void setPlain (SednaProcessor& processor, const char* id, float value)
{
    auto* p = processor.apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// Five seconds with every stage busy and the settings changing between blocks as
// automation would: a mode switch (and its latency report), the harmonic detector,
// bypass, level match, a LEARN pass under each detector, a profile hand-in, the delta
// switched and the mix moving; and a stretch under the host's own bypass (its fade in
// and out included). On stereo buses as most hosts feed them, and as
// Ardour feeds a mono track with strict I/O (the engine running one channel of the two).
struct Feed
{
    const char* name;
    bool ardourMonoTrack;
};

void PrintTo (const Feed& f, std::ostream* os) { *os << f.name; }

class RealtimeProcessor : public ::testing::TestWithParam<Feed>
{
};

TEST_P (RealtimeProcessor, ProcessBlockNeverAllocatesOrFrees)
{
    SednaProcessor processor;
    NamedHost ardour ("Ardour");
    if (GetParam().ardourMonoTrack)
    {
        processor.setIHostApplication (&ardour);
        juce::AudioProcessor::BusesLayout monoOut;
        monoOut.inputBuses.add (juce::AudioChannelSet::stereo());
        monoOut.outputBuses.add (juce::AudioChannelSet::mono());
        EXPECT_FALSE (processor.checkBusesLayoutSupported (monoOut)) << "Ardour keeps the stereo buses";
    }
    setPlain (processor, "noise", 1.0f);
    setPlain (processor, "density", 1.0f);
    setPlain (processor, "lift", 1.0f);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.engine.numChannels, GetParam().ardourMonoTrack ? 1 : 2);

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
        if (b == 200 || b == 210 || b == 240)
            processor.toggleLearn(); // the first pass ends, a second runs under the harmonic detector
        if (b == 250)
            setPlain (processor, "bypass", 1.0f);
        if (b == 300)
            processor.installProfile (processor.readProfile());
        // The delta on through the first LEARN pass and the mode switch, off, and on again through
        // both bypasses; the mix moving all along as automation moves it.
        if (b == 20 || b == 180 || b == 230)
            setPlain (processor, "delta", b == 180 ? 0.0f : 1.0f);
        setPlain (processor, "mix", 0.5f + 0.5f * std::sin (0.07f * (float) b));

        buffer.copyFrom (0, 0, left.data() + b * blockSize, blockSize);
        if (GetParam().ardourMonoTrack)
            buffer.clear (1, 0, blockSize);
        else
            buffer.copyFrom (1, 0, left.data() + b * blockSize, blockSize);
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
    EXPECT_FALSE (processor.engine.learnRunning.load()) << "the LEARN passes finished";
    EXPECT_TRUE (processor.engine.learnHarmonic) << "the last pass learnt by the harmonic rule";
}

INSTANTIATE_TEST_SUITE_P (Feeds, RealtimeProcessor,
                          ::testing::Values (Feed { "stereo", false }, Feed { "Ardour mono track", true }),
                          testnames::Printed());

} // namespace
