#include "CaseNames.h"
#include "Signals.h"
#include "EngineSetup.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using testengine::magnitudeDb;
using testengine::preparedEngine;

TEST (ToneStages, LiftZeroLeavesEqualiserAndDensityTransparent)
{
    kavofr::Params p;
    p.lift = 0.0f;
    p.lowTighten = -6.0f;
    p.presence = 6.0f;
    p.air = 6.0f;
    p.density = 1.0f;
    p.ceiling = 0.0f; // the limiter stays out of the way
    auto engine = preparedEngine (48000.0, p, 2);
    const auto left = testsignals::whiteNoise (4800, 0.5f, 3), right = testsignals::whiteNoise (4800, 0.5f, 4);
    auto outLeft = left, outRight = right;
    testengine::processStereo (*engine, outLeft, outRight, 100);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (outLeft[i], left[i]) << "sample " << i;
        ASSERT_EQ (outRight[i], right[i]) << "sample " << i;
    }
    EXPECT_EQ (engine->glueCurrentReductionDb, 0.0f);
}

enum class Filter
{
    lowShelf,
    presence,
    air
};

struct PlacementCase
{
    Filter filter;
    double sampleRate;
    float settingHz;
    double expectedHz;
};

void PrintTo (const PlacementCase& c, std::ostream* os)
{
    const char* names[] = { "low shelf", "presence", "air" };
    *os << names[(int) c.filter] << " " << c.settingHz << " Hz at " << c.sampleRate;
}

// A peak's centre is its maximum; a shelf's corner is where it has half its dB gain.
double centreFrequency (const kavofr::Biquad& f, bool isPeak, double gainDb, double sampleRate)
{
    const auto score = [&] (double hz) {
        const double db = magnitudeDb (f, hz, sampleRate);
        return isPeak ? db : -std::abs (db - gainDb / 2.0);
    };
    double best = 20.0;
    for (double hz = 20.0; hz < 0.5 * sampleRate; hz *= 1.0002)
        if (score (hz) > score (best))
            best = hz;
    return best;
}

class ToneEqPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P (ToneEqPlacement, FilterSitsAtItsLimitedFrequency)
{
    const auto c = GetParam();
    kavofr::Params p;
    p.lift = 1.0f;
    p.lowTighten = -6.0f;
    p.presence = 6.0f;
    p.air = 6.0f;
    p.lowFreq = c.filter == Filter::lowShelf ? c.settingHz : 160.0f;
    p.presenceHz = c.filter == Filter::presence ? c.settingHz : 3000.0f;
    auto engine = preparedEngine (c.sampleRate, p);

    const auto& f = c.filter == Filter::lowShelf ? engine->lowShelf
                    : c.filter == Filter::presence ? engine->presencePeak
                                                   : engine->airShelf;
    const double gainDb = c.filter == Filter::lowShelf ? -6.0 : 6.0;
    const double centre = centreFrequency (f, c.filter == Filter::presence, gainDb, c.sampleRate);
    EXPECT_NEAR (centre, c.expectedHz, 0.002 * c.expectedHz);
    if (c.filter == Filter::presence)
    {
        EXPECT_NEAR (magnitudeDb (f, c.expectedHz, c.sampleRate), gainDb, 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P (Limits, ToneEqPlacement,
                          ::testing::Values (PlacementCase { Filter::presence, 44100.0, 8000.0f, 8000.0 },
                                             PlacementCase { Filter::presence, 16000.0, 8000.0f, 7200.0 },
                                             PlacementCase { Filter::presence, 48000.0, 500.0f, 800.0 },
                                             PlacementCase { Filter::air, 44100.0, 0.0f, 10000.0 },
                                             PlacementCase { Filter::air, 22050.0, 0.0f, 9922.5 },
                                             PlacementCase { Filter::lowShelf, 48000.0, 1000.0f, 600.0 },
                                             PlacementCase { Filter::lowShelf, 48000.0, 10.0f, 30.0 }),
                          testnames::Printed());

TEST (ToneEqDesign, RedesignsOnlyOnChangeAndKeepsTheFilterState)
{
    kavofr::Params p;
    p.lift = 1.0f;
    auto engine = preparedEngine (48000.0, p);
    for (float s : testsignals::whiteNoise (256, 0.5f))
    {
        float x[2] = { s, 0.0f };
        engine->processToneEq (x);
    }
    const kavofr::Biquad before = engine->presencePeak;
    ASSERT_NE (before.s1[0], 0.0f);

    engine->presencePeak.b0 = 123.0f; // marks the coefficients: an unchanged setting must not redesign
    testengine::applySettings (*engine, p);
    EXPECT_EQ (engine->presencePeak.b0, 123.0f);

    p.presence = 1.0f;
    testengine::applySettings (*engine, p);
    EXPECT_NE (engine->presencePeak.b0, 123.0f);
    EXPECT_NE (engine->presencePeak.b0, before.b0);
    EXPECT_EQ (engine->presencePeak.s1[0], before.s1[0]);
    EXPECT_EQ (engine->presencePeak.s2[0], before.s2[0]);
}

} // namespace
