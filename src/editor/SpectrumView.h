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

    // Opacity of the LEARN notice at a millisecond counter value: it blinks with an 800 ms period.
    static juce::uint8 learnNoticeAlpha (juce::uint32 milliseconds);

    // Whether the window shows the processor bypassed, by its parameter or by the host: cuts and reductions at rest.
    static bool showsBypass (const SednaProcessor& processor);

private:
    void timerCallback() override;

    void paintBackground (juce::Graphics&) const;
    void paintFocusRange (juce::Graphics&) const;
    void paintGrid (juce::Graphics&) const;
    void paintSpectrum (juce::Graphics&) const;
    void paintProfile (juce::Graphics&) const;
    void paintCuts (juce::Graphics&) const;
    void paintCaption (juce::Graphics&) const;
    void paintLearnNotice (juce::Graphics&) const;
    void paintDeviceNotice (juce::Graphics&) const;
    void paintBorder (juce::Graphics&) const;

    float frequencyX (float frequencyHz) const;
    float depthScale() const;

    SednaProcessor& processorRef;
};
