#pragma once

#include "Engine.h"

#include <memory>

namespace testengine
{

// An engine prepared at the given rate and mode, with its block values computed
// so that single stages can be driven directly.
inline std::unique_ptr<kavofr::Engine> preparedEngine (double sampleRate = 48000.0, bool lowLatency = true,
                                                       int numChannels = 2)
{
    auto engine = std::make_unique<kavofr::Engine>();
    engine->params.lowLatency = lowLatency;
    engine->prepare (sampleRate, numChannels);
    engine->computeBlockValues();
    return engine;
}

} // namespace testengine
