/*
 * Sweeps fast math functions over a range, measures each result's error in float spacings against
 * a double-precision reference, and holds the worst one to a bound set per function. The sweeps
 * cover finite arguments only, so a separate test pins the outcomes for infinities, NaN and signed
 * zero.
 */
#include "LoopMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{

// Error of a float result in float spacings at the exact (double) value.
double spacingsOff (float result, double exact)
{
    const float rounded = (float) exact;
    // The step goes upwards from the magnitude, so both signs measure alike. At an exact 1.0 a
    // spacing is 2^-23, and a result of 1 + 2^-22 counts as 2.
    const double spacing =
        (double) std::nextafter (std::abs (rounded), std::numeric_limits<float>::infinity()) - std::abs (rounded);
    return std::abs ((double) result - exact) / std::max (spacing, (double) std::numeric_limits<float>::denorm_min());
}

struct FunctionCase
{
    std::string name;
    std::function<float (float)> approximation;
    std::function<double (double)> exact;
    double from, to;
    bool geometric; // steps by a factor rather than by an amount
    double maxSpacings;
};

class LoopMath : public ::testing::TestWithParam<FunctionCase>
{
};

TEST_P (LoopMath, StaysWithinAFewFloatSpacingsOfTheStandardFunction)
{
    const auto& c = GetParam();
    double worst = 0.0, worstAt = 0.0;
    // A factor cannot move away from zero, so a geometric sweep needs a positive start; 1e-20 to
    // 1e20 takes about 5.3 million steps. An even sweep takes about 3.2 million, whatever its
    // width.
    for (double v = c.from; v < c.to; v = c.geometric ? v * 1.0000173 : v + (c.to - c.from) * 3.1e-7)
    {
        // Both functions get the argument already rounded to float, so the rounding of v does not
        // count as an error of the approximation.
        const float x = (float) v;
        const double off = spacingsOff (c.approximation (x), c.exact ((double) x));
        if (off > worst)
            worst = off, worstAt = x;
    }
    EXPECT_LE (worst, c.maxSpacings) << "at " << worstAt;
}

INSTANTIATE_TEST_SUITE_P (
    Functions, LoopMath,
    ::testing::Values (FunctionCase { "log10", kavofr::loopmath::log10Positive,
                                      [] (double x) { return std::log10 (x); }, 1e-20, 1e20, true, 4.0 },
                       FunctionCase { "exp2", kavofr::loopmath::exp2Finite, [] (double z) { return std::exp2 (z); },
                                      -120.0, 120.0, false, 4.0 },
                       FunctionCase { "fromDb", kavofr::loopmath::fromDb,
                                      [] (double db) { return std::pow (10.0, db / 20.0); }, -40.0, 40.0, false, 4.0 },
                       FunctionCase { "tanh", kavofr::loopmath::tanh, [] (double z) { return std::tanh (z); }, -20.0,
                                      20.0, false, 3.0 }),
    [] (const auto& info) { return info.param.name; });

TEST (LoopMathEdges, NonFiniteArgumentsGiveTheStandardOutcome)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE (std::isnan (kavofr::loopmath::log10Positive (nan)));
    EXPECT_EQ (kavofr::loopmath::log10Positive (inf), inf);
    EXPECT_TRUE (std::isnan (kavofr::loopmath::fromDb (nan)));
    EXPECT_EQ (kavofr::loopmath::fromDb (-inf), 0.0f);
    EXPECT_EQ (kavofr::loopmath::fromDb (inf), inf);
    EXPECT_TRUE (std::isnan (kavofr::loopmath::tanh (nan)));
    EXPECT_EQ (kavofr::loopmath::tanh (inf), 1.0f);
    EXPECT_EQ (kavofr::loopmath::tanh (-inf), -1.0f);
    EXPECT_EQ (kavofr::loopmath::tanh (0.0f), 0.0f);
    // -0.0f compares equal to 0.0f, so only the sign bit shows that the sign survives.
    EXPECT_TRUE (std::signbit (kavofr::loopmath::tanh (-0.0f)));
}

} // namespace
