// The Lua host: state set-up, the archive-aware script loader, the error
// report, the protected call every engine-to-Lua call goes through, script
// running and function registration.
//
// Lua is the C++ build of Lua 5.1: a Lua error is a C++ exception, so it
// unwinds C++ frames between the raise and the protected call and runs their
// destructors. Code called from Lua must not swallow exceptions with
// catch (...) unless it rethrows.
//
// Everything here runs on the game thread, except gLuaArchiveLoading, which
// may be set before that thread starts.
#pragma once

#include <atomic>
#include <cstdint>

#include <lua.hpp>

// While non-zero, LuaLoadFile reads named scripts through the archive layer
// (archive entries and memory entries first, then the disk file). The client
// sets it once, before it creates its state; it applies to every state.
extern std::atomic<int32_t> gLuaArchiveLoading;

// ---- States -------------------------------------------------------------

// luaL_newstate (realloc/free allocator), LuaPanic as the panic function and
// OpenLuaHostLibs. Null when the state cannot be created.
lua_State* NewLuaHostState();
// The standard libraries, os.clock_gettime, and the host loader over
// loadfile, dofile and the file searchers of require.
void OpenLuaHostLibs(lua_State* L);
// Replaces loadfile, dofile and package.loaders[2..4] (Lua files, C
// libraries, C roots) by the host's versions, which load through LuaLoadFile
// and test candidate files with rlExists. C libraries are still loaded from
// disk by the operating system's loader through package.loadlib. Without the
// package library only loadfile and dofile are replaced.
void InstallLuaHostLoader(lua_State* L);

// ---- Loading and running ------------------------------------------------

// luaL_loadfile with the archive layer: pushes the compiled chunk or an error
// message and returns 0 or LUA_ERRSYNTAX, LUA_ERRMEM, LUA_ERRFILE. A null name
// reads standard input. With archive loading on, a first line starting with
// "#" is not skipped.
int LuaLoadFile(lua_State* L, const char* filename);

// Loads and runs a script; on success every result of the chunk stays on the
// stack. On failure prints what failed and returns the Lua status (a load
// error leaves its message on the stack).
int DoLuaFile(lua_State* L, const char* filename);

// Calls the function under the nargs arguments on the stack top in protected
// mode with the global _TRACEBACK as the message handler. Success: 0, results
// as lua_pcall leaves them. Failure: the error value is passed to the global
// logerror (when it is a function) and printed, nothing of the call stays on
// the stack, and the Lua status is returned.
int CallWithTraceback(lua_State* L, int nargs, int nresults);

// ---- Error report -------------------------------------------------------

// Prints "*** Lua error: <message>" and the stack trace for the message on
// the stack top, pops it, returns 0. As the panic function Lua ends the
// process after it returns.
int LuaPanic(lua_State* L);
// The same report for a message pushed here ("" for null); does not end the
// process.
int LuaReportError(lua_State* L, const char* message);
// Prints and returns the stack-trace part of the report. The text lives in a
// process-wide string until the next call.
const char* LuaPrintStackTrace(lua_State* L);

// ---- Registration -------------------------------------------------------

// Sets the global `function` (table null) or the field `function` of the
// global table `table`, which is created when that global is nil. The stack
// is left as found.
void RegisterLuaFunction(lua_State* L, const char* table, const char* function, lua_CFunction fn);

// A C function that registers itself at static initialisation: a node of
// static storage duration linked into the process-wide list when constructed.
struct StaticLuaFunction {
    StaticLuaFunction(const char* function, lua_CFunction fn);
    StaticLuaFunction(const char* table, const char* function, lua_CFunction fn);
    // Links a node whose fields are already filled.
    StaticLuaFunction();

    const char* table;
    const char* function;
    lua_CFunction fn;
    StaticLuaFunction* next;
};

void RegisterStaticLuaFunction(StaticLuaFunction* node, lua_State* L);
// Registers every node from the head on (the reverse of construction order).
void RegisterStaticLuaFunctions(lua_State* L);
// Empties the list. The nodes are static objects owned by their modules, so
// they are unlinked, not deleted.
void FreeStaticLuaFunctions();
// Head of the list (null when empty).
StaticLuaFunction* FirstStaticLuaFunction();
