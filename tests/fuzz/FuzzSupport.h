#pragma once

#include "PluginProcessor.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>

// Shared by the fuzz targets: one processor for the whole run (making one per input
// would leave little time for the inputs), the invariants every input must keep.
namespace testfuzz
{

inline void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}

// The framework's list of objects deleted at shutdown is a static made during the processor's
// construction, so it would be destroyed before a static initialiser shut the framework down
// (a double free at exit). The processor and the framework are torn down by an exit handler
// registered after that list exists, which runs before it is destroyed.
inline SednaProcessor& processor()
{
    static juce::ScopedJuceInitialiser_GUI* juce = nullptr;
    static SednaProcessor* instance = nullptr;
    if (instance == nullptr)
    {
        juce = new juce::ScopedJuceInitialiser_GUI();
        instance = new SednaProcessor();
        std::atexit ([] {
            delete instance;
            delete juce;
        });
    }
    return *instance;
}

inline juce::MemoryBlock stateOf (SednaProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Every parameter finite and within its range.
inline void requireParametersInRange (SednaProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        require (ranged != nullptr, "a parameter without a range");
        const float value = p.apvts.getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();
        require (std::isfinite (value) && value >= range.start && value <= range.end, "a parameter out of range");
    }
}

// Renders a sine through the processor, prepared afresh, long enough to cover the
// full-quality latency, and requires a finite, audible end.
inline void requireFiniteAndAudible (SednaProcessor& p)
{
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int block = 0; block < 12; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.25f * std::sin (0.0576f * (float) (block * 512 + i)));
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                require (std::isfinite (buffer.getSample (c, i)), "a non-finite output sample");
        if (block >= 8)
            peak = std::max (peak, buffer.getMagnitude (0, 512));
    }
    // The quietest settings (trim, noise floor, full cut, output all at their lowest) leave
    // the sine near -110 dBFS; an engine that has gone silent for good gives exactly 0.
    require (peak > 1e-7f, "silence after the input");
}

} // namespace testfuzz
