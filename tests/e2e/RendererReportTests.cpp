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
