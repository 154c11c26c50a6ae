#include "PluginProcessor.h"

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

    juce::String percentText (float value, int)
    {
        return juce::String (juce::roundToInt (value * 100.0f)) + " %";
    }

    juce::String decibelText (float value, int)
    {
        return kavo::decibelText (value);
    }

    juce::String frequencyText (float value, int)
    {
        if (value >= 1000.0f)
            return juce::String (value / 1000.0f, 1) + " kHz";
        return juce::String (juce::roundToInt (value)) + " Hz";
    }

    juce::NormalisableRange<float> range (float min, float max, float interval = 0.0f, float skew = 1.0f)
    {
        return { min, max, interval, skew, false };
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout SednaProcessor::createLayout()
{
    auto registry = std::make_shared<Registry>();
    auto floatText = [&] (const char* id, juce::String (*valueToText) (float, int)) {
        return Attributes().withStringFromValueFunction (valueToText).withValueFromStringFunction (textReader (registry, id));
    };

    const auto& families = kavofr::familyPresets();
    juce::StringArray familyNames;
    for (const auto& family : families)
        familyNames.add (juce::String::fromUTF8 (family.name));

    kavofr::Params d;
    if (! families.empty())
    {
        const auto& first = families.front();
        d.focusLo = first.focusLo;
        d.focusHi = first.focusHi;
        d.sensitivity = first.sensitivity;
        d.sharpness = first.sharpness;
        d.speed = first.speed;
        d.lowFreq = first.lowFreq;
        d.lowTighten = first.lowTighten;
        d.presenceHz = first.presenceHz;
        d.presence = first.presence;
        d.air = first.air;
        d.density = first.density;
        d.resDepth = first.resDepth;
    }

    using Float = juce::AudioParameterFloat;
    using Bool = juce::AudioParameterBool;
    auto id = [] (const char* text) { return juce::ParameterID { text, 1 }; };
    auto name = [] (const char* utf8) { return juce::String::fromUTF8 (utf8); };
    // Registers a made parameter for the text readers.
    auto made = [&] (auto parameter) {
        (*registry)[parameter->getParameterID()] = parameter.get();
        return parameter;
    };
    auto floatParam = [&] (const char* pid, const char* label, juce::NormalisableRange<float> r, float defaultValue,
                           juce::String (*valueToText) (float, int)) {
        return made (std::make_unique<Float> (id (pid), name (label), r, defaultValue, floatText (pid, valueToText)));
    };
    auto boolParam = [&] (const char* pid, const char* label, bool defaultValue) {
        const auto attributes = juce::AudioParameterBoolAttributes().withValueFromStringFunction (
            [reader = textReader (registry, pid)] (const juce::String& text) { return reader (text) > 0.5f; });
        return made (std::make_unique<Bool> (id (pid), name (label), defaultValue, attributes));
    };
    auto choiceParam = [&] (const char* pid, const char* label, const juce::StringArray& choices) {
        const auto attributes = juce::AudioParameterChoiceAttributes().withValueFromStringFunction (
            [reader = textReader (registry, pid)] (const juce::String& text) { return juce::roundToInt (reader (text)); });
        return made (std::make_unique<juce::AudioParameterChoice> (id (pid), name (label), choices, 0, attributes));
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (floatParam ("lift", "Lift", range (0.0f, 1.0f), d.lift, percentText),
                choiceParam ("family", "Famiglia", familyNames),
                floatParam ("inputTrim", "Input", range (-24.0f, 24.0f, 0.1f), d.inputTrim, decibelText),
                floatParam ("gain", "Volume max", range (0.0f, 30.0f, 0.1f), d.gain, decibelText),
                floatParam ("resDepth", "Risonanze", range (0.0f, 18.0f, 0.1f), d.resDepth, decibelText),
                floatParam ("sensitivity", "Sensibilità", range (0.0f, 1.0f), d.sensitivity, percentText),
                floatParam ("sharpness", "Precisione", range (0.0f, 1.0f), d.sharpness, percentText),
                floatParam ("speed", "Velocità", range (0.0f, 1.0f), d.speed, percentText),
                floatParam ("focusLo", "Focus basso", range (20.0f, 2000.0f, 0.0f, 0.28906482f), d.focusLo, frequencyText),
                floatParam ("focusHi", "Focus alto", range (1000.0f, 20000.0f, 0.0f, 0.40781301f), d.focusHi, frequencyText),
                floatParam ("lowTighten", "Bassi", range (-6.0f, 3.0f, 0.1f), d.lowTighten, decibelText),
                floatParam ("lowFreq", "Freq bassi", range (40.0f, 500.0f, 0.0f, 0.45844799f), d.lowFreq, frequencyText),
                floatParam ("presence", "Presenza", range (-3.0f, 8.0f, 0.1f), d.presence, decibelText),
                floatParam ("presenceHz", "Freq presenza", range (800.0f, 8000.0f, 0.0f, 0.48605669f), d.presenceHz, frequencyText),
                floatParam ("air", "Aria", range (-3.0f, 8.0f, 0.1f), d.air, decibelText),
                floatParam ("density", "Densità", range (0.0f, 1.0f), d.density, percentText),
                floatParam ("ceiling", "Ceiling", range (-12.0f, 0.0f, 0.1f), d.ceiling, decibelText),
                floatParam ("output", "Output", range (-24.0f, 12.0f, 0.1f), d.output, decibelText),
                boolParam ("useProfile", "Usa profilo", d.useProfile),
                floatParam ("profileAmt", "Quantità profilo", range (0.0f, 1.0f), d.profileAmt, percentText),
                boolParam ("levelMatch", "Confronto a volume pari", d.levelMatch),
                boolParam ("bypass", "Bypass", d.bypass),
                boolParam ("lowLatency", "Latenza zero", d.lowLatency),
                floatParam ("noise", "Rumore", range (0.0f, 1.0f), d.noise, percentText),
                floatParam ("noiseThresh", "Soglia rumore", range (-80.0f, -20.0f, 0.1f), d.noiseThresh, decibelText),
                choiceParam ("detector", "Rilevamento", kavo::detectorNames()));
    return layout;
}
