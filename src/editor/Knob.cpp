/*
 * Puts a painted caption strip above a rotary slider and ties the slider to a parameter. The
 * caption comes from paint and the slider is a child placed by resized; both take the strip's
 * height from captionHeight, so that they meet. If the ID is unknown the attachment stays null,
 * and the slider then moves no parameter.
 */
#include "Knob.h"

#include "Attachments.h"
#include "DarkLookAndFeel.h"
#include "Fonts.h"

namespace
{
int captionHeight (bool big) { return big ? 26 : 16; }

// String::toUpperCase goes through the C library, which leaves accented letters alone in
// the plain "C" locale a host may run in; Latin-1 lower case (all Italian needs) is mapped here.
juce::String upperCase (const juce::String& text)
{
    juce::String result;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // In Latin-1 these capitals lie 0x20 below their small letters, so 0xe0 becomes 0xc0. 0xf7
        // is the division sign, not a letter, and has to be left out.
        const bool latin1Lower = c >= 0xe0 && c <= 0xfe && c != 0xf7;
        result += latin1Lower ? (juce::juce_wchar) (c - 0x20) : juce::CharacterFunctions::toUpperCase (c);
    }
    return result;
}
} // namespace

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& labelText,
            bool isBig)
    : label (labelText), big (isBig)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, big ? 90 : 72, big ? 22 : 16);
    // From 225 to 495 degrees clockwise from the top, a sweep of 270 with the gap at the bottom;
    // true stops a drag at the ends.
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    slider.setVelocityBasedMode (false);

    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxTextColourId, DarkLookAndFeel::text);
    slider.setColour (juce::Slider::textBoxHighlightColourId, DarkLookAndFeel::accent.withAlpha ((juce::uint8) 0x66));

    // The default is held as 0 to 1, while the slider works in plain units.
    if (auto* parameter = state.getParameter (parameterID))
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));

    addAndMakeVisible (slider);
    attachment = attachTo<kavo::SliderAttachment> (state, parameterID, slider);
}

// The attachment refers to the slider, so it goes first, whatever order the members are declared
// in.
Knob::~Knob() { attachment.reset(); }

void Knob::setTooltip (const juce::String& text)
{
    juce::SettableTooltipClient::setTooltip (text);
    slider.setTooltip (text);
}

void Knob::resized()
{
    const auto stripHeight = juce::jmin (captionHeight (big), getHeight());
    slider.setBounds (0, stripHeight, getWidth(), getHeight() - stripHeight);
}

void Knob::paint (juce::Graphics& g)
{
    g.setColour (big ? DarkLookAndFeel::accent : DarkLookAndFeel::dim);
    g.setFont (big ? uiFont (20.0f, true) : uiFont (12.0f));
    g.drawText (upperCase (label), 0, 0, getWidth(), juce::jmin (captionHeight (big), getHeight()),
                juce::Justification::centred, true);
}
