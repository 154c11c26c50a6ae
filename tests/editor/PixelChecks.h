/*
 * Helpers for tests that paint into an image and inspect the result: one makes the canvas, the
 * others compare single pixels with a tolerance or scan the whole image for any paint.
 */
#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cstdlib>

// A transparent (or filled) ARGB canvas for drawing routines under test.
inline juce::Image makeCanvas (int width, int height, juce::Colour fill = juce::Colours::transparentBlack)
{
    // The last argument clears the pixels, which the default fill relies on, since filling with a
    // transparent colour paints nothing.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (fill);
    return image;
}

// Passes when every channel lies within `tolerance` of `expected`; antialiasing and
// premultiplied storage leave a few units of rounding.
inline ::testing::AssertionResult colourIs (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    // Channels arrive as int, so 0 against 2 gives -2 and passes at the default tolerance, while 0
    // against 3 fails.
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true);
}

inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected,
                                           int tolerance = 2)
{
    return colourIs (image.getPixelAt (x, y), expected, tolerance) << " at pixel (" << x << ", " << y << ")";
}

// Exact, unlike the colour checks: a single pixel of alpha 1 fails it, and an image without pixels
// passes.
inline bool isFullyTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}
