/*
 * Exercises the hash table through its public calls: copied values versus values kept by address,
 * replacing a value with one taken from the entry's own copy, keys that share a hash, the hash of
 * bytes above ASCII, growth along a fixed size schedule, iteration order, and the assertions on
 * null arguments. Each fixture test works on a fresh string-indexed table that the member
 * initializer creates and TearDown destroys, so no entry reaches the next test. Tests that need
 * another key kind or size create and destroy their own table.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <string>

#include "iup/itable.h"
#include "testlog.h"

namespace {

// Two texts with the same 32-bit hash: "Aa" and "BB" (65*31+97 == 66*31+66).
constexpr const char* kCollideA = "Aa";
constexpr const char* kCollideB = "BB";

class TableTest : public ::testing::Test {
protected:
    void TearDown() override { iupTableDestroy(table); }
    Itable* table = iupTableCreate(IUPTABLE_STRINGINDEXED);
};

TEST_F(TableTest, CopiedValueIsKeptWhenEqualAndReplacedWhenDifferent)
{
    char title[] = "Hello";
    iupTableSet(table, "TITLE", title, IUP_STRING);
    void* first = iupTableGet(table, "TITLE");
    // An IUP_STRING value is copied, so the stored pointer differs from the caller's buffer while
    // the text matches.
    ASSERT_NE(first, static_cast<void*>(title));
    EXPECT_STREQ(static_cast<char*>(first), "Hello");

    std::string same = "Hello";
    iupTableSet(table, "TITLE", same.data(), IUP_STRING);
    // Setting a text equal to the stored one keeps the existing copy: the same pointer comes back,
    // not a new allocation.
    EXPECT_EQ(iupTableGet(table, "TITLE"), first);

    iupTableSet(table, "TITLE", const_cast<char*>("World"), IUP_STRING);
    EXPECT_STREQ(static_cast<char*>(iupTableGet(table, "TITLE")), "World");
    // Replacing the value still leaves a single entry for the key.
    EXPECT_EQ(table->numentries, 1);
}

TEST_F(TableTest, PointerValueIsKeptByAddressAndNullDoesNotRemove)
{
    static char value[] = "kept";
    iupTableSet(table, "A", value, IUP_POINTER);
    EXPECT_EQ(iupTableGet(table, "A"), static_cast<void*>(value));
    // A null value does not clear the entry; only iupTableRemove drops it.
    iupTableSet(table, "A", nullptr, IUP_STRING);
    EXPECT_EQ(iupTableGet(table, "A"), static_cast<void*>(value));
    iupTableRemove(table, "A");
    EXPECT_EQ(iupTableGet(table, "A"), nullptr);
    iupTableRemove(table, "A");  // absent: nothing
    EXPECT_EQ(table->numentries, 0);
}

// A value taken from the entry's own copy (the copy itself, or a pointer into
// it) replaces that copy without reading freed memory, by pointer or copied.
TEST_F(TableTest, ValueTakenFromTheOwnCopyOutlivesTheOldCopy)
{
    // keepsCopy is true only at offset 0, where the new value is the stored copy itself and the
    // same block stays in place; at offsets 6 and 11 the value points inside the old copy, and the
    // table ends up holding a different block with the tail text, "world" or the empty text.
    struct Case {
        int kind;
        size_t offset;
        const char* expected;
        bool keepsCopy;  // the very same copy stays in place
    } cases[] = {
        {IUP_POINTER, 0, "Hello world", true},
        {IUP_STRING, 0, "Hello world", true},
        {IUP_POINTER, 6, "world", false},
        {IUP_STRING, 6, "world", false},
        {IUP_POINTER, 11, "", false},
    };
    for (const Case& c : cases) {
        // Each pass starts from a fresh copy, since the previous pass removed the entry.
        iupTableSet(table, "TITLE", const_cast<char*>("Hello world"), IUP_STRING);
        char* own = static_cast<char*>(iupTableGet(table, "TITLE"));
        iupTableSet(table, "TITLE", own + c.offset, c.kind);
        char* now = static_cast<char*>(iupTableGet(table, "TITLE"));
        EXPECT_STREQ(now, c.expected) << c.kind << " at " << c.offset;
        EXPECT_EQ(now == own, c.keepsCopy) << c.kind << " at " << c.offset;
        iupTableRemove(table, "TITLE");  // frees the copy: it must be owned
    }
}

TEST_F(TableTest, KeysWithEqualHashAreOneEntry)
{
    // Stops the test unless the two texts really share a hash, since everything below depends on
    // it.
    ASSERT_EQ(iupTableHashString(kCollideA), iupTableHashString(kCollideB));
    RecordingLog log;
    ScopedGameLog scope(&log);
    iupTableSet(table, kCollideA, const_cast<char*>("first"), IUP_STRING);
    iupTableSet(table, kCollideB, const_cast<char*>("second"), IUP_STRING);
    // Entries are told apart by hash alone: the second key lands on the first entry and overwrites
    // its value, while the stored key text stays the first one.
    EXPECT_EQ(table->numentries, 1);
    EXPECT_STREQ(static_cast<char*>(iupTableGet(table, kCollideA)), "second");
    EXPECT_STREQ(static_cast<char*>(iupTableFirst(table) ? iupTableGetCurr(table) : nullptr), "second");
    EXPECT_STREQ(static_cast<const char*>(iupTableFirst(table)), kCollideA);  // keeps the first text
#ifndef NDEBUG
    EXPECT_TRUE(log.Contains("collides"));
#else
    EXPECT_FALSE(log.Contains("collides"));
#endif
}

TEST(TableHash, BytesAboveAsciiCountAsNegative)
{
    // The hash is h * 31 plus each byte read as a signed char, in 32-bit unsigned arithmetic: byte
    // 0xff adds -1 to 0 and wraps to 0xffffffff, and "a\x80" gives 97 * 31 - 128.
    EXPECT_EQ(iupTableHashString(""), 0u);
    EXPECT_EQ(iupTableHashString("a"), 97u);
    EXPECT_EQ(iupTableHashString("\xff"), 0xffffffffu);
    EXPECT_EQ(iupTableHashString("a\x80"), 97u * 31u - 128u);
}

TEST(TableGrowth, FollowsThePrimeSchedule)
{
    struct Case {
        int sizeindex;
        int keysBeforeGrowth;
        uint32_t sizeBefore;
        uint32_t sizeAfter;
    } cases[] = {{0, 16, 31, 101}, {1, 51, 101, 401}, {2, 201, 401, 1601}};
    // Each case fills a table of the given size index with exactly the keys it holds before
    // growing; one more key moves it to the next size, e.g. index 0 keeps 31 buckets through 16
    // keys and grows to 101 on the 17th.
    for (const Case& c : cases) {
        Itable* t = iupTableCreateSized(IUPTABLE_STRINGINDEXED, c.sizeindex);
        for (int i = 0; i < c.keysBeforeGrowth; ++i)
            iupTableSet(t, ("key" + std::to_string(i)).c_str(), t, IUP_POINTER);
        EXPECT_EQ(t->size, c.sizeBefore);
        iupTableSet(t, "one more", t, IUP_POINTER);
        EXPECT_EQ(t->size, c.sizeAfter);
        // Every earlier key is still found after growth, so rehashing carried all entries over.
        for (int i = 0; i < c.keysBeforeGrowth; ++i)
            EXPECT_EQ(iupTableGet(t, ("key" + std::to_string(i)).c_str()), t) << i;
        iupTableDestroy(t);
    }
    // An index past the schedule is clamped to the last size, index 8 with 64007 buckets.
    Itable* largest = iupTableCreateSized(IUPTABLE_STRINGINDEXED, 12);
    EXPECT_EQ(largest->size, 64007u);
    EXPECT_EQ(largest->sizeindex, 8);
    iupTableDestroy(largest);
}

TEST_F(TableTest, IterationVisitsEachKeyByBucketThenInsertion)
{
    // "a" hashes to 97, "b" to 98; {6, 12} hashes to 6 * 31 + 12 = 198,
    // which shares bucket 97 of 101 with "a".
    char sameBucket[3] = {6, 12, 0};
    iupTableSet(table, "b", const_cast<char*>("vb"), IUP_STRING);
    iupTableSet(table, "a", const_cast<char*>("va"), IUP_STRING);
    iupTableSet(table, sameBucket, const_cast<char*>("vs"), IUP_STRING);
    std::vector<std::string> keys, values;
    // Iteration goes bucket by bucket in ascending index, and within a bucket in insertion order:
    // bucket 97 holds "a" then the {6, 12} key, bucket 98 holds "b", although "b" was inserted
    // first.
    for (const void* k = iupTableFirst(table); k; k = iupTableNext(table)) {
        keys.push_back(static_cast<const char*>(k));
        values.push_back(static_cast<char*>(iupTableGetCurr(table)));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"a", sameBucket, "b"}));
    EXPECT_EQ(values, (std::vector<std::string>{"va", "vs", "vb"}));
    // Past the end, Next gives null and GetCurr has no current entry either.
    EXPECT_EQ(iupTableNext(table), nullptr);
    EXPECT_EQ(iupTableGetCurr(table), nullptr);
}

TEST(TablePointers, KeysAreAddressesAndNotCopied)
{
    // Pointer-indexed keys are compared by address, and First returns the key pointer itself, here
    // &b.
    Itable* t = iupTableCreate(IUPTABLE_POINTERINDEXED);
    int a = 0, b = 0;
    iupTableSet(t, &a, const_cast<char*>("name a"), IUP_STRING);
    iupTableSet(t, &b, &a, IUP_POINTER);
    EXPECT_STREQ(static_cast<char*>(iupTableGet(t, &a)), "name a");
    EXPECT_EQ(iupTableGet(t, &b), &a);
    iupTableRemove(t, &a);
    EXPECT_EQ(iupTableGet(t, &a), nullptr);
    EXPECT_EQ(iupTableFirst(t), &b);
    iupTableDestroy(t);
    // Destroying a null table is allowed and does nothing visible.
    iupTableDestroy(nullptr);
}

TEST(TableDeath, NullArgumentsAreProgrammingErrors)
{
    Itable* t = iupTableCreate(IUPTABLE_STRINGINDEXED);
    // dup2 points standard output at standard error inside the death-test child, so assertion text
    // written to either stream reaches the matcher; each pattern names the source file and the
    // failed expression.
    EXPECT_DEATH((dup2(2, 1), iupTableGet(t, nullptr)), "../iup/itable:328\nExpression: it && key");
    EXPECT_DEATH((dup2(2, 1), iupTableSet(nullptr, "a", t, IUP_POINTER)), "../iup/itable:209");
    EXPECT_DEATH((dup2(2, 1), iupTableFirst(nullptr)), "Expression: it\n");
    iupTableDestroy(t);
}

}  // namespace
