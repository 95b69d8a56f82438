#include "nq/kernel/fsa.h"
#include "nq/kernel/nqmalloc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <unistd.h>
#include <vector>

TEST(NQMalloc, StrDupCopiesAndPassesNull)
{
    EXPECT_EQ(NQStrDup(nullptr), nullptr);
    const char* text = "sector 7";
    char* copy = NQStrDup(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    NQFree(copy);
}

TEST(NQMallocDeathTest, AssertionPrintsFileLineAndExpression)
{
    // The report goes to standard output; death tests read standard error.
    EXPECT_DEATH((dup2(2, 1), NQAssertFail("ptr", "nq/kernel/nqmalloc", 55)),
                 "\nAssertion failed!\nnq/kernel/nqmalloc:55\nExpression: ptr\n");
    int two = 2;
    EXPECT_DEATH((dup2(2, 1), NQ_ASSERT(two == 3, "oe/object")), "oe/object:[0-9]+\nExpression: two == 3");
}

TEST(FSA_Alloc, ChunkRefillAndLastFreedFirstReused)
{
    using Pool = FSA_Alloc<16, 256>;
    // The free list is process-wide: drain what earlier users left by
    // allocating until a fresh chunk must be started, detected by a block
    // outside every block seen so far.
    std::vector<void*> first;
    for (int i = 0; i < 256; ++i)
        first.push_back(Pool::Alloc());
    std::set<void*> unique(first.begin(), first.end());
    EXPECT_EQ(unique.size(), 256u);

    void* extra = Pool::Alloc();
    EXPECT_EQ(unique.count(extra), 0u);

    Pool::Free(first[17]);
    EXPECT_EQ(Pool::Alloc(), first[17]);

    for (void* p : first)
        Pool::Free(p);
    Pool::Free(extra);
}

TEST(FSA_Alloc, FreshChunkHandsOutConsecutiveBlocks)
{
    // A private instantiation starts with an empty list: block 0 of the chunk
    // first, then blocks 1, 2, ... and the (count + 1)th call starts a new chunk.
    using Pool = FSA_Alloc<48, 4>;
    char* b0 = static_cast<char*>(Pool::Alloc());
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(Pool::Alloc(), b0 + 48 * i);
    char* next = static_cast<char*>(Pool::Alloc());
    EXPECT_TRUE(next < b0 || next >= b0 + 48 * 4);
    // Back on the free list the chunks stay reachable (they are never returned).
    for (int i = 0; i < 4; ++i)
        Pool::Free(b0 + 48 * i);
    Pool::Free(next);
}

TEST(FSA_AllocDeathTest, RefusedChunkIsFatal)
{
    // 2^60 bytes per chunk: no system can give that. A sanitizer's allocator
    // refuses it with its own report.
    using Pool = FSA_Alloc<size_t(1) << 40, size_t(1) << 20>;
    EXPECT_DEATH((dup2(2, 1), Pool::Alloc()),
                 "Assertion failed!\nnq/kernel/fsa:[0-9]+\nExpression: chunk|allocation-size-too-big");
}

TEST(FSA_Alloc, NewConstructsAndDeleteDestroys)
{
    struct Handle {
        int* destroyed;
        int refs = 1;
        ~Handle() { ++*destroyed; }
    };
    int destroyed = 0;
    using Pool = FSA_Alloc<16, 256>;
    Handle* h = Pool::New<Handle>(&destroyed);
    EXPECT_EQ(h->refs, 1);
    Pool::Delete(h);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Pool::Alloc(), static_cast<void*>(h));
}
