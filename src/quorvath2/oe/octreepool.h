// Fixed-size blocks for the octree's list and pair nodes, carved from chunks
// aligned to a cache line: a block of a size that divides the line never
// straddles two lines, so following a list reads one line per node.
#pragma once

#include "nq/kernel/nqmalloc.h"

#include <cstddef>
#include <cstdlib>

template <size_t Size, size_t Count>
class OctreeNodePool {
public:
    static constexpr size_t kLine = 64;
    static_assert(Size >= sizeof(void*), "a block must hold a pointer");
    static_assert(Size <= kLine && kLine % Size == 0, "a block must divide a cache line");
    static_assert((Size * Count) % kLine == 0, "a chunk must be whole lines");

    static void* Alloc()
    {
        if (!free_) {
            // Out of memory is fatal, as for the other pools.
            char* chunk = static_cast<char*>(std::aligned_alloc(kLine, Size * Count));
            NQ_ASSERT(chunk, "quorvath2/oe/octreepool");
            for (size_t i = 0; i < Count; ++i)
                *reinterpret_cast<void**>(chunk + i * Size) = i + 1 < Count ? chunk + (i + 1) * Size : nullptr;
            free_ = chunk;
        }
        void* block = free_;
        free_ = *static_cast<void**>(block);
        return block;
    }

    static void Free(void* block)
    {
        *static_cast<void**>(block) = free_;
        free_ = block;
    }

private:
    static inline void* free_ = nullptr;
};
