// Fuzzes the item commands a ship item and its add-on items answer, as the
// scripts send them: every method of the "InventoryItem" type called with an
// argument list the fuzzer writes.
// The world: a ship item with a live ship (six ports) and two add-on items
// on ports 2 and 3, made afresh for each input, held by the globals of a
// fresh Lua state.
// Input: calls, one after another until the input ends:
//   [target][method][count][count arguments]
//   target  low 2 bits: 0 the ship, 1 and 2 the add-ons, 3 an empty value
//   method  index into the method table (modulo its size)
//   argument [kind][value]:
//     0 nil   1 false   2 true   3 integer (int32 LE)   4 number (double LE)
//     5 string [length][bytes]   6 gvector (three floats LE)
//     7 quaternion (four floats LE)   8 an item value (target byte)
//     9 a list of [length] integers (each int32 LE)   10 an empty table
// Every call is protected; after each one the ship keeps its port count and
// each port holds one of the two add-ons or none.
// SetWeaponGroup reads its list entry by entry up to the count it is given,
// however short the list: a count above 4096 is held to 4096 here, since a
// larger one only spends time (seconds at 2^31).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <lua.hpp>

#include "quorvath2/common/shipitem.h"
#include "quorvath2/commonlua/itemluastate.h"
#include "quorvath2/commonlua/luaitem.h"

#include "fuzzitems.h"
#include "fuzztext.h"

namespace {

using fuzztext::Check;

constexpr int kMaxArguments = 12;
constexpr lua_Number kMaxGroupCount = 4096;
const char* const kTargets[] = {"ship", "gunA", "gunB", "empty"};

fuzzitems::ShipItemWorld* g_world = nullptr;

int MethodCount()
{
    int n = 0;
    while (LuaInventoryItem::LuaMethods[n].name)
        ++n;
    return n;
}

// Reads the fuzzer's bytes; past the end everything reads as zero.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool AtEnd() const { return at >= size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    template <class T>
    T Value()
    {
        uint8_t bytes[sizeof(T)] = {};
        for (uint8_t& b : bytes)
            b = Byte();
        T out;
        memcpy(&out, bytes, sizeof out);
        return out;
    }
};

void PushGlobalCall(lua_State* L, const char* function, int count, Reader& in)
{
    lua_getglobal(L, function);
    for (int i = 0; i < count; ++i)
        lua_pushnumber(L, in.Value<float>());
    lua_call(L, count, 1);
}

void PushArgument(lua_State* L, Reader& in)
{
    switch (in.Byte() % 11) {
    case 0: lua_pushnil(L); break;
    case 1: lua_pushboolean(L, 0); break;
    case 2: lua_pushboolean(L, 1); break;
    case 3: lua_pushinteger(L, in.Value<int32_t>()); break;
    case 4: lua_pushnumber(L, in.Value<double>()); break;
    case 5: {
        std::vector<char> text(in.Byte());
        for (char& c : text)
            c = static_cast<char>(in.Byte());
        lua_pushlstring(L, text.data(), text.size());
        break;
    }
    case 6: PushGlobalCall(L, "gvector", 3, in); break;
    case 7: PushGlobalCall(L, "quaternion", 4, in); break;
    case 8: lua_getglobal(L, kTargets[in.Byte() & 3]); break;
    case 9: {
        const int n = in.Byte();
        lua_createtable(L, n, 0);
        for (int i = 1; i <= n; ++i) {
            lua_pushinteger(L, in.Value<int32_t>());
            lua_rawseti(L, -2, i);
        }
        break;
    }
    default: lua_newtable(L); break;
    }
}

void CheckShip(ShipItem* ship, uint32_t ports)
{
    Check(ship->m_num_aop == ports, "the ship keeps its port count");
    Check(g_world->PortsHoldOnlyTheAddons(ship), "a port holds one of the two add-ons or none");
}

lua_State* NewState()
{
    lua_State* L = NewItemLuaState();
    for (int i = 0; i < 3; ++i) {
        PushInventoryItem(L, g_world->inventory[size_t(i)]);
        lua_setglobal(L, kTargets[i]);
    }
    Check(luaL_dostring(L, "empty = InventoryItem()") == 0, "an empty item value is made");
    return L;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Failing calls print their errors; keep the fuzzer's output readable.
    Check(std::freopen("/dev/null", "w", stdout) != nullptr, "standard output goes to /dev/null");
    fuzztext::SilenceGameLog();
    g_world = new fuzzitems::ShipItemWorld({{"Cargo", "20"}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int methods = MethodCount();
    if (size > 4096)
        return 0;
    ShipItem* ship = g_world->Fill();
    const uint32_t ports = ship->m_num_aop;

    lua_State* L = NewState();
    Reader in{data, size};
    while (!in.AtEnd()) {
        const char* target = kTargets[in.Byte() & 3];
        const char* method = LuaInventoryItem::LuaMethods[in.Byte() % methods].name;
        const int count = in.Byte() % (kMaxArguments + 1);
        lua_getglobal(L, target);
        lua_getfield(L, -1, method);
        lua_insert(L, -2);
        for (int i = 0; i < count; ++i)
            PushArgument(L, in);
        if (count >= 2 && !strcmp(method, "SetWeaponGroup") && lua_tonumber(L, 4) > kMaxGroupCount) {
            lua_pushnumber(L, kMaxGroupCount);
            lua_replace(L, 4);  // function, item, group, count
        }
        lua_pcall(L, count + 1, LUA_MULTRET, 0);
        lua_settop(L, 0);
        CheckShip(ship, ports);
    }
    lua_close(L);
    g_world->Clear();
    return 0;
}
