// iup.Alarm and iup.ListDialog: the two libraries that run a predefined
// dialog instead of making an element.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "iup/iuplua5/iupbindings.h"
#include "iup/iuplua5/iuplua.h"


// iup.Alarm (title, message, button 1, button 2, button 3): the number of the
// button pressed.
int iuplua_new_alarm(lua_State* L)
{
    const char* title = luaL_checkstring(L, 1);
    const char* message = luaL_checkstring(L, 2);
    const char* b1 = iuplua_optstring(L, 3, nullptr);
    const char* b2 = iuplua_optstring(L, 4, nullptr);
    const char* b3 = iuplua_optstring(L, 5, nullptr);
    lua_pushnumber(L, IupAlarm(title, message, b1, b2, b3));
    return 1;
}

namespace {

void FreeStrings(char** strings, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        free(strings[i]);
    free(strings);
}

// Raises the argument error for n unless it is a table of numbers.
void CheckNumbers(lua_State* L, int n)
{
    luaL_checktype(L, n, LUA_TTABLE);
    size_t count = lua_objlen(L, n);
    for (size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, n, static_cast<int>(i));
        if (!lua_isnumber(L, -1))
            luaL_argerror(L, n, "table of numbers expected");
        lua_pop(L, 1);
    }
}

}  // namespace

// iup.ListDialog (kind, title, size, items, op, max_col, max_lin, marks).
// The dialog sees at most as many entries as the copied arrays it reads
// hold (the items, and for kind 2 the marks too), so a size larger than
// either never reads or writes past them. Kind 2 writes the
// marks back into the table and returns the last argument; other kinds
// return the dialog's number.
//
// Lua errors unwind without destructors, so both tables are checked before
// either is copied, and the native arrays are freed before the marks are
// written back through lua_settable (whose metamethods may raise).
int iuplua_new_listdialog(lua_State* L)
{
    int last = lua_gettop(L);
    int kind = luaL_checkint(L, 1);
    const char* title = luaL_checkstring(L, 2);
    int size = luaL_checkint(L, 3);
    int op = luaL_checkint(L, 5);
    int columns = luaL_checkint(L, 6);
    int lines = luaL_checkint(L, 7);
    CheckNumbers(L, 8);
    size_t itemCount = (luaL_checktype(L, 4, LUA_TTABLE), lua_objlen(L, 4));
    size_t markCount = lua_objlen(L, 8);
    char** items = iuplua_checkstringtable(L, 4);
    int* marks = iuplua_checkinttable(L, 8);
    // Only kind 2 reads and writes the marks, so only kind 2 is bounded by them.
    size_t count = std::min(static_cast<size_t>(std::max(size, 0)), itemCount);
    if (kind == 2)
        count = std::min(count, markCount);
    int result = IupListDialog(kind, title, static_cast<int>(count), items, op, columns, lines, marks);
    size_t keptCount = std::min(count, markCount);
    int* kept = static_cast<int*>(lua_newuserdata(L, keptCount * sizeof(int) + 1));
    std::copy(marks, marks + keptCount, kept);
    FreeStrings(items, itemCount);
    free(marks);
    if (kind != 2) {
        lua_pushnumber(L, result);
        return 1;
    }
    for (size_t i = 1; i <= count; ++i) {
        lua_pushnumber(L, static_cast<lua_Number>(i));
        lua_pushnumber(L, kept[i - 1]);
        lua_settable(L, 8);
    }
    lua_pushvalue(L, last);
    return 1;
}

