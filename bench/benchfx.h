// The effects benchmarks' scene: a sandbox, a supervisor on the headless
// render driver, an effects database loaded from a definitions text, the
// effect manager and the game clock, all installed (with a quiet game log)
// while it lives. A benchmark's own set-up (camera, shared meshes, hooks)
// goes in its constructor and what it must end first in its destructor,
// which runs before this one.
#ifndef BENCH_BENCHFX_H
#define BENCH_BENCHFX_H

#include <cstdio>
#include <cstring>
#include <memory>

#include "benchsandbox.h"
#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxpgroup.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"

class BenchEffectsScene {
public:
    // `tag` names the sandbox and the log line when the definitions do not
    // load.
    BenchEffectsScene(const char* tag, const char* definitions) : sandbox(tag)
    {
        SetGameLog(&log_);
        NQGLHeadless_Reset();
        sv = std::make_unique<NQSupervisor>();
        gl = AttachHeadlessDriver(sv.get());
        sv->m_draw3dscene = 1;
        SetFXInfo(&info);
        FXInfo::ResetParseError();
        if (info.LoadFromMemory(definitions, strlen(definitions)) != 1 || !info.loaded)
            std::fprintf(stderr, "%s: the definitions did not load\n", tag);
        manager = std::make_unique<FXManager>();
        SetFXManager(manager.get());
        clock.Reset(1000);
        SetCurrentGameClock(&clock);
    }
    ~BenchEffectsScene()
    {
        manager.reset();
        SetFXManager(nullptr);
        SetFXInfo(nullptr);
        SetCurrentGameClock(nullptr);
        sv.reset();
        NQGLHeadless_Reset();
        SetGameLog(nullptr);
    }
    BenchEffectsScene(const BenchEffectsScene&) = delete;
    BenchEffectsScene& operator=(const BenchEffectsScene&) = delete;

    FXParticleGroup* Group(const char* name) { return manager->GetParticleGroup(info.FindObject(name)); }

    BenchSandbox sandbox;
    std::unique_ptr<NQSupervisor> sv;
    NQGL* gl = nullptr;
    FXInfo info;
    std::unique_ptr<FXManager> manager;
    GameClock clock;

private:
    class QuietLog : public GameLog {
    public:
        void Write(const char*) override {}
    };
    QuietLog log_;
};

#endif
