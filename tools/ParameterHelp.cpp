/*
 * Turns the text given for a parameter into the normalised value its processor expects, and words
 * the listings and error messages that go with it. The rows of the parameter table supply IDs,
 * names and ranges, while the processor's own parameter decides which values are accepted.
 * checkSettings puts every pair through the same conversion a render uses and drops the results,
 * so only the errors matter there. Failures leave through fail(), which throws, so the code after
 * such a call relies on the check having held.
 */
#include "ParameterHelp.h"

#include "ParameterTable.h"
#include "ParameterText.h"
#include "RenderSession.h"

#include <algorithm>
#include <cmath>

namespace
{
// Levenshtein distance kept in a single row: after pass i, row[j] is the distance between the
// first i characters of a and the first j of b. "mix" against "max" gives 1, one substitution.
int editDistance (const juce::String& a, const juce::String& b)
{
    std::vector<int> row ((size_t) b.length() + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = (int) j;
    for (int i = 1; i <= a.length(); ++i)
    {
        // The previous pass's value at j - 1, saved because the row is overwritten in place.
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.length(); ++j)
        {
            const int above = row[(size_t) j];
            const int substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[(size_t) j] = std::min ({ above + 1, row[(size_t) j - 1] + 1, substitution });
            diagonal = above;
        }
    }
    return row.back();
}

juce::String idOf (juce::AudioProcessorParameter* parameter)
{
    // A null parameter or one without an ID gives an empty string.
    auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
    return withId != nullptr ? withId->getParameterID() : juce::String();
}

// The range as the value boxes show it (or the choices, or the switch words).
juce::String rangeText (const kavo::ParameterRow& row)
{
    if (row.text == kavo::ValueText::onOff)
        return "on | off";
    if (row.text == kavo::ValueText::choice)
    {
        juce::StringArray entries;
        const auto& items = row.choices();
        // The index is shown with the name because normalisedValueFor checks a choice by its
        // index.
        for (int i = 0; i < items.size(); ++i)
            entries.add (juce::String (i) + " " + items[i]);
        return entries.joinIntoString (", ");
    }
    return kavo::valueToText (row, row.min) + " ... " + kavo::valueToText (row, row.max);
}

juce::String rangeText (juce::AudioProcessorParameter* parameter)
{
    const auto* row = kavo::findParameter (idOf (parameter));
    return row != nullptr ? rangeText (*row) : juce::String();
}
} // namespace

std::string parameterList()
{
    std::string text;
    for (const auto& row : kavo::parameterTable())
    {
        const auto line = "  " + juce::String (row.id).paddedRight (' ', 13) + " " + rangeText (row) + "  ("
                          + juce::String::fromUTF8 (row.name) + ")";
        text += line.toStdString() + "\n";
    }
    return text;
}

std::string nearestParameterId (const std::string& id)
{
    juce::String best;
    int bestDistance = std::numeric_limits<int>::max();
    for (const auto& row : kavo::parameterTable())
    {
        const int distance = editDistance (juce::String (row.id).toLowerCase(), juce::String (id).toLowerCase());
        // Strictly less, so that on a tie the row earlier in the table wins.
        if (distance < bestDistance)
        {
            best = row.id;
            bestDistance = distance;
        }
    }
    return best.toStdString();
}

float normalisedValueFor (SednaProcessor& processor, const std::string& id, const std::string& text)
{
    auto* parameter = processor.apvts.getParameter (id);
    if (parameter == nullptr)
    {
        juce::StringArray ids;
        for (const auto& row : kavo::parameterTable())
            ids.add (row.id);
        fail ("unknown parameter '" + id + "' (did you mean " + nearestParameterId (id) + "?); the parameters are "
              + ids.joinIntoString (", ").toStdString());
    }

    // The forms a value box takes: units, SI prefixes, percent, names.
    const auto read = kavo::valueFromText (id, juce::String::fromUTF8 (text.c_str()));
    // A NaN must stop here: both comparisons of the range check below are false for it, so it
    // would pass.
    if (! read || ! std::isfinite (*read))
        fail ("cannot read '" + text + "' for " + id + " (" + rangeText (parameter).toStdString() + ")");
    const double value = *read;

    const auto& range = parameter->getNormalisableRange();
    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        // Compared exactly, so 0.5 is refused, not rounded to a state.
        if (value != 0.0 && value != 1.0)
            fail ("bad value '" + text + "' for " + id + ": expected on or off");
    }
    else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        // Only a whole index into the choices passes: with three entries 0, 1 and 2 do, 1.5 and 3
        // do not.
        if (value != std::floor (value) || value < 0 || value >= choice->choices.size())
            fail ("bad value '" + text + "' for " + id + ": expected " + rangeText (parameter).toStdString());
    }
    else if (value < range.start || value > range.end)
    {
        fail ("value " + text + " for " + id + " is outside its range " + rangeText (parameter).toStdString());
    }
    return range.convertTo0to1 ((float) value);
}

void checkSettings (const std::vector<std::pair<std::string, std::string>>& settings)
{
    // Spares building a whole processor when there is nothing to check.
    if (settings.empty())
        return;
    SednaProcessor processor;
    for (const auto& [id, text] : settings)
        normalisedValueFor (processor, id, text);
}
