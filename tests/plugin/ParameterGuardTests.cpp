// The engine's list of continuous settings (Params.h) against the parameter table: a float
// parameter the list misses would pass a NaN from the host straight into the engine.
#include "Engine.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>

namespace
{

TEST (ParameterGuard, EveryFloatParameterIsHeldAtItsLastFiniteValue)
{
    int floats = 0;
    for (const auto& row : kavo::parameterTable())
    {
        if (row.value == nullptr)
            continue;
        ++floats;
        const auto* setting = std::find_if (std::begin (kavofr::floatSettings), std::end (kavofr::floatSettings),
                                            [&] (const auto& s) { return std::string (s.id) == row.id; });
        ASSERT_NE (setting, std::end (kavofr::floatSettings)) << row.id << " is not in floatSettings";
        EXPECT_EQ (setting->field, row.value) << row.id << " names another field there";

        for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            kavofr::Engine engine;
            kavofr::Params good;
            good.*row.value = 0.25f * row.min + 0.75f * row.max; // not the record's default
            engine.params = good;
            engine.holdFiniteSettings();
            engine.params.*row.value = bad;
            engine.holdFiniteSettings();
            EXPECT_EQ (engine.params.*row.value, good.*row.value) << row.id << " let " << bad << " through";
        }
    }
    EXPECT_GE (floats, 20) << "the table's float rows";
}

} // namespace
