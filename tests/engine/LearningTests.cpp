/*
 * Checks how the engine gathers a learning pass, turns it into a 256-band profile and exchanges
 * profiles with the message thread. The tests write the engine's fields directly and then call
 * finishLearning or process with an empty block, which takes up commands and hand-ins without any
 * audio. Hits gather as a sum and a count per band; finishing forms the mean, smooths it, caps it,
 * maps it to the detector's bins and publishes it as sharedProfile. In the other direction
 * pendingProfile is adopted under the same mutex, after a pass that stops in that block has been
 * finished.
 */
#include "CaseNames.h"
#include "EngineSetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

using kavofr::Engine;
using kavofr::Profile;

// Frequency of a position on the 256-band scale.
float frequencyAt (float bandPosition) { return 20.0f * std::pow (1000.0f, (bandPosition + 0.5f) / 256.0f); }

// Derives from Test, so the suites with parameters below add WithParamInterface and not
// TestWithParam, which would bring in a second Test base.
class Learning : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = testengine::preparedEngine();
        // Both flags are set by hand, so each test begins inside a running pass without a start
        // command. Tests of the commands or of the idle state clear learnActive first.
        engine->learnActive = true;
        engine->learnRunning.store (true);
    }

    // Finishes a pass whose per-band means are `means` (one hit each).
    void finishWithMeans (const std::vector<std::pair<int, double>>& means)
    {
        for (const auto& [band, mean] : means)
        {
            engine->learnSum[(size_t) band] = mean;
            engine->learnCount[(size_t) band] = 1.0;
        }
        // With one hit each the mean equals the value given, so expected profiles follow from the
        // smoothing alone.
        engine->finishLearning();
    }

    // The message thread's hand-in: both copies and the flag, under the mutex.
    Profile handInProfileOf (float value)
    {
        Profile p {};
        p.fill (value);
        // The lock ends when the function returns, so a following process call finds the mutex
        // free. Calling this while a MutexHolder has the mutex would block.
        const std::lock_guard<std::mutex> lock (engine->profileMutex);
        engine->pendingProfile = p;
        engine->sharedProfile = p;
        engine->pendingProfileReady = true;
        return p;
    }

    // A running pass with one hit of 2 dB in band 30, and the stop command waiting.
    void requestStopAfterOneHit()
    {
        // Finishing this pass leaves 2 * 0.75 = 1.5 dB in band 30 and 0.75 dB in bands 29 and 31.
        engine->learnSum[30] = 2.0;
        engine->learnCount[30] = 1.0;
        engine->learnCommand.store (2);
    }

    void processEmptyBlock()
    {
        // The block holds no samples, but the channel pointers still point to real storage.
        float left[1] {}, right[1] {};
        float* channels[2] = { left, right };
        engine->process (channels, 0);
    }

    std::unique_ptr<Engine> engine;
};

struct HitCase
{
    float excessDb, thresholdDb, weight;
    // Expected sum: the excess over half the threshold, not below zero, times the weight.
    double added;
};

void PrintTo (const HitCase& c, std::ostream* os)
{
    *os << "excess " << c.excessDb << ", thr " << c.thresholdDb << ", w " << c.weight;
}

class LearningHit : public Learning, public ::testing::WithParamInterface<HitCase>
{
};

TEST_P (LearningHit, AddsExcessAboveHalfTheThresholdTimesTheWeight)
{
    const auto c = GetParam();
    engine->accumulateLearning (43, 1000.0f, c.excessDb, c.thresholdDb, c.weight);
    const auto band = (size_t) std::lround (kavofr::bandPosition (1000.0f));
    EXPECT_DOUBLE_EQ (engine->learnSum[band], c.added);
    // The weight scales the sum but not the count: the case with weight 0.5 adds 2.25 and still
    // counts as one whole hit. A hit that adds nothing therefore pulls the band's mean down.
    EXPECT_DOUBLE_EQ (engine->learnCount[band], 1.0) << "every qualifying hit counts, even one that adds nothing";
}

INSTANTIATE_TEST_SUITE_P (Hits, LearningHit,
                          ::testing::Values (HitCase { 3.0f, 5.5f, 1.0f, 0.25 },  // 3 - 2.75
                                             HitCase { 2.0f, 5.5f, 1.0f, 0.0 },   // below half the threshold
                                             HitCase { 7.0f, 5.0f, 0.5f, 2.25 }), // (7 - 2.5) * 0.5
                          testnames::Printed());

struct BandCase
{
    const char* label;
    float frequencyHz;
    int band; // -1: not accumulated at all
};

void PrintTo (const BandCase& c, std::ostream* os) { *os << c.label; }

class LearningBand : public Learning, public ::testing::WithParamInterface<BandCase>
{
};

TEST_P (LearningBand, RoundsToTheNearestBandWithinTheAudibleRangeOnly)
{
    const auto c = GetParam();
    SCOPED_TRACE (c.label);
    // An excess of 10 dB is far above half the threshold of 4 dB, so a hit can be missing only
    // because of its frequency. The first argument stays 1 throughout, as the band follows from
    // the frequency.
    engine->accumulateLearning (1, c.frequencyHz, 10.0f, 4.0f, 1.0f);
    // Checking all bands also catches a hit that lands in the wrong one; a band of -1 matches no
    // index, so each count must then be zero.
    for (int b = 0; b < kavofr::profileBands; ++b)
        EXPECT_EQ (engine->learnCount[(size_t) b], b == c.band ? 1.0 : 0.0) << "band " << b;
}

// On the scale of frequencyAt, 20 Hz lies at -0.5 and 20 kHz at 255.5, the outer edges of the end
// bands. Both belong to those bands, although plain rounding would give -1 and 256.
INSTANTIATE_TEST_SUITE_P (Bands, LearningBand,
                          ::testing::Values (BandCase { "20 Hz", 20.0f, 0 }, BandCase { "20 kHz", 20000.0f, 255 },
                                             BandCase { "just above a half", frequencyAt (100.52f), 101 },
                                             BandCase { "just below a half", frequencyAt (100.48f), 100 },
                                             BandCase { "below 20 Hz", 19.9f, -1 },
                                             BandCase { "above 20 kHz", 20001.0f, -1 }),
                          testnames::Printed());

// Each band becomes 0.375 * (left + 2 * own + right). For 0.25 dB alone that is 0.1875 dB in the
// band, 0.09375 dB in each neighbour and nothing two bands away.
TEST_F (Learning, IsolatedBandIsSmoothedOntoItsNeighbours)
{
    finishWithMeans ({ { 100, 0.25 } });
    EXPECT_FLOAT_EQ (engine->profile[100], 0.1875f);
    EXPECT_FLOAT_EQ (engine->profile[99], 0.09375f);
    EXPECT_FLOAT_EQ (engine->profile[101], 0.09375f);
    EXPECT_EQ (engine->profile[98], 0.0f);
    EXPECT_EQ (engine->profile[102], 0.0f);
    EXPECT_TRUE (engine->hasProfile);
}

TEST_F (Learning, MeanIsTheSumOverTheHits)
{
    engine->learnSum[60] = 3.0;
    engine->learnCount[60] = 4.0;
    engine->finishLearning();
    // The mean is 3 / 4 = 0.75 dB, and an isolated band keeps 0.75 of its mean after smoothing.
    EXPECT_FLOAT_EQ (engine->profile[60], 0.75f * 0.75f);
}

TEST_F (Learning, EndBandsStandInForTheirMissingNeighbour)
{
    finishWithMeans ({ { 0, 1.0 }, { 255, 2.0 } });
    // Band 0 takes its own value for the neighbour it lacks: 0.375 * (1 + 2 * 1 + 0) = 1.125 dB.
    // Band 255 does the same with 2 dB and gets 2.25 dB.
    EXPECT_FLOAT_EQ (engine->profile[0], 3.0f * 0.375f);
    EXPECT_FLOAT_EQ (engine->profile[1], 0.375f);
    EXPECT_FLOAT_EQ (engine->profile[255], 6.0f * 0.375f);
    EXPECT_FLOAT_EQ (engine->profile[254], 0.75f);
}

TEST_F (Learning, BandsAreCappedAtTwelveDecibels)
{
    finishWithMeans ({ { 50, 20.0 } });
    EXPECT_EQ (engine->profile[50], 12.0f) << "15 dB before the cap";
    // The cap comes after the smoothing. Capping the mean at 12 dB first would leave 4.5 dB here
    // and 9 dB in band 50.
    EXPECT_FLOAT_EQ (engine->profile[49], 7.5f);
}

TEST_F (Learning, FinishPublishesMapsAndRaisesTheNotice)
{
    finishWithMeans ({ { 128, 4.0 } });
    EXPECT_EQ (engine->sharedProfile, engine->profile);
    // The mutex is free, so the publication succeeds at once and nothing is left for a later
    // block.
    EXPECT_FALSE (engine->sharePending);
    EXPECT_FALSE (engine->learnActive);
    EXPECT_FALSE (engine->learnRunning.load());
    EXPECT_TRUE (engine->profileChanged.load());

    // Band 128 is centred near 641 Hz; the bin nearest to that must carry part of the learnt 3 dB.
    const auto bin = (size_t) std::lround (frequencyAt (128.0f) * (float) engine->fftSize / engine->sampleRate);
    EXPECT_GT (engine->profileBinDb[bin], 0.0f) << "the new profile reaches the detector's bins";
}

// A pass ends with the profile from before it in use; what it heard decides whether it replaces it.
struct HeardCase
{
    const char* label;
    bool harmonic;
    bool heard; // a bin (spectral) or a kept peak (harmonic) was audible in the focus range
};
void PrintTo (const HeardCase& c, std::ostream* os) { *os << c.label; }

class LearningHeard : public Learning, public ::testing::WithParamInterface<HeardCase>
{
};

TEST_P (LearningHeard, OnlyAPassThatHeardSomethingReplacesTheProfile)
{
    const auto& c = GetParam();
    const Profile earlier = handInProfileOf (3.0f);
    // The adoption works while a pass is running and does not end it.
    processEmptyBlock(); // adopted: the profile in use before the pass
    ASSERT_TRUE (engine->hasProfile);
    const auto bin = (size_t) std::lround (1000.0f * (float) engine->fftSize / engine->sampleRate);
    // Kept from before the finish, so that a pass which heard nothing can be shown to leave the
    // bin exactly as it was.
    const float earlierBinDb = engine->profileBinDb[bin];
    ASSERT_GT (earlierBinDb, 0.0f);

    engine->learnHarmonic = c.harmonic;
    if (c.heard)
    {
        // Heard, but nothing stood out: an empty result.
        engine->learnCount[30] = 1.0;
        // The count and this flag are both set, so the same body serves the spectral and the
        // harmonic rows.
        engine->partialsHeard = true;
    }
    engine->finishLearning();

    EXPECT_EQ (engine->learnHeard.load(), c.heard);
    EXPECT_TRUE (engine->profileChanged.load()) << "the pass's end is always noticed";
    EXPECT_FALSE (engine->learnRunning.load());
    EXPECT_FALSE (engine->learnActive);
    // A pass that heard something but found no excess replaces the flat 3 dB with zeros, which
    // also clears hasProfile. A pass that heard nothing leaves the profile, its published copy and
    // the flag alone.
    const Profile expected = c.heard ? Profile {} : earlier;
    EXPECT_EQ (engine->profile, expected);
    EXPECT_EQ (engine->sharedProfile, expected);
    EXPECT_EQ (engine->hasProfile, ! c.heard);
    EXPECT_EQ (engine->profileBinDb[bin], c.heard ? 0.0f : earlierBinDb) << "the detector's bins follow";
}

INSTANTIATE_TEST_SUITE_P (Passes, LearningHeard,
                          ::testing::Values (HeardCase { "spectral, nothing heard", false, false },
                                             HeardCase { "spectral, heard without excess", false, true },
                                             HeardCase { "harmonic, nothing heard", true, false },
                                             HeardCase { "harmonic, heard without excess", true, true }),
                          testnames::Printed());

class LearningRule : public Learning, public ::testing::WithParamInterface<kavofr::Detector>
{
};

// The detector in use at the start picks the rule for the whole pass: a pass under the
// harmonic detector starts from cleared sums of its own and ends by its rule (which never
// learns from the spectral sums), even after a switch; a spectral pass ends by the spectral
// rule (which never reads the harmonic sums).
TEST_P (LearningRule, DetectorAtTheStartPicksTheRuleForThePass)
{
    const auto detector = GetParam();
    const bool harmonic = detector == kavofr::Detector::harmonic;
    // The start command has to begin a new pass here, so the one set up by the fixture is dropped
    // first.
    engine->learnActive = false;
    engine->params.detector = detector;
    // Leftovers from an earlier pass: a harmonic start must clear them, and a spectral start
    // leaves them untouched.
    engine->partialSum[1000] = 5.0;
    engine->partialWeight[1000] = 20.0;
    engine->learnCommand.store (1);
    processEmptyBlock();
    EXPECT_EQ (engine->learnHarmonic, harmonic);
    EXPECT_EQ (engine->partialWeight[1000], harmonic ? 0.0 : 20.0);

    // Switching in mid-pass shows that the stop goes by learnHarmonic, fixed at the start, and not
    // by the detector now set.
    engine->params.detector = harmonic ? kavofr::Detector::spectral : kavofr::Detector::harmonic;
    // Evidence for both rules is planted after the start, which would have cleared it: 3 dB in
    // band 60 for the spectral rule and five entries of band 200 for the harmonic one.
    engine->learnSum[60] = 3.0;
    engine->learnCount[60] = 1.0;
    for (int q = 0; q < 5; ++q)
    {
        // The harmonic sums hold noteClasses entries per band, one band after the other. Each of
        // the five has a sum of 160 over a weight of 20, a mean of 8.
        engine->partialSum[(size_t) (200 * Engine::noteClasses + q)] = 20.0 * 8.0;
        engine->partialWeight[(size_t) (200 * Engine::noteClasses + q)] = 20.0;
    }
    engine->tiltHistogram[(size_t) Engine::tiltSteps / 2] = 100.0;
    engine->partialsHeard = true;
    engine->learnCommand.store (2);
    processEmptyBlock();
    EXPECT_FALSE (engine->learnActive);
    // The spectral rule gives 3 * 0.5 * 1.5 = 2.25 dB. Each rule must fill its own band and leave
    // the other's at zero, so these two lines show which one ran.
    EXPECT_EQ (engine->profile[60], harmonic ? 0.0f : 3.0f * 0.5f * 1.5f);
    EXPECT_EQ (engine->profile[200], harmonic ? 3.0f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Detectors, LearningRule,
                          ::testing::Values (kavofr::Detector::spectral, kavofr::Detector::harmonic),
                          [] (const auto& info) {
                              return info.param == kavofr::Detector::harmonic ? "Harmonic" : "Spectral";
                          });

TEST_F (Learning, StartCommandClearsTheSumsAndStopFinishes)
{
    engine->learnActive = false;
    engine->learnSum[10] = 5.0;
    engine->learnCount[10] = 2.0;
    engine->learnCommand.store (1);
    processEmptyBlock();
    EXPECT_TRUE (engine->learnActive);
    EXPECT_EQ (engine->learnSum[10], 0.0);
    EXPECT_EQ (engine->learnCount[10], 0.0);
    // Zero means that the command was taken, so the next block does not start the pass again.
    EXPECT_EQ (engine->learnCommand.load(), 0);

    // Adds 8 - 4 / 2 = 6 dB in one hit, enough for the finished pass to count as a profile.
    engine->accumulateLearning (1, 1000.0f, 8.0f, 4.0f, 1.0f);
    engine->learnCommand.store (2);
    processEmptyBlock();
    EXPECT_FALSE (engine->learnActive);
    EXPECT_FALSE (engine->learnRunning.load());
    EXPECT_TRUE (engine->profileChanged.load());
    EXPECT_TRUE (engine->hasProfile);
}

TEST_F (Learning, NothingAccumulatesWhileInactive)
{
    engine->learnActive = false;
    // The same hit would add 6 dB in a running pass, so the zero counts come from learnActive
    // alone.
    engine->accumulateLearning (1, 1000.0f, 8.0f, 4.0f, 1.0f);
    for (double count : engine->learnCount)
        EXPECT_EQ (count, 0.0);
}

// A stop that replaced a start the audio thread never took leaves no pass to finish;
// it must still end the LEARN state, or the button would offer STOP forever.
TEST_F (Learning, StopWithoutARunningPassEndsTheLearnState)
{
    // learnRunning stays true from SetUp, which is the state after a start that was requested but
    // not taken.
    engine->learnActive = false;
    // A recognisable value: a finish at this point would have overwritten it.
    engine->profile.fill (2.0f);
    engine->learnCommand.store (2);
    processEmptyBlock();
    EXPECT_FALSE (engine->learnRunning.load());
    EXPECT_FALSE (engine->profileChanged.load()) << "nothing was learnt";
    EXPECT_EQ (engine->profile[7], 2.0f) << "the active profile stays";
}

struct AdoptionCase
{
    float bandValue;
    bool hasProfile;
};

void PrintTo (const AdoptionCase& c, std::ostream* os) { *os << "band value " << c.bandValue; }

class ProfileAdoption : public Learning, public ::testing::WithParamInterface<AdoptionCase>
{
};

TEST_P (ProfileAdoption, PendingProfileIsAdoptedAtTheNextBlock)
{
    Profile handedIn {};
    handedIn[200] = GetParam().bandValue;
    {
        // The inner scope frees the mutex before process runs on this same thread, because a
        // std::mutex must not be locked again by the thread that holds it.
        const std::lock_guard<std::mutex> lock (engine->profileMutex);
        engine->pendingProfile = handedIn;
        engine->pendingProfileReady = true;
    }
    processEmptyBlock();
    EXPECT_EQ (engine->profile, handedIn);
    EXPECT_FALSE (engine->pendingProfileReady);
    EXPECT_EQ (engine->hasProfile, GetParam().hasProfile);
}

INSTANTIATE_TEST_SUITE_P (Levels, ProfileAdoption,
                          ::testing::Values (AdoptionCase { 0.05f, false }, AdoptionCase { 0.06f, true }),
                          testnames::Printed());

// Holds the engine's profile mutex on another thread until released.
class MutexHolder
{
public:
    // Returns only once the other thread owns m, so a test can rely on the mutex being busy from
    // the next statement on.
    explicit MutexHolder (std::mutex& m)
        : thread ([this, &m] {
              const std::lock_guard<std::mutex> held (m);
              std::unique_lock<std::mutex> lock (signal);
              locked = true;
              changed.notify_all();
              // Waiting gives up signal but keeps m, which stays locked until released is set and
              // the lambda ends. The predicate covers a release that comes before the wait, as
              // well as spurious wakeups.
              changed.wait (lock, [this] { return released; });
          })
    {
        std::unique_lock<std::mutex> lock (signal);
        changed.wait (lock, [this] { return locked; });
    }

    // Destroying a thread that is still joinable would terminate the program, so a holder that was
    // not released explicitly is released here.
    ~MutexHolder() { release(); }

    void release()
    {
        {
            // signal must be free again before the join, since the waiting thread needs it to
            // leave its wait; holding it across the join would deadlock.
            const std::lock_guard<std::mutex> lock (signal);
            released = true;
        }
        changed.notify_all();
        // An explicit release is followed by the one from the destructor, and a thread can be
        // joined only once. After the join m is free.
        if (thread.joinable())
            thread.join();
    }

private:
    std::mutex signal;
    std::condition_variable changed;
    bool locked = false, released = false;
    // Declared last, so the mutex, the condition variable and the flags exist before the thread
    // that uses them starts.
    std::thread thread;
};

TEST_F (Learning, BusyMutexDefersPublicationAndAdoptionWithoutWaiting)
{
    // Has to come before the holder, as the hand-in locks the same mutex.
    const Profile handedIn = handInProfileOf (1.5f);
    requestStopAfterOneHit();

    MutexHolder holder (engine->profileMutex);
    processEmptyBlock(); // returns although the mutex is held elsewhere
    EXPECT_FALSE (engine->learnRunning.load()) << "the pass finished in that block";
    EXPECT_TRUE (engine->sharePending);
    EXPECT_TRUE (engine->pendingProfileReady);
    EXPECT_FLOAT_EQ (engine->profile[30], 1.5f) << "the learnt profile is active; the pending one is not yet";
    // Band 30 reads 1.5 dB in the learnt and in the handed-in profile alike, so this band tells
    // them apart: the handed-in one would show 1.5 dB here too.
    EXPECT_EQ (engine->profile[100], 0.0f);

    holder.release();
    processEmptyBlock();
    EXPECT_FALSE (engine->sharePending);
    EXPECT_FALSE (engine->pendingProfileReady);
    EXPECT_EQ (engine->profile, handedIn) << "the pending profile is adopted after the publication";
    EXPECT_EQ (engine->sharedProfile, handedIn)
        << "the message thread's own copy was not overwritten by the learnt one";
}

TEST_F (Learning, BusyMutexDefersPublicationOfALearntProfile)
{
    engine->learnSum[30] = 2.0;
    engine->learnCount[30] = 1.0;
    {
        // The holder's scope ends before the next block, so that block finds the mutex free and
        // can make up for the missed publication.
        MutexHolder holder (engine->profileMutex);
        engine->finishLearning();
        EXPECT_TRUE (engine->sharePending);
        // The published copy keeps its initial zeros until then, although the engine already uses
        // the learnt profile.
        EXPECT_EQ (engine->sharedProfile, Profile {});
    }
    processEmptyBlock();
    EXPECT_FALSE (engine->sharePending);
    EXPECT_EQ (engine->sharedProfile, engine->profile);
    EXPECT_FLOAT_EQ (engine->sharedProfile[30], 1.5f);
}

// A profile handed in while a pass is stopping is adopted after the finish, in the same
// block: the published copy must follow it, or a saved session would store the learnt one.
TEST_F (Learning, ProfileHandedInAsAPassStopsIsActiveAndPublished)
{
    const Profile handedIn = handInProfileOf (2.5f);
    requestStopAfterOneHit();

    processEmptyBlock();
    EXPECT_TRUE (engine->profileChanged.load());
    // The flat 2.5 dB must win over the learnt 1.5 dB in band 30, which shows that the adoption
    // comes after the finish within the block.
    EXPECT_EQ (engine->profile, handedIn);
    EXPECT_EQ (engine->sharedProfile, handedIn);
    EXPECT_FALSE (engine->sharePending);
}

} // namespace
