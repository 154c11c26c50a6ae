// The LV2 entry's window in a host's parent window on a display (the test runs under a
// virtual one), driven as a user does, with real pointer events: what it sends the host's
// controls, with touch grab and release, and what it leaves alone.
#include "Knob.h"
#include "Lv2TestHost.h"
#include "ParentWindow.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

extern "C" const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index);

namespace
{
// What the window told the host, in order: "grab PORT", "PORT=VALUE", "release PORT".
struct HostSide
{
    std::vector<std::string> heard;
    std::vector<float>* controls = nullptr; // the host's control values, which take what is written

    static void write (LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                       const void* buffer)
    {
        auto& self = *static_cast<HostSide*> (controller);
        const auto first = kavolv2::firstControlPort;
        if (format == 0 && size == sizeof (float) && port >= first && port < kavolv2::portCount())
        {
            const float value = *static_cast<const float*> (buffer);
            self.heard.push_back (std::to_string (port) + "=" + juce::String (value, 2).toStdString());
            (*self.controls)[port - first] = value;
        }
        else
            self.heard.push_back ("unexpected write to " + std::to_string (port));
    }

    static void touch (LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed)
    {
        static_cast<HostSide*> (handle)->heard.push_back ((grabbed ? "grab " : "release ") + std::to_string (port));
    }

    bool holds (const std::string& entry) const { return std::find (heard.begin(), heard.end(), entry) != heard.end(); }

    std::string all() const
    {
        std::string text;
        for (const auto& entry : heard)
            text += entry + "; ";
        return text;
    }
};

std::uint32_t portOf (const char* id)
{
    const auto rows = kavolv2::controlRows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (std::string (rows[i].id) == id)
            return kavolv2::controlPort (i);
    throw std::runtime_error (id);
}

std::string written (const char* id, float portValue)
{
    return std::to_string (portOf (id)) + "=" + juce::String (portValue, 2).toStdString();
}

class PluginWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (host.loaded());
        ASSERT_TRUE (parent.isOpen()) << "no display (run under the virtual display script)";
    }

    void TearDown() override { close(); }

    // Opens the window as a host does: the features, then the host's control values.
    void open()
    {
        side.controls = &host.controls;
        instanceAccess = { LV2_INSTANCE_ACCESS_URI, &host.instance() };
        parentFeature = { LV2_UI__parent, parent.handle() };
        touch = { &side, &HostSide::touch };
        touchFeature = { LV2_UI__touch, &touch };
        const LV2_Feature* features[] = { &instanceAccess, &parentFeature, &touchFeature, nullptr };
        descriptor = lv2ui_descriptor (0);
        ASSERT_NE (descriptor, nullptr);
        LV2UI_Widget widget = nullptr;
        ui = descriptor->instantiate (descriptor, testlv2::uri, "", &HostSide::write, &side, &widget, features);
        ASSERT_NE (ui, nullptr);
        EXPECT_NE (widget, nullptr);
        for (size_t i = 0; i < host.controls.size(); ++i)
            descriptor->port_event (ui, kavolv2::controlPort (i), sizeof (float), 0, &host.controls[i]);
        idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        ASSERT_NE (idle, nullptr);
    }

    void close()
    {
        if (ui != nullptr)
            descriptor->cleanup (ui);
        ui = nullptr;
    }

    // Lets the window run (as the host's UI thread does) until `done` holds, for at most a
    // bounded number of turns, and runs the plug-in with what the host's controls then hold.
    template <typename Done>
    void idleUntil (Done done)
    {
        for (int turn = 0; turn < 1500 && ! done(); ++turn)
        {
            idle->idle (ui);
            host.run();
            juce::Thread::sleep (10);
        }
    }

    // A pointer action of a user's on the display, while the window keeps running.
    void pointer (const std::string& xdotoolArguments, const std::string& expected)
    {
        auto user = std::async (std::launch::async,
                                [xdotoolArguments] { return std::system (("xdotool " + xdotoolArguments).c_str()); });
        idleUntil ([&] { return side.holds (expected); });
        EXPECT_EQ (user.get(), 0) << "xdotool " << xdotoolArguments;
    }

    // Read on this thread, the framework's message thread while the window is open.
    static juce::Point<int> centreOf (juce::Component& component) { return component.getScreenBounds().getCentre(); }

    template <typename Wanted>
    Wanted* find (std::function<bool (Wanted&)> matches)
    {
        std::function<Wanted*(juce::Component&)> search = [&] (juce::Component& c) -> Wanted* {
            if (auto* wanted = dynamic_cast<Wanted*> (&c); wanted != nullptr && matches (*wanted))
                return wanted;
            for (auto* child : c.getChildren())
                if (auto* found = search (*child))
                    return found;
            return nullptr;
        };
        auto* editor = host.processor().getActiveEditor();
        return editor != nullptr ? search (*editor) : nullptr;
    }

    ParentWindow parent { 1200, 740 }; // first: the host's display before the plug-in's framework starts
    testlv2::Host host;
    HostSide side;
    LV2_Feature instanceAccess {}, parentFeature {}, touchFeature {};
    LV2UI_Touch touch {};
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2UI_Handle ui = nullptr;
};

TEST_F (PluginWindow, AClickOnASwitchReachesTheHostsControlAsATouchedChange)
{
    open();
    auto* toggle = find<juce::ToggleButton> ([] (auto& b) { return b.getButtonText() == "Latenza zero"; });
    ASSERT_NE (toggle, nullptr);
    const auto at = centreOf (*toggle);
    const auto expected = written ("lowLatency", 0.0f);
    pointer ("mousemove " + std::to_string (at.x) + " " + std::to_string (at.y) + " click 1", expected);
    ASSERT_TRUE (side.holds (expected)) << side.all();
    const auto port = std::to_string (portOf ("lowLatency"));
    const auto grab = std::find (side.heard.begin(), side.heard.end(), "grab " + port);
    const auto value = std::find (side.heard.begin(), side.heard.end(), expected);
    const auto release = std::find (side.heard.begin(), side.heard.end(), "release " + port);
    EXPECT_TRUE (grab < value && value < release && release != side.heard.end()) << side.all();
    EXPECT_EQ (host.control ("lowLatency"), 0.0f) << "the host's control took it";
    host.run();
    EXPECT_EQ (host.parameter ("lowLatency"), 0.0f);
}

TEST_F (PluginWindow, AKnobDragIsSentAsItMovesBetweenGrabAndRelease)
{
    open();
    auto* knob = find<Knob> ([] (auto& k) { return k.label.equalsIgnoreCase ("Risonanze"); });
    ASSERT_NE (knob, nullptr);
    const auto at = centreOf (knob->slider);
    const auto port = std::to_string (portOf ("resDepth"));
    pointer ("mousemove " + std::to_string (at.x) + " " + std::to_string (at.y) + " mousedown 1 mousemove "
                 + std::to_string (at.x) + " " + std::to_string (at.y - 40) + " mousemove " + std::to_string (at.x)
                 + " " + std::to_string (at.y - 80) + " mouseup 1",
             "release " + port);
    ASSERT_TRUE (side.holds ("grab " + port)) << side.all();
    ASSERT_TRUE (side.holds ("release " + port)) << side.all();
    const float moved = host.parameter ("resDepth");
    EXPECT_GT (moved, 9.0f) << "an upward drag raises the knob";
    EXPECT_EQ (side.heard.back(), "release " + port) << side.all();
    EXPECT_TRUE (side.holds (written ("resDepth", moved))) << "the last value sent is the knob's: " << side.all();
}

TEST_F (PluginWindow, AFamilyChosenInTheWindowBringsItsValuesToTheHostsControls)
{
    open();
    idleUntil ([&, turns = 0]() mutable { return ++turns > 30; }); // settle: nothing to send for a fresh instance
    EXPECT_TRUE (side.heard.empty()) << side.all();
    auto* family = host.processor().apvts.getParameter ("family");
    // As the window's family box does.
    family->beginChangeGesture();
    family->setValueNotifyingHost (family->convertTo0to1 (3.0f));
    family->endChangeGesture();
    const auto& chosen = kavofr::familyPresets()[3];
    idleUntil ([&] { return side.holds (written ("focusLo", chosen.focusLo)); });
    EXPECT_TRUE (side.holds (written ("family", 3.0f))) << side.all();
    for (const auto* row : kavo::familyCoupledRows())
        EXPECT_TRUE (side.holds (written (row->id, kavolv2::toPortValue (*row, chosen.*row->family)))
                     || host.controls[portOf (row->id) - kavolv2::firstControlPort]
                            == kavolv2::toPortValue (*row, chosen.*row->family))
            << row->id << ": " << side.all();
}

TEST_F (PluginWindow, OpeningSendsTheHostTheValuesItsControlsLack)
{
    // A session of an earlier build: the processor restored, the host's controls at their defaults.
    auto saved = testlv2::earlierSession ([] (SednaProcessor& earlier) { testlv2::setPlain (earlier, "lift", 0.8f); });
    ASSERT_EQ (host.restore (saved), LV2_STATE_SUCCESS);
    host.run();

    open();
    idleUntil ([&] { return side.holds (written ("lift", 80.0f)); });
    EXPECT_TRUE (side.holds (written ("lift", 80.0f))) << side.all();
    EXPECT_FALSE (side.holds (written ("ceiling", -1.0f))) << "values the host's controls hold are not sent";
}

TEST_F (PluginWindow, ASecondWindowOfTheSameInstanceIsRefused)
{
    open();
    LV2UI_Widget widget = nullptr;
    const LV2_Feature* features[] = { &instanceAccess, &parentFeature, nullptr };
    EXPECT_EQ (descriptor->instantiate (descriptor, testlv2::uri, "", &HostSide::write, &side, &widget, features),
               nullptr)
        << "the processor has one editor";
    idleUntil ([&, turns = 0]() mutable { return ++turns > 3; });
    EXPECT_NE (host.processor().getActiveEditor(), nullptr) << "the first window keeps it";
}

TEST_F (PluginWindow, TheHostsOwnChangesAreNotSentBack)
{
    open();
    host.control ("lift") = 30.0f;
    host.control ("family") = 5.0f; // loads the family's values into the sound, on the message thread
    const auto& chosen = kavofr::familyPresets()[5];
    idleUntil ([&] { return side.holds (written ("focusLo", chosen.focusLo)); });
    EXPECT_NEAR (host.parameter ("lift"), 0.3f, 1.0e-6f);
    EXPECT_FALSE (side.holds (written ("lift", 30.0f))) << side.all();
    EXPECT_FALSE (side.holds (written ("family", 5.0f))) << side.all();
    EXPECT_TRUE (side.holds (written ("focusLo", chosen.focusLo)))
        << "with the window open the values a family loads reach the host's controls: " << side.all();
}

// Other instances of the plug-in made, run, given families and cleaned up on three host threads
// while this one's window is open, its host's UI thread running the framework's messages: the
// cleanups wait for that thread between two of its messages, and the window goes on working.
TEST_F (PluginWindow, OtherInstancesComeAndGoWhileItIsOpen)
{
    open();
    std::mutex instantiation; // a host instantiates and cleans up one instance at a time
    std::atomic<int> cleanedUp { 0 }, running { 3 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back ([&, t] {
            juce::Random random (t + 7);
            for (int cycle = 0; cycle < 6; ++cycle)
            {
                std::optional<testlv2::Host> other;
                {
                    const std::lock_guard<std::mutex> guard (instantiation);
                    other.emplace (random.nextBool() ? 44100.0 : 48000.0, 256);
                }
                for (int block = 0; block < 40; ++block)
                {
                    if (random.nextInt (5) == 0)
                        other->control ("family") = (float) random.nextInt (8);
                    other->control ("lift") = random.nextFloat() * 100.0f;
                    other->run (0.2f);
                }
                const std::lock_guard<std::mutex> guard (instantiation);
                other.reset();
                ++cleanedUp;
            }
            --running;
        });
    idleUntil ([&] { return running.load() == 0; });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (cleanedUp.load(), 18);

    host.control ("family") = 2.0f;
    const auto& chosen = kavofr::familyPresets()[2];
    idleUntil ([&] { return side.holds (written ("focusLo", chosen.focusLo)); });
    EXPECT_TRUE (side.holds (written ("focusLo", chosen.focusLo))) << "the window still works: " << side.all();
}

} // namespace
