#include "PartialFiles.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace partialfiles
{
namespace
{
// Paths copied at registration, so that the handler only unlinks (async-signal-safe).
std::array<std::atomic<char*>, 256> slots {};

extern "C" void removeAndReraise (int signalNumber)
{
    for (auto& slot : slots)
        if (char* path = slot.exchange (nullptr))
            ::unlink (path);
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}
} // namespace

void installSignalHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = removeAndReraise;
    sigemptyset (&action.sa_mask);
    for (int s : { SIGINT, SIGTERM, SIGHUP })
        sigaction (s, &action, nullptr);
}

int add (const juce::File& file)
{
    char* copy = strdup (file.getFullPathName().toRawUTF8());
    for (size_t i = 0; i < slots.size(); ++i)
    {
        char* expected = nullptr;
        if (slots[i].compare_exchange_strong (expected, copy))
            return (int) i;
    }
    std::free (copy);
    return -1;
}

void forget (int slot)
{
    if (slot >= 0 && slot < (int) slots.size())
        std::free (slots[(size_t) slot].exchange (nullptr));
}

} // namespace partialfiles
