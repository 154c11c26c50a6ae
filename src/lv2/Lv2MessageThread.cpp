// The framework's own message thread for plug-ins; it opens the X display on that thread,
// through the framework's X11 declarations, which stay in this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "Lv2MessageThread.h"

#include <JuceHeader.h>

#include <optional>

#if JUCE_MAJOR_VERSION >= 8
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>
using FrameworkMessageThread = juce::detail::MessageThread;
using FrameworkHostDrivenLoop = juce::detail::HostDrivenEventLoop;
#else
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
using FrameworkMessageThread = juce::MessageThread;
using FrameworkHostDrivenLoop = juce::HostDrivenEventLoop;
#endif

namespace
{
// The framework and its message thread, shared by every instance. The last instance to go stops
// the thread, and this thread, then the only one to run the framework's messages, shuts the
// framework down (its shared objects' timers are the message thread's).
struct Framework
{
    Framework() : thread (std::in_place) {}

    ~Framework()
    {
        const bool lastUser = thread->getReferenceCount() == 1;
        thread.reset();
        if (lastUser)
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    juce::ScopedJuceInitialiser_GUI initialiser;
    std::optional<juce::SharedResourcePointer<FrameworkMessageThread>> thread;
};
} // namespace

struct kavolv2::MessageThreadUse::Held
{
    juce::SharedResourcePointer<Framework> framework;
};

kavolv2::MessageThreadUse::MessageThreadUse() : held (std::make_unique<Held>()) {}
kavolv2::MessageThreadUse::~MessageThreadUse() = default;

struct kavolv2::HostDrivenMessages::Held
{
    juce::SharedResourcePointer<FrameworkHostDrivenLoop> loop;
};

kavolv2::HostDrivenMessages::HostDrivenMessages() : held (std::make_unique<Held>()) {}
kavolv2::HostDrivenMessages::~HostDrivenMessages() = default;
void kavolv2::HostDrivenMessages::processPendingEvents() { held->loop->processPendingEvents(); }
