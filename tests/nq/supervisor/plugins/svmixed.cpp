// A plug-in with two records: a render driver of the current interface
// version (whose instantiate makes nothing) and a sound driver of version 9,
// which the loader must reject without calling any of its functions.
#include <atomic>

#include "nq/supervisor/nqdriverinfo.h"

namespace {

std::atomic<int> g_renderCalls{0};
std::atomic<int> g_oldSoundCalls{0};

void* RenderInstantiate(EventHandlerCallRef)
{
    ++g_renderCalls;
    return nullptr;
}
void RenderDestroy(void*) { ++g_renderCalls; }
void RenderSetSysFuncs(NQSysFuncs*) { ++g_renderCalls; }

void* OldSoundInstantiate(EventHandlerCallRef)
{
    ++g_oldSoundCalls;
    return nullptr;
}
void OldSoundDestroy(void*) { ++g_oldSoundCalls; }
void OldSoundSetSysFuncs(NQSysFuncs*) { ++g_oldSoundCalls; }

NQDriverInfo g_render = {"MixedRender", NQ_VIDEO_DRIVER_VERSION, 1, NQ_DRIVER_VIDEO, -500,
                         RenderInstantiate, RenderDestroy, RenderSetSysFuncs};
NQDriverInfo g_oldSound = {"OldSound", 9, 2, NQ_DRIVER_SOUND, 0,
                           OldSoundInstantiate, OldSoundDestroy, OldSoundSetSysFuncs};
NQDriverInfo* g_records[] = {&g_render, &g_oldSound, nullptr};

} // namespace

NQ_DRIVER_EXPORT NQDriverInfo** GetDrivers() { return g_records; }

// Test hooks: calls into each record's functions so far.
NQ_DRIVER_EXPORT int SvMixed_RenderCalls() { return g_renderCalls; }
NQ_DRIVER_EXPORT int SvMixed_OldSoundCalls() { return g_oldSoundCalls; }
