#pragma once

#include "PluginProcessor.h"

#include <string>

// The parameters as the renderer's command line names them.

// One line per parameter of the parameter table: its ID, range with unit (or choices) and name.
std::string parameterList();

// The normalised value that `--set id=text` asks for; throws a RenderError for an
// unknown ID (listing the valid ones and the nearest) or a value it cannot take.
float normalisedValueFor (SednaProcessor& processor, const std::string& id, const std::string& text);

// The ID closest to `id` in edit distance, ignoring case.
std::string nearestParameterId (const std::string& id);
