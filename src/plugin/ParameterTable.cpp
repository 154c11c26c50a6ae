/*
 * Holds the plug-in's host parameters as one constant table and answers what other code asks about
 * a row: its default, its shown text, its place among the family-coupled ones. Rows carry pointers
 * to members of the settings record and of the family record, so the same code can read a row's
 * field without naming it. Default values are not in the table; they are read from a fresh
 * settings record or from the first family.
 */
#include "ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace
{
using kavo::ParameterRow;
using kavo::ValueText;
using P = kavofr::Params;
using F = kavofr::FamilyPreset;

// Collects the names once, at the first call, in the order of familyPresets, so an index into this
// list is also an index into the presets. The row keeps the function, not the list, so setting up
// the table does not need the presets yet.
const juce::StringArray& familyNames()
{
    static const auto names = [] {
        juce::StringArray found;
        for (const auto& family : kavofr::familyPresets())
            found.add (juce::String::fromUTF8 (family.name));
        return found;
    }();
    return names;
}

// Ranges and skews are fixed: a host's automation stores normalised values. Each frequency skew puts the
// geometric mean of its range at the middle of the control.
// One row per line reads as a table.
// clang-format off
const ParameterRow rows[] = {
    { .id = "lift", .name = "Lift", .text = ValueText::percent, .value = &P::lift },
    { .id = "family", .name = "Famiglia", .text = ValueText::choice, .choices = familyNames },
    { .id = "inputTrim", .name = "Input", .text = ValueText::decibel, .min = -24, .max = 24, .interval = 0.1f, .value = &P::inputTrim },
    { .id = "gain", .name = "Volume max", .text = ValueText::decibel, .min = 0, .max = 30, .interval = 0.1f, .value = &P::gain },
    { .id = "resDepth", .name = "Risonanze", .text = ValueText::decibel, .min = 0, .max = 18, .interval = 0.1f, .value = &P::resDepth, .family = &F::resDepth },
    { .id = "sensitivity", .name = "Sensibilità", .text = ValueText::percent, .value = &P::sensitivity, .family = &F::sensitivity },
    { .id = "sharpness", .name = "Precisione", .text = ValueText::percent, .value = &P::sharpness, .family = &F::sharpness },
    { .id = "speed", .name = "Velocità", .text = ValueText::percent, .value = &P::speed, .family = &F::speed },
    { .id = "focusLo", .name = "Focus basso", .text = ValueText::frequency, .min = 20, .max = 2000, .skew = 0.28906482f, .value = &P::focusLo, .family = &F::focusLo },
    { .id = "focusHi", .name = "Focus alto", .text = ValueText::frequency, .min = 1000, .max = 20000, .skew = 0.40781301f, .value = &P::focusHi, .family = &F::focusHi },
    { .id = "lowTighten", .name = "Bassi", .text = ValueText::decibel, .min = -6, .max = 3, .interval = 0.1f, .value = &P::lowTighten, .family = &F::lowTighten },
    { .id = "lowFreq", .name = "Freq bassi", .text = ValueText::frequency, .min = 40, .max = 500, .skew = 0.45844799f, .value = &P::lowFreq, .family = &F::lowFreq },
    { .id = "presence", .name = "Presenza", .text = ValueText::decibel, .min = -3, .max = 8, .interval = 0.1f, .value = &P::presence, .family = &F::presence },
    { .id = "presenceHz", .name = "Freq presenza", .text = ValueText::frequency, .min = 800, .max = 8000, .skew = 0.48605669f, .value = &P::presenceHz, .family = &F::presenceHz },
    { .id = "air", .name = "Aria", .text = ValueText::decibel, .min = -3, .max = 8, .interval = 0.1f, .value = &P::air, .family = &F::air },
    { .id = "density", .name = "Densità", .text = ValueText::percent, .value = &P::density, .family = &F::density },
    { .id = "ceiling", .name = "Ceiling", .text = ValueText::decibel, .min = -12, .max = 0, .interval = 0.1f, .value = &P::ceiling },
    { .id = "output", .name = "Output", .text = ValueText::decibel, .min = -24, .max = 12, .interval = 0.1f, .value = &P::output },
    { .id = "useProfile", .name = "Usa profilo", .text = ValueText::onOff, .on = &P::useProfile },
    { .id = "profileAmt", .name = "Quantità profilo", .text = ValueText::percent, .value = &P::profileAmt },
    { .id = "levelMatch", .name = "Confronto a volume pari", .text = ValueText::onOff, .on = &P::levelMatch },
    { .id = "bypass", .name = "Bypass", .text = ValueText::onOff, .on = &P::bypass },
    { .id = "lowLatency", .name = "Latenza zero", .text = ValueText::onOff, .on = &P::lowLatency },
    { .id = "noise", .name = "Rumore", .text = ValueText::percent, .value = &P::noise },
    { .id = "noiseThresh", .name = "Soglia rumore", .text = ValueText::decibel, .min = -80, .max = -20, .interval = 0.1f, .value = &P::noiseThresh },
    { .id = "detector", .name = "Rilevamento", .text = ValueText::choice, .detector = &P::detector, .choices = kavo::detectorNames },
    { .id = "delta", .name = "Ascolta differenza", .text = ValueText::onOff, .on = &P::delta },
    { .id = "mix", .name = "Miscela", .text = ValueText::percent, .value = &P::mix },
};
// clang-format on

} // namespace

std::span<const ParameterRow> kavo::parameterTable() { return rows; }

// Compares the IDs row by row, case included. The pointer leads into the constant table, so
// callers may keep it.
const ParameterRow* kavo::findParameter (juce::StringRef id)
{
    for (const auto& row : rows)
        if (id == juce::StringRef (row.id))
            return &row;
    return nullptr;
}

const std::vector<const ParameterRow*>& kavo::familyCoupledRows()
{
    static const auto coupled = [] {
        std::vector<const ParameterRow*> found;
        for (const auto& row : rows)
            if (row.family != nullptr)
                found.push_back (&row);
        // A field's place in the record is its address's distance from the record's start.
        const F probe;
        // Pointers to members can be tested for equality but not put in order with <, so each one
        // is applied to the same probe object and the resulting addresses are compared as byte
        // distances.
        const auto place = [&probe] (const ParameterRow* row) {
            return reinterpret_cast<const char*> (&(probe.*(row->family))) - reinterpret_cast<const char*> (&probe);
        };
        // Only the collected pointers move; the table itself keeps the order that hosts rely on.
        std::sort (found.begin(), found.end(), [&] (auto* a, auto* b) { return place (a) < place (b); });
        return found;
    }();
    return coupled;
}

// The family test has to come first, because the coupled rows also have a value field: "presence"
// would otherwise start at the settings record's default instead of the first family's. If there
// are no families, those rows do fall back to the settings record.
float kavo::defaultValue (const ParameterRow& row)
{
    const auto& families = kavofr::familyPresets();
    if (row.family != nullptr && ! families.empty())
        return families.front().*row.family;
    const P defaults;
    if (row.value != nullptr)
        return defaults.*row.value;
    if (row.on != nullptr)
        return defaults.*row.on ? 1.0f : 0.0f;
    // The enumerator's number serves as the index into detectorNames, so that list must keep the
    // enum's order.
    if (row.detector != nullptr)
        return (float) (int) (defaults.*row.detector);
    return 0.0f; // the first family
}

juce::String kavo::decibelText (float value)
{
    // Rounding to tenths first lets the zero test catch small negative values: -0.04 becomes -0.4
    // tenths, rounds to -0, compares equal to 0 and is replaced by plain 0, so no minus sign is
    // shown. A value of -1.04 gives -10 tenths and reads "-1.0 dB".
    const float tenths = std::round (value * 10.0f);
    return juce::String (tenths == 0.0f ? 0.0f : tenths / 10.0f, 1) + " dB";
}

const juce::StringArray& kavo::detectorNames()
{
    static const juce::StringArray names { "Spettrale", "Armonico" };
    return names;
}

// The units and switch words written here are ones valueFromText can read back, so a change here
// needs a matching change there. Rounding makes the round trip inexact: 1234 shows as "1.2 kHz"
// and reads back as 1200.
juce::String kavo::valueToText (const ParameterRow& row, float value)
{
    switch (row.text)
    {
        case ValueText::percent:
            return juce::String (juce::roundToInt (value * 100.0f)) + " %";
        case ValueText::decibel:
            return kavo::decibelText (value);
        case ValueText::frequency:
            if (value >= 1000.0f)
                return juce::String (value / 1000.0f, 1) + " kHz";
            return juce::String (juce::roundToInt (value)) + " Hz";
        case ValueText::onOff:
            return value > 0.5f ? "Acceso" : "Spento";
        case ValueText::choice:
            break;
    }
    return juce::String (value);
}
