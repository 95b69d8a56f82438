// Fuzzes what the effects system builds from a definition file: any input
// is read as definitions; every particle group and emitter the file names
// is built, the first effects are started and stepped for a few frames,
// with the trail lines their trail emitters lay down and the scene objects
// of their continuous emitters (exhaust trails and lines), stepped and drawn
// on the headless render driver (shaped groups with the shared particle
// meshes). The input's bytes, read as floats, also give a scanner sweep its
// radius, angle and tilt and a polygon effect its corners. Refused
// definitions build nothing; nothing may crash, and no emission loop may run
// without end (the fuzzer's time-out reports that).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "drivers/nqglheadless/headlessgl.h"
#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/fx/fxcontinuous.h"
#include "nq/fx/fxemitter.h"
#include "nq/fx/fxevent.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxpgroup.h"
#include "nq/fx/fxscanner.h"
#include "nq/fx/fxtrail.h"
#include "nq/fx/fxshaped.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl.h"
#include "nq/utils/mtrand.h"
#include "fuzztext.h"

namespace {

constexpr int kEffects = 4;
constexpr int kFrames = 8;
constexpr size_t kMaxCorners = 16;

NQGL* Driver()
{
    static NQGL* gl = new headless::HeadlessGL(headless::StartSettings{"fuzz", {}, 64, 64, 32, 1});
    return gl;
}

// The input's bytes as floats, from the start (any bit pattern: NaN and
// infinities too).
std::vector<float> Floats(const uint8_t* data, size_t size, size_t count)
{
    std::vector<float> values(std::min(count, size / sizeof(float)));
    if (!values.empty())
        memcpy(values.data(), data, values.size() * sizeof(float));
    return values;
}

void StepTrailLines(NQGL* gl)
{
    for (NQTrailLine* line : NQTrailLine::Registered()) {
        line->Render(gl, 1);
        line->Animate(0.05f);  // may delete the line
    }
}

// A scanner and a polygon made from the input's floats, stepped and drawn.
void PlayShapes(const uint8_t* data, size_t size, NQGL* gl)
{
    std::vector<float> f = Floats(data, size, 3 + 3 * kMaxCorners);
    f.resize(std::max<size_t>(f.size(), 3), 1.0f);
    NQScannerEffect scanner(f[0], f[1], f[2]);
    const float colour[4] = {f[0], f[1], f[2], 0.5f};
    const int corners = int((f.size() - 3) / 3);
    NQPolygonEffect polygon(colour, reinterpret_cast<const GVector*>(f.data() + 3), corners);
    scanner.AddPost(0);
    for (int i = 0; i < kFrames; ++i) {
        scanner.Animate(0.2f);
        scanner.Render(gl, 1);
        polygon.Render(gl, 1);
        if (i == kFrames / 2 && !polygon.points.empty()) {
            polygon.points[0] = {f[2], f[1], f[0]};
            polygon.built = false;
        }
    }
    if (scanner.m_post != -1)
        scanner.RemovePost(0);
}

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztext::SilenceGameLog();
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
    SetFXTrailLineHooks(GetNQTrailLineHooks());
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
            StepTrailLines(gl);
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
        NQTrailLine::DeleteAll();
        SetFXManager(nullptr);
    }
    SetFXTrailLineHooks(nullptr);
    PlayShapes(data, size, gl);
    FXFreeSharedMeshes();
    // The driver keeps what it is asked to draw; one input's trace is enough.
    NQGLHeadless_ClearTrace();
    SetFXInfo(nullptr);
    SetCurrentGameClock(nullptr);
    return 0;
}
