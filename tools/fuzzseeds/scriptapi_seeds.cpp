// Seeds of the targets that drive script interfaces: the position box's
// attributes, the bytes a script's TCPSocket receives, and argument lists
// of the OE module and the "OEObject" methods.
#include "fuzzseeds/fuzzseeds.h"

#include <string>

#include "quorvath2/commonlua/luaobject.h"
#include "quorvath2/commonlua/luaoe.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

// [switches] then the cbox list, the children's list, and the two lists
// given once mapped, NUL-separated.
std::vector<FuzzSeed> CboxAttributeSeeds(const FuzzSeedPlace&)
{
    struct Row {
        const char* name;
        uint8_t switches;
        const char* lists[4];
    };
    static const Row kRows[] = {
        {"placed", 0, {"RASTERSIZE=200x100", "CX=10, CY=20", "", "CX=30"}},
        {"outer-child", 0x01, {"SIZE=50x40", "CX=-5, CY=2147483647", "REFRESH=YES", "CY=-2147483648"}},
        {"box-detached", 0x12, {"RASTERSIZE=x", "CX=1e10, CY=abc", "RASTERSIZE=10x10", ""}},
        {"box-destroyed", 0x44, {"EXPAND=YES", "CX=3, CY=4", "__cbox_box=x", "CX=5"}},
        {"child-destroyed", 0xa8, {"RASTERSIZE=64x64", "CX=60, CY=60, RASTERSIZE=20x20", "", "REFRESH=1"}},
        {"box-moved", 0x21, {"", "CX=0, CY=0", "SIZE=1x1", "CX=2000, CY=-2000"}},
    };
    std::vector<FuzzSeed> seeds;
    for (const Row& row : kRows) {
        std::string text(1, static_cast<char>(row.switches));
        for (int i = 0; i < 4; ++i)
            text += std::string(row.lists[i]) + (i < 3 ? std::string(1, '\0') : "");
        seeds.push_back({row.name, Bytes(text)});
    }
    return seeds;
}

// [switches] [piece] then the bytes the peer sends; the handler's marker
// bytes 1..4 stand in some of them.
std::vector<FuzzSeed> TCPSocketSeeds(const FuzzSeedPlace&)
{
    const std::string lines = "HELLO 1\r\nDATA 12 bytes\r\n\x01\x02\x03\x04 end\r\n";
    std::string large(5000, 'x');
    large[4096] = '\x03';
    return {
        {"connect-lines", Bytes(std::string("\x00\x00", 2) + lines)},
        {"listen-echo", Bytes(std::string("\x03\x01", 2) + lines)},
        {"disconnect-midway", Bytes(std::string("\x04\x00", 2) + "abc\x01" + "def")},
        {"drop-in-handler", Bytes(std::string("\x09\x02", 2) + "abc\x02" + "def")},
        {"swap-and-error", Bytes(std::string("\x30\x10", 2) + "\x03" + "abc\x04" + "def")},
        {"write-handler-half-close", Bytes(std::string("\xc0\xff", 2) + large)},
    };
}

// One call per OE function and per "OEObject" method: [which] [count]
// [kinds], with argument kinds that name the live objects, keys, vectors and
// numbers of the target's pool in turn.
std::vector<FuzzSeed> OEArgumentSeeds(const FuzzSeedPlace&)
{
    static const uint8_t kKinds[] = {44, 39, 20, 3, 1, 2};
    std::vector<FuzzSeed> seeds;
    auto add = [&](const char* prefix, const char* name, uint8_t which) {
        std::vector<uint8_t> call = {which, 3};
        for (int i = 0; i < 3; ++i) {
            const uint8_t kind = kKinds[(which + i) % sizeof kKinds];
            call.push_back(kind);
            if (kind == 1)
                call.push_back(7);  // the small integer
            else if (kind == 2)
                call.insert(call.end(), {3, 'b', 'o', 'x'});  // the text's length, then its bytes
        }
        seeds.push_back({std::string(prefix) + name, call});
    };
    int index = 0;
    for (const luaL_Reg* r = kLuaOEFunctions; r->name; ++r, ++index)
        add("oe-", r->name, static_cast<uint8_t>(index << 1));
    index = 0;
    for (const auto* m = LuaOEObject::LuaMethods; m->name && index < 128; ++m, ++index)
        add("method-", m->name, static_cast<uint8_t>(index << 1 | 1));
    // OE.CreateObject("box", {}, 7, -2^63): a start id at the most negative
    // integer (kinds 25, 33 and 12 are those pool entries).
    seeds.push_back({"create-start-most-negative", {0, 4, 25, 33, 1, 7, 12}});
    return seeds;
}
