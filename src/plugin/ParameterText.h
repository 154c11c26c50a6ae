#pragma once

#include <JuceHeader.h>

#include <optional>

namespace kavo
{
// Reads what a user types for a parameter as its plain value (dB, Hz, a fraction
// 0 ... 1, a choice index, 0 or 1 for a switch), in the forms its value box shows:
// "5 kHz", "5k", "5000 Hz", "5000"; "30 %" and "30" for 0.3; "-3 dB", "-3"; a family
// by index or name, with or without its English part; a detector by index or name; a switch by on/off or its
// Italian words. The value is not clamped to the parameter's range. Empty when the
// text cannot be read or the ID is unknown.
std::optional<float> valueFromText (const juce::String& parameterId, const juce::String& text);
} // namespace kavo
