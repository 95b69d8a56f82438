// The `nqsys` module.
#include "quorvath2/commonlua/luanqsys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/memfile.h"
#include "nq/kernel/raylib.h"

namespace {

NQSysWritePathCheck g_writePathCheck = nullptr;

// The name argument, or null when it is missing or not a string (a number
// converts, as lua_tolstring does).
const char* NameArgument(lua_State* L, int index)
{
    return lua_isstring(L, index) ? lua_tostring(L, index) : nullptr;
}

bool MayWrite(const char* path)
{
    if (!g_writePathCheck || g_writePathCheck(path))
        return true;
    LogOrPrintf("Refusing to write %s: scripts write only inside the data directory.\n", path);
    return false;
}

// Collects a directory listing: names in the order reported.
class enumcb : public EnumerateFilesCallbackIF {
public:
    ~enumcb() override
    {
        directories.clear();
        files.clear();
    }
    void OnFile(const char* name, int, const char*) override { files.emplace_back(name); }
    void OnDirectory(const char* name, int, const char*) override { directories.emplace_back(name); }

    std::vector<std::string> directories;
    std::vector<std::string> files;
};

void PushNameList(lua_State* L, const std::vector<std::string>& names)
{
    lua_createtable(L, static_cast<int>(names.size()), 0);
    for (size_t i = 0; i < names.size(); ++i) {
        lua_pushlstring(L, names[i].data(), names[i].size());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
}

// The path is the value on the stack top ("." when that is not a string).
int Lua_NQDir(lua_State* L)
{
    const char* path = lua_gettop(L) > 0 ? NameArgument(L, -1) : nullptr;
    enumcb listing;
    EnumerateFiles(path ? path : ".", &listing);
    PushNameList(L, listing.directories);
    PushNameList(L, listing.files);
    return 2;
}

int Lua_IsExist(lua_State* L)
{
    const char* path = NameArgument(L, 1);
    lua_pushboolean(L, path && FileExists(path));
    return 1;
}

int Lua_IsExistInMedia(lua_State* L)
{
    const char* name = NameArgument(L, 1);
    lua_pushboolean(L, name && rlExists(name));
    return 1;
}

int Lua_MakeDir(lua_State* L)
{
    const char* path = NameArgument(L, 1);
    if (path && MayWrite(path))
        MakeDir(path);
    return 0;
}

int Lua_RenameFile(lua_State* L)
{
    const char* from = NameArgument(L, 1);
    const char* to = NameArgument(L, 2);
    if (from && to && MayWrite(from) && MayWrite(to))
        RenameFile(from, to);
    return 0;
}

int Lua_RemoveFile(lua_State* L)
{
    const char* path = NameArgument(L, 1);
    if (path && MayWrite(path))
        RemoveFile(path);
    return 0;
}

int Lua_RemoveFileInMedia(lua_State* L)
{
    if (const char* name = NameArgument(L, 1))
        rlRemoveMemoryFile(name);
    return 0;
}

int Lua_InsertAsFileInMedia(lua_State* L)
{
    size_t length;
    const char* data = luaL_checklstring(L, 2, &length);
    const char* name = NameArgument(L, 1);
    if (name)
        rlAddMemoryFile(name, data, length);
    return 0;
}

int Lua_SaveAsFile(lua_State* L)
{
    size_t length;
    const char* data = luaL_checklstring(L, 2, &length);
    const char* path = NameArgument(L, 1);
    if (!path || !MayWrite(path))
        return 0;
    if (FILE* f = fopen(path, "wb")) {
        fwrite(data, 1, length, f);
        fclose(f);
    }
    return 0;
}

// Backslash escapes for a quoted text: NUL -> \0, byte 26 -> \Z, and a
// backslash before line feed, '"', '\'' and '\\' (the line feed stays a line
// feed). Everything else, the carriage return too, is copied.
int Lua_EscapeString(lua_State* L)
{
    size_t length;
    const char* s = luaL_checklstring(L, 1, &length);
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        char c = s[i];
        if (c == '\0') {
            out += "\\0";
        } else if (c == 26) {
            out += "\\Z";
        } else {
            if (c == '\n' || c == '"' || c == '\'' || c == '\\')
                out += '\\';
            out += c;
        }
    }
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// Reads the whole of an open handle. The size the handle reports is a
// claim, not a promise: a directory opened on disk reports an enormous one
// and reads nothing. So the bytes are read in bounded chunks, the string
// grows only by what arrived, and anything short of the claimed size fails.
bool ReadWholeHandle(RaylibFile* f, std::string* bytes)
{
    constexpr size_t kChunk = 65536;
    if (rlfseek(f, 0, SEEK_END) != 0)
        return false;
    const long size = rlftell(f);
    if (size < 0 || rlfseek(f, 0, SEEK_SET) != 0)
        return false;
    const size_t wanted = static_cast<size_t>(size);
    try {
        bytes->reserve(std::min(wanted, kChunk * 16));
        while (bytes->size() < wanted) {
            const size_t have = bytes->size();
            const size_t step = std::min(kChunk, wanted - have);
            bytes->resize(have + step);
            const size_t got = rlread(bytes->data() + have, step, f);
            bytes->resize(have + got);
            if (got == 0)
                return false;
        }
    } catch (const std::exception&) {  // no memory for a file this size
        return false;
    }
    return true;
}

// The whole entry or disk file through the archive layer, zero bytes
// included; else the named memory file up to its first zero byte; else
// nothing. A name that opens but cannot be read whole (a directory, a read
// error) gives nothing and a log line; the handle is closed either way.
int Lua_ReadFile(lua_State* L)
{
    const char* name = NameArgument(L, 1);
    if (!name)
        return 0;
    if (RaylibFile* f = rlfopen(name, "rb", nullptr)) {
        std::string bytes;
        const bool whole = ReadWholeHandle(f, &bytes);
        rlfclose(f);
        if (!whole) {
            LogOrPrintf("nqsys.ReadFile: %s is a directory or cannot be read whole.\n", name);
            return 0;
        }
        lua_pushlstring(L, bytes.data(), bytes.size());
        return 1;
    }
    if (const char* text = MemFileGetContents(name)) {
        lua_pushstring(L, text);
        return 1;
    }
    return 0;
}

}  // namespace

void SetNQSysWritePathCheck(NQSysWritePathCheck check)
{
    g_writePathCheck = check;
}

const luaL_Reg kLuaNQSysFunctions[] = {
    {"NQDir", Lua_NQDir},
    {"IsExist", Lua_IsExist},
    {"IsExistInMedia", Lua_IsExistInMedia},
    {"MakeDir", Lua_MakeDir},
    {"RenameFile", Lua_RenameFile},
    {"RemoveFile", Lua_RemoveFile},
    {"RemoveFileInMedia", Lua_RemoveFileInMedia},
    {"InsertAsFileInMedia", Lua_InsertAsFileInMedia},
    {"SaveAsFile", Lua_SaveAsFile},
    {"EscapeString", Lua_EscapeString},
    {"ReadFile", Lua_ReadFile},
    {nullptr, nullptr},
};

void RegisterNQSysModule(lua_State* L)
{
    luaL_register(L, "nqsys", kLuaNQSysFunctions);
    lua_pop(L, 1);
}
