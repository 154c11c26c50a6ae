// Replaces the global allocation functions with ones that count, per thread, while a
// HeapCallCounter is alive on that thread.
#include "HeapCounter.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{

// Counts the live counters on this thread, not just whether one exists, so counting goes on until
// the last nested one has gone. heapCalls is never reset; each counter subtracts the value it
// found when built.
thread_local int armedCounters = 0;
thread_local long heapCalls = 0;

void noteHeapCall()
{
    if (armedCounters > 0)
        ++heapCalls;
}

void* allocate (std::size_t size, std::size_t alignment = alignof (std::max_align_t)) noexcept
{
    // Noted before the attempt, so a request that fails is counted too.
    noteHeapCall();
    void* p = nullptr;
    // posix_memalign rejects alignments below a pointer's size, so an alignment of 4 is raised to
    // 8 on a 64-bit platform. A request for 0 bytes becomes 1, which gives every successful call
    // its own non-null pointer.
    if (posix_memalign (&p, std::max (alignment, sizeof (void*)), size == 0 ? 1 : size) != 0)
        return nullptr;
    return p;
}

void* allocateOrThrow (std::size_t size, std::size_t alignment = alignof (std::max_align_t))
{
    if (void* p = allocate (size, alignment))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    // Deleting null frees nothing and is not counted, so a new with its delete adds 2.
    if (p != nullptr)
        noteHeapCall();
    std::free (p);
}

} // namespace

// The counters are per thread, so an instance must be built, read and destroyed on one thread.
HeapCallCounter::HeapCallCounter() : startCount (heapCalls) { ++armedCounters; }
HeapCallCounter::~HeapCallCounter() { --armedCounters; }
long HeapCallCounter::count() const { return heapCalls - startCount; }

// All forms are replaced together: whatever any new returns comes from posix_memalign, which free
// accepts at any alignment.
void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, (std::size_t) a); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate (size, (std::size_t) a);
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate (size, (std::size_t) a);
}
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
