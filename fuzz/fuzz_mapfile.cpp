// Fuzzes map files: the input bytes are a map file's text, run by the map
// reader in its empty environment, then loaded into a star map of both
// kinds, laid out, walked by keys and given a route.
//  - Every input ends without a fault, and within the reader's limits.
//  - A result other than "read" leaves an empty description.
//  - A description has at most the item limit and an even count of
//    connection numbers; positions are finite.
//  - Every connection the map keeps names two of its items; every item has
//    a button and a key that finds it.
#include <cmath>
#include <cstdint>
#include <string>

#include "iup/qd_mapctrl.h"
#include "nq/input/inputcode.h"

#include "fuzztext.h"

namespace {

using fuzztext::Check;

void CheckMap(NQMapControl& map)
{
    for (size_t i = 0; i < map.m_connections.size(); ++i)
        Check(map.m_connections[i] >= 0 && static_cast<size_t>(map.m_connections[i]) < map.m_items.size(),
              "a kept connection names an item");
    for (const auto& [key, index] : map.m_itemmap) {
        Check(index < map.m_items.size(), "the item map points into the items");
        Check(map.ItemOfKey(static_cast<int>(key)) == &map.m_items[index], "a key finds its item");
    }
    for (const NQMapItem& item : map.m_items)
        Check(item.button != nullptr, "every item has a button");
    Check(map.m_zoom >= 0.5f && map.m_zoom <= 4, "the zoom stays in range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztext::SilenceGameLog();
    MapDescription d;
    int result = ReadMapDescription(reinterpret_cast<const char*>(data), size, "fuzz.lua", &d);
    Check(result >= -1 && result <= 1, "the result is -1, 0 or 1");
    if (result != 1) {
        Check(d.items.empty() && d.connections.empty() && !d.bg, "a failed read leaves an empty description");
        return 0;
    }
    Check(d.items.size() <= kMapMaxItems, "at most the item limit");
    Check(d.connections.size() % 2 == 0 && d.connections.size() <= kMapMaxConnections, "connections in pairs");
    for (const MapItemDesc& item : d.items)
        for (float v : item.position)
            Check(std::isfinite(v), "positions are finite");

    for (int kind : {1, 2}) {
        NQMapControl map(nullptr, nullptr);
        map.SetSize(320, 240);
        Check(map.LoadDescription(kind, d, 3) == 1, "a description loads");
        CheckMap(map);
        for (int key : {InputCode::UpArrow, InputCode::LeftArrow, InputCode::DPadDown, InputCode::Tab,
                        InputCode::JoyButtonX})
            map.OnKey(key, 1, 0);
        int route[8];
        int n = 0;
        for (const auto& [key, index] : map.m_itemmap) {
            if (n == 8)
                break;
            route[n++] = static_cast<int>(key);
        }
        map.SetRoute(route, static_cast<size_t>(n));
        map.SelectKey(n ? route[0] : 0);
        map.SetCurrentKey(n > 1 ? route[1] : 1);
        map.OnMouseButton(0x1 | 0x80, 0, 5, 5);
        map.ClearRoute();
        CheckMap(map);
    }
    return 0;
}
