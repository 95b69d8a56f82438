/*
 * Answers rule queries by calling Lua globals through CallRule, which pushes the numeric arguments
 * and runs the call under the traceback handler; AskBoolean and LuaGetFriendlyStatus wrap it in a
 * StackMark so a query leaves the stack height unchanged. Skins and palette are read lazily into
 * the single gLooks cache on first request and kept until ForgetShipLooks replaces it with an
 * unread one. The palette is read inside a C function called protected, so Lua errors from the
 * file or an entry unwind to ReadPalette. InstallGameRuleCallouts routes the client call-outs to
 * the getters and two integer adapters.
 */
#include "quorvath3/gamerules.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include <lua.hpp>

#include "nq/display/gimage.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luavector.h"
#include "quorvath3/clientengine.h"

namespace {

constexpr const char* kPaletteFile = "lua/dat/shippalette.lua";
constexpr size_t kMaxPaletteColours = 256;

struct Colour {
    float rgba[4];
};
constexpr Colour kWhite = {{1, 1, 1, 1}};

struct ShipLooks {
    bool skinsRead = false;
    // Indexed 0 to 255; ReadSkins fills only 1 to 255, so slot 0 keeps its empty string.
    std::array<std::string, 256> skins;  // "" = empty slot
    bool paletteRead = false;
    // Once read it holds at least one colour, because ReadPalette adds white to an empty result.
    std::vector<Colour> palette;
};
ShipLooks gLooks;

// Restores the Lua stack height on every way out.
class StackMark {
public:
    explicit StackMark(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
    ~StackMark() { lua_settop(L_, top_); }
    StackMark(const StackMark&) = delete;
    StackMark& operator=(const StackMark&) = delete;

private:
    lua_State* L_;
    int top_;
};

// Calls the global `name` with the numbers given, keeping `results` results
// on the stack; false (nothing left to read) when it is not a function or
// the call fails.
bool CallRule(lua_State* L, const char* name, std::initializer_list<double> arguments, int results)
{
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    // The non-function value stays on the stack; the caller's StackMark removes it.
    if (!lua_isfunction(L, -1))
        return false;
    for (double a : arguments)
        lua_pushnumber(L, a);
    return CallWithTraceback(L, static_cast<int>(arguments.size()), results) == 0;
}

bool AskBoolean(const char* name, std::initializer_list<double> arguments)
{
    lua_State* L = GetClientLuaState();
    if (!L)
        return false;
    StackMark mark(L);
    // Lua truth applies: only nil and false give false, so a returned number 0 counts as true.
    return CallRule(L, name, arguments, 1) && lua_toboolean(L, -1);
}

double Node(uint32_t node)
{
    // Only the low 16 bits go to the scripts, e.g. node 0x00051234 is passed as 0x1234 (4660).
    return static_cast<double>(node & 0xffff);
}

int ResultInteger(lua_State* L, int index)
{
    return lua_isnil(L, index) ? 0 : static_cast<int>(lua_tointeger(L, index));
}

void ReadSkins(lua_State* L)
{
    StackMark mark(L);
    lua_getfield(L, LUA_GLOBALSINDEX, "ShipSkins");
    if (!lua_istable(L, -1))
        return;
    // Entries that are not strings are skipped, leaving their slot as it was.
    for (int i = 1; i < 256; ++i) {
        lua_rawgeti(L, -1, i);
        if (lua_type(L, -1) == LUA_TSTRING)
            gLooks.skins[i] = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
}

// Called protected: runs the palette file in its own environment and reads
// its ShipPalette into the vector given as light userdata (argument 1).
// Raises a Lua error for a file that fails or an entry that is not a gvector.
int LoadPaletteProtected(lua_State* L)
{
    auto* colours = static_cast<std::vector<Colour>*>(lua_touserdata(L, 1));
    if (LuaLoadFile(L, kPaletteFile) != 0)
        return lua_error(L);
    lua_newtable(L);
    // The environment gets only the gvector constructor, copied from the globals.
    lua_getfield(L, LUA_GLOBALSINDEX, LuaGVector::LuaTypeName);
    lua_setfield(L, -2, LuaGVector::LuaTypeName);
    int environment = lua_gettop(L);
    // Pushed again because lua_setfenv pops the table, which keeps the environment at a fixed
    // index for the ShipPalette read below.
    lua_pushvalue(L, environment);
    lua_setfenv(L, environment - 1);
    lua_pushvalue(L, environment - 1);
    lua_call(L, 0, 0);
    lua_getfield(L, environment, "ShipPalette");
    // No ShipPalette table leaves the vector empty; ReadPalette then supplies white.
    if (!lua_istable(L, -1))
        return 0;
    int list = lua_gettop(L);
    size_t count = lua_objlen(L, list);
    // Entries past the 256th are ignored.
    for (size_t i = 1; i <= count && colours->size() < kMaxPaletteColours; ++i) {
        lua_rawgeti(L, list, static_cast<int>(i));
        const GVector* v = static_cast<const GVector*>(LunaCheckUserdata(L, -1, LuaGVector::LuaTypeName));
        Colour c = {{v->x, v->y, v->z, 1}};
        SRGBToLinearColor(c.rgba, c.rgba);
        colours->push_back(c);
        lua_pop(L, 1);
    }
    return 0;
}

void ReadPalette(lua_State* L)
{
    StackMark mark(L);
    std::vector<Colour> colours;
    lua_pushcfunction(L, LoadPaletteProtected);
    lua_pushlightuserdata(L, &colours);
    // An error may leave colours pushed before a bad entry; clearing them gives white alone
    // instead of a partial palette.
    if (CallWithTraceback(L, 1, 0) != 0)
        colours.clear();
    if (colours.empty())
        colours.push_back(kWhite);
    gLooks.palette = std::move(colours);
}

// Call-out forms of the queries.
int TeammateCallout(uint32_t a, uint32_t b)
{
    return LuaIsTeammate(a, b) ? 1 : 0;
}

int InMyGroupCallout(uint32_t node)
{
    return LuaIsInMyGroup(node) ? 1 : 0;
}

}  // namespace

bool LuaIsInMyGroup(uint32_t node)
{
    return AskBoolean("IsInMyGroup", {Node(node)});
}

bool LuaIsCharInMyGroup(uint32_t characterId)
{
    return AskBoolean("IsCharInMyGroup", {static_cast<double>(characterId)});
}

bool LuaIsTeammate(uint32_t nodeA, uint32_t nodeB)
{
    return AskBoolean("IsTeammate", {Node(nodeA), Node(nodeB)});
}

bool LuaIsCharTeammate(uint32_t characterId, uint32_t node)
{
    return AskBoolean("IsCharTeammate", {static_cast<double>(characterId), Node(node)});
}

int LuaGetFriendlyStatus(uint32_t node, int* a, int* b)
{
    int status = 0, first = 0, second = 0;
    if (lua_State* L = GetClientLuaState()) {
        StackMark mark(L);
        if (CallRule(L, "GetFriendlyStatus", {Node(node)}, 3)) {
            // The first result lies deepest, at -3; a nil result reads as 0.
            status = ResultInteger(L, -3);
            first = ResultInteger(L, -2);
            second = ResultInteger(L, -1);
        }
    }
    if (a)
        *a = first;
    if (b)
        *b = second;
    return status;
}

const char* GetShipSkin(int index)
{
    lua_State* L = GetClientLuaState();
    if (!gLooks.skinsRead && L) {
        // Set before reading, so a missing ShipSkins table is not looked up again; without a Lua
        // state nothing is marked and the next call retries.
        gLooks.skinsRead = true;
        ReadSkins(L);
    }
    // Any int maps into the table: 257 gives slot 1, -1 gives slot 255.
    const std::string& skin = gLooks.skins[index & 0xff];
    return skin.empty() ? nullptr : skin.c_str();
}

void GetShipPaletteColor(int index, float rgba[4])
{
    lua_State* L = GetClientLuaState();
    if (!gLooks.paletteRead && L) {
        gLooks.paletteRead = true;
        ReadPalette(L);
    }
    const Colour* colour = &kWhite;
    if (!gLooks.palette.empty()) {
        size_t entry = static_cast<size_t>(index & 0xff);
        // E.g. a three-colour palette and index 7 give entry 7 % 3 = 1. Before any read, with no
        // Lua state, the palette is empty and white is returned.
        colour = &gLooks.palette[entry % gLooks.palette.size()];
    }
    for (int i = 0; i < 4; ++i)
        rgba[i] = colour->rgba[i];
}

void InstallGameRuleCallouts()
{
    // Zero-initialised, so the call-outs not set here stay null.
    ClientCallouts callouts = {};
    callouts.isTeammate = TeammateCallout;
    callouts.isInMyGroup = InMyGroupCallout;
    callouts.getShipSkin = GetShipSkin;
    callouts.getShipPaletteColor = GetShipPaletteColor;
    SetClientCallouts(callouts);
}

void ForgetShipLooks()
{
    // Clears both read flags, so the next request reads from the Lua state current then.
    gLooks = ShipLooks();
}
