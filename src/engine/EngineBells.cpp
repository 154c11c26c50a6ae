// Zero-latency mode: the bell picker and the 16-slot bell bank.
#include "Engine.h"

namespace kavofr
{

void Engine::resetBells()
{
    for (auto& slot : bells)
        slot = BellSlot {};
    bellUpdateCounter = 0;
}

void Engine::pickBells()
{
    // TODO(spectral core)
}

void Engine::processBells (float*)
{
    // TODO(spectral core)
}

} // namespace kavofr
