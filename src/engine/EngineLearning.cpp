// Profile learning and the hand-over of profiles between threads.
#include "Engine.h"

namespace kavofr
{

void Engine::takeLearnCommand()
{
    // TODO(profile learning)
}

void Engine::exchangeProfile()
{
    // TODO(profile learning)
}

void Engine::accumulateLearning (int, float, float, float, float)
{
    // TODO(profile learning)
}

void Engine::finishLearning()
{
    // TODO(profile learning)
}

} // namespace kavofr
