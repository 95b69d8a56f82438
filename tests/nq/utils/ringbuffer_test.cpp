/*
 * Tests NQRingBuffer, a byte queue whose read and write indices wrap through mask, 7 for an 8-byte
 * array. One slot is kept free, so 8 bytes hold at most 7. Write calls the virtual Expand when
 * space runs short: the base version reports the sizes and stops on an assertion, while the test
 * subclasses either double the array or do nothing. Reads and skips take at most what is stored,
 * and wrapped data must come out in order, including after DoubleSize.
 */
#include "nq/utils/ringbuffer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <random>
#include <vector>

namespace {

// Grows by doubling, as a buffer shared between threads does.
class GrowingBuffer : public NQRingBuffer {
public:
    using NQRingBuffer::NQRingBuffer;
    void Expand(uint32_t bytesWanted) override
    {
        // One doubling may still be too small for a large write, so it repeats; expansions counts
        // calls, not doublings.
        while (GetAvailableSpace() < bytesWanted)
            DoubleSize();
        ++expansions;
    }
    int expansions = 0;
};

// Forgets to make room.
class LazyBuffer : public NQRingBuffer {
public:
    using NQRingBuffer::NQRingBuffer;
    void Expand(uint32_t) override {}
};

std::vector<unsigned char> Bytes(uint32_t n, unsigned char first)
{
    std::vector<unsigned char> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(first + i);
    return v;
}

TEST(RingBuffer, FillEmptyAndIndexWrap)
{
    NQRingBuffer rb(8);
    EXPECT_EQ(rb.GetAvailableSpace(), 7u);
    EXPECT_EQ(rb.GetUsedSpace(), 0u);

    auto in = Bytes(7, 10);
    rb.Write(in.data(), 7);
    EXPECT_EQ(rb.GetAvailableSpace(), 0u);
    EXPECT_EQ(rb.GetUsedSpace(), 7u);

    std::vector<unsigned char> out(7);
    EXPECT_EQ(rb.Read(out.data(), 7), 7u);
    EXPECT_EQ(out, in);
    EXPECT_EQ(rb.GetUsedSpace(), 0u);
    // Both indices stop at 7, so the next byte goes into slot 7 and moves writeIndex to (7 + 1) &
    // 7 = 0.
    EXPECT_EQ(rb.readIndex, 7u);
    EXPECT_EQ(rb.writeIndex, 7u);

    // One byte ends exactly at the end of the array: write index back to 0.
    rb.Write(in.data(), 1);
    EXPECT_EQ(rb.writeIndex, 0u);
    // A read of more than is stored returns what is there.
    EXPECT_EQ(rb.Read(out.data(), 5), 1u);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(rb.Read(out.data(), 5), 0u);
}

TEST(RingBuffer, WrappedReadsTakeTailThenHead)
{
    NQRingBuffer rb(8);
    auto a = Bytes(6, 0);
    std::vector<unsigned char> out(8);
    rb.Write(a.data(), 6);
    rb.Read(out.data(), 5);          // read 5, write 6
    auto b = Bytes(6, 100);
    // writeIndex goes from 6 to (6 + 6) & 7 = 4, and used space becomes (4 - 5) & 7 = 7, leaving
    // none free.
    rb.Write(b.data(), 6);           // wraps: write 4
    ASSERT_EQ(rb.writeIndex, 4u);
    EXPECT_EQ(rb.GetUsedSpace(), 7u);
    EXPECT_EQ(rb.GetAvailableSpace(), 0u);

    // Request ending exactly at the end of the array: no wrap, index 0.
    EXPECT_EQ(rb.Read(out.data(), 3), 3u);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 100);
    EXPECT_EQ(out[2], 101);
    EXPECT_EQ(rb.readIndex, 0u);

    rb.Write(a.data(), 3);           // write 7
    rb.Skip(2);                      // read 2
    // After three bytes go into slots 4 to 6 and two are skipped, slots 2 to 6 hold 104, 105, 0,
    // 1, 2, so an 8-byte read returns 5.
    EXPECT_EQ(rb.Read(out.data(), 8), 5u);
    EXPECT_EQ(out[0], 104);
    EXPECT_EQ(out[1], 105);
    EXPECT_EQ(out[2], 0);
}

// Random writes, reads and skips against a deque, with growth by doubling.
TEST(RingBuffer, MatchesAQueueUnderRandomUseWithGrowth)
{
    std::mt19937 rng(12345);
    GrowingBuffer rb(4);
    std::deque<unsigned char> model;
    unsigned char next = 0;
    std::vector<unsigned char> buf(4096);
    for (int step = 0; step < 20000; ++step) {
        // Counts stay small in the first half and then reach up to 699, so writes outgrow the
        // buffer and force Expand repeatedly.
        uint32_t n = rng() % (step < 10000 ? 40 : 700);
        switch (rng() % 3) {
        case 0:
            for (uint32_t i = 0; i < n; ++i)
                model.push_back(buf[i] = next++);
            rb.Write(buf.data(), n);
            break;
        case 1: {
            uint32_t got = rb.Read(buf.data(), n);
            ASSERT_EQ(got, std::min<size_t>(n, model.size())) << "step " << step;
            for (uint32_t i = 0; i < got; ++i, model.pop_front())
                ASSERT_EQ(buf[i], model.front()) << "step " << step;
            break;
        }
        default: {
            // Skip drops at most what is stored, so the model erases the same clamped count.
            uint32_t got = std::min<uint32_t>(n, uint32_t(model.size()));
            rb.Skip(n);
            model.erase(model.begin(), model.begin() + got);
        }
        }
        ASSERT_EQ(rb.GetUsedSpace(), model.size()) << "step " << step;
        // One slot is always kept free, so free space and used space together equal mask.
        ASSERT_EQ(rb.GetAvailableSpace(), rb.mask - model.size());
        ASSERT_LE(rb.readIndex, rb.mask);
        ASSERT_LE(rb.writeIndex, rb.mask);
    }
    EXPECT_GT(rb.expansions, 0);
}

TEST(RingBuffer, DoubleSizeOfWrappedBufferKeepsOrder)
{
    NQRingBuffer rb(8);
    std::vector<unsigned char> out(16);
    auto a = Bytes(6, 0);
    rb.Write(a.data(), 6);
    rb.Read(out.data(), 5);
    auto b = Bytes(5, 50);
    rb.Write(b.data(), 5);           // stored: 5, 50..54 (wrapped)
    ASSERT_LT(rb.writeIndex, rb.readIndex);

    // Data wrapped round the old end must be moved so that the 6 stored bytes read back in order
    // from the 16-byte array, with 15 - 6 = 9 bytes free.
    rb.DoubleSize();
    EXPECT_EQ(rb.mask, 15u);
    EXPECT_EQ(rb.GetUsedSpace(), 6u);
    EXPECT_EQ(rb.GetAvailableSpace(), 9u);
    ASSERT_EQ(rb.Read(out.data(), 16), 6u);
    EXPECT_EQ(out[0], 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[1 + i], 50 + i);
}

TEST(RingBuffer, ZeroSizeHasNoStorageAndCanGrow)
{
    GrowingBuffer rb(0);
    // With size 0 there is no array, so the first nonempty write must go through Expand to get
    // one.
    EXPECT_EQ(rb.data, nullptr);
    EXPECT_EQ(rb.GetAvailableSpace(), 0u);
    unsigned char x = 7, y = 0;
    rb.Write(&x, 0);
    EXPECT_EQ(rb.Read(&y, 1), 0u);
    rb.Write(&x, 1);
    EXPECT_EQ(rb.Read(&y, 1), 1u);
    EXPECT_EQ(y, 7);
}

TEST(RingBufferDeathTest, BaseExpandReportsAndStops)
{
    NQRingBuffer rb(8);
    auto in = Bytes(8, 0);
    // EXPECT_DEATH matches the child's stderr, so stdout is redirected there to catch the printed
    // sizes as well as the assertion text.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            rb.Write(in.data(), 8);
        },
        "GetAvailableSpace\\(\\) = 7, bytesWanted = 8\n.*Assertion failed!\nnq/utils/ringbuffer:[0-9]+\n"
        "Expression: GetAvailableSpace\\(\\) >= bytesWanted");
}

// An override that leaves too little room stops the program rather than
// writing past the array.
TEST(RingBufferDeathTest, ExpandOverrideThatMakesNoRoomStops)
{
    LazyBuffer rb(8);
    auto in = Bytes(20, 0);
    // Write checks the space again after Expand, so an override that adds no room stops the
    // program.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            rb.Write(in.data(), 20);
        },
        "bytesWanted = 20");
}

} // namespace
