// State set-up, the error report, the protected call, script running and
// function registration.
//
// Error report (one printf per report):
//
//   *** Lua error: <message>\n
//   *** Stack trace:\n
//      1 <short source>:<line, left-aligned in 4> in <name> (<namewhat>)\n
//      2 ...                                   innermost level first
#include "quorvath2/commonlua/luahost.h"

#include <cstdio>
#include <string>

namespace {

// The text of the error value on the stack top; values without a string form
// are named by their type.
std::string ErrorText(lua_State* L, int index)
{
    size_t len = 0;
    const char* s = lua_tolstring(L, index, &len);
    if (s)
        return std::string(s, len);
    return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

void PrintText(const std::string& text)
{
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

void AppendStackTrace(lua_State* L, std::string* text)
{
    *text += "*** Stack trace:\n";
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "Sln", &ar);
        char line[LUA_IDSIZE + 256];
        snprintf(line, sizeof line, "   %d %s:%-4d in %.160s (%s)\n", level + 1, ar.short_src,
                 ar.currentline, ar.name ? ar.name : "(null)", ar.namewhat ? ar.namewhat : "");
        *text += line;
    }
}

// Reads the global logerror with metamethods; run protected, because a
// strict-globals metatable may raise for a missing name.
int GetLogError(lua_State* L)
{
    lua_getfield(L, LUA_GLOBALSINDEX, "logerror");
    return 1;
}

// Hands a copy of the error value on the top to logerror, when there is one.
// The stack is left as found.
void PassToLogError(lua_State* L)
{
    lua_pushcfunction(L, GetLogError);
    if (lua_pcall(L, 0, 1, 0) != 0 || !lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushvalue(L, -2);
    if (lua_pcall(L, 1, 0, 0) != 0) {
        PrintText("logerror failed: " + ErrorText(L, -1) + "\n");
        lua_pop(L, 1);
    }
}

// Lua's os.clock_gettime: always 0.
int OsClockGettime(lua_State* L)
{
    lua_pushnumber(L, 0);
    return 1;
}

StaticLuaFunction*& StaticListHead()
{
    static StaticLuaFunction* head = nullptr;
    return head;
}

}  // namespace

// ---- States -------------------------------------------------------------

lua_State* NewLuaHostState()
{
    lua_State* L = luaL_newstate();
    if (!L) {
        printf("Lua: cannot create a state (out of memory)\n");
        fflush(stdout);
        return nullptr;
    }
    lua_atpanic(L, LuaPanic);
    OpenLuaHostLibs(L);
    return L;
}

void OpenLuaHostLibs(lua_State* L)
{
    luaL_openlibs(L);
    RegisterLuaFunction(L, "os", "clock_gettime", OsClockGettime);
    InstallLuaHostLoader(L);
}

// ---- Error report -------------------------------------------------------

int LuaPanic(lua_State* L)
{
    std::string text = "*** Lua error: " + ErrorText(L, -1) + "\n";
    lua_pop(L, 1);
    AppendStackTrace(L, &text);
    printf("%s", text.c_str());
    fflush(stdout);
    return 0;
}

int LuaReportError(lua_State* L, const char* message)
{
    lua_pushstring(L, message ? message : "");
    return LuaPanic(L);
}

const char* LuaPrintStackTrace(lua_State* L)
{
    static std::string* trace = new std::string;  // never destroyed: safe at exit
    trace->clear();
    AppendStackTrace(L, trace);
    printf("%s", trace->c_str());
    fflush(stdout);
    return trace->c_str();
}

// ---- Protected call -----------------------------------------------------

int CallWithTraceback(lua_State* L, int nargs, int nresults)
{
    int base = lua_gettop(L) - nargs;
    if (!lua_checkstack(L, 2)) {
        lua_settop(L, base - 1);
        PrintText("CallWithTraceback: Lua stack overflow\n");
        return LUA_ERRMEM;
    }
    lua_pushstring(L, "_TRACEBACK");
    lua_rawget(L, LUA_GLOBALSINDEX);
    lua_insert(L, base);
    int status = lua_pcall(L, nargs, nresults, base);
    lua_remove(L, base);
    if (status == 0)
        return 0;
    PassToLogError(L);
    // The handler's result as it is; a value without a string form gets a
    // line of its own.
    std::string text = ErrorText(L, -1);
    if (!lua_isstring(L, -1))
        text += "\n";
    PrintText(text);
    lua_pop(L, 1);
    return status;
}

// ---- Running a script ---------------------------------------------------

int DoLuaFile(lua_State* L, const char* filename)
{
    int status = LuaLoadFile(L, filename);
    if (status != 0) {
        printf("Unable to load %s!\nError:\n", filename ? filename : "stdin");
        puts(ErrorText(L, -1).c_str());
        fflush(stdout);
        return status;
    }
    status = CallWithTraceback(L, 0, LUA_MULTRET);
    if (status != 0) {
        printf("Unable to execute %s!\nError:\n", filename ? filename : "stdin");
        fflush(stdout);
    }
    return status;
}

// ---- Registration -------------------------------------------------------

void RegisterLuaFunction(lua_State* L, const char* table, const char* function, lua_CFunction fn)
{
    if (!table) {
        lua_pushcfunction(L, fn);
        lua_setfield(L, LUA_GLOBALSINDEX, function);
        return;
    }
    int top = lua_gettop(L);
    lua_pushstring(L, table);
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_GLOBALSINDEX, table);
    }
    lua_pushstring(L, function);
    lua_pushcfunction(L, fn);
    lua_settable(L, -3);
    lua_settop(L, top);
}

StaticLuaFunction::StaticLuaFunction(const char* function, lua_CFunction fn)
    : StaticLuaFunction(nullptr, function, fn)
{
}

StaticLuaFunction::StaticLuaFunction(const char* table, const char* function, lua_CFunction fn)
    : table(table), function(function), fn(fn), next(StaticListHead())
{
    StaticListHead() = this;
}

StaticLuaFunction::StaticLuaFunction() : next(StaticListHead())
{
    StaticListHead() = this;
}

void RegisterStaticLuaFunction(StaticLuaFunction* node, lua_State* L)
{
    RegisterLuaFunction(L, node->table, node->function, node->fn);
}

void RegisterStaticLuaFunctions(lua_State* L)
{
    for (StaticLuaFunction* node = StaticListHead(); node; node = node->next)
        RegisterStaticLuaFunction(node, L);
}

void FreeStaticLuaFunctions()
{
    StaticLuaFunction* node = StaticListHead();
    while (node) {
        StaticLuaFunction* next = node->next;
        node->next = nullptr;
        node = next;
    }
    StaticListHead() = nullptr;
}

StaticLuaFunction* FirstStaticLuaFunction()
{
    return StaticListHead();
}
