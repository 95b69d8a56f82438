// Fuzzes the Lua "EventBuffer" type on server payloads, the way scripts
// read them. Input:
//
//   [mode] [k] [k x (op, a, b)] [payload bytes ...]
//
// mode % 3 makes the buffer: 0 the constructor on the payload as a string,
// 1 FromStringWH on it (header and bytes), 2 PushEventBuffer from an engine
// buffer holding it, as the client hands server items to Lua. Each op runs
// one method (every reader, packets into a second buffer, the string forms,
// copies, the quantizers) with contexts and bit counts taken from a and b,
// out-of-range ones included: scripts may pass any number. Lua errors are
// allowed; faults are not. After every op the buffer's lengths and read
// position must agree (byte length x 8 >= bit length, position >= 0, IsEOF
// exactly when the position is not below the bit length), and the string
// form with header must read back to the same bits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "nq/encode/huffman_tables.h"
#include "nq/kernel/gamelog.h"
#include "quorvath2/commonlua/luaencbuf.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luavector.h"
#include "quorvath2/wgafnet/eventbuf.h"
#include "fuzztext.h"

namespace {

int Fail(lua_State* L)
{
    fprintf(stderr, "check failed: %s\n", luaL_optstring(L, 1, "?"));
    abort();
}

// run(buffer, ops, fresh): the ops string holds (op, a, b) byte triples.
const char kReader[] = R"(
local ctx = function(a) return a % 48 - 4 end
local bits = function(b) return b % 40 - 2 end
local ops = {
  [0] = function(e, a, b) return e:GetFloat32(ctx(a)) end,
  function(e, a, b) return e:GetFloatQ(ctx(a), bits(b), b % 2 == 0) end,
  function(e, a) return e:GetUInt8(ctx(a)) end,
  function(e, a) return e:GetUInt16(ctx(a)) end,
  function(e, a) return e:GetUInt32(ctx(a)) end,
  function(e, a) return e:GetUInt64(ctx(a)) end,
  function(e, a) return e:GetInt8(ctx(a)) end,
  function(e, a) return e:GetInt16(ctx(a)) end,
  function(e, a) return e:GetInt32(ctx(a)) end,
  function(e) return e:GetBool() end,
  function(e, a) return e:GetString(ctx(a)) end,
  function(e, a, b, fresh)
    local inner = fresh()
    if e:GetPacket(inner, ctx(a)) then
      inner:BeginRead()
      return inner:GetString(ctx(b)), inner:GetUInt32(ctx(b))
    end
  end,
  function(e, a) return e:GetVector3f(ctx(a)) end,
  function(e, a, b) return e:GetVectorQ3f(ctx(a), ctx(b), bits(a + b), bits(b)) end,
  function(e, a, b) return e:GetUnitQuatQ4f(ctx(a), bits(b)) end,
  function(e, a) return e:GetUnitQuat4f(ctx(a)) end,
  function(e, a, b)
    local v = e:GetVector3f(ctx(a))
    return e:QuantizeVector(v, bits(a), bits(b)), e:QuantizeUnitVector(v, bits(b)),
           e:QuantizeFloat(v.x or 0, bits(b), a % 2 == 0)
  end,
  function(e, a, b) return e:QuantizeUnitQuat(e:GetUnitQuat4f(ctx(a)), bits(b)) end,
  function(e, a, b, fresh)
    local copy = fresh()
    copy:Copy(e)
    copy:BeginRead()
    local joined = fresh()
    joined:Concatenate(copy)
    joined:Concatenate(e)
    joined:EndWrite()
    return copy:GetString(ctx(a)), joined:GetBitLength()
  end,
  function(e, a, b) return e:ToString(), e:EndRead() end,
}
local count = 20
local function check(e, fresh)
  local bytes, length, at = e:GetByteLength(), e:GetBitLength(), e:GetReadPosition()
  if bytes * 8 < length or length < 0 or at < 0 then fail("lengths and position agree") end
  if e:IsEOF() ~= (at >= length) then fail("IsEOF is the position against the bit length") end
  local back = fresh()
  if back:FromStringWH(e:ToStringWH()) ~= false then
    if back:GetBitLength() ~= length or back:ToString() ~= e:ToString() then
      fail("the string form with header reads back")
    end
  end
end
function run(e, ops_text, fresh)
  for i = 1, #ops_text - 2, 3 do
    local op, a, b = ops_text:byte(i, i + 2)
    pcall(ops[op % count], e, a, b, fresh)
    check(e, fresh)
  end
end
)";

lua_State* OpenState()
{
    fuzztext::SilenceGameLog();
    InstallHuffmanContextTables();
    lua_State* L = NewLuaHostState();
    Luna<LuaGVector>::Register(L);
    Luna<LuaQuaternion>::Register(L);
    Luna<LuaEncodeBuffer>::Register(L);
    lua_register(L, "fail", Fail);
    if (luaL_dostring(L, kReader) != 0) {
        fprintf(stderr, "reader script: %s\n", lua_tostring(L, -1));
        abort();
    }
    return L;
}

// Pushes a new EventBuffer made from the payload the way mode names.
void PushBuffer(lua_State* L, int mode, const uint8_t* payload, size_t size)
{
    const char* text = reinterpret_cast<const char*>(payload);
    if (mode == 2) {
        std::vector<uint8_t> bytes(payload, payload + size);
        EncodeBuffer source;
        source.SetData(bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size()));
        source.BeginRead();
        PushEventBuffer(L, source);
        return;
    }
    lua_getglobal(L, "EventBuffer");
    if (mode == 0) {
        lua_pushlstring(L, text, size);
        lua_call(L, 1, 1);
        lua_getfield(L, -1, "BeginRead");
        lua_pushvalue(L, -2);
        lua_call(L, 1, 0);
        return;
    }
    lua_call(L, 0, 1);
    lua_getfield(L, -1, "FromStringWH");
    lua_pushvalue(L, -2);
    lua_pushlstring(L, text, size);
    lua_call(L, 2, 0);
    lua_getfield(L, -1, "BeginRead");
    lua_pushvalue(L, -2);
    lua_call(L, 1, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lua_State* L = OpenState();
    if (size < 2 || size > 16384)
        return 0;
    const int mode = data[0] % 3;
    const size_t ops = 3 * size_t{data[1]};
    if (2 + ops > size)
        return 0;
    const int top = lua_gettop(L);
    lua_getglobal(L, "run");
    PushBuffer(L, mode, data + 2 + ops, size - 2 - ops);
    lua_pushlstring(L, reinterpret_cast<const char*>(data + 2), ops);
    lua_getglobal(L, "EventBuffer");
    if (lua_pcall(L, 3, 0, 0) != 0) {
        fprintf(stderr, "reader failed: %s\n", lua_tostring(L, -1));
        abort();
    }
    lua_settop(L, top);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
