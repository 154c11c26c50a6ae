#pragma once

#include <JuceHeader.h>

namespace Steinberg
{
class FUnknown;
}

namespace kavo
{
// The name a VST3 host gives for itself through the host context it hands the plug-in
// (its IHostApplication), or an empty string when the context offers none.
juce::String vst3HostName (Steinberg::FUnknown* hostContext);
} // namespace kavo
