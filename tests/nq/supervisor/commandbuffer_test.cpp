// Command buffers: record layout, replay order, growth that keeps earlier
// records, and the deferred-release ring.
#include <cstring>

#include "nq/supervisor/commandbuffer.h"

namespace {

// Each replayed record appends its first argument word to the list that
// the driver pointer stands for.
void Note(NQGL* driver, void* args)
{
    // Copied out with memcpy so the argument bytes need no alignment or type of their own.
    uint32_t value;
    std::memcpy(&value, args, sizeof value);
    // The driver pointer is really the test's vector, cast back.
    reinterpret_cast<std::vector<uint32_t>*>(driver)->push_back(value);
}

// Passes the vector disguised as a driver pointer, so every replayed Note appends its value in
// replay order.
std::vector<uint32_t> ReplayAll(CommandBuffer& buffer)
{
    std::vector<uint32_t> seen;
    buffer.Replay(reinterpret_cast<NQGL*>(&seen));
    return seen;
}

// size is the whole record length including the header; Append returns where the arguments go and
// the value fills their first 4 bytes.
void Put(CommandBuffer& buffer, uint32_t value, uint64_t size)
{
    std::memcpy(buffer.Append(Note, size), &value, sizeof value);
}

TEST(CommandBuffer, RecordsCarryTheirFunctionAndSizeAndReplayInOrder)
{
    CommandBuffer buffer;
    EXPECT_EQ(buffer.capacity, CommandBuffer::kInitialCapacity);
    Put(buffer, 1, 32);
    Put(buffer, 2, 16 + 64);
    Put(buffer, 3, NQRecordSize(0));
    // 32 + 80 + 16: records lie back to back at their full sizes.
    EXPECT_EQ(buffer.writePosition, 32u + 80u + 16u);
    NQCommandHeader header;
    // The second record's header starts at offset 32, right after the first record.
    std::memcpy(&header, buffer.data + 32, sizeof header);
    EXPECT_EQ(header.replay, &Note);
    EXPECT_EQ(header.size, 80u);

    EXPECT_EQ(ReplayAll(buffer), (std::vector<uint32_t>{1, 2, 3}));
    // Replay consumes every record and rewinds the read position to the start.
    EXPECT_TRUE(buffer.Empty());
    EXPECT_EQ(buffer.readPosition, 0u);
    EXPECT_EQ(buffer.capacity, CommandBuffer::kInitialCapacity);  // never shrinks
}

TEST(CommandBuffer, ReplayingAnEmptyBufferCallsNothing)
{
    CommandBuffer buffer;
    EXPECT_TRUE(ReplayAll(buffer).empty());
    EXPECT_TRUE(buffer.Empty());
}

TEST(CommandBuffer, RecordSizesRiseToSixteenBytes)
{
    // Worked sizes: a 16-byte header plus the arguments rounded up to 16, so 0 gives 16, 1 and 16
    // give 32, 17 gives 48.
    EXPECT_EQ(NQRecordSize(0), 16u);
    EXPECT_EQ(NQRecordSize(1), 32u);
    EXPECT_EQ(NQRecordSize(16), 32u);
    EXPECT_EQ(NQRecordSize(17), 48u);
    EXPECT_EQ(NQRecordSize(400), 416u);  // a light record
}

TEST(CommandBuffer, ARecordThatDoesNotFitGrowsByAMegabyteAndKeepsTheRecords)
{
    CommandBuffer buffer;
    // Enough 32-byte records to fill the initial capacity exactly, so the next one cannot fit.
    const uint32_t records = CommandBuffer::kInitialCapacity / 32;
    for (uint32_t i = 0; i < records; ++i)
        Put(buffer, i, 32);
    ASSERT_EQ(buffer.writePosition, buffer.capacity);
    Put(buffer, records, 32);
    EXPECT_EQ(buffer.capacity, 2 * CommandBuffer::kInitialCapacity);
    std::vector<uint32_t> seen = ReplayAll(buffer);
    ASSERT_EQ(seen.size(), records + 1);
    for (uint32_t i = 0; i <= records; ++i)
        ASSERT_EQ(seen[i], i);
}

TEST(CommandBuffer, ALargeRecordGrowsByItsSizeInWholeMegabytes)
{
    // Worked cases after a 32-byte record, from a one-megabyte start: 3 MB grows by 3 MB to 4 MB;
    // 3 MB + 16 rounds up to 4 MB more, 5 MB; a record 16 bytes short of the start size overflows
    // by 16 and grows by 1 MB.
    struct Case {
        uint64_t size;
        uint32_t capacity;
    } cases[] = {
        {3u << 20, 4u << 20},              // 3 MB of arrays: 3 MB more at once
        {(3u << 20) + 16, 5u << 20},       // a little more: 4 MB more
        {CommandBuffer::kInitialCapacity - 16, 2u << 20},  // fits only after growth
    };
    for (const Case& c : cases) {
        CommandBuffer buffer;
        Put(buffer, 7, 32);
        Put(buffer, 8, c.size);
        EXPECT_EQ(buffer.capacity, c.capacity) << c.size;
        EXPECT_EQ(ReplayAll(buffer), (std::vector<uint32_t>{7, 8}));
    }
}

// ---------------------------------------------------------------------------
// Deferred-release ring

std::vector<std::pair<uint32_t, void*>> g_released;

// Logs each release call so order, kind and object can be checked afterwards.
void Release(uint32_t kind, void* object)
{
    g_released.emplace_back(kind, object);
}

TEST(DeferredRelease, TenThousandEntriesDoubleTheRingAndAllRunInOrder)
{
    g_released.clear();
    NQSimpleLockBuffer ring;
    EXPECT_EQ(ring.mask + 1, NQSimpleLockBuffer::kInitialSize);
    std::vector<char> objects(10000);
    for (size_t i = 0; i < objects.size(); ++i)
        ring.Defer(uint32_t(i % 6), &objects[i]);
    // After 10000 entries the size is at least twelve times the entry count.
    EXPECT_GE(ring.mask + 1, 10000u * 12u);
    EXPECT_EQ((ring.mask + 1) & ring.mask, 0u);  // still a power of two
    // Defer only queues; nothing is released before RunDeferredReleases.
    EXPECT_TRUE(g_released.empty());

    ring.RunDeferredReleases(Release);
    ASSERT_EQ(g_released.size(), objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        ASSERT_EQ(g_released[i].first, uint32_t(i % 6));
        ASSERT_EQ(g_released[i].second, &objects[i]);
    }
    EXPECT_EQ(ring.GetUsedSpace(), 0u);
}

TEST(DeferredRelease, NullObjectsAreSkippedAndTheRingCanBeRefilled)
{
    g_released.clear();
    NQSimpleLockBuffer ring;
    int a = 0, b = 0;
    ring.Defer(1, &a);
    // The null object is dropped, while kind 9 still reaches the release function.
    ring.Defer(2, nullptr);
    ring.Defer(9, &b);  // unknown kinds are the release function's to skip
    ring.RunDeferredReleases(Release);
    EXPECT_EQ(g_released, (std::vector<std::pair<uint32_t, void*>>{{1, &a}, {9, &b}}));
    ring.Defer(3, &a);
    // Only the new entry runs, since the first run emptied the ring.
    ring.RunDeferredReleases(Release);
    EXPECT_EQ(g_released.size(), 3u);
}

} // namespace
