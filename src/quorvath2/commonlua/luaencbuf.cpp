// The "EventBuffer" Lua type over EncodeBuffer. Every typed field names its
// Huffman context; a value must be read back in the context it was written in.
#include "quorvath2/commonlua/luaencbuf.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "nq/encode/encquant.h"
#include "nq/kernel/nqmalloc.h"

namespace {

// Bytes a coded byte can take at most (code words are at most 23 bits), and
// the slack a writer needs ahead of its position.
constexpr size_t kMaxCodeBytes = 3;
// Added to every room check on top of the coded and raw bytes.
constexpr size_t kWriteSlack = 8;

// A context number from the script. Numbers far outside the table range
// become MISC, which has no table: the coder refuses it with a line, and
// context + 1 stays out of range as well.
int CheckContext(lua_State* L, int index)
{
    lua_Integer ctx = luaL_checkinteger(L, index);
    // -1 and 70000 both become MISC; 5 stays 5.
    return ctx < 0 || ctx > 0xFFFF ? int(EncodeContext::MISC) : int(ctx);
}

// A bit count; the coder clamps it to each encoding's range.
int ClampBits(lua_Integer n)
{
    // -3 gives 0, 100 gives 64, 12 stays 12.
    return n < 0 ? 0 : (n > 64 ? 64 : int(n));
}

int OptBits(lua_State* L, int index, int def)
{
    // The default applies when the argument is absent or nil.
    return ClampBits(luaL_optinteger(L, index, def));
}

LuaEncodeBuffer* CheckBuffer(lua_State* L, int index)
{
    return static_cast<LuaEncodeBuffer*>(LunaCheckUserdata(L, index, LuaEncodeBuffer::LuaTypeName));
}

// A number clamped to at most 2^32 - 1 and converted to a 64-bit integer;
// its low 32 bits. NaN and values below the 64-bit range give 0.
uint32_t LowWord(lua_Number n)
{
    // The negated comparison is also true for NaN, since every comparison with NaN is false.
    if (!(n > -9223372036854775808.0))
        return 0;
    // Clamping first keeps the int64 conversion defined; negative values wrap, so -1 gives
    // 4294967295.
    if (n > 4294967295.0)
        n = 4294967295.0;
    return static_cast<uint32_t>(static_cast<int64_t>(n));
}

// A number as a 64-bit integer, negative values wrapping; values at or above
// 2^64 clamp to 2^64 - 1, NaN gives 0.
uint64_t ToUInt64(lua_Number n)
{
    // Only NaN compares unequal to itself.
    if (n != n)
        return 0;
    if (n >= 18446744073709551616.0)
        return UINT64_MAX;
    // [2^63, 2^64) fits uint64 directly; below that the int64 path handles negatives.
    if (n >= 9223372036854775808.0)
        return static_cast<uint64_t>(n);
    // Below the int64 range the result is the bit pattern of INT64_MIN.
    if (n < -9223372036854775808.0)
        return uint64_t(1) << 63;
    // -1 gives 0xFFFFFFFFFFFFFFFF.
    return static_cast<uint64_t>(static_cast<int64_t>(n));
}

int PushNumber(lua_State* L, lua_Number n)
{
    // Returns the result count so callers can return it directly to Lua.
    lua_pushnumber(L, n);
    return 1;
}

int PushVector(lua_State* L, float x, float y, float z)
{
    PushGVector(L, GVector{x, y, z});
    return 1;
}

int PushQuat(lua_State* L, float x, float y, float z, float w)
{
    PushQuaternion(L, Quaternion{x, y, z, w});
    return 1;
}

// Low byte first: 21 is written 15 00 00 00.
void PutLE32(char* out, int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

int32_t GetLE32(const char* in)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(in[i])) << (8 * i);
    // A header with its top bit set reads as negative: FF FF FF FF gives -1.
    return static_cast<int32_t>(v);
}

int Refuse(lua_State* L, const std::string& why)
{
    // Prints and flushes, then gives the script false as its only result.
    printf("EventBuffer: %s\n", why.c_str());
    fflush(stdout);
    lua_pushboolean(L, 0);
    return 1;
}

struct NQFreeDeleter {
    // GetNewString's text is released with NQFree, matching how it is allocated.
    void operator()(char* p) const { NQFree(p); }
};

}  // namespace

void LuaEventBuf::SetPosition(int bytePosition, int bitPosition)
{
    // Sets both positions as given, with no range check.
    m_ptr = bytePosition;
    m_bit = bitPosition;
}

const char LuaEncodeBuffer::LuaTypeName[] = "EventBuffer";

// Name-to-method pairs for Luna; the null pair ends the table.
const LunaMethodEntry<LuaEncodeBuffer> LuaEncodeBuffer::LuaMethods[] = {
    {"BeginWrite", &LuaEncodeBuffer::BeginWrite},
    {"PutFloat32", &LuaEncodeBuffer::PutFloat32},
    {"PutFloatQ", &LuaEncodeBuffer::PutFloatQ},
    {"PutUInt8", &LuaEncodeBuffer::PutUInt8},
    {"PutUInt16", &LuaEncodeBuffer::PutUInt16},
    {"PutUInt32", &LuaEncodeBuffer::PutUInt32},
    {"PutUInt64", &LuaEncodeBuffer::PutUInt64},
    {"PutInt8", &LuaEncodeBuffer::PutInt8},
    {"PutInt16", &LuaEncodeBuffer::PutInt16},
    {"PutInt32", &LuaEncodeBuffer::PutInt32},
    {"PutBool", &LuaEncodeBuffer::PutBool},
    {"PutString", &LuaEncodeBuffer::PutString},
    {"PutPacket", &LuaEncodeBuffer::PutPacket},
    {"Concatenate", &LuaEncodeBuffer::Concatenate},
    {"PutVector3f", &LuaEncodeBuffer::PutVector3f},
    {"PutVectorQ3f", &LuaEncodeBuffer::PutVectorQ3f},
    {"PutUnitQuatQ4f", &LuaEncodeBuffer::PutUnitQuatQ4f},
    {"PutUnitQuat4f", &LuaEncodeBuffer::PutUnitQuat4f},
    {"EndWrite", &LuaEncodeBuffer::EndWrite},
    {"Copy", &LuaEncodeBuffer::Copy},
    {"BeginRead", &LuaEncodeBuffer::BeginRead},
    {"GetFloat32", &LuaEncodeBuffer::GetFloat32},
    {"GetFloatQ", &LuaEncodeBuffer::GetFloatQ},
    {"GetUInt8", &LuaEncodeBuffer::GetUInt8},
    {"GetUInt16", &LuaEncodeBuffer::GetUInt16},
    {"GetUInt32", &LuaEncodeBuffer::GetUInt32},
    {"GetUInt64", &LuaEncodeBuffer::GetUInt64},
    {"GetInt8", &LuaEncodeBuffer::GetInt8},
    {"GetInt16", &LuaEncodeBuffer::GetInt16},
    {"GetInt32", &LuaEncodeBuffer::GetInt32},
    {"GetBool", &LuaEncodeBuffer::GetBool},
    {"GetString", &LuaEncodeBuffer::GetString},
    {"GetPacket", &LuaEncodeBuffer::GetPacket},
    {"GetVector3f", &LuaEncodeBuffer::GetVector3f},
    {"GetVectorQ3f", &LuaEncodeBuffer::GetVectorQ3f},
    {"GetUnitQuatQ4f", &LuaEncodeBuffer::GetUnitQuatQ4f},
    {"GetUnitQuat4f", &LuaEncodeBuffer::GetUnitQuat4f},
    {"GetByteLength", &LuaEncodeBuffer::GetByteLength},
    {"GetBitLength", &LuaEncodeBuffer::GetBitLength},
    {"GetReadPosition", &LuaEncodeBuffer::GetReadPosition},
    {"IsEOF", &LuaEncodeBuffer::IsEOF},
    {"EndRead", &LuaEncodeBuffer::EndRead},
    {"ToString", &LuaEncodeBuffer::ToString},
    {"ToStringWH", &LuaEncodeBuffer::ToStringWH},
    {"FromStringWH", &LuaEncodeBuffer::FromStringWH},
    {"QuantizeFloat", &LuaEncodeBuffer::QuantizeFloat},
    {"QuantizeVector", &LuaEncodeBuffer::QuantizeVector},
    {"QuantizeUnitVector", &LuaEncodeBuffer::QuantizeUnitVector},
    {"QuantizeUnitQuat", &LuaEncodeBuffer::QuantizeUnitQuat},
    {nullptr, nullptr},
};

LuaEncodeBuffer::LuaEncodeBuffer(lua_State* L)
{
    // lua_isstring is also true for numbers, so a number is taken in its string form; with no such
    // argument the buffer stays empty and writable.
    if (!lua_isstring(L, 1))
        return;
    size_t len = 0;
    const char* s = lua_tolstring(L, 1, &len);
    // luaL_error does not return, so Assign never sees an oversized length.
    if (len > size_t(kMaxScriptBytes))
        luaL_error(L, "EventBuffer: a string longer than %d bytes", kMaxScriptBytes);
    // lastBits 0 takes every bit of every byte.
    Assign(s, int(len), 0);
}

void LuaEncodeBuffer::CheckRoom(lua_State* L, size_t codedBytes, size_t rawBytes) const
{
    // At position 100, four coded bytes need 100 + 12 + 0 + 8 = 120 bytes.
    size_t need = size_t(buf.GetBytePosition()) + kMaxCodeBytes * codedBytes + rawBytes + kWriteSlack;
    // Testing each count against the limit first keeps the sum from overflowing size_t.
    if (codedBytes > size_t(kMaxScriptBytes) || rawBytes > size_t(kMaxScriptBytes) ||
        need > size_t(kMaxScriptBytes))
        luaL_error(L, "EventBuffer: writing would grow the buffer beyond %d bytes", kMaxScriptBytes);
}

void LuaEncodeBuffer::Assign(const char* bytes, int len, int lastBits)
{
    EncodeBuffer src;
    // src only supplies bits to Concatenate and is not written through.
    src.SetData(const_cast<char*>(bytes), len);  // read only
    // 3 bytes with lastBits 5 give 8 x 2 + 5 = 21 bits; lastBits 0 gives 24.
    int bits = lastBits ? 8 * (len - 1) + lastBits : 8 * len;
    buf.BeginWrite();
    // With no bits the buffer is still emptied by BeginWrite and closed by EndWrite.
    if (bits > 0)
        buf.Concatenate(src, 0, bits);
    buf.EndWrite();
}

// ---- Writing ------------------------------------------------------------

// The low `bytes` bytes of a checked integer, low first, each coded in the
// context: the wire form of the 8- and 16-bit fields, signed or not.
int LuaEncodeBuffer::PutLowBytes(lua_State* L, int bytes)
{
    lua_Integer v = luaL_checkinteger(L, 1);
    int ctx = CheckContext(L, 2);
    CheckRoom(L, size_t(bytes));
    // -2 written in two bytes gives FE then FF, the same bytes for the signed and unsigned method.
    for (int i = 0; i < bytes; ++i)
        buf.PutUInt8(uint32_t(v >> (8 * i)) & 0xFF, ctx);
    return 0;
}

int LuaEncodeBuffer::BeginWrite(lua_State*)
{
    buf.BeginWrite();
    return 0;
}

// The low `words` 32-bit words of value, low word first, each as four coded
// bytes in the context of argument 2.
int LuaEncodeBuffer::PutWords(lua_State* L, uint64_t value, int words)
{
    int ctx = CheckContext(L, 2);
    CheckRoom(L, size_t(4 * words));
    // 0x100000002 in two words writes 2, then 1.
    for (int i = 0; i < words; ++i)
        buf.PutUInt32(uint32_t(value >> (32 * i)), ctx);
    return 0;
}

int LuaEncodeBuffer::PutFloat32(lua_State* L)
{
    float value = float(luaL_checknumber(L, 1));
    int ctx = CheckContext(L, 2);
    CheckRoom(L, 4);
    buf.PutFloat32(value, ctx);
    return 0;
}

// Returns the value as the reader will rebuild it.
int LuaEncodeBuffer::PutFloatQ(lua_State* L)
{
    float value = float(luaL_checknumber(L, 1));
    int ctx = CheckContext(L, 2);
    // Here the bit count is required, unlike the optional count of QuantizeFloat.
    int bits = ClampBits(luaL_checkinteger(L, 3));
    bool isSigned = CheckBoolean(L, 4) != 0;
    CheckRoom(L, 4);
    float out = value;
    buf.PutFloatQ(value, ctx, bits, isSigned, &out);
    return PushNumber(L, out);
}

int LuaEncodeBuffer::PutUInt8(lua_State* L) { return PutLowBytes(L, 1); }
int LuaEncodeBuffer::PutUInt16(lua_State* L) { return PutLowBytes(L, 2); }

// lua_tonumber gives 0 for a non-number, so this writes 0 instead of raising; 4294967296 clamps to
// 4294967295.
int LuaEncodeBuffer::PutUInt32(lua_State* L) { return PutWords(L, LowWord(lua_tonumber(L, 1)), 1); }
// The low 32 bits, then the high 32 bits, in the same context.
int LuaEncodeBuffer::PutUInt64(lua_State* L) { return PutWords(L, ToUInt64(lua_tonumber(L, 1)), 2); }
int LuaEncodeBuffer::PutInt8(lua_State* L) { return PutLowBytes(L, 1); }
int LuaEncodeBuffer::PutInt16(lua_State* L) { return PutLowBytes(L, 2); }

// lua_tointeger also gives 0 for a non-number; only the low word is written, so -1 becomes
// FFFFFFFF.
int LuaEncodeBuffer::PutInt32(lua_State* L) { return PutWords(L, uint64_t(lua_tointeger(L, 1)), 1); }

int LuaEncodeBuffer::PutBool(lua_State* L)
{
    // A bool has no context argument and needs only one raw byte of room.
    CheckRoom(L, 0, 1);
    // nil and false write 0; any other value writes 1.
    buf.PutBool(lua_toboolean(L, 1));
    return 0;
}

int LuaEncodeBuffer::PutString(lua_State* L)
{
    size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    int ctx = CheckContext(L, 2);
    // PutString gets no length, so the room covers each character plus one coded byte more.
    CheckRoom(L, len + 1);
    buf.PutString(s, ctx);
    return 0;
}

int LuaEncodeBuffer::PutPacket(lua_State* L)
{
    const LuaEncodeBuffer* other = CheckBuffer(L, 1);
    int ctx = CheckContext(L, 2);
    // The room, 2 coded and 65536 / 8 + 1 = 8193 raw bytes, does not depend on the other buffer's
    // size.
    CheckRoom(L, 2, 65536 / 8 + 1);
    buf.PutPacket(other->buf, ctx);
    return 0;
}

int LuaEncodeBuffer::Concatenate(lua_State* L)
{
    const LuaEncodeBuffer* other = CheckBuffer(L, 1);
    // The room is the other buffer's byte length plus one raw byte.
    CheckRoom(L, 0, size_t(other->buf.GetLength()) + 1);
    buf.Concatenate(other->buf, 0, 0);
    return 0;
}

int LuaEncodeBuffer::PutVector3f(lua_State* L)
{
    const GVector v = *CheckGVector(L, 1);
    int ctx = CheckContext(L, 2);
    CheckRoom(L, 12);
    buf.PutVector3f(ctx, v.x, v.y, v.z);
    return 0;
}

int LuaEncodeBuffer::PutVectorQ3f(lua_State* L)
{
    const GVector v = *CheckGVector(L, 1);
    int ctx = CheckContext(L, 2);
    int ctxDir = CheckContext(L, 3);
    // Both default to 8 bits, as in GetVectorQ3f and QuantizeVector.
    int lenBits = OptBits(L, 4, 8);
    int dirBits = OptBits(L, 5, 8);
    // Room for six coded bytes and one raw byte, whatever bit counts are given.
    CheckRoom(L, 6, 1);
    buf.PutVectorQ3f(ctx, ctxDir, lenBits, dirBits, v.x, v.y, v.z);
    return 0;
}

int LuaEncodeBuffer::PutUnitQuatQ4f(lua_State* L)
{
    const Quaternion q = *CheckQuaternion(L, 1);
    int ctx = CheckContext(L, 2);
    // Defaults to 7 bits, as in GetUnitQuatQ4f and QuantizeUnitQuat.
    int bits = OptBits(L, 3, 7);
    CheckRoom(L, 3, 1);
    buf.PutUnitQuatQ4f(ctx, bits, q.x, q.y, q.z, q.w);
    return 0;
}

int LuaEncodeBuffer::PutUnitQuat4f(lua_State* L)
{
    const Quaternion q = *CheckQuaternion(L, 1);
    int ctx = CheckContext(L, 2);
    CheckRoom(L, 16);
    buf.PutUnitQuat4f(ctx, q.x, q.y, q.z, q.w);
    return 0;
}

int LuaEncodeBuffer::EndWrite(lua_State*)
{
    buf.EndWrite();
    return 0;
}

int LuaEncodeBuffer::Copy(lua_State* L)
{
    buf.Copy(CheckBuffer(L, 1)->buf);
    return 0;
}

// ---- Reading ------------------------------------------------------------

int LuaEncodeBuffer::BeginRead(lua_State*)
{
    buf.BeginRead();
    return 0;
}

// Reads take the context as argument 1, since there is no value argument before it.
int LuaEncodeBuffer::GetFloat32(lua_State* L) { return PushNumber(L, buf.GetFloat32(CheckContext(L, 1))); }

int LuaEncodeBuffer::GetFloatQ(lua_State* L)
{
    int ctx = CheckContext(L, 1);
    int bits = ClampBits(luaL_checkinteger(L, 2));
    bool isSigned = CheckBoolean(L, 3) != 0;
    return PushNumber(L, buf.GetFloatQ(ctx, bits, isSigned));
}

int LuaEncodeBuffer::GetUInt8(lua_State* L) { return PushNumber(L, buf.GetUInt8(CheckContext(L, 1))); }
int LuaEncodeBuffer::GetUInt16(lua_State* L) { return PushNumber(L, buf.GetUInt16(CheckContext(L, 1))); }
// Any 32-bit value is exact as a double.
int LuaEncodeBuffer::GetUInt32(lua_State* L) { return PushNumber(L, buf.GetUInt32(CheckContext(L, 1))); }

// Low 32 bits, then high 32 bits; above 2^53 the nearest double.
int LuaEncodeBuffer::GetUInt64(lua_State* L)
{
    int ctx = CheckContext(L, 1);
    // Low word first, matching PutWords, both in one context.
    uint64_t low = buf.GetUInt32(ctx);
    uint64_t high = buf.GetUInt32(ctx);
    // High 1 and low 2 give 4294967298.
    return PushNumber(L, lua_Number(high << 32 | low));
}

int LuaEncodeBuffer::GetInt8(lua_State* L) { return PushNumber(L, buf.GetInt8(CheckContext(L, 1))); }
int LuaEncodeBuffer::GetInt16(lua_State* L) { return PushNumber(L, buf.GetInt16(CheckContext(L, 1))); }
int LuaEncodeBuffer::GetInt32(lua_State* L) { return PushNumber(L, buf.GetInt32(CheckContext(L, 1))); }

int LuaEncodeBuffer::GetBool(lua_State* L)
{
    // No context, like PutBool.
    lua_pushboolean(L, buf.GetBool());
    return 1;
}

int LuaEncodeBuffer::GetString(lua_State* L)
{
    // lua_pushstring copies the text before the deleter frees it; a null text would push nil.
    std::unique_ptr<char, NQFreeDeleter> text(buf.GetNewString(CheckContext(L, 1)));
    lua_pushstring(L, text.get());
    return 1;
}

// True when a packet was read into the other buffer.
int LuaEncodeBuffer::GetPacket(lua_State* L)
{
    LuaEncodeBuffer* other = CheckBuffer(L, 1);
    int ctx = CheckContext(L, 2);
    lua_pushboolean(L, buf.GetPacket(other->buf, ctx));
    return 1;
}

int LuaEncodeBuffer::GetVector3f(lua_State* L)
{
    float x, y, z;
    // Here the context comes after the output pointers, unlike GetVectorQ3f.
    buf.GetVector3f(&x, &y, &z, CheckContext(L, 1));
    return PushVector(L, x, y, z);
}

int LuaEncodeBuffer::GetVectorQ3f(lua_State* L)
{
    int ctx = CheckContext(L, 1);
    int ctxDir = CheckContext(L, 2);
    // The reader must use the writer's bit counts; the defaults match PutVectorQ3f.
    int lenBits = OptBits(L, 3, 8);
    int dirBits = OptBits(L, 4, 8);
    float x, y, z;
    buf.GetVectorQ3f(ctx, ctxDir, lenBits, dirBits, &x, &y, &z);
    return PushVector(L, x, y, z);
}

int LuaEncodeBuffer::GetUnitQuatQ4f(lua_State* L)
{
    int ctx = CheckContext(L, 1);
    int bits = OptBits(L, 2, 7);
    float x, y, z, w;
    buf.GetUnitQuatQ4f(ctx, bits, &x, &y, &z, &w);
    return PushQuat(L, x, y, z, w);
}

int LuaEncodeBuffer::GetUnitQuat4f(lua_State* L)
{
    float x, y, z, w;
    buf.GetUnitQuat4f(&x, &y, &z, &w, CheckContext(L, 1));
    return PushQuat(L, x, y, z, w);
}

int LuaEncodeBuffer::GetByteLength(lua_State* L) { return PushNumber(L, buf.GetLength()); }
int LuaEncodeBuffer::GetBitLength(lua_State* L) { return PushNumber(L, buf.GetBitLength()); }
int LuaEncodeBuffer::GetReadPosition(lua_State* L) { return PushNumber(L, buf.GetReadPosition()); }

int LuaEncodeBuffer::IsEOF(lua_State* L)
{
    lua_pushboolean(L, buf.IsEOF());
    return 1;
}

int LuaEncodeBuffer::EndRead(lua_State*)
{
    // Does nothing and returns no result.
    return 0;
}

// ---- String forms -------------------------------------------------------

int LuaEncodeBuffer::ToString(lua_State* L)
{
    // The bit count is not kept: passing this string back to the constructor takes all 8 bits of
    // the last byte.
    lua_pushlstring(L, reinterpret_cast<const char*>(buf.GetData()), size_t(buf.GetLength()));
    return 1;
}

int LuaEncodeBuffer::ToStringWH(lua_State* L)
{
    std::string out(size_t(buf.GetLength()) + 4, '\0');
    // 21 bits in 3 bytes give the header 15 00 00 00, then the 3 bytes.
    PutLE32(out.data(), buf.GetBitLength());
    if (buf.GetLength() > 0)
        memcpy(out.data() + 4, buf.GetData(), size_t(buf.GetLength()));
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int LuaEncodeBuffer::FromStringWH(lua_State* L)
{
    // A non-string argument returns no result and leaves the buffer as it was.
    if (!lua_isstring(L, 1))
        return 0;
    size_t len = 0;
    const char* s = lua_tolstring(L, 1, &len);
    if (len < 4)
        return Refuse(L, "FromStringWH: a " + std::to_string(len) + "-byte string has no header");
    size_t bytes = len - 4;
    if (bytes > size_t(kMaxScriptBytes))
        return Refuse(L, "FromStringWH: " + std::to_string(bytes) + " bytes are too many");
    // Only the header's remainder modulo 8 counts: it gives the bits used in
    // the last byte, so the bits taken never exceed the bytes present.
    int32_t bits = GetLE32(s);
    if (bits < 0)
        return Refuse(L, "FromStringWH: the header's bit count " + std::to_string(bits) + " is negative");
    // 3 bytes with a header of 21 take 8 x 2 + 5 = 21 bits; a header of 1000 gives remainder 0, so
    // all 24 bits; with no bytes after the header, remainder 3 gives 8 x (0 - 1) + 3 = -5 bits, so
    // the buffer ends empty.
    Assign(s + 4, int(bytes), bits % 8);
    return 0;
}

// ---- Quantisers: the value a round trip gives, the buffer untouched ------

int LuaEncodeBuffer::QuantizeFloat(lua_State* L)
{
    float value = float(luaL_checknumber(L, 1));
    // The default is 8 bits here, while PutFloatQ and GetFloatQ demand the count.
    int bits = OptBits(L, 2, 8);
    bool isSigned = CheckBoolean(L, 3) != 0;
    return PushNumber(L, ::QuantizeFloat(value, bits, isSigned));
}

int LuaEncodeBuffer::QuantizeVector(lua_State* L)
{
    const GVector v = *CheckGVector(L, 1);
    GVector r = ::QuantizeVector(v.x, v.y, v.z, OptBits(L, 2, 8), OptBits(L, 3, 8));
    PushGVector(L, r);
    return 1;
}

int LuaEncodeBuffer::QuantizeUnitVector(lua_State* L)
{
    const GVector v = *CheckGVector(L, 1);
    PushGVector(L, ::QuantizeUnitVector(v.x, v.y, v.z, OptBits(L, 2, 8)));
    return 1;
}

int LuaEncodeBuffer::QuantizeUnitQuat(lua_State* L)
{
    const Quaternion q = *CheckQuaternion(L, 1);
    PushQuaternion(L, ::QuantizeUnitQuat(q.x, q.y, q.z, q.w, OptBits(L, 2, 7)));
    return 1;
}

// ---- Engine side --------------------------------------------------------

void PushEventBuffer(lua_State* L, const EncodeBuffer& src)
{
    // The block is sized for LuaEncodeBuffer, which the header's static_assert ties to EventBuf,
    // and is constructed in place empty.
    void* block = PushTypedUserdata(sizeof(LuaEncodeBuffer), L, LuaEncodeBuffer::LuaTypeName, nullptr);
    LuaEncodeBuffer* b = new (block) LuaEncodeBuffer();
    b->buf.Copy(src);
    // Setting the position after the copy lets reading go on where src stood.
    b->buf.SetPosition(src.GetBytePosition(), src.GetBitPosition());
}
