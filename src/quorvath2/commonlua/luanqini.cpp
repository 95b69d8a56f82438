/*
 * Bridges four Lua functions to the engine's INI settings service. Reads pass the section, key,
 * default and an optional file name straight through. Writes go to config.ini only after the
 * line-break check in RefuseLineBreaks.
 */
#include "quorvath2/commonlua/luanqini.h"

#include <cstring>

#include <lua.hpp>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/inifile.h"

namespace {

// Reads fall back to this file when argument 4 is absent, and writes always use it.
constexpr const char* kDefaultFile = "config.ini";
constexpr unsigned kReadBufferSize = 1023;

// Section (optional, ""), key and default are read without type errors: a
// missing text goes on as none.
const char* Section(lua_State* L)
{
    // lua_tolstring converts a number argument to a string in place; any other non-string gives
    // null, read here as an empty section.
    const char* section = lua_tolstring(L, 1, nullptr);
    return section ? section : "";
}

const char* File(lua_State* L)
{
    const char* file = lua_tolstring(L, 4, nullptr);
    return file ? file : kDefaultFile;
}

// A text the file would take as a line break.
bool BreaksLines(const char* text) { return text && std::strpbrk(text, "\r\n"); }

// A null text, such as WriteInt's value, passes the check; one log line covers whichever of the
// three is refused.
bool RefuseLineBreaks(const char* section, const char* key, const char* value)
{
    if (!BreaksLines(section) && !BreaksLines(key) && !BreaksLines(value))
        return false;
    LogOrPrintf("nqini: refusing to write a section, key or value holding a line break\n");
    return true;
}

int Lua_ReadInt(lua_State* L)
{
    // The key may be null and is passed on as null; a non-number default reads as 0.
    const int value = GetNQIniFuncs()->GetInt(Section(L), lua_tolstring(L, 2, nullptr), int(lua_tointeger(L, 3)),
                                              File(L));
    lua_pushinteger(L, value);
    return 1;
}

int Lua_ReadString(lua_State* L)
{
    // Zero-filling means the pushed result is an empty string if GetString writes nothing into the
    // buffer.
    char buffer[kReadBufferSize] = {};
    GetNQIniFuncs()->GetString(Section(L), lua_tolstring(L, 2, nullptr), lua_tolstring(L, 3, nullptr), buffer,
                               sizeof buffer, File(L));
    lua_pushstring(L, buffer);
    return 1;
}

int Lua_WriteInt(lua_State* L)
{
    const char* section = Section(L);
    const char* key = lua_tolstring(L, 2, nullptr);
    // Argument 4 is ignored: writes always target the default file.
    if (!RefuseLineBreaks(section, key, nullptr))
        GetNQIniFuncs()->WriteInt(section, key, int(lua_tointeger(L, 3)), kDefaultFile);
    return 0;
}

int Lua_WriteString(lua_State* L)
{
    const char* section = Section(L);
    const char* key = lua_tolstring(L, 2, nullptr);
    // A nil argument 3 gives a null value, which passes the line-break check unchanged.
    const char* value = lua_tolstring(L, 3, nullptr);
    if (!RefuseLineBreaks(section, key, value))
        GetNQIniFuncs()->WriteString(section, key, value, kDefaultFile);
    return 0;
}

const luaL_Reg kNqiniFunctions[] = {
    {"ReadInt", Lua_ReadInt},
    {"ReadString", Lua_ReadString},
    {"WriteInt", Lua_WriteInt},
    {"WriteString", Lua_WriteString},
    {nullptr, nullptr},
};

}  // namespace

// Unlike the other modules' registrars, this one leaves the table on the stack for the caller.
int RegisterNqiniModule(lua_State* L)
{
    luaL_register(L, "nqini", kNqiniFunctions);
    return 1;
}
