#pragma once

#include <JuceHeader.h>

#include <memory>

// Binds a control to the parameter with this ID. An ID the layout does not hold leaves the control unbound
// instead of reaching the framework's attachment, which would dereference the missing parameter.
template <typename Attachment, typename Control>
std::unique_ptr<Attachment> attachTo (juce::AudioProcessorValueTreeState& state, const juce::String& id,
                                      Control& control)
{
    if (state.getParameter (id) == nullptr)
    {
        jassertfalse;
        return nullptr;
    }
    return std::make_unique<Attachment> (state, id, control);
}
