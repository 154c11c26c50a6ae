/*
 * Turns text typed for a parameter into its value, in the parameter's own unit rather than
 * normalised. The row's kind picks the reader: choices and switches compare words, while the
 * others split the text into number and unit and then accept or refuse the unit. An empty result
 * means the text could not be read; a number is not held to the row's range here.
 */
#include "ParameterText.h"

#include "ParameterTable.h"
#include "Params.h"

#include <cmath>

namespace
{
struct Reading
{
    double number = 0.0;
    juce::String unit; // what follows the number, trimmed and in lower case
};

// A decimal number (point or comma, an optional sign, also the typographic minus) and
// whatever follows it.
std::optional<Reading> readNumber (const juce::String& text)
{
    const auto s = text.trim().replace (juce::String::charToString (0x2212), "-");
    int i = 0;
    const int n = s.length();
    double sign = 1.0;
    if (i < n && (s[i] == '-' || s[i] == '+'))
        sign = s[i++] == '-' ? -1.0 : 1.0;

    // The scale shrinks tenfold with each decimal: "2,75" gives 2, then adds 0.1 * 7 and 0.01 * 5.
    double whole = 0.0, scale = 1.0;
    bool digits = false, point = false;
    // A second point or comma ends the number, so "1.234,5" reads as 1.234 with the unit ",5",
    // which the unit checks refuse.
    for (; i < n; ++i)
    {
        const auto c = s[i];
        if (c >= '0' && c <= '9')
        {
            digits = true;
            if (point)
                whole += (scale *= 0.1) * (c - '0');
            else
                whole = whole * 10.0 + (c - '0');
        }
        else if ((c == '.' || c == ',') && ! point)
            point = true;
        else
            break;
    }
    if (! digits)
        return std::nullopt;
    return Reading { sign * whole, s.substring (i).trim().toLowerCase() };
}

// A bare number counts as percent: "55" and "55 %" both give 0.55, and "0.55" gives 0.0055.
std::optional<float> readPercent (const Reading& r)
{
    if (r.unit.isEmpty() || r.unit == "%")
        return (float) (r.number / 100.0);
    return std::nullopt;
}

std::optional<float> readDecibel (const Reading& r)
{
    if (r.unit.isEmpty() || r.unit == "db")
        return (float) r.number;
    return std::nullopt;
}

std::optional<float> readFrequency (const Reading& r)
{
    if (r.unit.isEmpty() || r.unit == "hz")
        return (float) r.number;
    if (r.unit == "k" || r.unit == "khz")
        return (float) (r.number * 1000.0);
    return std::nullopt;
}

// The index of a choice given as its index or by name, for a name with an English part
// in brackets ("Archi (Strings)") also by either part alone ("Archi", "Strings").
std::optional<float> readChoice (const juce::String& text, const juce::StringArray& names)
{
    const auto typed = text.trim();
    // Digits alone are taken as an index from 0, never as a name: with two items "1" picks the
    // second and "2" is refused.
    if (typed.containsOnly ("0123456789") && typed.isNotEmpty())
    {
        const int index = typed.getIntValue();
        if (index < names.size())
            return (float) index;
        return std::nullopt;
    }
    for (int i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        const auto local = name.upToFirstOccurrenceOf ("(", false, false).trim();
        // A name without brackets leaves this part empty. The isNotEmpty test below skips it;
        // otherwise empty input would match such a name.
        const auto english =
            name.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false).trim();
        for (const auto& form : { name, local, english })
            if (form.isNotEmpty() && typed.equalsIgnoreCase (form))
                return (float) i;
    }
    return std::nullopt;
}

std::optional<float> readOnOff (const juce::String& text)
{
    const auto typed = text.trim();
    // The conversion from UTF-8 is there for "sì"; the words for off are plain ASCII.
    for (const char* word : { "on", "true", "yes", "1", "acceso", "accesa", "attivo", "attiva", "si", "sì" })
        if (typed.equalsIgnoreCase (juce::String::fromUTF8 (word)))
            return 1.0f;
    for (const char* word : { "off", "false", "no", "0", "spento", "spenta", "disattivo", "disattiva" })
        if (typed.equalsIgnoreCase (word))
            return 0.0f;
    return std::nullopt;
}
} // namespace

std::optional<float> kavo::valueFromText (const juce::String& parameterId, const juce::String& text)
{
    const auto* row = kavo::findParameter (parameterId);
    if (row == nullptr)
        return std::nullopt;
    // Choices and switches are settled before the number is read, because readNumber refuses text
    // without digits, such as a name or "on".
    if (row->text == kavo::ValueText::choice)
        return readChoice (text, row->choices());
    if (row->text == kavo::ValueText::onOff)
        return readOnOff (text);

    const auto reading = readNumber (text);
    if (! reading)
        return std::nullopt;
    switch (row->text)
    {
        case kavo::ValueText::percent:
            return readPercent (*reading);
        case kavo::ValueText::decibel:
            return readDecibel (*reading);
        case kavo::ValueText::frequency:
            return readFrequency (*reading);
        case kavo::ValueText::choice:
        case kavo::ValueText::onOff:
            break;
    }
    return std::nullopt;
}
