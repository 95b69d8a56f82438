// Fixed-size block allocator: one free list per (size, count) instantiation.
//
//   chunk (size * count bytes, from the system, never returned)
//   +---------+---------+-----+-------------+
//   | block 0 | block 1 | ... | block n - 1 |
//   +---------+---------+-----+-------------+
//   A free block holds the address of the next free block in its first word;
//   blocks carry no header. The last freed block is the first reused.
//
// The free list is a plain static: an instantiation must not be used from two
// threads at the same time.
#pragma once

#include "nq/kernel/nqmalloc.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

template <size_t Size, size_t Count>
class FSA_Alloc {
    static_assert(Size >= sizeof(void*), "a block must hold a pointer");
    static_assert(Count >= 2, "a chunk holds at least two blocks");

public:
    static void* Alloc()
    {
        if (_fl) {
            void* block = _fl;
            _fl = *static_cast<void**>(block);
            return block;
        }
        // Out of memory is fatal, as in NQMalloc: the list must never be
        // threaded through a null chunk.
        char* chunk = static_cast<char*>(malloc(Size * Count));
        NQ_ASSERT(chunk, "nq/kernel/fsa");
        for (size_t i = 1; i + 1 < Count; ++i)
            *reinterpret_cast<void**>(chunk + i * Size) = chunk + (i + 1) * Size;
        *reinterpret_cast<void**>(chunk + (Count - 1) * Size) = nullptr;
        _fl = chunk + Size;
        return chunk;
    }

    static void Free(void* block)
    {
        *static_cast<void**>(block) = _fl;
        _fl = block;
    }

    template <class T, class... Args>
    static T* New(Args&&... args)
    {
        static_assert(sizeof(T) <= Size, "object does not fit the block");
        return new (Alloc()) T(std::forward<Args>(args)...);
    }

    template <class T>
    static void Delete(T* obj)
    {
        if (!obj)
            return;
        obj->~T();
        Free(obj);
    }

private:
    static inline void* _fl = nullptr;
};
