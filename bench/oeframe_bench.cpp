// Steady game-thread cost of one engine frame, as the client's frame loop
// drives it: Interact, Update, the clock step and ProcessUpdateQueue, for a
// crowd of moving objects that keep re-filing in the octree, pair up, get
// proximity callbacks and queue their state for sending.
//
// Reported per size: CPU time of the process per frame, heap allocations
// per frame in the steady state (should be 0), the number of pairs, and as
// the label a digest of everything the frames produce (the order of the
// proximity callbacks, the order of the sent updates, the final positions
// and the final pair set in walk order). Two builds are compared by running
// both binaries: equal digests mean equal results.
#include "benchalloc.h"

#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "quorvath2/oe/objectengine.h"
#include "quorvath2/wgafnet/networkif.h"

namespace {

// FNV-1a over 32-bit words.
struct Digest {
    uint64_t value = 1469598103934665603ull;
    void Add(uint32_t word)
    {
        for (int i = 0; i < 4; ++i) {
            value ^= (word >> (8 * i)) & 0xffu;
            value *= 1099511628211ull;
        }
    }
    void Add(float f)
    {
        uint32_t bits;
        static_assert(sizeof bits == sizeof f);
        __builtin_memcpy(&bits, &f, sizeof bits);
        Add(bits);
    }
};

Digest* g_digest = nullptr;  // set while a digest run records

// Keeps the crowd inside a cube of half-edge `half`, so the frames stay alike
// however many run: a crossing object turns back on that axis.
void Bounce(Object* o, float half)
{
    float* p = &o->position.x;
    float* v = &o->velocity.x;
    for (int axis = 0; axis < 3; ++axis) {
        if ((p[axis] < -half && v[axis] < 0.0f) || (p[axis] > half && v[axis] > 0.0f))
            v[axis] = -v[axis];
    }
}

class CrowdObject : public Object {
public:
    void StepLocal() override
    {
        Bounce(this, half);
        Object::StepLocal();
        // A third of the local objects send their state each frame, in key
        // order, as the stepped ships do.
        const int32_t frame = TheObjectEngine->engine_time / TheObjectEngine->step_ms;
        if ((ObjectKeyId(key) + frame) % 3 == 0)
            TheObjectEngine->QueueUpdate(this);
    }
    void StepRemote() override
    {
        Bounce(this, half);
        Object::StepRemote();
    }
    // Close neighbours send their state at once, out of key order.
    void OnProximity(Object* other, float distanceSq) override
    {
        if (g_digest) {
            g_digest->Add(key);
            g_digest->Add(other->key);
            g_digest->Add(distanceSq);
        }
        if (distanceSq < 16.0f && TheObjectEngine->IsLocal(ObjectKeyNode(key)))
            TheObjectEngine->QueueUpdate(this);
    }

    float half = 0.0f;
};

// Counts what would go out and folds it into the digest.
class CountingNetwork : public NetworkIF {
public:
    void Connect(const char*, const char*, const char*, uint8_t) override {}
    void Disconnect() override {}
    bool IsConnected() override { return true; }
    int SetOption(int, intptr_t) override { return 0; }
    void SendObjectAdd(uint32_t, uint32_t, uint32_t, EncodeBuffer*) override {}
    void SendObjectRemove(uint32_t, uint32_t) override {}
    void SendObjectUpdate(uint32_t node, uint32_t objectId, EncodeBuffer*) override
    {
        ++updates;
        if (g_digest) {
            g_digest->Add(node);
            g_digest->Add(objectId);
        }
    }
    void SendUnsupported() override {}
    void SendGameEvent(int, EncodeBuffer*, uint32_t) override {}
    void SendServerRequest(uint32_t, EncodeBuffer*) override {}
    int GetStats(int) override { return 0; }
    int LocalWrite(const void*, int) override { return 0; }

    long updates = 0;
};

// `count` objects, a quarter of them remote, spread about 30 units apart
// in a cube, with random sizes, speeds and collision classes (ships,
// missiles and shots, so pairs form in both orders).
class Crowd {
public:
    explicit Crowd(int count)
    {
        TheObjectEngine = &engine;
        engine.own_node = 1;
        engine.network = &network;
        const float half = 15.0f * std::cbrt(static_cast<float>(count));
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> coord(-half, half), speed(-40.0f, 40.0f), radius(1.0f, 5.0f);
        for (int i = 0; i < count; ++i) {
            CrowdObject* o = new CrowdObject;
            o->half = half;
            o->key = MakeObjectKey(static_cast<uint16_t>(i + 1), i % 4 == 3 ? 2 : 1);
            o->position = {coord(rng), coord(rng), coord(rng)};
            o->velocity = {speed(rng), speed(rng), speed(rng)};
            o->collides = 1;
            o->proximity = 1;
            o->collision_class = 1 + i % 3;
            o->shape.radius = radius(rng);
            o->AddToWorld(0);
            objects.push_back(o);
        }
    }
    ~Crowd()
    {
        engine.network = nullptr;
        engine.Clear();
        TheObjectEngine = nullptr;
    }
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    void Frame()
    {
        engine.Interact();
        engine.Update();
        engine.engine_time += engine.step_ms;
        engine.ProcessUpdateQueue();
    }

    ObjectEngine engine;
    CountingNetwork network;
    std::vector<Object*> objects;  // the engine holds the only references
};

// The digest of `frames` frames of a fresh crowd.
uint64_t ResultDigest(int count, int frames)
{
    Digest digest;
    Crowd crowd(count);
    g_digest = &digest;
    for (int i = 0; i < frames; ++i)
        crowd.Frame();
    g_digest = nullptr;
    for (const Object* o : crowd.objects) {
        digest.Add(o->key);
        digest.Add(o->position.x);
        digest.Add(o->position.y);
        digest.Add(o->position.z);
    }
    for (const auto& pair : crowd.engine.octree.pairs) {
        digest.Add(pair.first->owner->key);
        digest.Add(pair.second->owner->key);
    }
    return digest.value;
}

void BM_SteadyFrame(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    char label[32];
    snprintf(label, sizeof label, "digest=%016" PRIx64, ResultDigest(count, 100));

    Crowd crowd(count);
    for (int i = 0; i < 20; ++i)  // settling: pools and buffers reach their size
        crowd.Frame();
    const long updatesBefore = crowd.network.updates;
    const long allocationsBefore = BenchAllocations();
    for (auto _ : state)
        crowd.Frame();
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs/frame"] = static_cast<double>(BenchAllocations() - allocationsBefore) / frames;
    state.counters["updates/frame"] = static_cast<double>(crowd.network.updates - updatesBefore) / frames;
    state.counters["pairs"] = static_cast<double>(crowd.engine.octree.pairs.size());
    state.SetLabel(label);
}
BENCHMARK(BM_SteadyFrame)->Arg(1000)->Arg(10000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
