// The shadow pass per frame, and the four cascade workers of multithreaded
// mode.
//
//   game thread                     master worker (shadow proxy)      worker k (worker proxy k)
//   RenderShadowMaps:
//     cascades computed
//     main <- replay of shadow
//     shadow <- state of main
//     master: job, ready  ------>   casters collected and sorted
//                                   worker k <- state of shadow
//                                   worker k: job, ready  ---------->  cascade k drawn
//                                   cascade 0 drawn                    Flip, done
//                                   wait for done of each k  <-------
//                                   shadow <- replay of worker k (k = 1, 2, 3)
//                                   blur, Flip, done
//   RenderScene ...
//   WaitShadowMaps: wait for done  <---
//   the frame's flip
//
// The replays of the worker proxies are queued after cascade 0, so the
// driver receives the cascades in order 0, 1, 2, 3 as in single-threaded
// mode, whatever order the workers finish in.
//
// Each worker takes the recording lock of its proxy in its start hook,
// before it records or flips. The workers are made by the first
// multithreaded shadow pass and stopped and joined at supervisor shutdown.
#include <algorithm>

#include "nq/kernel/workerthread.h"
#include "nq/supervisor/effectbindings.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/supershadow.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

typedef NQSupervisor* shadowdata;
typedef NQWorkerThread<shadowdata, int, 4096u> NQShadowWorkerBase;

namespace {

// The worker's proxy: its recording lock is taken on the worker's own
// thread before anything is recorded.
class ShadowWorker : public NQShadowWorkerBase {
public:
    void ThreadInit() override { GetSupervisorHooks()->ProxyLock(proxy); }

    NQGL_Proxy* proxy = nullptr;
};

// Hands a job to a worker: a full input ring drops it, and the worker still
// runs and signals done.
void PostJob(ShadowWorker& worker, NQSupervisor* sv)
{
    worker.Post(sv);
    worker.Signal();
}

NQShadowConsole* Console() { return GetShadowConsole(); }

}  // namespace

// Worker k: cascade k on worker proxy k.
class NQShadowMapWorker2Thread : public ShadowWorker {
public:
    ~NQShadowMapWorker2Thread() override { Shutdown(); }

    bool ProcessJob(const shadowdata* job, int*) override
    {
        NQSupervisor* sv = *job;
        SetCascadeViewport(proxy, cascade, split);
        RenderShadowCascade(sv, proxy, light, cascade, eye, direction, split, radii);
        proxy->Flip();
        return false;
    }

    int cascade = 0;
    NQLight* light = nullptr;
    GVector eye = {0, 0, 0};
    GVector direction = {0, 0, 1};
    const float* split = nullptr;
    const float* radii = nullptr;
};

// The master: the whole pass on the shadow proxy.
class NQShadowMapWorkerThread : public ShadowWorker {
public:
    ~NQShadowMapWorkerThread() override { Shutdown(); }

    bool ProcessJob(const shadowdata* job, int*) override
    {
        GVector eye, direction, up;
        proxy->GetCamera(0, &eye, &direction, &up);
        RenderShadowMapsWork(*job, proxy, eye, direction, Console()->splitDistances, GetShadowCascades()->radii);
        proxy->Flip();
        return false;
    }
};

class NQShadowWorkers {
public:
    NQShadowMapWorker2Thread workers[3];
    NQShadowMapWorkerThread master;
    bool running = false;  // between RenderShadowMaps and WaitShadowMaps
};

namespace {

bool Multithreaded(NQSupervisor* sv)
{
    return sv->m_mainproxy && sv->m_shadowproxy && sv->m_workerproxy[2];
}

NQShadowWorkers* StartWorkers(NQSupervisor* sv)
{
    if (sv->m_shadowWorkers)
        return sv->m_shadowWorkers;
    auto* w = new NQShadowWorkers;
    for (int k = 0; k < 3; ++k)
        w->workers[k].proxy = sv->m_workerproxy[k];
    w->master.proxy = sv->m_shadowproxy;
    for (ShadowWorker& worker : w->workers)
        worker.Start();
    w->master.Start();
    sv->m_shadowWorkers = w;
    return w;
}

// Whether the frame draws shadows at all (fog aside).
bool ShadowPassWanted(NQSupervisor* sv, NQGL* gl)
{
    const NQShadowConsole* c = Console();
    return sv->m_draw3dscene && sv->m_programCapability23 && c->rdoshadows && c->freezefrustums <= 1 &&
           sv->m_shadowAtlas && sv->m_shadowMaterial && sv->m_shadowMaterial->fragmentprogram &&
           gl->GetState(NQGL_STATE_SHADERS) != 0 && sv->GetLight(0);
}

void CollectCasters(NQSupervisor* sv)
{
    NQPrimVector* casters = CasterList();
    casters->clear();
    for (NQSceneNode* node = sv->m_meshobjectList.First(); node != sv->m_meshobjectList.End(); node = node->next) {
        auto* object = static_cast<NQMeshObject*>(node->object);
        if (object && object->m_fogrelation <= 1 && (object->m_flags & NQ3D_CASTS_SHADOW))
            object->CollectPrimitives(casters);
    }
    std::stable_sort(casters->begin(), casters->end(), CompareCasters);
}

// Workers 1 to active - 1 record their cascades; the caller draws cascade 0
// meanwhile and then calls FinishWorkerCascades.
int StartWorkerCascades(NQSupervisor* sv, int active, const GVector& eye, const GVector& direction,
                        const float* split, const float* radii)
{
    NQShadowWorkers* w = sv->m_shadowWorkers;
    int given = 0;
    for (int i = 1; i < active; ++i, ++given) {
        NQShadowMapWorker2Thread& worker = w->workers[i - 1];
        worker.proxy->CopyStateFrom(sv->m_shadowproxy);
        worker.cascade = i;
        worker.light = sv->GetLight(0);
        worker.eye = eye;
        worker.direction = direction;
        worker.split = split;
        worker.radii = radii;
        PostJob(worker, sv);
    }
    return given;
}

void FinishWorkerCascades(NQSupervisor* sv, int given)
{
    NQShadowWorkers* w = sv->m_shadowWorkers;
    for (int k = 0; k < given; ++k)
        w->workers[k].WaitForBatch();
    for (int k = 0; k < given; ++k)
        sv->m_shadowproxy->QueueReplayOf(w->workers[k].proxy);
}

}  // namespace

void RenderShadowMapsWork(NQSupervisor* sv, NQGL* gl, const GVector& eye, const GVector& direction,
                          const float* split, const float* radii)
{
    if (sv->m_fogOn)
        gl->SetFogEnable(0);
    gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_SHADOW);
    gl->SetClearColour(1, 1, 1, 1);
    gl->SetRenderTarget(sv->m_shadowAtlas->handle, 0);
    gl->Clear(7);
    CollectCasters(sv);
    int active = ActiveCascades(split);
    NQLight* light = sv->GetLight(0);
    bool workers = sv->m_shadowWorkers && gl == sv->m_shadowproxy;
    int given = workers ? StartWorkerCascades(sv, active, eye, direction, split, radii) : 0;
    for (int i = 0; i < (workers ? std::min(active, 1) : active); ++i) {
        SetCascadeViewport(gl, i, split);
        RenderShadowCascade(sv, gl, light, i, eye, direction, split, radii);
    }
    if (workers)
        FinishWorkerCascades(sv, given);
    CasterList()->clear();
    gl->SetProgram(nullptr);
    gl->SetFragmentProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    for (int i = 0; i < Console()->rblurshadow; ++i)
        BlurShadowMap(sv, gl, sv->m_shadowAtlas, sv->m_shadowBlurScratch);
    gl->SetViewport(0, 0, 1, 1);
    gl->SetClearColour(0, 0, 0, 0);
    if (sv->m_fogOn)
        gl->SetFogEnable(1);
    gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_NORMAL);
}

void RenderShadowMapsPass(NQSupervisor* sv)
{
    NQGL* gl = sv->m_renderer;
    if (!gl)
        return;
    gl->LoadIdentity();
    if (sv->m_shadowWorkers)
        sv->m_shadowWorkers->running = false;
    if (!ShadowPassWanted(sv, gl))
        return;
    if (sv->m_fogOn) {
        GetShadowBinding()->targets = nullptr;
        return;
    }
    if (!sv->m_shadowAtlas->IsLoaded()) {
        sv->FreeShadows();
        sv->InitShadows();
        if (!sv->m_shadowAtlas || !sv->m_shadowMaterial)
            return;
    }
    GetShadowBinding()->targets = sv->m_shadowTextures;
    Matrix4 view;
    gl->GetViewMatrix(0, &view);
    NQShadowCascades* cascades = GetShadowCascades();
    for (int i = 0; i < 4; ++i)
        ComputeCascade(sv, gl, sv->GetLight(0), i, view, Console()->splitDistances, cascades->radii,
                       &cascades->lightMatrices[i], &cascades->scales[i], &cascades->offsets[i]);
    if (!Multithreaded(sv)) {
        GVector eye, direction, up;
        gl->GetCamera(0, &eye, &direction, &up);
        RenderShadowMapsWork(sv, gl, eye, direction, Console()->splitDistances, cascades->radii);
        return;
    }
    NQShadowWorkers* w = StartWorkers(sv);
    sv->m_mainproxy->QueueReplayOf(sv->m_shadowproxy);
    sv->m_shadowproxy->CopyStateFrom(sv->m_mainproxy);
    PostJob(w->master, sv);
    w->running = true;
}

void WaitShadowMapsPass(NQSupervisor* sv)
{
    NQShadowWorkers* w = sv->m_shadowWorkers;
    if (!w || !w->running)
        return;
    w->master.WaitForBatch();
    w->running = false;
}

void NQSupervisor::StopShadowWorkers()
{
    delete m_shadowWorkers;
    m_shadowWorkers = nullptr;
}
