#pragma once

#include <JuceHeader.h>

#include <algorithm>
#include <cmath>

// Where the render report draws what: shared by the drawing and the checks of the picture.
namespace reportlayout
{
constexpr int width = 1200;
constexpr int height = 740;

inline juce::Rectangle<int> spectrumPanel() { return { 20, 72, 800, 300 }; }
inline juce::Rectangle<int> heatPanel() { return { 20, 392, 800, 328 }; }
inline juce::Rectangle<int> profilePanel() { return { 840, 72, 340, 200 }; }
inline juce::Rectangle<int> settingsPanel() { return { 840, 292, 340, 428 }; }

// The height of the spectrum plot that the mean cut's scale spans, from its floor up.
constexpr float cutScaleFraction = 0.3f;

// The plot inside a panel: below its title, with room for the axis labels.
inline juce::Rectangle<int> plotArea (juce::Rectangle<int> panel)
{
    return panel.withTrimmedTop (30).withTrimmedLeft (46).withTrimmedRight (14).withTrimmedBottom (22);
}

// The settings panel's lines: the mode, the detector, latency and levels (rows 0 to 4),
// then after a gap the controls that differ from their defaults.
inline juce::Rectangle<int> settingsRow (int index)
{
    const auto area = settingsPanel().reduced (14, 0);
    return { area.getX(), area.getY() + 32 + 17 * index + (index >= 5 ? 10 : 0), area.getWidth(), 17 };
}

// 0 at 20 Hz, 1 at 20 kHz, logarithmic.
inline float frequencyFraction (float hz)
{
    return std::log (std::clamp (hz, 20.0f, 20000.0f) / 20.0f) / std::log (1000.0f);
}

// The heat map's pixel for a moment (0 ... 1 of the file) and a frequency.
inline juce::Point<int> heatPixel (float timeFraction, float hz)
{
    const auto plot = plotArea (heatPanel()).toFloat();
    const float x = plot.getX() + std::clamp (timeFraction, 0.0f, 1.0f) * (plot.getWidth() - 1.0f);
    const float y = plot.getBottom() - 1.0f - frequencyFraction (hz) * (plot.getHeight() - 1.0f);
    return { (int) x, (int) y };
}
} // namespace reportlayout
