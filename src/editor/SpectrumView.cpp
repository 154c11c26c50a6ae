#include "SpectrumView.h"
#include "DarkLookAndFeel.h"
#include "Fonts.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace
{

using DisplayCurve = std::array<std::atomic<float>, kavofr::displayPoints>;

constexpr float cornerRadius = 6.0f;
constexpr float topMargin = 2.0f;   // cuts and profile hang from here
constexpr float maxDepthDb = 18.0f; // a cut or scaled profile band this deep reaches the depth scale
constexpr float floorDb = -100.0f;  // spectrum range shown
constexpr float ceilingDb = -10.0f;

// Closed path from (0, baseY) through the display points, placed at bin centres, to (width, baseY).
template <typename LevelToY>
juce::Path closedDisplayPath (const DisplayCurve& values, float width, float baseY, LevelToY toY)
{
    juce::Path path;
    path.startNewSubPath (0.0f, baseY);
    for (int i = 0; i < kavofr::displayPoints; ++i)
        path.lineTo ((static_cast<float> (i) + 0.5f) / kavofr::displayPoints * width, toY (values[(size_t) i].load()));
    path.lineTo (width, baseY);
    path.closeSubPath();
    return path;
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
    paintBackground (g);
    paintFocusRange (g);
    paintGrid (g);
    paintSpectrum (g);
    paintProfile (g);
    paintCuts (g);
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

float SpectrumView::frequencyX (float frequencyHz) const
{
    if (frequencyHz < 20.0f)
        return 0.0f;
    return (float) getWidth() * std::log (std::min (frequencyHz, 20000.0f) / 20.0f) / std::log (1000.0f);
}

// Profile and cuts share this scale, so both read as dB below the top edge.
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

void SpectrumView::paintSpectrum (juce::Graphics& g) const
{
    const float height = (float) getHeight();
    const auto levelToY = [height] (float db) {
        const float level = juce::jlimit (floorDb, ceilingDb, db);
        return (height - 2.0f) - (height - 10.0f) * (level - floorDb) / (ceilingDb - floorDb);
    };
    const auto path = closedDisplayPath (processorRef.engine.displaySpectrum, (float) getWidth(), height, levelToY);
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
    juce::Path path;
    for (int band = 0; band < kavofr::profileBands; ++band)
    {
        const float excess = std::min (0.9f * std::max (profile[(size_t) band], 0.0f), maxDepthDb);
        const juce::Point<float> point ((static_cast<float> (band) + 0.5f) / kavofr::profileBands * width,
                                        topMargin + depth * excess / maxDepthDb);
        if (band == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    const float dashes[] = { 4.0f, 3.0f };
    juce::Path dashed;
    juce::PathStrokeType (1.2f).createDashedStroke (dashed, path, dashes, 2);
    g.setColour (DarkLookAndFeel::accent.withAlpha ((juce::uint8) 0xB2));
    g.fillPath (dashed);
}

void SpectrumView::paintCuts (juce::Graphics& g) const
{
    // Bypassed, nothing is cut: the curve the detector still computes for the way back is not shown.
    if (showsBypass (processorRef))
        return;
    const float depth = depthScale();
    const auto cutToY = [depth] (float cutDb) {
        return topMargin + depth * juce::jlimit (-maxDepthDb, 0.0f, cutDb) / -maxDepthDb;
    };
    const auto path = closedDisplayPath (processorRef.engine.displayCut, (float) getWidth(), topMargin, cutToY);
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
        g.setColour (DarkLookAndFeel::accent);
        g.setFont (uiFont (10.5f, true));
        g.drawText ("BYPASS: nessun taglio", box, juce::Justification::right, true);
        return;
    }
    g.setColour (DarkLookAndFeel::dim);
    g.setFont (uiFont (10.5f));
    g.drawText ("risonanze tagliate", box, juce::Justification::right, true);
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
