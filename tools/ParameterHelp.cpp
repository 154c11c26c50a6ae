#include "ParameterHelp.h"

#include "ParameterText.h"
#include "RenderSession.h"

#include <algorithm>
#include <cmath>

namespace
{
    int editDistance (const juce::String& a, const juce::String& b)
    {
        std::vector<int> row ((size_t) b.length() + 1);
        for (size_t j = 0; j < row.size(); ++j)
            row[j] = (int) j;
        for (int i = 1; i <= a.length(); ++i)
        {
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
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        return withId != nullptr ? withId->getParameterID() : juce::String();
    }

    juce::String rangeText (juce::AudioProcessorParameter* parameter)
    {
        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            return "on | off";
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            juce::StringArray entries;
            for (int i = 0; i < choice->choices.size(); ++i)
                entries.add (juce::String (i) + " " + choice->choices[i]);
            return entries.joinIntoString (", ");
        }
        return parameter->getText (0.0f, 0) + " ... " + parameter->getText (1.0f, 0);
    }
} // namespace

std::string parameterList (SednaProcessor& processor)
{
    std::string text;
    for (auto* parameter : processor.getParameters())
    {
        const auto line = "  " + idOf (parameter).paddedRight (' ', 13) + " " + rangeText (parameter) + "  ("
                        + parameter->getName (64) + ")";
        text += line.toStdString() + "\n";
    }
    return text;
}

std::string nearestParameterId (SednaProcessor& processor, const std::string& id)
{
    juce::String best;
    int bestDistance = std::numeric_limits<int>::max();
    for (auto* parameter : processor.getParameters())
    {
        const auto candidate = idOf (parameter);
        const int distance = editDistance (candidate.toLowerCase(), juce::String (id).toLowerCase());
        if (distance < bestDistance)
        {
            best = candidate;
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
        for (auto* p : processor.getParameters())
            ids.add (idOf (p));
        fail ("unknown parameter '" + id + "' (did you mean " + nearestParameterId (processor, id) + "?); the parameters are "
              + ids.joinIntoString (", ").toStdString());
    }

    // The forms a value box takes: units, SI prefixes, percent, names.
    const auto read = kavo::valueFromText (id, juce::String::fromUTF8 (text.c_str()));
    if (! read || ! std::isfinite (*read))
        fail ("cannot read '" + text + "' for " + id + " (" + rangeText (parameter).toStdString() + ")");
    const double value = *read;

    const auto& range = parameter->getNormalisableRange();
    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        if (value != 0.0 && value != 1.0)
            fail ("bad value '" + text + "' for " + id + ": expected on or off");
    }
    else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        if (value != std::floor (value) || value < 0 || value >= choice->choices.size())
            fail ("bad value '" + text + "' for " + id + ": expected " + rangeText (parameter).toStdString());
    }
    else if (value < range.start || value > range.end)
    {
        fail ("value " + text + " for " + id + " is outside its range " + rangeText (parameter).toStdString());
    }
    return range.convertTo0to1 ((float) value);
}
