#include "quorvath2/commonlua/luazlib.h"

#include <cstdint>
#include <cstdlib>

#include <lua.hpp>
#include <zlib.h>

namespace {

// Pushes the bytes and their length, or nil and 0 when bytes is null; frees
// the bytes.
int PushResult(lua_State* L, unsigned char* bytes, uLongf length)
{
    if (!bytes) {
        lua_pushnil(L);
        lua_pushinteger(L, 0);
        return 2;
    }
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes), length);
    std::free(bytes);
    lua_pushinteger(L, lua_Integer(length));
    return 2;
}

int Lua_compress(lua_State* L)
{
    size_t length;
    const char* data = luaL_checklstring(L, 1, &length);
    uLongf size = compressBound(uLong(length));
    unsigned char* out = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (out && compress2(out, &size, reinterpret_cast<const Bytef*>(data), uLong(length), 9) != Z_OK) {
        std::free(out);
        out = nullptr;
    }
    return PushResult(L, out, size);
}

// The size is the caller's: a negative one, or one that cannot be
// allocated, fails as a too-small buffer does. zlib takes a zero-size
// buffer as leave to decode into a scratch byte of its own and reports
// success, so the buffer gets one spare byte and a result that needs it
// fails as too large.
int Lua_uncompress(lua_State* L)
{
    size_t length;
    const char* data = luaL_checklstring(L, 1, &length);
    const lua_Integer wanted = luaL_checkinteger(L, 2);
    const uLongf limit = wanted > 0 ? uLongf(wanted) : 0;
    uLongf size = limit + 1;
    unsigned char* out = wanted >= 0 ? static_cast<unsigned char*>(std::malloc(size)) : nullptr;
    if (out && (uncompress(out, &size, reinterpret_cast<const Bytef*>(data), uLong(length)) != Z_OK || size > limit)) {
        std::free(out);
        out = nullptr;
    }
    return PushResult(L, out, size);
}

// The checksum of the string at 1 (no data when it is not a string),
// continuing from the number at 2 or from the function's initial value.
template <uLong (*Sum)(uLong, const Bytef*, z_size_t)>
int Checksum(lua_State* L)
{
    size_t length = 0;
    const char* data = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : nullptr;
    uLong start = Sum(0, Z_NULL, 0);
    if (lua_type(L, 2) == LUA_TNUMBER) {
        // Out-of-range numbers (and NaN) would not convert: they start at 0.
        const lua_Number n = lua_tonumber(L, 2);
        start = n > -9.0e18 && n < 9.0e18 ? uint32_t(int64_t(n)) : 0;
    }
    const uLong sum = Sum(start, reinterpret_cast<const Bytef*>(data), data ? length : 0);
    lua_pushnumber(L, lua_Number(uint32_t(sum)));
    return 1;
}

const luaL_Reg kZlibFunctions[] = {
    {"compress", Lua_compress},
    {"uncompress", Lua_uncompress},
    {"adler32", Checksum<adler32_z>},
    {"crc32", Checksum<crc32_z>},
    {nullptr, nullptr},
};

}  // namespace

void RegisterZlibModule(lua_State* L)
{
    luaL_register(L, "zlib", kZlibFunctions);
    lua_pop(L, 1);
}
