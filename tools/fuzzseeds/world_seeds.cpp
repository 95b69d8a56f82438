// Seeds of fuzz_worldstate: [class selector][one state], the states written
// by the world objects' own encoders (station, n-gon, box zone, scripted
// zone, beam fence, navigation point), the selector numbered as in the
// target.
#include <string>

#include "fuzzseeds/fuzzseeds.h"
#include "fuzzseeds/objectseeds.h"
#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/beamfence.h"
#include "quorvath2/oeobjects/navpoint.h"
#include "quorvath2/oeobjects/ngonobject.h"
#include "quorvath2/oeobjects/stationobject.h"
#include "quorvath2/oeobjects/zone.h"
#include "quorvath2/wgafnet/eventbuf.h"

namespace {

// These values are the class selectors the target reads from the first byte, so their order has to
// match the target's.
enum Selector : uint8_t { kStation, kNGon, kBoxZone, kScriptedZone, kFence, kNavPoint };

// A definition of one key.
struct Table : ParameterTable {
    // Sets the one key in the constructor, so a temporary can be passed straight to an object's
    // constructor.
    Table(const char* key, const char* value) { SetParameter(key, value); }
};

}  // namespace

std::vector<FuzzSeed> WorldStateSeeds(const FuzzSeedPlace&)
{
    std::vector<FuzzSeed> seeds;
    // The objects are kept in the inner block so each is destroyed while the engine still exists.
    SeedObjectEngine engine;
    {
        StationObject station(Table("HitPoints", "1000"));
        // 500 of the 1000 defined hit points, so the station's state is that of a damaged one.
        station.m_health.hitPoints = 500;
        seeds.push_back(SelectedStateSeed("station", kStation, station));
        NGonObject ngon(ParameterTable{});
        ngon.m_vertices = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
        // The count is set to match the four vertices just stored.
        ngon.m_vertexcount = 4;
        ngon.m_color[0] = ngon.m_color[3] = 1.0f;
        seeds.push_back(SelectedStateSeed("ngon", kNGon, ngon));
        SafeZoneObject box(Table("size", "10 20 30"));
        seeds.push_back(SelectedStateSeed("boxzone", kBoxZone, box));
        GenericZoneObject scripted(Table("issphere", "1"));
        seeds.push_back(SelectedStateSeed("scriptedzone", kScriptedZone, scripted));
        BeamFence fence(ParameterTable{});
        // Both anchor flags are set, pointing at objects 3 and 4 of node 2.
        fence.m_anchored = fence.m_anchorbflag = 1;
        fence.m_anchorakey = MakeObjectKey(3, 2);
        fence.m_anchorbkey = MakeObjectKey(4, 2);
        seeds.push_back(SelectedStateSeed("fence", kFence, fence));
        NavPointObject point(ParameterTable{});
        point.SetName("Gate");
        seeds.push_back(SelectedStateSeed("navpoint", kNavPoint, point));
    }
    return seeds;
}
