// The sample ship's exhaust ("ship_exhaust" of the sample archive, named by
// the sample engine's ExhaustType) on a ship node flying through frames as
// the client runs them: the scene lists step, the ship's node steps the
// effect attached at its engine, the blended pass draws. The exhaust leaves
// a trail of points behind the ship, its flame cones draw with the shared
// tubes, and the headless driver sees the very same draws when the frames
// go through the render-command proxy of the multithreaded client.
#include <atomic>
#include <functional>
#include <thread>

#include "fxparticletest.h"
#include "nq/fx/fxcontinuous.h"
#include "nq/fx/fxevent.h"
#include "nq/fx/fxshaped.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/effecttest.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "testlog.h"

namespace {

// The engine node of the sample ship's mesh and its scale.
const GVector kEnginePosition = {0, 0, -4.9f};
constexpr float kEngineScale = 1.5f;
const GVector kShipVelocity = {0, 0, 30};
// The camera beside the ship's path, looking at it.
const GVector kEye = {20, 0, 0}, kDirection = {-1, 0, 0}, kUp = {0, 1, 0};
constexpr int kFrames = 30;
constexpr float kFrameTime = 1.0f / 30.0f;

bool IsDrawLine(const std::string& line)
{
    static const char* const kPrefixes[] = {"DrawPrimitive", "PushMatrix", "PopMatrix", "Translate",
                                            "RotateQuaternion", "Scale", "SetMaterial "};
    for (const char* prefix : kPrefixes)
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Runs game as the game thread of proxy while this thread replays, as the
// main thread of the multithreaded client does.
void RunAsGameThread(NQGL_Proxy& proxy, const std::function<void()>& game)
{
    std::atomic<bool> done{false};
    std::thread thread([&] {
        proxy.Lock();
        game();
        proxy.Flip();
        done.store(true);
    });
    while (!done.load())
        if (!proxy.ServiceCommands())
            std::this_thread::yield();
    thread.join();
    while (proxy.ServiceCommands()) {
    }
}

class ShipExhaustRun : public testing::Test {
protected:
    ShipExhaustRun()
    {
        opened = rlOpenLibrary(NQ_BINARY_DIR "/data/media.rlb");
        sv = std::make_unique<effecttest::HeadlessSupervisor>();
        (*sv)->m_draw3dscene = 1;
        NQSupervisor* s = sv->sv.get();
        s->SetNearClip(1.0f);
        s->SetFarClip(10000.0f);
        s->SetFieldOfView(60.0f);
        s->SetCamera(2, &kEye, &kDirection, &kUp);
        SetGameLog(&log);
        SetFXInfo(&info);
        FXInfo::ResetParseError();
        loaded = info.Load("dat/effects.dat");
        manager = std::make_unique<FXManager>();
        SetFXManager(manager.get());
        SetCurrentGameClock(&clock);
        rDoEffects = 3;
    }
    ~ShipExhaustRun() override
    {
        manager.reset();
        SetFXManager(nullptr);
        SetFXInfo(nullptr);
        SetCurrentGameClock(nullptr);
        SetGameLog(nullptr);
        FXFreeSharedMeshes();
        sv.reset();
        rlCloseAll();
    }

    struct Result {
        std::vector<std::string> draws;  // the driver's drawing calls, every frame
        int trailPoints = 0;
        int pointsBehind = 0;            // trail points behind the ship's engine
        int pointDraws = 0;              // textured-points draws of the run
    };

    // The ship flies kFrames frames from the origin along +z with its exhaust
    // attached as the client attaches it: at the engine node, turned half
    // round about y, told the ship's velocity and full intensity.
    Result Fly(NQGL* renderer)
    {
        SeedRandom(77);
        clock.Reset(5000);
        manager->ClearParticles();
        FXFreeSharedMeshes();
        FXInitSharedMeshes();
        NQGLHeadless_ClearTrace();
        NQ3DObject ship;
        auto* exhaust = new FXEvent("ship_exhaust", kEngineScale, 0.0f);
        ship.AddChild(exhaust);
        exhaust->m_position = kEnginePosition;
        exhaust->m_orientation = Quaternion{0.0f, 1.0f, 0.0f, 0.0f};
        Result result;
        for (int f = 0; f < kFrames; ++f) {
            clock.Advance(int(kFrameTime * 1000.0f + 0.5f));
            ship.m_position += kShipVelocity * kFrameTime;
            // The scene camera of the frame, sent to the renderer.
            renderer->SetCamera(2, &kEye, &kDirection, &kUp);
            exhaust->SetVelocity(&kShipVelocity);
            exhaust->SetIntensity(1.0f);
            (*sv)->AnimateObjects(kFrameTime);
            ship.Animate(kFrameTime);
            (*sv)->RenderTransparentPass(0, renderer);
        }
        if (exhaust->EmitterCount() > 0)
            if (auto* trail = dynamic_cast<FXContinuousTrailEmitter*>(exhaust->Emitter(0)))
                if (ExhaustObj* points = trail->Trail()) {
                    result.trailPoints = points->Count();
                    for (int i = 0; i < points->Count(); ++i)
                        result.pointsBehind += points->Position(i).z < ship.m_position.z + kEnginePosition.z;
                }
        ship.RemoveChild(exhaust);
        delete exhaust;
        return result;
    }
    void CollectDraws(Result* result)
    {
        for (const std::string& line : effecttest::Trace())
            if (IsDrawLine(line))
                result->draws.push_back(line);
        result->pointDraws = int(effecttest::TraceStarting("DrawPrimitive 0x1 ").size());
    }

    int opened = -1;
    int loaded = 0;
    RecordingLog log;
    std::unique_ptr<effecttest::HeadlessSupervisor> sv;
    FXInfo info;
    std::unique_ptr<FXManager> manager;
    GameClock clock;
};

TEST_F(ShipExhaustRun, TheFlyingShipLeavesATrailAndDrawsTheSameThroughTheProxy)
{
    ASSERT_EQ(opened, RL_LIBRARY_OPENED);
    ASSERT_EQ(loaded, 1) << log.Joined();
    ASSERT_NE(info.FindEffect("ship_exhaust"), nullptr);

    Result alone = Fly(sv->gl);
    CollectDraws(&alone);
    EXPECT_FALSE(log.Contains("refused")) << log.Joined();
    // About a second at 90 points a second, each living 0.6 s: the trail is
    // full-length and lies behind the engine.
    EXPECT_GT(alone.trailPoints, 40);
    EXPECT_EQ(alone.pointsBehind, alone.trailPoints);
    // One draw for all points, every frame once there are points.
    EXPECT_GE(alone.pointDraws, kFrames - 2);
    EXPECT_LE(alone.pointDraws, kFrames);
    // The flame cones draw one tapered tube each.
    FXParticleGroup* cones = manager->FindParticleGroup("exhaust_cones");
    ASSERT_NE(cones, nullptr);
    EXPECT_GT(cones->ParticleCount(), 3);
    ASSERT_FALSE(alone.draws.empty());

    Result proxied;
    NQGL_Proxy proxy;
    proxy.SetDriver(sv->gl);
    (*sv)->m_renderer = &proxy;
    RunAsGameThread(proxy, [&] { proxied = Fly(&proxy); });
    (*sv)->m_renderer = sv->gl;
    CollectDraws(&proxied);
    EXPECT_EQ(proxied.trailPoints, alone.trailPoints);
    EXPECT_EQ(proxied.draws, alone.draws);
}

} // namespace
