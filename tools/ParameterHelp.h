#pragma once

#include "PluginProcessor.h"

#include <string>
#include <utility>
#include <vector>

// The parameters as the renderer's command line names them.

// One line per parameter of the parameter table: its ID, range with unit (or choices) and name.
std::string parameterList();

// The normalised value that `--set id=text` asks for; throws a RenderError for an
// unknown ID (listing the valid ones and the nearest) or a value it cannot take.
float normalisedValueFor (SednaProcessor& processor, const std::string& id, const std::string& text);

// Checks every --set value against a processor of its own, so that a value the run cannot
// take is refused before any file is looked at; throws a RenderError as normalisedValueFor.
void checkSettings (const std::vector<std::pair<std::string, std::string>>& settings);

// The ID closest to `id` in edit distance, ignoring case.
std::string nearestParameterId (const std::string& id);
