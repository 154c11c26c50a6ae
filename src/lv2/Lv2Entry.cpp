#include "Lv2Instance.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
thread_local bool applyingHostValues = false;

constexpr float none = std::numeric_limits<float>::quiet_NaN();

// The largest block the host will run, from its options; 0 when it gives none.
int maxBlockLength (const LV2_Options_Option* options, const LV2_URID_Map& map)
{
    if (options == nullptr)
        return 0;
    const auto key = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
    const auto atomInt = map.map (map.handle, LV2_ATOM__Int);
    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
        if (option->key == key && option->type == atomInt && option->size == sizeof (std::int32_t))
            return *static_cast<const std::int32_t*> (option->value);
    return 0;
}
} // namespace

bool kavolv2::isApplyingHostValues() { return applyingHostValues; }

const void* kavolv2::findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return (*feature)->data;
    return nullptr;
}

kavolv2::Instance::Instance (double rate, int maxBlock, const LV2_URID_Map& mapFeature, const juce::String& uri)
    : processor (std::make_unique<SednaProcessor>()), sampleRate (rate), maxBlockSize (maxBlock), map (mapFeature),
      stateKey (map.map (map.handle, (uri + stateKeySuffix).toRawUTF8())),
      programKey (map.map (map.handle, (uri + programKeySuffix).toRawUTF8())),
      atomString (map.map (map.handle, LV2_ATOM__String)), atomInt (map.map (map.handle, LV2_ATOM__Int))
{
    for (const auto& row : controlRows())
        parameters.push_back (dynamic_cast<juce::RangedAudioParameter*> (processor->apvts.getParameter (row.id)));
    const auto rows = controlRows().size();
    controls.assign (rows, nullptr);
    lastPortValue.assign (rows, none);
    changed.assign (rows, 0);
    windowValue = std::make_unique<std::atomic<float>[]> (rows);
    windowSentAt = std::make_unique<std::atomic<std::uint64_t>[]> (rows);
    for (size_t i = 0; i < rows; ++i)
        windowValue[i].store (none);

    scratch.setSize (2, maxBlockSize);
    processor->setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
    processor->prepareToPlay (sampleRate, maxBlockSize);
}

kavolv2::Instance::~Instance()
{
    // The parameter tree's timer and a family change run on the message thread: holding it
    // between two of its messages, none of them is running while the processor goes, and the
    // processor's destructor unhooks them from those to come.
    const juce::MessageManagerLock messageThreadHeld;
    processor.reset();
}

void kavolv2::Instance::connect (std::uint32_t port, void* data)
{
    if (port == audioInputs[0] || port == audioInputs[1])
        inputs[port - audioInputs[0]] = static_cast<const float*> (data);
    else if (port == audioOutputs[0] || port == audioOutputs[1])
        outputs[port - audioOutputs[0]] = static_cast<float*> (data);
    else if (port == latencyPort)
        latency = static_cast<float*> (data);
    else if (port >= firstControlPort && port < portCount())
        controls[port - firstControlPort] = static_cast<const float*> (data);
}

void kavolv2::Instance::activate()
{
    // A host activates again after a deactivation (a relocation, a changed setup): start clean.
    if (! freshlyPrepared)
        processor->prepareToPlay (sampleRate, maxBlockSize);
    freshlyPrepared = false;
}

void kavolv2::Instance::deactivate() { processor->releaseResources(); }

void kavolv2::Instance::windowSent (std::size_t row, float portValue)
{
    if (row >= controls.size())
        return;
    windowSentAt[row].store (samplesRun.load());
    windowValue[row].store (portValue);
}

void kavolv2::Instance::applyControls()
{
    const auto rows = controlRows();
    const bool baseline = baselinePending.exchange (false);
    const auto now = samplesRun.load();
    bool familyChanged = false, coupledChanged = false, anyChanged = false;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        changed[i] = 0;
        if (controls[i] == nullptr)
            continue;
        const float value = *controls[i];
        if (! std::isfinite (value) || value == lastPortValue[i])
            continue;
        lastPortValue[i] = value;
        // After a restore the restored state holds, not the host's controls as they stood.
        if (baseline)
            continue;
        if (float sent = windowValue[i].load(); ! std::isnan (sent))
        {
            const bool arrived = value == sent;
            const bool overdue = now - windowSentAt[i].load() > (std::uint64_t) sampleRate;
            if (arrived || overdue)
                windowValue[i].compare_exchange_strong (sent, none);
            if (arrived || ! overdue)
                continue; // the window's own value, or an older one of the same move
        }
        // A control that holds what the processor has (the host's first values, mostly) changes nothing.
        if (const auto* parameter = parameters[i];
            parameter == nullptr
            || std::abs (parameter->convertTo0to1 (fromPortValue (rows[i], value)) - parameter->getValue()) < 1.0e-6f)
            continue;
        changed[i] = 1;
        anyChanged = true;
        familyChanged = familyChanged || std::strcmp (rows[i].id, "family") == 0;
        coupledChanged = coupledChanged || rows[i].family != nullptr;
    }
    if (! anyChanged)
        return;

    const juce::ScopedValueSetter<bool> fromHost (applyingHostValues, true);
    // A family chosen alone loads its values; chosen together with values of its own (a
    // preset, a session, a snapshot) it keeps those.
    const bool keepGivenValues = familyChanged && coupledChanged;
    const bool wasRestoring = keepGivenValues && processor->restoringState.exchange (true);
    for (size_t i = 0; i < rows.size(); ++i)
        if (changed[i] != 0)
            apply (*parameters[i], rows[i], lastPortValue[i]);
    if (keepGivenValues)
        processor->restoringState.store (wasRestoring);
}

void kavolv2::Instance::apply (juce::RangedAudioParameter& parameter, const kavo::ParameterRow& row, float portValue)
{
    const float normalised = parameter.convertTo0to1 (fromPortValue (row, portValue));
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

void kavolv2::Instance::run (std::uint32_t numSamples)
{
    applyControls();

    float* channels[2] = { scratch.getWritePointer (0), scratch.getWritePointer (1) };
    for (std::uint32_t done = 0; done < numSamples;)
    {
        const int count = std::min ((int) (numSamples - done), maxBlockSize);
        // In place or not, whatever the host connected: the processor works in its own buffer.
        for (int c = 0; c < 2; ++c)
        {
            if (inputs[c] != nullptr)
                std::memcpy (channels[c], inputs[c] + done, sizeof (float) * (size_t) count);
            else
                std::fill (channels[c], channels[c] + count, 0.0f);
        }
        juce::AudioBuffer<float> block (channels, 2, count);
        processor->processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            if (outputs[c] != nullptr)
                std::memcpy (outputs[c] + done, channels[c], sizeof (float) * (size_t) count);
        done += (std::uint32_t) count;
    }
    if (latency != nullptr)
        *latency = (float) processor->getLatencySamples();
    samplesRun.fetch_add (numSamples);
}

LV2_State_Status kavolv2::Instance::store (LV2_State_Store_Function storeValue, LV2_State_Handle handle)
{
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    const auto text = block.toBase64Encoding();
    return storeValue (handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, atomString,
                       LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status kavolv2::Instance::retrieve (LV2_State_Retrieve_Function retrieveValue, LV2_State_Handle handle)
{
    size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    // The bundle's one program ("Predefinito"): its port values carry it.
    if (const auto* program = retrieveValue (handle, programKey, &size, &type, &flags);
        program != nullptr && type == atomInt && size == sizeof (std::int32_t))
        return LV2_STATE_SUCCESS;

    const auto* data = retrieveValue (handle, stateKey, &size, &type, &flags);
    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != atomString)
        return LV2_STATE_ERR_BAD_TYPE;
    // A string atom ends in a zero the text does not hold.
    const auto* text = static_cast<const char*> (data);
    const auto length = size > 0 && text[size - 1] == '\0' ? size - 1 : size;
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (juce::String::fromUTF8 (text, (int) length)))
        return LV2_STATE_ERR_UNKNOWN;
    processor->setStateInformation (block.getData(), (int) block.getSize());
    baselinePending.store (true);
    return LV2_STATE_SUCCESS;
}

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    static const LV2_Descriptor descriptor {
        JucePlugin_LV2URI,
        [] (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) -> LV2_Handle {
            const auto* map = static_cast<const LV2_URID_Map*> (kavolv2::findFeature (features, LV2_URID__map));
            if (map == nullptr)
                return nullptr;
            // Without the host's largest block, run() splits longer ones into blocks of this size.
            constexpr int blockWithoutOptions = 4096;
            int maxBlock = maxBlockLength (
                static_cast<const LV2_Options_Option*> (kavolv2::findFeature (features, LV2_OPTIONS__options)), *map);
            if (maxBlock <= 0)
                maxBlock = blockWithoutOptions;
            if (sampleRate <= 0.0)
                return nullptr;
            return new kavolv2::Instance (sampleRate, maxBlock, *map, JucePlugin_LV2URI);
        },
        [] (LV2_Handle instance, std::uint32_t port, void* data) {
            static_cast<kavolv2::Instance*> (instance)->connect (port, data);
        },
        [] (LV2_Handle instance) { static_cast<kavolv2::Instance*> (instance)->activate(); },
        [] (LV2_Handle instance, std::uint32_t numSamples) {
            static_cast<kavolv2::Instance*> (instance)->run (numSamples);
        },
        [] (LV2_Handle instance) { static_cast<kavolv2::Instance*> (instance)->deactivate(); },
        [] (LV2_Handle instance) { delete static_cast<kavolv2::Instance*> (instance); },
        [] (const char* uri) -> const void* {
            static const LV2_State_Interface state {
                [] (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t,
                    const LV2_Feature* const*) {
                    return static_cast<kavolv2::Instance*> (instance)->store (store, handle);
                },
                [] (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t,
                    const LV2_Feature* const*) {
                    return static_cast<kavolv2::Instance*> (instance)->retrieve (retrieve, handle);
                }
            };
            return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
        }
    };
    return index == 0 ? &descriptor : nullptr;
}
