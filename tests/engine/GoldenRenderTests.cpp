// The sound kept: the demo and a harmonic clip rendered through the engine in both
// modes, with both detectors, at the plug-in's defaults and at a heavy setting, against
// the expectations in golden-renders.txt (the same bits on the reference platform, the
// same levels within a tolerance elsewhere; KAVO_BLESS_GOLDEN=1 rewrites them instead).
#include "GoldenRenders.h"

#include <gtest/gtest.h>

namespace
{

using testgolden::Case;

class GoldenRender : public ::testing::TestWithParam<Case>
{
};

TEST_P (GoldenRender, MatchesTheBlessedRender)
{
    testgolden::expectBlessed (testgolden::caseName (GetParam()), testgolden::render (GetParam()));
}

// The two forms promise the same bits; the kept ones are checked in the form the CPU takes.
TEST_P (GoldenRender, BaselineFormRendersTheSameBitsAsTheWideForm)
{
    if (! kavofr::cpuHasWideVectors())
        GTEST_SKIP() << "this CPU runs the baseline form only";
    const auto wide = testgolden::render (GetParam());
    const auto baseline = testgolden::render (GetParam(), { .baselineForm = true });
    ASSERT_EQ (wide.left.size(), baseline.left.size());
    size_t firstDifference = wide.left.size();
    for (size_t i = 0; i < wide.left.size() && firstDifference == wide.left.size(); ++i)
        if (wide.left[i] != baseline.left[i] || wide.right[i] != baseline.right[i])
            firstDifference = i;
    EXPECT_EQ (firstDifference, wide.left.size()) << "the forms part at sample " << firstDifference;
}

INSTANTIATE_TEST_SUITE_P (Cases, GoldenRender, ::testing::ValuesIn (testgolden::allCases()),
                          [] (const auto& info) { return testgolden::caseName (info.param); });

} // namespace
