// The host's own bypass (processBlockBypassed): the same latency-compensated, click-free
// fade as the `bypass` parameter, in both modes, with the parameter left alone.
#include "CaseNames.h"
#include "PluginProcessor.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void setPlain (SednaProcessor& processor, const char* id, float value)
{
    auto* p = processor.apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

float plain (SednaProcessor& processor, const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

// How each block reaches the processor: through the host's bypass or through processBlock,
// with the `bypass` parameter as given.
struct BlockRoute
{
    bool hostBypass = false;
    bool parameterBypass = false;
    bool otherMode = false;   // the block runs in the other mode than the one the run starts in
    bool toggleLearn = false; // LEARN is pressed before the block
};

using Route = std::vector<BlockRoute>;

struct Played
{
    std::vector<float> out;        // the first output channel
    std::vector<bool> hostFlag;    // hostBypassed after each block
    bool parameterTouched = false; // the `bypass` parameter ever differed from the route's
};

// Runs a stereo signal (both channels the same) through a processor prepared in the given
// mode, block by block as `route` says.
Played run (SednaProcessor& processor, const std::vector<float>& in, bool lowLatency, const Route& route)
{
    setPlain (processor, "lowLatency", lowLatency ? 1.0f : 0.0f);
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    Played played;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (size_t b = 0; b < route.size(); ++b)
    {
        const float parameter = route[b].parameterBypass ? 1.0f : 0.0f;
        setPlain (processor, "bypass", parameter);
        setPlain (processor, "lowLatency", lowLatency != route[b].otherMode ? 1.0f : 0.0f);
        if (route[b].toggleLearn)
            processor.toggleLearn();
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, in.data() + b * blockSize, blockSize);
        if (route[b].hostBypass)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        played.out.insert (played.out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        played.hostFlag.push_back (processor.hostBypassed.load());
        played.parameterTouched |= plain (processor, "bypass") != parameter;
    }
    return played;
}

// `blocks` blocks, switched at block `from` (until `to`) by the host or by the parameter.
Route switched (size_t blocks, size_t from, size_t to, bool byHost)
{
    Route route (blocks);
    for (size_t b = from; b < std::min (to, blocks); ++b)
        (byHost ? route[b].hostBypass : route[b].parameterBypass) = true;
    return route;
}

class HostBypass : public ::testing::TestWithParam<bool>
{
};

// Engaged and released by the host, the output is the parameter's own fade to the delayed
// input and back, sample for sample.
TEST_P (HostBypass, FadesExactlyAsTheBypassParameterAndLeavesItOff)
{
    const auto in = testsignals::noiseWithResonance (120 * blockSize, (float) rate, 2000.0f, 12.0f, 8.0f, 0.2f, 5);
    SednaProcessor byParameter, byHost;
    const auto expected = run (byParameter, in, GetParam(), switched (120, 40, 80, false));
    const auto hostRoute = switched (120, 40, 80, true);
    const auto played = run (byHost, in, GetParam(), hostRoute);

    ASSERT_EQ (played.out.size(), expected.out.size());
    size_t differing = 0;
    for (size_t i = 0; i < played.out.size(); ++i)
        differing += played.out[i] != expected.out[i] ? 1 : 0;
    EXPECT_EQ (differing, 0u);
    EXPECT_FALSE (played.parameterTouched) << "the host's bypass never sets the parameter";
    for (size_t b = 0; b < hostRoute.size(); ++b)
        EXPECT_EQ (played.hostFlag[b], hostRoute[b].hostBypass) << "block " << b;
}

// While the host holds the bypass, the output is the input delayed by the latency the
// processor reports, and that latency stays reported.
TEST_P (HostBypass, OutputIsTheInputDelayedByTheReportedLatency)
{
    const auto in = testsignals::noiseWithResonance (100 * blockSize, (float) rate, 2000.0f, 12.0f, 8.0f, 0.2f, 6);
    SednaProcessor processor;
    const auto out = run (processor, in, GetParam(), switched (100, 20, 100, true)).out;
    const int latency = processor.getLatencySamples();
    EXPECT_EQ (latency, GetParam() ? 0 : 2120);

    const size_t settled = 20 * blockSize + (size_t) (0.02 * rate) + 1;
    float worst = 0.0f;
    for (size_t i = settled; i < out.size(); ++i)
        worst = std::max (worst, std::abs (out[i] - in[i - (size_t) latency]));
    EXPECT_LT (worst, 1e-6f);

    float processedDifference = 0.0f;
    for (size_t i = 10 * blockSize; i < 20 * blockSize; ++i)
        processedDifference = std::max (processedDifference, std::abs (out[i] - in[i - (size_t) latency]));
    EXPECT_GT (processedDifference, 1e-3f) << "before the host's bypass the output is processed";
}

// A sine, processed and then delayed dry: across either switch no sample steps further than
// the processed or the dry sine does on its own.
TEST_P (HostBypass, EngagingAndReleasingMakesNoClick)
{
    const auto in = testsignals::sine (120 * blockSize, 440.0f, (float) rate, 0.5f);
    SednaProcessor processor;
    const auto out = run (processor, in, GetParam(), switched (120, 40, 80, true)).out;
    const float steady = std::max (testsignals::largestStep (out, 20 * blockSize, 38 * blockSize),
                                   testsignals::largestStep (out, 60 * blockSize, 78 * blockSize));
    const float around = std::max (testsignals::largestStep (out, 38 * blockSize, 44 * blockSize),
                                   testsignals::largestStep (out, 78 * blockSize, 84 * blockSize));
    EXPECT_LT (around, 1.1f * steady);
    EXPECT_GT (steady, 0.5f * testsignals::largestStep (in, 0, in.size())) << "the output carries the sine";
}

// The host's bypass joins the parameter's: either holds the output dry, and releasing one
// leaves it dry while the other holds.
TEST_P (HostBypass, ParameterStillBypassesAfterTheHostReleases)
{
    const auto in = testsignals::noiseWithResonance (100 * blockSize, (float) rate, 2000.0f, 12.0f, 8.0f, 0.2f, 7);
    Route route (100);
    for (size_t b = 20; b < 100; ++b)
        route[b].parameterBypass = true;
    for (size_t b = 20; b < 50; ++b)
        route[b].hostBypass = true;
    SednaProcessor processor;
    const auto played = run (processor, in, GetParam(), route);
    const auto& out = played.out;
    const auto latency = (size_t) processor.getLatencySamples();

    float worst = 0.0f;
    for (size_t i = 20 * blockSize + (size_t) (0.02 * rate) + 1; i < out.size(); ++i)
        worst = std::max (worst, std::abs (out[i] - in[i - latency]));
    EXPECT_LT (worst, 1e-6f);
    EXPECT_FALSE (played.hostFlag.back());
    EXPECT_FALSE (played.parameterTouched);
}

// The host switching its bypass every block, then every third block: the same fades as the
// parameter switched so, sample for sample, and no step beyond the sine's own.
TEST_P (HostBypass, RapidTogglesFadeAsTheParameterDoesWithoutClicks)
{
    const auto in = testsignals::sine (120 * blockSize, 440.0f, (float) rate, 0.5f);
    Route byHost (120), byParameter (120);
    for (size_t b = 40; b < 80; ++b)
    {
        const bool on = b < 60 ? b % 2 == 0 : b % 3 == 0;
        byHost[b].hostBypass = byParameter[b].parameterBypass = on;
    }
    SednaProcessor hostSwitched, parameterSwitched;
    const auto played = run (hostSwitched, in, GetParam(), byHost);
    const auto expected = run (parameterSwitched, in, GetParam(), byParameter);
    EXPECT_EQ (played.out, expected.out);
    EXPECT_FALSE (played.parameterTouched);

    const float steady = testsignals::largestStep (played.out, 20 * blockSize, 38 * blockSize);
    EXPECT_LT (testsignals::largestStep (played.out, 38 * blockSize, 84 * blockSize), 1.1f * steady);
    EXPECT_EQ (hostSwitched.getLatencySamples(), GetParam() ? 0 : 2120);
}

// LEARN goes on while the host holds its bypass, as the analysis runs in every state: a pass
// mostly under the host's bypass learns the profile a pass without it learns.
TEST_P (HostBypass, LearnPassUnderTheHostsBypassLearnsTheSameProfile)
{
    const auto in = testsignals::noiseWithResonance (220 * blockSize, (float) rate, 1500.0f, 15.0f, 10.0f, 0.3f, 8);
    const auto learn = [&] (Route route) {
        route[10].toggleLearn = route[200].toggleLearn = true; // the pass, stopped 20 blocks before the end
        SednaProcessor processor;
        run (processor, in, GetParam(), route);
        EXPECT_FALSE (processor.engine.learnRunning.load());
        EXPECT_TRUE (processor.takeLearnNotice()) << "the pass finished with a profile";
        return processor.readProfile();
    };
    const auto plain = learn (Route (220));
    const auto underHost = learn (switched (220, 20, 190, true));
    EXPECT_EQ (underHost, plain);
    EXPECT_NE (plain, kavofr::Profile {}) << "the resonance was learnt";
}

// A mode switch while the host holds its bypass: the new latency is reported at once, and
// once the dry line has filled the output is the input delayed by exactly that latency.
TEST_P (HostBypass, ModeSwitchWhileHostBypassedReportsAndKeepsTheNewLatency)
{
    const auto in = testsignals::noiseWithResonance (120 * blockSize, (float) rate, 2000.0f, 12.0f, 8.0f, 0.2f, 9);
    auto route = switched (120, 20, 120, true);
    for (size_t b = 50; b < route.size(); ++b)
        route[b].otherMode = true;
    SednaProcessor processor;
    const auto out = run (processor, in, GetParam(), route).out;
    const int latency = processor.getLatencySamples();
    EXPECT_EQ (latency, GetParam() ? 2120 : 0) << "the other mode's latency";

    const size_t settled = 50 * blockSize + 2 * 2120 + (size_t) (0.02 * rate);
    float worst = 0.0f;
    for (size_t i = settled; i < out.size(); ++i)
        worst = std::max (worst, std::abs (out[i] - in[i - (size_t) latency]));
    EXPECT_LT (worst, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Modes, HostBypass, ::testing::Values (true, false),
                          [] (const auto& info) { return testnames::latencyName (info.param); });

} // namespace
