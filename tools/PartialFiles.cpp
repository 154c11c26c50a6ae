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

// Commits under way, and a signal that arrived during one.
std::atomic<int> committing { 0 };
std::atomic<int> pendingSignal { 0 };
static_assert (std::atomic<int>::is_always_lock_free && std::atomic<char*>::is_always_lock_free);

constexpr int asynchronousSignals[] = { SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM, SIGUSR1,  SIGUSR2,
                                        SIGPOLL, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT };
// Raised by a faulting instruction or by abort(): never deferred, and handed back to
// whoever handled them before (a sanitizer's report, or the default core dump).
constexpr int faultSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS };

std::array<struct sigaction, 65> previous {};

bool isFault (int signalNumber)
{
    for (int s : faultSignals)
        if (s == signalNumber)
            return true;
    return false;
}

void removeAll()
{
    for (auto& slot : slots)
        if (char* path = slot.exchange (nullptr))
            ::unlink (path);
}

// Removes the files and lets the signal end the process: at once where it was raised
// outside a handler, when the handler returns otherwise (the signal is blocked in it).
// A fault the kernel raised is not raised again: its instruction faults once more.
void stopBy (int signalNumber, bool raiseAgain)
{
    removeAll();
    if (isFault (signalNumber))
        sigaction (signalNumber, &previous[(size_t) signalNumber], nullptr);
    else
    {
        struct sigaction byDefault
        {
        };
        byDefault.sa_handler = SIG_DFL;
        sigemptyset (&byDefault.sa_mask);
        sigaction (signalNumber, &byDefault, nullptr);
    }
    if (raiseAgain)
        ::raise (signalNumber);
}

extern "C" void onSignal (int signalNumber, siginfo_t* info, void*)
{
    if (isFault (signalNumber))
    {
        // si_code > 0: the kernel's (a fault); otherwise sent by kill(), raise() or abort().
        stopBy (signalNumber, info == nullptr || info->si_code <= 0);
        return;
    }
    // Stored before the count is read: a commit that ends meanwhile sees the signal.
    pendingSignal.store (signalNumber);
    if (committing.load() > 0)
        return;
    pendingSignal.store (0);
    stopBy (signalNumber, true);
}
} // namespace

void installSignalHandlers()
{
    struct sigaction action
    {
    };
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset (&action.sa_mask);
    for (int s : asynchronousSignals)
        sigaction (s, &action, &previous[(size_t) s]);
    for (int s : faultSignals)
        sigaction (s, &action, &previous[(size_t) s]);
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

ScopedCommit::ScopedCommit() { committing.fetch_add (1); }

ScopedCommit::~ScopedCommit()
{
    if (committing.fetch_sub (1) == 1)
        if (const int signalNumber = pendingSignal.exchange (0))
            stopBy (signalNumber, true);
}

} // namespace partialfiles
