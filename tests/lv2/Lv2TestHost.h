/*
 * Drives the plug-in purely through the LV2 C calls, in the order they need: instantiate with
 * features, connect the ports, activate, run blocks, then deactivate and clean up on destruction.
 * The port buffers belong to the host object and the plug-in holds pointers to them, so a control
 * written between blocks is seen by the next run. State travels as a map keyed by numbers from one
 * process-wide URI map, which lets a state saved by one host, or built straight from a processor,
 * be restored into another.
 */
#pragma once

// A minimal LV2 host around the entry's descriptor, as a host process would hold it: the
// plug-in's framework and message thread are its own.
#include "Lv2Instance.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

extern "C" const LV2_Descriptor* lv2_descriptor (std::uint32_t index);

namespace testlv2
{
inline constexpr const char* uri = "https://brightmoor.audio/plugins/kavo-sedna";

// The host's URI map, shared by every instance of a process (hosts map one URI to one number).
class UriMap
{
public:
    static UriMap& shared()
    {
        static UriMap map;
        return map;
    }

    LV2_URID map (const char* text)
    {
        const std::lock_guard<std::mutex> guard (lock);
        // An existing entry is left alone by emplace, so a URI keeps its first number: the first
        // gets 1, the second 2, and the first asked for again is still 1. Counting from 1 matters
        // because LV2 reserves 0 as no URID.
        auto [found, added] = ids.emplace (text, (LV2_URID) ids.size() + 1);
        return found->second;
    }

    // The C callback can't capture, so the object travels as the handle; its address must stay
    // fixed while a plug-in holds the feature.
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle handle, const char* text) {
                              return static_cast<UriMap*> (handle)->map (text);
                          } };

private:
    std::mutex lock;
    std::map<std::string, LV2_URID> ids;
};

// A saved state: what the host's store received, by key.
struct SavedValue
{
    std::string data;
    std::uint32_t type = 0, flags = 0;
};
using SavedState = std::map<LV2_URID, SavedValue>;

// Options, features and ports all point at this object's own members, so it must stay where it was
// constructed; std::optional's emplace builds it in place.
class Host
{
public:
    explicit Host (double sampleRateIn = 48000.0, int maxBlockIn = 512)
        : sampleRate (sampleRateIn), maxBlock (maxBlockIn)
    {
        auto& map = UriMap::shared();
        options[0] = { LV2_OPTIONS_INSTANCE,    0,        map.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t),
                       map.map (LV2_ATOM__Int), &maxBlock };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        mapFeature = { LV2_URID__map, &map.feature };
        optionsFeature = { LV2_OPTIONS__options, options };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };

        descriptor = lv2_descriptor (0);
        handle = descriptor->instantiate (descriptor, sampleRate, "", features);
        // After a failed instantiation `controls` stays empty and the destructor does nothing;
        // check loaded() before any other call.
        if (handle == nullptr)
            return;

        const auto rows = kavolv2::controlRows();
        // Sized once, before any address is handed out: a later resize could move the floats and
        // leave the ports dangling.
        controls.resize (rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            // Ports use the host's units: a percentage the processor holds as 0.8 is 80 here.
            controls[i] = kavolv2::toPortValue (rows[i], kavo::defaultValue (rows[i]));
            descriptor->connect_port (handle, kavolv2::controlPort (i), &controls[i]);
        }
        for (int c = 0; c < 2; ++c)
        {
            inputs[c].assign ((size_t) maxBlock, 0.0f);
            outputs[c].assign ((size_t) maxBlock, 0.0f);
            descriptor->connect_port (handle, kavolv2::audioInputs[c], inputs[c].data());
            descriptor->connect_port (handle, kavolv2::audioOutputs[c], outputs[c].data());
        }
        descriptor->connect_port (handle, kavolv2::latencyPort, &latency);
        descriptor->activate (handle);
    }

    ~Host()
    {
        if (handle == nullptr)
            return;
        descriptor->deactivate (handle);
        descriptor->cleanup (handle);
    }

    bool loaded() const { return handle != nullptr; }
    kavolv2::Instance& instance() { return *static_cast<kavolv2::Instance*> (handle); }
    SednaProcessor& processor() { return instance().getProcessor(); }

    // The row index is also the index into `controls`, as both follow controlRows(). Writing
    // through the reference changes nothing in the processor until the next run().
    float& control (const char* id)
    {
        const auto rows = kavolv2::controlRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (std::string (rows[i].id) == id)
                return controls[i];
        throw std::runtime_error (std::string ("no control ") + id);
    }

    float parameter (const char* id) { return processor().apvts.getRawParameterValue (id)->load(); }

    // Runs one block of a sine on both inputs (silence at level 0).
    void run (float level = 0.0f, double hz = 440.0)
    {
        // The phase counts from `t`, which advances only after both channels are filled, so they
        // match and the sine continues across blocks: with 512 frames the second block starts at
        // sample 512.
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < (size_t) maxBlock; ++i)
                inputs[c][i] = level * (float) std::sin (2.0 * M_PI * hz * (double) (t + (long) i) / sampleRate);
        t += maxBlock;
        descriptor->run (handle, (std::uint32_t) maxBlock);
    }

    SavedState save()
    {
        SavedState saved;
        const auto* state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        state->save (
            handle,
            [] (LV2_State_Handle h, std::uint32_t key, const void* value, size_t size, std::uint32_t type,
                std::uint32_t flags) {
                (*static_cast<SavedState*> (h))[key] = { std::string (static_cast<const char*> (value), size), type,
                                                         flags };
                // The bytes were copied into the map above, so nothing depends on the plug-in's
                // buffer after this returns.
                return LV2_STATE_SUCCESS;
            },
            &saved, 0, features);
        return saved;
    }

    LV2_State_Status restore (SavedState& saved)
    {
        const auto* state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        return state->restore (
            handle,
            [] (LV2_State_Handle h, std::uint32_t key, size_t* size, std::uint32_t* type,
                std::uint32_t* flags) -> const void* {
                auto& values = *static_cast<SavedState*> (h);
                const auto found = values.find (key);
                // A missing key gives null and leaves size, type and flags unwritten. A found
                // value is returned as a pointer into `saved`, not a copy.
                if (found == values.end())
                    return nullptr;
                *size = found->second.data.size();
                *type = found->second.type;
                *flags = found->second.flags;
                return found->second.data.data();
            },
            &saved, 0, features);
    }

    const double sampleRate;
    std::int32_t maxBlock;
    std::vector<float> controls;
    std::vector<float> inputs[2], outputs[2];
    // Negative at first, so a latency of 0 in a test can only have been written by the plug-in.
    float latency = -1.0f;

private:
    LV2_Options_Option options[2];
    LV2_Feature mapFeature, optionsFeature, boundedFeature;
    const LV2_Feature* features[4] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    long t = 0;
};

// The state of a processor set up by `setup`, as every build of the LV2 bundle has saved it: the
// processor's state block in the framework's text form, under the plug-in's "StateString" key.
// Made while a Host is alive (it keeps the framework and its message thread running), and the
// processor destroyed under the message thread's lock, as the entry destroys its own.
inline SavedState earlierSession (const std::function<void (SednaProcessor&)>& setup)
{
    auto processor = std::make_unique<SednaProcessor>();
    setup (*processor);
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    {
        const juce::MessageManagerLock messageThreadHeld;
        processor.reset();
    }
    auto& map = UriMap::shared();
    SavedState saved;
    const auto text = block.toBase64Encoding();
    saved[map.map ("https://brightmoor.audio/plugins/kavo-sedna:StateString")] = {
        std::string (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1), map.map (LV2_ATOM__String),
        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE
    };
    return saved;
}

// Takes the processor's units, not the port's: 0.8 for a lift of 80. The parameter's listeners are
// told, as for a change made in the editor.
inline void setPlain (SednaProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Peak of a host buffer.
inline float peak (const std::vector<float>& samples)
{
    float p = 0.0f;
    for (const float s : samples)
        p = std::max (p, std::abs (s));
    return p;
}
} // namespace testlv2
