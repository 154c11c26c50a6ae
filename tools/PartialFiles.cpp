#include "PartialFiles.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace partialfiles
{
namespace
{
// Paths copied at registration, so that the handler only unlinks (async-signal-safe):
// room for every output of the most jobs a batch runs at once (see RenderOptions).
std::array<std::atomic<char*>, maxRegistered> slots {};

// Commits and creations under way, a signal that arrived during a commit, and whether the
// process is being stopped (from then on nothing new is created or committed).
std::atomic<int> committing { 0 };
std::atomic<int> creating { 0 };
std::atomic<int> pendingSignal { 0 };
std::atomic<bool> stopping { false };
thread_local bool creatingHere = false;
static_assert (std::atomic<int>::is_always_lock_free && std::atomic<char*>::is_always_lock_free
               && std::atomic<bool>::is_always_lock_free);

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

// Waits for the files being created on other threads to exist (a few system calls; the
// thread this handler interrupted cannot go on meanwhile), so that none appears after.
void removeAll()
{
    stopping.store (true);
    for (long spins = 0; ! creatingHere && creating.load() > 0 && spins < 100'000'000; ++spins)
    {
    }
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
    // Both stored before the count is read: a commit that starts meanwhile sees that it
    // must not, one that ends meanwhile sees the signal.
    pendingSignal.store (signalNumber);
    stopping.store (true);
    if (committing.load() > 0)
        return;
    pendingSignal.store (0);
    stopBy (signalNumber, true);
}

// Creates `file`, which must not exist, locked before it appears under its name: another
// run that finds it then sees a live writer, never a leftover to remove. The file is made
// unnamed in its folder, locked and linked in; where the file system has no unnamed files,
// it is created and locked at once after.
int openLocked (const juce::File& file)
{
    const auto path = file.getFullPathName();
    int handle =
        ::open (file.getParentDirectory().getFullPathName().toRawUTF8(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (handle >= 0)
    {
        ::flock (handle, LOCK_EX | LOCK_NB); // nobody else can hold it yet
        const auto self = "/proc/self/fd/" + std::to_string (handle);
        if (::linkat (AT_FDCWD, self.c_str(), AT_FDCWD, path.toRawUTF8(), AT_SYMLINK_FOLLOW) == 0)
            return handle;
        const int error = errno;
        ::close (handle);
        errno = error;
        if (error == EEXIST) // otherwise no /proc to link through, or no links on this file system
            return -1;
    }
    else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return -1;
    handle = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (handle >= 0)
        ::flock (handle, LOCK_EX | LOCK_NB);
    return handle;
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
    {
        // One the caller ignores stays ignored: SIGHUP under nohup, SIGINT and SIGQUIT for a
        // shell's background job.
        sigaction (s, nullptr, &previous[(size_t) s]);
        if ((previous[(size_t) s].sa_flags & SA_SIGINFO) == 0 && previous[(size_t) s].sa_handler == SIG_IGN)
            continue;
        sigaction (s, &action, nullptr);
    }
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

int create (const juce::File& file, int& slot)
{
    creating.fetch_add (1);
    creatingHere = true;
    int handle = -1;
    slot = -1;
    if (stopping.load())
        errno = EINTR;
    else
    {
        slot = add (file); // before it exists, so that no signal can leave it behind
        if (slot < 0)
            errno = EMFILE; // a file no handler would remove is never created
        else
            handle = openLocked (file);
        if (handle < 0)
        {
            const int error = errno;
            forget (slot);
            slot = -1;
            errno = error;
        }
    }
    creatingHere = false;
    creating.fetch_sub (1);
    return handle;
}

ScopedCommit::ScopedCommit()
{
    committing.fetch_add (1);
    proceed = ! stopping.load();
}

ScopedCommit::~ScopedCommit()
{
    if (committing.fetch_sub (1) == 1)
        if (const int signalNumber = pendingSignal.exchange (0))
            stopBy (signalNumber, true);
}

} // namespace partialfiles
