#pragma once

#include <memory>

namespace kavolv2
{
// While one of these is alive, the framework runs, and its message thread with it (one for every
// instance in the process; the first starts them, the last stops them).
class MessageThreadUse
{
public:
    MessageThreadUse();
    ~MessageThreadUse();

private:
    struct Held;
    std::unique_ptr<Held> held;
};

// While one of these is alive (a window is open), the host's UI thread is the framework's
// message thread in place of the one above, and runs its messages in processPendingEvents().
class HostDrivenMessages
{
public:
    HostDrivenMessages();
    ~HostDrivenMessages();
    void processPendingEvents();

private:
    struct Held;
    std::unique_ptr<Held> held;
};
} // namespace kavolv2
