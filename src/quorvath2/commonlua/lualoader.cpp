// The host's script loader: luaL_loadfile over the archive layer, and the
// file searchers of require with the archive layer's existence test.
//
//   LuaLoadFile(name)
//     name null ............ "=stdin", C library, "#" line and binary rules
//     archive loading on ... "@name", rlfopen (archives, memory, disk);
//                            the text goes to the compiler as it is
//     archive loading off .. "@name", fopen "r"; a first line starting with
//                            "#" is replaced by an empty line; a precompiled
//                            chunk (ESC) is reopened with "rb"
//   failure: "cannot open|read|reopen <name>: <strerror>", status LUA_ERRFILE
//
// The searchers keep Lua 5.1's rules: "." becomes "/", package.path or
// package.cpath is walked template by template with "?" replaced, and every
// candidate that rlExists rejects adds "\n\tno file '<candidate>'".
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "nq/kernel/raylib.h"
#include "quorvath2/commonlua/luahost.h"

std::atomic<int32_t> gLuaArchiveLoading{0};

namespace {

constexpr int kReadBufferSize = 1024;

struct LoadReader {
    int extraline = 0;
    FILE* file = nullptr;
    RaylibFile* archive = nullptr;
    char buffer[kReadBufferSize];
};

const char* ReadChunk(lua_State*, void* data, size_t* size)
{
    LoadReader* r = static_cast<LoadReader*>(data);
    if (r->extraline) {
        r->extraline = 0;
        *size = 1;
        return "\n";
    }
    if (r->archive) {
        if (rlfeof(r->archive))
            return nullptr;
        *size = rlread(r->buffer, sizeof r->buffer, r->archive);
    } else {
        if (feof(r->file))
            return nullptr;
        *size = fread(r->buffer, 1, sizeof r->buffer, r->file);
    }
    return *size > 0 ? r->buffer : nullptr;
}

// Pushes "cannot <what> <name>: <error>", removes the chunk name, returns
// LUA_ERRFILE.
int FileError(lua_State* L, const char* what, int nameIndex)
{
    const char* error = strerror(errno);
    const char* name = lua_tostring(L, nameIndex) + 1;
    lua_pushfstring(L, "cannot %s %s: %s", what, name, error);
    lua_remove(L, nameIndex);
    return LUA_ERRFILE;
}

int LoadFromArchive(lua_State* L, const char* filename, int nameIndex)
{
    LoadReader reader;
    reader.archive = rlfopen(filename, "rb", nullptr);
    if (!reader.archive)
        return FileError(L, "open", nameIndex);
    int status = lua_load(L, ReadChunk, &reader, lua_tostring(L, nameIndex));
    rlfclose(reader.archive);
    lua_remove(L, nameIndex);
    return status;
}

// The C library path; filename null reads standard input.
int LoadWithStdio(lua_State* L, const char* filename, int nameIndex)
{
    LoadReader reader;
    reader.file = filename ? fopen(filename, "r") : stdin;
    if (!reader.file)
        return FileError(L, "open", nameIndex);
    int c = getc(reader.file);
    if (c == '#') {
        reader.extraline = 1;
        while ((c = getc(reader.file)) != EOF && c != '\n') {
        }
        if (c == '\n')
            c = getc(reader.file);
    }
    if (c == LUA_SIGNATURE[0] && filename) {
        reader.file = freopen(filename, "rb", reader.file);
        if (!reader.file)
            return FileError(L, "reopen", nameIndex);
        while ((c = getc(reader.file)) != EOF && c != LUA_SIGNATURE[0]) {
        }
        reader.extraline = 0;
    }
    ungetc(c, reader.file);
    int status = lua_load(L, ReadChunk, &reader, lua_tostring(L, nameIndex));
    int readError = ferror(reader.file);
    if (filename)
        fclose(reader.file);
    if (readError) {
        lua_settop(L, nameIndex);
        return FileError(L, "read", nameIndex);
    }
    lua_remove(L, nameIndex);
    return status;
}

// ---- loadfile and dofile ------------------------------------------------

int LuaLoadfile(lua_State* L)
{
    const char* filename = luaL_optstring(L, 1, nullptr);
    if (LuaLoadFile(L, filename) == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int LuaDofile(lua_State* L)
{
    const char* filename = luaL_optstring(L, 1, nullptr);
    int n = lua_gettop(L);
    if (LuaLoadFile(L, filename) != 0)
        lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - n;
}

// ---- require's file searchers -------------------------------------------
// Each searcher runs with the package table as its environment, as Lua's own.

// Pushes the next template of a ";"-separated path; null at the end.
const char* PushNextTemplate(lua_State* L, const char* path)
{
    while (*path == ';')
        path++;
    if (*path == '\0')
        return nullptr;
    const char* end = strchr(path, ';');
    if (!end)
        end = path + strlen(path);
    lua_pushlstring(L, path, size_t(end - path));
    return end;
}

// The first candidate of package.<pathName> that exists (left on the stack
// top), or null with the list of rejected candidates on the stack top.
const char* FindFile(lua_State* L, const char* name, const char* pathName)
{
    name = luaL_gsub(L, name, ".", "/");
    lua_getfield(L, LUA_ENVIRONINDEX, pathName);
    const char* path = lua_tostring(L, -1);
    if (!path)
        luaL_error(L, "'package.%s' must be a string", pathName);
    lua_pushliteral(L, "");
    while ((path = PushNextTemplate(L, path)) != nullptr) {
        const char* filename = luaL_gsub(L, lua_tostring(L, -1), "?", name);
        lua_remove(L, -2);
        if (rlExists(filename))
            return filename;
        lua_pushfstring(L, "\n\tno file '%s'", filename);
        lua_remove(L, -2);
        lua_concat(L, 2);
    }
    return nullptr;
}

void LoadError(lua_State* L, const char* filename)
{
    luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), filename,
               lua_tostring(L, -1));
}

// "luaopen_" + the name after its first "-", with "." replaced by "_".
const char* PushOpenFunctionName(lua_State* L, const char* modname)
{
    const char* mark = strchr(modname, '-');
    if (mark)
        modname = mark + 1;
    const char* name = luaL_gsub(L, modname, ".", "_");
    name = lua_pushfstring(L, "luaopen_%s", name);
    lua_remove(L, -2);
    return name;
}

// package.loadlib(filename, function), kept as upvalue 1 of the C searchers.
// Leaves the function, or nil, the message and "open" or "init"; returns
// true for a function.
bool LoadLib(lua_State* L, const char* filename, const char* function)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushstring(L, filename);
    lua_pushstring(L, function);
    lua_call(L, 2, 3);
    if (!lua_isnil(L, -3)) {
        lua_pop(L, 2);
        return true;
    }
    return false;
}

int SearchLua(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const char* filename = FindFile(L, name, "path");
    if (!filename)
        return 1;
    if (LuaLoadFile(L, filename) != 0)
        LoadError(L, filename);
    return 1;
}

int SearchC(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const char* filename = FindFile(L, name, "cpath");
    if (!filename)
        return 1;
    const char* function = PushOpenFunctionName(L, name);
    if (!LoadLib(L, filename, function)) {
        lua_pop(L, 1);  // "open" or "init"
        LoadError(L, filename);
    }
    return 1;
}

int SearchCRoot(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const char* dot = strchr(name, '.');
    if (!dot)
        return 0;
    lua_pushlstring(L, name, size_t(dot - name));
    const char* filename = FindFile(L, lua_tostring(L, -1), "cpath");
    if (!filename)
        return 1;
    const char* function = PushOpenFunctionName(L, name);
    if (LoadLib(L, filename, function))
        return 1;
    bool missingFunction = strcmp(lua_tostring(L, -1), "init") == 0;
    lua_pop(L, 1);
    if (!missingFunction)
        LoadError(L, filename);
    lua_pushfstring(L, "\n\tno module '%s' in file '%s'", name, filename);
    return 1;
}

// package.loaders[index] = searcher, with the package table as environment
// and package.loadlib as upvalue. Expects the package table at -2 and the
// loaders table at -1.
void SetSearcher(lua_State* L, int index, lua_CFunction searcher)
{
    lua_getfield(L, -2, "loadlib");
    lua_pushcclosure(L, searcher, 1);
    lua_pushvalue(L, -3);
    lua_setfenv(L, -2);
    lua_rawseti(L, -2, index);
}

}  // namespace

int LuaLoadFile(lua_State* L, const char* filename)
{
    int nameIndex = lua_gettop(L) + 1;
    if (!filename) {
        lua_pushliteral(L, "=stdin");
        return LoadWithStdio(L, nullptr, nameIndex);
    }
    lua_pushfstring(L, "@%s", filename);
    if (gLuaArchiveLoading.load(std::memory_order_relaxed) != 0)
        return LoadFromArchive(L, filename, nameIndex);
    return LoadWithStdio(L, filename, nameIndex);
}

void InstallLuaHostLoader(lua_State* L)
{
    int top = lua_gettop(L);
    lua_pushcfunction(L, LuaLoadfile);
    lua_setfield(L, LUA_GLOBALSINDEX, "loadfile");
    lua_pushcfunction(L, LuaDofile);
    lua_setfield(L, LUA_GLOBALSINDEX, "dofile");
    lua_getfield(L, LUA_GLOBALSINDEX, "package");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "loaders");
        if (lua_istable(L, -1)) {
            SetSearcher(L, 2, SearchLua);
            SetSearcher(L, 3, SearchC);
            SetSearcher(L, 4, SearchCRoot);
        }
    }
    lua_settop(L, top);
}
