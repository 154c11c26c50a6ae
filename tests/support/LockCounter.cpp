// Replaces pthread_mutex_lock with one that counts, per thread, while a LockCallCounter is
// alive on that thread, and then locks through the C library's own.
#include "LockCounter.h"

#include <atomic>

#include <dlfcn.h>
#include <pthread.h>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KAVO_LOCKS_UNCOUNTED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KAVO_LOCKS_UNCOUNTED 1
#endif

namespace
{
thread_local int armedCounters = 0;
thread_local long lockCalls = 0;
} // namespace

LockCallCounter::LockCallCounter() : startCount (lockCalls) { ++armedCounters; }
LockCallCounter::~LockCallCounter() { --armedCounters; }
long LockCallCounter::count() const { return lockCalls - startCount; }

#ifdef KAVO_LOCKS_UNCOUNTED
bool LockCallCounter::available() { return false; }
#else
bool LockCallCounter::available() { return true; }

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    // The C library's own, found once (its lookup locks through the library's internal entry).
    static std::atomic<Lock> real { nullptr };
    auto lock = real.load (std::memory_order_acquire);
    if (lock == nullptr)
    {
        lock = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        real.store (lock, std::memory_order_release);
    }
    if (armedCounters > 0)
        ++lockCalls;
    return lock (mutex);
}
#endif
