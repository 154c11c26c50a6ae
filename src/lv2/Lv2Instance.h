#pragma once

#include "Lv2MessageThread.h"
#include "Lv2Ports.h"
#include "PluginProcessor.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <JuceHeader.h>

#include <atomic>
#include <memory>
#include <vector>

namespace kavolv2
{
// True on a thread that is applying the host's control values to the processor (inside run()):
// the window must not send those values back to the host.
bool isApplyingHostValues();

// The data of the feature `uri` among the host's features, or null when the host offers none.
const void* findFeature (const LV2_Feature* const* features, const char* uri);

// One instance of the plug-in as an LV2 host sees it: the processor behind the ports.
class Instance
{
public:
    Instance (double sampleRate, int maxBlockSize, const LV2_URID_Map& map, const juce::String& uri);
    ~Instance();

    void connect (std::uint32_t port, void* data);
    void activate();
    void deactivate();
    void run (std::uint32_t numSamples);

    LV2_State_Status store (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status retrieve (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    SednaProcessor& getProcessor() { return *processor; }

    // The window sent the host `portValue` for a control row: when the host hands it back, the
    // processor already has it, and older values of the same move still on their way are not
    // applied over it (for at most a second of audio, in case the host never hands it back).
    void windowSent (std::size_t row, float portValue);

private:
    void applyControls();
    static void apply (juce::RangedAudioParameter& parameter, const kavo::ParameterRow& row, float portValue);

    // The framework runs with the first instance and its message thread with it; both outlive
    // the processor (members are destroyed in reverse order).
    MessageThreadUse framework;
    std::unique_ptr<SednaProcessor> processor;

    const double sampleRate;
    const int maxBlockSize;
    LV2_URID_Map map;
    LV2_URID stateKey, programKey, atomString, atomInt;

    std::vector<juce::RangedAudioParameter*> parameters; // by control row
    std::vector<const float*> controls;                  // by control row
    const float* inputs[2] {};
    float* outputs[2] {};
    float* latency = nullptr;

    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;
    std::vector<float> lastPortValue; // NaN until the control is first read
    std::vector<char> changed;
    std::atomic<bool> baselinePending { false };
    bool freshlyPrepared = true; // by the constructor, for the first activation

    std::unique_ptr<std::atomic<float>[]> windowValue; // NaN when none is on its way
    std::unique_ptr<std::atomic<std::uint64_t>[]> windowSentAt;
    std::atomic<std::uint64_t> samplesRun { 0 };

    JUCE_DECLARE_NON_COPYABLE (Instance)
};
} // namespace kavolv2
