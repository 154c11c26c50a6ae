// The renderer's --report picture, checked where it must show something.
#include "AudioFiles.h"
#include "DarkLookAndFeel.h"
#include "ReportLayout.h"

#include <gtest/gtest.h>

namespace
{

std::string path (const juce::File& file) { return file.getFullPathName().toStdString(); }

int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
           + std::abs (a.getBlue() - b.getBlue());
}

// The share of the heat map's time (its middle 80 %) in which the row at `hz` is coloured.
double colouredShare (const juce::Image& image, float hz)
{
    int coloured = 0, total = 0;
    for (float t = 0.1f; t <= 0.9f; t += 0.0025f, ++total)
    {
        const auto p = reportlayout::heatPixel (t, hz);
        coloured += distance (image.getPixelAt (p.x, p.y), DarkLookAndFeel::panel) > 60 ? 1 : 0;
    }
    return (double) coloured / total;
}

// Pixels of a panel's plot near `colour`.
int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += distance (image.getPixelAt (x, y), colour) < 40 ? 1 : 0;
    return count;
}

juce::Image renderReport (const testaudio::TempFolder& temp, std::vector<std::string> extra)
{
    const auto png = temp.file ("demo.png");
    png.deleteFile();
    std::vector<std::string> args { KAVO_DEMO_FILE, path (temp.file ("out.wav")), "--report", path (png), "--force" };
    args.insert (args.end(), extra.begin(), extra.end());
    std::string text;
    EXPECT_EQ (testaudio::runRenderer (args, &text), 0) << text;
    return juce::ImageFileFormat::loadFrom (png);
}

TEST (RendererReport, HeatMapIsColouredAtTheDemosResonancesAndNotAt60Hz)
{
    testaudio::TempFolder temp;
    const auto image = renderReport (temp, {});
    ASSERT_EQ (image.getWidth(), reportlayout::width);
    ASSERT_EQ (image.getHeight(), reportlayout::height);

    for (const float hz : { 330.0f, 1320.0f, 2200.0f, 3900.0f })
    {
        const double share = colouredShare (image, hz);
        RecordProperty ("share at " + std::to_string ((int) hz) + " Hz", std::to_string (share));
        EXPECT_GT (share, 0.3) << hz << " Hz";
    }
    EXPECT_LT (colouredShare (image, 60.0f), 0.02);

    // Both long-term spectra are drawn: the output's in the view's blue, the input's in grey.
    const auto spectrum = reportlayout::plotArea (reportlayout::spectrumPanel());
    EXPECT_GT (pixelsNear (image, spectrum, DarkLookAndFeel::accent2), 200);
    EXPECT_GT (pixelsNear (image, spectrum, DarkLookAndFeel::dim), 200);
}

// The mean height of the pixels near `colour` in the plot's column `x`, or -1 where there are none.
float columnCentre (const juce::Image& image, juce::Rectangle<int> plot, int x, juce::Colour colour)
{
    double sum = 0.0;
    int count = 0;
    for (int y = plot.getY(); y < plot.getBottom(); ++y)
        if (distance (image.getPixelAt (x, y), colour) < 40)
            sum += y, ++count;
    return count > 0 ? (float) (sum / count) : -1.0f;
}

int columnAt (juce::Rectangle<int> plot, float hz)
{
    return plot.getX() + (int) (reportlayout::frequencyFraction (hz) * (float) plot.getWidth());
}

// At the defaults the output stage lifts the whole output; level-matched, its curve lies on
// the input's wherever nothing is cut (which the median over the columns reads).
TEST (RendererReport, OutputSpectrumIsDrawnLevelMatchedToTheInput)
{
    testaudio::TempFolder temp;
    const auto image = renderReport (temp, {});
    const auto plot = reportlayout::plotArea (reportlayout::spectrumPanel());
    std::vector<float> gaps;
    for (int x = columnAt (plot, 60.0f); x < columnAt (plot, 8000.0f); ++x)
    {
        const float in = columnCentre (image, plot, x, DarkLookAndFeel::dim);
        const float out = columnCentre (image, plot, x, DarkLookAndFeel::accent2);
        if (in >= 0.0f && out >= 0.0f)
            gaps.push_back (std::abs (in - out));
    }
    ASSERT_GT (gaps.size(), 100u) << "too few columns show both curves";
    std::nth_element (gaps.begin(), gaps.begin() + (long) gaps.size() / 2, gaps.end());
    EXPECT_LT (gaps[gaps.size() / 2], 6.0f) << "median distance in pixels between the curves";
}

// The cut itself is a curve of its own over the spectra: up at the demo's resonances, flat at 60 Hz.
TEST (RendererReport, CutIsDrawnAsACurveRisingAtTheResonances)
{
    testaudio::TempFolder temp;
    const auto image = renderReport (temp, {});
    const auto plot = reportlayout::plotArea (reportlayout::spectrumPanel());
    const auto highest = [&] (float hz) {
        int top = plot.getBottom();
        for (int x = columnAt (plot, hz * 0.97f); x <= columnAt (plot, hz * 1.03f); ++x)
            for (int y = plot.getY(); y < plot.getBottom(); ++y)
                if (distance (image.getPixelAt (x, y), DarkLookAndFeel::cut) < 40)
                    top = std::min (top, y);
        return plot.getBottom() - top; // pixels above the floor
    };
    const int flat = highest (60.0f);
    EXPECT_LE (flat, 3);
    for (const float hz : { 330.0f, 1320.0f, 2200.0f, 3900.0f })
        EXPECT_GT (highest (hz), flat + 8) << hz << " Hz";
}

// The settings name the detector whichever it is: its line differs between the two in the
// value only, the default included.
TEST (RendererReport, SettingsNameTheDetectorInUse)
{
    testaudio::TempFolder temp;
    const auto spectral = renderReport (temp, {});
    const auto harmonic = renderReport (temp, { "--set", "detector=1" });
    const auto row = reportlayout::settingsRow (1);
    const auto differing = [&] (juce::Rectangle<int> area) {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += distance (spectral.getPixelAt (x, y), harmonic.getPixelAt (x, y)) > 60 ? 1 : 0;
        return count;
    };
    const auto text = [&] (const juce::Image& image, juce::Rectangle<int> area) {
        return pixelsNear (image, area, DarkLookAndFeel::accent);
    };
    EXPECT_EQ (differing (row.withWidth (row.getWidth() / 2)), 0) << "the name differs";
    EXPECT_GT (differing (row.withTrimmedLeft (row.getWidth() / 2)), 20) << "the value is the same";
    EXPECT_GT (text (spectral, row.withTrimmedLeft (row.getWidth() / 2)), 10) << "no value for the default";
}

TEST (RendererReport, ShowsTheProfileOnlyWhenOneIsUsed)
{
    testaudio::TempFolder temp;
    ASSERT_EQ (testaudio::runRenderer ({ KAVO_DEMO_FILE, "--learn", path (temp.file ("demo.sdnp")) }), 0);
    const auto plot = reportlayout::plotArea (reportlayout::profilePanel());
    EXPECT_EQ (pixelsNear (renderReport (temp, {}), plot, DarkLookAndFeel::accent), 0);
    EXPECT_GT (pixelsNear (renderReport (temp, { "--profile", path (temp.file ("demo.sdnp")) }), plot,
                           DarkLookAndFeel::accent),
               100);
}

} // namespace
