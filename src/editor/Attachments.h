#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

namespace kavo
{
// A control's link to one parameter, as the framework's attachments make it, with one difference: a change made
// on another thread (a host's automation, on its audio thread) reaches the control through a timer on the
// control's own thread, which reads the parameter's value, instead of a message posted from the changing thread
// (posting locks the framework's message queue, and may grow it). A change made on the control's thread shows at
// once. What the user does goes to the host as begin, value, end.
class ParameterAttachment : private juce::AudioProcessorParameter::Listener, private juce::Timer
{
public:
    // `show` gets the parameter's plain value, on the thread that makes the attachment (the message thread).
    ParameterAttachment (juce::RangedAudioParameter& parameter, std::function<void (float)> show);
    ~ParameterAttachment() override;

    // Shows the parameter's value, changed or not.
    void sendInitialUpdate();
    // Shows the parameter's value if it is not the one last shown.
    void refresh();

    void beginGesture();
    void setValueAsPartOfGesture (float plainValue);
    void endGesture();
    void setValueAsCompleteGesture (float plainValue);

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override { refresh(); }
    void show (float normalised);

    juce::RangedAudioParameter& parameter;
    std::function<void (float)> showValue;
    const juce::Thread::ThreadID ownThread;
    float shown = 0.0f; // normalised
};

class SliderAttachment : private juce::Slider::Listener
{
public:
    SliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~SliderAttachment() override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    bool ignoreCallbacks = false;
    int dragsOpen = 0; // the slider's drags (mouse, wheel, typed value, double click) under way
    ParameterAttachment attachment;
};

class ComboBoxAttachment : private juce::ComboBox::Listener
{
public:
    ComboBoxAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& comboBox);
    ~ComboBoxAttachment() override;

private:
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    juce::RangedAudioParameter& parameter;
    bool ignoreCallbacks = false;
    ParameterAttachment attachment;
};

class ButtonAttachment : private juce::Button::Listener
{
public:
    ButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& button);
    ~ButtonAttachment() override;

private:
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    bool ignoreCallbacks = false;
    ParameterAttachment attachment;
};
} // namespace kavo

// Binds a control to the parameter with this ID. An ID the layout does not hold leaves the control unbound.
template <typename Attachment, typename Control>
std::unique_ptr<Attachment> attachTo (juce::AudioProcessorValueTreeState& state, const juce::String& id,
                                      Control& control)
{
    auto* parameter = state.getParameter (id);
    if (parameter == nullptr)
    {
        jassertfalse;
        return nullptr;
    }
    return std::make_unique<Attachment> (*parameter, control);
}
