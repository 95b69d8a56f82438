/*
 * Implements Base64 encoding and decoding over byte strings and exposes both to Lua as
 * base64.Encode and base64.Decode. The decode table is built at compile time from the alphabet.
 * Each Lua wrapper checks its string argument, calls the matching C++ function and pushes the
 * result as a byte string, so embedded zero bytes survive. RegisterBase64Module must run on a
 * state before scripts can reach either function.
 */
#include "quorvath2/commonlua/luabase64.h"

#include <cstdint>

#include <lua.hpp>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct DecodeTable {
    uint8_t value[256];
    constexpr DecodeTable() : value()
    {
        for (int i = 0; i < 256; ++i)
            value[i] = 255;
        for (int i = 0; i < 64; ++i)
            value[uint8_t(kAlphabet[i])] = uint8_t(i);
        value[uint8_t(' ')] = 62;
        value[uint8_t('=')] = 0;
    }
};

constexpr DecodeTable kDecode;

int Lua_Encode(lua_State* L)
{
    size_t length;
    const char* data = luaL_checklstring(L, 1, &length);
    std::string out = Base64Encode(data, length);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int Lua_Decode(lua_State* L)
{
    size_t length;
    const char* text = luaL_checklstring(L, 1, &length);
    std::string out = Base64Decode(text, length);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

const luaL_Reg kBase64Functions[] = {
    {"Encode", Lua_Encode},
    {"Decode", Lua_Decode},
    {nullptr, nullptr},
};

}  // namespace

std::string Base64Encode(const void* data, size_t length)
{
    const uint8_t* in = static_cast<const uint8_t*>(data);
    std::string out;
    // Every 3 bytes become 4 characters, and a partial group is padded to 4: 4 bytes reserve (4 +
    // 2) / 3 * 4 = 8.
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One leftover byte gives two characters plus "=="; two leftover bytes give three characters
    // plus "=".
    if (length - i == 1) {
        const uint32_t v = uint32_t(in[i]) << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (length - i == 2) {
        const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string Base64Decode(const char* text, size_t length)
{
    const uint8_t* in = reinterpret_cast<const uint8_t*>(text);
    std::string out;
    // Reserves 3 bytes for each full group of 4 characters; a group ending in padding gives fewer.
    out.reserve(length / 4 * 3);
    for (size_t i = 0; i + 4 <= length; i += 4) {
        const uint32_t p = kDecode.value[in[i]], q = kDecode.value[in[i + 1]];
        const uint32_t r = kDecode.value[in[i + 2]], s = kDecode.value[in[i + 3]];
        out += char(uint8_t(p << 2 | q >> 4));
        if (in[i + 2] == '=')
            continue;
        out += char(uint8_t(q << 4 | r >> 2));
        if (in[i + 3] == '=')
            continue;
        out += char(uint8_t(r << 6 | s));
    }
    return out;
}

void RegisterBase64Module(lua_State* L)
{
    luaL_register(L, "base64", kBase64Functions);
    // Pops the module table that luaL_register leaves on the stack.
    lua_pop(L, 1);
}
