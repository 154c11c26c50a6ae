/*
 * Drives a Knob wired to a SednaProcessor and checks what reaches the parameter, what the value
 * box shows, and how the knob is laid out and drawn. Input goes in through the slider or its text
 * box with synchronous notification, and the result is read back from the processor, so no message
 * loop has to run in between. The knob is a local of the test body while the processor belongs to
 * the fixture, so the knob is destroyed first. The parameterised suites keep their inputs and
 * expected numbers in the rows.
 */
#include "CaseNames.h"
#include "DarkLookAndFeel.h"
#include "Fonts.h"
#include "Knob.h"
#include "MouseEvents.h"
#include "PixelChecks.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class KnobTest : public ::testing::Test
{
protected:
    // Reads the live value in the parameter's own units, not normalised to 0 ... 1, so 18 dB reads
    // as 18. The id must exist: an unknown one yields a null pointer, which is dereferenced here.
    float parameterValue (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }

    // GoogleTest builds a new fixture for each test, so parameters start from their defaults and
    // no case sees values left by another.
    SednaProcessor processor;
};

// The slider keeps its text box as an internal child, so it is found by type: the first Label
// among the children, or null if there is none. Callers assert the result before using it.
juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return box;
    return nullptr;
}

enum class Reset
{
    doubleClick,
    altClick
};

// moved has to differ from defaultValue, otherwise the final check would hold even if the gesture
// did nothing.
struct ResetCase
{
    const char* id;
    float moved, defaultValue;
    Reset gesture;
};

// The gesture is part of the text because two rows share the id gain and would otherwise print
// alike.
void PrintTo (const ResetCase& c, std::ostream* os)
{
    *os << c.id << (c.gesture == Reset::doubleClick ? " double click" : " alt click");
}

class KnobReset : public KnobTest, public ::testing::WithParamInterface<ResetCase>
{
};

TEST_P (KnobReset, ReturnsTheParameterToItsDefault)
{
    const auto& c = GetParam();
    Knob knob (processor.apvts, c.id, "Knob", false);
    knob.setSize (98, 148);
    EXPECT_TRUE (knob.slider.isDoubleClickReturnEnabled());
    EXPECT_FLOAT_EQ ((float) knob.slider.getDoubleClickReturnValue(), c.defaultValue);

    // Synchronous notification lets the change reach the parameter before the next line. The move
    // is asserted, since a reset proves nothing if the value never left its default.
    knob.slider.setValue (c.moved, juce::sendNotificationSync);
    ASSERT_NEAR (parameterValue (c.id), c.moved, 1.0e-4f);

    // Both gestures call the slider's handlers directly, without a window. The alt click resets on
    // the press, so one mouseDown is enough.
    if (c.gesture == Reset::doubleClick)
        knob.slider.mouseDoubleClick (mouseEventOn (knob.slider, juce::ModifierKeys::leftButtonModifier, 2));
    else
        knob.slider.mouseDown (
            mouseEventOn (knob.slider, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier, 1));

    EXPECT_NEAR (parameterValue (c.id), c.defaultValue, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (Parameters, KnobReset,
                          ::testing::Values (ResetCase { "inputTrim", 7.5f, 0.0f, Reset::doubleClick },
                                             ResetCase { "gain", 3.0f, 18.0f, Reset::doubleClick },
                                             ResetCase { "gain", 29.0f, 18.0f, Reset::altClick }),
                          testnames::Printed());

// expected is in parameter units, not in the units typed: 30 % on lift is 0.3.
struct TypedCase
{
    const char* id;
    const char* typed;
    float expected;
};

void PrintTo (const TypedCase& c, std::ostream* os) { *os << c.id << " typed " << c.typed; }

class KnobValueBox : public KnobTest, public ::testing::WithParamInterface<TypedCase>
{
};

TEST_P (KnobValueBox, TypedTextGoesThroughTheParameterConversion)
{
    Knob knob (processor.apvts, GetParam().id, "Knob", false);
    knob.setSize (98, 148);
    auto* box = valueBoxOf (knob.slider);
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (knob.slider.isTextBoxEditable());

    // Setting the label's text with notification acts like a finished edit: the slider parses the
    // text and passes the value on to the parameter.
    box->setText (GetParam().typed, juce::sendNotificationSync);
    // Frequencies go through a skewed range: a relative tolerance for them.
    EXPECT_NEAR (parameterValue (GetParam().id), GetParam().expected,
                 1.0e-4f + 1.0e-6f * std::abs (GetParam().expected));
}

// Besides units, the rows pin limits and steps: 40 dB on inputTrim ends at 24, 12.34 on gain ends
// at 12.3, and a bare 25 on lift counts as percent. For 12000 Hz the tolerance is 0.0001 + 0.012 =
// 0.0121.
INSTANTIATE_TEST_SUITE_P (
    Texts, KnobValueBox,
    ::testing::Values (TypedCase { "inputTrim", "-6.5 dB", -6.5f }, TypedCase { "gain", "12", 12.0f },
                       TypedCase { "inputTrim", "40 dB", 24.0f }, TypedCase { "gain", "12.34", 12.3f },
                       TypedCase { "focusHi", "5 kHz", 5000.0f }, TypedCase { "focusHi", "12k", 12000.0f },
                       TypedCase { "lift", "30 %", 0.3f }, TypedCase { "lift", "25", 0.25f },
                       TypedCase { "mix", "75", 0.75f }, TypedCase { "mix", "45%", 0.45f },
                       // Unreadable text leaves the default where it is.
                       TypedCase { "lift", "molto", 0.5f }, TypedCase { "focusHi", "5 dB", 8000.0f }),
    testnames::Printed());

TEST_F (KnobTest, ShowsTheParameterTextInItsValueBox)
{
    // No size is set and no value moved: the box must hold the formatted default straight after
    // construction.
    Knob knob (processor.apvts, "gain", "Volume max", false);
    auto* box = valueBoxOf (knob.slider);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getText(), "18.0 dB");
}

class KnobVariant : public KnobTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (KnobVariant, RotaryOverThreeQuartersWithAnEditableValueBoxBelow)
{
    const bool big = GetParam();
    Knob knob (processor.apvts, "lift", "Lift", big);
    const auto& slider = knob.slider;

    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (slider.getTextBoxWidth(), big ? 90 : 72);
    EXPECT_EQ (slider.getTextBoxHeight(), big ? 22 : 16);
    EXPECT_FALSE (slider.getVelocityBasedMode());

    const auto rotary = slider.getRotaryParameters();
    // JUCE measures these angles clockwise from twelve o'clock. 1.25 pi points to the lower left
    // and 2.75 pi to the lower right, a full turn added so that the end stays above the start. The
    // sweep is 1.5 pi, or 270 degrees.
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
    EXPECT_TRUE (rotary.stopAtEnd);

    EXPECT_EQ (slider.findColour (juce::Slider::textBoxTextColourId), DarkLookAndFeel::text);
    // The leading 0x66 is alpha, 40 percent, over the accent's RGB.
    EXPECT_EQ (slider.findColour (juce::Slider::textBoxHighlightColourId).getARGB(), 0x66d9a441u);
    EXPECT_EQ (slider.findColour (juce::Slider::textBoxBackgroundColourId), juce::Colours::transparentBlack);
}

INSTANTIATE_TEST_SUITE_P (Sizes, KnobVariant, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "Big" : "Small"; });

struct LayoutCase
{
    bool big;
    int width, height;
    juce::Rectangle<int> sliderBounds;
};

void PrintTo (const LayoutCase& c, std::ostream* os)
{
    *os << (c.big ? "big " : "small ") << c.width << "x" << c.height;
}

class KnobLayout : public KnobTest, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (KnobLayout, CaptionStripOnTopAndTheSliderBelow)
{
    Knob knob (processor.apvts, "lift", "Lift", GetParam().big);
    knob.setSize (GetParam().width, GetParam().height);
    EXPECT_EQ (knob.slider.getBounds(), GetParam().sliderBounds);
}

// The strip takes 16 px, or 26 when big, and the slider the rest: 148 - 16 = 132 and 205 - 26 =
// 179. In the two low boxes the strip shrinks to the full height, 20 or 10, and the slider's
// height is 0 instead of negative.
INSTANTIATE_TEST_SUITE_P (Sizes, KnobLayout,
                          ::testing::Values (LayoutCase { false, 98, 148, { 0, 16, 98, 132 } },
                                             LayoutCase { true, 230, 205, { 0, 26, 230, 179 } },
                                             LayoutCase { true, 100, 20, { 0, 20, 100, 0 } },
                                             LayoutCase { false, 80, 10, { 0, 10, 80, 0 } }),
                          testnames::Printed());

struct CaptionCase
{
    const char* id;
    const char* label;
    bool big;
    const char* shown;
};

void PrintTo (const CaptionCase& c, std::ostream* os) { *os << c.id; }

class KnobCaption : public KnobTest, public ::testing::WithParamInterface<CaptionCase>
{
};

// Draws the expected caption with its own font, colour and rectangle, then compares the strip
// pixel by pixel with zero tolerance, so a shifted or lower-case caption fails.
TEST_P (KnobCaption, IsDrawnUpperCaseInItsStrip)
{
    const auto& c = GetParam();
    const int width = 120, strip = c.big ? 26 : 16;
    Knob knob (processor.apvts, c.id, juce::String::fromUTF8 (c.label), c.big);
    knob.setSize (width, 140);

    const auto drawn = knob.createComponentSnapshot ({ 0, 0, width, strip }, false);
    auto expected = makeCanvas (width, strip);
    {
        // The inner block ends the Graphics object before the canvas is read.
        juce::Graphics g (expected);
        g.setColour (c.big ? DarkLookAndFeel::accent : DarkLookAndFeel::dim);
        g.setFont (uiFont (c.big ? 20.0f : 12.0f, c.big));
        g.drawText (juce::String::fromUTF8 (c.shown), 0, 0, width, strip, juce::Justification::centred, true);
    }

    // Two blank images would match, so the reference must contain some ink first.
    ASSERT_FALSE (isFullyTransparent (expected));
    for (int y = 0; y < strip; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_TRUE (pixelIs (drawn, x, y, expected.getPixelAt (x, y), 0));
}

// The accented letter checks that upper-casing goes beyond ASCII. It takes several bytes in UTF-8,
// which is why the test decodes both strings with fromUTF8.
INSTANTIATE_TEST_SUITE_P (Labels, KnobCaption,
                          ::testing::Values (CaptionCase { "sensitivity", "Sensibilità", false, "SENSIBILITÀ" },
                                             CaptionCase { "lift", "Lift", true, "LIFT" }),
                          testnames::Printed());

} // namespace
