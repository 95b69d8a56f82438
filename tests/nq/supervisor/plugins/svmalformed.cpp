// A plug-in whose array holds malformed records (no name, an empty name, a
// missing function) before one good sound driver: only the good one may be
// registered, and no function of the others is ever called.
#include <atomic>

#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqsounddriver.h"

namespace {

std::atomic<int> g_badCalls{0};

class GoodDriver : public NQPullSoundDriver {
public:
    operator int() const override { return 1; }
    int InitSound(nq_snd_fmt, int, SoundCallback*) override { return 0; }
    void CloseSound() override {}
};

void* GoodInstantiate(EventHandlerCallRef) { return new GoodDriver; }
void GoodDestroy(void* driver) { delete static_cast<GoodDriver*>(driver); }
void GoodSetSysFuncs(NQSysFuncs*) {}

void* BadInstantiate(EventHandlerCallRef)
{
    ++g_badCalls;
    return nullptr;
}
void BadDestroy(void*) { ++g_badCalls; }
void BadSetSysFuncs(NQSysFuncs*) { ++g_badCalls; }

NQDriverInfo g_noName = {nullptr, NQ_SOUND_DRIVER_VERSION, 0, NQ_DRIVER_SOUND, 50,
                         BadInstantiate, BadDestroy, BadSetSysFuncs};
NQDriverInfo g_emptyName = {"", NQ_SOUND_DRIVER_VERSION, 0, NQ_DRIVER_SOUND, 50,
                            BadInstantiate, BadDestroy, BadSetSysFuncs};
NQDriverInfo g_noInstantiate = {"NoInstantiate", NQ_SOUND_DRIVER_VERSION, 0, NQ_DRIVER_SOUND, 50,
                                nullptr, BadDestroy, BadSetSysFuncs};
NQDriverInfo g_good = {"SoundGood", NQ_SOUND_DRIVER_VERSION, 0, NQ_DRIVER_SOUND, 0,
                       GoodInstantiate, GoodDestroy, GoodSetSysFuncs};
NQDriverInfo* g_records[] = {&g_noName, &g_emptyName, &g_noInstantiate, &g_good, nullptr};

} // namespace

NQ_DRIVER_EXPORT NQDriverInfo** GetDrivers() { return g_records; }

NQ_DRIVER_EXPORT int SvMalformed_BadCalls() { return g_badCalls; }
