// Fuzz target for the bit-stream readers: the input is a short program of
// read operations followed by the stream they run on.
//
//   input: [op count k] [k x (op, arg)] [stream bytes ...]
//
// Each op reads one kind of value (integers, bools, floats, strings, packets
// of all three readers, quantised values, raw bit ranges) in a context taken
// from its argument, including contexts without a table. Decoded values are
// written again and read back as an oracle, and the reader's position must
// never leave the data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "nq/kernel/nqmalloc.h"

namespace {

class GrowBuffer : public EncodeBuffer {
public:
    GrowBuffer()
    {
        m_data = static_cast<uint8_t*>(calloc(16, 1));
        m_capacity = 16;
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
    }
};

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

void CheckInside(const EncodeBuffer& b)
{
    Check(b.GetBytePosition() >= 0 && b.GetBytePosition() <= b.GetLength());
    Check(b.GetBitPosition() >= 0 && b.GetBitPosition() <= 7);
}

bool SameBits(const EncodeBuffer& a, const EncodeBuffer& b)
{
    if (a.GetBitLength() != b.GetBitLength())
        return false;
    for (int i = 0; i < a.GetBitLength(); ++i) {
        int x = (a.GetData()[i / 8] >> (7 - i % 8)) & 1;
        int y = (b.GetData()[i / 8] >> (7 - i % 8)) & 1;
        if (x != y)
            return false;
    }
    return true;
}

// A packet written again and read back has the same bits.
void RoundTripPacket(const EncodeBuffer& p, int ctx)
{
    GrowBuffer out;
    out.PutPacket(p, ctx);
    out.EndWrite();
    out.BeginRead();
    PacketHandle again = out.GetPacketHandle(ctx);
    Check(static_cast<bool>(again));
    Check(SameBits(p, *again));
}

void ReadInside(EncodeBuffer& p, int ctx)
{
    p.BeginRead();
    for (int i = 0; i < 8 && !p.IsEOF(); ++i) {
        p.GetUInt32(ctx);
        p.GetBool();
        CheckInside(p);
    }
}

void RunOp(EncodeBuffer& b, int op, int arg)
{
    int ctx = arg % 33;  // 31 and 32 have no table
    char small[8];
    switch (op % 16) {
    case 0: b.GetUInt8(ctx); break;
    case 1: b.GetInt16(ctx); break;
    case 2: {
        uint32_t v = b.GetUInt32(ctx);
        if (ctx < EncodeContext::kTableCount) {
            GrowBuffer w;
            w.PutUInt32(v, ctx);
            w.EndWrite();
            w.BeginRead();
            Check(w.GetUInt32(ctx) == v);
        }
        break;
    }
    case 3: b.GetBool(); break;
    case 4: b.GetFloat32(ctx); break;
    case 5: Check(b.GetString(small, arg % 9, ctx) >= 0); break;
    case 6: {
        char* s = b.GetNewString(ctx);
        if (ctx < EncodeContext::kTableCount) {
            GrowBuffer w;
            w.PutString(s, ctx);
            w.EndWrite();
            w.BeginRead();
            char* again = w.GetNewString(ctx);
            Check(strcmp(s, again) == 0);
            NQFree(again);
        }
        NQFree(s);
        break;
    }
    case 7: {
        PacketHandle h = b.GetPacketHandle(ctx);
        if (h) {
            if (ctx < EncodeContext::kTableCount)
                RoundTripPacket(*h, ctx);
            ReadInside(*h, arg % EncodeContext::kTableCount);
        }
        break;
    }
    case 8: {
        GrowBuffer dst;
        if (b.GetPacket(dst, ctx))
            ReadInside(dst, arg % EncodeContext::kTableCount);
        break;
    }
    case 9: {
        BufferedEncodeBuffer dst(arg % 64);
        if (b.GetPacketInto(dst, ctx))
            ReadInside(dst, arg % EncodeContext::kTableCount);
        break;
    }
    case 10: b.GetFloatQ(ctx, arg % 26, (arg & 1) != 0); break;
    case 11: {
        float x, y, z;
        b.GetUnitVectorQ(ctx, arg % 10, &x, &y, &z);
        break;
    }
    case 12: {
        float x, y, z;
        b.GetVectorQ3f(ctx, (arg * 7) % 33, arg % 25, arg % 10, &x, &y, &z);
        break;
    }
    case 13: {
        float x, y, z, w;
        b.GetUnitQuatQ4f(ctx, arg % 9, &x, &y, &z, &w);
        break;
    }
    case 14: {
        GrowBuffer w;
        w.Concatenate(b, b.GetReadPosition(), arg * 37);
        w.EndWrite();
        break;
    }
    default: b.IsEOF(); break;
    }
    CheckInside(b);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InstallHuffmanContextTables();
    // The readers report bad packets on standard output.
    if (!freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    size_t ops = data[0] % 32;
    if (size < 1 + 2 * ops)
        return 0;
    const uint8_t* prog = data + 1;
    size_t n = size - 1 - 2 * ops;
    // An exact-size copy, so that any read beyond the stream is caught.
    uint8_t* bytes = static_cast<uint8_t*>(malloc(n ? n : 1));
    if (n)
        memcpy(bytes, prog + 2 * ops, n);
    EncodeBuffer b;
    b.SetData(bytes, static_cast<int>(n));
    b.BeginRead();
    for (size_t i = 0; i < ops; ++i)
        RunOp(b, prog[2 * i], prog[2 * i + 1]);
    free(bytes);
    return 0;
}
