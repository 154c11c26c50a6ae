#pragma once

#include <JuceHeader.h>

// The window's dark panel style with an amber accent.
class DarkLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DarkLookAndFeel();
    ~DarkLookAndFeel() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;

    // A toggle with this property set is drawn as a knob's cell: caption, box and the
    // state's word (the two properties after it).
    static constexpr const char* stackedToggle = "stackedToggle";
    static constexpr const char* stackedOnText = "stackedOnText";
    static constexpr const char* stackedOffText = "stackedOffText";
    static void drawStackedToggle (juce::Graphics&, juce::ToggleButton&, bool highlighted);

    static const juce::Colour bg, panel, panelEdge, text, dim, accent, accent2, cut;
    static const juce::Colour well; // recessed displays: the spectrum view, the meters and the noise bars
};
