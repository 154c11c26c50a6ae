#pragma once

// Counts heap allocations and frees made by the current thread while an instance
// is alive. The test binaries that link HeapCounter.cpp replace the global
// allocation functions, so every new and delete is seen.
class HeapCallCounter
{
public:
    HeapCallCounter();
    ~HeapCallCounter();

    long count() const;

    HeapCallCounter (const HeapCallCounter&) = delete;
    HeapCallCounter& operator= (const HeapCallCounter&) = delete;

private:
    long startCount;
};
