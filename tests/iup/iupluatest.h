// What the binding's tests share: a scratch data directory holding the
// binding's two scripts, made current while a Lua state with the binding
// open runs in it, and running a chunk there with its results as text.
#ifndef TESTS_IUP_IUPLUATEST_H
#define TESTS_IUP_IUPLUATEST_H

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <lua.hpp>

#include "iup/iup.h"
#include "iup/iuplua5/iuplua.h"
#include "quorvath2/commonlua/luahost.h"

class IupLuaScratch {
public:
    // Writes lua/iup/iuplua.lua and constants.lua into a new directory, makes
    // it current and opens a host state there (the binding is not opened).
    // False when any step failed.
    bool Open(const std::string& iuplua, const std::string& constants)
    {
        previous_ = std::filesystem::current_path();
        char pattern[] = "/tmp/iupluaXXXXXX";
        if (!mkdtemp(pattern))
            return false;
        dir_ = pattern;
        std::filesystem::create_directories(dir_ / "lua/iup");
        std::ofstream(dir_ / "lua/iup/iuplua.lua") << iuplua;
        std::ofstream(dir_ / "lua/iup/constants.lua") << constants;
        std::filesystem::current_path(dir_);
        L = NewLuaHostState();
        return L != nullptr;
    }
    // Closes the state, goes back to the directory of before, removes the
    // scratch directory.
    void Close()
    {
        if (L)
            lua_close(L);
        L = nullptr;
        if (!dir_.empty()) {
            std::filesystem::current_path(previous_);
            std::filesystem::remove_all(dir_);
            dir_.clear();
        }
    }
    const std::filesystem::path& Dir() const { return dir_; }

    lua_State* L = nullptr;

private:
    std::filesystem::path previous_, dir_;
};

// A value of the stack as tostring gives it.
inline std::string IupLuaShowText(lua_State* L, int index)
{
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, index);
    lua_call(L, 1, 1);
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
}

// "type:value".
inline std::string IupLuaShowTyped(lua_State* L, int index)
{
    return std::string(luaL_typename(L, index)) + ":" + IupLuaShowText(L, index);
}

// Runs code; its results shown one by one and joined by ", ", or
// "error: <message>". The stack is left as it was.
inline std::string IupLuaRun(lua_State* L, const std::string& code,
                             std::string (*show)(lua_State*, int) = IupLuaShowText)
{
    int top = lua_gettop(L);
    std::string out;
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        out = std::string("error: ") + lua_tostring(L, -1);
    } else {
        for (int i = top + 1; i <= lua_gettop(L); ++i)
            out += (i > top + 1 ? ", " : "") + show(L, i);
    }
    lua_settop(L, top);
    return out;
}

// The element behind a global of the script, null when it holds none.
inline Ihandle* IupLuaGlobal(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    Ihandle* e = iuplua_tohandle(L, -1);
    lua_pop(L, 1);
    return e;
}

#endif
