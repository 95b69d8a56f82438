// Reduced-precision floats, vectors and rotations on the EncodeBuffer stream.
//
//   encoding              coded bytes                               raw bits
//   --------              -----------                               --------
//   float, n bits         [exponent](T) + 1/2/3 mantissa bytes(T+1)  -
//                         for n <= 8, 9..16, >= 17
//     signed:   w = sign<<23 | mantissa (24 bits), top n bits kept,
//               bytes w>>16, w>>8, w & 0xFF (sign in bit 7 of the first)
//     unsigned: w = mantissa (23 bits), top n bits kept,
//               bytes w>>15, w>>7, w & 0x7F; the sign is not sent
//   unit vector, n <= 8   [c1](T) [c2](T)                           sx sy sz
//   vector                unsigned float length, then the unit     (3 when
//                         vector when the length is not 0           length != 0)
//   unit quat, n <= 7     [cx](T) [cy](T) [cz](T)                   sx sy sz sw
//
// Rounding is half up on the raw bit pattern and the exponent byte is sent
// unchanged; a mantissa within half a step of 2^23 is rounded down instead of
// carrying out (QuantizedWord). The reader rebuilds whatever bytes it gets.
// A unit vector sends two L1 shares (the smaller one doubled, for one more
// bit of precision); z follows from the L1 norm. A unit quaternion sends
// three L1 shares; w follows. Rebuilt values are renormalised; the writers
// and the Quantize functions compute exactly what the reader rebuilds.
#include <cmath>
#include <cstring>

#include "nq/encode/encbuf.h"
#include "nq/encode/encquant.h"

namespace {

uint32_t FloatBits(float x)
{
    uint32_t v;
    memcpy(&v, &x, sizeof v);
    return v;
}

float BitsFloat(uint32_t v)
{
    float x;
    memcpy(&x, &v, sizeof x);
    return x;
}

int ClampBits(int n, int lo, int hi)
{
    return n < lo ? lo : (n > hi ? hi : n);
}

// The kept sign-and-mantissa word (signed, 24 bits) or mantissa (unsigned,
// 23 bits) of the float bits v: the top n bits, rounded half up. A mantissa
// that would round up past its top bit (into the sign, or to 0) is rounded
// down instead, since the exponent byte cannot follow; the value then stays
// within one step below the input instead of changing sign or halving.
uint32_t QuantizedWord(uint32_t v, int n, bool isSigned)
{
    uint32_t m = v & 0x7FFFFF;
    uint32_t sign = isSigned ? (v >> 31) << 23 : 0;
    int width = isSigned ? 24 : 23;
    n = ClampBits(n, 1, width);
    if (n == width)
        return sign | m;
    uint32_t keep = ~((1u << (width - n)) - 1);
    uint32_t rounded = m + (1u << (width - n - 1));
    if (rounded > 0x7FFFFF)
        rounded = m;
    return sign | (rounded & keep & 0x7FFFFF);
}

float RebuildFloat(uint32_t v, uint32_t q)
{
    return BitsFloat((q & 0x7FFFFF) | (v & 0x7F800000) | (((q >> 23) & 1) << 31));
}

float ApplySign(float x, bool negative)
{
    return negative ? -x : x;
}

// trunc(f) limited to 0..top; NaN gives 0.
int TruncCode(float f, int top)
{
    if (!(f > 0.0f))
        return 0;
    if (f >= static_cast<float>(top))
        return top;
    return static_cast<int>(f);
}

// L1 share of the first components, scaled by `scale`; 0 when the sum is
// zero, infinite or NaN (such an input has no direction to send).
float L1Scale(float scale, float sum)
{
    if (!(sum > 0.0f) || std::isinf(sum))
        return 0.0f;
    return scale / sum;
}

struct UnitCodes {
    int c1, c2;
};

UnitCodes UnitVectorCodes(float x, float y, float z, int n)
{
    const int N = 1 << n;
    float a = std::fabs(x), b = std::fabs(y), c = std::fabs(z);
    float s = L1Scale(static_cast<float>(N), a + b + c);
    float u = a * s, v = b * s;
    if (v > u)
        return {TruncCode(2.0f * u, N - 1), TruncCode(u + v, N - 1)};
    return {TruncCode(u + v, N - 1), TruncCode(2.0f * v, N - 1)};
}

GVector RebuildUnitVector(int c1, int c2, int n, bool sx, bool sy, bool sz)
{
    const float N = static_cast<float>(1 << n);
    float X = static_cast<float>(c1) / N, Y = static_cast<float>(c2) / N;
    float x, y;
    if (Y > X) {
        x = X / 2.0f;
        y = Y - x;
    } else {
        y = Y / 2.0f;
        x = X - y;
    }
    float z = 1.0f - x - y;
    float len = std::sqrt(x * x + y * y + z * z);
    return {ApplySign(x / len, sx), ApplySign(y / len, sy), ApplySign(z / len, sz)};
}

struct QuatCodes {
    int cx, cy, cz;
};

QuatCodes UnitQuatCodes(float x, float y, float z, float w, int n)
{
    const int M = (1 << n) - 1;
    float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z), aw = std::fabs(w);
    float s = L1Scale(static_cast<float>(M), ax + ay + az + aw);
    return {TruncCode(ax * s, M), TruncCode(ay * s, M), TruncCode(az * s, M)};
}

Quaternion RebuildUnitQuat(QuatCodes c, int n, bool sx, bool sy, bool sz, bool sw)
{
    const float M = static_cast<float>((1 << n) - 1);
    float X = static_cast<float>(c.cx) / M, Y = static_cast<float>(c.cy) / M,
          Z = static_cast<float>(c.cz) / M;
    float W = 1.0f - X - Y - Z;
    float len = std::sqrt(X * X + Y * Y + Z * Z + W * W);
    return {ApplySign(X / len, sx), ApplySign(Y / len, sy), ApplySign(Z / len, sz),
            ApplySign(W / len, sw)};
}

float VectorLength(float x, float y, float z)
{
    return std::sqrt(z * z + (y * y + x * x));
}

}  // namespace

// ---- Stand-alone quantisers ----------------------------------------------

float QuantizeFloat(float x, int bits, bool isSigned)
{
    uint32_t v = FloatBits(x);
    return RebuildFloat(v, QuantizedWord(v, bits, isSigned));
}

GVector QuantizeUnitVector(float x, float y, float z, int bits)
{
    int n = ClampBits(bits, 1, 8);
    UnitCodes c = UnitVectorCodes(x, y, z, n);
    return RebuildUnitVector(c.c1, c.c2, n, x < 0.0f, y < 0.0f, z < 0.0f);
}

GVector QuantizeVector(float x, float y, float z, int lenBits, int dirBits)
{
    float len = VectorLength(x, y, z);
    float q = QuantizeFloat(len, lenBits, false);
    if (q == 0.0f)
        return {0.0f, 0.0f, 0.0f};
    GVector d = QuantizeUnitVector(x / len, y / len, z / len, dirBits);
    return {d.x * q, d.y * q, d.z * q};
}

Quaternion QuantizeUnitQuat(float x, float y, float z, float w, int bits)
{
    int n = ClampBits(bits, 1, 7);
    return RebuildUnitQuat(UnitQuatCodes(x, y, z, w, n), n, x < 0.0f, y < 0.0f, z < 0.0f,
                           w < 0.0f);
}

// ---- Writers and readers -------------------------------------------------

int EncodeBuffer::PutFloatQ(float x, int ctx, int bits, bool isSigned, float* out)
{
    uint32_t v = FloatBits(x);
    uint32_t q = QuantizedWord(v, bits, isSigned);
    PutCodedByte(static_cast<int>((v >> 23) & 0xFF), ctx);
    if (isSigned) {
        PutCodedByte(static_cast<int>((q >> 16) & 0xFF), ctx + 1);
        if (bits >= 9)
            PutCodedByte(static_cast<int>((q >> 8) & 0xFF), ctx + 1);
        if (bits >= 17)
            PutCodedByte(static_cast<int>(q & 0xFF), ctx + 1);
    } else {
        PutCodedByte(static_cast<int>((q >> 15) & 0xFF), ctx + 1);
        if (bits >= 9)
            PutCodedByte(static_cast<int>((q >> 7) & 0xFF), ctx + 1);
        if (bits >= 17)
            PutCodedByte(static_cast<int>(q & 0x7F), ctx + 1);
    }
    if (out)
        *out = RebuildFloat(v, q);
    return 1;
}

float EncodeBuffer::GetFloatQ(int ctx, int bits, bool isSigned)
{
    uint32_t e = GetUInt8(ctx);
    uint32_t f = GetUInt8(ctx + 1);
    uint32_t v = e << 23;
    if (isSigned) {
        v |= ((f & 0x80) << 24) | ((f & 0x7F) << 16);
        if (bits >= 9)
            v |= static_cast<uint32_t>(GetUInt8(ctx + 1)) << 8;
        if (bits >= 17)
            v |= GetUInt8(ctx + 1);
    } else {
        v |= f << 15;
        if (bits >= 9)
            v |= static_cast<uint32_t>(GetUInt8(ctx + 1)) << 7;
        if (bits >= 17)
            v |= GetUInt8(ctx + 1) & 0x7Fu;
    }
    return BitsFloat(v);
}

int EncodeBuffer::PutUnitVectorQ(int ctx, int bits, float x, float y, float z, float* ox,
                                 float* oy, float* oz)
{
    int n = ClampBits(bits, 1, 8);
    UnitCodes c = UnitVectorCodes(x, y, z, n);
    bool sx = x < 0.0f, sy = y < 0.0f, sz = z < 0.0f;
    PutCodedByte(c.c1, ctx);
    PutCodedByte(c.c2, ctx);
    PutBool(sx);
    PutBool(sy);
    PutBool(sz);
    if (ox && oy && oz) {
        GVector r = RebuildUnitVector(c.c1, c.c2, n, sx, sy, sz);
        *ox = r.x;
        *oy = r.y;
        *oz = r.z;
    }
    return 1;
}

void EncodeBuffer::GetUnitVectorQ(int ctx, int bits, float* x, float* y, float* z)
{
    int n = ClampBits(bits, 1, 8);
    int c1 = GetUInt8(ctx);
    int c2 = GetUInt8(ctx);
    bool sx = GetBool(), sy = GetBool(), sz = GetBool();
    if (!(x && y && z))
        return;
    GVector r = RebuildUnitVector(c1, c2, n, sx, sy, sz);
    *x = r.x;
    *y = r.y;
    *z = r.z;
}

int EncodeBuffer::PutVectorQ3f(int ctx, int ctxDir, int lenBits, int dirBits, float x, float y,
                               float z, float* ox, float* oy, float* oz)
{
    float len = VectorLength(x, y, z);
    float q;
    PutFloatQ(len, ctx, lenBits, false, &q);
    GVector r = {0.0f, 0.0f, 0.0f};
    if (q != 0.0f) {
        PutUnitVectorQ(ctxDir, dirBits, x / len, y / len, z / len, &r.x, &r.y, &r.z);
        r = {r.x * q, r.y * q, r.z * q};
    }
    if (ox && oy && oz) {
        *ox = r.x;
        *oy = r.y;
        *oz = r.z;
    }
    return 1;
}

void EncodeBuffer::GetVectorQ3f(int ctx, int ctxDir, int lenBits, int dirBits, float* x,
                                float* y, float* z)
{
    float q = GetFloatQ(ctx, lenBits, false);
    GVector r = {0.0f, 0.0f, 0.0f};
    if (q != 0.0f) {
        GetUnitVectorQ(ctxDir, dirBits, &r.x, &r.y, &r.z);
        r = {r.x * q, r.y * q, r.z * q};
    }
    if (x && y && z) {
        *x = r.x;
        *y = r.y;
        *z = r.z;
    }
}

int EncodeBuffer::PutUnitQuatQ4f(int ctx, int bits, float x, float y, float z, float w,
                                 float* ox, float* oy, float* oz, float* ow)
{
    int n = ClampBits(bits, 1, 7);
    QuatCodes c = UnitQuatCodes(x, y, z, w, n);
    bool sx = x < 0.0f, sy = y < 0.0f, sz = z < 0.0f, sw = w < 0.0f;
    PutCodedByte(c.cx, ctx);
    PutCodedByte(c.cy, ctx);
    PutCodedByte(c.cz, ctx);
    PutBool(sx);
    PutBool(sy);
    PutBool(sz);
    PutBool(sw);
    if (ox && oy && oz && ow) {
        Quaternion r = RebuildUnitQuat(c, n, sx, sy, sz, sw);
        *ox = r.x;
        *oy = r.y;
        *oz = r.z;
        *ow = r.w;
    }
    return 1;
}

void EncodeBuffer::GetUnitQuatQ4f(int ctx, int bits, float* x, float* y, float* z, float* w)
{
    int n = ClampBits(bits, 1, 7);
    QuatCodes c;
    c.cx = GetUInt8(ctx) & 0x7F;
    c.cy = GetUInt8(ctx) & 0x7F;
    c.cz = GetUInt8(ctx) & 0x7F;
    bool sx = GetBool(), sy = GetBool(), sz = GetBool(), sw = GetBool();
    if (!(x && y && z && w))
        return;
    Quaternion r = RebuildUnitQuat(c, n, sx, sy, sz, sw);
    *x = r.x;
    *y = r.y;
    *z = r.z;
    *w = r.w;
}
