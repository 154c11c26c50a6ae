#pragma once

#include <JuceHeader.h>

// Files being written that must not outlive the run: deleted when the run fails and,
// once the handlers are installed, when a signal stops it.
namespace partialfiles
{
// Every signal whose default ends the process, asynchronous (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE, ...) or a fault (SIGSEGV, SIGABRT, ...): the registered files go,
// then the signal takes its course. A signal the process was started ignoring (SIGHUP
// under nohup) stays ignored.
void installSignalHandlers();

// The files registered at once at most: six outputs for each of 256 jobs, with room to spare.
constexpr size_t maxRegistered = 2048;

// Registers `file` for deletion; returns a slot for forget(), or -1 when all slots are taken.
int add (const juce::File& file);

// The file was finished (or deleted) by the run itself.
void forget (int slot);

// Creates `file`, which must not exist, registered as by add() and locked (flock) before it
// appears under its name; returns its descriptor for
// writing, or -1 with errno set (EINTR once a signal is stopping the process, EMFILE when
// no slot is free).
int create (const juce::File& file, int& slot);

// While one lives, a stop by an asynchronous signal waits until the last one goes, so
// that the outputs being moved into place arrive all together, not some of them.
class ScopedCommit
{
public:
    ScopedCommit();
    ~ScopedCommit();
    ScopedCommit (const ScopedCommit&) = delete;
    ScopedCommit& operator= (const ScopedCommit&) = delete;

    // False when a signal is already stopping the process: then nothing may be moved.
    bool proceeds() const { return proceed; }

private:
    bool proceed = true;
};
} // namespace partialfiles
