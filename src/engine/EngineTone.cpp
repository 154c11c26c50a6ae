// Tone stages: six-band noise reduction, tone equaliser and density.
#include "Engine.h"

namespace kavofr
{

void Engine::prepareNoise()
{
    noiseSampleRate = sampleRate;
    // TODO(tone stages): crossover design, coefficients, state.
}

void Engine::resetTone()
{
    lowShelf.clearState();
    presencePeak.clearState();
    airShelf.clearState();
    glueEnvelope = glueMeanSquare = glueAverageReduction = glueCurrentReductionDb = 0.0f;
}

void Engine::updateFilters (bool)
{
    // TODO(tone stages)
}

void Engine::processNoise (float*)
{
    // TODO(tone stages)
}

void Engine::processToneEq (float*)
{
    // TODO(tone stages)
}

void Engine::processDensity (float*)
{
    // TODO(tone stages)
}

} // namespace kavofr
