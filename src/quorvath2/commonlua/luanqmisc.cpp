// The `nqmisc` module.
#include "quorvath2/commonlua/luanqmisc.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <ctime>

#include "nq/kernel/clock.h"
#include "nq/utils/strnatcmp.h"
#include "quorvath2/commonlua/luabit.h"

namespace {

int Lua_GetGameTime(lua_State* L)
{
    GameClock* clock = GetCurrentGameClock();
    lua_pushnumber(L, clock ? static_cast<uint32_t>(clock->GetTime()) : 0);
    return 1;
}

// b - a, each truncated to 64 bits; the difference wraps to signed 32 bits.
int Lua_DiffTime(lua_State* L)
{
    uint64_t a = static_cast<uint64_t>(LuaNumberToInt64(lua_tonumber(L, 1)));
    uint64_t b = static_cast<uint64_t>(LuaNumberToInt64(lua_tonumber(L, 2)));
    lua_pushnumber(L, static_cast<int32_t>(static_cast<uint32_t>(b - a)));
    return 1;
}

void SetField(lua_State* L, const char* key, lua_Integer value)
{
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

// Moves the broken-down time into the game's calendar. A year that the
// int field cannot hold (times some two billion years away) fails.
bool ToGameCalendar(tm* t)
{
    const int64_t year = int64_t(t->tm_year) + kGameCalendarYearOffset;
    if (year > INT_MAX || year < INT_MIN)
        return false;
    t->tm_year = int(year);
    return true;
}

// The table of a broken-down time already in the game's calendar.
void PushDateTable(lua_State* L, const tm& t)
{
    lua_createtable(L, 0, 9);
    SetField(L, "sec", t.tm_sec);
    SetField(L, "min", t.tm_min);
    SetField(L, "hour", t.tm_hour);
    SetField(L, "day", t.tm_mday);
    SetField(L, "month", t.tm_mon + 1);
    SetField(L, "year", lua_Integer(t.tm_year) + 1900);
    SetField(L, "wday", t.tm_wday + 1);
    SetField(L, "yday", t.tm_yday + 1);
    lua_pushboolean(L, t.tm_isdst);
    lua_setfield(L, -2, "isdst");
}

// os.date with the game's years: "!" selects UTC, "*t" gives a table,
// anything else is a strftime format of at most 255 characters of output.
// A time of -1 (or none) is now. A time the system cannot break down, or
// whose game year an int cannot hold, gives nil.
int Lua_date(lua_State* L)
{
    const char* format = luaL_optstring(L, 1, "%c");
    double when = luaL_optnumber(L, 2, -1);
    time_t t = when == -1 ? time(nullptr) : static_cast<time_t>(LuaNumberToInt64(when));
    bool utc = format[0] == '!';
    if (utc)
        ++format;
    tm broken;
    if (!(utc ? gmtime_r(&t, &broken) : localtime_r(&t, &broken)) || !ToGameCalendar(&broken)) {
        lua_pushnil(L);
        return 1;
    }
    if (strcmp(format, "*t") == 0) {
        PushDateTable(L, broken);
        return 1;
    }
    char text[256];
    size_t length = strftime(text, sizeof text, format, &broken);
    // An empty format makes no text, which strftime also reports as 0.
    if (length == 0 && format[0])
        return luaL_error(L, "`date' format too long");
    lua_pushlstring(L, text, length);
    return 1;
}

int Lua_NQGetHostName(lua_State* L)
{
    char name[256];
    if (gethostname(name, sizeof name - 1) != 0) {
        lua_pushstring(L, "unknown host name");
        return 1;
    }
    name[sizeof name - 1] = '\0';
    lua_pushstring(L, name);
    return 1;
}

int Lua_strnatcmp(lua_State* L)
{
    const char* a = luaL_checkstring(L, 1);
    lua_pushnumber(L, strnatcmp(a, luaL_checkstring(L, 2)));
    return 1;
}

int Lua_strnatcasecmp(lua_State* L)
{
    const char* a = luaL_checkstring(L, 1);
    lua_pushnumber(L, strnatcasecmp(a, luaL_checkstring(L, 2)));
    return 1;
}

}  // namespace

const luaL_Reg kLuaNQMiscFunctions[] = {
    {"GetGameTime", Lua_GetGameTime},
    {"DiffTime", Lua_DiffTime},
    {"date", Lua_date},
    {"NQGetHostName", Lua_NQGetHostName},
    {"strnatcmp", Lua_strnatcmp},
    {"strnatcasecmp", Lua_strnatcasecmp},
    {nullptr, nullptr},
};

void RegisterNQMiscModule(lua_State* L)
{
    luaL_register(L, "nqmisc", kLuaNQMiscFunctions);
    lua_pop(L, 1);
}
