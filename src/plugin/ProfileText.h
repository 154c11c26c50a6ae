#pragma once

#include <JuceHeader.h>

#include <array>

// Text form of a profile, shared by the session state and the profile files:
// 256 values with three decimals, separated by single spaces.
juce::String profileToString (const std::array<float, 256>& profile);

// Reads 256 space-separated values, each limited to 0 ... 24 dB. Returns false and
// leaves `profile` untouched unless the text holds exactly 256 values and nothing
// but printable ASCII, tabs and line breaks.
bool stringToProfile (const juce::String& text, std::array<float, 256>& profile);
