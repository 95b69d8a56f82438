// Fuzzes what the effects system builds from a definition file: any input
// is read as definitions; every particle group and emitter the file names
// is built, the first effects are started and stepped for a few frames.
// Refused definitions build nothing; nothing may crash, and no emission
// loop may run without end (the fuzzer's time-out reports that).
#include <cstdint>
#include <memory>
#include <vector>

#include "nq/fx/fxemitter.h"
#include "nq/fx/fxevent.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxpgroup.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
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
        }
        events.clear();
        SetFXManager(nullptr);
    }
    SetFXInfo(nullptr);
    SetCurrentGameClock(nullptr);
    return 0;
}
