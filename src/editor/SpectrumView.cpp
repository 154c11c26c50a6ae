#include "SpectrumView.h"
#include "DarkLookAndFeel.h"
#include "Fonts.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <span>

namespace
{

using DisplayCurve = std::array<std::atomic<float>, kavofr::displayPoints>;

constexpr float cornerRadius = 6.0f;
constexpr float topMargin = 2.0f; // cuts and profile hang from here
constexpr float levelTopY = 4.0f; // the top of the spectrum's scale
constexpr float levelStepDb = 10.0f;
constexpr float levelGridDb = 20.0f; // a labelled line every this many dB
constexpr float depthStepDb = 3.0f;
constexpr float maxDepthDb = 18.0f;

// One reading of a display curve, which the audio thread may publish again at any moment.
std::array<float, kavofr::displayPoints> readCurve (const DisplayCurve& curve)
{
    std::array<float, kavofr::displayPoints> values;
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = curve[i].load();
    return values;
}

// Closed path from (0, baseY) through the display points, placed at bin centres, to (width, baseY).
template <typename LevelToY>
juce::Path closedDisplayPath (std::span<const float> values, float width, float baseY, LevelToY toY)
{
    juce::Path path;
    path.startNewSubPath (0.0f, baseY);
    for (size_t i = 0; i < values.size(); ++i)
        path.lineTo ((static_cast<float> (i) + 0.5f) / (float) values.size() * width, toY (values[i]));
    path.lineTo (width, baseY);
    path.closeSubPath();
    return path;
}

// Text over the curves, on a backing of the well's colour just behind the text itself, so that a
// cut or profile line crossing it runs around the letters rather than through them.
void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                juce::Justification justification, juce::Colour colour, bool useEllipses)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (g.getCurrentFont(), text, 0.0f, 0.0f);
    const float width = std::min (box.getWidth(), glyphs.getBoundingBox (0, -1, true).getWidth());
    const auto backing = justification.appliedToRectangle (juce::Rectangle<float> (width, box.getHeight()), box)
                             .expanded (2.0f, 0.0f)
                             .getIntersection (box.expanded (1.0f, 0.0f));
    g.setColour (DarkLookAndFeel::well);
    g.fillRect (backing);
    g.setColour (colour);
    g.drawText (text, box, justification, useEllipses);
}

juce::String gridLabel (int frequencyHz)
{
    return frequencyHz >= 1000 ? juce::String (frequencyHz / 1000) + "k" : juce::String (frequencyHz);
}

} // namespace

SpectrumView::SpectrumView (SednaProcessor& processor) : processorRef (processor) { startTimer (33); }

SpectrumView::~SpectrumView() { stopTimer(); }

void SpectrumView::timerCallback() { repaint(); }

juce::uint8 SpectrumView::learnNoticeAlpha (juce::uint32 milliseconds)
{
    return (milliseconds / 400) % 2 == 1 ? juce::uint8 (0xFF) : juce::uint8 (0x80);
}

void SpectrumView::paint (juce::Graphics& g)
{
    // The scale's top and the curve under it from the same reading.
    const auto spectrum = readCurve (processorRef.engine.displaySpectrum);
    float highest = -1000.0f;
    for (const float level : spectrum)
        highest = std::max (highest, level);
    shownTopDb = levelTopDb (highest, shownTopDb);

    paintBackground (g);
    paintFocusRange (g);
    paintGrid (g);
    paintLevelScale (g);
    paintSpectrum (g, spectrum);
    paintCuts (g);
    paintProfile (g); // over the cut it sets a floor for, so that it reads where the cut is deep
    paintDepthScale (g);
    paintCaption (g);
    paintLearnNotice (g);
    paintDeviceNotice (g);
    paintBorder (g);
}

bool SpectrumView::showsBypass (const SednaProcessor& processor)
{
    // The `bypass` parameter, or the host's own bypass, which leaves the parameter alone.
    return processor.readParams().bypass || processor.hostBypassed.load();
}

float SpectrumView::levelTopDb (float highestDb, float shownTopDb)
{
    const float highest = std::isfinite (highestDb) ? std::min (highestDb, 1000.0f) : -1000.0f;
    const float needed = std::max (0.0f, levelStepDb * std::ceil ((highest + levelHeadroomDb) / levelStepDb));
    if (needed > shownTopDb)
        return needed;
    if (needed <= shownTopDb - 2.0f * levelStepDb)
        return shownTopDb - levelStepDb;
    return shownTopDb;
}

float SpectrumView::depthRangeDb (float resDepthDb, float lift)
{
    const float deepest = std::isfinite (resDepthDb * lift) ? resDepthDb * juce::jlimit (0.0f, 1.0f, lift) : 0.0f;
    return juce::jlimit (depthStepDb, maxDepthDb, depthStepDb * std::ceil (deepest / depthStepDb));
}

float SpectrumView::depthRange() const
{
    const auto settings = processorRef.readParams();
    return depthRangeDb (settings.resDepth, settings.lift);
}

// The spectrum's level from its scale's top (shownTopDb) down levelSpanDb to 2 pixels above the bottom.
float SpectrumView::levelY (float db) const
{
    const float bottom = (float) getHeight() - 2.0f;
    const float floor = shownTopDb - levelSpanDb;
    const float level = std::max (floor, db); // a level above the top cannot be: the top follows it
    return bottom - (bottom - levelTopY) * (level - floor) / levelSpanDb;
}

float SpectrumView::frequencyX (float frequencyHz) const
{
    if (frequencyHz < 20.0f)
        return 0.0f;
    return (float) getWidth() * std::log (std::min (frequencyHz, 20000.0f) / 20.0f) / std::log (1000.0f);
}

// Profile and cuts share this scale, so both read as dB below the top edge; depthRange() dB reach its foot.
float SpectrumView::depthScale() const { return 0.55f * (float) getHeight() - topMargin; }

void SpectrumView::paintBackground (juce::Graphics& g) const
{
    g.setColour (DarkLookAndFeel::well);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerRadius);
}

void SpectrumView::paintFocusRange (juce::Graphics& g) const
{
    const auto settings = processorRef.readParams();
    const float left = frequencyX (settings.focusLo);
    const float right = frequencyX (settings.focusHi);
    if (right <= left)
        return; // an inverted range is empty
    g.setColour (DarkLookAndFeel::accent.withAlpha ((juce::uint8) 0x0D));
    g.fillRect (juce::Rectangle<float> (left, 0.0f, right - left, (float) getHeight()));
    // Its edges, so that the range still reads where the spectrum fills it.
    g.setColour (DarkLookAndFeel::accent.withAlpha ((juce::uint8) 0x59));
    g.fillRect (juce::Rectangle<float> (left, 0.0f, 1.0f, (float) getHeight()));
    g.fillRect (juce::Rectangle<float> (right - 1.0f, 0.0f, 1.0f, (float) getHeight()));
}

// A faint line every 20 dB below the top, labelled at the left edge (the top line in dB).
void SpectrumView::paintLevelScale (juce::Graphics& g) const
{
    if (getHeight() <= 0)
        return;
    g.setFont (uiFont (9.5f));
    for (float db = shownTopDb - levelGridDb; db > shownTopDb - levelSpanDb; db -= levelGridDb)
    {
        const float y = std::round (levelY (db));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0C));
        g.fillRect (juce::Rectangle<float> (0.0f, y, (float) getWidth(), 1.0f));
        g.setColour (DarkLookAndFeel::dim.withAlpha ((juce::uint8) 0x99));
        const auto text = juce::String (juce::roundToInt (db)) + (db + levelGridDb >= shownTopDb ? " dB" : "");
        g.drawText (text, juce::Rectangle<float> (5.0f, y - 12.0f, 50.0f, 11.0f), juce::Justification::left, false);
    }
}

// The cut's scale at the right edge: ticks and labels at half and full depth, in the cut's colour.
void SpectrumView::paintDepthScale (juce::Graphics& g) const
{
    if (getHeight() <= 0 || showsBypass (processorRef))
        return;
    const float range = depthRange();
    const float right = (float) getWidth() - 1.0f;
    g.setFont (uiFont (9.5f));
    for (const float share : { 0.5f, 1.0f })
    {
        const float y = std::round (topMargin + depthScale() * share);
        g.setColour (DarkLookAndFeel::cut.withAlpha ((juce::uint8) 0x8C));
        g.fillRect (juce::Rectangle<float> (right - 10.0f, y, 10.0f, 1.0f));
        drawLabel (g, "-" + juce::String (juce::roundToInt (range * share * 10.0f) / 10.0f) + " dB",
                   juce::Rectangle<float> (right - 64.0f, y - 12.0f, 60.0f, 11.0f), juce::Justification::right,
                   DarkLookAndFeel::cut.withAlpha ((juce::uint8) 0xCC), false);
    }
}

void SpectrumView::paintGrid (juce::Graphics& g) const
{
    const float height = (float) getHeight();
    g.setFont (uiFont (10.5f));
    for (int frequency : { 50, 100, 200, 500, 1000, 2000, 5000, 10000 })
    {
        const int x = (int) frequencyX ((float) frequency);
        if (height > 0.0f)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0F));
            g.fillRect (juce::Rectangle<float> ((float) x, 0.0f, 1.0f, height));
        }
        g.setColour (DarkLookAndFeel::dim.withAlpha ((juce::uint8) 0xB2));
        g.drawText (gridLabel (frequency), juce::Rectangle<float> ((float) x + 3.0f, height - 15.0f, 30.0f, 12.0f),
                    juce::Justification::left, true);
    }
}

void SpectrumView::paintSpectrum (juce::Graphics& g, std::span<const float> levels) const
{
    const float height = (float) getHeight();
    const auto levelToY = [this] (float db) { return levelY (db); };
    const auto path = closedDisplayPath (levels, (float) getWidth(), height, levelToY);
    g.setColour (DarkLookAndFeel::accent2.withAlpha ((juce::uint8) 0x2E));
    g.fillPath (path);
    g.setColour (DarkLookAndFeel::accent2.withAlpha ((juce::uint8) 0x8C));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

void SpectrumView::paintProfile (juce::Graphics& g) const
{
    if (! processorRef.readParams().useProfile)
        return;

    const kavofr::Profile profile = processorRef.readProfile(); // the lock is held for this copy only
    if (! kavofr::profileIsPresent (profile))
        return;

    const float width = (float) getWidth();
    const float depth = depthScale();
    const float range = depthRange();
    juce::Path path;
    for (int band = 0; band < kavofr::profileBands; ++band)
    {
        const float excess = std::min (0.9f * std::max (profile[(size_t) band], 0.0f), range);
        const juce::Point<float> point ((static_cast<float> (band) + 0.5f) / kavofr::profileBands * width,
                                        topMargin + depth * excess / range);
        if (band == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    const float dashes[] = { 4.0f, 3.0f };
    juce::Path dashed;
    juce::PathStrokeType (1.5f).createDashedStroke (dashed, path, dashes, 2);
    g.setColour (DarkLookAndFeel::accent.withAlpha ((juce::uint8) 0xB2));
    g.fillPath (dashed);
}

void SpectrumView::paintCuts (juce::Graphics& g) const
{
    // Bypassed, nothing is cut: the curve the detector still computes for the way back is not shown.
    if (showsBypass (processorRef))
        return;
    const float depth = depthScale();
    const float range = depthRange();
    const auto cutToY = [depth, range] (float cutDb) {
        return topMargin + depth * juce::jlimit (-range, 0.0f, cutDb) / -range;
    };
    const auto path =
        closedDisplayPath (readCurve (processorRef.engine.displayCut), (float) getWidth(), topMargin, cutToY);
    g.setColour (DarkLookAndFeel::cut.withAlpha ((juce::uint8) 0x59));
    g.fillPath (path);
    g.setColour (DarkLookAndFeel::cut);
    g.strokePath (path, juce::PathStrokeType (1.4f));
}

void SpectrumView::paintCaption (juce::Graphics& g) const
{
    const juce::Rectangle<float> box ((float) getWidth() - 210.0f, 6.0f, 200.0f, 14.0f);
    if (showsBypass (processorRef))
    {
        g.setFont (uiFont (10.5f, true));
        drawLabel (g, "BYPASS: nessun taglio", box, juce::Justification::right, DarkLookAndFeel::accent, true);
        return;
    }
    if (processorRef.readParams().delta)
    {
        // What is heard is what the cut removes: said where the cut is named.
        g.setFont (uiFont (10.5f, true));
        drawLabel (g, juce::String::fromUTF8 ("DIFFERENZA: si sente il taglio"), box, juce::Justification::right,
                   DarkLookAndFeel::cut, true);
        return;
    }
    g.setFont (uiFont (10.5f));
    drawLabel (g, "risonanze tagliate", box, juce::Justification::right, DarkLookAndFeel::dim, true);
}

void SpectrumView::paintLearnNotice (juce::Graphics& g) const
{
    if (! processorRef.engine.learnRunning.load())
        return;
    g.setColour (DarkLookAndFeel::accent.withAlpha (learnNoticeAlpha (juce::Time::getMillisecondCounter())));
    g.setFont (uiFont (14.0f, true));
    g.drawText ("LEARN: suona lo strumento...", juce::Rectangle<float> (10.0f, 6.0f, 300.0f, 18.0f),
                juce::Justification::left, true);
}

void SpectrumView::paintDeviceNotice (juce::Graphics& g) const
{
    if (processorRef.audioDeviceNotice.isEmpty())
        return;
    g.setColour (DarkLookAndFeel::text);
    g.setFont (uiFont (14.0f));
    g.drawFittedText (processorRef.audioDeviceNotice, getLocalBounds().reduced (40, 50), juce::Justification::centred,
                      3);
}

void SpectrumView::paintBorder (juce::Graphics& g) const
{
    g.setColour (DarkLookAndFeel::panelEdge);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, (float) getWidth() - 1.0f),
                            std::max (0.0f, (float) getHeight() - 1.0f), cornerRadius, 1.0f);
}
