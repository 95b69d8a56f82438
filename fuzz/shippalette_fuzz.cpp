// Fuzzes the ship palette file ("lua/dat/shippalette.lua"), which the
// client runs once in an environment holding only the gvector constructor
// and whose ShipPalette list becomes the ships' colours.
// Input: [flags][file]; flags bit 0 turns linear colour mode on (the
// colours then convert from sRGB). The file is written into a directory of
// this process's own and read through the client's Lua state; a fresh read
// for every input.
//  - Every index answers a colour with alpha 1; index i and i + 256 (and
//    i & 0xff) answer the same one.
//  - Reading leaves the client's Lua stack as it was, and nothing of the
//    file reaches the client's globals ("ShipPalette", "Escaped") or the
//    disk.
// The harness limits each run's Lua memory (64 MB) and instructions, so a
// file that loops or grows strings ends as a failing file does. Precompiled
// chunks (the loader takes them as the Lua library does) are left out: they
// are the library's own unchecked format, not a reader of this client.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <lua.hpp>

#include "nq/display/gimage.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/gamerules.h"

#include "fuzztext.h"

namespace {

namespace fs = std::filesystem;
using fuzztext::Check;

fs::path g_home, g_work;
lua_State* g_lua = nullptr;

// Memory the state holds, and the allocator it had.
size_t g_luaBytes = 0;
constexpr size_t kMaxLuaBytes = size_t(64) << 20;
lua_Alloc g_innerAlloc = nullptr;
void* g_innerUser = nullptr;

void* LimitedAlloc(void* user, void* block, size_t oldSize, size_t newSize)
{
    (void)user;
    if (newSize > oldSize && newSize - oldSize > kMaxLuaBytes - g_luaBytes)
        return nullptr;
    void* out = g_innerAlloc(g_innerUser, block, oldSize, newSize);
    if (out || newSize == 0)
        g_luaBytes = g_luaBytes - oldSize + newSize;
    return out;
}

void StopLongRuns(lua_State* L, lua_Debug*)
{
    luaL_error(L, "the palette file ran too long");
}

void LeaveWork()
{
    std::error_code ignored;
    fs::current_path(g_home, ignored);
    fs::remove_all(g_work, ignored);
}

void Open()
{
    InstallHuffmanContextTables();
    g_home = fs::current_path();
    g_work = fs::temp_directory_path() / ("shippalette_fuzz_" + std::to_string(getpid()));
    fs::create_directories(g_work / "lua/dat");
    fs::current_path(g_work);
    std::atexit(LeaveWork);
    // Failing files print their tracebacks; keep the fuzzer's output readable.
    Check(std::freopen("/dev/null", "w", stdout) != nullptr, "standard output goes to /dev/null");
    static ClientEngine* engine = new ClientEngine;
    engine->InitLua();
    fuzztext::SilenceGameLog();
    g_lua = GetClientLuaState();
    Check(g_lua != nullptr, "the client has a Lua state");
    g_innerAlloc = lua_getallocf(g_lua, &g_innerUser);
    g_luaBytes = size_t(lua_gc(g_lua, LUA_GCCOUNT, 0)) * 1024 + size_t(lua_gc(g_lua, LUA_GCCOUNTB, 0));
    lua_setallocf(g_lua, LimitedAlloc, nullptr);
}

bool GlobalIsNil(const char* name)
{
    lua_getglobal(g_lua, name);
    const bool isNil = lua_isnil(g_lua, -1);
    lua_pop(g_lua, 1);
    return isNil;
}

void CheckOnlyThePaletteFileIsThere()
{
    int entries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(g_work)) {
        (void)entry;
        ++entries;
    }
    Check(entries == 3, "the work directory holds lua/dat/shippalette.lua alone");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool opened = (Open(), true);
    (void)opened;
    if (size < 1 || memchr(data, LUA_SIGNATURE[0], size))
        return 0;
    std::ofstream("lua/dat/shippalette.lua", std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    SetLinearColourMode(data[0] & 1);
    ForgetShipLooks();
    // Setting the hook again starts its count afresh: each input gets the same budget.
    lua_sethook(g_lua, StopLongRuns, LUA_MASKCOUNT, 1000000);

    const int top = lua_gettop(g_lua);
    float first[256][4];
    for (int i = 0; i < 256; ++i) {
        GetShipPaletteColor(i, first[i]);
        Check(first[i][3] == 1.0f, "a palette colour has alpha 1");
    }
    Check(lua_gettop(g_lua) == top, "reading the palette leaves the Lua stack as it was");
    lua_sethook(g_lua, nullptr, 0, 0);
    lua_gc(g_lua, LUA_GCCOLLECT, 0);  // what a file left behind, before the state allocates again
    for (int i : {-1, 256, 300, 511, 70000}) {
        float again[4];
        GetShipPaletteColor(i, again);
        Check(memcmp(again, first[i & 0xff], sizeof again) == 0, "an index answers the colour of its low byte");
    }
    Check(GlobalIsNil("ShipPalette") && GlobalIsNil("Escaped"), "the palette file reaches no client global");
    CheckOnlyThePaletteFileIsThere();
    SetLinearColourMode(false);
    return 0;
}
