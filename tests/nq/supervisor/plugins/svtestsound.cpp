// A minimal sound-driver plug-in for the loader's tests. One source, built
// several times with a different record: SVTEST_NAME, SVTEST_PRIORITY,
// SVTEST_VERSION (major version) and SVTEST_USABLE (what operator int says).
#include <atomic>

#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqsounddriver.h"

#ifndef SVTEST_NAME
// Each default applies only when the build passes no value, so one source yields drivers that
// differ in name, priority, version or usability.
#define SVTEST_NAME "TestSound"
#endif
#ifndef SVTEST_PRIORITY
#define SVTEST_PRIORITY 0
#endif
#ifndef SVTEST_VERSION
#define SVTEST_VERSION NQ_SOUND_DRIVER_VERSION
#endif
#ifndef SVTEST_USABLE
#define SVTEST_USABLE 1
#endif

namespace {

// Counters read by the test hooks below; they are atomic so the hooks can read them from any
// thread.
std::atomic<int> g_sysFuncsCalls{0};
std::atomic<NQSysFuncs*> g_sysFuncs{nullptr};
std::atomic<int> g_instantiated{0};
// Incremented by Instantiate and decremented by Destroy, so it returns to zero once every driver
// made has been destroyed.
std::atomic<int> g_live{0};

class TestSoundDriver : public NQPullSoundDriver {
public:
    // A build with SVTEST_USABLE 0 makes the driver report itself as not usable.
    operator int() const override { return SVTEST_USABLE; }
    int InitSound(nq_snd_fmt, int, SoundCallback*) override { return 0; }
    void CloseSound() override {}
};

void* Instantiate(EventHandlerCallRef)
{
    ++g_instantiated;
    ++g_live;
    return new TestSoundDriver;
}

void Destroy(void* driver)
{
    --g_live;
    delete static_cast<TestSoundDriver*>(driver);
}

void SetSysFuncs(NQSysFuncs* funcs)
{
    ++g_sysFuncsCalls;
    // Keeps the last pointer passed, for SvTestSound_SysFuncs to return.
    g_sysFuncs = funcs;
}

NQDriverInfo g_record = {SVTEST_NAME, SVTEST_VERSION, 3, NQ_DRIVER_SOUND, SVTEST_PRIORITY,
                         Instantiate, Destroy, SetSysFuncs};
// The array ends with nullptr, which marks where the records stop.
NQDriverInfo* g_records[] = {&g_record, nullptr};

} // namespace

NQ_DRIVER_EXPORT NQDriverInfo** GetDrivers() { return g_records; }

// Test hooks.
NQ_DRIVER_EXPORT int SvTestSound_SysFuncsCalls() { return g_sysFuncsCalls; }
NQ_DRIVER_EXPORT NQSysFuncs* SvTestSound_SysFuncs() { return g_sysFuncs; }
NQ_DRIVER_EXPORT int SvTestSound_Instantiated() { return g_instantiated; }
NQ_DRIVER_EXPORT int SvTestSound_Live() { return g_live; }
