/*
 * Checks what the engine publishes for its display: the cut and spectrum curves, which
 * updateDisplay() derives from cutDb and spectrumDb, and the block meters, which process() sets.
 * The curve tests write those arrays by hand after prepare(), call updateDisplay() and read the
 * published points back, so no audio runs in them. The meter test feeds real blocks.
 */
#include "Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

std::unique_ptr<kavofr::Engine> engineAt (double sampleRate)
{
    auto engine = std::make_unique<kavofr::Engine>();
    engine->prepare (sampleRate, 2);
    return engine;
}

TEST (DisplayFeed, CurvesStartAtZeroAndTheSpectrumFallsByOneAndAHalfDbPerHop)
{
    auto engine = engineAt (48000.0);
    EXPECT_EQ (engine->displayCut[0].load(), 0.0f);
    EXPECT_EQ (engine->displaySpectrum[127].load(), 0.0f);

    std::fill (engine->spectrumDb.begin(), engine->spectrumDb.end(), -200.0f);
    engine->updateDisplay();
    EXPECT_FLOAT_EQ (engine->displaySpectrum[64].load(), -1.5f);
    engine->updateDisplay();
    EXPECT_FLOAT_EQ (engine->displaySpectrum[64].load(), -3.0f);

    // 20 * log10 (512) is 54.19, so 60 dB becomes 5.81 dB. That lies above the held -3.0, and the
    // point jumps there in one call.
    std::fill (engine->spectrumDb.begin(), engine->spectrumDb.end(), 60.0f);
    engine->updateDisplay();
    const float normalised = 60.0f - 20.0f * std::log10 (0.25f * 2048.0f);
    EXPECT_NEAR (engine->displaySpectrum[64].load(), normalised, 1e-4f) << "rises at once";
}

// At 44.1 kHz with 2048 bins, F(0) = 20.5 Hz lies at bin 1 (never the DC bin) and F(127) = 19.47 kHz at bin 904.
TEST (DisplayFeed, DisplayPointsSampleTheNearestBin)
{
    auto engine = engineAt (44100.0);
    for (int k = 0; k < engine->numBins; ++k)
    {
        // Each ramp value names its bin, so a published -904 can only come from bin 904. The
        // spectrum ramp starts at 100 dB to stay above the initial zeros, where the slow fall
        // plays no part.
        engine->cutDb[(size_t) k] = -(float) k;
        engine->spectrumDb[(size_t) k] = 100.0f + (float) k;
    }
    engine->updateDisplay();
    EXPECT_FLOAT_EQ (engine->displayCut[0].load(), -1.0f);
    EXPECT_FLOAT_EQ (engine->displayCut[127].load(), -904.0f);

    // 20 * 1000^(64.5 / 128) is about 649.8 Hz; divided by the bin width of 21.53 Hz this gives
    // 30.2, so bin 30.
    const float f64 = 20.0f * std::pow (1000.0f, 64.5f / 128.0f);
    const float bin64 = std::round (f64 / (44100.0f / 2048.0f));
    EXPECT_FLOAT_EQ (engine->displayCut[64].load(), -bin64);
    EXPECT_NEAR (engine->displaySpectrum[64].load(), 100.0f + bin64 - 20.0f * std::log10 (512.0f), 1e-3f);
}

// The cut curve is the cut as applied: each bin's depth at the mix of the hop.
TEST (DisplayFeed, CutCurveShowsTheCutAtTheCurrentMix)
{
    auto engine = engineAt (48000.0);
    for (int k = 0; k < engine->numBins; ++k)
        engine->cutDb[(size_t) k] = -0.02f * (float) k;
    for (const float mix : { 1.0f, 0.75f, 0.0f })
    {
        engine->cutMix = mix;
        engine->updateDisplay();
        for (int i = 0; i < kavofr::displayPoints; i += 16)
            EXPECT_EQ (engine->displayCut[(size_t) i].load(),
                       engine->cutDb[(size_t) engine->displayBins[(size_t) i]] * mix)
                << "point " << i << " at " << mix;
    }
    // At 48 kHz point 64 reads bin 28, cut by 0.56 dB. With cuts of zero the comparisons above
    // would hold whatever the mix did.
    EXPECT_LT (engine->cutDb[(size_t) engine->displayBins[64]], -0.5f) << "a cut that the mix scales";
}

TEST (BlockMeters, SilenceReadsMinus180AndAnEmptyBlockPublishesZeros)
{
    auto engine = engineAt (48000.0);
    EXPECT_EQ (engine->inputPeakDb.load(), -120.0f) << "before the first block";

    float left[256] {}, right[256] {};
    float* channels[2] = { left, right };
    engine->process (channels, 256);
    EXPECT_FLOAT_EQ (engine->inputPeakDb.load(), -180.0f);
    EXPECT_FLOAT_EQ (engine->outputPeakDb.load(), -180.0f);
    EXPECT_FLOAT_EQ (engine->limitReductionDb.load(), 0.0f);

    left[10] = 0.5f;
    engine->process (channels, 256);
    EXPECT_NEAR (engine->inputPeakDb.load(), -6.02f, 0.01f);

    // The reading of -6.02 dB must not linger: a block of no samples publishes the values of
    // silence.
    engine->process (channels, 0);
    EXPECT_FLOAT_EQ (engine->inputPeakDb.load(), -180.0f);
    EXPECT_FLOAT_EQ (engine->outputPeakDb.load(), -180.0f);
    EXPECT_FLOAT_EQ (engine->limitReductionDb.load(), 0.0f);
}

} // namespace
