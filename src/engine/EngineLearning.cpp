// Profile learning and the hand-over of profiles between threads.
#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace kavofr
{

namespace
{
constexpr float profileCeilingDb = 12.0f;
constexpr float learntScale = 1.5f;
int nearestBand (float frequencyHz)
{
    const long b = std::lround (bandPosition (frequencyHz)); // halves away from zero
    return (int) std::clamp (b, 0L, (long) profileBands - 1);
}
} // namespace

bool profileIsPresent (const Profile& profile)
{
    return std::any_of (profile.begin(), profile.end(), [] (float band) { return band > 0.05f; });
}

void Engine::takeLearnCommand()
{
    const int command = learnCommand.exchange (0);
    if (command == 1)
    {
        learnSum.fill (0.0);
        learnCount.fill (0.0);
        learnActive = true;
    }
    else if (command == 2)
    {
        if (learnActive)
            finishLearning();
        else
            learnRunning.store (false); // a stop that replaced an untaken start: nothing to finish
    }
}

void Engine::exchangeProfile()
{
    std::unique_lock<std::mutex> lock (profileMutex, std::try_to_lock);
    if (! lock.owns_lock())
        return; // retried on the next block

    // Adopt before publishing: a profile handed in is newer than a learnt one finished
    // in this or an earlier block, and sharedProfile must end up equal to the profile in use.
    if (pendingProfileReady)
    {
        profile = pendingProfile;
        pendingProfileReady = false;
        hasProfile = profileIsPresent (profile);
        mapProfileToBins();
        sharePending = true;
    }
    if (sharePending)
    {
        sharedProfile = profile;
        sharePending = false;
    }
}

void Engine::accumulateLearning (int, float frequencyHz, float excessDb, float thresholdDb, float weight)
{
    if (! learnActive || weight <= 0.0f || frequencyHz < 20.0f || frequencyHz > 20000.0f)
        return;

    const auto b = (size_t) nearestBand (frequencyHz);
    learnSum[b] += (double) std::max (excessDb - 0.5f * thresholdDb, 0.0f) * (double) weight;
    learnCount[b] += 1.0;
}

void Engine::finishLearning()
{
    learnActive = false;

    Profile mean {};
    for (size_t b = 0; b < mean.size(); ++b)
        mean[b] = learnCount[b] > 0.0 ? (float) (learnSum[b] / learnCount[b]) : 0.0f;

    // 3-tap smoothing across bands; the end bands stand in for their missing neighbour.
    for (size_t b = 0; b < mean.size(); ++b)
    {
        const float below = mean[b == 0 ? 0 : b - 1];
        const float above = mean[std::min (b + 1, mean.size() - 1)];
        profile[b] = std::min (profileCeilingDb, (below + 2.0f * mean[b] + above) * 0.25f * learntScale);
    }

    hasProfile = profileIsPresent (profile);
    mapProfileToBins();

    if (profileMutex.try_lock())
    {
        sharedProfile = profile;
        sharePending = false;
        profileMutex.unlock();
    }
    else
    {
        sharePending = true;
    }

    learnHeard.store (std::any_of (learnCount.begin(), learnCount.end(), [] (double count) { return count > 0.0; }));
    learnRunning.store (false);
    profileChanged.store (true);
}

} // namespace kavofr
