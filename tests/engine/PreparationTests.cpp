/*
 * Checks what Engine::prepare derives from the sample rate and channel count, and what process
 * does before and after it. Sizes, latency and the per-bin profile are read straight from the
 * engine's members. Preparing again at another rate must rebuild them, while a mode change takes
 * effect in the next process call without a new prepare.
 */
#include "CaseNames.h"
#include "Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

struct RateCase
{
    double sampleRate;
    int fftSize;
    int lookahead;
    int fullLatency;
};

void PrintTo (const RateCase& c, std::ostream* os) { *os << c.sampleRate << " Hz"; }

class PreparationAtRate : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (PreparationAtRate, FrameSizeLookaheadAndLatency)
{
    const auto expected = GetParam();
    auto engine = std::make_unique<kavofr::Engine>();
    engine->prepare (expected.sampleRate, 2);
    EXPECT_EQ (engine->fftSize, expected.fftSize);
    EXPECT_EQ (engine->hopSize, expected.fftSize / 4);
    EXPECT_EQ (engine->numBins, expected.fftSize / 2 + 1);
    EXPECT_EQ (engine->limiterLookahead, expected.lookahead);
    EXPECT_EQ (engine->fullLatency, expected.fullLatency);
    EXPECT_EQ (engine->reportedLatency.load(), 0) << "zero-latency mode is the default";
    // A ring needs one entry more than its delay, so that the sample from fullLatency steps ago is
    // still there when the newest is written.
    EXPECT_EQ ((int) engine->dryDelay[0].size(), expected.fullLatency + 1);
    EXPECT_EQ ((int) engine->fft.size(), expected.fftSize);
}

INSTANTIATE_TEST_SUITE_P (Rates, PreparationAtRate,
                          ::testing::Values (RateCase { 44100.0, 2048, 66, 2114 }, RateCase { 48000.0, 2048, 72, 2120 },
                                             RateCase { 50000.0, 2048, 75, 2123 },
                                             RateCase { 96000.0, 4096, 144, 4240 },
                                             RateCase { 100000.0, 4096, 150, 4246 },
                                             RateCase { 192000.0, 8192, 288, 8480 }),
                          testnames::Printed());

TEST (Preparation, ProcessBeforePrepareLeavesAudioUntouched)
{
    auto engine = std::make_unique<kavofr::Engine>();
    // The values above 1.0 would show any limiting or clipping of the unprepared engine.
    float left[4] = { 0.1f, -0.2f, 0.3f, 2.0f }, right[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
    float* channels[2] = { left, right };
    engine->process (channels, 4);
    EXPECT_FLOAT_EQ (left[3], 2.0f);
    EXPECT_FLOAT_EQ (right[2], 3.0f);
}

TEST (Preparation, FullQualityModeReportsFullLatencyAfterSwitch)
{
    auto engine = std::make_unique<kavofr::Engine>();
    engine->prepare (48000.0, 2);
    float left[64] {}, right[64] {};
    float* channels[2] = { left, right };

    engine->params.lowLatency = false;
    engine->process (channels, 64);
    EXPECT_EQ (engine->reportedLatency.load(), 2120);

    engine->params.lowLatency = true;
    engine->process (channels, 64);
    EXPECT_EQ (engine->reportedLatency.load(), 0);
}

TEST (Preparation, ProfileIsRemappedOntoBinsOfTheNewRate)
{
    auto engine = std::make_unique<kavofr::Engine>();
    // The ramp makes each value tell its band: band 10 holds 1.0 and the last band 25.5. It is set
    // before prepare, which maps it onto the bins.
    for (int b = 0; b < kavofr::profileBands; ++b)
        engine->profile[(size_t) b] = (float) b / 10.0f;
    engine->prepare (44100.0, 2);
    const auto binAt = [&] (float hz) { return (size_t) (hz * (float) engine->fftSize / engine->sampleRate); };
    EXPECT_EQ (engine->profileBinDb[0], 0.0f) << "below 20 Hz";
    EXPECT_FLOAT_EQ (engine->profileBinDb[(size_t) engine->numBins - 1], 25.5f) << "above 20 kHz holds the last band";

    engine->prepare (96000.0, 2);
    EXPECT_EQ ((int) engine->profileBinDb.size(), 2049);
    // The bin index is rounded down, so the expected value is taken at the bin's own frequency. At
    // 96 kHz, 1000 Hz falls in bin 42, which lies at 984.375 Hz.
    const size_t k = binAt (1000.0f);
    const float x = kavofr::bandPosition ((float) k * engine->sampleRate / (float) engine->fftSize);
    EXPECT_NEAR (engine->profileBinDb[k], x / 10.0f, 1e-3f) << "linear between band centres";
}

TEST (Preparation, MonoLayoutUsesOneChannel)
{
    auto engine = std::make_unique<kavofr::Engine>();
    engine->prepare (48000.0, 1);
    EXPECT_EQ (engine->numChannels, 1);
    float mono[256];
    for (int block = 0; block < 8; ++block)
    {
        // The phase runs on across blocks, so the sine has no jumps. Each block holds about two
        // periods, enough for the last one alone to show the peak.
        for (int i = 0; i < 256; ++i)
            mono[i] = 0.1f * std::sin (0.05f * (float) (256 * block + i));
        float* channels[2] = { mono, nullptr };
        engine->process (channels, 256); // must not touch the null second channel
    }
    EXPECT_EQ (engine->silencedNonFinite, 0) << "nothing non-finite reached the output guard";
    float peak = 0.0f;
    for (float s : mono)
        peak = std::max (peak, std::abs (s));
    EXPECT_GT (peak, 0.05f) << "the signal comes through";
}

} // namespace
