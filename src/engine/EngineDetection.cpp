// Resonance detection: reference spectrum, target cut and its smoothing.
#include "Engine.h"

namespace kavofr
{

void Engine::detect()
{
    // TODO(spectral core)
}

} // namespace kavofr
