// Counts every allocation of the program: replaces the global operator new
// and delete. Include it in exactly one file of a benchmark program; read
// the count with BenchAllocations().
#ifndef BENCH_BENCHALLOC_H
#define BENCH_BENCHALLOC_H

#include <atomic>
#include <cstdlib>
#include <new>

namespace benchalloc {
inline std::atomic<long> count{0};
}  // namespace benchalloc

inline long BenchAllocations()
{
    return benchalloc::count.load(std::memory_order_relaxed);
}

// Out of line, so the compiler never pairs a new-expression with the free
// inside.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    benchalloc::count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

__attribute__((noinline)) void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    ::operator delete(p);
}

#endif
