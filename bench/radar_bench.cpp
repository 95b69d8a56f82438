// The radar per frame and the target search, in process CPU time, over a
// world of range(0) objects of other nodes (a third players' ships, the rest
// stations, crates and power-ups spread over 8 km) with fixed occluders in
// the octree and range(1) radar relays of other nodes.
//
// Radar::Update: one frame of 33 ms (every object classified, one ship's
// radar source re-evaluated through the relays). FindCycleTarget: the
// nearest enemy ship, forward, over the whole remote list.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath3/radar.h"

namespace {

constexpr uint16_t kOwnNode = 1;

// An object that answers the radar's codes from a few fields: the radar
// source and queued flag of ships (105/106, 122/123) and the occluder kind
// of fixed objects (104).
class BenchObject : public Object {
public:
    int32_t source = static_cast<int32_t>(kOwnNode) << 16;
    int32_t queued = 0;
    int32_t occluder = -1;

    long Do(int command, ...) override
    {
        va_list args;
        va_start(args, command);
        int32_t* value = static_cast<int32_t*>(va_arg(args, void*));
        va_end(args);
        if (!value)
            return 0;
        const bool ship = collision_class == kKindShip;
        switch (command) {
        case 105: return ship ? (*value = source, 1) : 0;
        case 106: return ship ? (source = *value, 1) : 0;
        case 122: return ship ? (*value = queued, 1) : 0;
        case 123: return ship ? (queued = *value, 1) : 0;
        case 104: return occluder >= 0 ? (*value = occluder, 1) : 0;
        default: return 0;
        }
    }
};

class RadarWorld {
public:
    RadarWorld(int objects, int relays)
    {
        engine_.own_node = kOwnNode;
        TheObjectEngine = &engine_;
        radar_ = std::make_unique<Radar>();
        Matrix3 identity;
        Matrix3Identity(&identity);
        radar_->SetView({0, 0, 0}, identity);
        radar_->shown = true;
        std::mt19937 random(11);
        std::uniform_real_distribution<float> place(-8000, 8000);
        for (int i = 0; i < objects; ++i) {
            const int kind = i % 3 == 0 ? kKindShip : (i % 3 == 1 ? kKindFixed : kKindPowerUp);
            BenchObject* o = Add(static_cast<uint16_t>(2 + i % 200), static_cast<uint16_t>(1 + i / 200), kind,
                                 {place(random), place(random), place(random)});
            if (kind == kKindFixed && i % 12 == 1) {
                o->occluder = 1;
                o->collides = 1;
                o->shape.radius = 150;
                o->shape.radiusSquared = 150 * 150;
                engine_.octree.Insert(&o->octree_entry);
            }
        }
        for (int r = 0; r < relays; ++r) {
            BenchObject* relay = Add(static_cast<uint16_t>(300 + r), 1, kKindFixed, {place(random), place(random), 0});
            radar_->SetAwacs(relay->key, 6000.0f * 6000.0f, 4000, 1000, 1000);
        }
    }
    ~RadarWorld()
    {
        radar_.reset();
        engine_.Clear();
        TheObjectEngine = nullptr;
    }
    Radar& radar() { return *radar_; }

private:
    BenchObject* Add(uint16_t node, uint16_t id, int kind, GVector position)
    {
        auto* o = new BenchObject;
        o->key = MakeObjectKey(id, node);
        o->collision_class = kind;
        o->position = position;
        engine_.AddObject(o, 0);
        return o;
    }

    ObjectEngine engine_;
    std::unique_ptr<Radar> radar_;
};

void BM_RadarUpdate(benchmark::State& state)
{
    RadarWorld world(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    int contacts = 0;
    for (auto _ : state) {
        world.radar().Update(0.033f);
        world.radar().GetContacts(&contacts);
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["contacts"] = contacts;
}
BENCHMARK(BM_RadarUpdate)
    ->ArgsProduct({{1000, 10000}, {0, 8, 32}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

void BM_FindCycleTarget(benchmark::State& state)
{
    RadarWorld world(static_cast<int>(state.range(0)), 0);
    Radar& radar = world.radar();
    for (auto _ : state) {
        Object* target = radar.FindCycleTarget(false, nullptr, true, kKindShip, {0, 0, 1}, {0, 0, 0}, true, false, 1);
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(BM_FindCycleTarget)->Arg(1000)->Arg(10000)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
