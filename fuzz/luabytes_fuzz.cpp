// Fuzzes the decoders that take script or network bytes: base64.Decode,
// cypher.Decode and zlib.uncompress, through their Lua functions. Input:
//
//   [mode] [size lo] [size hi] [key: 8 bytes] [data ...]
//
// mode % 3 picks the decoder; the two size bytes give zlib's output size
// (0..65535, so no run asks for more memory than a script sensibly would).
// Every decoder must answer without a fault: base64 with at most 3 bytes
// per 4 characters, cypher with nil or exactly the header's length, zlib
// with nil and 0 or at most the size asked for.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "quorvath2/commonlua/luabase64.h"
#include "quorvath2/commonlua/luacypher.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luazlib.h"

namespace {

lua_State* State()
{
    static lua_State* L = [] {
        lua_State* s = NewLuaHostState();
        RegisterBase64Module(s);
        RegisterCypherModule(s);
        RegisterZlibModule(s);
        return s;
    }();
    return L;
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 11)
        return 0;
    lua_State* L = State();
    const int mode = bytes[0] % 3;
    const lua_Integer outSize = bytes[1] | bytes[2] << 8;
    const std::string key(reinterpret_cast<const char*>(bytes + 3), 8);
    const std::string data(reinterpret_cast<const char*>(bytes + 11), size - 11);
    static const char* const modules[] = {"base64", "cypher", "zlib"};
    static const char* const functions[] = {"Decode", "Decode", "uncompress"};
    lua_getfield(L, LUA_GLOBALSINDEX, modules[mode]);
    lua_getfield(L, -1, functions[mode]);
    lua_pushlstring(L, data.data(), data.size());
    if (mode == 1)
        lua_pushlstring(L, key.data(), key.size());
    else if (mode == 2)
        lua_pushinteger(L, outSize);
    const int args = mode == 0 ? 1 : 2;
    Check(lua_pcall(L, args, LUA_MULTRET, 0) == 0);
    size_t length = 0;
    const bool isString = lua_type(L, 2) == LUA_TSTRING;
    if (isString)
        lua_tolstring(L, 2, &length);
    if (mode == 0) {
        Check(isString && length <= data.size() / 4 * 3);
    } else if (mode == 1) {
        uint32_t header = 0;
        for (int i = 0; i < 4 && size_t(i) < data.size(); ++i)
            header |= uint32_t(uint8_t(data[size_t(i)])) << (8 * i);
        Check(lua_isnil(L, 2) || (isString && (data.empty() ? length == 0 : length == header)));
    } else {
        Check(lua_gettop(L) == 3);
        Check(lua_isnil(L, 2) ? lua_tointeger(L, 3) == 0 : (isString && lua_Integer(length) <= outSize));
    }
    lua_settop(L, 0);
    return 0;
}
