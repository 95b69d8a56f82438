// Fuzzes the reading of backdrop entries: the input describes the list a
// backdrop script returns, which is built as Lua values and read.
//
// Input layout (bytes; running out ends the list):
//   element := kind:u8 ...
//     kind % 4 == 0..2  an entry table: count:u8, then count % 12 pairs
//                       key:u8 (index into the reader's keys; past them
//                       an unknown key) value
//     kind % 4 == 3     a value that is not a table (value as below)
//   value   := tag:u8, then by tag % 7:
//     0 nil   1 number f32   2 string len:u8 bytes   3 boolean u8
//     4 gvector 3 x f32      5 quaternion 4 x f32    6 an empty table
//
// Whatever the input, reading never raises, every count lies within
// 0 .. kBackdropMaxCount, no colour component is above 1 and no more
// entries are read than elements given.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nq/kernel/gamelog.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luamath3d.h"
#include "quorvath2/commonlua/luna.h"
#include "quorvath3/backdropscript.h"
#include "fuzztext.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    float Float()
    {
        uint8_t b[4] = {Byte(), Byte(), Byte(), Byte()};
        float f;
        memcpy(&f, b, 4);
        return f;
    }
};

void PushValue(lua_State* L, Input& in)
{
    switch (in.Byte() % 7) {
    case 0: lua_pushnil(L); break;
    case 1: lua_pushnumber(L, in.Float()); break;
    case 2: {
        size_t n = in.Byte();
        std::string s;
        for (size_t i = 0; i < n && in.More(); ++i)
            s.push_back(char(in.Byte()));
        lua_pushlstring(L, s.data(), s.size());
        break;
    }
    case 3: lua_pushboolean(L, in.Byte() & 1); break;
    case 4: PushGVector(L, {in.Float(), in.Float(), in.Float()}); break;
    case 5: PushQuaternion(L, {in.Float(), in.Float(), in.Float(), in.Float()}); break;
    default: lua_newtable(L); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lua_State* L = nullptr;
    if (!L) {
        fuzztext::SilenceGameLog();
        L = NewLuaHostState();
        OpenLuaMath3dModules(L);
    }
    lua_settop(L, 0);
    int keyCount = 0;
    const char* const* keys = BackdropEntryKeys(&keyCount);
    Input in{data, size};
    lua_newtable(L);
    int elements = 0;
    while (in.More() && elements < 256) {
        uint8_t kind = in.Byte();
        if (kind % 4 == 3) {
            PushValue(L, in);
        } else {
            lua_newtable(L);
            int pairs = in.Byte() % 12;
            for (int i = 0; i < pairs; ++i) {
                int k = in.Byte() % (keyCount + 2);
                lua_pushstring(L, k < keyCount ? keys[k] : "unknownkey");
                PushValue(L, in);
                lua_rawset(L, -3);
            }
        }
        lua_rawseti(L, 1, ++elements);
    }
    std::vector<BackdropEntry> entries;
    ReadBackdropEntries(L, 1, &entries);
    if (lua_gettop(L) != 1 || entries.size() > size_t(elements))
        abort();
    for (const BackdropEntry& e : entries) {
        for (int32_t n : {e.numlatitude, e.numlongitude, e.numdebris, e.numstars})
            if (n < 0 || n > kBackdropMaxCount)
                abort();
        if (e.color.x > 1 || e.color.y > 1 || e.color.z > 1)
            abort();
    }
    return 0;
}
