// The "EventBuffer" Lua type: a growable EncodeBuffer held inside the
// userdata, for reading server payloads and building the scripts' own.
//
// String form with header (ToStringWH / FromStringWH):
//
//   offset  size    content
//   0       4       bit length, signed 32-bit little-endian
//   4       length  the buffer's bytes
//
// FromStringWH takes 8 x (bytes - 1) + (bit length mod 8) bits, or all of
// them when that remainder is 0. A string shorter than its header, a negative
// bit length, or a bit length beyond the bytes that follow is refused: the
// buffer is left as it was, a line is printed and the method returns false.
//
// Reading and writing share one position: BeginWrite ... EndWrite to build,
// BeginRead before reading. A buffer grows only as far as scripts can sensibly
// need (kMaxScriptBytes); a write beyond that raises a Lua error.
#pragma once

#include <cstdint>

#include "quorvath2/commonlua/luna.h"
#include "quorvath2/wgafnet/eventbuf.h"

// EventBuf with the two setters the Lua type needs beyond EncodeBuffer's API.
class LuaEventBuf : public EventBuf {
public:
    // Byte and bit position as another buffer had them.
    void SetPosition(int bytePosition, int bitPosition);
};

class LuaEncodeBuffer {
public:
    static const char LuaTypeName[];
    static const LunaMethodEntry<LuaEncodeBuffer> LuaMethods[];
    // Largest byte length a script may give a buffer.
    static constexpr int kMaxScriptBytes = EventBuf::kMaxCapacity / 16;

    // No argument: empty, ready for writing. A string (or number) first
    // argument: every bit of its bytes, writing ended.
    explicit LuaEncodeBuffer(lua_State* L);
    // Empty, ready for writing (for buffers the engine pushes).
    LuaEncodeBuffer() = default;

    int BeginWrite(lua_State* L);
    int PutFloat32(lua_State* L);
    int PutFloatQ(lua_State* L);
    int PutUInt8(lua_State* L);
    int PutUInt16(lua_State* L);
    int PutUInt32(lua_State* L);
    int PutUInt64(lua_State* L);
    int PutInt8(lua_State* L);
    int PutInt16(lua_State* L);
    int PutInt32(lua_State* L);
    int PutBool(lua_State* L);
    int PutString(lua_State* L);
    int PutPacket(lua_State* L);
    int Concatenate(lua_State* L);
    int PutVector3f(lua_State* L);
    int PutVectorQ3f(lua_State* L);
    int PutUnitQuatQ4f(lua_State* L);
    int PutUnitQuat4f(lua_State* L);
    int EndWrite(lua_State* L);
    int Copy(lua_State* L);
    int BeginRead(lua_State* L);
    int GetFloat32(lua_State* L);
    int GetFloatQ(lua_State* L);
    int GetUInt8(lua_State* L);
    int GetUInt16(lua_State* L);
    int GetUInt32(lua_State* L);
    int GetUInt64(lua_State* L);
    int GetInt8(lua_State* L);
    int GetInt16(lua_State* L);
    int GetInt32(lua_State* L);
    int GetBool(lua_State* L);
    int GetString(lua_State* L);
    int GetPacket(lua_State* L);
    int GetVector3f(lua_State* L);
    int GetVectorQ3f(lua_State* L);
    int GetUnitQuatQ4f(lua_State* L);
    int GetUnitQuat4f(lua_State* L);
    int GetByteLength(lua_State* L);
    int GetBitLength(lua_State* L);
    int GetReadPosition(lua_State* L);
    int IsEOF(lua_State* L);
    int EndRead(lua_State* L);
    int ToString(lua_State* L);
    int ToStringWH(lua_State* L);
    int FromStringWH(lua_State* L);
    int QuantizeFloat(lua_State* L);
    int QuantizeVector(lua_State* L);
    int QuantizeUnitVector(lua_State* L);
    int QuantizeUnitQuat(lua_State* L);

    LuaEventBuf buf;

private:
    // Raises a Lua error when writing `codedBytes` coded bytes and `rawBytes`
    // raw bytes could take the buffer beyond kMaxScriptBytes.
    void CheckRoom(lua_State* L, size_t codedBytes, size_t rawBytes = 0) const;
    // Replaces the contents by the bits of `bytes` (length `len`, the last
    // byte holding `lastBits` bits, 0 = all 8) and ends writing.
    void Assign(const char* bytes, int len, int lastBits);
    int PutLowBytes(lua_State* L, int bytes);
    int PutWords(lua_State* L, uint64_t value, int words);
};

static_assert(sizeof(LuaEncodeBuffer) == sizeof(EventBuf), "an EventBuffer userdata is its buffer");

// Pushes a new EventBuffer with a copy of src's bytes, length, last-byte bit
// count and read/write position.
void PushEventBuffer(lua_State* L, const EncodeBuffer& src);
