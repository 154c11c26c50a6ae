/*
 * Gives a plug-in a host context that answers with a chosen name and offers nothing else. The
 * plug-in reaches it through queryInterface, which counts a reference, and then reads the name
 * with getName.
 */
#pragma once

#include <JuceHeader.h>

#include <pluginterfaces/vst/ivsthostapplication.h>

#include <cstring>

// A VST3 host context that names itself, as the VST3 wrapper hands it over.
class NamedHost : public Steinberg::Vst::IHostApplication
{
public:
    explicit NamedHost (const char* hostName) : name (hostName) {}

    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 out) override
    {
        const auto utf16 = name.toUTF16();
        size_t i = 0;
        // Stops at 127 units, since String128 holds 128 and the terminator needs the last.
        for (; i < 127 && utf16[(int) i] != 0; ++i)
            out[i] = (Steinberg::Vst::TChar) utf16[(int) i];
        out[i] = 0;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNotImplemented;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (std::memcmp (iid, Steinberg::Vst::IHostApplication_iid, sizeof (Steinberg::TUID)) == 0
            || std::memcmp (iid, Steinberg::FUnknown_iid, sizeof (Steinberg::TUID)) == 0)
        {
            addRef();
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    // Reaching zero deletes nothing: whoever creates the object owns it and must keep it alive
    // while the plug-in holds a pointer.
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    int references = 1;

private:
    juce::String name;
};
