// Shared helpers of the bit-stream tests: a growable buffer, a reader over
// recorded bytes, bit strings, float bit patterns and a fixture that installs the built-in code tables with fresh counters.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"

// Growable buffer with the growth rule of the game's message buffers: start
// small, double (at least once) until the need is met.
class GrowBuffer : public EncodeBuffer {
public:
    explicit GrowBuffer(int initial = 32)
    {
        m_data = static_cast<uint8_t*>(calloc(static_cast<size_t>(initial), 1));
        m_capacity = initial;
        BeginWrite();
    }
    ~GrowBuffer() override { free(m_data); }
    void Grow(unsigned needed) override
    {
        int cap = m_capacity;
        do
            cap *= 2;
        while (static_cast<unsigned>(cap) < needed);
        m_data = static_cast<uint8_t*>(realloc(m_data, static_cast<size_t>(cap)));
        memset(m_data + m_capacity, 0, static_cast<size_t>(cap - m_capacity));
        m_capacity = cap;
        ++grows;
    }
    int grows = 0;
};

// A bit stream reading its own copy of some bytes from the start, so the
// recorded call or datagram they came from may go away.
class BytesReader : public EncodeBuffer {
public:
    explicit BytesReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes))
    {
        SetData(bytes_.data(), static_cast<int>(bytes_.size()));
        BeginRead();
    }

private:
    std::vector<uint8_t> bytes_;
};

// The bits of `b` from `from` to its bit length as '0'/'1' characters.
inline std::string BitsOf(const EncodeBuffer& b, int from = 0)
{
    std::string s;
    for (int i = from; i < b.GetBitLength(); ++i)
        s += ((b.GetData()[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    return s;
}

// The code word of `symbol` in `ctx` as '0'/'1' characters.
inline std::string CodeOf(int ctx, int symbol)
{
    std::string s;
    uint32_t w = HuffmanCodes[ctx][symbol];
    for (int i = 0; i < HuffmanLengths[ctx][symbol]; ++i)
        s += ((w >> (31 - i)) & 1) ? '1' : '0';
    return s;
}

// The bit pattern of a float and the float of a bit pattern, to build exact
// values (NaN payloads, denormals, rounding edges) and compare them bit for bit.
inline uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
inline float FromBits(uint32_t v) { return std::bit_cast<float>(v); }

class EncodeTest : public ::testing::Test {
protected:
    void SetUp() override { InstallHuffmanContextTables(); }
};
