// The render-command proxy: life cycle, binding and the cached driver state,
// the buffer hand-over between the recording thread and the main thread, the
// replay, and window events. The hand-over is drawn in nqgl_proxy.h.
#include "nq/supervisor/nqgl_proxy.h"

#include <cstring>

#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqgl_proxy_int.h"
#include "nq/supervisor/nqgl_proxy_objects.h"
#include "nq/supervisor/proxyevents.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

// The query names the engine asks GetString for; the proxy caches them all.
const char* const kQueryNames[] = {"GL_RENDERER", "GL_VERSION", "hardwaredesc", "evicttextures",
                                   "dummy?",      "slow?",      "GL_IMG_texture_compression_pvrtc",
                                   "isnewhardware"};

// The proxy's states: a flag lives in a bit of the state word, a value in
// the value table. `fromDriver` states are read when the proxy refreshes;
// `settable` ones change with SetState. Id 7 is forwarded, other ids are
// refused.
struct ProxyState {
    // For a value state this id is also the index into stateValues_, so GetState and SetState read
    // and write stateValues_[id] directly.
    int id;
    uint32_t bit;  // 0 for a value
    bool fromDriver;
    bool settable;
};

// Looked up by id with a linear scan. For example, id 2 is a flag kept in bit 0x10 of stateBits_,
// while id 8 is a value kept in stateValues_[8]. Id 5 can be read but not set.
const ProxyState kProxyStates[] = {
    {0, 0x8, true, true},     {2, 0x10, true, true},   {4, 0x2, true, true},     {5, 0, true, false},
    {8, 0, true, true},       {9, 0, false, true},     {10, 0, false, true},     {11, 0, false, true},
    {12, 0, false, true},     {13, 0, false, true},    {14, 0x20, false, true},  {15, 0x40, true, true},
    {17, 0x80, true, false},  {18, 0x200, true, false}, {19, 0x100, true, false}, {20, 0x400, true, false},
    {21, 0x800, true, false}, {25, 0, false, true},    {26, 0, false, true},     {27, 0, true, false},
};

// Returns nullptr for any id not listed, such as 1, 3 or 7. GetState and SetState turn that into a
// refusal.
const ProxyState* FindProxyState(int id)
{
    for (const ProxyState& s : kProxyStates)
        if (s.id == id)
            return &s;
    return nullptr;
}

// Does nothing when there is no current supervisor; the same holds for ReloadTextures below.
void DispatchDriverEvent()
{
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->DispatchDriverEvent();
}

// Through the hooks, as the supervisor's own display-change handler does.
void ReloadTextures()
{
    if (NQSupervisor* sv = CurrentSupervisor())
        GetSupervisorHooks()->ReloadTextures(sv);
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle and binding

NQGL_Proxy::NQGL_Proxy()
{
    // Each slot gets its own Slot before anything can record into it. Producer and consumer
    // indices then toggle between slots 0 and 1.
    for (auto& slot : slots_)
        slot = std::make_unique<Slot>();
    NQKeyEventQueue().Reset();
    NQMouseEventQueue().Reset();
    ResetRenderLights();
    ResetState();
}

// Pending releases run here: every record that named them has either been
// replayed or will never be. So do the handle records the engine never
// deleted (at shutdown it frees its textures without deleting them one by
// one, since the driver goes with them).
NQGL_Proxy::~NQGL_Proxy()
{
    // Each slot's deferred releases are run before the live textures are released.
    for (auto& slot : slots_)
        slot->releases.RunDeferredReleases(NQReleaseDeferred);
    for (NQGLTexture* texture : liveTextures_)
        NQReleaseDeferred(kNQDeferTexture, texture);
}

void NQGL_Proxy::ResetState()
{
    material_ = nullptr;
    target_ = nullptr;
    // The viewport is kept as fractions of the target, so {0, 0, 1, 1} covers the whole target.
    const float viewport[4] = {0, 0, 1, 1};
    std::memcpy(viewport_, viewport, sizeof viewport_);
    fieldOfView_ = 0.5f;
    aspect_ = 1.0f;
    nearClip_ = 1.0f;
    farClip_ = 100.0f;
    std::memset(ambient_, 0, sizeof ambient_);
    std::memset(fogColour_, 0, sizeof fogColour_);
    std::memset(cameras_, 0, sizeof cameras_);
    for (int i = 0; i < 3; ++i) {
        Matrix4Identity(&views_[i]);
        Matrix4Identity(&projections_[i]);
    }
    // Depth 0 with an identity matrix at stack_[0] means the stack holds exactly one identity
    // entry.
    stackDepth_ = 0;
    Matrix4Identity(&stack_[0]);
    // A matrix mode of -1 matches no real mode until the engine sets one.
    matrixMode_ = -1;
    for (NQLight*& light : lights_)
        light = nullptr;
    stateBits_ = 0;
    std::memset(stateValues_, 0, sizeof stateValues_);
    controlPointer_ = nullptr;
    textInput_ = 0;
    mouseCapture_ = 0;
    drawCalls_ = 0;
    polygons_.store(0, std::memory_order_relaxed);
    vertices_.store(0, std::memory_order_relaxed);
}

// The driver pointer is published with a release store before anything else is reset. Each handler
// receives this proxy as its context.
void NQGL_Proxy::SetDriver(NQGL* driver)
{
    driver_.store(driver, std::memory_order_release);
    ResetState();
    ResetRenderLights();
    if (!driver)
        return;
    driver->SetCharHandler(NQQueueCharEvent, this);
    driver->SetKeyHandler(NQQueueKeyEvent, this);
    driver->SetMouseMoveHandler(NQQueueMouseMove, this);
    driver->SetMouseButtonHandler(NQQueueMouseButton, this);
    // The cached query strings are rebuilt for the new driver. A null answer is stored as an empty
    // string, so the cache has an entry for every name in kQueryNames.
    strings_.clear();
    for (const char* name : kQueryNames) {
        const char* text = driver->GetString(name);
        strings_[name] = text ? text : "";
    }
    Refresh(driver, false);
}

// Unlike SetDriver, this only swaps the pointer: it resets no state, installs no handlers and
// leaves the cached strings alone.
void NQGL_Proxy::AttachDriver(NQGL* driver)
{
    driver_.store(driver, std::memory_order_release);
}

// A null source is ignored. Otherwise a full refresh also takes the source's view, lights and fog.
void NQGL_Proxy::CopyStateFrom(NQGL* source)
{
    if (source)
        Refresh(source, true);
}

void NQGL_Proxy::RefreshStates(NQGL* from)
{
    // Every flag except fog is cleared here, including the settable-only ones such as 0x20, so
    // only driver-reported flags come back. The fog bit is owned by the full Refresh path instead.
    stateBits_ &= kNQFogBit;
    for (const ProxyState& s : kProxyStates) {
        if (!s.fromDriver)
            continue;
        // A nonzero answer sets the flag bit; zero leaves it cleared from the masking above.
        int value = from->GetState(s.id);
        if (s.bit == 0)
            stateValues_[s.id] = value;
        else if (value)
            stateBits_ |= s.bit;
    }
    videoMemory_ = from->GetVideoMemorySize();
}

// Not full: the driver's display values and states. Full: also the view,
// lights and fog that the source keeps.
void NQGL_Proxy::Refresh(NQGL* from, bool full)
{
    // These are the proxy's own display fields, copied from the source so that the engine reads
    // them without calling the driver.
    colourDepth = from->colourDepth;
    displayWidth = from->displayWidth;
    displayHeight = from->displayHeight;
    if (full) {
        fieldOfView_ = from->GetFieldOfView();
        nearClip_ = from->GetNearClip();
        farClip_ = from->GetFarClip();
        from->GetAmbient(&ambient_[0], &ambient_[1], &ambient_[2]);
        from->GetFogColour(fogColour_);
        for (int i = 0; i < 3; ++i)
            from->GetCamera(i, &cameras_[i].position, &cameras_[i].lookAt, &cameras_[i].up);
        from->GetViewport(viewport_);
        for (int i = 0; i < kLightSlots; ++i)
            lights_[i] = from->GetLight(i);
        stateBits_ = (stateBits_ & ~kNQFogBit) | (from->GetFogEnable() ? kNQFogBit : 0);
    }
    RefreshStates(from);
    // The target size is taken from the display, so the aspect is recomputed against the full
    // display.
    targetWidth_ = float(displayWidth);
    targetHeight_ = float(displayHeight);
    UpdateAspect();
    // Without a driver, the view and projection matrices keep their previous values, because only
    // the driver builds them.
    NQGL* driver = Driver();
    if (!driver)
        return;
    for (int i = 0; i < 3; ++i) {
        // lookAt is used as a direction: with position (0,0,5) and lookAt (0,0,-1), the point
        // looked at is (0,0,4).
        GVector point = cameras_[i].position + cameras_[i].lookAt;
        driver->BuildLookAtMatrix(&views_[i], &cameras_[i].position, &point, &cameras_[i].up);
    }
    RebuildProjections();
}

void NQGL_Proxy::UpdateAspect()
{
    // The aspect is height over width of the viewport in pixels. For example, 640x480 with a full
    // viewport gives 480 / 640 = 0.75. A zero width leaves the previous aspect unchanged.
    float across = targetWidth_ * viewport_[2];
    if (across != 0.0f)
        aspect_ = (targetHeight_ * viewport_[3]) / across;
}

// All three cameras share one projection; the driver computes it the same
// way on its side.
void NQGL_Proxy::RebuildProjections()
{
    NQGL* driver = Driver();
    if (!driver)
        return;
    Matrix4 projection;
    driver->BuildProjectionMatrix(&projection, fieldOfView_, aspect_, nearClip_, farClip_);
    // Row 1 is negated when drawing into a target with the flip-target flag set, or whenever
    // flip-all is set.
    if ((StateFlag(kNQFlipTargetBit) && target_) || StateFlag(kNQFlipAllBit))
        NQNegateRow(&projection, 1);
    for (Matrix4& p : projections_)
        p = projection;
}

// ---------------------------------------------------------------------------
// Command buffers and their hand-over

NQGL_Proxy::Slot& NQGL_Proxy::Current()
{
    // Only the recording thread uses producer_. Records, byte counts and deferred releases all go
    // to this slot.
    return *slots_[producer_];
}

void* NQGL_Proxy::AppendRecord(NQReplayFunction replay, uint64_t size)
{
    return Current().commands.Append(replay, size);
}

uint32_t NQGL_Proxy::RecordedBytes() const
{
    return slots_[producer_]->commands.writePosition;
}

void NQGL_Proxy::Defer(uint32_t kind, void* object)
{
    Current().releases.Defer(kind, object);
}

// Marks slot 0 as recording without waiting for it to be free, so it can be used only before slot
// 0 has ever been handed over.
void NQGL_Proxy::Lock()
{
    Slot& slot = *slots_[0];
    std::lock_guard<std::mutex> guard(slot.mutex);
    slot.recording = true;
}

// free false with recording false is exactly the state ReplayIfHandedOver and WaitForHandOver look
// for. The notify comes after the unlock, so the woken thread can take the mutex at once.
void NQGL_Proxy::HandOver(Slot& slot)
{
    {
        std::lock_guard<std::mutex> guard(slot.mutex);
        slot.free = false;
        slot.recording = false;
    }
    slot.handed.notify_all();
}

void NQGL_Proxy::WaitUntilFree(Slot& slot, bool takeRecording)
{
    std::unique_lock<std::mutex> guard(slot.mutex);
    // Blocks until the main thread has replayed this slot and set free. With takeRecording, the
    // recording flag is set under the same lock, so the slot cannot be seen as ready again before
    // new records arrive.
    slot.freed.wait(guard, [&slot] { return slot.free; });
    if (takeRecording)
        slot.recording = true;
}

void NQGL_Proxy::RunDeferredReleases(Slot& slot)
{
    slot.releases.RunDeferredReleases(NQReleaseDeferred);
}

// An empty slot is never handed over, because ReplayIfHandedOver refuses empty slots and the wait
// below would not end.
void NQGL_Proxy::Flip()
{
    if (Current().commands.Empty())
        return;
    HandOver(Current());
    // After switching, the recorder waits for the other slot's earlier batch to be replayed. Only
    // then are that batch's deferred releases run, since every record naming them has been
    // replayed.
    producer_ ^= 1;
    WaitUntilFree(Current(), true);
    RunDeferredReleases(Current());
}

// Every caller appends a record first, so the slot is not empty. On return both slots have been
// replayed, so any answer written by a replay is ready to read.
void NQGL_Proxy::SynchronousFlush()
{
    Slot& own = Current();
    HandOver(own);
    // The first wait does not retake the recording flag, because recording moves on to the other
    // slot.
    WaitUntilFree(own, false);
    RunDeferredReleases(own);
    producer_ ^= 1;
    WaitUntilFree(Current(), true);
    RunDeferredReleases(Current());
}

// Replays slot when it has been handed over: with tryOnly, a busy mutex
// counts as not ready, so the main thread never blocks.
bool NQGL_Proxy::ReplayIfHandedOver(Slot& slot, NQGL* driver, bool tryOnly)
{
    {
        // With tryOnly, a busy mutex means the recorder holds the slot, and the main thread moves
        // on instead of waiting.
        std::unique_lock<std::mutex> guard(slot.mutex, std::try_to_lock);
        if (!guard.owns_lock()) {
            if (tryOnly)
                return false;
            guard.lock();
        }
        if (slot.free || slot.recording || slot.commands.Empty())
            return false;
        // recording is set during replay so that neither WaitForHandOver nor a second
        // ReplayIfHandedOver treats the slot as ready.
        slot.recording = true;
    }
    // The replay runs outside the lock. The recorder only waits on freed, which is signalled after
    // the flags change below.
    slot.commands.Replay(driver);
    {
        std::lock_guard<std::mutex> guard(slot.mutex);
        slot.free = true;
        slot.recording = false;
    }
    slot.freed.notify_all();
    // The consumer index alternates in step with the producer, so the next call looks at the slot
    // the recorder moved to.
    SwitchConsumer();
    return true;
}

void NQGL_Proxy::SwitchConsumer()
{
    consumer_.store(consumer_.load(std::memory_order_relaxed) ^ 1, std::memory_order_relaxed);
}

int NQGL_Proxy::ServiceCommands()
{
    // Returns 1 when a batch was replayed and 0 when none was ready or the mutex was busy.
    Slot& slot = *slots_[consumer_.load(std::memory_order_relaxed)];
    return ReplayIfHandedOver(slot, Driver(), true) ? 1 : 0;
}

void NQGL_Proxy::WaitForHandOver(std::chrono::microseconds timeout)
{
    Slot& slot = *slots_[consumer_.load(std::memory_order_relaxed)];
    std::unique_lock<std::mutex> guard(slot.mutex);
    // Uses the same readiness test as ReplayIfHandedOver. It returns on timeout whether or not
    // anything arrived, and replays nothing itself.
    slot.handed.wait_for(guard, timeout,
                         [&slot] { return !slot.free && !slot.recording && !slot.commands.Empty(); });
}

// Runs inside this proxy's replay and replays the other proxy's pending slot with a blocking lock
// (tryOnly false). That nests one proxy's batch at this point in the stream.
void NQGL_Proxy::ReplayOther(NQGL* driver, void* args)
{
    auto other = NQReadRecord<NQGL_Proxy*>(args);
    other->ReplayIfHandedOver(*other->slots_[other->consumer_.load(std::memory_order_relaxed)], driver, false);
}

void NQGL_Proxy::QueueReplayOf(NQGL_Proxy* other)
{
    struct Args {
        NQGL_Proxy* other;
        NQGL_Proxy* recorder;
    };
    if (other)
        AppendCopy(ReplayOther, Args{other, this});
}

// ---------------------------------------------------------------------------
// Frames and the render-thread call

void NQGL_Proxy::ReplayEndFrame(NQGL* driver, void* args)
{
    // The counts are read before EndFrame, so GetPolygonCount and GetVertexCount report the last
    // frame replayed, not the one being recorded.
    auto self = NQReadRecord<NQGL_Proxy*>(args);
    self->polygons_.store(driver->GetPolygonCount(), std::memory_order_relaxed);
    self->vertices_.store(driver->GetVertexCount(), std::memory_order_relaxed);
    driver->EndFrame();
}

int NQGL_Proxy::EndFrame()
{
    NQGL_Proxy* self = this;
    // The end-frame record makes the slot non-empty, so the Flip below always hands it over.
    AppendCopy(ReplayEndFrame, self);
    Flip();
    return 1;
}

namespace {

struct SwitchArgs {
    int* result;
    NQDriverInfo* record;
    const NQGLVideoMode* mode;
};

} // namespace

void NQGL_Proxy::ReplaySwitch(NQGL* driver, void* args)
{
    // The old driver is finished before the switch. Without a supervisor the result is 0.
    SwitchArgs a = NQReadRecord<SwitchArgs>(args);
    if (driver)
        driver->Finish();
    NQSupervisor* sv = CurrentSupervisor();
    *a.result = sv ? sv->SwitchVideoDriverDirect(a.record, a.mode) : 0;
}

int NQGL_Proxy::RunOnRenderThread(NQDriverInfo* record, const NQGLVideoMode* mode)
{
    // The replay writes into switchResult_ on the main thread. SynchronousFlush returns only after
    // that replay, so the value returned is the switch's result.
    switchResult_ = 0;
    SwitchArgs args = {&switchResult_, record, mode};
    AppendCopy(ReplaySwitch, args);
    SynchronousFlush();
    return switchResult_;
}

int NQGL_Proxy::BeginScene()
{
    // Every non-null light is recorded again at each scene start, so the driver sees the proxy's
    // cached lights.
    for (int slot = 0; slot < kLightSlots; ++slot)
        if (lights_[slot])
            RecordLight(ReplayUpdateLight, slot, lights_[slot]);
    Queue<&NQGL::BeginScene>();
    drawCalls_ = 0;
    return 1;
}

uint32_t NQGL_Proxy::GetPolygonCount() { return polygons_.load(std::memory_order_relaxed); }
uint32_t NQGL_Proxy::GetVertexCount() { return vertices_.load(std::memory_order_relaxed); }
uint32_t NQGL_Proxy::GetDrawCallCount() { return drawCalls_; }

// ---------------------------------------------------------------------------
// Calls that wait for the replay

namespace {

template <class T>
struct AnswerArgs {
    T* answer;
    int* pitch;
};

} // namespace

char* NQGL_Proxy::GetClipboardText()
{
    // The record holds a pointer to this local, which stays valid because SynchronousFlush does
    // not return before the replay has written it.
    char* text = nullptr;
    auto replay = [](NQGL* driver, void* args) {
        auto answer = NQReadRecord<char**>(args);
        *answer = driver->GetClipboardText();
    };
    char** answer = &text;
    AppendCopy(replay, answer);
    SynchronousFlush();
    return text;
}

void NQGL_Proxy::SetClipboardText(const char* text, int length)
{
    Queue<&NQGL::SetClipboardText>(text, length);
    SynchronousFlush();
}

void* NQGL_Proxy::LockFrameBuffer(int* pitch)
{
    void* pixels = nullptr;
    auto replay = [](NQGL* driver, void* args) {
        auto a = NQReadRecord<AnswerArgs<void*>>(args);
        *a.answer = driver->LockFrameBuffer(a.pitch);
    };
    AnswerArgs<void*> args = {&pixels, pitch};
    AppendCopy(replay, args);
    SynchronousFlush();
    return pixels;
}

void NQGL_Proxy::Finish()
{
    // An empty record gives SynchronousFlush something to hand over. Its return then means every
    // earlier record has been replayed.
    AppendRecord([](NQGL*, void*) {}, NQRecordSize(0));
    SynchronousFlush();
}

NQGLOptions* NQGL_Proxy::GetOptions()
{
    // After Finish, nothing is pending, so the driver's options are read directly on this thread.
    Finish();
    NQGL* driver = Driver();
    return driver ? driver->GetOptions() : nullptr;
}

void NQGL_Proxy::SetOptions(NQGLOptions* options)
{
    Queue<&NQGL::SetOptions>(options);
    SynchronousFlush();
    // The flags are taken after the flush because replaying SetOptions may raise them. Exchanging
    // them to 0 keeps ProcessEvents from handling them a second time.
    bool driverEvent = driverEvent_.exchange(0, std::memory_order_acq_rel) != 0;
    bool displayChanged = displayChanged_.exchange(0, std::memory_order_acq_rel) != 0;
    if (NQGL* driver = Driver())
        Refresh(driver, false);
    if (displayChanged)
        ReloadTextures();
    if (driverEvent)
        DispatchDriverEvent();
}

// ---------------------------------------------------------------------------
// Window events

void NQGL_Proxy::NotifyDisplayChanged() { displayChanged_.store(1, std::memory_order_release); }
void NQGL_Proxy::NotifyDriverEvent() { driverEvent_.store(1, std::memory_order_release); }

int NQGL_Proxy::PumpEvents(int arg)
{
    NQGL* driver = Driver();
    // A zero result, including the no-driver case, sets quit_, after which ProcessEvents returns 0
    // at once.
    int result = driver ? driver->PumpEvents(arg) : 0;
    if (result == 0)
        quit_.store(true, std::memory_order_release);
    return result;
}

int NQGL_Proxy::ProcessEvents(int arg)
{
    if (quit_.load(std::memory_order_acquire))
        return 0;
    // quit_ is checked again after each step so that a quit raised during reloading or delivery
    // stops the remaining steps.
    if (displayChanged_.exchange(0, std::memory_order_acq_rel)) {
        if (NQGL* driver = Driver())
            Refresh(driver, false);
        ReloadTextures();
        if (quit_.load(std::memory_order_acquire))
            return 0;
    }
    if (driverEvent_.exchange(0, std::memory_order_acq_rel))
        DispatchDriverEvent();
    NQDeliverKeyEvents(*this, textInput_ != 0);
    if (quit_.load(std::memory_order_acquire))
        return 0;
    NQDeliverMouseEvents(*this, mouseCapture_);
    if (quit_.load(std::memory_order_acquire))
        return 0;
    NQGL* driver = Driver();
    return driver ? driver->ProcessEvents(arg) : 0;
}

void NQGL_Proxy::CaptureMouse(int flag)
{
    // The relative flag is kept on this side for mouse delivery in ProcessEvents, while the driver
    // gets the raw flag.
    mouseCapture_ = flag ? NQGL_MOUSE_RELATIVE : 0;
    Queue<&NQGL::CaptureMouse>(flag);
}

void NQGL_Proxy::SetTextInput(int flag)
{
    textInput_ = flag;
    Queue<&NQGL::SetTextInput>(flag);
}

// ---------------------------------------------------------------------------
// States and control

int NQGL_Proxy::GetState(int id)
{
    if (id == NQGL_STATE_EXTENT_MODE) {
        NQGL* driver = Driver();
        return driver ? driver->GetState(id) : 0;
    }
    const ProxyState* s = FindProxyState(id);
    if (!s)
        NQ_PROXY_REFUSED();
    // A flag is returned as its masked bit, not as 1. For example, id 2 gives 0x10 or 0.
    return s->bit ? int(stateBits_ & s->bit) : stateValues_[id];
}

void NQGL_Proxy::SetState(int id, int value)
{
    const ProxyState* s = FindProxyState(id);
    // Ids listed only as driver-read, such as 5 or 17, are refused like unknown ids.
    if (!s || !s->settable)
        NQ_PROXY_REFUSED();
    if (s->bit == 0)
        stateValues_[id] = value;
    else if (value)
        stateBits_ |= s->bit;
    else
        stateBits_ &= ~s->bit;
    // The cached copy changes at once while the driver sees the new value only at replay, so
    // GetState answers from the cache meanwhile.
    Queue<&NQGL::SetState>(id, value);
}

int NQGL_Proxy::Control(int code, void* pointer)
{
    switch (code) {
    case NQGL_CONTROL_VALUE: {
        // The replay hands the driver a pointer to the recorded copy.
        int32_t value = 0;
        // A null pointer records the value 0.
        if (pointer)
            std::memcpy(&value, pointer, sizeof value);
        Queue<&NQGL::Control>(code, value);
        return 1;
    }
    case NQGL_CONTROL_FLIP:
        Flip();
        return 1;
    // The pointer is only stored on the proxy and never reaches the driver; GET_POINTER returns
    // it.
    case NQGL_CONTROL_SET_POINTER:
        controlPointer_ = pointer;
        return 1;
    case NQGL_CONTROL_GET_POINTER:
        if (pointer)
            *static_cast<void**>(pointer) = controlPointer_;
        return 1;
    default:
        // Unknown codes are still forwarded to the driver, but the proxy reports 0 because no
        // answer comes back.
        Queue<&NQGL::Control>(code, pointer);
        return 0;
    }
}
