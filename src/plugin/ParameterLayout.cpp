#include "PluginProcessor.h"

#include "ParameterTable.h"
#include "ParameterText.h"

#include <map>
#include <memory>

namespace
{
using Attributes = juce::AudioParameterFloatAttributes;
using TextToValue = std::function<float (const juce::String&)>;

// The parameters by ID, filled as they are made; typed text a parameter cannot read
// keeps its current value.
using Registry = std::map<juce::String, const juce::RangedAudioParameter*>;

// A choice of two items. A VST3 host takes a discrete parameter of two steps for a switch (Ardour draws it as an
// unlabelled toggle, and its lanes read "on"/"off"), so under VST3 it calls itself continuous: the host then shows
// the name of the item under the value. Its range, its steps, what it stores and every other format are the plain
// choice's.
class TwoItemChoice : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;

    bool isDiscrete() const override
    {
        return juce::PluginHostType::getPluginLoadedAs() != juce::AudioProcessor::wrapperType_VST3;
    }
};

TextToValue textReader (const std::shared_ptr<Registry>& registry, const char* id)
{
    return [registry, parameterId = juce::String (id)] (const juce::String& text) {
        if (const auto value = kavo::valueFromText (parameterId, text))
            return *value;
        const auto found = registry->find (parameterId);
        if (found == registry->end())
            return 0.0f;
        return found->second->convertFrom0to1 (found->second->getValue());
    };
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout SednaProcessor::createLayout()
{
    auto registry = std::make_shared<Registry>();
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& row : kavo::parameterTable())
    {
        const juce::ParameterID id { row.id, 1 };
        const auto name = juce::String::fromUTF8 (row.name);
        auto reader = textReader (registry, row.id);
        std::unique_ptr<juce::RangedAudioParameter> parameter;
        switch (row.text)
        {
            case kavo::ValueText::choice:
            {
                const auto attributes = juce::AudioParameterChoiceAttributes().withValueFromStringFunction (
                    [reader] (const juce::String& text) { return juce::roundToInt (reader (text)); });
                const int defaultIndex = juce::roundToInt (kavo::defaultValue (row));
                if (row.choices().size() == 2)
                    parameter = std::make_unique<TwoItemChoice> (id, name, row.choices(), defaultIndex, attributes);
                else
                    parameter = std::make_unique<juce::AudioParameterChoice> (id, name, row.choices(), defaultIndex,
                                                                              attributes);
                break;
            }
            case kavo::ValueText::onOff:
                parameter = std::make_unique<juce::AudioParameterBool> (
                    id, name, kavo::defaultValue (row) > 0.5f,
                    juce::AudioParameterBoolAttributes()
                        .withStringFromValueFunction (
                            [&row] (bool on, int) { return kavo::valueToText (row, on ? 1.0f : 0.0f); })
                        .withValueFromStringFunction (
                            [reader] (const juce::String& text) { return reader (text) > 0.5f; }));
                break;
            case kavo::ValueText::percent:
            case kavo::ValueText::decibel:
            case kavo::ValueText::frequency:
                parameter = std::make_unique<juce::AudioParameterFloat> (
                    id, name, juce::NormalisableRange<float> { row.min, row.max, row.interval, row.skew, false },
                    kavo::defaultValue (row),
                    Attributes()
                        .withStringFromValueFunction (
                            [&row] (float value, int) { return kavo::valueToText (row, value); })
                        .withValueFromStringFunction (reader));
                break;
        }
        (*registry)[parameter->getParameterID()] = parameter.get();
        layout.add (std::move (parameter));
    }
    return layout;
}
