// Weapon objects: one object-engine step of owned missiles, guided missiles
// and mines at 1k and 10k objects, in nanoseconds per object step with heap
// allocations per steady step (counted by a replaced operator new; a steady
// step should make none; the guided missiles' state every 4 s goes through
// the engine's update queue, whose set allocates a node per queued object).
// The missiles fly straight on, the guided missiles home on one far ship,
// the mines lie still with nothing in reach. Then the state round trip
// (encode plus decode) of every weapon state: missile, torpedo, guided
// missile, mine, sentry mine, beam and power-up, with the coded bytes per
// state.
#include <benchmark/benchmark.h>

#include <type_traits>
#include <vector>

#include "benchstate.h"
#include "benchworld.h"

#include "quorvath2/oeobjects/beamer.h"
#include "quorvath2/oeobjects/powerup.h"
#include "quorvath2/oeobjects/stdmine.h"
#include "quorvath2/oeobjects/stdmissile.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/ubermissile.h"
#include "quorvath2/oeobjects/weaponclasses.h"
#include "quorvath2/oeobjects/weaponmine.h"

namespace {

struct BenchWorld : BenchObjectWorld {
    BenchWorld() : BenchObjectWorld(WeaponClassesRegistered) {}
    uint32_t Define(const char* name, const char* className, const char* category)
    {
        return DefineWith(name, className, category,
                          {{"HitPoints", "1000"}, {"TimeOut", "1000000"}, {"MaxSpeed", "50"}, {"Length", "50"}});
    }
};

// Places `count` objects of the class on a grid 100 units apart, moving
// along z at `speed`; `prepare` runs on each before it enters the world.
void StepBench(benchmark::State& state, const char* className, float speed, void (*prepare)(Object&, Object*))
{
    BenchWorld world;
    const int count = static_cast<int>(state.range(0));
    const uint32_t shipType = world.Define("benchship", "StdShipClass", "Ship");
    Object* ship = world.Make(shipType, {0.0f, 0.0f, 1.0e6f});
    const uint32_t type = world.Define("benchweapon", className, "Weapon");
    if (!ship || type == 0xffffffffu) {
        state.SkipWithError("class not built");
        return;
    }
    ship->AddToWorld(0);
    for (int i = 0; i < count; ++i) {
        GVector at = {static_cast<float>(i % 100) * 100.0f, static_cast<float>(i / 100) * 100.0f, 0.0f};
        Object* weapon = world.Make(type, at, {0.0f, 0.0f, speed});
        if (!weapon) {
            state.SkipWithError("object not made");
            return;
        }
        prepare(*weapon, ship);
        weapon->AddToWorld(0);
    }
    // The settling steps start the guidance and settle the containers.
    BenchSteadySteps(state, world, count, "ns/object");
}

void BM_MissileStep(benchmark::State& state)
{
    StepBench(state, "StdMissileClass", 300.0f, [](Object&, Object*) {});
}

void BM_GuidedMissileStep(benchmark::State& state)
{
    StepBench(state, "UberMissileClass", 40.0f, [](Object& missile, Object* ship) { missile.Do(23, ship); });
}

void BM_MineStep(benchmark::State& state)
{
    StepBench(state, "StdMineClass", 0.0f, [](Object&, Object*) {});
}

BENCHMARK(BM_MissileStep)->ArgName("objects")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GuidedMissileStep)->ArgName("objects")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MineStep)->ArgName("objects")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A sender and a receiver of one definition; setup runs once on the sender,
// vary before each encoding.
template <typename T>
void RoundTrip(benchmark::State& state, const char* className, const char* category, void (*setup)(T&, BenchWorld&),
               void (*vary)(T&, size_t))
{
    BenchWorld world;
    const uint32_t type = world.Define("benchweapon", className, category);
    T* sender = dynamic_cast<T*>(world.Make(type, {0, 0, 0}));
    T* receiver = dynamic_cast<T*>(world.Make(type, {0, 0, 0}));
    if (!sender || !receiver) {
        state.SkipWithError("class not built");
        return;
    }
    setup(*sender, world);
    BenchStateRoundTrip(state, *sender, *receiver, false, [vary](T& s, size_t i) { vary(s, i); });
    // A mine that still names its owner character logs it when deleted.
    if constexpr (std::is_base_of_v<StdMine, T>)
        sender->m_ownerchar = receiver->m_ownerchar = 0;
}

template <typename T>
void Nothing(T&, BenchWorld&)
{
}

// A ship of the world for the states that name a target.
Object* BenchTarget(BenchWorld& world)
{
    Object* ship = world.Make(world.Define("benchship", "StdShipClass", "Ship"), {0, 0, 500});
    if (ship)
        ship->AddToWorld(0);
    return ship;
}

void BM_MissileState(benchmark::State& state)
{
    RoundTrip<StdMissile>(state, "StdMissileClass", "Weapon", Nothing<StdMissile>, [](StdMissile&, size_t) {});
}

void BM_TorpedoState(benchmark::State& state)
{
    RoundTrip<StdMissile>(
        state, "StdTorpedoClass", "Weapon", [](StdMissile& s, BenchWorld&) { s.m_launchernode = 3; },
        [](StdMissile&, size_t) {});
}

void BM_GuidedMissileState(benchmark::State& state)
{
    RoundTrip<UberMissile>(
        state, "UberMissileClass", "Weapon",
        [](UberMissile& s, BenchWorld& world) {
            s.m_launchernode = 1;
            s.m_target.Set(BenchTarget(world));
        },
        [](UberMissile&, size_t) {});
}

void BM_MineState(benchmark::State& state)
{
    RoundTrip<StdMine>(
        state, "StdMineClass", "Weapon", [](StdMine& s, BenchWorld&) { s.m_ownerchar = 77; },
        [](StdMine&, size_t) {});
}

void BM_SentryMineState(benchmark::State& state)
{
    RoundTrip<WeaponMine>(
        state, "WeaponMineClass", "Weapon",
        [](WeaponMine& s, BenchWorld& world) {
            s.m_ownerchar = 77;
            s.m_candidate.Set(BenchTarget(world));
        },
        [](WeaponMine&, size_t) {});
}

void BM_BeamState(benchmark::State& state)
{
    RoundTrip<Beamer>(
        state, "BeamClass", "Weapon", Nothing<Beamer>,
        [](Beamer& s, size_t i) { s.m_length = static_cast<float>(i % 500); });
}

void BM_PowerUpState(benchmark::State& state)
{
    RoundTrip<PowerUpObject>(
        state, "PowerUpClass", "Generic", Nothing<PowerUpObject>, [](PowerUpObject& s, size_t i) {
            s.m_itemtype = static_cast<uint32_t>(i % 40);
            s.m_quantity = static_cast<uint32_t>(i % 100);
        });
}

BENCHMARK(BM_MissileState);
BENCHMARK(BM_TorpedoState);
BENCHMARK(BM_GuidedMissileState);
BENCHMARK(BM_MineState);
BENCHMARK(BM_SentryMineState);
BENCHMARK(BM_BeamState);
BENCHMARK(BM_PowerUpState);

}  // namespace

BENCHMARK_MAIN();
