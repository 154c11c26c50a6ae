#include "Attachments.h"

#include <algorithm>

namespace
{
// How often a control looks at its parameter: about a frame at 30 frames a second, as the spectrum view.
constexpr int pollMilliseconds = 33;
} // namespace

kavo::ParameterAttachment::ParameterAttachment (juce::RangedAudioParameter& parameterIn,
                                                std::function<void (float)> showIn)
    : parameter (parameterIn), showValue (std::move (showIn)), ownThread (juce::Thread::getCurrentThreadId())
{
    parameter.addListener (this);
    startTimer (pollMilliseconds);
}

kavo::ParameterAttachment::~ParameterAttachment()
{
    stopTimer();
    parameter.removeListener (this);
}

void kavo::ParameterAttachment::sendInitialUpdate() { show (parameter.getValue()); }

void kavo::ParameterAttachment::refresh()
{
    if (const float value = parameter.getValue(); value != shown)
        show (value);
}

void kavo::ParameterAttachment::show (float normalised)
{
    shown = normalised;
    if (showValue != nullptr)
        showValue (parameter.convertFrom0to1 (normalised));
}

// Any thread. Only the attachment's own thread touches the control; the others leave the change to the timer, and
// the parameter's value is an atomic that the timer reads.
void kavo::ParameterAttachment::parameterValueChanged (int, float)
{
    if (juce::Thread::getCurrentThreadId() == ownThread)
        refresh();
}

void kavo::ParameterAttachment::beginGesture() { parameter.beginChangeGesture(); }

void kavo::ParameterAttachment::setValueAsPartOfGesture (float plainValue)
{
    if (const float normalised = parameter.convertTo0to1 (plainValue); parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void kavo::ParameterAttachment::endGesture() { parameter.endChangeGesture(); }

void kavo::ParameterAttachment::setValueAsCompleteGesture (float plainValue)
{
    if (const float normalised = parameter.convertTo0to1 (plainValue); parameter.getValue() != normalised)
    {
        beginGesture();
        parameter.setValueNotifyingHost (normalised);
        endGesture();
    }
}

//==============================================================================
kavo::SliderAttachment::SliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& sliderIn)
    : slider (sliderIn), attachment (parameter, [this] (float value) {
          const juce::ScopedValueSetter<bool> showing (ignoreCallbacks, true);
          slider.setValue (value, juce::sendNotificationSync);
      })
{
    slider.valueFromTextFunction = [&parameter] (const juce::String& text) {
        return (double) parameter.convertFrom0to1 (parameter.getValueForText (text));
    };
    slider.textFromValueFunction = [&parameter] (double value) {
        return parameter.getText (parameter.convertTo0to1 ((float) value), 0);
    };
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    // The slider's range maps as the parameter's does, skew and snapping included.
    auto range = parameter.getNormalisableRange();
    const auto mapping = [range] (auto map) {
        return [range, map] (double start, double end, double value) mutable {
            range.start = (float) start;
            range.end = (float) end;
            return (double) map (range, (float) value);
        };
    };
    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        mapping ([] (const juce::NormalisableRange<float>& r, float v) { return r.convertFrom0to1 (v); }),
        mapping ([] (const juce::NormalisableRange<float>& r, float v) { return r.convertTo0to1 (v); }),
        mapping ([] (const juce::NormalisableRange<float>& r, float v) { return r.snapToLegalValue (v); })
    };
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    attachment.sendInitialUpdate();
    slider.valueChanged();
    slider.addListener (this);
}

// A knob that goes while the user still holds it (the window closed under the mouse) ends its gesture: the host
// must not be left with a begin that no end follows.
kavo::SliderAttachment::~SliderAttachment()
{
    slider.removeListener (this);
    for (; dragsOpen > 0; --dragsOpen)
        attachment.endGesture();
}

// The slider wraps what the mouse and the value box do in a drag; an arrow key moves it outside one, and that
// step still reaches the host as a gesture of its own.
void kavo::SliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (ignoreCallbacks)
        return;
    if (dragsOpen > 0)
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
    else
        attachment.setValueAsCompleteGesture ((float) slider.getValue());
}

void kavo::SliderAttachment::sliderDragStarted (juce::Slider*)
{
    ++dragsOpen;
    attachment.beginGesture();
}

void kavo::SliderAttachment::sliderDragEnded (juce::Slider*)
{
    attachment.endGesture();
    dragsOpen = std::max (0, dragsOpen - 1);
}

//==============================================================================
kavo::ComboBoxAttachment::ComboBoxAttachment (juce::RangedAudioParameter& parameterIn, juce::ComboBox& comboBoxIn)
    : comboBox (comboBoxIn), parameter (parameterIn), attachment (parameterIn, [this] (float value) {
          const auto index = juce::roundToInt (parameter.convertTo0to1 (value) * (float) (comboBox.getNumItems() - 1));
          if (index == comboBox.getSelectedItemIndex())
              return;
          const juce::ScopedValueSetter<bool> showing (ignoreCallbacks, true);
          comboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
      })
{
    attachment.sendInitialUpdate();
    comboBox.addListener (this);
}

kavo::ComboBoxAttachment::~ComboBoxAttachment() { comboBox.removeListener (this); }

void kavo::ComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;
    const auto items = comboBox.getNumItems();
    const auto selected = (float) comboBox.getSelectedItemIndex();
    attachment.setValueAsCompleteGesture (
        parameter.convertFrom0to1 (items > 1 ? selected / (float) (items - 1) : 0.0f));
}

//==============================================================================
kavo::ButtonAttachment::ButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& buttonIn)
    : button (buttonIn), attachment (parameter, [this] (float value) {
          const juce::ScopedValueSetter<bool> showing (ignoreCallbacks, true);
          button.setToggleState (value >= 0.5f, juce::sendNotificationSync);
      })
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

kavo::ButtonAttachment::~ButtonAttachment() { button.removeListener (this); }

void kavo::ButtonAttachment::buttonClicked (juce::Button*)
{
    if (! ignoreCallbacks)
        attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
