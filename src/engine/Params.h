#pragma once

#include <vector>

namespace kavofr
{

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

} // namespace kavofr
