#pragma once

#include <JuceHeader.h>

// The editor's font at a height in points; FontOptions where the framework has them.
inline juce::Font uiFont (float height, bool bold = false)
{
    const int style = bold ? juce::Font::bold : juce::Font::plain;
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, style));
#else
    return juce::Font (height, style);
#endif
}
