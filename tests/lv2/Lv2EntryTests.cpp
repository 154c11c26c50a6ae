// The LV2 entry through its descriptor, as a host drives it: control ports, latency port,
// family coupling, the state and the window's hand-over.
#include "HeapCounter.h"
#include "LockCounter.h"
#include "Lv2TestHost.h"
#include "ProfileText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using testlv2::Host;

struct PortCase
{
    const char* id;
    float portValue;  // what the host's control holds
    float plainValue; // what the processor's parameter then holds
};

void PrintTo (const PortCase& c, std::ostream* os) { *os << c.id << "=" << c.portValue; }

class HostControls : public ::testing::TestWithParam<PortCase>
{
};

TEST_P (HostControls, ReachTheProcessorInItsUnits)
{
    Host host;
    ASSERT_TRUE (host.loaded());
    host.control (GetParam().id) = GetParam().portValue;
    host.run();
    EXPECT_NEAR (host.parameter (GetParam().id), GetParam().plainValue,
                 1.0e-4f * std::max (1.0f, GetParam().plainValue));
}

INSTANTIATE_TEST_SUITE_P (Kinds, HostControls,
                          ::testing::Values (PortCase { "lift", 80.0f, 0.8f },         // a percentage
                                             PortCase { "ceiling", -6.0f, -6.0f },     // decibels
                                             PortCase { "focusHi", 5000.0f, 5000.0f }, // a frequency
                                             PortCase { "lowLatency", 0.0f, 0.0f },    // a switch
                                             PortCase { "detector", 1.0f, 1.0f },      // a choice
                                             PortCase { "family", 4.0f, 4.0f },        // the family choice
                                             PortCase { "output", 40.0f, 12.0f },      // above the range: its top
                                             PortCase { "gain", -5.0f, 0.0f }),        // below it: its bottom
                          [] (const auto& info) { return std::string (info.param.id); });

TEST (HostControls, NonFiniteValuesAreIgnored)
{
    Host host;
    host.control ("lift") = 30.0f;
    host.run();
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        host.control ("lift") = bad;
        host.run();
        EXPECT_NEAR (host.parameter ("lift"), 0.3f, 1.0e-6f);
    }
}

TEST (HostControls, AtTheirDefaultsMatchTheProcessor)
{
    Host host;
    const auto rows = kavolv2::controlRows();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto* parameter = host.processor().apvts.getParameter (rows[i].id);
        EXPECT_FLOAT_EQ (kavolv2::fromPortValue (rows[i], host.controls[i]),
                         parameter->convertFrom0to1 (parameter->getDefaultValue()))
            << rows[i].id;
    }
}

TEST (LatencyPort, ReportsTheProcessorsLatencyInEitherMode)
{
    Host host;
    host.run();
    EXPECT_EQ (host.latency, 0.0f) << "zero latency by default";
    host.control ("lowLatency") = 0.0f;
    host.run();
    host.run();
    EXPECT_GT (host.latency, 1000.0f);
    EXPECT_EQ (host.latency, (float) host.processor().getLatencySamples());
}

TEST (Audio, PassesThroughTheProcessor)
{
    Host host;
    for (int i = 0; i < 40; ++i)
        host.run (0.3f);
    const float loud = testlv2::peak (host.outputs[0]);
    EXPECT_GT (loud, 0.05f);
    host.control ("output") = -24.0f;
    for (int i = 0; i < 40; ++i)
        host.run (0.3f);
    EXPECT_LT (testlv2::peak (host.outputs[0]), loud * 0.1f) << "the host's Output control lowers the output";
    EXPECT_GT (testlv2::peak (host.outputs[1]), 0.0f) << "the right channel is written too";
}

TEST (Audio, RunNeverTouchesTheHeap)
{
    Host host;
    host.run (0.3f);
    HeapCallCounter heap;
    for (int i = 0; i < 20; ++i)
    {
        host.control ("lift") = (float) (i * 5);
        host.control ("lowLatency") = (float) (i % 2);
        host.run (0.3f);
    }
    EXPECT_EQ (heap.count(), 0);
}

// Without the plug-in's window the host's controls are the host's: a family chosen there
// loads its values into the sound, the host's coupled controls keep what they showed, and a
// control the user moves afterwards wins again.
TEST (FamilyCoupling, TheSoundFollowsWhatTheUserTouchedLast)
{
    Host host;
    const auto& family = kavofr::familyPresets()[3];
    host.control ("family") = 3.0f;
    host.run();
    host.processor().applyPendingFamilyNow();
    EXPECT_NEAR (host.parameter ("focusLo"), family.focusLo, 0.01f);
    EXPECT_NEAR (host.parameter ("resDepth"), family.resDepth, 0.01f);

    host.control ("focusLo") = 300.0f;
    host.run();
    EXPECT_NEAR (host.parameter ("focusLo"), 300.0f, 0.01f);
    EXPECT_NEAR (host.parameter ("resDepth"), family.resDepth, 0.01f) << "untouched, the family's value stays";
}

TEST (FamilyCoupling, AFamilyGivenTogetherWithValuesKeepsThoseValues)
{
    Host host;
    host.control ("family") = 3.0f;
    host.control ("resDepth") = 5.0f;
    host.run();
    host.processor().applyPendingFamilyNow();
    EXPECT_NEAR (host.parameter ("family"), 3.0f, 1.0e-6f);
    EXPECT_NEAR (host.parameter ("resDepth"), 5.0f, 0.01f) << "a preset or a session gives its own values";
}

// What the audio thread does in a block in which the host's control `id` changes to `value`.
struct BlockCost
{
    long locks = 0, heapCalls = 0;
};

BlockCost costOfABlockChanging (Host& host, const char* id, float value)
{
    host.control (id) = value;
    BlockCost cost;
    {
        HeapCallCounter heap;
        LockCallCounter locks;
        host.run (0.3f);
        cost = { locks.count(), heap.count() };
    }
    return cost;
}

// A family chosen on the host's control is handed to the message thread without a message
// posted from the audio thread (the framework's message queue locks, and may grow, there): its
// block takes no lock beyond what any control's change takes (the framework's parameter locks
// its listener list to tell the listeners, as in the framework's own wrappers), allocates
// nothing, and the family's values still reach the sound.
TEST (FamilyCoupling, AFamilyChosenOnItsControlNeitherLocksNorAllocatesOnTheAudioThread)
{
    if (! LockCallCounter::available())
        GTEST_SKIP() << "locks are not counted under ThreadSanitizer";
    Host host;
    host.run (0.3f);
    const auto anyChange = costOfABlockChanging (host, "lift", 70.0f);
    EXPECT_EQ (costOfABlockChanging (host, "lift", 70.0f).locks, 0) << "a block without a change locks nothing";
    const auto& families = kavofr::familyPresets();
    for (int index : { 3, 1, 5, 0 })
    {
        const auto family = costOfABlockChanging (host, "family", (float) index);
        EXPECT_LE (family.locks, anyChange.locks) << "family " << index;
        EXPECT_EQ (family.heapCalls, 0) << "family " << index;
        const float expected = families[(size_t) index].focusLo;
        for (int wait = 0; wait < 500 && std::abs (host.parameter ("focusLo") - expected) > 0.01f; ++wait)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        EXPECT_NEAR (host.parameter ("focusLo"), expected, 0.01f) << "family " << index << " reached the sound";
        host.run (0.3f);
    }
}

using testlv2::setPlain;

kavofr::Profile rampProfile()
{
    kavofr::Profile profile {};
    for (size_t i = 0; i < profile.size(); ++i)
        profile[i] = 0.05f * (float) i;
    return profile;
}

TEST (State, ASessionOfTheEarlierBundleRestoresValuesProfileAndName)
{
    Host host;
    auto state = testlv2::earlierSession ([] (SednaProcessor& earlier) {
        setPlain (earlier, "lift", 0.8f);
        setPlain (earlier, "family", 2.0f);
        earlier.applyPendingFamilyNow();
        setPlain (earlier, "focusLo", 410.0f);
        earlier.installProfile (rampProfile());
        earlier.setProfileName ("Violino");
    });
    ASSERT_EQ (host.restore (state), LV2_STATE_SUCCESS);
    host.run();
    EXPECT_NEAR (host.parameter ("lift"), 0.8f, 1.0e-4f);
    EXPECT_NEAR (host.parameter ("family"), 2.0f, 1.0e-6f);
    EXPECT_NEAR (host.parameter ("focusLo"), 410.0f, 0.01f);
    EXPECT_EQ (host.processor().getProfileName(), "Violino");
    const auto restored = host.processor().readProfile(), saved = rampProfile();
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_NEAR (restored[i], saved[i], 1.0e-3f) << "band " << i;
}

TEST (State, SavesWhatItRestoresUnderTheSameKey)
{
    Host first;
    first.control ("lift") = 20.0f;
    first.control ("lowLatency") = 0.0f;
    first.run();
    first.processor().setProfileName ("Coro");
    auto saved = first.save();
    ASSERT_EQ (saved.size(), 1u);
    const auto& value = saved.begin()->second;
    EXPECT_EQ (saved.begin()->first,
               testlv2::UriMap::shared().map ("https://brightmoor.audio/plugins/kavo-sedna:StateString"));
    EXPECT_EQ (value.type, testlv2::UriMap::shared().map (LV2_ATOM__String));
    EXPECT_TRUE ((value.flags & LV2_STATE_IS_PORTABLE) != 0);

    Host second;
    ASSERT_EQ (second.restore (saved), LV2_STATE_SUCCESS);
    second.run();
    EXPECT_NEAR (second.parameter ("lift"), 0.2f, 1.0e-4f);
    EXPECT_NEAR (second.parameter ("lowLatency"), 0.0f, 1.0e-6f);
    EXPECT_EQ (second.processor().getProfileName(), "Coro");
}

TEST (State, RestoredValuesHoldOverTheHostsControlsUntilOneMoves)
{
    Host host;
    auto saved = testlv2::earlierSession ([] (SednaProcessor& earlier) {
        setPlain (earlier, "lift", 0.8f);
        setPlain (earlier, "ceiling", -4.0f);
    });
    host.control ("lift") = 10.0f; // what the host's controls hold, not the saved state
    host.run();
    ASSERT_EQ (host.restore (saved), LV2_STATE_SUCCESS);
    host.control ("ceiling") = -9.0f;
    host.run();
    EXPECT_NEAR (host.parameter ("lift"), 0.8f, 1.0e-4f);
    EXPECT_NEAR (host.parameter ("ceiling"), -4.0f, 1.0e-4f);

    host.control ("ceiling") = -2.0f;
    host.run();
    EXPECT_NEAR (host.parameter ("ceiling"), -2.0f, 1.0e-4f) << "a control moved after the restore applies";
    EXPECT_NEAR (host.parameter ("lift"), 0.8f, 1.0e-4f);
}

TEST (State, RefusesAStateItCannotRead)
{
    Host host;
    host.control ("lift") = 30.0f;
    host.run();
    testlv2::SavedState none;
    EXPECT_EQ (host.restore (none), LV2_STATE_ERR_NO_PROPERTY);
    auto& map = testlv2::UriMap::shared();
    testlv2::SavedState wrongType;
    wrongType[map.map ("https://brightmoor.audio/plugins/kavo-sedna:StateString")] = { "1234", map.map (LV2_ATOM__Int),
                                                                                       0 };
    EXPECT_EQ (host.restore (wrongType), LV2_STATE_ERR_BAD_TYPE);
    host.run();
    EXPECT_NEAR (host.parameter ("lift"), 0.3f, 1.0e-6f) << "nothing restored, the controls still apply";
}

// What the window sends the host comes back on the host's control; the processor already has
// it, and older values of the same move still on their way must not pull it back.
TEST (WindowHandOver, OlderValuesOfAMoveDoNotPullTheProcessorBack)
{
    Host host;
    size_t liftRow = 0;
    while (std::string (kavolv2::controlRows()[liftRow].id) != "lift")
        ++liftRow;
    setPlain (host.processor(), "lift", 0.9f); // the window's knob, through the editor
    host.instance().windowSent (liftRow, 90.0f);

    host.control ("lift") = 70.0f; // an earlier step of the drag, arriving late
    host.run();
    EXPECT_NEAR (host.parameter ("lift"), 0.9f, 1.0e-4f);
    host.control ("lift") = 90.0f; // the window's value arrives
    host.run();
    EXPECT_NEAR (host.parameter ("lift"), 0.9f, 1.0e-4f);
    host.control ("lift") = 40.0f; // then the host's automation
    host.run();
    EXPECT_NEAR (host.parameter ("lift"), 0.4f, 1.0e-4f);
}

TEST (WindowHandOver, AValueTheHostNeverHandsBackStopsHoldingAfterASecond)
{
    Host host;
    setPlain (host.processor(), "lift", 0.9f);
    host.instance().windowSent (0, 90.0f);
    host.control ("lift") = 20.0f; // the host plays its automation instead
    const int blocksInASecond = (int) host.sampleRate / host.maxBlock;
    for (int i = 0; i < blocksInASecond + 2; ++i)
        host.run();
    EXPECT_NEAR (host.parameter ("lift"), 0.9f, 1.0e-4f);
    host.control ("lift") = 21.0f;
    host.run();
    host.run();
    EXPECT_NEAR (host.parameter ("lift"), 0.21f, 1.0e-4f);
}

} // namespace
