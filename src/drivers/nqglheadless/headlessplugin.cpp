// Plug-in wide state of the headless render driver: the published record,
// the trace, the queue of injected window events, the settings new driver
// objects start from, and the test hooks over them.
//
// Locks: the state mutex guards settings, events and the live objects; the
// trace has a mutex of its own. A driver object may trace while it holds its
// own lock, and the hooks take an object's lock while they hold the state
// mutex, so the order is: state mutex, object lock, trace mutex.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <set>

#include "drivers/nqglheadless/headlessgl.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/sysfuncs.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/utils/hash.h"

namespace headless {
namespace {

constexpr const char kDefaultName[] = "Headless";
constexpr int kDefaultPriority = 10;
constexpr int kMaxModes = 64;

const NQGLVideoMode kDefaultModes[] = {
    {640, 480, 32, {0, 0, 0}},   {800, 600, 32, {0, 0, 0}},    {1024, 768, 32, {0, 0, 0}},
    {1280, 1024, 32, {0, 0, 0}}, {1920, 1080, 32, {0, 0, 0}},
};

StartSettings DefaultSettings()
{
    StartSettings s;
    s.modes.assign(std::begin(kDefaultModes), std::end(kDefaultModes));
    s.desktopWidth = 1024;
    s.desktopHeight = 768;
    s.desktopDepth = 32;
    s.isValid = 1;
    return s;
}

struct PluginState {
    std::mutex mutex;
    StartSettings settings = DefaultSettings();
    std::deque<NQGLHeadlessEvent> events;
    std::set<HeadlessGL*> instances;
};

PluginState& State()
{
    static PluginState state;
    return state;
}

struct TraceState {
    std::mutex mutex;
    std::string text;
};

constexpr size_t kTraceLimit = size_t(32) << 20;

TraceState& TraceLog()
{
    static TraceState trace;
    return trace;
}

std::atomic<int> g_failDisplayModes{0};
std::atomic<int> g_failBufferUpdates{0};
std::atomic<int> g_traceDetail{0};
// Off until a test that reads the trace switches it on: a client run keeps
// no record nobody reads.
std::atomic<bool> g_traceEnabled{false};
std::atomic<uint64_t> g_framesEnded{0};
std::atomic<uint64_t> g_pixelWork{0};
std::atomic<int64_t> g_pixelMemory{0};
std::atomic<NQSysFuncs*> g_sysFuncs{nullptr};

// The published record; SetRecord rewrites its name and priority in place.
char g_recordName[64] = "Headless";

void* Instantiate(EventHandlerCallRef)
{
    Trace("Instantiate");
    return static_cast<NQGL*>(new HeadlessGL(CurrentStartSettings()));
}

void Destroy(void* object)
{
    if (!object)
        return;
    Trace("Destroy");
    delete static_cast<NQGL*>(object);
}

void SetSysFuncs(NQSysFuncs* sysFuncs) { g_sysFuncs.store(sysFuncs); }

NQDriverInfo g_record = {g_recordName, NQ_VIDEO_DRIVER_VERSION, 0, NQ_DRIVER_VIDEO, kDefaultPriority,
                         Instantiate, Destroy, SetSysFuncs};

std::string FormatV(const char* format, va_list args)
{
    char small[512];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
    return text;
}

}  // namespace

StartSettings CurrentStartSettings()
{
    PluginState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    StartSettings s = state.settings;
    s.name = g_recordName;
    return s;
}

void SetTraceEnabled(bool on) { g_traceEnabled.store(on); }

void Trace(const char* format, ...)
{
    if (!g_traceEnabled.load(std::memory_order_relaxed))
        return;
    va_list args;
    va_start(args, format);
    std::string line = FormatV(format, args);
    va_end(args);
    TraceState& trace = TraceLog();
    std::lock_guard<std::mutex> guard(trace.mutex);
    // A client left running records lines without end: past the limit the
    // older half of the trace goes, at a line boundary.
    if (trace.text.size() + line.size() + 1 > kTraceLimit) {
        size_t cut = trace.text.find('\n', trace.text.size() / 2);
        trace.text.erase(0, cut == std::string::npos ? trace.text.size() : cut + 1);
    }
    // A main thread polling the window between replays pumps thousands of
    // times a frame: back-to-back pumps are recorded once.
    if (line.rfind("PumpEvents ", 0) == 0 && trace.text.size() > line.size() &&
        trace.text.compare(trace.text.size() - line.size() - 1, line.size(), line) == 0 &&
        (trace.text.size() == line.size() + 1 || trace.text[trace.text.size() - line.size() - 2] == '\n'))
        return;
    trace.text += line;
    trace.text += '\n';
}

void Log(const char* format, ...)
{
    NQSysFuncs* sys = g_sysFuncs.load();
    if (!sys || !sys->log)
        return;
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    sys->log->LogPrintf("%s", text.c_str());
}

// True when a failure is armed, using it up.
bool TakeArmedFailure(std::atomic<int>& armedCount)
{
    int armed = armedCount.load();
    while (armed > 0)
        if (armedCount.compare_exchange_weak(armed, armed - 1))
            return true;
    return false;
}

bool TakeDisplayModeFailure() { return TakeArmedFailure(g_failDisplayModes); }

bool TakeBufferUpdateFailure() { return TakeArmedFailure(g_failBufferUpdates); }

bool TakeEvent(NQGLHeadlessEvent* out)
{
    PluginState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.events.empty())
        return false;
    *out = state.events.front();
    state.events.pop_front();
    return true;
}

void RegisterInstance(HeadlessGL* gl)
{
    PluginState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.instances.insert(gl);
}

void UnregisterInstance(HeadlessGL* gl)
{
    PluginState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.instances.erase(gl);
}

std::string Floats(const float* v, int n)
{
    std::string text;
    // Only trace lines show these numbers: none is formatted while nothing
    // is recorded.
    if (!g_traceEnabled.load(std::memory_order_relaxed))
        return text;
    char item[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(item, sizeof item, i ? " %g" : "%g", static_cast<double>(v[i]));
        text += item;
    }
    return text;
}

// Checksums only ever go into trace lines: none is taken while nothing is
// recorded.
uint32_t Checksum(const void* data, size_t size)
{
    return g_traceEnabled.load(std::memory_order_relaxed) ? HashBytes(data, size, 0) : 0;
}

bool TraceDetail() { return g_traceDetail.load() != 0; }

void CountFrameEnded() { g_framesEnded.fetch_add(1, std::memory_order_relaxed); }

void AddPixelWork(uint64_t nanoseconds) { g_pixelWork.fetch_add(nanoseconds, std::memory_order_relaxed); }

void CountPixelMemory(int64_t bytes) { g_pixelMemory.fetch_add(bytes, std::memory_order_relaxed); }

}  // namespace headless

NQDriverInfo* NQGLHeadlessRecord() { return &headless::g_record; }

// ---------------------------------------------------------------------------
// Test hooks

using namespace headless;

// A driver that compiles this state keeping in (the OpenGL driver) keeps
// the hooks to itself: a client looking for the headless driver's hooks
// must find the headless plug-in's. The event queue alone stays exported:
// the client queues test events in the module of the active driver.
#ifdef NQGLHEADLESS_HIDE_HOOKS
#define NQGLHEADLESS_HOOK extern "C" __attribute__((visibility("hidden")))
#else
#define NQGLHEADLESS_HOOK extern "C" __attribute__((visibility("default")))
#endif
#define NQGLHEADLESS_EVENT_HOOK extern "C" __attribute__((visibility("default")))

NQGLHEADLESS_HOOK size_t NQGLHeadless_CopyTrace(char* buffer, size_t size)
{
    TraceState& trace = TraceLog();
    std::lock_guard<std::mutex> guard(trace.mutex);
    if (buffer && size > 0) {
        size_t n = std::min(size - 1, trace.text.size());
        std::memcpy(buffer, trace.text.data(), n);
        buffer[n] = '\0';
    }
    return trace.text.size();
}

NQGLHEADLESS_HOOK void NQGLHeadless_ClearTrace(void)
{
    TraceState& trace = TraceLog();
    std::lock_guard<std::mutex> guard(trace.mutex);
    trace.text.clear();
}

NQGLHEADLESS_EVENT_HOOK void NQGLHeadless_InjectEvent(const NQGLHeadlessEvent* event)
{
    if (!event)
        return;
    PluginState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.events.push_back(*event);
}

NQGLHEADLESS_HOOK void NQGLHeadless_RequestQuit(void)
{
    PluginState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    for (HeadlessGL* gl : state.instances)
        gl->SetQuit(true);
}

NQGLHEADLESS_HOOK void NQGLHeadless_FailSetDisplayMode(int count) { g_failDisplayModes.store(count > 0 ? count : 0); }

NQGLHEADLESS_HOOK void NQGLHeadless_FailBufferUpdates(int count) { g_failBufferUpdates.store(count > 0 ? count : 0); }

NQGLHEADLESS_HOOK void NQGLHeadless_SetIsValid(int result)
{
    PluginState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.settings.isValid = result;
}

NQGLHEADLESS_HOOK void NQGLHeadless_SetVideoModes(const NQGLVideoMode* modes, int count)
{
    if (!modes || count < 0)
        count = 0;
    if (count > kMaxModes)
        count = kMaxModes;
    PluginState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.settings.modes.assign(modes, modes + count);
}

NQGLHEADLESS_HOOK void NQGLHeadless_SetDesktop(int width, int height, int depth)
{
    PluginState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.settings.desktopWidth = width;
    state.settings.desktopHeight = height;
    state.settings.desktopDepth = depth;
}

NQGLHEADLESS_HOOK void NQGLHeadless_SetRecord(const char* name, int priority)
{
    std::snprintf(g_recordName, sizeof g_recordName, "%s", name ? name : kDefaultName);
    g_record.priority = priority;
}

NQGLHEADLESS_HOOK NQSysFuncs* NQGLHeadless_SysFuncs(void) { return g_sysFuncs.load(); }

NQGLHEADLESS_HOOK int NQGLHeadless_LiveInstances(void)
{
    PluginState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    return static_cast<int>(state.instances.size());
}

NQGLHEADLESS_HOOK long NQGLHeadless_ReadTexture(NQGLTexture* texture, void* out, size_t size)
{
    PluginState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    for (HeadlessGL* gl : state.instances) {
        long bytes = gl->ReadTexture(texture, out, size);
        if (bytes >= 0)
            return bytes;
    }
    return -1;
}

NQGLHEADLESS_HOOK void NQGLHeadless_SetTraceDetail(int on) { g_traceDetail.store(on ? 1 : 0); }

NQGLHEADLESS_HOOK void NQGLHeadless_SetTraceEnabled(int on) { SetTraceEnabled(on != 0); }

NQGLHEADLESS_HOOK uint64_t NQGLHeadless_FramesEnded(void) { return g_framesEnded.load(std::memory_order_relaxed); }

NQGLHEADLESS_HOOK uint64_t NQGLHeadless_PixelWorkNanoseconds(void)
{
    return g_pixelWork.load(std::memory_order_relaxed);
}

NQGLHEADLESS_HOOK uint64_t NQGLHeadless_PixelMemoryBytes(void)
{
    int64_t bytes = g_pixelMemory.load(std::memory_order_relaxed);
    return bytes > 0 ? uint64_t(bytes) : 0;
}

NQGLHEADLESS_HOOK void NQGLHeadless_Reset(void)
{
    NQGLHeadless_ClearTrace();
    g_traceEnabled.store(false);
    g_traceDetail.store(0);
    g_framesEnded.store(0);
    g_pixelWork.store(0);
    NQGLHeadless_SetRecord(kDefaultName, kDefaultPriority);
    g_failDisplayModes.store(0);
    g_failBufferUpdates.store(0);
    PluginState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.settings = DefaultSettings();
    state.events.clear();
    for (HeadlessGL* gl : state.instances)
        gl->SetQuit(false);
}
