/*
 * Checks when a memo calls its function and when it hands back the kept value, by counting calls
 * inside the lambda it is given. Runs of single floats go through of(), which returns the value;
 * an array argument goes through update(), which reports whether the function was called and
 * leaves the result in the memo.
 */
#include "DspMath.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

// A run of arguments, and for each whether the memo must take its function again.
struct MemoCase
{
    std::string name;
    std::vector<float> arguments;
    // Entry i belongs to argument i, so both lists must have the same length.
    std::vector<bool> taken;
};

class MemoOfFloat : public ::testing::TestWithParam<MemoCase>
{
};

TEST_P (MemoOfFloat, TakesItsFunctionAgainExactlyWhereTheArgumentsBitsChange)
{
    const auto& c = GetParam();
    kavofr::Memo<float, float> memo;
    int calls = 0;
    for (size_t i = 0; i < c.arguments.size(); ++i)
    {
        const float x = c.arguments[i];
        const int before = calls;
        const float value = memo.of (x, [&] (float a) {
            ++calls;
            return 2.0f * a + 1.0f;
        });
        EXPECT_EQ (calls > before, c.taken[i]) << "argument " << i;
        // NaN is unequal even to itself, so for it the call count is the only check.
        if (! std::isnan (x))
        {
            EXPECT_EQ (value, 2.0f * x + 1.0f) << "argument " << i;
        }
    }
}

const float nan = std::numeric_limits<float>::quiet_NaN();

// Only the latest argument is remembered: in 3, 3, 4, 3 the last 3 is taken again. Comparing with
// == would fail the zero and NaN rows, since 0 == -0 though their bits differ, and NaN != NaN
// though the bits match.
INSTANTIATE_TEST_SUITE_P (
    Arguments, MemoOfFloat,
    ::testing::Values (MemoCase { "FirstCallTakesEvenTheDefaultArgument", { 0.0f, 0.0f }, { true, false } },
                       MemoCase {
                           "ChangedArgumentTakesItAgain", { 3.0f, 3.0f, 4.0f, 3.0f }, { true, false, true, true } },
                       MemoCase { "ZeroAndMinusZeroDiffer", { 0.0f, -0.0f, -0.0f, 0.0f }, { true, true, false, true } },
                       MemoCase { "OneSpacingApartDiffers", { 1.0f, std::nextafter (1.0f, 2.0f) }, { true, true } },
                       MemoCase { "TheSameNaNIsKept", { nan, nan, 1.0f }, { true, false, true } }),
    [] (const auto& info) { return info.param.name; });

TEST (MemoOfSeveralArguments, AnyOneArgumentsChangeTakesItAgain)
{
    kavofr::Memo<std::array<float, 3>, float> memo;
    int calls = 0;
    const auto sum = [&] (const std::array<float, 3>& a) {
        ++calls;
        return a[0] + a[1] + a[2];
    };
    EXPECT_TRUE (memo.update ({ 1.0f, 2.0f, 3.0f }, sum));
    EXPECT_FALSE (memo.update ({ 1.0f, 2.0f, 3.0f }, sum));
    EXPECT_TRUE (memo.update ({ 1.0f, 2.0f, 3.5f }, sum));
    EXPECT_EQ (memo.value, 6.5f);
    EXPECT_TRUE (memo.update ({ 1.5f, 2.0f, 3.5f }, sum));
    // Four updates, one of them with an unchanged argument, make three calls.
    EXPECT_EQ (calls, 3);

    memo = {}; // forgotten: the next update takes it whatever the argument
    EXPECT_TRUE (memo.update ({ 1.5f, 2.0f, 3.5f }, sum));
    EXPECT_EQ (calls, 4);
}

} // namespace
