#pragma once

#include <JuceHeader.h>

// The maker's logo, placed relative to the parent's size; never takes mouse clicks.
class KavoStudioLogo : public juce::Component
{
public:
    KavoStudioLogo();

    void placeIn (int parentWidth, int parentHeight);
    void paint (juce::Graphics&) override;

    float relX = 0.0167f;
    float relY = 0.017f;
    float relHeight = 0.028f;
    bool padded = false;
    juce::Image image;
};
