// The client's Lua state opens the byte-string, settings and network
// modules, the TCPSocket type and the VoiceChat table.
#include <lua.hpp>

#include "luatest.h"
#include "quorvath3/luastate.h"

namespace {

TEST(ClientLuaState, OpensTheScriptsModules)
{
    lua_State* L = CreateLuaState();
    ASSERT_NE(L, nullptr);
    // Most cases only check that each name resolves to a function or table; the third is a full
    // round trip, compressing 'abc', uncompressing it with its known length 3, then base64
    // encoding and decoding, so 'abc' comes back only if all four calls agree.
    const LuaCase cases[] = {
        {"return type(cypher.Encode), type(cypher.bcryptstuff), type(base64.Decode), type(zlib.crc32)",
         "function, function, function, function"},
        {"return type(nqnet.SendChat), type(nqini.WriteString), type(TCPSocket)", "function, function, table"},
        {"return base64.Decode(base64.Encode(zlib.uncompress(zlib.compress('abc'), 3)))", "abc"},
        {"return nqnet.IsConnected(), select('#', nqnet.GetStats())", "false, 0"},  // no engine running
        {"return select('#', TCPSocket():GetSocketError()), TCPSocket():Connect('127.0.0.1', 1)",
         "0, nil, no event loop"},
        {"local n = 0 for _ in pairs(VoiceChat) do n = n + 1 end return n, VoiceChat.Connect('a', 'b', 'c', 'd', 'e')",
         "37, 1796"},
    };
    for (const LuaCase& c : cases)
        EXPECT_EQ(RunLua(L, c.code), c.expected) << c.code;
    // Each RunLua call must leave the stack balanced; a value left behind by any case makes the
    // top nonzero.
    EXPECT_EQ(lua_gettop(L), 0);
    ShutdownLua(L);
}

}  // namespace
