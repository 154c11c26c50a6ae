/*
 * Runs ten seconds of noise with periodic transients through the engine in place and checks two
 * things for each lift and density pair. The largest gain reduction must come close to its limit
 * without passing it, and the RMS level after settling must stay within 1 dB of the input's.
 */
#include "CaseNames.h"
#include "Signals.h"
#include "EngineSetup.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

constexpr double rate = 48000.0;

// Steady noise with a 2 ms transient every 200 ms.
std::vector<float> steadyProgramme (int numSamples)
{
    auto x = testsignals::whiteNoise (numSamples, 1.0f, 5);
    // At 48 kHz, 9600 samples are 200 ms and 96 are 2 ms.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] *= i % 9600 < 96 ? 0.9f : 0.2f;
    return x;
}

struct DensityCase
{
    float lift;
    float density;
    float maxReductionDb;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in DensityCase's namespace.
void PrintTo (const DensityCase& c, std::ostream* os) { *os << "lift " << c.lift << " density " << c.density; }

class Density : public ::testing::TestWithParam<DensityCase>
{
};

TEST_P (Density, ReductionStopsAtItsLimitAndTheLongTermLevelHolds)
{
    const auto c = GetParam();
    // Only density acts: no input gain, no cut, a flat equaliser, no limiting.
    kavofr::Params p;
    p.lift = c.lift;
    p.density = c.density;
    p.gain = 0.0f;
    p.resDepth = 0.0f;
    p.lowTighten = p.presence = p.air = 0.0f;
    p.ceiling = 0.0f;
    auto engine = testengine::preparedEngine (rate, p);

    const auto input = steadyProgramme ((int) (10 * rate));
    auto output = input;
    float largestReduction = 0.0f;
    // One sample per call lets the reduction be read after every sample, so no short peak is
    // missed.
    for (auto& s : output)
    {
        float* channels[2] = { &s, nullptr };
        engine->process (channels, 1);
        largestReduction = std::max (largestReduction, engine->glueCurrentReductionDb);
    }
    EXPECT_LE (largestReduction, c.maxReductionDb);
    // With a limit of 8 dB the peak must lie in (7.5, 8]; without this lower bound, an engine that
    // never reduced would pass.
    EXPECT_GT (largestReduction, c.maxReductionDb - 0.5f) << "the transients reach the limit";

    // Skips 144000 samples, exactly 15 transient periods, leaving 35 whole ones to measure.
    const size_t settled = (size_t) (3 * rate);
    const double inputDb = testengine::rmsDb (input, settled, input.size());
    EXPECT_NEAR (testengine::rmsDb (output, settled, output.size()), inputDb, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Amounts, Density,
                          ::testing::Values (DensityCase { 1.0f, 1.0f, 8.0f }, DensityCase { 1.0f, 0.5f, 5.0f },
                                             DensityCase { 0.5f, 1.0f, 5.0f }),
                          testnames::Printed());

} // namespace
