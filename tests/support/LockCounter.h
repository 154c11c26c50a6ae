#pragma once

// Counts the mutexes the current thread locks (pthread_mutex_lock: the framework's
// CriticalSection and std::mutex alike) while an instance is alive. The test binaries that
// link LockCounter.cpp replace pthread_mutex_lock with one that counts; under
// ThreadSanitizer, which owns that function, nothing is counted and available() is false.
class LockCallCounter
{
public:
    LockCallCounter();
    ~LockCallCounter();

    long count() const;
    static bool available();

    LockCallCounter (const LockCallCounter&) = delete;
    LockCallCounter& operator= (const LockCallCounter&) = delete;

private:
    long startCount;
};
