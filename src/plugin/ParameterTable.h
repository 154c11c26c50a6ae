#pragma once

#include <JuceHeader.h>

#include "Params.h"

#include <span>
#include <vector>

namespace kavo
{

// How a parameter shows its value; also decides its kind (choice, switch or float).
enum class ValueText
{
    percent,   // 0.55 reads "55 %"
    decibel,   // "-1.0 dB"
    frequency, // "150 Hz", "3.2 kHz"
    choice,    // the name of the chosen item
    onOff      // "Acceso" or "Spento"
};

// One host parameter: what hosts see of it, and the settings field it feeds.
struct ParameterRow
{
    const char* id;
    const char* name; // host-visible, UTF-8
    ValueText text;
    float min = 0.0f, max = 1.0f, interval = 0.0f, skew = 1.0f; // float parameters only
    float kavofr::Params::*value = nullptr;                     // the float field it fills,
    bool kavofr::Params::*on = nullptr;                         // or the switch field,
    kavofr::Detector kavofr::Params::*detector = nullptr;       // or the detector choice (family fills no field)
    float kavofr::FamilyPreset::*family = nullptr;   // for a family-coupled parameter: what a family loads into it
    const juce::StringArray& (*choices)() = nullptr; // a choice's items, in index order
};

// Every parameter in host order. Hosts store the IDs and this order in their projects: a new parameter goes at
// the end, and no row is ever reordered or renamed.
std::span<const ParameterRow> parameterTable();

// The parameters of the first release, the first rows of the table; a state saved then holds
// no value for the later ones.
constexpr size_t firstReleaseParameters = 25;

// The row of an ID; null for an ID the table does not hold.
const ParameterRow* findParameter (juce::StringRef id);

// The family-coupled rows in the order of the family record's fields, the order a family is applied in.
const std::vector<const ParameterRow*>& familyCoupledRows();

// The value a parameter starts at: the first family's for the coupled ones, otherwise the settings record's default.
float defaultValue (const ParameterRow& row);

// A value as the parameter shows it (a choice shows its item's name).
juce::String valueToText (const ParameterRow& row, float value);

// A level with one decimal and " dB"; anything that rounds to zero reads "0.0 dB".
juce::String decibelText (float value);

// The choices of `detector`, in index order: the spectral detector, then the harmonic one.
const juce::StringArray& detectorNames();

} // namespace kavo
