/*
 * Tests the encode buffer: its per-context coded integer, float and string writers and readers,
 * raw bits, length-prefixed packets, concatenation and copy, reference-counted packet handles,
 * frequency counters and their dump, and how it behaves on cut, random, oversized or tableless
 * input. Expected streams are built as strings of '0' and '1' characters from the helper code
 * words, then compared with BitsOf of the buffer, so each test checks the exact bit layout as well
 * as the round trip. Every test follows the same order: write, EndWrite, BeginRead, then read in
 * the same order and contexts as the writes.
 */
#include "nq/encode/encbuf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "encode_test_util.h"
#include "nq/kernel/nqmalloc.h"

namespace {

// Each character comes from the low bit of one draw; n of 0 gives an empty string, and a fixed
// seed gives the same bits on every run.
std::string RandomBits(std::mt19937& rng, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (rng() & 1) ? '1' : '0';
    return s;
}

// Each character becomes one raw bit, so the string order is the stream order; any character other
// than '1' writes a 0.
void WriteBits(EncodeBuffer& b, const std::string& bits)
{
    for (char c : bits)
        b.PutBool(c == '1');
}

// One field of a random stream: what was written and how to read it back.
struct Field {
    // RandomField picks the kind with rng() % 10, so the draw relies on exactly ten enumerators;
    // the trace prints the kind as its number.
    enum Kind { U8, I8, U16, I16, U32, I32, BOOL, F32, STR, PACKET } kind;
    // RandomField draws 0 to 30, or 0 to 29 for F32, because a float also writes into ctx + 1.
    int ctx;
    // Holds an integer, a bool or a float's bit pattern; int64_t fits both full uint32_t values
    // and negative int32_t values.
    int64_t value;
    std::string text;  // string value or packet bits
};

// Expected bits of a multi-byte integer: the low `bytes` bytes of v, least significant first, each
// coded in ctx. Example: v = 0x1234, bytes = 2 gives CodeOf(ctx, 0x34) + CodeOf(ctx, 0x12); a
// negative value converted to uint64_t gives 0xFF bytes.
std::string BytesCode(int ctx, uint64_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += CodeOf(ctx, static_cast<int>((v >> (8 * i)) & 0xFF));
    return s;
}

// Writes the field and returns the bits it must produce.
std::string WriteField(EncodeBuffer& b, const Field& f)
{
    // Each case calls the real writer, then returns the bits it must add; the test concatenates
    // these, so writer and expectation must stay in step.
    switch (f.kind) {
    case Field::U8: b.PutUInt8(static_cast<uint32_t>(f.value), f.ctx); return BytesCode(f.ctx, f.value, 1);
    case Field::I8: b.PutInt8(static_cast<int32_t>(f.value), f.ctx); return BytesCode(f.ctx, f.value, 1);
    case Field::U16: b.PutUInt16(static_cast<uint32_t>(f.value), f.ctx); return BytesCode(f.ctx, f.value, 2);
    case Field::I16: b.PutInt16(static_cast<int32_t>(f.value), f.ctx); return BytesCode(f.ctx, f.value, 2);
    case Field::U32: b.PutUInt32(static_cast<uint32_t>(f.value), f.ctx); return BytesCode(f.ctx, f.value, 4);
    case Field::I32: b.PutInt32(static_cast<int32_t>(f.value), f.ctx); return BytesCode(f.ctx, f.value, 4);
    // A bool is one raw bit with no context, so ctx is not used here.
    case Field::BOOL: b.PutBool(static_cast<int>(f.value)); return f.value ? "1" : "0";
    case Field::F32: {
        uint32_t v = static_cast<uint32_t>(f.value);
        b.PutFloat32(FromBits(v), f.ctx);
        // The exponent byte goes in ctx, then the sign bit with the top seven mantissa bits, then
        // the two low mantissa bytes, all in ctx + 1. Example: 0xBFC00000 gives 0x7F, then 0x80 |
        // 0x40 = 0xC0, then 0 and 0.
        return CodeOf(f.ctx, (v >> 23) & 0xFF) + CodeOf(f.ctx + 1, ((v >> 31) << 7) | ((v >> 16) & 0x7F)) +
               CodeOf(f.ctx + 1, (v >> 8) & 0xFF) + CodeOf(f.ctx + 1, v & 0xFF);
    }
    case Field::STR: {
        b.PutString(f.text.c_str(), f.ctx);
        std::string s;
        for (unsigned char c : f.text)
            s += CodeOf(f.ctx, c);
        // The coded zero byte ends the string, which is why random strings never hold a NUL.
        return s + CodeOf(f.ctx, 0);
    }
    case Field::PACKET: {
        // The inner bits go into their own buffer, closed by EndWrite before PutPacket. The stream
        // then holds a 2-byte bit count coded in ctx, followed by the inner bits raw and uncoded.
        GrowBuffer p;
        WriteBits(p, f.text);
        p.EndWrite();
        b.PutPacket(p, f.ctx);
        return BytesCode(f.ctx, f.text.size(), 2) + f.text;
    }
    }
    // Reached only when kind holds a value outside the enum.
    return "";
}

// Reads one field with the reader for its kind and context; fields must be read in the order they
// were written.
void ExpectField(EncodeBuffer& b, const Field& f, int index)
{
    SCOPED_TRACE(testing::Message() << "field " << index << " kind " << f.kind << " ctx " << f.ctx);
    switch (f.kind) {
    // The casts cut the stored value to the reader's width, so a full-range draw written as U8 is
    // compared with its low byte.
    case Field::U8: EXPECT_EQ(b.GetUInt8(f.ctx), static_cast<uint8_t>(f.value)); break;
    case Field::I8: EXPECT_EQ(b.GetInt8(f.ctx), static_cast<int8_t>(f.value)); break;
    case Field::U16: EXPECT_EQ(b.GetUInt16(f.ctx), static_cast<uint16_t>(f.value)); break;
    case Field::I16: EXPECT_EQ(b.GetInt16(f.ctx), static_cast<int16_t>(f.value)); break;
    case Field::U32: EXPECT_EQ(b.GetUInt32(f.ctx), static_cast<uint32_t>(f.value)); break;
    case Field::I32: EXPECT_EQ(b.GetInt32(f.ctx), static_cast<int32_t>(f.value)); break;
    case Field::BOOL: EXPECT_EQ(b.GetBool(), f.value); break;
    case Field::F32: EXPECT_EQ(Bits(b.GetFloat32(f.ctx)), static_cast<uint32_t>(f.value)); break;
    case Field::STR: {
        // Sixty-four bytes exceed the longest random string (19 characters plus the terminator),
        // so no string is cut.
        char buf[64];
        EXPECT_EQ(b.GetString(buf, sizeof buf, f.ctx), static_cast<int>(f.text.size()));
        EXPECT_EQ(std::string(buf), f.text);
        break;
    }
    case Field::PACKET: {
        PacketHandle h = b.GetPacketHandle(f.ctx);
        // ASSERT_TRUE leaves only ExpectField, so the remaining fields are still read and later
        // mismatches still show up.
        ASSERT_TRUE(h);
        EXPECT_EQ(h->GetBitLength(), static_cast<int>(f.text.size()));
        EXPECT_EQ(BitsOf(*h), f.text);
        break;
    }
    }
}

// The context is drawn before the value. One draw in three is a full 32-bit value, and the rest
// are 0 to 7, which take the short codes.
Field RandomField(std::mt19937& rng)
{
    Field f{static_cast<Field::Kind>(rng() % 10), static_cast<int>(rng() % 31), 0, ""};
    // Mostly small values, which take the short codes, some full-range.
    int64_t raw = (rng() % 3 == 0) ? static_cast<int64_t>(rng()) : static_cast<int64_t>(rng() % 8);
    switch (f.kind) {
    case Field::U8: case Field::U16: case Field::U32: f.value = raw; break;
    case Field::I8: f.value = static_cast<int8_t>(raw); break;
    case Field::I16: f.value = static_cast<int16_t>(raw); break;
    // Subtracting 4 half the time puts small negative numbers, -4 to -1, into the mix too.
    case Field::I32: f.value = static_cast<int32_t>(raw) - (rng() % 2 ? 4 : 0); break;
    case Field::BOOL: f.value = rng() & 1; break;
    // Context is limited to 0 to 29 so that ctx + 1 also has a table; the value is any bit
    // pattern, NaNs and denormals included.
    case Field::F32: f.ctx = static_cast<int>(rng() % 30); f.value = static_cast<uint32_t>(rng()); break;
    case Field::STR:
        for (int n = static_cast<int>(rng() % 20); n > 0; --n)
            f.text += static_cast<char>(1 + rng() % 255);
        break;
    // From 0 to 69 bits, so packets end inside a byte as well as on a byte boundary.
    case Field::PACKET: f.text = RandomBits(rng, static_cast<int>(rng() % 70)); break;
    }
    return f;
}

// Reads the whole file as text; a missing file gives an empty string.
std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// A random mix of every writer: the stream holds exactly the concatenated code
// words and raw bits, and reads back field by field to the exact bit end.
TEST_F(EncodeTest, RandomStreamsHaveExactBitsAndRoundTrip)
{
    // A fixed seed makes each of the 40 rounds of 60 fields repeat exactly on every run.
    std::mt19937 rng(1234);
    for (int round = 0; round < 40; ++round) {
        std::vector<Field> fields;
        std::string expected;
        GrowBuffer b(8);
        for (int i = 0; i < 60; ++i) {
            fields.push_back(RandomField(rng));
            expected += WriteField(b, fields.back());
        }
        // EndWrite returns whole bytes, rounded up: 13 bits give 2 bytes, with GetLastBits 5.
        int len = b.EndWrite();
        ASSERT_EQ(len, static_cast<int>((expected.size() + 7) / 8));
        // A last-bits count of 0 means the last byte is full, e.g. 16 bits.
        ASSERT_EQ(b.GetLastBits(), static_cast<int>(expected.size() % 8));
        ASSERT_EQ(BitsOf(b), expected);
        // Checks the unused low bits of the last byte: with 13 bits, 2 × 8 − 13 = 3, so bits 2, 1
        // and 0 must be zero.
        for (int i = len * 8 - static_cast<int>(expected.size()); i > 0; --i)
            ASSERT_EQ((b.GetData()[len - 1] >> (i - 1)) & 1, 0) << "tail bits are zero";

        // Reading restarts at bit 0 of the same buffer that was written.
        b.BeginRead();
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_FALSE(b.IsEOF());
            ExpectField(b, fields[i], static_cast<int>(i));
        }
        // The read position is in bits and must land exactly on the written bit count, so no
        // reader took too many or too few bits.
        EXPECT_EQ(b.GetReadPosition(), static_cast<int>(expected.size()));
        EXPECT_TRUE(b.IsEOF());
    }
}

TEST_F(EncodeTest, IntegerExtremesRoundTripInEveryContext)
{
    // The values sit at the limits of each width; every value is written at all six widths, so
    // each writer must cut it to its own size.
    const int64_t values[] = {0, 1, -1, 127, -128, 255, 32767, -32768, 65535, 0x7FFFFFFF,
                              -0x7FFFFFFF - 1, 0xFFFFFFFFLL, 0x12345678};
    for (int ctx = 0; ctx < EncodeContext::kTableCount; ++ctx) {
        GrowBuffer b;
        for (int64_t v : values) {
            b.PutUInt8(static_cast<uint32_t>(v), ctx);
            b.PutInt8(static_cast<int32_t>(v), ctx);
            b.PutUInt16(static_cast<uint32_t>(v), ctx);
            b.PutInt16(static_cast<int32_t>(v), ctx);
            b.PutUInt32(static_cast<uint32_t>(v), ctx);
            b.PutInt32(static_cast<int32_t>(v), ctx);
        }
        b.EndWrite();
        b.BeginRead();
        // Reads mirror the writes: value by value, six widths each.
        for (int64_t v : values) {
            SCOPED_TRACE(testing::Message() << "ctx " << ctx << " value " << v);
            EXPECT_EQ(b.GetUInt8(ctx), static_cast<uint8_t>(v));
            EXPECT_EQ(b.GetInt8(ctx), static_cast<int8_t>(v));
            EXPECT_EQ(b.GetUInt16(ctx), static_cast<uint16_t>(v));
            EXPECT_EQ(b.GetInt16(ctx), static_cast<int16_t>(v));
            EXPECT_EQ(b.GetUInt32(ctx), static_cast<uint32_t>(v));
            EXPECT_EQ(b.GetInt32(ctx), static_cast<int32_t>(v));
        }
        EXPECT_TRUE(b.IsEOF());
    }
}

// -2 is stored as the byte 0xFE; GetInt8 gives it back as -2, while GetUInt8 of the same byte
// gives 254.
TEST_F(EncodeTest, SignedReadersSignExtend)
{
    GrowBuffer b;
    b.PutInt8(-2, EncodeContext::NONE);
    b.PutInt16(-300, EncodeContext::NONE);
    b.PutUInt8(0xFE, EncodeContext::NONE);
    b.EndWrite();
    b.BeginRead();
    EXPECT_EQ(static_cast<int>(b.GetInt8(EncodeContext::NONE)), -2);
    EXPECT_EQ(static_cast<int>(b.GetInt16(EncodeContext::NONE)), -300);
    EXPECT_EQ(static_cast<int>(b.GetUInt8(EncodeContext::NONE)), 0xFE);
}

TEST_F(EncodeTest, FloatsRoundTripBitForBit)
{
    // The test compares bit patterns through Bits, because NaN is not equal to itself and +0
    // equals -0 as floats.
    const uint32_t patterns[] = {
        0x00000000, 0x80000000,              // +0, -0
        0x7F800000, 0xFF800000,              // infinities
        0x7FC00000, 0x7FC00001, 0x7F800001,  // quiet and signalling NaN payloads
        0xFFFFFFFF, 0xFFA5A5A5,              // negative NaNs
        0x00000001, 0x807FFFFF,              // denormals
        0x7F7FFFFF, 0x3F800000, 0xC0200000,  // FLT_MAX, 1, -2.5
    };
    // NONE also serves as an exponent context, with the next context taking the mantissa bytes.
    for (int ctx : {EncodeContext::FLOAT1_E, EncodeContext::POSITION_E, EncodeContext::NONE}) {
        GrowBuffer b;
        for (uint32_t p : patterns)
            b.PutFloat32(FromBits(p), ctx);
        // The vector holds -0, a quiet NaN with payload 1, and a denormal.
        float v3[3] = {FromBits(patterns[1]), FromBits(patterns[5]), FromBits(patterns[9])};
        b.PutVector3fv(v3, ctx);
        b.PutVector3f(ctx, 1.0f, -0.0f, 3.5f);
        // A NaN with a payload in w must come back bit for bit, so the reader may not rebuild any
        // component from the others.
        b.PutUnitQuat4f(ctx, 0.5f, -0.5f, 0.25f, FromBits(0x7FC12345));
        b.EndWrite();
        b.BeginRead();
        for (uint32_t p : patterns)
            EXPECT_EQ(Bits(b.GetFloat32(ctx)), p) << std::hex << p;
        float r3[3];
        b.GetVector3fv(r3, ctx);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Bits(r3[i]), Bits(v3[i]));
        float x, y, z, w;
        b.GetVector3f(&x, &y, &z, ctx);
        EXPECT_EQ(Bits(x), Bits(1.0f));
        EXPECT_EQ(Bits(y), 0x80000000u);
        EXPECT_EQ(Bits(z), Bits(3.5f));
        b.GetUnitQuat4f(&x, &y, &z, &w, ctx);
        EXPECT_EQ(Bits(x), Bits(0.5f));
        EXPECT_EQ(Bits(y), Bits(-0.5f));
        EXPECT_EQ(Bits(z), Bits(0.25f));
        EXPECT_EQ(Bits(w), 0x7FC12345u);
        // The vector and quaternion readers must use up exactly the bits their writers added.
        EXPECT_TRUE(b.IsEOF());
    }
}

TEST_F(EncodeTest, FloatBytesGoToExponentAndMantissaContexts)
{
    GrowBuffer b;
    b.PutFloat32(-1.5f, EncodeContext::VELOCITY_E);  // 0xBFC00000
    b.EndWrite();
    // The expected stream is the exponent 0x7F in VELOCITY_E, then 0xC0 (sign plus mantissa top
    // 0x40), then two zero bytes in VELOCITY_M, matching the split in WriteField.
    std::string expected = CodeOf(EncodeContext::VELOCITY_E, 0x7F) +
                           CodeOf(EncodeContext::VELOCITY_M, 0xC0) +
                           CodeOf(EncodeContext::VELOCITY_M, 0) + CodeOf(EncodeContext::VELOCITY_M, 0);
    EXPECT_EQ(BitsOf(b), expected);
}

// Bit layout: MSB first, a partly used last byte counted in the length.
TEST_F(EncodeTest, EndWriteCountsPartialLastByte)
{
    // Example: "110000001" is 9 bits, so it takes 2 bytes, has 1 bit in the last byte, and its
    // first byte is 0xC0. Eight bits give lastBits 0.
    struct Case {
        const char* bits;
        int length, lastBits;
        uint8_t first;
    } cases[] = {
        {"", 0, 0, 0},          {"1", 1, 1, 0x80},   {"0001", 1, 4, 0x10},
        {"10000001", 1, 0, 0x81}, {"110000001", 2, 1, 0xC0},
    };
    for (const Case& c : cases) {
        GrowBuffer b;
        WriteBits(b, c.bits);
        EXPECT_EQ(b.EndWrite(), c.length) << c.bits;
        EXPECT_EQ(b.GetLength(), c.length);
        EXPECT_EQ(b.GetLastBits(), c.lastBits);
        // EndWrite leaves the byte position at 0 whatever was written.
        EXPECT_EQ(b.GetBytePosition(), 0);
        EXPECT_EQ(b.GetBitLength(), static_cast<int>(strlen(c.bits)));
        if (c.length > 0) {
            EXPECT_EQ(b.GetData()[0], c.first);
        }
    }
    // Byte 0 in NONE is the one-bit code word "0".
    GrowBuffer b;
    b.PutUInt8(0, EncodeContext::NONE);
    b.PutBool(1);
    b.EndWrite();
    // One code bit and one raw bit fit in a single byte.
    EXPECT_EQ(BitsOf(b), "01");
}

// All three bits share one byte, yet IsEOF already holds after three reads, not after the five
// padding bits.
TEST_F(EncodeTest, IsEofCountsOnlyUsedBits)
{
    GrowBuffer b;
    WriteBits(b, "101");
    b.EndWrite();
    b.BeginRead();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(b.IsEOF()) << i;
        b.GetBool();
    }
    EXPECT_EQ(b.GetReadPosition(), 3);
    EXPECT_TRUE(b.IsEOF());
}

TEST_F(EncodeTest, GetBoolAtEndReturnsZeroAndStays)
{
    GrowBuffer b;
    WriteBits(b, "11111111");
    b.EndWrite();
    b.BeginRead();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(b.GetBool(), 1);
    // A read past the end returns 0 and leaves the position where it was, however often it is
    // repeated.
    int pos = b.GetReadPosition();
    EXPECT_EQ(b.GetBool(), 0);
    EXPECT_EQ(b.GetBool(), 0);
    EXPECT_EQ(b.GetReadPosition(), pos);
}

TEST_F(EncodeTest, ReadsPastTheEndKeepDecodedBytesAndZeroTheRest)
{
    // Two whole bytes of a 32-bit value, then the data ends (8-bit codes, so
    // the cut falls on a byte boundary).
    GrowBuffer full;
    // The value is written low byte first, so the first two bytes hold the codes of 0xD4 and 0xC3.
    // The cut read gives 0xC3D4, with the missing high bytes as zero.
    full.PutUInt32(0xA1B2C3D4, EncodeContext::DIRECTION);
    full.EndWrite();
    EncodeBuffer cut;
    cut.SetData(full.GetData(), 2);
    cut.BeginRead();
    EXPECT_EQ(cut.GetUInt32(EncodeContext::DIRECTION), 0xC3D4u);
    EXPECT_EQ(cut.GetBytePosition(), 2);
    EXPECT_TRUE(cut.IsEOF());
    // Once at the end, further reads give 0 without moving.
    EXPECT_EQ(cut.GetUInt16(EncodeContext::DIRECTION), 0);
    EXPECT_EQ(cut.GetBytePosition(), 2);

    // A float cut inside reads as 0.0.
    GrowBuffer f;
    f.PutFloat32(123.0f, EncodeContext::FLOAT1_E);
    f.EndWrite();
    EncodeBuffer part;
    // Dropping the last byte cuts the float's lowest mantissa byte. The whole value then reads as
    // 0.0, unlike the cut integer, which kept its decoded bytes.
    part.SetData(f.GetData(), f.GetLength() - 1);
    part.BeginRead();
    EXPECT_EQ(Bits(part.GetFloat32(EncodeContext::FLOAT1_E)), 0u);
    EXPECT_EQ(part.GetBytePosition(), part.GetLength());

    // An empty buffer reads zeros everywhere.
    EncodeBuffer empty;
    // A real pointer with length 0: the buffer holds no bytes at all.
    uint8_t none = 0;
    empty.SetData(&none, 0);
    empty.BeginRead();
    EXPECT_EQ(empty.GetUInt32(EncodeContext::NONE), 0u);
    EXPECT_EQ(empty.GetBool(), 0);
    EXPECT_TRUE(empty.IsEOF());
}

// Decoding looks at whole bytes: the zero tail of the last byte still decodes
// (byte 0 is the code "0" in NONE) although IsEOF already holds.
TEST_F(EncodeTest, TailBitsOfTheLastByteStillDecode)
{
    // One bit is written; the 7 zero padding bits still decode as byte 0 in NONE, so the position
    // moves to bit 2, past the bit length of 1.
    GrowBuffer b;
    b.PutBool(1);
    b.EndWrite();
    b.BeginRead();
    EXPECT_EQ(b.GetBool(), 1);
    EXPECT_TRUE(b.IsEOF());
    EXPECT_EQ(b.GetUInt8(EncodeContext::NONE), 0);
    EXPECT_EQ(b.GetReadPosition(), 2);
}

TEST_F(EncodeTest, StringsRoundTrip)
{
    // UTF-8 bytes, 0x01 and 0xFF, with no NUL, so the whole string survives the round trip.
    std::string high = "caf\xc3\xa9 \x01\xff";
    GrowBuffer b;
    b.PutString("hello world", EncodeContext::ASCII);
    b.PutString("", EncodeContext::ASCII);
    // A null pointer is written as the text "(null)", and reads back as 6 characters.
    b.PutString(nullptr, EncodeContext::ASCII);
    b.PutString(high.c_str(), EncodeContext::NONE);
    b.PutUInt8(42, EncodeContext::NONE);
    b.EndWrite();
    b.BeginRead();
    char buf[32];
    EXPECT_EQ(b.GetString(buf, sizeof buf, EncodeContext::ASCII), 11);
    EXPECT_STREQ(buf, "hello world");
    EXPECT_EQ(b.GetString(buf, sizeof buf, EncodeContext::ASCII), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(b.GetString(buf, sizeof buf, EncodeContext::ASCII), 6);
    EXPECT_STREQ(buf, "(null)");
    // GetNewString returns memory the caller must free with NQFree.
    char* s = b.GetNewString(EncodeContext::NONE);
    EXPECT_EQ(std::string(s), high);
    NQFree(s);
    // The byte after the strings still lines up, so every string reader used up exactly its own
    // bits.
    EXPECT_EQ(b.GetUInt8(EncodeContext::NONE), 42);
}

TEST_F(EncodeTest, LongStringIsCutToTheBufferAndTheNextFieldFollows)
{
    GrowBuffer b;
    b.PutString("abcdefghij", EncodeContext::ASCII);
    b.PutUInt16(0xBEEF, EncodeContext::SCORE);
    b.EndWrite();
    b.BeginRead();
    // Five bytes hold 4 characters and the terminator. The return value is the full length, 10,
    // not the copied count, and the rest is still used up, so the next field lines up.
    char buf[5];
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(b.GetString(buf, sizeof buf, EncodeContext::ASCII), 10);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(b.GetUInt16(EncodeContext::SCORE), 0xBEEF);
}

TEST_F(EncodeTest, StringReadAtOrBeyondTheEnd)
{
    GrowBuffer b;
    b.PutString("abcdef", EncodeContext::ASCII);
    b.EndWrite();
    // Cut the data inside the string: the characters so far, terminated.
    EncodeBuffer part;
    // Two bytes keep only the first few string codes; the ASCII code lengths are not fixed here,
    // so the test only requires a prefix shorter than 6.
    part.SetData(b.GetData(), 2);
    part.BeginRead();
    char buf[16];
    int n = part.GetString(buf, sizeof buf, EncodeContext::ASCII);
    EXPECT_EQ(static_cast<int>(strlen(buf)), n);
    EXPECT_LT(n, 6);
    EXPECT_EQ(std::string("abcdef", n), buf);
    // At the end: empty string, 0.
    memset(buf, 'x', sizeof buf);
    // At the end, the reader gives an empty, terminated string and 0.
    EXPECT_EQ(part.GetString(buf, sizeof buf, EncodeContext::ASCII), 0);
    EXPECT_STREQ(buf, "");
    char* s = part.GetNewString(EncodeContext::ASCII);
    EXPECT_STREQ(s, "");
    NQFree(s);
}

// Each lead of 0 to 7 bits starts the packet count and raw bits at a different bit offset; lengths
// run from 0 to 40 bits.
TEST_F(EncodeTest, PacketsOfEverySmallLengthAtEveryBitOffset)
{
    std::mt19937 rng(7);
    for (int offset = 0; offset < 8; ++offset) {
        for (int n = 0; n <= 40; ++n) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " bits " << n);
            std::string inner = RandomBits(rng, n);
            GrowBuffer p;
            WriteBits(p, inner);
            p.EndWrite();
            GrowBuffer b;
            std::string lead(offset, '1');
            WriteBits(b, lead);
            b.PutPacket(p, EncodeContext::STATESIZE);
            b.PutUInt8(0x5A, EncodeContext::NONE);
            b.EndWrite();
            EXPECT_EQ(BitsOf(b), lead + BytesCode(EncodeContext::STATESIZE, n, 2) + inner +
                                     CodeOf(EncodeContext::NONE, 0x5A));

            // Three packet readers go over the same stream; BeginRead rewinds it each time, and
            // the lead bits are skipped by hand.
            for (int reader = 0; reader < 3; ++reader) {
                b.BeginRead();
                for (int i = 0; i < offset; ++i)
                    b.GetBool();
                // The growing destination starts small, at 4; the fixed one holds 16 bytes, more
                // than the 5 that 40 bits need.
                GrowBuffer into(4);
                BufferedEncodeBuffer fixed(16);
                EncodeBuffer* got = nullptr;
                PacketHandle h;
                if (reader == 0) {
                    h = b.GetPacketHandle(EncodeContext::STATESIZE);
                    ASSERT_TRUE(h);
                    // A fresh handle has a count of 1: the reader keeps no reference of its own.
                    EXPECT_EQ(h.RefCount(), 1);
                    got = h.Get();
                } else if (reader == 1) {
                    // GetPacket and GetPacketInto return 1 when the packet was copied.
                    ASSERT_EQ(b.GetPacket(into, EncodeContext::STATESIZE), 1);
                    got = &into;
                } else {
                    ASSERT_EQ(b.GetPacketInto(fixed, EncodeContext::STATESIZE), 1);
                    got = &fixed;
                }
                // The packet length is rounded up like EndWrite: 13 bits give 2 bytes, with 5 last
                // bits.
                EXPECT_EQ(got->GetLength(), (n + 7) / 8);
                EXPECT_EQ(got->GetLastBits(), n % 8);
                EXPECT_EQ(BitsOf(*got), inner);
                // After each reader, the following field must still decode, so each packet reader
                // stops right after the raw bits.
                EXPECT_EQ(b.GetUInt8(EncodeContext::NONE), 0x5A) << "reader " << reader;
                EXPECT_TRUE(b.IsEOF());
            }
        }
    }
}

TEST_F(EncodeTest, EmptyPacketReadsBackEmptyAndNextFieldFollows)
{
    // PutEmptyPacket and PutPacket of a zero-bit buffer both write just a 2-byte count of 0, with
    // no raw bits.
    GrowBuffer zero;
    zero.EndWrite();
    GrowBuffer b;
    b.PutEmptyPacket(EncodeContext::GESIZE);
    b.PutPacket(zero, EncodeContext::GESIZE);
    b.PutUInt32(77, EncodeContext::OID);
    b.EndWrite();
    EXPECT_EQ(BitsOf(b), BytesCode(EncodeContext::GESIZE, 0, 2) + BytesCode(EncodeContext::GESIZE, 0, 2) +
                             BytesCode(EncodeContext::OID, 77, 4));
    b.BeginRead();
    for (int i = 0; i < 2; ++i) {
        PacketHandle h = b.GetPacketHandle(EncodeContext::GESIZE);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->GetLength(), 0);
        EXPECT_EQ(h->GetBitLength(), 0);
    }
    EXPECT_EQ(b.GetUInt32(EncodeContext::OID), 77u);
}

TEST_F(EncodeTest, LargePacketsAreWrittenWholeUpTo65535Bits)
{
    std::mt19937 rng(99);
    // The count is 16 bits, so 65535 bits fit whole; 65536 and 70000 bits print a warning and only
    // their first 65535 bits are written.
    for (int n : {65535, 65536, 70000}) {
        SCOPED_TRACE(n);
        std::string inner = RandomBits(rng, n);
        GrowBuffer p;
        WriteBits(p, inner);
        p.EndWrite();
        GrowBuffer b;
        // A lead bit puts the packet off a byte boundary.
        b.PutBool(1);
        testing::internal::CaptureStdout();
        b.PutPacket(p, EncodeContext::SRSIZE);
        std::string out = testing::internal::GetCapturedStdout();
        b.PutUInt8(9, EncodeContext::NONE);
        b.EndWrite();
        if (n < 65536)
            EXPECT_EQ(out, "");
        else
            EXPECT_EQ(out, "Warning!  Truncating " + std::to_string(n) + "-bit packet to 65535 bits!\n");
        b.BeginRead();
        EXPECT_EQ(b.GetBool(), 1);
        PacketHandle h = b.GetPacketHandle(EncodeContext::SRSIZE);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->GetBitLength(), 65535);
        EXPECT_EQ(BitsOf(*h), inner.substr(0, 65535));
        EXPECT_EQ(b.GetUInt8(EncodeContext::NONE), 9);
        EXPECT_TRUE(b.IsEOF());
    }
}

TEST_F(EncodeTest, PacketIntoTooSmallBufferIsLeftUnread)
{
    GrowBuffer p;
    WriteBits(p, std::string(20, '1'));
    p.EndWrite();
    GrowBuffer b;
    b.PutPacket(p, EncodeContext::SNSIZE);
    b.EndWrite();
    b.BeginRead();
    // Two bytes are fewer than the 3 that 20 bits need, so the call returns 0 and the destination
    // stays empty.
    BufferedEncodeBuffer fixed(2);
    EXPECT_EQ(b.GetPacketInto(fixed, EncodeContext::SNSIZE), 0);
    EXPECT_EQ(fixed.GetLength(), 0);
    EXPECT_EQ(fixed.GetLastBits(), 0);
    // The position stays just after the count: the raw bits are next.
    EXPECT_EQ(b.GetReadPosition(), static_cast<int>(BytesCode(EncodeContext::SNSIZE, 20, 2).size()));
    // The packet's raw bits can still be read one at a time as bools, and they fill the stream
    // exactly.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(b.GetBool(), 1);
    EXPECT_TRUE(b.IsEOF());
}

// A packet whose count claims more than the data holds is dropped with a
// line; GetPacketHandle ends the reader, GetPacket leaves it after the count.
TEST_F(EncodeTest, OversizedPacketCountIsRejected)
{
    GrowBuffer b;
    // 800 bits means 100 bytes claimed, while only 24 raw bits (3 bytes) follow.
    b.PutUInt16(800, EncodeContext::STATESIZE);  // 100 bytes claimed
    WriteBits(b, std::string(24, '1'));
    b.EndWrite();
    const int len = b.GetLength();
    const int countBits = static_cast<int>(BytesCode(EncodeContext::STATESIZE, 800, 2).size());
    // The bytes left after the count, which divides the count's bit length by 8 and rounds down;
    // the message gives this as left/total.
    const int left = len - countBits / 8;
    const std::string message = "encbuf: tried to get a 100-byte packet from a " + std::to_string(left) +
                                "/" + std::to_string(len) + "-byte buffer!\n";

    b.BeginRead();
    testing::internal::CaptureStdout();
    PacketHandle h = b.GetPacketHandle(EncodeContext::STATESIZE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), message);
    EXPECT_FALSE(h);
    // A failed GetPacketHandle moves the reader to the last byte and clears the last-bits count,
    // so IsEOF holds.
    EXPECT_EQ(b.GetBytePosition(), len);
    EXPECT_EQ(b.GetLastBits(), 0);
    EXPECT_TRUE(b.IsEOF());

    // The same bytes are set again before the next read, because the failed handle read changed
    // the buffer's state.
    b.SetData(b.GetData(), len);
    b.BeginRead();
    GrowBuffer dst;
    BufferedEncodeBuffer fixed(200);
    testing::internal::CaptureStdout();
    // GetPacket fails without moving past the count, unlike GetPacketHandle.
    EXPECT_EQ(b.GetPacket(dst, EncodeContext::STATESIZE), 0);
    EXPECT_EQ(b.GetReadPosition(), countBits);
    b.BeginRead();
    EXPECT_EQ(b.GetPacketInto(fixed, EncodeContext::STATESIZE), 0);
    // Each failing call prints the same line once.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), message + message);
    EXPECT_EQ(b.GetReadPosition(), countBits);
}

// Random bytes through every reader: results are whatever they decode to, but
// the reader never leaves the data and the packet readers only hand out
// packets that fit.
TEST_F(EncodeTest, GarbageStreamsNeverLeaveTheData)
{
    // Each of 400 rounds uses 0 to 47 random bytes. Stdout is captured for the whole loop to
    // swallow the messages that bad packets print.
    std::mt19937 rng(2024);
    testing::internal::CaptureStdout();
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes(rng() % 48);
        for (uint8_t& v : bytes)
            v = static_cast<uint8_t>(rng());
        EncodeBuffer b;
        b.SetData(bytes.data(), static_cast<int>(bytes.size()));
        b.BeginRead();
        for (int op = 0; op < 24; ++op) {
            int ctx = static_cast<int>(rng() % EncodeContext::kTableCount);
            char text[6];
            switch (rng() % 9) {
            case 0: b.GetUInt32(ctx); break;
            case 1: b.GetBool(); break;
            // ctx % 30 keeps float reads in contexts where ctx + 1 also exists.
            case 2: b.GetFloat32(ctx % 30); break;
            case 3: b.GetString(text, sizeof text, ctx); break;
            case 4: NQFree(b.GetNewString(ctx)); break;
            case 5: {
                PacketHandle h = b.GetPacketHandle(ctx);
                if (h) {
                    // No packet handed out may be longer than all the input.
                    EXPECT_LE(h->GetLength(), static_cast<int>(bytes.size()));
                }
                break;
            }
            case 6: {
                // Capacities run from 0 to 7, zero included.
                BufferedEncodeBuffer dst(static_cast<int>(rng() % 8));
                b.GetPacketInto(dst, ctx);
                EXPECT_LE(dst.GetLength(), dst.GetCapacity());
                break;
            }
            case 7: {
                float x, y, z, w;
                // The quantised readers take random data with fixed parameters; only the position
                // check below applies to them.
                b.GetUnitQuatQ4f(ctx, 7, &x, &y, &z, &w);
                b.GetVectorQ3f(ctx % 30, EncodeContext::DIRECTION, 8, 8, &x, &y, &z);
                break;
            }
            default: {
                GrowBuffer dst;
                b.GetPacket(dst, ctx);
                break;
            }
            }
            // Whatever the bytes decode to, the byte position must stay between 0 and the data
            // size after every operation.
            ASSERT_GE(b.GetBytePosition(), 0);
            ASSERT_LE(b.GetBytePosition(), static_cast<int>(bytes.size()));
        }
    }
    // Ends the capture and throws the text away.
    testing::internal::GetCapturedStdout();
}

TEST_F(EncodeTest, PacketReadAtTheEndIsRejected)
{
    GrowBuffer b;
    b.PutUInt8(1, EncodeContext::NONE);
    b.PutUInt8(1, EncodeContext::NONE);
    b.EndWrite();
    b.BeginRead();
    b.GetUInt8(EncodeContext::NONE);
    b.GetUInt8(EncodeContext::NONE);
    // Raw reads use up the padding bits until the byte position reaches the length, so the packet
    // readers start at the true end.
    while (b.GetBytePosition() < b.GetLength())
        b.GetBool();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(b.GetPacketHandle(EncodeContext::GESIZE));
    GrowBuffer dst;
    EXPECT_EQ(b.GetPacket(dst, EncodeContext::GESIZE), 0);
    // The line reports the position and the length, which are equal here; each of the two readers
    // prints it once.
    std::string line = "encbuf: m_ptr=m_len=" + std::to_string(b.GetLength()) + " - tried to read a packet\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line + line);
}

TEST_F(EncodeTest, GetPacketGrowsItsDestination)
{
    GrowBuffer p;
    // 301 bits take 38 bytes, so a destination that starts at 4 bytes has to grow.
    WriteBits(p, std::string(300, '0') + "1");
    p.EndWrite();
    GrowBuffer b;
    b.PutPacket(p, EncodeContext::GESIZE);
    b.EndWrite();
    b.BeginRead();
    GrowBuffer dst(4);
    ASSERT_EQ(b.GetPacket(dst, EncodeContext::GESIZE), 1);
    EXPECT_GE(dst.GetCapacity(), 38 + 2);
    // The grows counter shows that the destination was enlarged at least once.
    EXPECT_GT(dst.grows, 0);
    EXPECT_EQ(BitsOf(dst), std::string(300, '0') + "1");
}

TEST_F(EncodeTest, ConcatenateCopiesAnyBitRange)
{
    std::mt19937 rng(5);
    std::string srcBits = RandomBits(rng, 77);
    GrowBuffer src;
    WriteBits(src, srcBits);
    src.EndWrite();
    struct Case {
        int lead, start, count;
    } cases[] = {{0, 0, 0}, {3, 0, 0}, {0, 5, 9}, {7, 13, 64}, {1, 70, 7}, {4, 0, 8}, {5, 8, 1}, {2, 76, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lead << " " << c.start << " " << c.count);
        GrowBuffer b(2);
        std::string lead(c.lead, '1');
        WriteBits(b, lead);
        b.Concatenate(src, c.start, c.count);
        b.PutBool(1);
        b.EndWrite();
        std::string slice = (c.start == 0 && c.count == 0) ? srcBits : srcBits.substr(c.start, c.count);
        EXPECT_EQ(BitsOf(b), lead + slice + "1");
    }
}

TEST_F(EncodeTest, ConcatenateBeyondTheSourceReadsZeros)
{
    GrowBuffer src;
    WriteBits(src, "1111");
    src.EndWrite();
    GrowBuffer b;
    b.Concatenate(src, 2, 12);
    b.EndWrite();
    // Start 2, count 12 of a 4-bit source: bits 2 and 3 give "11", and the 10 bits beyond the
    // source read as zeros.
    EXPECT_EQ(BitsOf(b), "110000000000");
    GrowBuffer c;
    // A negative start or count writes nothing, so EndWrite gives 0.
    c.Concatenate(src, -1, 4);
    c.Concatenate(src, 0, -3);
    EXPECT_EQ(c.EndWrite(), 0);
}

TEST_F(EncodeTest, CopyTakesBytesLengthAndLastBits)
{
    GrowBuffer src;
    WriteBits(src, std::string(85, '1'));
    src.EndWrite();
    GrowBuffer dst(4);
    // Copy enlarges the 4-byte destination. 85 bits take 11 bytes, with 85 − 80 = 5 bits in the
    // last byte.
    dst.Copy(src);
    EXPECT_GT(dst.GetCapacity(), src.GetLength());
    EXPECT_EQ(dst.GetLength(), 11);
    EXPECT_EQ(dst.GetLastBits(), 5);
    EXPECT_EQ(BitsOf(dst), std::string(85, '1'));
}

TEST_F(EncodeTest, WritesIntoCallerMemoryWithSlack)
{
    uint8_t mem[16];
    memset(mem, 0xEE, sizeof mem);
    EncodeBuffer b;
    // Given caller memory, GetLength reports the whole 16 bytes before writing; BeginWrite then
    // starts writing at byte 0.
    b.SetData(mem, sizeof mem);
    EXPECT_EQ(b.GetLength(), 16);
    b.BeginWrite();
    b.PutUInt32(0xFFFFFFFF, EncodeContext::DIRECTION);  // 4 x 8 bits
    b.PutUInt32(0x01020304, EncodeContext::DIRECTION);
    // Two 32-bit values at 8 bits per byte give 8 bytes, half the memory; the rest is spare room.
    EXPECT_EQ(b.EndWrite(), 8);
    b.BeginRead();
    EXPECT_EQ(b.GetUInt32(EncodeContext::DIRECTION), 0xFFFFFFFFu);
    EXPECT_EQ(b.GetUInt32(EncodeContext::DIRECTION), 0x01020304u);
}

TEST_F(EncodeTest, PacketHandlesCountReferences)
{
    // A new handle reports its requested size as both capacity and length, with position and last
    // bits at 0.
    PacketHandle a = NewPacketHandle(12);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetCapacity(), 12);
    EXPECT_EQ(a->GetLength(), 12);
    EXPECT_EQ(a->GetLastBits(), 0);
    EXPECT_EQ(a->GetBytePosition(), 0);
    {
        PacketHandle b = a;
        EXPECT_EQ(a.RefCount(), 2);
        // Moving empties the source and leaves the count unchanged.
        PacketHandle c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(c.RefCount(), 2);
        // Self-assignment keeps the count at 2.
        c = c;
        EXPECT_EQ(c.RefCount(), 2);
    }
    // Leaving the block releases the copy, so the count drops back to 1.
    EXPECT_EQ(a.RefCount(), 1);
    a.Reset();
    EXPECT_FALSE(a);
    EXPECT_EQ(a.Get(), nullptr);
    // Many handles at once take more than one 4 KB chunk of records.
    std::vector<PacketHandle> many;
    for (int i = 0; i < 600; ++i)
        many.push_back(NewPacketHandle(i % 5));
    for (int i = 0; i < 600; ++i)
        EXPECT_EQ(many[i]->GetCapacity(), i % 5);
}

TEST_F(EncodeTest, CountersSeeEveryCodedByte)
{
    GrowBuffer b;
    // Each coded byte is counted when written: the two 0x03 bytes give 2, and "ab" counts 'a', 'b'
    // and the terminator 0.
    b.PutUInt16(0x0303, EncodeContext::EVENT);
    b.PutString("ab", EncodeContext::ASCII);
    EXPECT_EQ(EncodeBuffer::GetFrequency(EncodeContext::EVENT, 3), 2);
    EXPECT_EQ(EncodeBuffer::GetFrequency(EncodeContext::ASCII, 'a'), 1);
    EXPECT_EQ(EncodeBuffer::GetFrequency(EncodeContext::ASCII, 0), 1);
    b.EndWrite();
    b.BeginRead();
    // Reads count too: one more 0x03 makes 3.
    b.GetUInt8(EncodeContext::EVENT);
    EXPECT_EQ(EncodeBuffer::GetFrequency(EncodeContext::EVENT, 3), 3);
    b.GetUInt8(EncodeContext::EVENT);
    // GetNewString decodes the string twice.
    char* s = b.GetNewString(EncodeContext::ASCII);
    NQFree(s);
    // 'b' counts once at write and twice in GetNewString, giving 3.
    EXPECT_EQ(EncodeBuffer::GetFrequency(EncodeContext::ASCII, 'b'), 3);

    // Clearing the tables with kTableCount resets the counters; later writes still code but are
    // not counted.
    EncodeBuffer::FreeHuffmanTables(EncodeContext::kTableCount);
    b.PutUInt8(3, EncodeContext::EVENT);  // still codes, uncounted
    EXPECT_EQ(EncodeBuffer::GetFrequency(EncodeContext::EVENT, 3), 0);
}

TEST_F(EncodeTest, DumpFrequenciesWritesNonZeroGroups)
{
    GrowBuffer b;
    b.PutUInt8(0x09, EncodeContext::NONE);
    b.PutUInt8(0x09, EncodeContext::NONE);
    b.PutUInt8(0xFF, EncodeContext::EVENT);
    std::string path = testing::TempDir() + "encbuf_freq_" + std::to_string(getpid()) + ".txt";
    // Dumps the first 3 tables and returns 0.
    EXPECT_EQ(EncodeBuffer::DumpFrequencies(3, path.c_str()), 0);
    // Each table prints its number and name, then only the groups of eight byte values that have a
    // non-zero count, as hex value and count padded to four; a table with no counts prints just
    // its header and the blank lines.
    std::string expected =
        "frequency table 0 (NONE):\n"
        "08:   0|09:   2|0a:   0|0b:   0|0c:   0|0d:   0|0e:   0|0f:   0\n"
        "\n\n"
        "frequency table 1 (EVENT):\n"
        "f8:   0|f9:   0|fa:   0|fb:   0|fc:   0|fd:   0|fe:   0|ff:   1\n"
        "\n\n"
        "frequency table 2 (GETYPE):\n"
        "\n\n";
    EXPECT_EQ(ReadFileText(path), expected);
    remove(path.c_str());
    // A path that cannot be opened still returns 0.
    EXPECT_EQ(EncodeBuffer::DumpFrequencies(3, "/nonexistent-dir/x/freq.txt"), 0);
}

TEST_F(EncodeTest, ContextWithoutTableIsRefused)
{
    GrowBuffer b;
    testing::internal::CaptureStdout();
    // MISC (31) and -1 have no table, so nothing is written, a line is printed, and EndWrite gives
    // 0.
    b.PutUInt8(1, EncodeContext::MISC);
    b.PutUInt8(1, -1);
    EXPECT_EQ(b.EndWrite(), 0);
    b.PutUInt8(0, EncodeContext::NONE);
    b.EndWrite();
    b.BeginRead();
    // A read in context 40 returns 0 without moving the position.
    EXPECT_EQ(b.GetUInt8(40), 0);
    EXPECT_EQ(b.GetReadPosition(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "encbuf: no code table for context 31\n"
              "encbuf: no code table for context -1\n"
              "encbuf: no code table for context 40\n");
    EXPECT_EQ(EncodeContext::Name(EncodeContext::MISC), std::string("MISC"));
    // A number with no name gives "?".
    EXPECT_EQ(EncodeContext::Name(32), std::string("?"));
}

using EncodeDeathTest = EncodeTest;

// Writing past a fixed buffer is the fatal assertion of the buffer; the
// message goes to standard output, sent to stderr here for the death check.
TEST_F(EncodeDeathTest, FixedBufferOverflowIsFatal)
{
    // The threadsafe style runs the death statement in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Eight bytes of 8-bit codes exactly fill the 8-byte memory and are already fatal, while
    // WritesIntoCallerMemoryWithSlack wrote 8 bytes into 16.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            uint8_t mem[8];
            EncodeBuffer b;
            b.SetData(mem, sizeof mem);
            b.BeginWrite();
            for (int i = 0; i < 8; ++i)
                b.PutUInt8(0xAB, EncodeContext::DIRECTION);
        },
        "Assertion failed!\nnq/encode/encbuf:188\nExpression: 0");
    // Sixty bits need 8 bytes, more than the 6-byte fixed buffer holds.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            BufferedEncodeBuffer b(6);
            b.BeginWrite();
            for (int i = 0; i < 60; ++i)
                b.PutBool(1);
        },
        "nq/encode/encbuf:188");
    // A buffer with no memory set dies at BeginWrite alone.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            EncodeBuffer b;
            b.BeginWrite();
        },
        "nq/encode/encbuf:188");
}
