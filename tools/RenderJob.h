#pragma once

#include "OutputFiles.h"
#include "RenderOptions.h"

#include <atomic>
#include <string>
#include <vector>

// The files of one input's render; unset paths are not written.
struct JobPaths
{
    UserPath input, output, delta, report, resonances, learn, saveState, state, profile;
};

struct JobResult
{
    std::string input; // as the user named it
    bool ok = false;
    std::string error;
    std::vector<std::string> warnings;
    std::vector<std::string> notes; // what was written where, for the terminal
    double seconds = 0.0;           // length of the input
    double cpuSeconds = 0.0;
    int latency = 0;
    float peakInDb = -180.0f, peakOutDb = -180.0f;
    // The cut's mean depth where and while it cut (positive dB), and the share of the file's
    // time anything was cut.
    float meanCutDb = 0.0f, cutShare = 0.0f;
};

// The learnt profile's file: the requested name with the profile extension.
UserPath learntProfilePath (const UserPath& requested);

// Every file the job writes: the audio output first, then its side outputs.
std::vector<UserPath> jobOutputs (const JobPaths& paths);

// Every file the job would write, checked before anything is read; the partial files an
// earlier run of the same outputs left behind go.
void checkJobOutputs (const RenderOptions& options, const JobPaths& paths, std::vector<juce::File> inputs);

// Renders one input with a processor of its own; never throws. `progress` (0 ... 1)
// is updated as the render goes.
JobResult renderJob (const RenderOptions& options, const JobPaths& paths, std::atomic<float>& progress);
