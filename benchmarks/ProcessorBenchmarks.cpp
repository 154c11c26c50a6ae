// SednaProcessor::processBlock over the same matrix as the engine (names
// "processor/RATE/LAYOUT/BLOCK/MODE/SETTING"): the engine plus the parameter
// reading and buffer handling of the plug-in.
#include "BlockTiming.h"
#include "PluginProcessor.h"

#include <memory>

namespace
{

using benchblocks::Case;
using benchblocks::Setting;

// Takes the value in the parameter's own units and normalises it, because setValueNotifyingHost
// expects 0 to 1. The id must name a parameter in the tree.
void setPlain (SednaProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void processProcessor (benchmark::State& state, Case c)
{
    auto processor = std::make_unique<SednaProcessor>();
    const auto set = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // The channel layout has to be agreed before prepareToPlay; a refusal ends this case as an
    // error without timing anything.
    if (! processor->setBusesLayout (layout))
    {
        state.SkipWithError ("layout refused");
        return;
    }
    setPlain (*processor, "lowLatency", c.lowLatency ? 1.0f : 0.0f);
    if (c.setting == Setting::heavy)
    {
        setPlain (*processor, "noise", 1.0f);
        setPlain (*processor, "density", 1.0f);
        setPlain (*processor, "lift", 1.0f);
        setPlain (*processor, "resDepth", 18.0f);
    }
    // Written in both directions, so the case does not depend on the parameter's default, unlike
    // the heavy values above, which are only ever raised.
    setPlain (*processor, "bypass", c.setting == Setting::bypass ? 1.0f : 0.0f);
    setPlain (*processor, "detector", c.setting == Setting::harmonic ? 1.0f : 0.0f);
    processor->prepareToPlay (c.sampleRate, c.blockSize);

    const std::vector<float> source[2] = { benchblocks::programme (c.sampleRate, 0),
                                           benchblocks::programme (c.sampleRate, 1) };
    juce::AudioBuffer<float> buffer (c.channels, c.blockSize);
    juce::MidiBuffer midi;
    // Read only to tell, before each block, whether it will complete a hop.
    const auto& engine = processor->engine;
    benchblocks::measureBlocks (
        state, c,
        [&] (size_t start) {
            // processBlock overwrites the buffer with its output, so the programme is copied in
            // afresh for every block.
            for (int ch = 0; ch < c.channels; ++ch)
            {
                float* out = buffer.getWritePointer (ch);
                for (size_t i = 0; i < (size_t) c.blockSize; ++i)
                    out[i] = source[ch][(start + i) % source[ch].size()];
            }
        },
        [&] { return engine.hopPos + c.blockSize >= engine.hopSize; },
        [&] {
            processor->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        });
}

// Only the full matrix is registered, 4 rates x 2 layouts x 3 blocks x 2 modes x 3 settings = 144
// cases; the short hop-block cases are left to the engine's own benchmarks.
const bool registered = [] {
    for (const auto& c : benchblocks::allCases())
        benchmark::RegisterBenchmark (benchblocks::caseName ("processor", c).c_str(), processProcessor, c)
            ->UseManualTime();
    return true;
}();

} // namespace

// Parameter trees start timers, so the processor needs JUCE's GUI runtime (no display required).
int main (int argc, char** argv)
{
    // Declared first so that it outlives the benchmark runs, each of which creates and destroys
    // its own processor.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    // Initialize has already removed the flags it knows from argv, so whatever remains is a
    // mistake and stops the program before any run.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
