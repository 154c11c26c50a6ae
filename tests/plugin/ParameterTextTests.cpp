/*
 * Tests the two directions between a parameter's value and its text. valueFromText() takes an id
 * and typed text and returns a plain value, or nothing when the text cannot be read; the tests
 * list what it accepts and what it refuses. The round trip test then feeds a parameter's own shown
 * text back in, through that function and through the parameter. The parameter's getValueForText()
 * has to return a number in any case, so for unreadable text it returns the current value.
 */
#include "ParameterTable.h"
#include "ParameterText.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct Typed
{
    const char* id;
    const char* text;
    // In plain units: hertz, decibels, a fraction for percentages, an index for choices, and 0 or
    // 1 for switches.
    float expected;
};

TEST (ParameterTextReading, TakesNumbersWithOrWithoutTheirUnitAndPrefix)
{
    // A comma works as the decimal mark and a k multiplies by 1000, so "1,5 kHz" gives 1500.
    // Percentages are divided by 100 with or without the sign, so "30" gives 0.3. The typographic
    // minus is a separate literal because a hex escape runs on over following hex digits and would
    // swallow the 2 of "2.5".
    const Typed cases[] = {
        { "focusHi", "5 kHz", 5000.0f },
        { "focusHi", "5k", 5000.0f },
        { "focusHi", "5000", 5000.0f },
        { "focusHi", "5000 Hz", 5000.0f },
        { "focusHi", "5 KHZ", 5000.0f },
        { "focusLo", "1,5 kHz", 1500.0f },
        { "lowFreq", "150hz", 150.0f },
        { "lift", "30 %", 0.3f },
        { "lift", "30", 0.3f },
        { "lift", "30%", 0.3f },
        { "noise", "0", 0.0f },
        { "ceiling", "-3 dB", -3.0f },
        { "ceiling", "-3", -3.0f },
        { "output", "+6 db", 6.0f },
        { "inputTrim",
          "\xe2\x88\x92"
          "2.5 dB",
          -2.5f },
        { "presence", " 2,5 ", 2.5f },
        { "gain", "40", 40.0f }, // out of range: the parameter clamps
        { "mix", "75 %", 0.75f },
        { "mix", "75", 0.75f },
    };
    for (const auto& c : cases)
    {
        const auto value = kavo::valueFromText (c.id, juce::String::fromUTF8 (c.text));
        // The test has to stop here when nothing was read, because the next line dereferences the
        // optional.
        ASSERT_TRUE (value.has_value()) << c.id << " \"" << c.text << "\"";
        // The relative part allows 0.005 at 5000; the constant part keeps some room where the
        // expected value is 0.
        EXPECT_NEAR (*value, c.expected, std::abs (c.expected) * 1e-6f + 1e-6f) << c.id << " \"" << c.text << "\"";
    }
}

TEST (ParameterTextReading, TakesChoicesByIndexOrNameAndSwitchesByTheirWords)
{
    // Indices count from 0. A family answers to its full name, to the part before the brackets or
    // to the part inside them, whatever the case. "Archi" has to give 0 even though "Archi gravi"
    // begins with the same word.
    const Typed cases[] = {
        { "family", "2", 2.0f },
        { "family", "Ottoni (Brass)", 2.0f },
        { "family", "ottoni", 2.0f },
        { "family", "Brass", 2.0f },
        { "family", "Archi", 0.0f },
        { "family", "Archi gravi", 1.0f },
        { "family", "Percussioni", 4.0f },
        { "family", "Ensemble completo", 7.0f },
        { "family", "7", 7.0f },
        { "bypass", "on", 1.0f },
        { "bypass", "Off", 0.0f },
        { "bypass", "acceso", 1.0f },
        { "bypass", "Spento", 0.0f },
        { "lowLatency", "attivo", 1.0f },
        { "useProfile", "disattivo", 0.0f },
        { "levelMatch", "s\xc3\xac", 1.0f },
        { "levelMatch", "no", 0.0f },
        { "detector", "Armonico", 1.0f },
        { "detector", "spettrale", 0.0f },
        { "detector", "1", 1.0f },
        { "detector", "0", 0.0f },
        { "delta", "On", 1.0f },
        { "delta", "spento", 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto value = kavo::valueFromText (c.id, juce::String::fromUTF8 (c.text));
        ASSERT_TRUE (value.has_value()) << c.id << " \"" << c.text << "\"";
        EXPECT_EQ (*value, c.expected) << c.id << " \"" << c.text << "\"";
    }
}

TEST (ParameterTextReading, RefusesWhatItCannotRead)
{
    // Refused are a unit of the wrong kind, a unit without a number, text after the unit, and an
    // index past the last choice (families end at 7, the detector at 1). "Archi gravissimi" begins
    // with a real family name, so a match on the beginning is not enough. An index out of range is
    // refused, whereas a gain of 40 above is read and left to the parameter to clamp.
    const std::pair<const char*, const char*> cases[] = {
        { "lift", "" },          { "lift", "molto" },        { "lift", "30 dB" },
        { "focusHi", "5 dB" },   { "focusHi", "k" },         { "ceiling", "-3 Hz" },
        { "ceiling", "3 dB 4" }, { "family", "8" },          { "family", "Archi gravissimi" },
        { "family", "" },        { "bypass", "forse" },      { "bypass", "2" },
        { "detector", "2" },     { "detector", "Armonica" }, { "unknownId", "5" },
    };
    for (const auto& [id, text] : cases)
        EXPECT_FALSE (kavo::valueFromText (id, text).has_value()) << id << " \"" << text << "\"";
}

TEST (ParameterTextReading, ZeroDecibelsHasNoSign)
{
    // At one decimal -0.04 rounds to zero but would keep its minus sign, whereas -0.05 below
    // rounds to -0.1 and has to keep it.
    for (const float value : { 0.0f, -0.0f, -0.04f, 0.04f, 2.4e-6f, -2.4e-6f })
        EXPECT_EQ (kavo::decibelText (value), "0.0 dB") << value;
    EXPECT_EQ (kavo::decibelText (-0.05f), "-0.1 dB");
    EXPECT_EQ (kavo::decibelText (-1.0f), "-1.0 dB");
}

// Every parameter, at values across its range: what its value box shows reads back to
// the value it shows, both through valueFromText and through the parameter itself.
TEST (ParameterTextReading, EveryShownTextReadsBackToTheSameValue)
{
    SednaProcessor processor;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->getParameterID();
        // Choices and switches are visited step by step, eight for the family and two for a
        // switch; a parameter with 100 steps or more is sampled at 40 positions.
        const int steps = ranged->getNumSteps() < 100 ? ranged->getNumSteps() : 40;
        for (int i = 0; i < steps; ++i)
        {
            // Dividing by steps - 1 makes the last pass land on 1.0. The test on steps avoids a
            // division by zero for a parameter with a single step.
            const float normalised = steps > 1 ? (float) i / (float) (steps - 1) : 0.0f;
            // Going to the plain value and back snaps the position to a value the parameter can
            // hold before it is shown.
            const auto shown = ranged->getText (ranged->convertTo0to1 (ranged->convertFrom0to1 (normalised)), 0);
            SCOPED_TRACE (id + " showing \"" + shown + "\"");

            const auto read = kavo::valueFromText (id, shown);
            ASSERT_TRUE (read.has_value());
            // Texts are compared because showing a value rounds it: "0.0 dB" also stands for
            // -0.04, so the number read may differ from the one shown.
            EXPECT_EQ (ranged->getText (ranged->convertTo0to1 (*read), 0), shown);
            // getValueForText() returns a position, so it goes into getText() without the
            // conversion the plain value above needs.
            EXPECT_EQ (ranged->getText (ranged->getValueForText (shown), 0), shown);
        }
    }
}

TEST (ParameterTextReading, UnreadableTextKeepsTheParametersCurrentValue)
{
    SednaProcessor processor;
    // These values differ from the defaults, so falling back to the default instead of the current
    // value would show.
    const std::pair<const char*, float> cases[] = { { "lift", 0.8f },   { "focusHi", 12000.0f }, { "ceiling", -6.0f },
                                                    { "family", 3.0f }, { "bypass", 1.0f },      { "detector", 1.0f } };
    for (const auto& [id, value] : cases)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        // Floats near 12000 lie just under 0.001 apart, so the tolerance allows focusHi one step
        // of rounding.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText ("???")), value, 1e-3f) << id;
    }
}

} // namespace
