#pragma once

#include <JuceHeader.h>

class SednaProcessor;

// The analyser panel: live spectrum, focus range, learnt profile, current cuts and the LEARN notice.
class SpectrumView : public juce::Component, private juce::Timer
{
public:
    explicit SpectrumView (SednaProcessor& processor);
    ~SpectrumView() override;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    SednaProcessor& processorRef;
};
