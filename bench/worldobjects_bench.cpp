// World objects: one object-engine step of scripted zones at 1k and 10k
// zones, each holding one ship at rest inside it (the ships leave the update
// set on their first step, so the step is the zones' own: the standard step
// and the member check), in nanoseconds per zone step with heap allocations
// per steady step (counted by a replaced operator new; a steady step should
// make none). Then the state round trip (encode plus decode) of every new
// state: navigation point, station, n-gon, beam fence, box zone and scripted
// zone, with the coded bytes per state.
#include <benchmark/benchmark.h>

#include <vector>

#include "benchstate.h"
#include "benchworld.h"

#include "quorvath2/oeobjects/beamfence.h"
#include "quorvath2/oeobjects/navpoint.h"
#include "quorvath2/oeobjects/ngonobject.h"
#include "quorvath2/oeobjects/stationobject.h"
#include "quorvath2/oeobjects/worldobjects.h"
#include "quorvath2/oeobjects/zone.h"

namespace {

struct BenchWorld : BenchObjectWorld {
    BenchWorld() : BenchObjectWorld(WorldObjectClassesRegistered) { RegisterGenericZoneCreator(); }
    uint32_t Define(const char* name, const char* className, const char* category)
    {
        return DefineWith(name, className, category, {{"size", "40 40 40"}, {"HitPoints", "1000"}});
    }
};

// state.range(0): zone count.
void BM_ZoneStep(benchmark::State& state)
{
    BenchWorld world;
    const int count = static_cast<int>(state.range(0));
    const uint32_t shipType = world.Define("benchship", "StdObjectClass", "Ship");
    for (int i = 0; i < count; ++i) {
        GVector at = {static_cast<float>(i % 100) * 100.0f, static_cast<float>(i / 100) * 100.0f, 0.0f};
        auto* zone = static_cast<GenericZoneObject*>(world.Make(GenericZoneObjectCreator::kTypeId, at));
        zone->AddToWorld(0);
        Object* ship = world.Make(shipType, {at.x + 1.0f, at.y, at.z});
        ship->AddToWorld(0);
        zone->OnProximity(ship, 1.0f);
    }
    // The settling steps take the ships out of the update set and settle
    // the containers.
    BenchSteadySteps(state, world, count, "ns/zone");
}
BENCHMARK(BM_ZoneStep)->ArgName("zones")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A sender and a receiver of one definition.
template <typename T>
void RoundTrip(benchmark::State& state, const char* className, void (*setup)(T&, T&, BenchWorld&),
               void (*vary)(T&, size_t))
{
    BenchWorld world;
    const uint32_t type = world.Define("benchobject", className, "Generic");
    T* sender = dynamic_cast<T*>(world.Make(type, {0, 0, 0}));
    T* receiver = dynamic_cast<T*>(world.Make(type, {0, 0, 0}));
    if (!sender || !receiver) {
        state.SkipWithError("class not built");
        return;
    }
    setup(*sender, *receiver, world);
    BenchStateRoundTrip(state, *sender, *receiver, false, [vary](T& s, size_t i) { vary(s, i); });
}

void BM_NavPointState(benchmark::State& state)
{
    RoundTrip<NavPointObject>(
        state, "NavPointClass", [](NavPointObject& s, NavPointObject&, BenchWorld&) { s.SetName("Waypoint 7"); },
        [](NavPointObject& s, size_t i) { s.m_radius = static_cast<float>(i % 500); });
}

void BM_StationState(benchmark::State& state)
{
    RoundTrip<StationObject>(
        state, "StationObjectClass", [](StationObject&, StationObject&, BenchWorld&) {},
        [](StationObject& s, size_t i) { s.m_health.hitPoints = static_cast<uint32_t>(i % 1001); });
}

void BM_NGonState(benchmark::State& state)
{
    RoundTrip<NGonObject>(
        state, "NGonClass",
        [](NGonObject& s, NGonObject&, BenchWorld&) {
            s.m_vertices = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
            s.m_vertexcount = 4;
            s.m_color[0] = s.m_color[3] = 1.0f;
        },
        [](NGonObject& s, size_t i) { s.m_vertices[0] = {static_cast<float>(i % 1000), 0, 0}; });
}

void BM_BeamFenceState(benchmark::State& state)
{
    RoundTrip<BeamFence>(
        state, "BeamFenceClass",
        [](BeamFence& s, BeamFence&, BenchWorld& world) {
            const uint32_t rock = world.Define("benchrock", "StdObjectClass", "Generic");
            Object* a = world.Make(rock, {0, 0, 0});
            Object* b = world.Make(rock, {50, 0, 0});
            a->AddToWorld(0);
            b->AddToWorld(0);
            s.m_anchored = s.m_anchorbflag = 1;
            s.m_anchorakey = a->key;
            s.m_anchorbkey = b->key;
            s.m_secondpoint = {0, 0, 5};
        },
        [](BeamFence&, size_t) {});
}

void BM_BoxZoneState(benchmark::State& state)
{
    RoundTrip<SafeZoneObject>(
        state, "SafeZoneClass", [](SafeZoneObject&, SafeZoneObject&, BenchWorld&) {},
        [](SafeZoneObject& s, size_t i) { s.m_halfextents[0] = static_cast<float>(i % 100); });
}

void BM_ScriptedZoneState(benchmark::State& state)
{
    BenchWorld world;
    auto* sender = dynamic_cast<GenericZoneObject*>(world.Make(GenericZoneObjectCreator::kTypeId, {0, 0, 0}));
    auto* receiver = dynamic_cast<GenericZoneObject*>(world.Make(GenericZoneObjectCreator::kTypeId, {0, 0, 0}));
    BenchStateRoundTrip(state, *sender, *receiver, false, [](GenericZoneObject& s, size_t i) {
        s.m_declaredhalfextents[1] = static_cast<float>(i % 100);
        s.m_sphere = static_cast<uint8_t>(i & 1);
    });
}

BENCHMARK(BM_NavPointState);
BENCHMARK(BM_StationState);
BENCHMARK(BM_NGonState);
BENCHMARK(BM_BeamFenceState);
BENCHMARK(BM_BoxZoneState);
BENCHMARK(BM_ScriptedZoneState);

}  // namespace

BENCHMARK_MAIN();
