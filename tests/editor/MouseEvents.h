#pragma once

#include <JuceHeader.h>

// A mouse event on `target` at `position` (in its own coordinates), as the framework delivers one, for
// handing to the component's mouse callbacks directly.
inline juce::MouseEvent mouseEventOn (juce::Component& target, juce::ModifierKeys modifiers, int clicks,
                                      juce::Point<float> position = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             modifiers,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &target,
             &target,
             now,
             position,
             now,
             clicks,
             false };
}
