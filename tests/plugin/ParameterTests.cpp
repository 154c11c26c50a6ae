/*
 * Pins down what a host sees of the parameters: ids and their order, names, ranges, defaults and
 * the text shown for a value. Each test builds its own processor and compares it with literal
 * tables written here, so a change in the plugin's parameter definitions has to be repeated here
 * on purpose. Values are given in plain units and converted to the 0..1 position where a JUCE call
 * wants one. Some checks go on through readParams() to see that defaults and choices arrive in the
 * settings record.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{

// The rows below fill this by position, so the order of the members matters. Range and default are
// plain values, not 0..1 positions.
struct ExpectedFloat
{
    const char* id;
    // UTF-8, since names such as "Sensibilità" hold letters outside ASCII.
    const char* name;
    // An interval of 0 means no snapping. A skew below 1 gives the low end more travel, as
    // position = ((value - min) / (max - min)) ^ skew. For focusLo, 200 Hz gives (180 / 1980) ^
    // 0.289 = 0.5, so 200 Hz sits at the middle of the control.
    float min, max, interval, skew, defaultValue;
};

// Every float parameter, in host order (family, at index 1, and the bools are checked separately).
const ExpectedFloat expectedFloats[] = {
    { "lift", "Lift", 0, 1, 0, 1, 0.5f },
    { "inputTrim", "Input", -24, 24, 0.1f, 1, 0 },
    { "gain", "Volume max", 0, 30, 0.1f, 1, 18 },
    { "resDepth", "Risonanze", 0, 18, 0.1f, 1, 9 },
    { "sensitivity", "Sensibilità", 0, 1, 0, 1, 0.55f },
    { "sharpness", "Precisione", 0, 1, 0, 1, 0.55f },
    { "speed", "Velocità", 0, 1, 0, 1, 0.45f },
    { "focusLo", "Focus basso", 20, 2000, 0, 0.28906482f, 150 },
    { "focusHi", "Focus alto", 1000, 20000, 0, 0.40781301f, 8000 },
    { "lowTighten", "Bassi", -6, 3, 0.1f, 1, -2 },
    { "lowFreq", "Freq bassi", 40, 500, 0, 0.45844799f, 170 },
    { "presence", "Presenza", -3, 8, 0.1f, 1, 3 },
    { "presenceHz", "Freq presenza", 800, 8000, 0, 0.48605669f, 3200 },
    { "air", "Aria", -3, 8, 0.1f, 1, 2.5f },
    { "density", "Densità", 0, 1, 0, 1, 0.45f },
    { "ceiling", "Ceiling", -12, 0, 0.1f, 1, -1 },
    { "output", "Output", -24, 12, 0.1f, 1, 0 },
    { "profileAmt", "Quantità profilo", 0, 1, 0, 1, 1 },
    { "noise", "Rumore", 0, 1, 0, 1, 0 },
    { "noiseThresh", "Soglia rumore", -80, -20, 0.1f, 1, -50 },
    { "mix", "Miscela", 0, 1, 0, 1, 1 },
};

// The 25 original parameters keep their indices; the detector choice, the delta switch and the mix come after them.
const char* const idsInOrder[] = { "lift",        "family",     "inputTrim",  "gain",    "resDepth",   "sensitivity",
                                   "sharpness",   "speed",      "focusLo",    "focusHi", "lowTighten", "lowFreq",
                                   "presence",    "presenceHz", "air",        "density", "ceiling",    "output",
                                   "useProfile",  "profileAmt", "levelMatch", "bypass",  "lowLatency", "noise",
                                   "noiseThresh", "detector",   "delta",      "mix" };

TEST (ParameterSet, HasEveryParameterInHostOrderWithVersionHintOne)
{
    SednaProcessor processor;
    const auto& parameters = processor.getParameters();
    // The 28 ids are the 21 floats, two choices and five switches. The test stops here on a
    // mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ (parameters.size(), (int) std::size (idsInOrder));
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        // A parameter inserted in the middle shifts the ones behind it, so the failures start at
        // the index where the order broke.
        EXPECT_EQ (withId->getParameterID(), idsInOrder[i]) << "index " << i;
        // JUCE takes the version hint into account when it orders Audio Unit parameters, so a
        // changed hint can move a parameter even when the list above stays the same.
        EXPECT_EQ (withId->getVersionHint(), 1) << idsInOrder[i];
    }
}

TEST (ParameterSet, FloatRangesSkewsDefaultsAndNames)
{
    SednaProcessor processor;
    for (const auto& expected : expectedFloats)
    {
        SCOPED_TRACE (expected.id);
        // The cast also checks the kind of parameter: an id that became a choice or a switch gives
        // null and stops the test.
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (processor.apvts.getParameter (expected.id));
        ASSERT_NE (p, nullptr);
        // The 100 is a length limit well above the names used here, so they come back uncut.
        // Building the expected text with fromUTF8 keeps the accented letters intact.
        EXPECT_EQ (p->getName (100), juce::String::fromUTF8 (expected.name));
        EXPECT_FLOAT_EQ (p->range.start, expected.min);
        EXPECT_FLOAT_EQ (p->range.end, expected.max);
        EXPECT_FLOAT_EQ (p->range.interval, expected.interval);
        EXPECT_FLOAT_EQ (p->range.skew, expected.skew);
        EXPECT_FALSE (p->range.symmetricSkew);
        // Nothing has been set yet, so get() returns the default. Floats near 8000 lie about
        // 0.0005 apart, so for focusHi this tolerance amounts to an exact match.
        EXPECT_NEAR (p->get(), expected.defaultValue, 1e-4f);
        EXPECT_TRUE (p->isAutomatable());
        // The unit is already part of the value text, as in "-1.0 dB"; a host that appends the
        // label would show it twice.
        EXPECT_TRUE (p->getLabel().isEmpty());
    }
}

TEST (ParameterSet, ChoiceAndBooleans)
{
    SednaProcessor processor;
    auto* family = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("family"));
    ASSERT_NE (family, nullptr);
    EXPECT_EQ (family->choices.size(), 8);
    EXPECT_EQ (family->choices[0], "Archi (Strings)");
    EXPECT_EQ (family->choices[4], "Percussioni");
    EXPECT_EQ (family->getName (100), "Famiglia");
    // AudioParameterChoice keeps getValue() private, so the call goes through the base class. It
    // returns a position, where 0 stands for the first choice.
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (family)->getValue(), 0.0f) << "normalised default";

    auto* detector = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("detector"));
    ASSERT_NE (detector, nullptr);
    EXPECT_EQ (detector->choices, juce::StringArray ({ "Spettrale", "Armonico" }));
    EXPECT_EQ (detector->getName (100), "Rilevamento");
    EXPECT_EQ (detector->getIndex(), 0) << "the spectral detector by default";
    EXPECT_EQ (processor.readParams().detector, kavofr::Detector::spectral);
    // The argument is a position, not an index: with two choices, 1.0 is the last one, index 1.
    detector->setValueNotifyingHost (1.0f);
    EXPECT_EQ (processor.readParams().detector, kavofr::Detector::harmonic);

    const std::pair<const char*, bool> bools[] = {
        { "useProfile", true }, { "levelMatch", false }, { "bypass", false }, { "lowLatency", true }, { "delta", false }
    };
    for (const auto& [id, on] : bools)
    {
        auto* b = dynamic_cast<juce::AudioParameterBool*> (processor.apvts.getParameter (id));
        ASSERT_NE (b, nullptr) << id;
        EXPECT_EQ (b->get(), on) << id;
    }
    EXPECT_EQ (processor.getBypassParameter(), nullptr) << "the host's own bypass stays independent";
    EXPECT_EQ (processor.apvts.getParameter ("delta")->getName (100), "Ascolta differenza");
}

TEST (ParameterSet, ValueTexts)
{
    SednaProcessor processor;
    // Plain values with the text expected for them. Frequencies change unit at 1000, so 999 reads
    // "999 Hz" and 1000 reads "1.0 kHz", and fractions read as percentages, so 0.55 gives "55 %".
    // Some cases sit on the end of a range, such as 20 Hz and -80 dB.
    const std::tuple<const char*, float, const char*> cases[] = {
        { "focusHi", 1000.0f, "1.0 kHz" },
        { "focusLo", 999.0f, "999 Hz" },
        { "focusLo", 1500.0f, "1.5 kHz" },
        { "focusLo", 20.0f, "20 Hz" },
        { "lift", 0.5f, "50 %" },
        { "sensitivity", 0.55f, "55 %" },
        { "ceiling", -1.0f, "-1.0 dB" },
        { "noiseThresh", -80.0f, "-80.0 dB" },
        { "presenceHz", 3200.0f, "3.2 kHz" },
        { "lowFreq", 150.0f, "150 Hz" },
        { "detector", 0.0f, "Spettrale" },
        { "detector", 1.0f, "Armonico" },
        { "mix", 0.75f, "75 %" },
        { "mix", 1.0f, "100 %" },
    };
    for (const auto& [id, value, text] : cases)
    {
        auto* p = processor.apvts.getParameter (id);
        // A length of 0 asks for the text without a limit.
        EXPECT_EQ (p->getText (p->convertTo0to1 (value), 0), text) << id << " at " << value;
    }
    // The delta switch reads as the other switches do.
    auto* delta = processor.apvts.getParameter ("delta");
    // Comparing with another switch instead of fixed words lets the on and off wording change
    // without touching this test.
    auto* bypass = processor.apvts.getParameter ("bypass");
    for (const float value : { 0.0f, 1.0f })
        EXPECT_EQ (delta->getText (value, 0), bypass->getText (value, 0)) << value;
    // Without this, a switch text that was the same in both positions would pass the comparison
    // above.
    EXPECT_NE (delta->getText (0.0f, 0), delta->getText (1.0f, 0));
}

TEST (ParameterSet, FamilyTableSuppliesTheCoupledDefaults)
{
    const auto& families = kavofr::familyPresets();
    // Stops the test on a wrong size, since entries 7 and 4 are read next.
    ASSERT_EQ (families.size(), 8u);
    EXPECT_STREQ (families[7].name, "Ensemble completo");
    EXPECT_FLOAT_EQ (families[4].speed, 0.75f);

    SednaProcessor processor;
    // No parameter has been touched, so the record shows the parameters' own defaults as they pass
    // through readParams().
    const auto params = processor.readParams();
    EXPECT_FLOAT_EQ (params.focusLo, 150.0f) << "not the record default of 120";
    EXPECT_FLOAT_EQ (params.focusHi, 8000.0f);
    EXPECT_FLOAT_EQ (params.speed, 0.45f);
    EXPECT_FLOAT_EQ (params.presenceHz, 3200.0f);
}

} // namespace
