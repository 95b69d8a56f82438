// The player view camera's update per frame with 1k objects in the object
// engine: one controlled ship with a scene mesh, 999 other objects and a
// station last in the engine's list (the station camera and the levelled
// fixed-world view look for it). One row per camera mode, plus the station
// camera's set-up, which walks the objects. Process CPU time.
//
//   bench_camera --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <memory>
#include <vector>

#include "nq/supervisor/nqobject.h"
#include "quorvath2/oe/object.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/playercamera.h"

namespace {

constexpr int kObjects = 1000;

class SceneObject : public Object {
public:
    SceneObject(uint16_t id, int32_t blip, float radius) : blip(blip)
    {
        key = MakeObjectKey(id, 0);
        valid = 1;
        shape.radius = radius;
        position = {float(id), 0, 0};
        mesh.m_position = position;
    }
    long Do(int command, ...) override
    {
        va_list args;
        va_start(args, command);
        void* arg = va_arg(args, void*);
        va_end(args);
        switch (command) {
        case 57: *static_cast<NQMeshObject**>(arg) = &mesh; return 1;
        case 84: *static_cast<int32_t*>(arg) = blip; return 1;
        case 118: *static_cast<float*>(arg) = 0; return 1;
        default: return 1;
        }
    }
    NQMeshObject mesh;
    int32_t blip;
};

struct Scene {
    Scene()
    {
        for (int i = 0; i < kObjects; ++i) {
            bool station = i == kObjects - 1;
            objects.push_back(std::make_unique<SceneObject>(uint16_t(i + 1), station ? 11 : 3, station ? 150.0f : 5.0f));
            objects.back()->AddRef();
            engine.objectEngine.local_objects.Insert(objects.back().get());
        }
        ship = objects.front().get();
        ship->velocity = {0, 0, 40};
        GetCameraHooks().ControlledShip = [] { return static_cast<Object*>(current->ship); };
        current = this;
    }
    ~Scene()
    {
        ResetCameraState();
        GetCameraHooks() = CameraHooks{};
        engine.objectEngine.local_objects.Clear();
        for (auto& o : objects)
            o->valid = 0;  // out of the world before they are destroyed
    }
    ClientEngine engine;
    std::vector<std::unique_ptr<SceneObject>> objects;
    SceneObject* ship = nullptr;
    static Scene* current;
};
Scene* Scene::current = nullptr;

void BM_CameraUpdate(benchmark::State& state)
{
    Scene scene;
    const int mode = static_cast<int>(state.range(0));
    SetupStationCamera({0, 0, 0}, 0, 0, false, nullptr, false);  // the station found by walking
    CameraView view;
    ApplyCameraMode(&view, mode, false);
    float moved = 0;
    for (auto _ : state) {
        scene.ship->mesh.m_position.z = (moved += 0.01f);
        UpdateCamera(&view, 0.016f);
        benchmark::DoNotOptimize(view.eye);
    }
}
BENCHMARK(BM_CameraUpdate)->DenseRange(1, 8)->MeasureProcessCPUTime()->UseRealTime();

// The station camera's set-up: a walk over the 1k objects for the station.
void BM_StationCameraSetup(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
        SetupStationCamera({0, 0, 0}, 0, 0, false, nullptr, false);
    benchmark::DoNotOptimize(GetCameraState().stationEye);
}
BENCHMARK(BM_StationCameraSetup)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
