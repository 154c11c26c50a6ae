/*
 * Paints the one-page picture that sums up a render, then packs it as PNG bytes. drawReport holds
 * a lock while the header and the four panels are painted in turn, each panel taking its place
 * from reportlayout. Measured curves and the heat map come from the RenderAnalysis, while
 * parameters, profile and names are read from the processor at drawing time, so it must still hold
 * the settings that were rendered with. The column helpers reduce FFT bins to one value per pixel
 * on the logarithmic axis that layout::frequencyFraction also uses, which keeps curves, grid and
 * shading aligned.
 */
#include "RenderReport.h"

#include "DarkLookAndFeel.h"
#include "Fonts.h"
#include "KavoLogoData.h"
#include "RenderSession.h"
#include "ReportLayout.h"

#include <cmath>
#include <mutex>

namespace
{
using LF = DarkLookAndFeel;
namespace layout = reportlayout;

// The cut at which the heat colours and the spectrum panel's cut area both saturate; anything
// deeper looks the same.
constexpr float heatFullScaleDb = 6.0f;
// The span is a multiple of the 20 dB grid step, so the last grid line falls exactly on the floor.
constexpr float spectrumFloorDb = -110.0f, spectrumTopDb = -10.0f;

juce::String hzText (float hz)
{
    // One decimal below 10 kHz and none from there on: 500 gives "500 Hz", 2000 gives "2.0 kHz"
    // and 10000 gives "10 kHz".
    return hz >= 1000.0f ? juce::String (hz / 1000.0f, hz >= 10000.0f ? 0 : 1) + " kHz"
                         : juce::String (juce::roundToInt (hz)) + " Hz";
}

juce::String dbText (float db) { return juce::String (db, 1) + " dB"; }

// The title takes a 28 pixel strip, inside the 30 pixels that plotArea trims from the top, so it
// stays clear of the plot. The title's colour and font remain set on return.
void drawPanel (juce::Graphics& g, juce::Rectangle<int> panel, const juce::String& title)
{
    g.setColour (LF::panel);
    g.fillRoundedRectangle (panel.toFloat(), 6.0f);
    g.setColour (LF::panelEdge);
    // Half a pixel inwards puts the one-pixel outline on whole pixels inside the panel instead of
    // straddling its edge.
    g.drawRoundedRectangle (panel.toFloat().reduced (0.5f), 6.0f, 1.0f);
    g.setColour (LF::dim);
    g.setFont (uiFont (12.5f, true));
    g.drawText (title, panel.withTrimmedLeft (14).withHeight (28), juce::Justification::centredLeft);
}

// A closed curve, filled translucent and outlined.
void drawArea (juce::Graphics& g, const juce::Path& area, juce::Colour colour, juce::uint8 fillAlpha)
{
    g.setColour (colour.withAlpha (fillAlpha));
    g.fillPath (area);
    g.setColour (colour);
    g.strokePath (area, juce::PathStrokeType (1.2f));
}

// Vertical lines and labels at the usual frequencies, under a plot.
void drawFrequencyGrid (juce::Graphics& g, juce::Rectangle<int> plot, std::initializer_list<int> frequencies)
{
    g.setFont (uiFont (10.5f));
    for (int f : frequencies)
    {
        // 200 Hz is a third of the way along the three decades, so in a plot 740 wide its line
        // stands about 247 pixels from the left edge.
        const float x = (float) plot.getX() + layout::frequencyFraction ((float) f) * (float) plot.getWidth();
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0F));
        g.fillRect (juce::Rectangle<float> (x, (float) plot.getY(), 1.0f, (float) plot.getHeight()));
        g.setColour (LF::dim.withAlpha ((juce::uint8) 0xB2));
        // The 60 pixel box is centred on the line, and its 17 pixels below the plot fit in the 22
        // that plotArea leaves there.
        g.drawText (hzText ((float) f),
                    juce::Rectangle<float> (x - 30.0f, (float) plot.getBottom() + 3.0f, 60.0f, 14.0f),
                    juce::Justification::centred);
    }
}

void drawHeader (juce::Graphics& g, const ReportFacts& facts)
{
    const auto logo =
        juce::ImageCache::getFromMemory (KavoLogoData::studio_logo_png, KavoLogoData::studio_logo_pngSize);
    // The text starts here when the logo cannot be decoded; otherwise it moves right by the logo's
    // width plus a 16 pixel gap.
    int left = 20;
    if (logo.isValid())
    {
        const int h = 40;
        // The width follows from the fixed height and the picture's own proportions: a 200 by 100
        // logo is drawn 80 wide, and the text then starts at 116.
        const int w = juce::roundToInt ((float) logo.getWidth() * (float) h / (float) logo.getHeight());
        g.drawImage (logo, juce::Rectangle<float> (20.0f, 16.0f, (float) w, (float) h),
                     juce::RectanglePlacement::centred);
        left += w + 16;
    }
    g.setColour (LF::accent);
    g.setFont (uiFont (22.0f, true));
    g.drawText ("Kavo - Sedna", juce::Rectangle<int> (left, 12, 400, 28), juce::Justification::centredLeft);
    g.setColour (LF::text);
    g.setFont (uiFont (13.0f));
    g.drawText (juce::String (facts.inputName) + "  -  " + juce::String (facts.seconds, 1) + " s, "
                    + juce::String (facts.sampleRate / 1000.0, 1) + " kHz",
                juce::Rectangle<int> (left, 38, 700, 20), juce::Justification::centredLeft);
}

// One level per pixel column of a plot `width` wide from 20 Hz to 20 kHz: the strongest
// bin in the column's frequency span, or between the two nearest where it is narrower.
std::vector<float> columnLevels (const RenderAnalysis& analysis, const RenderAnalysis::LongTermSpectrum& s, int width)
{
    // Columns start at -180 dB, low enough for levelMatchDb to recognise them as empty and leave
    // them out.
    std::vector<float> levels ((size_t) width, -180.0f);
    const double binWidth = analysis.sampleRate / RenderAnalysis::spectrumSize;
    const int bins = (int) s.power.size();
    // The inverse of layout::frequencyFraction. In a plot 740 wide, column 370 is half way along
    // and starts at 20 * sqrt(1000), about 632 Hz. Changing one without the other would shift the
    // curves against the grid.
    const auto frequencyAt = [&] (float p) { return 20.0f * std::pow (1000.0f, p / (float) width); };
    for (int px = 0; px < width; ++px)
    {
        // Rounding outwards lets neighbouring columns share their edge bins, so no peak falls
        // between two columns. Bin 0 holds DC and is left out.
        const int lo = std::clamp ((int) std::floor (frequencyAt ((float) px) / binWidth), 1, bins - 1);
        const int hi = std::clamp ((int) std::ceil (frequencyAt ((float) px + 1.0f) / binWidth), lo, bins - 1);
        float level = -180.0f;
        if (hi - lo <= 1)
        {
            // At low frequencies many columns fall inside one bin, and taking the strongest would
            // draw stairs. A column from bin 3.2 to 3.6 has lo 3 and hi 4 and reads near 3.4:
            // about six tenths of bin 3's level and four tenths of bin 4's. The upper limit stays
            // short of the last bin so that k + 1 is still a valid index.
            const float position =
                std::clamp (frequencyAt ((float) px + 0.5f) / (float) binWidth, 1.0f, (float) bins - 1.001f);
            const int k = (int) position;
            level = juce::jmap (position - (float) k, s.levelDb (k), s.levelDb (k + 1));
        }
        // Runs only for the wider columns; the second half of the condition keeps it from
        // overwriting the interpolated level.
        for (int k = lo; k <= hi && hi - lo > 1; ++k)
            level = std::max (level, s.levelDb (k));
        levels[(size_t) px] = level;
    }
    return levels;
}

// The engine's cut per column, averaged over the file: the deepest bin in the column's span.
std::vector<float> columnCuts (const RenderAnalysis& analysis, int width)
{
    std::vector<float> cuts ((size_t) width, 0.0f);
    const int bins = (int) analysis.depthSum.size();
    // With nothing analysed there is no time to divide by, so the cut is drawn as a flat zero.
    if (bins < 2 || analysis.analysedSeconds <= 0.0)
        return cuts;
    // The depths are in the engine's own bins, whose width differs from that of the long-term
    // spectrum whenever the two FFT sizes differ.
    const double binWidth = analysis.sampleRate / analysis.engineFftSize;
    // The sum is weighted by time: a steady 2 dB cut over 10 seconds adds up to 20, and dividing
    // by 10 gives back 2 dB.
    const auto meanCut = [&] (int k) { return (float) (analysis.depthSum[(size_t) k] / analysis.analysedSeconds); };
    for (int px = 0; px < width; ++px)
    {
        const float lo = 20.0f * std::pow (1000.0f, (float) px / (float) width) / (float) binWidth;
        const float hi = 20.0f * std::pow (1000.0f, (float) (px + 1) / (float) width) / (float) binWidth;
        const int first = std::clamp ((int) std::floor (lo), 1, bins - 1);
        const int last = std::clamp ((int) std::ceil (hi), first, bins - 1);
        for (int k = first; k <= last; ++k)
            cuts[(size_t) px] = std::max (cuts[(size_t) px], meanCut (k));
    }
    return cuts;
}

// The gain that lays the output's curve on the input's: the median of their difference
// over 50 Hz ... 10 kHz, so that the narrow cuts do not pull it.
float levelMatchDb (const std::vector<float>& in, const std::vector<float>& out, int width)
{
    std::vector<float> differences;
    for (int px = 0; px < width; ++px)
    {
        const float hz = 20.0f * std::pow (1000.0f, ((float) px + 0.5f) / (float) width);
        // A column near the -180 dB floor on either side carries no signal, and its difference
        // would say nothing about gain.
        if (hz >= 50.0f && hz <= 10000.0f && in[(size_t) px] > -170.0f && out[(size_t) px] > -170.0f)
            differences.push_back (in[(size_t) px] - out[(size_t) px]);
    }
    // Happens for a silent input or output, for example; the output curve is then left where it
    // is.
    if (differences.empty())
        return 0.0f;
    const auto middle = differences.begin() + (std::ptrdiff_t) (differences.size() / 2);
    // Only the middle element has to be in its sorted place, so a full sort is not needed.
    // Differences of -3, -3, -3 and 5 give -3: the one column with a deep cut does not count. With
    // an even number of values the upper of the two middle ones is taken.
    std::nth_element (differences.begin(), middle, differences.end());
    return *middle;
}

void drawSpectra (juce::Graphics& g, SednaProcessor& processor, const RenderAnalysis& analysis)
{
    const auto panel = layout::spectrumPanel();
    drawPanel (g, panel, "Spettro medio: ingresso e uscita");
    const auto plot = layout::plotArea (panel);
    const auto fplot = plot.toFloat();

    // The focus range, shaded as in the editor's spectrum view.
    const auto settings = processor.readParams();
    const float focusLo = settings.focusLo;
    const float focusHi = settings.focusHi;
    const auto xOf = [&] (float hz) { return fplot.getX() + layout::frequencyFraction (hz) * fplot.getWidth(); };
    // An empty or reversed range gets no shading.
    if (focusHi > focusLo)
    {
        g.setColour (LF::accent.withAlpha ((juce::uint8) 0x16));
        g.fillRect (
            juce::Rectangle<float>::leftTopRightBottom (xOf (focusLo), fplot.getY(), xOf (focusHi), fplot.getBottom()));
    }
    drawFrequencyGrid (g, plot, { 50, 100, 200, 500, 1000, 2000, 5000, 10000 });

    const auto yOf = [&] (float db) {
        // Clamping keeps the curves inside the plot, with silent columns resting on its floor. -60
        // dB gives t = 0.5, half way up.
        const float t =
            (std::clamp (db, spectrumFloorDb, spectrumTopDb) - spectrumFloorDb) / (spectrumTopDb - spectrumFloorDb);
        return fplot.getBottom() - t * fplot.getHeight();
    };
    g.setFont (uiFont (10.5f));
    // The steps are whole numbers, which floats hold exactly, so the loop runs from -10 to -110
    // with both ends drawn.
    for (float db = spectrumTopDb; db >= spectrumFloorDb; db -= 20.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0A));
        g.fillRect (juce::Rectangle<float> (fplot.getX(), yOf (db), fplot.getWidth(), 1.0f));
        g.setColour (LF::dim.withAlpha ((juce::uint8) 0xB2));
        g.drawText (juce::String (juce::roundToInt (db)),
                    juce::Rectangle<float> ((float) panel.getX() + 4.0f, yOf (db) - 7.0f, 36.0f, 14.0f),
                    juce::Justification::centredRight);
    }

    // The output stage's gain lifts the whole output: drawn level-matched to the input
    // instead, so that what is left between the curves is the cut.
    const auto in = columnLevels (analysis, analysis.in, plot.getWidth());
    auto out = columnLevels (analysis, analysis.out, plot.getWidth());
    // Measured on the unshifted curves. An output 3 dB louder than the input gives -3, which is
    // then added to each of its columns.
    const float match = levelMatchDb (in, out, plot.getWidth());
    for (auto& level : out)
        level += match;

    const auto curve = [&] (const std::vector<float>& levels) {
        juce::Path path;
        for (size_t px = 0; px < levels.size(); ++px)
        {
            // One point per pixel column, which relies on the levels having been made for exactly
            // this plot's width.
            const float x = fplot.getX() + (float) px, y = yOf (levels[px]);
            px == 0 ? path.startNewSubPath (x, y) : path.lineTo (x, y);
        }
        return path;
    };
    g.setColour (LF::dim);
    g.strokePath (curve (in), juce::PathStrokeType (1.2f));
    g.setColour (LF::accent2);
    g.strokePath (curve (out), juce::PathStrokeType (1.4f));

    // The cut itself, averaged over the file, rising from the plot's floor on a scale of its own.
    const auto cut = columnCuts (analysis, plot.getWidth());
    const float cutHeight = layout::cutScaleFraction * fplot.getHeight();
    const auto cutY = [&] (float db) {
        // The plot is 248 pixels high, so the full 6 dB rises about 74 pixels and 3 dB half of
        // that.
        return fplot.getBottom() - std::clamp (db / heatFullScaleDb, 0.0f, 1.0f) * cutHeight;
    };
    juce::Path cutArea;
    // Starting and ending on the floor at the plot's corners lets the fill close along the bottom
    // edge.
    cutArea.startNewSubPath (fplot.getX(), fplot.getBottom());
    for (size_t px = 0; px < cut.size(); ++px)
        cutArea.lineTo (fplot.getX() + (float) px, cutY (cut[px]));
    cutArea.lineTo (fplot.getRight(), fplot.getBottom());
    cutArea.closeSubPath();
    drawArea (g, cutArea, LF::cut, 0x30);
    g.setFont (uiFont (10.5f));
    // These labels take the cut's colour, which drawArea leaves set.
    for (const float db : { heatFullScaleDb / 2.0f, heatFullScaleDb })
        g.drawText (juce::String (juce::roundToInt (db)) + " dB",
                    juce::Rectangle<float> (fplot.getX() + 4.0f, cutY (db) - 7.0f, 40.0f, 14.0f),
                    juce::Justification::centredLeft);

    g.setFont (uiFont (11.5f));
    auto legend = panel.withTrimmedRight (14).withHeight (28);
    // Each entry cuts its width off the right end of the strip, so the calls run from right to
    // left: the first one made stands at the far right.
    const auto entry = [&] (const juce::String& text, juce::Colour colour) {
        g.setColour (colour);
        const int width = juce::roundToInt (g.getCurrentFont().getStringWidthFloat (text)) + 14;
        g.drawText (text, legend.removeFromRight (width), juce::Justification::centredRight);
    };
    entry ("taglio medio", LF::cut);
    // The plus sign is added by hand because a negative number already prints its own minus.
    entry ("uscita a livello dell'ingresso (" + juce::String (match >= 0.0f ? "+" : "") + dbText (match) + ")",
           LF::accent2);
    entry ("ingresso", LF::dim);
}

juce::Colour heatColour (float depthDb)
{
    // Two blends meet at the middle of the scale: 0 dB is the panel's colour, 3 dB the accent, and
    // 6 dB or more the cut colour. 4.5 dB gives t = 0.75 and lies half way between the last two.
    const float t = std::clamp (depthDb / heatFullScaleDb, 0.0f, 1.0f);
    return t < 0.5f ? LF::panel.interpolatedWith (LF::accent, t * 2.0f)
                    : LF::accent.interpolatedWith (LF::cut, t * 2.0f - 1.0f);
}

void drawHeatMap (juce::Graphics& g, const RenderAnalysis& analysis)
{
    const auto panel = layout::heatPanel();
    drawPanel (g, panel, "Taglio nel tempo");
    const auto plot = layout::plotArea (panel);

    constexpr int columns = RenderAnalysis::heatColumns, rows = RenderAnalysis::heatRows;
    // One pixel per cell; the stretch to the plot's size comes afterwards.
    juce::Image cells (juce::Image::RGB, columns, rows, true, juce::SoftwareImageType());
    for (int c = 0; c < columns; ++c)
    {
        const float count = analysis.heatCount[(size_t) c];
        for (int r = 0; r < rows; ++r)
        {
            // Cells are stored column after column as sums, and the column's count turns them into
            // means: a sum of 9 over a count of 3 is 3 dB. A column that received nothing counts
            // as no cut.
            const float depth = count > 0.0f ? analysis.heat[(size_t) (c * rows + r)] / count : 0.0f;
            // Row 0 is the lowest frequency but image rows run downwards, hence the flip. Cuts
            // under 0.1 dB keep the plain panel colour.
            cells.setPixelAt (c, rows - 1 - r, depth < 0.1f ? LF::panel : heatColour (depth));
        }
    }
    // Low quality keeps the cells as sharp blocks; smoothing would blend neighbouring moments and
    // frequencies.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (cells, plot.toFloat(), juce::RectanglePlacement::stretchToFit);

    // Frequency labels up the side, seconds along the bottom.
    g.setFont (uiFont (10.5f));
    g.setColour (LF::dim.withAlpha ((juce::uint8) 0xB2));
    for (int f : { 50, 100, 200, 500, 1000, 2000, 5000, 10000 })
    {
        const int y = layout::heatPixel (0.0f, (float) f).y;
        g.drawText (hzText ((float) f), juce::Rectangle<int> (panel.getX() + 2, y - 7, 42, 14),
                    juce::Justification::centredRight);
    }
    const double seconds = (double) analysis.length / analysis.sampleRate;
    // The step grows with the length to keep labels apart: 90 seconds get one every 10, and 5
    // seconds one every half second.
    const double step = seconds > 120.0 ? 30.0 : seconds > 30.0 ? 10.0 : seconds > 8.0 ? 2.0 : 0.5;
    for (double t = 0.0; t <= seconds; t += step)
    {
        // For an empty file the loop still runs once at zero, and the lower limit avoids dividing
        // zero by zero.
        const int x = layout::heatPixel ((float) (t / std::max (1e-9, seconds)), 20.0f).x;
        g.drawText (juce::String (t, step < 1.0 ? 1 : 0) + " s",
                    juce::Rectangle<int> (x - 24, plot.getBottom() + 3, 48, 14), juce::Justification::centred);
    }

    // The colour scale, in the title strip.
    const auto scale = juce::Rectangle<int> (panel.getRight() - 200, panel.getY() + 10, 120, 9);
    for (int x = 0; x < scale.getWidth(); ++x)
    {
        // Dividing by the width less one makes the last of the 120 columns reach the full 6 dB.
        g.setColour (heatColour (heatFullScaleDb * (float) x / (float) (scale.getWidth() - 1)));
        g.fillRect (scale.getX() + x, scale.getY(), 1, scale.getHeight());
    }
    g.setColour (LF::dim);
    g.drawText ("0", juce::Rectangle<int> (scale.getX() - 20, scale.getY() - 3, 16, 14),
                juce::Justification::centredRight);
    g.drawText (juce::String (juce::roundToInt (heatFullScaleDb)) + " dB di taglio",
                juce::Rectangle<int> (scale.getRight() + 4, scale.getY() - 3, 80, 14),
                juce::Justification::centredLeft);
}

void drawProfile (juce::Graphics& g, SednaProcessor& processor)
{
    const auto panel = layout::profilePanel();
    const auto profile = processor.readProfile();
    const bool present = kavofr::profileIsPresent (profile);
    const bool used = processor.readParams().useProfile;
    drawPanel (g, panel, present ? "Profilo: " + processor.getProfileName() + (used ? "" : " (non usato)") : "Profilo");
    // A negative trim widens the plot by 24 pixels to the left, as this panel has no labels up its
    // side.
    const auto plot = layout::plotArea (panel).withTrimmedLeft (-24);
    if (! present)
    {
        g.setColour (LF::dim);
        g.setFont (uiFont (12.0f));
        g.drawText ("Nessun profilo", plot, juce::Justification::centred);
        return;
    }
    drawFrequencyGrid (g, plot, { 100, 1000, 10000 });
    juce::Path path;
    const auto fplot = plot.toFloat();
    path.startNewSubPath (fplot.getX(), fplot.getY());
    for (int b = 0; b < kavofr::profileBands; ++b)
    {
        const float x = fplot.getX() + ((float) b + 0.5f) / (float) kavofr::profileBands * fplot.getWidth();
        // The curve hangs from the top edge: 0 stays at the top, 6 reaches half way down, and 12
        // or more touches the bottom.
        path.lineTo (x, fplot.getY() + std::clamp (profile[(size_t) b] / 12.0f, 0.0f, 1.0f) * fplot.getHeight());
    }
    path.lineTo (fplot.getRight(), fplot.getY());
    path.closeSubPath();
    drawArea (g, path, LF::accent, 0x40);
}

void drawSettings (juce::Graphics& g, SednaProcessor& processor, const RenderAnalysis& analysis,
                   const ReportFacts& facts)
{
    const auto panel = layout::settingsPanel();
    drawPanel (g, panel, "Impostazioni");
    int rowIndex = 0;
    // Each call takes the next row, so the order of calls is the order on the page. The five fixed
    // lines fill rows 0 to 4, and settingsRow puts its gap before row 5; another fixed line would
    // need that gap moved too.
    const auto line = [&] (const juce::String& name, const juce::String& value, juce::Colour colour = LF::text) {
        const auto row = layout::settingsRow (rowIndex++);
        g.setColour (LF::dim);
        g.drawText (name, row, juce::Justification::centredLeft);
        g.setColour (colour);
        g.drawText (value, row, juce::Justification::centredRight);
    };
    g.setFont (uiFont (12.0f));

    const bool lowLatency = processor.readParams().lowLatency;
    line ("Modo", lowLatency ? juce::String ("Latenza zero") : juce::String::fromUTF8 ("Qualità piena"), LF::accent);
    // The detector is named whichever it is, the default too: it decides what counts as a resonance.
    auto* detector = processor.apvts.getParameter ("detector");
    line (detector->getName (40), detector->getCurrentValueAsText(), LF::accent);
    // 2048 samples at 48 kHz read as 42.7 ms.
    line ("Latenza", juce::String (facts.latency) + " campioni ("
                         + juce::String (1000.0 * facts.latency / facts.sampleRate, 1) + " ms)");
    line ("Ingresso: picco / RMS", dbText (analysis.in.peakDb()) + " / " + dbText (analysis.in.rmsDb()));
    line ("Uscita: picco / RMS", dbText (analysis.out.peakDb()) + " / " + dbText (analysis.out.rmsDb()));

    int changed = 0;
    for (auto* parameter : processor.getParameters())
    {
        // Values are compared on the normalised 0 to 1 scale, with a tolerance for rounding. The
        // detector already has its own line above.
        if (parameter == detector || std::abs (parameter->getValue() - parameter->getDefaultValue()) < 1.0e-4f)
            continue;
        // Tested before drawing, so a long list stops inside the panel rather than running over
        // its edge. Row 21 is the last that fits, which leaves room for 17 changed controls.
        if (layout::settingsRow (rowIndex).getBottom() > panel.getBottom() - 10)
            break;
        line (parameter->getName (40), parameter->getCurrentValueAsText() + " " + parameter->getLabel());
        ++changed;
    }
    if (changed == 0)
        line ("Tutti i controlli", "predefiniti");
}
} // namespace

juce::Image drawReport (SednaProcessor& processor, const RenderAnalysis& analysis, const ReportFacts& facts)
{
    // The framework's typefaces, glyph cache and image cache are shared and unguarded:
    // one report at a time touches them, from its first font to its last.
    static std::mutex drawing;
    const std::lock_guard<std::mutex> oneAtATime (drawing);
    // A software image keeps its pixels in ordinary memory, so drawing needs no window or native
    // graphics context.
    juce::Image image (juce::Image::RGB, layout::width, layout::height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (LF::bg);
    drawHeader (g, facts);
    drawSpectra (g, processor, analysis);
    drawHeatMap (g, analysis);
    drawProfile (g, processor);
    drawSettings (g, processor, analysis, facts);
    return image;
}

// Encodes in memory and writes nothing to disk; `path` serves only the error message. On failure
// fail throws, so the caller never receives a partial picture.
juce::MemoryBlock encodeReport (const UserPath& path, const juce::Image& image)
{
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (image, png))
        fail ("cannot write " + path.shown + ": the picture could not be encoded");
    return png.getMemoryBlock();
}
