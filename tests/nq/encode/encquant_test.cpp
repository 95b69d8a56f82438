/*
 * Tests the quantised float, unit vector, vector and unit quaternion coders of EncodeBuffer
 * against the free Quantize* functions. Each round-trip test writes values into a GrowBuffer with
 * the Put*Q calls, which also hand back the value a reader will rebuild. It then ends the write,
 * rewinds with BeginRead and reads the values back in the same order. Writer output, reader result
 * and quantizer must match bit for bit. Byte counts come from the frequency counters that the
 * fixture installs fresh. Other tests pin the bit layout, degenerate inputs, missing sign bits,
 * absent output pointers and clamping of bit counts.
 */
#include "nq/encode/encquant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "encode_test_util.h"

namespace {

// Fixed edge cases are signed zeros, an all-ones mantissa (0x3FFFFFFF), the smallest denormal
// (0x00000001), a value near the float maximum and both infinities. The rest are 200 random bit
// patterns from a fixed seed, so every run sees the same inputs.
std::vector<float> SampleFloats()
{
    std::vector<float> v = {0.0f,       -0.0f,      1.0f,        -1.0f,     1.3f,       -1.3f,
                            0.5f,       1e-30f,     3.4e38f,     123.456f,  -9876.5f,   FromBits(0x3FFFFFFF),
                            FromBits(0x3F800001), FromBits(0x00000001), INFINITY, -INFINITY};
    std::mt19937 rng(17);
    for (int i = 0; i < 200; ++i) {
        uint32_t b = static_cast<uint32_t>(rng());
        // An exponent of 0xFF is infinity or NaN; clearing bit 30 turns it into 0x7F, so such a
        // pattern becomes a finite value of magnitude in [1, 2).
        if (((b >> 23) & 0xFF) == 0xFF)
            b &= 0xBFFFFFFF;  // keep NaNs out of the random part
        v.push_back(FromBits(b));
    }
    return v;
}

// Independent normal coordinates give a direction spread evenly over the sphere; lengths under
// 1e-3 are redrawn so the division stays well away from zero.
GVector RandomUnit(std::mt19937& rng)
{
    std::normal_distribution<float> n(0.0f, 1.0f);
    for (;;) {
        GVector v = {n(rng), n(rng), n(rng)};
        float len = Length(v);
        if (len > 1e-3f)
            return v * (1.0f / len);
    }
}

Quaternion RandomQuat(std::mt19937& rng)
{
    std::normal_distribution<float> n(0.0f, 1.0f);
    Quaternion q = {n(rng), n(rng), n(rng), n(rng)};
    float len = std::sqrt(QuatDot(q, q));
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

// Number of coded bytes written in ctx and ctx + 1 since the counters were
// installed.
int CodedBytes(int ctx)
{
    int n = 0;
    for (int c = ctx; c <= ctx + 1; ++c)
        for (int s = 0; s < 256; ++s)
            n += EncodeBuffer::GetFrequency(c, s);
    return n;
}

}  // namespace

// Writer output, reader result and QuantizeFloat agree bit for bit for every
// bit count, signed and unsigned.
TEST_F(EncodeTest, QuantisedFloatWriterReaderAndQuantizerAgree)
{
    std::vector<float> values = SampleFloats();
    for (bool isSigned : {true, false}) {
        // The top counts are full precision: 24 signed is the sign plus 23 mantissa bits, and 23
        // unsigned is all 23 mantissa bits.
        for (int n = 1; n <= (isSigned ? 24 : 23); ++n) {
            GrowBuffer b;
            std::vector<float> outs;
            for (float x : values) {
                // The sentinel would survive if PutFloatQ did not write its output, and then it
                // could not match the value read back.
                float out = -7.0f;
                EXPECT_EQ(b.PutFloatQ(x, EncodeContext::FLOAT1_E, n, isSigned, &out), 1);
                outs.push_back(out);
            }
            b.EndWrite();
            // The stream is sequential, so values must be read in exactly the order they were
            // written.
            b.BeginRead();
            for (size_t i = 0; i < values.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "n " << n << " signed " << isSigned << " x "
                                                << std::hex << Bits(values[i]));
                float got = b.GetFloatQ(EncodeContext::FLOAT1_E, n, isSigned);
                EXPECT_EQ(Bits(got), Bits(outs[i]));
                EXPECT_EQ(Bits(got), Bits(QuantizeFloat(values[i], n, isSigned)));
            }
            // For each count n, the reader must consume exactly the bits the writer produced, no
            // more and no fewer.
            EXPECT_TRUE(b.IsEOF());
        }
    }
}

TEST_F(EncodeTest, QuantisedFloatValues)
{
    struct Case {
        float x;
        int n;
        bool isSigned;
        uint32_t expected;
    } cases[] = {
        {1.3f, 8, true, 0x3FA60000},    // 1.296875: sign + 7 mantissa bits
        {-1.3f, 8, true, 0xBFA60000},
        {1.3f, 8, false, 0x3FA68000},   // 1.30078125: 8 mantissa bits
        {-1.3f, 8, false, 0x3FA68000},  // the sign is not sent
        {1.3f, 24, true, 0x3FA66666},   // full width is exact
        {-1.3f, 23, false, 0x3FA66666},
        {1.25f, 2, true, 0x3FC00000},   // halfway between 1 and 1.5 rounds up
        // A mantissa within half a step of 2^23 rounds down: the exponent byte
        // is sent unchanged, so rounding up would change sign or halve.
        {FromBits(0x3FFFFFFF), 8, true, 0x3FFF0000},
        {FromBits(0x3FFFFFFF), 8, false, 0x3FFF8000},
        {FromBits(0xBFFFFFFF), 1, true, 0xBF800000},
    };
    // Example: 1.3f has mantissa 0x266666. With 7 bits it keeps 0x26, and bit 15 is 0, so it
    // rounds down to 0x3FA60000. With 8 bits it keeps 0x4C, and bit 14 is 1, so it rounds up to
    // 0x4D, which is 0x3FA68000.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " n " << c.n << " signed " << c.isSigned);
        EXPECT_EQ(Bits(QuantizeFloat(c.x, c.n, c.isSigned)), c.expected);
    }
    // Relative error of at most one step of n bits.
    for (float x : SampleFloats()) {
        // Only finite, non-zero values of normal size are checked against the relative bound.
        if (!std::isfinite(x) || x == 0.0f || std::fabs(x) < 1e-37f)
            continue;
        for (int n = 2; n <= 23; ++n) {
            float q = QuantizeFloat(x, n, false);
            // The sign is dropped in unsigned mode, so the error is measured against |x|. At n = 8
            // the bound is |x| / 128.
            EXPECT_LE(std::fabs(q - std::fabs(x)), std::fabs(x) * std::ldexp(1.0f, -n + 1)) << x << " " << n;
        }
    }
}

TEST_F(EncodeTest, QuantisedFloatByteCounts)
{
    struct Case {
        int n;
        bool isSigned;
        int bytes;
    } cases[] = {{1, true, 2},   {8, true, 2},   {9, true, 3},   {16, true, 3},  {17, true, 4},
                 {24, true, 4},  {8, false, 2},  {9, false, 3},  {17, false, 4}, {23, false, 4},
                 {0, true, 2},   {99, true, 4}};
    for (const Case& c : cases) {
        // The fixture installs the tables once per test, so they are reinstalled here to restart
        // the counters for each case.
        InstallHuffmanContextTables();
        GrowBuffer b;
        b.PutFloatQ(-3.75f, EncodeContext::POSITION_E, c.n, c.isSigned);
        EXPECT_EQ(CodedBytes(EncodeContext::POSITION_E), c.bytes) << c.n << " " << c.isSigned;
        b.EndWrite();
        b.BeginRead();
        // The reader must agree with QuantizeFloat even for the clamped counts 0 and 99.
        EXPECT_EQ(Bits(b.GetFloatQ(EncodeContext::POSITION_E, c.n, c.isSigned)),
                  Bits(QuantizeFloat(-3.75f, c.n, c.isSigned)));
        EXPECT_TRUE(b.IsEOF());
    }
}

TEST_F(EncodeTest, UnitVectorsAgreeAndStayClose)
{
    std::mt19937 rng(3);
    for (int n = 1; n <= 8; ++n) {
        std::vector<GVector> in, outs;
        GrowBuffer b;
        for (int i = 0; i < 300; ++i) {
            in.push_back(RandomUnit(rng));
            GVector o;
            EXPECT_EQ(b.PutUnitVectorQ(EncodeContext::DIRECTION, n, in.back().x, in.back().y, in.back().z,
                                       &o.x, &o.y, &o.z),
                      1);
            outs.push_back(o);
        }
        b.EndWrite();
        b.BeginRead();
        for (size_t i = 0; i < in.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "n " << n << " i " << i);
            GVector r;
            b.GetUnitVectorQ(EncodeContext::DIRECTION, n, &r.x, &r.y, &r.z);
            GVector q = QuantizeUnitVector(in[i].x, in[i].y, in[i].z, n);
            EXPECT_EQ(Bits(r.x), Bits(outs[i].x));
            EXPECT_EQ(Bits(r.y), Bits(outs[i].y));
            EXPECT_EQ(Bits(r.z), Bits(outs[i].z));
            EXPECT_EQ(Bits(q.x), Bits(r.x));
            EXPECT_EQ(Bits(q.y), Bits(r.y));
            EXPECT_EQ(Bits(q.z), Bits(r.z));
            EXPECT_NEAR(Length(r), 1.0f, 1e-5f);
            if (n == 8) {
                // At 8 bits the angle to the input must stay under about 1.8 degrees (cosine
                // 0.9995).
                EXPECT_GT(Dot(r, in[i]), 0.9995f);
            }
            // Same octant.
            EXPECT_GE(r.x * in[i].x, 0.0f);
            EXPECT_GE(r.y * in[i].y, 0.0f);
            EXPECT_GE(r.z * in[i].z, 0.0f);
        }
        EXPECT_TRUE(b.IsEOF());
    }
}

TEST_F(EncodeTest, UnitVectorLayoutAndAxes)
{
    // Two coded bytes in the context, then the sign bits of x, y, z.
    GrowBuffer b;
    b.PutUnitVectorQ(EncodeContext::DIRECTION, 8, -0.6f, 0.0f, -0.8f);
    b.EndWrite();
    // The asserted length means the codes for symbols 109 and 0 in DIRECTION take 16 bits
    // together, followed by 3 sign bits.
    EXPECT_EQ(b.GetBitLength(), 8 + 8 + 3);
    // A 1 marks a negative coordinate: x is -0.6 (1), y is 0 (0) and z is -0.8 (1).
    EXPECT_EQ(BitsOf(b, 16), "101");
    // u = 0.6 / 1.4 * 256 = 109.71, v = 0: c1 = trunc(u + v), c2 = trunc(2v).
    EXPECT_EQ(BitsOf(b).substr(0, 16), CodeOf(EncodeContext::DIRECTION, 109) + CodeOf(EncodeContext::DIRECTION, 0));

    struct Axis {
        float x, y, z;
    } axes[] = {{0, 0, 1}, {0, 0, -1}, {0, 0, 5}};
    for (const Axis& a : axes) {
        GVector q = QuantizeUnitVector(a.x, a.y, a.z, 8);
        EXPECT_EQ(q.x, 0.0f);
        EXPECT_EQ(q.y, 0.0f);
        EXPECT_EQ(q.z, a.z > 0 ? 1.0f : -1.0f);
    }
    // Degenerate input has no direction to send; it must not poison the
    // stream: codes 0 (the z axis).
    for (float bad : {0.0f, NAN, INFINITY}) {
        GVector q = QuantizeUnitVector(bad, bad, bad, 8);
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)) << bad;
        // Every degenerate input must come back as the ±z axis.
        EXPECT_NEAR(std::fabs(q.z), 1.0f, 1e-6f);
    }
}

TEST_F(EncodeTest, MissingSignBitsReadAsPositive)
{
    GrowBuffer b;
    b.PutUnitVectorQ(EncodeContext::DIRECTION, 8, -0.3f, -0.4f, -0.5f);
    b.EndWrite();
    EncodeBuffer cut;
    cut.SetData(b.GetData(), 2);  // the two code bytes, no sign bits
    cut.BeginRead();
    GVector r;
    // The sign bits lie past the end of the data, and they read as 0, so every coordinate comes
    // back positive.
    cut.GetUnitVectorQ(EncodeContext::DIRECTION, 8, &r.x, &r.y, &r.z);
    EXPECT_GT(r.x, 0.0f);
    EXPECT_GT(r.y, 0.0f);
    EXPECT_GT(r.z, 0.0f);
    GVector full = QuantizeUnitVector(-0.3f, -0.4f, -0.5f, 8);
    // Negating the magnitudes gives the full quantisation, so only the signs were lost.
    EXPECT_EQ(r.x, -full.x);
    EXPECT_EQ(r.z, -full.z);
}

TEST_F(EncodeTest, VectorsAgreeAndZeroCostsOnlyTheLength)
{
    GrowBuffer lenOnly;
    lenOnly.PutFloatQ(0.0f, EncodeContext::POSITION_E, 8, false);
    lenOnly.EndWrite();
    GrowBuffer zero;
    // The outputs start at 1 so that a real write of zeros can be seen.
    float ox = 1, oy = 1, oz = 1;
    zero.PutVectorQ3f(EncodeContext::POSITION_E, EncodeContext::DIRECTION, 8, 8, 0, 0, 0, &ox, &oy, &oz);
    zero.EndWrite();
    // A zero vector must cost exactly one unsigned 8-bit length in the first context, with nothing
    // written for its direction.
    EXPECT_EQ(BitsOf(zero), BitsOf(lenOnly));
    EXPECT_EQ(ox, 0.0f);
    EXPECT_EQ(oy, 0.0f);
    EXPECT_EQ(oz, 0.0f);
    zero.BeginRead();
    float x = 1, y = 1, z = 1;
    zero.GetVectorQ3f(EncodeContext::POSITION_E, EncodeContext::DIRECTION, 8, 8, &x, &y, &z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 0.0f);
    // The reader must also skip the direction for a zero length and stop right after the length.
    EXPECT_TRUE(zero.IsEOF());

    std::mt19937 rng(11);
    // Lengths range from 10^-3 to 10^6, which spreads the length exponent widely.
    std::uniform_real_distribution<float> scale(-3.0f, 6.0f);
    for (int nLen : {5, 8, 16}) {
        GrowBuffer b;
        std::vector<GVector> in, outs;
        for (int i = 0; i < 200; ++i) {
            in.push_back(RandomUnit(rng) * std::pow(10.0f, scale(rng)));
            GVector o;
            EXPECT_EQ(b.PutVectorQ3f(EncodeContext::VELOCITY_E, EncodeContext::DIRECTION, nLen, 8, in.back().x,
                                     in.back().y, in.back().z, &o.x, &o.y, &o.z),
                      1);
            outs.push_back(o);
        }
        b.EndWrite();
        b.BeginRead();
        for (size_t i = 0; i < in.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "nLen " << nLen << " i " << i);
            GVector r;
            b.GetVectorQ3f(EncodeContext::VELOCITY_E, EncodeContext::DIRECTION, nLen, 8, &r.x, &r.y, &r.z);
            GVector q = QuantizeVector(in[i].x, in[i].y, in[i].z, nLen, 8);
            EXPECT_EQ(Bits(r.x), Bits(outs[i].x));
            EXPECT_EQ(Bits(r.y), Bits(outs[i].y));
            EXPECT_EQ(Bits(r.z), Bits(outs[i].z));
            EXPECT_EQ(Bits(q.x), Bits(r.x));
            EXPECT_EQ(Bits(q.y), Bits(r.y));
            EXPECT_EQ(Bits(q.z), Bits(r.z));
            float len = Length(in[i]);
            // The tolerance is one step of nLen bits plus 1e-5 of the length for the direction's
            // own error. For nLen = 5 the step is 2^-4, or 6.25 %.
            EXPECT_NEAR(Length(r), len, len * std::ldexp(1.0f, -nLen + 1) + len * 1e-5f);
            // With an 8-bit direction, the cosine between input and result must exceed 0.999.
            EXPECT_GT(Dot(r, in[i]) / (Length(r) * len), 0.999f);
        }
        EXPECT_TRUE(b.IsEOF());
    }
}

TEST_F(EncodeTest, UnitQuaternionsAgreeAndStayClose)
{
    std::mt19937 rng(23);
    for (int n = 1; n <= 7; ++n) {
        GrowBuffer b;
        std::vector<Quaternion> in, outs;
        for (int i = 0; i < 300; ++i) {
            in.push_back(RandomQuat(rng));
            const Quaternion& q = in.back();
            Quaternion o;
            EXPECT_EQ(b.PutUnitQuatQ4f(EncodeContext::ORIENTATION, n, q.x, q.y, q.z, q.w, &o.x, &o.y, &o.z, &o.w),
                      1);
            outs.push_back(o);
        }
        b.EndWrite();
        b.BeginRead();
        for (size_t i = 0; i < in.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "n " << n << " i " << i);
            Quaternion r;
            b.GetUnitQuatQ4f(EncodeContext::ORIENTATION, n, &r.x, &r.y, &r.z, &r.w);
            Quaternion q = QuantizeUnitQuat(in[i].x, in[i].y, in[i].z, in[i].w, n);
            const float* rv = &r.x;
            const float* ov = &outs[i].x;
            const float* qv = &q.x;
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(Bits(rv[k]), Bits(ov[k]));
                EXPECT_EQ(Bits(rv[k]), Bits(qv[k]));
            }
            // Every rebuilt quaternion must be of unit length within 1e-5, whatever the bit count.
            EXPECT_NEAR(QuatDot(r, r), 1.0f, 1e-5f);
            if (n == 7) {
                EXPECT_GT(QuatDot(r, in[i]), 0.99f);
            }
        }
        EXPECT_TRUE(b.IsEOF());
    }
}

TEST_F(EncodeTest, IdentityQuaternionsRebuildExactly)
{
    for (float w : {1.0f, -1.0f}) {
        GrowBuffer b;
        Quaternion o;
        b.PutUnitQuatQ4f(EncodeContext::ORIENTATION, 7, 0, 0, 0, w, &o.x, &o.y, &o.z, &o.w);
        b.EndWrite();
        // The identity must code as three symbol-0 words followed by four sign bits. For w = -1
        // only the last bit is set, so the sign bits run x, y, z, w.
        EXPECT_EQ(BitsOf(b), CodeOf(EncodeContext::ORIENTATION, 0) + CodeOf(EncodeContext::ORIENTATION, 0) +
                                 CodeOf(EncodeContext::ORIENTATION, 0) + (w < 0 ? "0001" : "0000"));
        b.BeginRead();
        Quaternion r;
        b.GetUnitQuatQ4f(EncodeContext::ORIENTATION, 7, &r.x, &r.y, &r.z, &r.w);
        EXPECT_EQ(r.x, 0.0f);
        EXPECT_EQ(r.y, 0.0f);
        EXPECT_EQ(r.z, 0.0f);
        // The rebuilt w must be exactly ±1, with no rounding.
        EXPECT_EQ(r.w, w);
        EXPECT_EQ(o.w, w);
    }
}

TEST_F(EncodeTest, QuaternionReaderKeepsSevenBits)
{
    GrowBuffer b;
    // The high bit of 0x94 must be ignored by the reader, so X = 20; 0xFF gives Y = 127.
    b.PutUInt8(0x80 | 20, EncodeContext::ORIENTATION);
    b.PutUInt8(0xFF, EncodeContext::ORIENTATION);
    b.PutUInt8(0x00, EncodeContext::ORIENTATION);
    // These are the sign bits x, y, z, w; only y is marked negative.
    b.PutBool(0);
    b.PutBool(1);
    b.PutBool(0);
    b.PutBool(0);
    b.EndWrite();
    b.BeginRead();
    Quaternion r;
    b.GetUnitQuatQ4f(EncodeContext::ORIENTATION, 7, &r.x, &r.y, &r.z, &r.w);
    // Traced: X = 0.157, Y = 1.0, W = 1 - X - Y = -0.157, and the length is about 1.0245. This
    // gives x = 0.154, y = -0.976 and w = -0.154.
    float X = 20 / 127.0f, Y = 127 / 127.0f, W = 1.0f - X - Y;
    float len = std::sqrt(X * X + Y * Y + W * W);
    EXPECT_FLOAT_EQ(r.x, X / len);
    EXPECT_FLOAT_EQ(r.y, -Y / len);
    EXPECT_EQ(r.z, 0.0f);
    EXPECT_FLOAT_EQ(r.w, W / len);
}

// Outputs are written only when every output of the call is given; the data
// is still consumed.
TEST_F(EncodeTest, PartialOutputsAreLeftAlone)
{
    GrowBuffer b;
    float a = 5, c = 5, d = 5;
    b.PutFloatQ(2.0f, EncodeContext::FLOAT1_E, 8, true, nullptr);
    b.PutUnitVectorQ(EncodeContext::DIRECTION, 8, 0, 1, 0, &a, nullptr, &c);
    b.PutVectorQ3f(EncodeContext::POSITION_E, EncodeContext::DIRECTION, 8, 8, 1, 2, 3, nullptr, &c, &d);
    b.PutUnitQuatQ4f(EncodeContext::ORIENTATION, 7, 0, 0, 0, 1, &a, &c, &d, nullptr);
    // Reading this byte back correctly shows that every call before it consumed exactly the bits
    // it wrote, even without its outputs.
    b.PutUInt8(77, EncodeContext::NONE);
    EXPECT_EQ(a, 5.0f);
    EXPECT_EQ(c, 5.0f);
    EXPECT_EQ(d, 5.0f);
    b.EndWrite();
    b.BeginRead();
    // 2.0 has an all-zero mantissa, so it survives 8 signed bits exactly.
    EXPECT_EQ(b.GetFloatQ(EncodeContext::FLOAT1_E, 8, true), 2.0f);
    b.GetUnitVectorQ(EncodeContext::DIRECTION, 8, &a, nullptr, &c);
    b.GetVectorQ3f(EncodeContext::POSITION_E, EncodeContext::DIRECTION, 8, 8, nullptr, &c, &d);
    b.GetUnitQuatQ4f(EncodeContext::ORIENTATION, 7, &a, &c, &d, nullptr);
    EXPECT_EQ(a, 5.0f);
    EXPECT_EQ(c, 5.0f);
    EXPECT_EQ(d, 5.0f);
    EXPECT_EQ(b.GetUInt8(EncodeContext::NONE), 77);
}

// Bit counts outside the supported ranges are clamped on both sides.
TEST_F(EncodeTest, OutOfRangeBitCountsStayConsistent)
{
    // These counts lie below 1 and above the top of both ranges. Writer and reader clamp them the
    // same way, so the stream stays aligned through both values.
    for (int n : {-5, 0, 9, 30}) {
        GrowBuffer b;
        GVector ov;
        Quaternion oq;
        b.PutUnitVectorQ(EncodeContext::DIRECTION, n, 0.2f, -0.5f, 0.3f, &ov.x, &ov.y, &ov.z);
        b.PutUnitQuatQ4f(EncodeContext::ORIENTATION, n, 0.1f, 0.2f, -0.3f, 0.9f, &oq.x, &oq.y, &oq.z, &oq.w);
        b.EndWrite();
        b.BeginRead();
        GVector rv;
        Quaternion rq;
        b.GetUnitVectorQ(EncodeContext::DIRECTION, n, &rv.x, &rv.y, &rv.z);
        b.GetUnitQuatQ4f(EncodeContext::ORIENTATION, n, &rq.x, &rq.y, &rq.z, &rq.w);
        SCOPED_TRACE(n);
        EXPECT_EQ(Bits(rv.x), Bits(ov.x));
        EXPECT_EQ(Bits(rv.z), Bits(ov.z));
        EXPECT_EQ(Bits(rq.y), Bits(oq.y));
        EXPECT_EQ(Bits(rq.w), Bits(oq.w));
        EXPECT_TRUE(std::isfinite(rq.w) && std::isfinite(rv.z));
        EXPECT_TRUE(b.IsEOF());
    }
}
