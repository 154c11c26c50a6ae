/*
 * Drives the processor as a host would: choose a bus layout, prepare, set parameters, pass blocks
 * through and then look at the buffer, the reported latency and the engine's state. The layout has
 * to be set before prepareToPlay(), which sizes the engine from it. A parameter changed after that
 * reaches the engine with the next block, so the tests run one before they check its effect.
 * Several cases pass buffers whose channel count differs from the layout, since the processor has
 * to cope with those too.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{

using Layout = juce::AudioProcessor::BusesLayout;

// Builds a layout with one input bus and one output bus.
Layout layout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    Layout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

// Keeps the latency the processor had at each latency report, in order, so a test can check both
// the number of reports and their values.
struct LatencyWatcher : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        // The same callback serves other kinds of change, which must not count as latency reports.
        if (details.latencyChanged)
            reported.push_back (p->getLatencySamples());
    }
    std::vector<int> reported;
};

// Takes a plain value and converts it to the 0..1 position the setter wants. It runs no audio.
void setPlain (SednaProcessor& processor, const char* id, float value)
{
    auto* p = processor.apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// Processes one block of silence, for tests that need a block to run but not its sound.
void processSilence (SednaProcessor& processor, int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

TEST (BusLayouts, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    SednaProcessor processor;
    using Set = juce::AudioChannelSet;
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    // Equal input and output are not enough: surround layouts are refused even when both sides
    // match.
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::quadraphonic(), Set::quadraphonic())));
    Layout noOutput;
    noOutput.inputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noOutput));
}

TEST (ProcessorLatency, ReportedOnlyWhenTheModeChanges)
{
    SednaProcessor processor;
    LatencyWatcher watcher;
    // Added before prepareToPlay(), so the check for an empty list below also covers the
    // preparation, which starts in low latency with 0 samples.
    processor.addListener (&watcher);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    processSilence (processor, 2, 512);
    EXPECT_TRUE (watcher.reported.empty()) << "a block that changes nothing reports nothing";

    setPlain (processor, "lowLatency", 0.0f);
    // The mode change is picked up inside processBlock(), so the report comes with this block and
    // not with the parameter change above.
    processSilence (processor, 2, 256);
    // Stops the test when there is no report, since the next line reads the first entry.
    ASSERT_EQ (watcher.reported.size(), 1u);
    EXPECT_EQ (watcher.reported[0], 2120) << "full latency from the block that switches";
    // A second block in the same mode must not repeat the report.
    processSilence (processor, 2, 256);
    EXPECT_EQ (watcher.reported.size(), 1u);

    setPlain (processor, "lowLatency", 1.0f);
    processSilence (processor, 2, 256);
    ASSERT_EQ (watcher.reported.size(), 2u);
    EXPECT_EQ (watcher.reported[1], 0);
    // The watcher was declared after the processor and so is destroyed first; it has to be taken
    // off the list before that.
    processor.removeListener (&watcher);
}

TEST (ProcessorLatency, PreparedInFullQualityReportsFullLatencyAtEveryRate)
{
    // 96 and 192 kHz give two and four times the 2120 samples of 48 kHz, about 44 ms in each case;
    // 44.1 kHz comes to about 48 ms.
    const std::pair<double, int> cases[] = { { 44100.0, 2114 }, { 96000.0, 4240 }, { 192000.0, 8480 } };
    for (const auto& [rate, latency] : cases)
    {
        SednaProcessor processor;
        // Set before preparing, so prepareToPlay() has to report the latency by itself, without a
        // block having run.
        setPlain (processor, "lowLatency", 0.0f);
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), latency) << rate;
    }
}

TEST (ProcessorBlock, MonoBufferReachesTheEngineAsOneChannel)
{
    SednaProcessor processor;
    ASSERT_TRUE (processor.setBusesLayout (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.engine.numChannels, 1);

    juce::AudioBuffer<float> buffer (1, 256);
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.25f * std::sin (0.05f * (float) i));
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        // processBlock() overwrites the buffer with its output, so the input is written anew for
        // each block. Counting samples across blocks keeps the sine free of jumps at the block
        // edges.
        for (int i = 0; i < 256; ++i)
            buffer.setSample (0, i, 0.25f * std::sin (0.05f * (float) (256 * block + i)));
        processor.processBlock (buffer, midi);
    }
    EXPECT_EQ (processor.engine.silencedNonFinite, 0) << "nothing non-finite reached the output guard";
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.1f) << "the signal comes through";
}

// A host may run a processor with more outputs than inputs; the extra outputs must start silent.
struct MonoInStereoOut : SednaProcessor
{
    // Accepts any layout, so the test can set up mono in and stereo out, which the base class
    // refuses.
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};

TEST (ProcessorBlock, SurplusOutputChannelsAreCleared)
{
    MonoInStereoOut processor;
    ASSERT_TRUE (processor.setBusesLayout (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    setPlain (processor, "lift", 0.0f);
    processor.prepareToPlay (48000.0, 128);

    juce::AudioBuffer<float> buffer (2, 128);
    // The input channel is silent, so the 0.7 written to the other channel is the one signal in
    // the buffer, and any of it left afterwards shows.
    buffer.clear (0, 0, 128);
    for (int i = 0; i < 128; ++i)
        buffer.setSample (1, i, 0.7f); // stale data in the output-only channel
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (buffer.getSample (1, i), 0.0f) << i;
}

// Hosts do hand over buffers whose channel count differs from the prepared layout.
TEST (ProcessorBlock, OneChannelBufferOnAStereoProcessorRunsAsOneChannel)
{
    SednaProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    ASSERT_EQ (processor.engine.numChannels, 2);

    juce::AudioBuffer<float> buffer (1, 256);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < 256; ++i)
            buffer.setSample (0, i, 0.25f * std::sin (0.05f * (float) (block * 256 + i)));
        processor.processBlock (buffer, midi);
        // The peak is taken over all 40 blocks, so a quiet start does not decide the result.
        peak = std::max (peak, buffer.getMagnitude (0, 0, 256));
        ASSERT_TRUE (std::isfinite (buffer.getMagnitude (0, 0, 256)));
    }
    EXPECT_GT (peak, 0.05f);
    EXPECT_EQ (processor.engine.numChannels, 2) << "the next stereo block runs as prepared";
}

TEST (ProcessorBlock, SecondChannelOnAMonoProcessorCarriesTheProcessedFirstNeverRawInput)
{
    SednaProcessor processor;
    ASSERT_TRUE (processor.setBusesLayout (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        // The second channel holds the same sine shifted by one radian, so raw input left in it
        // would differ from the processed first channel.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, 10.0f * std::sin (0.03f * (float) (block * 256 + i) + (float) c)); // +20 dBFS
        processor.processBlock (buffer, midi);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << block << " " << i;
        // The input peaks at 10, so this bound also fails if unprocessed signal gets through. One
        // channel is enough to check, as the two were just found equal.
        ASSERT_LE (buffer.getMagnitude (1, 0, 256), 1.0f);
    }
}

TEST (ProcessorBlock, RawBoolOfExactlyOneHalfReadsFalse)
{
    SednaProcessor processor;
    // Writing to the raw value skips the parameter's own snapping to 0 or 1, which is how a value
    // halfway between can be tested. The threshold is strict: 0.5 reads as off, and the 0.51 below
    // as on.
    for (const char* id : { "useProfile", "levelMatch", "bypass", "lowLatency", "delta" })
        processor.apvts.getRawParameterValue (id)->store (0.5f);
    const auto params = processor.readParams();
    EXPECT_FALSE (params.useProfile);
    EXPECT_FALSE (params.levelMatch);
    EXPECT_FALSE (params.bypass);
    EXPECT_FALSE (params.lowLatency);
    EXPECT_FALSE (params.delta);

    processor.apvts.getRawParameterValue ("bypass")->store (0.51f);
    EXPECT_TRUE (processor.readParams().bypass);
}

TEST (ProcessorBlock, PlainValuesReachTheSettingsRecord)
{
    SednaProcessor processor;
    setPlain (processor, "ceiling", -6.5f);
    setPlain (processor, "focusHi", 12000.0f);
    setPlain (processor, "noise", 0.25f);
    processor.prepareToPlay (48000.0, 64);
    // The block runs first because the checks read the engine's own copy of the settings, not the
    // parameters.
    processSilence (processor, 2, 64);
    EXPECT_NEAR (processor.engine.params.ceiling, -6.5f, 1e-4f);
    EXPECT_NEAR (processor.engine.params.focusHi, 12000.0f, 0.5f);
    EXPECT_NEAR (processor.engine.params.noise, 0.25f, 1e-5f);
}

TEST (ProcessorIdentity, NameProgramsTailAndMidi)
{
    SednaProcessor processor;
    EXPECT_EQ (processor.getName(), "Kavo - Sedna");
    // A single program is reported even though there are no presets to switch, because some hosts
    // do not cope with a count of 0.
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Predefinito");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.1);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
}

} // namespace
