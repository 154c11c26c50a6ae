#pragma once

#include <JuceHeader.h>

#include <string>
#include <vector>

// What the host sees of a processor's parameters: gestures and value changes, in the order they
// arrive, as "begin id", "set id", "end id". Not thread-safe: record on one thread.
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float normalised) override
    {
        events.push_back ("set " + idOf (index));
        values.push_back (normalised);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ("begin " + idOf (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ("end " + idOf (index));
    }

    std::string idOf (int index) const
    {
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor->getParameters()[index]);
        return parameter->paramID.toStdString();
    }

    juce::AudioProcessor* processor = nullptr;
    std::vector<std::string> events;
    std::vector<float> values; // the normalised values of the "set" events, in order
};
