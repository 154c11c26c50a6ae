#include "ParameterHelp.h"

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

    bool parseNumber (const std::string& text, double& value)
    {
        const auto t = juce::String (text).trim();
        if (t.isEmpty() || ! t.containsOnly ("0123456789+-.eE"))
            return false;
        char* end = nullptr;
        value = std::strtod (t.toRawUTF8(), &end);
        return end != nullptr && *end == '\0' && std::isfinite (value);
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

    double value = 0.0;
    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        const auto t = juce::String (text).toLowerCase();
        if (t == "1" || t == "true" || t == "on")
            return 1.0f;
        if (t == "0" || t == "false" || t == "off")
            return 0.0f;
        fail ("bad value '" + text + "' for " + id + ": expected on or off");
    }
    if (! parseNumber (text, value))
        fail ("bad value '" + text + "' for " + id + ": not a number");

    const auto& range = parameter->getNormalisableRange();
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        if (value != std::floor (value) || value < 0 || value >= choice->choices.size())
            fail ("bad value '" + text + "' for " + id + ": expected an index from 0 to "
                  + std::to_string (choice->choices.size() - 1));
    }
    else if (value < range.start || value > range.end)
    {
        fail ("value " + text + " for " + id + " is outside its range " + juce::String (range.start).toStdString()
              + " ... " + juce::String (range.end).toStdString());
    }
    return range.convertTo0to1 ((float) value);
}
