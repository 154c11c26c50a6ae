#pragma once

#include <JuceHeader.h>

#include "Attachments.h"

// A captioned rotary control with an editable value box, bound to one parameter by ID.
class Knob : public juce::Component, public juce::SettableTooltipClient
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& label,
          bool big);
    ~Knob() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    // The caption and the slider under it show the same tip.
    void setTooltip (const juce::String& text) override;

    juce::Slider slider;
    juce::String label;
    bool big = false;
    std::unique_ptr<kavo::SliderAttachment> attachment;
};
