/*
 * Calls DarkLookAndFeel's drawing routines directly on in-memory canvases and samples single
 * pixels, so no window or paint cycle is involved. The helpers prepare a canvas, and for buttons
 * also the size and toggle state, then hand back the image. Sample points follow from each
 * routine's geometry and mostly sit where a shape covers the whole pixel, which keeps antialiasing
 * out of the comparison. Expected colours are largely given as palette constants, and a separate
 * test ties those constants to literal ARGB values.
 */
#include "CaseNames.h"
#include "DarkLookAndFeel.h"
#include "PixelChecks.h"

#include <gtest/gtest.h>

namespace
{

// The sweep runs clockwise from the lower left to the lower right. Its midpoint is 2 pi, straight
// up, so position 0.5 points at twelve o'clock.
constexpr float startAngle = 1.25f * juce::MathConstants<float>::pi;
constexpr float endAngle = 2.75f * juce::MathConstants<float>::pi;

// position is the proportion of travel, 0 ... 1, not a slider value. Pass an opaque background
// when a translucent shape is to be judged by its blended colour; on the default clear canvas,
// alpha shows whether anything was drawn.
juce::Image drawRotary (DarkLookAndFeel& lnf, juce::Slider& slider, int size, float position,
                        juce::Colour background = juce::Colours::transparentBlack)
{
    auto image = makeCanvas (size, size, background);
    juce::Graphics g (image);
    lnf.drawRotarySlider (g, 0, 0, size, size, position, startAngle, endAngle, slider);
    return image;
}

// A button of the given size and toggle state, drawn by one of the look's routines on a clear canvas.
template <typename Draw>
juce::Image drawButton (juce::Button& button, int width, int height, bool on, Draw&& draw)
{
    // Size and state go in before draw runs, because the look's routines take them from the button
    // itself.
    button.setSize (width, height);
    button.setToggleState (on, juce::dontSendNotification);
    auto image = makeCanvas (width, height);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// The colour of glyph cores: the most opaque pixel of an area.
juce::Colour mostOpaquePixelIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // Edge pixels of antialiased text are only partly covered, so the highest alpha marks the best
    // sample of the text colour. The strict comparison keeps the first of equal pixels, and an
    // area with nothing drawn returns transparent black.
    juce::Colour strongest = juce::Colours::transparentBlack;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                strongest = image.getPixelAt (x, y);
    return strongest;
}

// Drawing tests compare pixels with these same constants, so a changed constant would move both
// sides together and go unnoticed there. The literals here catch it.
TEST (DarkPalette, ConstantsHaveTheirArgbValues)
{
    EXPECT_EQ (DarkLookAndFeel::bg.getARGB(), 0xff121316u);
    EXPECT_EQ (DarkLookAndFeel::panel.getARGB(), 0xff1b1d22u);
    EXPECT_EQ (DarkLookAndFeel::panelEdge.getARGB(), 0xff2a2d34u);
    EXPECT_EQ (DarkLookAndFeel::text.getARGB(), 0xffe6e2d8u);
    EXPECT_EQ (DarkLookAndFeel::dim.getARGB(), 0xff8a8d96u);
    EXPECT_EQ (DarkLookAndFeel::accent.getARGB(), 0xffd9a441u);
    EXPECT_EQ (DarkLookAndFeel::accent2.getARGB(), 0xff5fb3c9u);
    EXPECT_EQ (DarkLookAndFeel::cut.getARGB(), 0xffe0604au);
}

// name carries the component class as well, since ids such as backgroundColourId occur in more
// than one class.
struct ColourEntry
{
    const char* name;
    int colourId;
    juce::uint32 argb;
};

void PrintTo (const ColourEntry& c, std::ostream* os) { *os << c.name; }

class DarkColourTable : public ::testing::TestWithParam<ColourEntry>
{
};

// Looks colours up in the look-and-feel itself, with no component involved that could override
// them.
TEST_P (DarkColourTable, StockComponentsGetThePaletteColour)
{
    DarkLookAndFeel lnf;
    EXPECT_EQ (lnf.findColour (GetParam().colourId).getARGB(), GetParam().argb);
}

// The highlighted menu background is the accent with alpha 0x40, about a quarter. Text on a
// switched-on TextButton takes the dark window colour, because the button is then filled with the
// bright accent.
INSTANTIATE_TEST_SUITE_P (
    Entries, DarkColourTable,
    ::testing::Values (
        ColourEntry { "ResizableWindow backgroundColourId", juce::ResizableWindow::backgroundColourId, 0xff121316u },
        ColourEntry { "Slider textBoxTextColourId", juce::Slider::textBoxTextColourId, 0xffe6e2d8u },
        ColourEntry { "Slider textBoxOutlineColourId", juce::Slider::textBoxOutlineColourId, 0x00000000u },
        ColourEntry { "ComboBox backgroundColourId", juce::ComboBox::backgroundColourId, 0xff1b1d22u },
        ColourEntry { "ComboBox textColourId", juce::ComboBox::textColourId, 0xffe6e2d8u },
        ColourEntry { "ComboBox outlineColourId", juce::ComboBox::outlineColourId, 0xff2a2d34u },
        ColourEntry { "ComboBox arrowColourId", juce::ComboBox::arrowColourId, 0xffd9a441u },
        ColourEntry { "PopupMenu backgroundColourId", juce::PopupMenu::backgroundColourId, 0xff1b1d22u },
        ColourEntry { "PopupMenu textColourId", juce::PopupMenu::textColourId, 0xffe6e2d8u },
        ColourEntry { "PopupMenu highlightedBackgroundColourId", juce::PopupMenu::highlightedBackgroundColourId,
                      0x40d9a441u },
        ColourEntry { "PopupMenu highlightedTextColourId", juce::PopupMenu::highlightedTextColourId, 0xffe6e2d8u },
        ColourEntry { "TextButton buttonColourId", juce::TextButton::buttonColourId, 0xff1b1d22u },
        ColourEntry { "TextButton textColourOffId", juce::TextButton::textColourOffId, 0xffe6e2d8u },
        ColourEntry { "TextButton textColourOnId", juce::TextButton::textColourOnId, 0xff121316u },
        ColourEntry { "ToggleButton textColourId", juce::ToggleButton::textColourId, 0xffe6e2d8u },
        ColourEntry { "Label textColourId", juce::Label::textColourId, 0xffe6e2d8u }),
    testnames::Printed());

TEST (DarkRotary, SmallBoxUsesMinimumLineWidthOnATrackOfRadiusThree)
{
    // 20 x 20: r = 6 about (10, 10); a 3 px stroke on radius 3 covers distances 1.5 ... 4.5.
    DarkLookAndFeel lnf;
    // The slider only satisfies the routine's signature and supplies the enabled state; the travel
    // comes from the position argument, not from its value.
    juce::Slider slider;
    // At position 1 the value arc covers the whole track. The samples are at the top, the middle
    // of the sweep.
    const auto full = drawRotary (lnf, slider, 20, 1.0f);
    EXPECT_TRUE (pixelIs (full, 9, 7, DarkLookAndFeel::accent));      // distances 2.0 ... 3.2
    EXPECT_TRUE (pixelIs (full, 9, 6, DarkLookAndFeel::accent));      // distances 3.0 ... 4.1
    EXPECT_FALSE (pixelIs (full, 9, 9, DarkLookAndFeel::accent, 40)); // inside the track: body
    EXPECT_EQ (full.getPixelAt (9, 3).getAlpha(), 0);                 // beyond body and track

    // At position 0 there is no value arc, so the pixel that was amber above must now show the
    // bare track.
    const auto empty = drawRotary (lnf, slider, 20, 0.0f);
    EXPECT_TRUE (pixelIs (empty, 9, 6, DarkLookAndFeel::panelEdge.brighter (0.1f)));
}

TEST (DarkRotary, PointerFollowsTheValueAngle)
{
    // 100 x 100: r = 46 about (50, 50); at mid travel the pointer stands straight up, 12.8 ... 28.5 px out.
    DarkLookAndFeel lnf;
    juce::Slider slider;
    const auto middle = drawRotary (lnf, slider, 100, 0.5f);
    // Rows 30 and 35 lie about 20 and 15 px above the centre, both within the pointer's length.
    EXPECT_TRUE (pixelIs (middle, 49, 30, DarkLookAndFeel::text));
    EXPECT_TRUE (pixelIs (middle, 49, 35, DarkLookAndFeel::text));
    // Row 69 mirrors row 30 below the centre. The wide tolerance of 40 makes the negative check
    // stricter: even a roughly similar colour fails.
    EXPECT_FALSE (pixelIs (middle, 49, 69, DarkLookAndFeel::text, 40));

    // At the start of travel the pointer turns to the lower left, so the pixel it covered at mid
    // travel must be free of it.
    const auto atStart = drawRotary (lnf, slider, 100, 0.0f);
    EXPECT_FALSE (pixelIs (atStart, 49, 30, DarkLookAndFeel::text, 40));
}

// valueArc is the colour expected on the track at full travel: accent when enabled, the palette's
// dim grey otherwise.
struct EnabledCase
{
    const char* name;
    bool sliderEnabled, parentEnabled;
    juce::uint32 valueArc;
};

class DarkRotaryValueArc : public ::testing::TestWithParam<EnabledCase>
{
};

TEST_P (DarkRotaryValueArc, IsAmberOnlyWhenTheSliderAndItsParentsAreEnabled)
{
    DarkLookAndFeel lnf;
    juce::Component parent;
    juce::Slider slider;
    // A component counts as enabled only if its parents are too, so the slider needs a real parent
    // for the third case. It need not be visible, since it is drawn by a direct call.
    parent.addChildComponent (slider);
    slider.setEnabled (GetParam().sliderEnabled);
    parent.setEnabled (GetParam().parentEnabled);

    const auto image = drawRotary (lnf, slider, 20, 1.0f);
    EXPECT_TRUE (pixelIs (image, 9, 6, juce::Colour (GetParam().valueArc)));
}

INSTANTIATE_TEST_SUITE_P (States, DarkRotaryValueArc,
                          ::testing::Values (EnabledCase { "Enabled", true, true, 0xffd9a441u },
                                             EnabledCase { "SliderDisabled", false, true, 0xff8a8d96u },
                                             EnabledCase { "ParentDisabled", true, false, 0xff8a8d96u }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The sizes surround the limit: 130 gives r = 61 and a halo, 128 gives exactly 60 and none, 120
// gives 56.
struct HaloCase
{
    int boxSize; // r = (boxSize - 8) / 2
    bool halo;
};

void PrintTo (const HaloCase& c, std::ostream* os) { *os << "box " << c.boxSize; }

class DarkRotaryHalo : public ::testing::TestWithParam<HaloCase>
{
};

TEST_P (DarkRotaryHalo, AppearsOnlyAboveRadiusSixty)
{
    // The halo would be a 2 px ring just inside r, clear of the track; sample it straight above the centre.
    DarkLookAndFeel lnf;
    juce::Slider slider;
    const auto size = GetParam().boxSize;
    const auto image = drawRotary (lnf, slider, size, 0.0f, DarkLookAndFeel::bg);
    // Alpha 0x26 is 38 of 255, about 15 percent, so the expected colour is the accent blended over
    // the opaque background and not the accent itself.
    const auto expected =
        GetParam().halo ? DarkLookAndFeel::bg.overlaidWith (DarkLookAndFeel::accent.withAlpha ((juce::uint8) 0x26))
                        : DarkLookAndFeel::bg;
    // The centre is at size / 2 and r is 4 less, so the ring's outermost row is row 4 for each
    // size. With 130 that is pixel (64, 4), between 60 and 61 px from the centre.
    EXPECT_TRUE (pixelIs (image, size / 2 - 1, 4, expected, 3));
}

INSTANTIATE_TEST_SUITE_P (Radii, DarkRotaryHalo,
                          ::testing::Values (HaloCase { 130, true }, HaloCase { 128, false }, HaloCase { 120, false }),
                          testnames::Printed());

// fill is the colour expected at the button's centre for this mix of toggle state, hover and
// press.
struct ButtonCase
{
    bool on, highlighted, down;
    juce::Colour fill;
};

void PrintTo (const ButtonCase& c, std::ostream* os)
{
    *os << (c.on ? "on" : "off") << (c.highlighted ? " hover" : "") << (c.down ? " down" : "");
}

class DarkTextButton : public ::testing::TestWithParam<ButtonCase>
{
};

TEST_P (DarkTextButton, FillFollowsToggleStateThenPressThenHover)
{
    DarkLookAndFeel lnf;
    juce::TextButton button ("LEARN");
    // Red appears in none of the expected fills, so a routine that used the passed background
    // colour would fail.
    const auto image = drawButton (button, 90, 34, GetParam().on, [&] (juce::Graphics& g) {
        lnf.drawButtonBackground (g, button, juce::Colours::red, GetParam().highlighted, GetParam().down);
    });
    // The centre is free of lettering, because JUCE draws a TextButton's text in a separate
    // routine that is not called here.
    EXPECT_TRUE (pixelIs (image, 45, 17, GetParam().fill));
}

// The eight rows are the full table of three flags. On gives accent whatever the mouse does; when
// off, a press (0.2 brighter) outranks hover (0.1 brighter), as the last row shows with both set.
INSTANTIATE_TEST_SUITE_P (
    States, DarkTextButton,
    ::testing::Values (ButtonCase { true, false, false, DarkLookAndFeel::accent },
                       ButtonCase { true, true, false, DarkLookAndFeel::accent },
                       ButtonCase { true, false, true, DarkLookAndFeel::accent },
                       ButtonCase { true, true, true, DarkLookAndFeel::accent },
                       ButtonCase { false, false, false, DarkLookAndFeel::panel },
                       ButtonCase { false, true, false, DarkLookAndFeel::panelEdge.brighter (0.1f) },
                       ButtonCase { false, false, true, DarkLookAndFeel::panelEdge.brighter (0.2f) },
                       ButtonCase { false, true, true, DarkLookAndFeel::panelEdge.brighter (0.2f) }),
    testnames::Printed());

// boxFill and boxEdge belong to the tick box, label to the text beside it.
struct ToggleCase
{
    bool on, highlighted;
    juce::Colour boxFill, boxEdge, label;
};

void PrintTo (const ToggleCase& c, std::ostream* os)
{
    *os << (c.on ? "on" : "off") << (c.highlighted ? " hover" : "");
}

class DarkToggleButton : public ::testing::TestWithParam<ToggleCase>
{
};

TEST_P (DarkToggleButton, BoxAndLabelColoursFollowStateAndHover)
{
    // Height 25: margin 5.5, so the box spans 5.5 ... 19.5 and its 1 px edge covers pixel column 5 exactly.
    DarkLookAndFeel lnf;
    juce::ToggleButton button ("Bypass");
    const auto image = drawButton (button, 120, 25, GetParam().on, [&] (juce::Graphics& g) {
        lnf.drawToggleButton (g, button, GetParam().highlighted, false);
    });

    // Pixel 12 is the middle of the box, whose centre is at 5.5 + 7 = 12.5. Column 2, sampled
    // further down, lies left of the box and must stay clear.
    EXPECT_TRUE (pixelIs (image, 12, 12, GetParam().boxFill));
    EXPECT_TRUE (pixelIs (image, 5, 12, GetParam().boxEdge));
    EXPECT_EQ (image.getPixelAt (2, 12).getAlpha(), 0);
    // The area starts at column 29, well right of the box, and runs to the button's edge at 29 +
    // 91 = 120, so only the text can supply the pixel.
    const auto glyphCore = mostOpaquePixelIn (image, { 29, 0, 91, 25 });
    // Without a nearly solid pixel the colour check below would judge a faint edge, or nothing at
    // all.
    EXPECT_GT (glyphCore.getAlpha(), 0xc0);
    // Alpha is forced to full so that only RGB is compared. The tolerance of 4 leaves room for
    // rounding in a pixel that is not quite opaque.
    EXPECT_TRUE (colourIs (glyphCore.withAlpha ((juce::uint8) 0xff), GetParam().label, 4));
}

// Toggling changes the fill and the label, hovering only the edge. In the on and hover row, edge
// and fill are therefore the same accent.
INSTANTIATE_TEST_SUITE_P (
    States, DarkToggleButton,
    ::testing::Values (
        ToggleCase { true, false, DarkLookAndFeel::accent, DarkLookAndFeel::panelEdge.brighter (0.3f),
                     DarkLookAndFeel::text },
        ToggleCase { true, true, DarkLookAndFeel::accent, DarkLookAndFeel::accent, DarkLookAndFeel::text },
        ToggleCase { false, false, DarkLookAndFeel::panel, DarkLookAndFeel::panelEdge.brighter (0.3f),
                     DarkLookAndFeel::dim },
        ToggleCase { false, true, DarkLookAndFeel::panel, DarkLookAndFeel::accent, DarkLookAndFeel::dim }),
    testnames::Printed());

TEST (DarkComboBox, PanelWithADownwardAmberArrowNearTheRightEdge)
{
    // 220 x 30: the arrow's corners are (199, 12), (209, 12) and (204, 19).
    DarkLookAndFeel lnf;
    juce::ComboBox box;
    box.setSize (220, 30);
    auto image = makeCanvas (220, 30);
    juce::Graphics g (image);
    // The button area passed in is the whole box, from (0, 0) to 220 x 30.
    lnf.drawComboBox (g, 220, 30, false, 0, 0, 220, 30, box);

    // Both samples lie on the arrow's axis, one just under its top edge and one halfway down. At
    // row 17 the arrow has narrowed to less than 3 px around column 204, so column 199 shows the
    // panel again, and row 22 is already below the tip.
    EXPECT_TRUE (pixelIs (image, 204, 13, DarkLookAndFeel::accent));
    EXPECT_TRUE (pixelIs (image, 204, 16, DarkLookAndFeel::accent));
    EXPECT_TRUE (pixelIs (image, 199, 17, DarkLookAndFeel::panel)); // beside the narrowing tip
    EXPECT_TRUE (pixelIs (image, 204, 22, DarkLookAndFeel::panel));
    EXPECT_TRUE (pixelIs (image, 100, 15, DarkLookAndFeel::panel));
}

} // namespace
