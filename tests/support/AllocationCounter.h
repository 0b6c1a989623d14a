#pragma once

// Counts heap allocations made by the current thread while a ScopedAllocationCounter is alive
// (in every build but ThreadSanitizer's, see below).
// Include in exactly one source file of a test executable: it replaces the global allocation
// functions. operator new is replaced portably; malloc, calloc and realloc (which JUCE's own
// buffers use) are interposed where the C library allows it (glibc), the one platform-specific
// corner of the tests. Sanitizer builds own malloc themselves, so there only operator new is
// counted.

#include <atomic>
#include <cstdlib>
#include <new>

namespace tarn::test
{
inline thread_local bool countingAllocations = false;
inline std::atomic<int> allocationsSeen{0};
inline std::atomic<std::size_t> largestAllocationSeen{0};

inline void noteAllocation (std::size_t bytes) noexcept
{
    if (countingAllocations)
    {
        allocationsSeen.fetch_add (1, std::memory_order_relaxed);
        auto largest = largestAllocationSeen.load (std::memory_order_relaxed);
        while (bytes > largest && !largestAllocationSeen.compare_exchange_weak (largest, bytes))
        {
        }
    }
}

/** Arms the counter for this thread; count() tells how many allocations it saw. */
struct ScopedAllocationCounter
{
    ScopedAllocationCounter() noexcept
    {
        allocationsSeen.store (0);
        largestAllocationSeen.store (0);
        countingAllocations = true;
    }
    ~ScopedAllocationCounter() noexcept { countingAllocations = false; }
    int count() const noexcept { return allocationsSeen.load(); }
    /** Bytes of the largest single allocation seen. */
    std::size_t largest() const noexcept { return largestAllocationSeen.load(); }
};
} // namespace tarn::test

#if defined(__GLIBC__) && !defined(TARN_SANITIZER_BUILD)
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);

extern "C" void* malloc (std::size_t size)
{
    tarn::test::noteAllocation (size);
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t n, std::size_t size)
{
    tarn::test::noteAllocation (n * size);
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    tarn::test::noteAllocation (size);
    return __libc_realloc (p, size);
}
#endif

// ThreadSanitizer's run-time defines operator new itself; its builds test threads, not allocations.
#if !defined(TARN_THREAD_SANITIZER)
namespace tarn::test
{
inline void* allocateCounted (std::size_t size)
{
    noteAllocation (size);
    // With malloc interposed the allocation is already counted there; count it only once.
    const bool wasCounting = countingAllocations;
    countingAllocations = false;
    void* p = std::malloc (size == 0 ? 1 : size);
    countingAllocations = wasCounting;
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace tarn::test

void* operator new (std::size_t size) { return tarn::test::allocateCounted (size); }
void* operator new[] (std::size_t size) { return tarn::test::allocateCounted (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return tarn::test::allocateCounted (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t& t) noexcept { return operator new (size, t); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
#if !defined(__cpp_sized_deallocation)
// Declared here: without sized deallocation (clang's default) no header does.
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
#endif
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#endif
