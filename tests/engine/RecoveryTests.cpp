// Recovery from non-finite settings and from states that have gone non-finite.
#include "Signals.h"
#include "CaseNames.h"
#include "EngineSetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{

using testengine::processMono;

constexpr double rate = 48000.0;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// One NaN or infinity is enough to fail. The tests assert this before they measure levels, since a
// NaN would make those results meaningless.
bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

struct BadSettingCase
{
    kavofr::FloatSetting setting;
    float value;
    bool lowLatency;
};

// Test names may hold only letters, digits and underscores, so the value is spelled out. NaN has
// to be tested first: it is not greater than 0 and would otherwise be named MinusInf.
std::string caseName (const ::testing::TestParamInfo<BadSettingCase>& info)
{
    const float v = info.param.value;
    const std::string value = std::isnan (v) ? "Nan" : v > 0 ? "PlusInf" : "MinusInf";
    return std::string (info.param.setting.id) + value + testnames::latencyName (info.param.lowLatency);
}

// Gives six cases per setting, three values in two modes. A setting added to floatSettings is
// covered without a change here.
std::vector<BadSettingCase> badSettingCases()
{
    std::vector<BadSettingCase> cases;
    for (const auto& setting : kavofr::floatSettings)
        for (float value : { nan, inf, -inf })
            for (bool lowLatency : { true, false })
                cases.push_back ({ setting, value, lowLatency });
    return cases;
}

class NonFiniteSetting : public ::testing::TestWithParam<BadSettingCase>
{
};

// The engine keeps the last good value of a setting that is not a finite number:
// its output is the same, sample for sample, as an engine that never saw it.
TEST_P (NonFiniteSetting, LeavesTheOutputAsTheLastGoodValueMakesIt)
{
    const auto& c = GetParam();
    auto p = testengine::busyParams (c.lowLatency);
    p.useProfile = false;
    auto reference = testengine::preparedEngine (rate, p);
    auto engine = testengine::preparedEngine (rate, p);

    // Both engines hear the same first 4096 samples with good settings, which gives them the same
    // history and a last good value to fall back on. Only then does one of them get the bad value.
    const auto signal = testsignals::noiseWithResonance ((int) rate / 2, (float) rate, 1500.0f, 18.0f, 20.0f, 0.1f, 3);
    const std::vector<float> lead (signal.begin(), signal.begin() + 4096);
    const std::vector<float> rest (signal.begin() + 4096, signal.end());
    processMono (*reference, lead);
    processMono (*engine, lead);

    // The field is a pointer to a member of Params, so one test body can write to any float
    // setting. The value goes straight into params and is met by the next process call.
    engine->params.*c.setting.field = c.value;
    const auto expected = processMono (*reference, rest);
    const auto out = processMono (*engine, rest);
    ASSERT_TRUE (allFinite (out));
    // The comparison is exact, so even a short glide towards another value would fail.
    EXPECT_EQ (out, expected);
    // Two silent engines would also be equal, so the last tenth of a second has to carry sound.
    EXPECT_GT (testengine::rmsDb (out, out.size() - 4800, out.size()), -40.0);
}

INSTANTIATE_TEST_SUITE_P (EverySetting, NonFiniteSetting, ::testing::ValuesIn (badSettingCases()), caseName);

// At the first preparation there is no earlier good value, so the default from Params has to take
// its place. The output must then equal that of an engine prepared with untouched defaults.
TEST (NonFiniteSettingAtPreparation, FallsBackToTheDefault)
{
    kavofr::Params p;
    p.sharpness = nan;
    p.output = inf;
    auto engine = testengine::preparedEngine (rate, p);
    auto reference = testengine::preparedEngine (rate, kavofr::Params {});
    const auto signal = testsignals::noiseWithResonance ((int) rate / 4, (float) rate, 900.0f, 18.0f, 20.0f, 0.1f, 5);
    EXPECT_EQ (processMono (*engine, signal), processMono (*reference, signal));
}

//==============================================================================
// A stage whose state has gone non-finite, however that came about, starts again from silence.
struct PoisonCase
{
    // Serves as part of the test name and as the failure message, so it must be unique and hold
    // only letters, digits and underscores.
    const char* stage;
    // Writes the bad value straight into a prepared engine, between two process calls.
    std::function<void (kavofr::Engine&)> poison;
};

// Each entry spoils a single value of one stage, so a failure points to the stage that did not
// recover. A new recursive state in the engine needs an entry here to be covered.
const PoisonCase poisonCases[] = {
    { "NoiseCrossover", [] (kavofr::Engine& e) { e.crossover[3].s1[0] = nan; } },
    { "NoiseEnvelope", [] (kavofr::Engine& e) { e.bandEnvelope[2] = inf; } },
    { "NoiseGain", [] (kavofr::Engine& e) { e.bandGain[4] = nan; } },
    { "InputGain", [] (kavofr::Engine& e) { e.smoothedInputGain = nan; } },
    { "OutputGain", [] (kavofr::Engine& e) { e.smoothedOutputGain = inf; } },
    { "InputRing", [] (kavofr::Engine& e) { e.inputRing[0][100] = inf; } },
    { "OutputAccumulator", [] (kavofr::Engine& e) { e.outputAccum[0][700] = nan; } },
    { "CutCurve", [] (kavofr::Engine& e) { e.cutDb[200] = nan; } },
    { "Bells",
      [] (kavofr::Engine& e) {
          // Marks the bell as active first, so that the NaN sits in a filter that is in use.
          e.bells[0].active = 1;
          e.bells[0].s1[0] = nan;
      } },
    { "LowShelf", [] (kavofr::Engine& e) { e.lowShelf.s2[0] = inf; } },
    { "PresencePeak", [] (kavofr::Engine& e) { e.presencePeak.s1[0] = nan; } },
    { "AirShelf", [] (kavofr::Engine& e) { e.airShelf.s1[0] = nan; } },
    { "GlueEnvelope", [] (kavofr::Engine& e) { e.glueEnvelope = nan; } },
    { "GlueMeanSquare", [] (kavofr::Engine& e) { e.glueMeanSquare = inf; } },
    { "GlueMakeUp", [] (kavofr::Engine& e) { e.glueAverageReduction = nan; } },
    { "LimiterGain", [] (kavofr::Engine& e) { e.limiterGain = nan; } },
    { "InputMeanSquare", [] (kavofr::Engine& e) { e.inputMeanSquare = inf; } },
    { "OutputMeanSquare", [] (kavofr::Engine& e) { e.outputMeanSquare = nan; } },
    { "LevelMatchGain", [] (kavofr::Engine& e) { e.levelMatchGain = nan; } },
    { "BypassMix", [] (kavofr::Engine& e) { e.bypassMix = nan; } },
};

class PoisonedStage : public ::testing::TestWithParam<std::tuple<PoisonCase, bool>>
{
};

// Noise runs first so that the stages hold real signal when one is spoiled. The output must be
// finite from the first sample after that, but it gets a tenth of a second to become audible.
TEST_P (PoisonedStage, ResetsAndTheOutputIsAudibleWithinATenthOfASecond)
{
    const auto& [c, lowLatency] = GetParam();
    auto engine = testengine::preparedEngine (rate, testengine::busyParams (lowLatency));
    processMono (*engine, testsignals::whiteNoise (8192, 0.1f, 11));

    c.poison (*engine);
    const auto out = processMono (*engine, testsignals::whiteNoise ((int) rate / 2, 0.1f, 12));
    ASSERT_TRUE (allFinite (out));
    // 4800 samples, which leaves room for the full-quality latency of 2120. The level is measured
    // over the next 2400 samples and again at the very end, so a stage that recovers and then
    // fades is caught as well.
    const size_t tenth = (size_t) rate / 10;
    EXPECT_GT (testengine::rmsDb (out, tenth, tenth + 2400), -40.0) << c.stage;
    EXPECT_GT (testengine::rmsDb (out, out.size() - 2400, out.size()), -40.0) << c.stage;
}

// Pairs each of the 20 stages with both modes, which gives 40 tests.
INSTANTIATE_TEST_SUITE_P (EveryStage, PoisonedStage,
                          ::testing::Combine (::testing::ValuesIn (poisonCases), ::testing::Bool()),
                          [] (const auto& info) {
                              return std::string (std::get<0> (info.param).stage)
                                     + testnames::latencyName (std::get<1> (info.param));
                          });

//==============================================================================
// Finite input so large that its squares overflow leaves nothing behind once it stops.
struct HugeInputCase
{
    const char* name;
    // Finite, but its square is not: a float ends near 3.4e38, so any level above about 1.8e19
    // overflows when squared.
    float level;
    int samples;
};

class HugeInput : public ::testing::TestWithParam<std::tuple<HugeInputCase, bool>>
{
};

// The huge input passes a finiteness check on the samples, so the damage can arise later, in
// squares and sums. Ordinary noise before and after it shows that the engine worked and works
// again.
TEST_P (HugeInput, OutputIsAudibleAgainWithinATenthOfASecondAfterIt)
{
    const auto& [c, lowLatency] = GetParam();
    auto engine = testengine::preparedEngine (rate, testengine::busyParams (lowLatency));
    processMono (*engine, testsignals::whiteNoise (4096, 0.1f, 21));

    processMono (*engine, std::vector<float> ((size_t) c.samples, c.level));
    const auto out = processMono (*engine, testsignals::whiteNoise ((int) rate, 0.1f, 22));
    ASSERT_TRUE (allFinite (out));
    const size_t tenth = (size_t) rate / 10;
    EXPECT_GT (testengine::rmsDb (out, tenth, tenth + 2400), -40.0);
    EXPECT_GT (testengine::rmsDb (out, out.size() - 2400, out.size()), -40.0);
    // A running mean that has become infinite stays so, however small the samples that follow, and
    // the output alone might not reveal it.
    EXPECT_TRUE (std::isfinite (engine->inputMeanSquare) && std::isfinite (engine->levelMatchGain));
}

// The three cases differ in length as well as level: 240000 samples that fill each stage, a single
// spike, and a short burst at the largest float.
INSTANTIATE_TEST_SUITE_P (
    Levels, HugeInput,
    ::testing::Combine (::testing::Values (HugeInputCase { "Constant3e38ForFiveSeconds", 3e38f, 5 * 48000 },
                                           HugeInputCase { "Single1e30Sample", 1e30f, 1 },
                                           HugeInputCase { "MaxFloatBurst", std::numeric_limits<float>::max(), 700 }),
                        ::testing::Bool()),
    [] (const auto& info) {
        return std::string (std::get<0> (info.param).name) + testnames::latencyName (std::get<1> (info.param));
    });

//==============================================================================
class LevelMatchOff : public ::testing::TestWithParam<double>
{
};

// Above 1 the comparison gain would lift the output past the ceiling for good.
TEST_P (LevelMatchOff, ComparisonGainSettlesExactlyOnOne)
{
    const double sr = GetParam();
    auto p = testengine::neutralParams();
    p.levelMatch = true;
    // A chain at -12 dB makes the match gain rise to its limit of +6 dB, so it later has to come
    // down to 1 from above.
    p.output = -12.0f;
    auto engine = testengine::preparedEngine (sr, p);
    processMono (*engine, testsignals::whiteNoise ((int) sr, 0.3f, 31));
    // Without this the final check would also pass for a gain that had never left 1.
    ASSERT_GT (engine->levelMatchGain, 1.5f);

    engine->params.levelMatch = false;
    processMono (*engine, testsignals::whiteNoise ((int) sr * 3, 0.3f, 32));
    // Compared exactly on purpose: a tolerance would accept a gain stuck slightly above 1.
    EXPECT_EQ (engine->levelMatchGain, 1.0f);
}

// The rate is cast to int for the name, since to_string of a double would add a decimal point,
// which test names do not allow.
INSTANTIATE_TEST_SUITE_P (Rates, LevelMatchOff, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0, 384000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param) + "Hz"; });

} // namespace
