// Fuzzes what the effects system builds from a definition file: any input
// is read as definitions; every particle group and emitter the file names
// is built, the first effects are started and stepped for a few frames,
// with the scene objects of their continuous emitters (exhaust trails and
// lines), and every group and scene object draws on the headless render
// driver (shaped groups with the shared particle meshes). Refused
// definitions build nothing; nothing may crash, and no emission loop may run
// without end (the fuzzer's time-out reports that).
#include <cstdint>
#include <memory>
#include <vector>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/fx/fxcontinuous.h"
#include "nq/fx/fxemitter.h"
#include "nq/fx/fxevent.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxpgroup.h"
#include "nq/fx/fxshaped.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl.h"
#include "nq/utils/mtrand.h"

namespace {

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

constexpr int kEffects = 4;
constexpr int kFrames = 8;

void BuildObjects(FXInfo& info, FXManager& manager, std::vector<FXParticleGroup*>* groups)
{
    for (auto& entry : info.objects) {
        const FXInfoObject* obj = entry.second.get();
        if (FXParticleGroup* group = manager.GetParticleGroup(obj))
            groups->push_back(group);
        std::unique_ptr<FXEmitter> emitter(manager.GetEmitter(obj));
        if (emitter)
            emitter->SetScale(1.0f);
    }
}

// The scene objects of the effects' continuous emitters.
std::vector<GEffect*> ContinuousObjects(const std::vector<std::unique_ptr<FXEvent>>& events)
{
    std::vector<GEffect*> objects;
    for (const auto& e : events)
        for (int i = 0; i < e->EmitterCount(); ++i)
            if (auto* c = dynamic_cast<FXContinuousEmitter*>(e->Emitter(i)))
                if (c->m_object)
                    objects.push_back(c->m_object);
    return objects;
}

NQGL* Driver()
{
    static NQGL* gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
    return gl;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog log;
    SetGameLog(&log);
    FXInfo::ResetParseError();
    FXInfo info;
    info.LoadFromMemory(reinterpret_cast<const char*>(data), size);
    SetFXInfo(&info);
    GameClock clock;
    clock.Reset(1000);
    SetCurrentGameClock(&clock);
    SeedRandom(1);
    FXInitSharedMeshes();
    NQGL* gl = Driver();
    {
        FXManager manager;
        SetFXManager(&manager);
        std::vector<FXParticleGroup*> groups;
        BuildObjects(info, manager, &groups);
        std::vector<std::unique_ptr<FXEvent>> events;
        for (auto& entry : info.effects) {
            if (events.size() == kEffects)
                break;
            events.push_back(std::make_unique<FXEvent>(entry.first.c_str(), 1.0f, 0.0f));
        }
        for (int f = 0; f < kFrames; ++f) {
            clock.Advance(50);
            for (FXParticleGroup* g : groups)
                g->Animate(0.05f);
            for (auto& e : events)
                e->Animate(0.05f);
            for (GEffect* object : ContinuousObjects(events))
                object->Animate(0.05f);
            for (int pass = 0; pass < 2 && gl; ++pass) {
                for (FXParticleGroup* g : groups)
                    g->Render(gl, pass);
                for (GEffect* object : ContinuousObjects(events))
                    object->Render(gl, pass);
            }
        }
        events.clear();
        SetFXManager(nullptr);
    }
    FXFreeSharedMeshes();
    // The driver keeps what it is asked to draw; one input's trace is enough.
    NQGLHeadless_ClearTrace();
    SetFXInfo(nullptr);
    SetCurrentGameClock(nullptr);
    return 0;
}
