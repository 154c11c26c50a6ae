// Every parameter driven to values no control can give it, through a state block and through
// its parameter object, in both modes: the output stays finite, and once the defaults are
// back it is audible again within a tenth of a second.
#include "ExpectedAssertions.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{

// At 48 kHz a block of 480 samples is 10 ms, so the 0.05, 0.1 and 0.15 s used below are 5, 10 and
// 15 whole blocks.
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

enum class Route
{
    stateBlock,
    parameterObject
};

struct AbuseCase
{
    int parameterIndex;
    Route route;
};

// The reference points into the processor's own parameter list, so it must not outlive the
// processor.
juce::RangedAudioParameter& parameterAt (SednaProcessor& processor, int index)
{
    return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
}

int parameterCount()
{
    SednaProcessor processor;
    return processor.getParameters().size();
}

// Two neighbouring cases per parameter, one for each route. The list is built from a live
// processor, so a parameter added later is covered without touching the tests.
std::vector<AbuseCase> abuseCases()
{
    std::vector<AbuseCase> cases;
    for (int i = 0, n = parameterCount(); i < n; ++i)
        for (auto route : { Route::stateBlock, Route::parameterObject })
            cases.push_back ({ i, route });
    return cases;
}

// Named after the parameter's ID and not its index, so inserting a parameter does not rename the
// other cases; "speed" gives speedThroughAStateBlock. GoogleTest wants unique names of letters,
// digits and underscores, and the IDs have to fit that.
std::string caseName (const ::testing::TestParamInfo<AbuseCase>& info)
{
    SednaProcessor processor;
    return parameterAt (processor, info.param.parameterIndex).paramID.toStdString()
           + (info.param.route == Route::stateBlock ? "ThroughAStateBlock" : "ThroughItsParameterObject");
}

// Runs `seconds` of a two-channel sine through the processor; the peak of the part from
// `measureFrom` seconds on, or NaN when any output sample is not finite.
float run (SednaProcessor& processor, double seconds, double measureFrom, int& phase)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    // Rounded rather than truncated, so a product that lands just under a whole number does not
    // cost a block.
    const int blocks = (int) std::lround (seconds * rate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        // The phase moves once per sample, not per channel, and belongs to the caller: both
        // channels get the same sine, and it goes on without a jump from one call to the next.
        // 0.0576 radians a sample is about 440 Hz.
        for (int i = 0; i < blockSize; ++i, ++phase)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.25f * std::sin (0.0576f * (float) phase));
        processor.processBlock (buffer, midi);
        // Checked sample by sample because std::max (peak, NaN) returns the old peak and would
        // hide the fault.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return std::numeric_limits<float>::quiet_NaN();
        // Whole blocks count from their start: with measureFrom at 0.1 the first one measured is b
        // = 10, as 10 * 480 = 4800.
        if ((double) (b * blockSize) >= measureFrom * rate)
            peak = std::max (peak, buffer.getMagnitude (0, blockSize));
    }
    return peak;
}

// Takes the processor's present state, unpacks its XML, replaces the value of the entry with this
// id and packs it again. The value stays text, so "nan" and "inf" can be written; an id that is
// not found leaves the state as it was.
juce::MemoryBlock stateWith (SednaProcessor& processor, const juce::String& id, const juce::String& value)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == id)
            child->setAttribute ("value", value);
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*xml, changed);
    return changed;
}

class AbusedParameter : public ::testing::TestWithParam<AbuseCase>
{
};

TEST_P (AbusedParameter, OutputStaysFiniteAndIsAudibleWithinATenthOfASecondOfTheDefaults)
{
    const auto& c = GetParam();
    constexpr float inf = std::numeric_limits<float>::infinity();

    for (bool lowLatency : { true, false })
    {
        SednaProcessor processor;
        auto& parameter = parameterAt (processor, c.parameterIndex);
        const auto& range = parameter.getNormalisableRange();
        // The out-of-range texts lie ten spans and one more beyond each end: a range of 0 to 1
        // gives -11 and 12. The added 1 keeps them outside even if the span is zero.
        const float span = range.end - range.start;
        processor.apvts.getParameter ("lowLatency")->setValueNotifyingHost (lowLatency ? 1.0f : 0.0f);
        processor.prepareToPlay (rate, blockSize);
        // Saved after the mode is set, so restoring this block brings back the mode along with the
        // defaults.
        juce::MemoryBlock defaults;
        processor.getStateInformation (defaults);
        int phase = 0;
        run (processor, 0.05, 0.0, phase);

        // Plain values for a state block, normalised ones for the parameter object.
        const std::pair<juce::String, float> badValues[] = {
            { "nan", std::numeric_limits<float>::quiet_NaN() },
            { "inf", inf },
            { "-inf", -inf },
            { juce::String (range.start - 10.0f * span - 1.0f), -1.0f },
            { juce::String (range.end + 10.0f * span + 1.0f), 2.0f },
        };
        // The values follow one another on the same processor, so each meets whatever the one
        // before left behind.
        for (const auto& [text, normalised] : badValues)
        {
            SCOPED_TRACE (parameter.paramID + " = " + text + (lowLatency ? ", zero latency" : ", full quality"));
            if (c.route == Route::stateBlock)
            {
                const auto bad = stateWith (processor, parameter.paramID, text);
                processor.setStateInformation (bad.getData(), (int) bad.getSize());
            }
            else
            {
                // The framework asserts on the value before the plug-in sees it, as it would in a host.
                const testassertions::Expected fromTheRange ("juce_NormalisableRange.h");
                parameter.setValueNotifyingHost (normalised);
            }

            // Only finiteness is asked here, since an extreme setting may rightly silence the
            // output.
            EXPECT_FALSE (std::isnan (run (processor, 0.1, 0.0, phase))) << "non-finite output";

            if (c.route == Route::stateBlock)
                processor.setStateInformation (defaults.getData(), (int) defaults.getSize());
            else
                for (auto* each : processor.getParameters())
                    each->setValueNotifyingHost (each->getDefaultValue());
            const float peak = run (processor, 0.15, 0.1, phase);
            EXPECT_FALSE (std::isnan (peak)) << "non-finite output after the defaults";
            // The peak comes from the last five of fifteen blocks. 0.01 is about 28 dB below the
            // sine's 0.25, low enough for any sensible default sound but not for silence.
            EXPECT_GT (peak, 0.01f) << "not audible 0.1 s after the defaults";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryParameter, AbusedParameter, ::testing::ValuesIn (abuseCases()), caseName);

} // namespace
