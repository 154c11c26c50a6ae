#pragma once

#include <vector>

namespace kavofr
{

// How the detector finds the reference a bin's excess is measured against.
enum class Detector
{
    spectral, // a log-symmetric mean of the spectrum's peak envelope
    harmonic  // the trend of the neighbouring partials, for resolved harmonic spectra
};

// Settings of one block, in plain units (dB, Hz, fractions 0..1, bools).
struct Params
{
    float lift = 0.5f;
    float inputTrim = 0.0f;
    float gain = 18.0f;
    float resDepth = 9.0f;
    float sensitivity = 0.5f;
    float sharpness = 0.5f;
    float speed = 0.5f;
    float focusLo = 120.0f;
    float focusHi = 9000.0f;
    float lowTighten = -2.0f;
    float lowFreq = 160.0f;
    float presence = 3.0f;
    float presenceHz = 3000.0f;
    float air = 2.5f;
    float density = 0.5f;
    float ceiling = -1.0f;
    float output = 0.0f;
    bool useProfile = true;
    float profileAmt = 1.0f;
    bool levelMatch = false;
    bool bypass = false;
    bool lowLatency = true;
    float noise = 0.0f;
    float noiseThresh = -50.0f;
    Detector detector = Detector::spectral;
    bool delta = false; // output what the resonance cut removes instead of the processed signal
    float mix = 1.0f;   // share of the resonance cut's depth in dB that is applied, 0..1
};

// One row of the instrument-family table: starting values for twelve controls.
struct FamilyPreset
{
    const char* name = "";
    float focusLo = 120.0f;
    float focusHi = 9000.0f;
    float sensitivity = 0.5f;
    float sharpness = 0.5f;
    float speed = 0.5f;
    float lowFreq = 160.0f;
    float lowTighten = -2.0f;
    float presenceHz = 3000.0f;
    float presence = 3.0f;
    float air = 2.5f;
    float density = 0.5f;
    float resDepth = 9.0f;
};

const std::vector<FamilyPreset>& familyPresets();

// Every continuous setting by its parameter ID, for checks that must cover all of them.
struct FloatSetting
{
    const char* id;
    float Params::*field;
};

inline constexpr FloatSetting floatSettings[] = {
    { "lift", &Params::lift },
    { "inputTrim", &Params::inputTrim },
    { "gain", &Params::gain },
    { "resDepth", &Params::resDepth },
    { "sensitivity", &Params::sensitivity },
    { "sharpness", &Params::sharpness },
    { "speed", &Params::speed },
    { "focusLo", &Params::focusLo },
    { "focusHi", &Params::focusHi },
    { "lowTighten", &Params::lowTighten },
    { "lowFreq", &Params::lowFreq },
    { "presence", &Params::presence },
    { "presenceHz", &Params::presenceHz },
    { "air", &Params::air },
    { "density", &Params::density },
    { "ceiling", &Params::ceiling },
    { "output", &Params::output },
    { "profileAmt", &Params::profileAmt },
    { "noise", &Params::noise },
    { "noiseThresh", &Params::noiseThresh },
    { "mix", &Params::mix },
};

} // namespace kavofr
