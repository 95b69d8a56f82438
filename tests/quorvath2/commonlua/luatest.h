// Test helpers for the Lua host: a fixture with a host state and the bound
// types registered, and a runner that turns a Lua snippet's results (or its
// error) into one comparable string.
#ifndef TESTS_QUORVATH2_COMMONLUA_LUATEST_H
#define TESTS_QUORVATH2_COMMONLUA_LUATEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nq/encode/huffman_tables.h"
#include "quorvath2/commonlua/luaencbuf.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luavector.h"

// A snippet and what Run gives for it.
struct LuaCase {
    const char* code;
    const char* expected;
};

// Runs `code` as a chunk named "test"; returns its results through tostring,
// joined by ", ", or "error: <message>". The stack is left as found.
inline std::string RunLua(lua_State* L, const std::string& code)
{
    int top = lua_gettop(L);
    std::string out;
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        out = std::string("error: ") + (message ? message : "(not a string)");
        lua_settop(L, top);
        return out;
    }
    for (int i = top + 1; i <= lua_gettop(L); ++i) {
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (i > top + 1)
            out += ", ";
        out += lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return out;
}

class LuaHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = NewLuaHostState();
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override
    {
        if (L)
            lua_close(L);
    }

    std::string Run(const std::string& code) { return RunLua(L, code); }

    // Runs every case with `prefix` in front, naming a failing snippet;
    // returns what the cases printed.
    std::string RunCases(const LuaCase* cases, size_t count, const std::string& prefix = "")
    {
        std::vector<std::string> results;
        testing::internal::CaptureStdout();
        for (size_t i = 0; i < count; ++i)
            results.push_back(Run(prefix + cases[i].code));
        std::string printed = testing::internal::GetCapturedStdout();
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(results[i], cases[i].expected) << cases[i].code;
        return printed;
    }

    lua_State* L = nullptr;
};

// A host state with the gvector, quaternion and EventBuffer types.
class LuaTypesTest : public LuaHostTest {
protected:
    void SetUp() override
    {
        LuaHostTest::SetUp();
        InstallHuffmanContextTables();
        Luna<LuaGVector>::Register(L);
        Luna<LuaQuaternion>::Register(L);
        Luna<LuaEncodeBuffer>::Register(L);
        ASSERT_EQ(lua_gettop(L), 0);
    }
};

#endif
