#pragma once

#include <JuceHeader.h>

#include <span>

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

    // The level at the top of the spectrum's scale, in dB: at least levelHeadroomDb above the
    // highest point, on a 10 dB step, never below 0 dB. It rises at once; it falls a step at a
    // time, and only once the highest point is two steps lower, so that it does not flicker.
    static float levelTopDb (float highestDb, float shownTopDb);
    static constexpr float levelSpanDb = 100.0f;
    static constexpr float levelHeadroomDb = 12.0f;

    // The depth the cut and profile scale spans, in dB: the deepest cut the settings allow
    // (resDepth times lift), on a 3 dB step, from 3 to 18 dB. The mix does not change it,
    // so a smaller mix shows as a shallower cut.
    static float depthRangeDb (float resDepthDb, float lift);

    float shownTopDb = 0.0f; // the spectrum scale's top as last drawn

private:
    void timerCallback() override;

    void paintBackground (juce::Graphics&) const;
    void paintFocusRange (juce::Graphics&) const;
    void paintGrid (juce::Graphics&) const;
    void paintLevelScale (juce::Graphics&) const;
    void paintDepthScale (juce::Graphics&) const;
    void paintSpectrum (juce::Graphics&, std::span<const float> levels) const;
    void paintProfile (juce::Graphics&) const;
    void paintCuts (juce::Graphics&) const;
    void paintCaption (juce::Graphics&) const;
    void paintLearnNotice (juce::Graphics&) const;
    void paintDeviceNotice (juce::Graphics&) const;
    void paintBorder (juce::Graphics&) const;

    float frequencyX (float frequencyHz) const;
    float depthScale() const;
    float levelY (float db) const;
    float depthRange() const;

    SednaProcessor& processorRef;
};
