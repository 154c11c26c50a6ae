#include "Vst3HostName.h"

#include <pluginterfaces/vst/ivsthostapplication.h>

namespace kavo
{
juce::String vst3HostName (Steinberg::FUnknown* hostContext)
{
    if (hostContext == nullptr)
        return {};
    // By the interface's inline identifier: the plug-in's shared code defines no VST3 class IDs.
    void* found = nullptr;
    if (hostContext->queryInterface (Steinberg::Vst::IHostApplication_iid, &found) != Steinberg::kResultOk
        || found == nullptr)
        return {};
    auto* application = static_cast<Steinberg::Vst::IHostApplication*> (found);
    Steinberg::Vst::String128 name {};
    const bool named = application->getName (name) == Steinberg::kResultOk;
    application->release();
    if (! named)
        return {};
    name[127] = 0;
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
}
} // namespace kavo
