/*
 * Paints the editor's knobs, buttons, switches and combo boxes from one fixed set of colours. The
 * constructor copies colours of that set into the framework's colour table for the parts the
 * framework still draws itself, such as pop-up menus and button text, while the draw methods here
 * read the constants directly. Changing a colour ID therefore does not alter the shapes drawn
 * here. The draw methods keep no state of their own and work from the component's size and state
 * at each call.
 */
#include "DarkLookAndFeel.h"

#include "Fonts.h"

// Written as alpha, red, green, blue with alpha ff, so opaque; a see-through shade is made where
// it is needed with withAlpha. The constructor reads these, so they must be initialised before a
// DarkLookAndFeel is built.
const juce::Colour DarkLookAndFeel::bg { 0xff121316 };
const juce::Colour DarkLookAndFeel::panel { 0xff1b1d22 };
const juce::Colour DarkLookAndFeel::panelEdge { 0xff2a2d34 };
const juce::Colour DarkLookAndFeel::text { 0xffe6e2d8 };
const juce::Colour DarkLookAndFeel::dim { 0xff8a8d96 };
const juce::Colour DarkLookAndFeel::accent { 0xffd9a441 };
const juce::Colour DarkLookAndFeel::accent2 { 0xff5fb3c9 };
const juce::Colour DarkLookAndFeel::cut { 0xffe0604a };
const juce::Colour DarkLookAndFeel::well { 0xff0d0e10 };

namespace
{
constexpr float buttonCorner = 5.0f;
constexpr float toggleCorner = 3.0f;

// A switch's box: filled with the accent when on.
void drawToggleBox (juce::Graphics& g, juce::Rectangle<float> box, bool on, bool highlighted)
{
    g.setColour (on ? DarkLookAndFeel::accent : DarkLookAndFeel::panel);
    g.fillRoundedRectangle (box, toggleCorner);
    g.setColour (highlighted ? DarkLookAndFeel::accent : DarkLookAndFeel::panelEdge.brighter (0.3f));
    g.drawRoundedRectangle (box, toggleCorner, 1.0f);
}

// A centred arc of the knob's track, stroked with rounded ends.
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float fromAngle, float toAngle,
                float lineWidth, juce::Colour colour)
{
    juce::Path arc;
    // Angles run clockwise from twelve o'clock. The last argument starts a new sub-path at the
    // arc's first point.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawKnobBody (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    // The body's radius is 0.78 of the knob's, which leaves room for the track: at radius 100 it
    // reaches 78, and the 11 wide track covers 83.5 to 94.5.
    const auto body = juce::Rectangle<float> (1.56f * radius, 1.56f * radius).withCentre (centre);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b2e35), centre.x, centre.y - radius,
                                             juce::Colour (0xff15171a), centre.x, centre.y + radius, false));
    g.fillEllipse (body);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    g.drawEllipse (body, 1.0f);
}

// A short bar from 0.62 r towards the centre, turned to the value's angle.
void drawKnobPointer (juce::Graphics& g, juce::Point<float> centre, float radius, float lineWidth, float angle)
{
    juce::Path pointer;
    pointer.addRoundedRectangle (-0.35f * lineWidth, -0.62f * radius, 0.7f * lineWidth, 0.62f * 0.55f * radius,
                                 0.3f * lineWidth);
    // The bar is built pointing up with the knob's centre at the origin, so it has to be turned
    // first and moved second; the other way round it would swing about the component's corner. At
    // radius 100 it runs from 62 to 27.9 away from the centre.
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (centre));
    g.setColour (DarkLookAndFeel::text);
    g.fillPath (pointer);
}
} // namespace

DarkLookAndFeel::DarkLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, bg);
    setColour (juce::Slider::textBoxTextColourId, text);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::backgroundColourId, panel);
    setColour (juce::ComboBox::textColourId, text);
    setColour (juce::ComboBox::outlineColourId, panelEdge);
    setColour (juce::ComboBox::arrowColourId, accent);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha ((juce::uint8) 0x40));
    setColour (juce::PopupMenu::highlightedTextColourId, text);
    setColour (juce::TextButton::buttonColourId, panel);
    setColour (juce::TextButton::textColourOffId, text);
    // Dark text, because a button that is on gets the accent as its fill in drawButtonBackground.
    setColour (juce::TextButton::textColourOnId, bg);
    setColour (juce::ToggleButton::textColourId, text);
    setColour (juce::Label::textColourId, text);
}

DarkLookAndFeel::~DarkLookAndFeel() = default;

void DarkLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                        juce::Slider& slider)
{
    const juce::Rectangle<float> bounds ((float) x + 4.0f, (float) y + 4.0f, (float) juce::jmax (0, width - 8),
                                         (float) juce::jmax (0, height - 8));
    const auto radius = 0.5f * juce::jmin (bounds.getWidth(), bounds.getHeight());
    const auto centre = bounds.getCentre();
    // Below a radius of about 27 the 3 pixel floor takes over: radius 20 would give 2.2.
    const auto lineWidth = juce::jmax (0.11f * radius, 3.0f);
    const auto trackRadius = radius - lineWidth;
    // Linear between the two ends: with the angles Knob sets, 1.25 pi and 2.75 pi, position 0.5
    // gives 2 pi, which is straight up.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    // Painted back to front: the value arc covers the start of the full track, and the pointer
    // must come after the body it lies on.
    drawKnobBody (g, centre, radius);
    strokeArc (g, centre, trackRadius, rotaryStartAngle, rotaryEndAngle, lineWidth, panelEdge.brighter (0.1f));
    strokeArc (g, centre, trackRadius, rotaryStartAngle, angle, lineWidth, slider.isEnabled() ? accent : dim);
    drawKnobPointer (g, centre, radius, lineWidth, angle);

    // Only the large knob is wide enough for a halo to read as one.
    if (radius > 60.0f)
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x26));
        g.drawEllipse (juce::Rectangle<float> (2.0f * radius - 2.0f, 2.0f * radius - 2.0f).withCentre (centre), 2.0f);
    }
}

void DarkLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool highlighted, bool down)
{
    const auto bounds = button.getLocalBounds().reduced (1).toFloat();
    const bool on = button.getToggleState();

    // On wins over pressed and pressed over hovered, so a button that is on looks the same while
    // it is held or hovered. The background colour passed in is not used.
    juce::Colour fill = panel;
    if (on)
        fill = accent;
    else if (down)
        fill = panelEdge.brighter (0.2f);
    else if (highlighted)
        fill = panelEdge.brighter (0.1f);

    g.setColour (fill);
    g.fillRoundedRectangle (bounds, buttonCorner);
    g.setColour (on ? accent.brighter (0.3f) : panelEdge.brighter (0.15f));
    g.drawRoundedRectangle (bounds, buttonCorner, 1.0f);
}

void DarkLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    // A property that was never set reads as void, which counts as false, so ordinary switches go
    // on to the layout below.
    if (button.getProperties()[stackedToggle])
    {
        drawStackedToggle (g, button, highlighted);
        return;
    }
    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();
    const auto side = juce::jmin (width, height);
    // In a 120 by 28 switch the margin is 6.16, the box a square of 15.68, and the text starts at
    // 32.
    const auto margin = 0.22f * height;
    const juce::Rectangle<float> box (margin, margin, juce::jmax (0.0f, side - 2.0f * margin),
                                      juce::jmax (0.0f, height - 2.0f * margin));
    const bool on = button.getToggleState();

    drawToggleBox (g, box, on, highlighted);
    g.setColour (on ? text : dim);
    g.setFont (uiFont (13.0f));
    g.drawText (button.getButtonText(),
                juce::Rectangle<float> (side + 4.0f, 0.0f, juce::jmax (0.0f, width - side - 4.0f), height),
                juce::Justification::centredLeft, true);
}

// A switch standing in a knob's place: its caption on top in the knobs' style, the box
// where their dial is and the state where their value is.
void DarkLookAndFeel::drawStackedToggle (juce::Graphics& g, juce::ToggleButton& button, bool highlighted)
{
    // The caption takes 30 pixels off the top and the state 16 off the bottom, and the box is
    // centred in what is left. A 60 by 101 cell leaves 60 by 55, so the box gets its full 22
    // pixels.
    auto area = button.getLocalBounds().toFloat();
    const bool on = button.getToggleState();
    g.setColour (dim);
    g.setFont (uiFont (11.0f));
    g.drawFittedText (button.getButtonText().toUpperCase(), area.removeFromTop (30.0f).toNearestInt(),
                      juce::Justification::centredTop, 2, 0.8f);
    const auto state = area.removeFromBottom (16.0f);
    const auto side = juce::jmin (22.0f, area.getWidth(), area.getHeight());
    const auto box = juce::Rectangle<float> (side, side).withCentre (area.getCentre());

    drawToggleBox (g, box, on, highlighted);
    g.setColour (on ? text : dim);
    g.setFont (uiFont (13.0f));
    // A word that was never set turns into an empty string, and nothing is drawn here.
    g.drawText (button.getProperties()[on ? stackedOnText : stackedOffText].toString(), state,
                juce::Justification::centred, false);
}

void DarkLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    const juce::Rectangle<float> bounds (1.0f, 1.0f, (float) juce::jmax (0, width - 2),
                                         (float) juce::jmax (0, height - 2));
    g.setColour (panel);
    g.fillRoundedRectangle (bounds, buttonCorner);
    g.setColour (accent.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (bounds, buttonCorner, 1.0f);

    const auto w = (float) width;
    const auto middle = 0.5f * (float) height;
    juce::Path arrow;
    // Placed from the right edge of the box, not from the button rectangle passed in: in a 110
    // wide box it spans 89 to 99 with its tip at 94.
    arrow.addTriangle (w - 21.0f, middle - 3.0f, w - 11.0f, middle - 3.0f, w - 16.0f, middle + 4.0f);
    g.setColour (accent);
    g.fillPath (arrow);
}
