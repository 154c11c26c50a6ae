#include "PluginProcessor.h"

namespace
{
    using Attributes = juce::AudioParameterFloatAttributes;

    Attributes percentText()
    {
        return Attributes().withStringFromValueFunction ([] (float value, int) {
            return juce::String (juce::roundToInt (value * 100.0f)) + " %";
        });
    }

    Attributes decibelText()
    {
        return Attributes().withStringFromValueFunction ([] (float value, int) {
            return juce::String (value, 1) + " dB";
        });
    }

    Attributes frequencyText()
    {
        return Attributes().withStringFromValueFunction ([] (float value, int) {
            if (value >= 1000.0f)
                return juce::String (value / 1000.0f, 1) + " kHz";
            return juce::String (juce::roundToInt (value)) + " Hz";
        });
    }

    juce::NormalisableRange<float> range (float min, float max, float interval = 0.0f, float skew = 1.0f)
    {
        return { min, max, interval, skew, false };
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout SednaProcessor::createLayout()
{
    const auto percent = percentText();
    const auto decibel = decibelText();
    const auto frequency = frequencyText();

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

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<Float> (id ("lift"), name ("Lift"), range (0.0f, 1.0f), d.lift, percent),
                std::make_unique<juce::AudioParameterChoice> (id ("family"), name ("Famiglia"), familyNames, 0),
                std::make_unique<Float> (id ("inputTrim"), name ("Input"), range (-24.0f, 24.0f, 0.1f), d.inputTrim, decibel),
                std::make_unique<Float> (id ("gain"), name ("Volume max"), range (0.0f, 30.0f, 0.1f), d.gain, decibel),
                std::make_unique<Float> (id ("resDepth"), name ("Risonanze"), range (0.0f, 18.0f, 0.1f), d.resDepth, decibel),
                std::make_unique<Float> (id ("sensitivity"), name ("Sensibilità"), range (0.0f, 1.0f), d.sensitivity, percent),
                std::make_unique<Float> (id ("sharpness"), name ("Precisione"), range (0.0f, 1.0f), d.sharpness, percent),
                std::make_unique<Float> (id ("speed"), name ("Velocità"), range (0.0f, 1.0f), d.speed, percent),
                std::make_unique<Float> (id ("focusLo"), name ("Focus basso"), range (20.0f, 2000.0f, 0.0f, 0.28906482f), d.focusLo, frequency),
                std::make_unique<Float> (id ("focusHi"), name ("Focus alto"), range (1000.0f, 20000.0f, 0.0f, 0.40781301f), d.focusHi, frequency),
                std::make_unique<Float> (id ("lowTighten"), name ("Bassi"), range (-6.0f, 3.0f, 0.1f), d.lowTighten, decibel),
                std::make_unique<Float> (id ("lowFreq"), name ("Freq bassi"), range (40.0f, 500.0f, 0.0f, 0.45844799f), d.lowFreq, frequency),
                std::make_unique<Float> (id ("presence"), name ("Presenza"), range (-3.0f, 8.0f, 0.1f), d.presence, decibel),
                std::make_unique<Float> (id ("presenceHz"), name ("Freq presenza"), range (800.0f, 8000.0f, 0.0f, 0.48605669f), d.presenceHz, frequency),
                std::make_unique<Float> (id ("air"), name ("Aria"), range (-3.0f, 8.0f, 0.1f), d.air, decibel),
                std::make_unique<Float> (id ("density"), name ("Densità"), range (0.0f, 1.0f), d.density, percent),
                std::make_unique<Float> (id ("ceiling"), name ("Ceiling"), range (-12.0f, 0.0f, 0.1f), d.ceiling, decibel),
                std::make_unique<Float> (id ("output"), name ("Output"), range (-24.0f, 12.0f, 0.1f), d.output, decibel),
                std::make_unique<Bool> (id ("useProfile"), name ("Usa profilo"), d.useProfile),
                std::make_unique<Float> (id ("profileAmt"), name ("Quantità profilo"), range (0.0f, 1.0f), d.profileAmt, percent),
                std::make_unique<Bool> (id ("levelMatch"), name ("Confronto a volume pari"), d.levelMatch),
                std::make_unique<Bool> (id ("bypass"), name ("Bypass"), d.bypass),
                std::make_unique<Bool> (id ("lowLatency"), name ("Latenza zero"), d.lowLatency),
                std::make_unique<Float> (id ("noise"), name ("Rumore"), range (0.0f, 1.0f), d.noise, percent),
                std::make_unique<Float> (id ("noiseThresh"), name ("Soglia rumore"), range (-80.0f, -20.0f, 0.1f), d.noiseThresh, decibel));
    return layout;
}
