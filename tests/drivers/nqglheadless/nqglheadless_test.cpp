// The headless render driver as a loaded plug-in: its record, video modes and
// the display-change handler, window events from the pump, quit, the trace
// and its test hooks.
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "headlessfixture.h"
#include "nq/kernel/sysfuncs.h"
#include "testlog.h"

namespace {

TEST_F(HeadlessTest, PublishesOneRenderRecordAndTakesTheServices)
{
    NQDriverInfo** records = HeadlessPlugin::Get().records;
    // A null second entry means the driver list holds exactly one record, the one the fixture
    // uses.
    EXPECT_EQ(records[1], nullptr);
    EXPECT_STREQ(record->name, "Headless");
    EXPECT_EQ(record->type, NQ_DRIVER_VIDEO);
    EXPECT_EQ(record->versionMajor, NQ_VIDEO_DRIVER_VERSION);
    EXPECT_GT(record->priority, -100);

    NQSysFuncs* sys = FillSysFuncs();
    record->setSysFuncs(sys);
    // The services table passed to setSysFuncs is the same pointer the hooks hand back.
    EXPECT_EQ(hooks.SysFuncs(), sys);

    // SetRecord changes the published record in place, so the record pointer already held sees the
    // new name and priority, and an instance created afterwards reports the new name through
    // GetDriverInfo.
    hooks.SetRecord("HeadlessB", 42);
    EXPECT_STREQ(record->name, "HeadlessB");
    EXPECT_EQ(record->priority, 42);
    NQGL* second = Create();
    EXPECT_STREQ(second->GetDriverInfo()->name, "HeadlessB");
    record->destroy(second);
    // Reset puts the record's name back to "Headless".
    hooks.Reset();
    EXPECT_STREQ(record->name, "Headless");
}

TEST_F(HeadlessTest, InstancesAreTracedAndCounted)
{
    // The fixture's own instance is the only live one at the start.
    EXPECT_EQ(hooks.LiveInstances(), 1);
    NQGL* second = Create();
    EXPECT_EQ(hooks.LiveInstances(), 2);
    record->destroy(second);
    // Destroying null leaves the count unchanged and adds no trace line: the trace holds just the
    // one Instantiate and Destroy pair for the second instance.
    record->destroy(nullptr);
    EXPECT_EQ(hooks.LiveInstances(), 1);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"Instantiate", "Destroy"}));
}

TEST_F(HeadlessTest, IsValidHookAppliesToNewInstancesOnly)
{
    EXPECT_EQ(gl->IsValid(), 1);
    // SetIsValid sets what instances created afterwards report, while the fixture's existing
    // instance keeps reporting 1.
    hooks.SetIsValid(0);
    NQGL* failing = Create();
    EXPECT_EQ(failing->IsValid(), 0);
    EXPECT_EQ(gl->IsValid(), 1);
    record->destroy(failing);
}

// ---------------------------------------------------------------------------
// Video modes

TEST_F(HeadlessTest, StartsWithDefaultModesAtTheDesktopSize)
{
    NQGLDescription* info = gl->GetDriverInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, "Headless");
    // The default list holds five modes, all 32-bit, in ascending size.
    const int expected[][3] = {{640, 480, 32}, {800, 600, 32}, {1024, 768, 32}, {1280, 1024, 32}, {1920, 1080, 32}};
    ASSERT_EQ(info->modeCount, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(info->modes[i].width, expected[i][0]) << i;
        EXPECT_EQ(info->modes[i].height, expected[i][1]) << i;
        EXPECT_EQ(info->modes[i].depth, expected[i][2]) << i;
    }
    // A negative index means no mode has been set yet, while the display fields already hold the
    // 1024x768x32 desktop.
    EXPECT_LT(gl->GetVideoModeIndex(), 0);
    EXPECT_EQ(gl->displayWidth, 1024);
    EXPECT_EQ(gl->displayHeight, 768);
    EXPECT_EQ(gl->colourDepth, 32);
}

TEST_F(HeadlessTest, ModeAndDesktopHooksShapeNewInstances)
{
    // Each mode holds width, height, depth and three extra values; the second mode's extras are
    // checked through the list the new instance reports.
    const NQGLVideoMode modes[] = {{1024, 768, 16, {0, 0, 0}}, {1024, 768, 24, {1, 2, 3}}};
    hooks.SetVideoModes(modes, 2);
    hooks.SetDesktop(1440, 900, 24);
    NQGL* other = Create();
    NQGLDescription* info = other->GetDriverInfo();
    ASSERT_EQ(info->modeCount, 2);
    EXPECT_EQ(info->modes[1].depth, 24);
    EXPECT_EQ(info->modes[1].extra[2], 3);
    EXPECT_EQ(other->displayWidth, 1440);
    EXPECT_EQ(other->displayHeight, 900);
    EXPECT_EQ(other->colourDepth, 24);
    // The hooks shape only later instances: the fixture's instance still lists the five defaults.
    EXPECT_EQ(gl->GetDriverInfo()->modeCount, 5);
    record->destroy(other);
}

// Records what the display-change handler observed; indexSeen starts at -5, a value no check below
// expects, so a handler that never ran shows up.
struct ModeChangeProbe {
    NQGL* gl = nullptr;
    int calls = 0;
    int indexSeen = -5;
    int widthSeen = 0;
};

// Reads the mode index and width back from inside the handler, so the test can see whether the new
// mode is already in place when the handler fires.
void OnDisplayChange(void* data)
{
    auto* probe = static_cast<ModeChangeProbe*>(data);
    ++probe->calls;
    probe->indexSeen = probe->gl->GetVideoModeIndex();  // calls back in: no lock is held
    probe->widthSeen = probe->gl->displayWidth;
}

TEST_F(HeadlessTest, ModeChangeSetsTheDisplayThenRaisesDisplayChange)
{
    ModeChangeProbe probe;
    probe.gl = gl;
    gl->SetDisplayChangeHandler(OnDisplayChange, &probe);
    // In the default list, mode 1 is 800x600, so the handler must already see index 1 and width
    // 800.
    EXPECT_EQ(gl->SetDisplayMode(1, "Quorvath"), 1);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.indexSeen, 1);
    EXPECT_EQ(probe.widthSeen, 800);
    EXPECT_EQ(gl->displayHeight, 600);
    EXPECT_EQ(gl->GetVideoModeIndex(), 1);
    // The trace line quotes the title and ends with the call's result.
    EXPECT_EQ(TraceOf("SetDisplayMode"), std::vector<std::string>{"SetDisplayMode 1 \"Quorvath\" -> 1"});

    // A null title keeps the stored one.
    EXPECT_EQ(gl->SetDisplayMode(3, nullptr), 1);
    // Mode 3 succeeds, and its line quotes the title stored by the earlier mode 1 call.
    EXPECT_EQ(TraceOf("SetDisplayMode").back(), "SetDisplayMode 3 \"Quorvath\" -> 1");
    EXPECT_EQ(probe.calls, 2);
}

TEST_F(HeadlessTest, RefusedModeChangesLeaveEverythingAsItWas)
{
    RecordingLog log;
    // The driver's refusal messages are expected to appear in this recording log.
    ScopedGameLog scoped(&log);
    record->setSysFuncs(FillSysFuncs());
    ModeChangeProbe probe;
    probe.gl = gl;
    gl->SetDisplayChangeHandler(OnDisplayChange, &probe);
    // Mode 0, 640x480, is the baseline every refused call must leave untouched, and it accounts
    // for the single handler call counted before the refusals.
    ASSERT_EQ(gl->SetDisplayMode(0, "t"), 1);

    // Armed failures make the next two calls fail even though modes 2 and 4 exist; -1 and 5 lie
    // outside the five-mode list.
    hooks.FailSetDisplayMode(2);
    struct {
        int mode;
    } refused[] = {{2}, {4}, {-1}, {5}};  // two armed failures, then two unknown modes
    for (auto& r : refused) {
        EXPECT_EQ(gl->SetDisplayMode(r.mode, "t"), 0) << r.mode;
        EXPECT_EQ(gl->GetVideoModeIndex(), 0) << r.mode;
        EXPECT_EQ(gl->displayWidth, 640) << r.mode;
    }
    // No refused call raised the display-change handler, and both an armed failure and an unknown
    // mode are logged with the mode number.
    EXPECT_EQ(probe.calls, 1);
    EXPECT_TRUE(log.Contains("Headless: display mode 2 refused\n"));
    EXPECT_TRUE(log.Contains("Headless: display mode 5 refused\n"));
    // Once the armed failures are used up, mode 2 succeeds and the handler fires again.
    EXPECT_EQ(gl->SetDisplayMode(2, "t"), 1);
    EXPECT_EQ(probe.calls, 2);
}

// ---------------------------------------------------------------------------
// Window events and quit

struct EventLog {
    std::vector<std::string> lines;
};

// Each handler appends one text line to the EventLog passed as data, so the test can compare the
// order and arguments of events as strings.
void OnChar(int code, void* data) { static_cast<EventLog*>(data)->lines.push_back("char " + std::to_string(code)); }

void OnKey(int key, int down, uint32_t flags, void* data)
{
    static_cast<EventLog*>(data)->lines.push_back("key " + std::to_string(key) + " " + std::to_string(down) + " " +
                                                  std::to_string(flags));
}

void OnMove(uint32_t flags, void* data, float x, float y, float x2, float y2)
{
    char line[96];
    // Flags are printed in hex, which is why NQGL_MOUSE_RELATIVE appears as 8000000 in the
    // expected lines.
    std::snprintf(line, sizeof line, "move %x %g %g %g %g", flags, x, y, x2, y2);
    static_cast<EventLog*>(data)->lines.push_back(line);
}

// The last two coordinates are unnamed and left out of the line.
void OnButton(int buttons, uint32_t flags, void* data, float x, float y, float, float)
{
    char line[96];
    std::snprintf(line, sizeof line, "button %d %x %g %g", buttons, flags, x, y);
    static_cast<EventLog*>(data)->lines.push_back(line);
}

void OnDriverEvent(void* data) { static_cast<EventLog*>(data)->lines.push_back("driver"); }
// Installed below as the display-change handler, logging "display".
void OnReset(void* data) { static_cast<EventLog*>(data)->lines.push_back("display"); }

TEST_F(HeadlessTest, InjectedEventsReachTheHandlersOnlyFromThePump)
{
    EventLog events;
    gl->SetCharHandler(OnChar, &events);
    gl->SetKeyHandler(OnKey, &events);
    gl->SetMouseMoveHandler(OnMove, &events);
    gl->SetMouseButtonHandler(OnButton, &events);
    gl->SetDriverEventHandler(OnDriverEvent, &events);
    gl->SetDisplayChangeHandler(OnReset, &events);

    // Going by what the handlers receive, an injected event is kind, a code, a down state, flags
    // and four floats; key 65 with down 1 and flags 7 becomes "key 65 1 7".
    Inject({NQGLHEADLESS_KEY, 65, 1, 7, 0, 0, 0, 0});
    Inject({NQGLHEADLESS_CHAR, 97, 0, 0, 0, 0, 0, 0});
    Inject({NQGLHEADLESS_MOUSE_MOVE, 0, 0, NQGL_MOUSE_RELATIVE, 1.5f, -2, 3, 4});
    Inject({NQGLHEADLESS_MOUSE_BUTTON, 2, 0, 0, 10, 20, 0, 0});
    Inject({NQGLHEADLESS_DRIVER_EVENT, 0, 0, 0, 0, 0, 0, 0});
    Inject({NQGLHEADLESS_DISPLAY_CHANGE, 0, 0, 0, 0, 0, 0, 0});

    // ProcessEvents reports the window as still open but delivers nothing, and only PumpEvents
    // drains the queue into the handlers, in injection order.
    EXPECT_EQ(gl->ProcessEvents(0), 1);
    EXPECT_TRUE(events.lines.empty());
    EXPECT_EQ(gl->PumpEvents(0), 1);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"key 65 1 7", "char 97", "move 8000000 1.5 -2 3 4",
                                                      "button 2 0 10 20", "driver", "display"}));
    events.lines.clear();
    // A second pump finds the queue already empty.
    EXPECT_EQ(gl->PumpEvents(0), 1);
    EXPECT_TRUE(events.lines.empty());
}

TEST_F(HeadlessTest, EventsWithoutAHandlerAreConsumed)
{
    EventLog events;
    gl->SetKeyHandler(OnKey, &events);
    // With the key handler cleared, the queued event is dropped at the next pump rather than held
    // for a later handler, and the data pointer given with the null handler is still stored.
    gl->SetKeyHandler(nullptr, &events);
    Inject({NQGLHEADLESS_KEY, 1, 1, 0, 0, 0, 0, 0});
    gl->PumpEvents(0);
    gl->SetKeyHandler(OnKey, &events);
    gl->PumpEvents(0);
    EXPECT_TRUE(events.lines.empty());
    EXPECT_EQ(gl->keyData, &events);
}

TEST_F(HeadlessTest, QuitStopsEventsAndPumpUntilANewWindow)
{
    EXPECT_EQ(gl->ProcessEvents(0), 1);
    // RequestQuit makes both calls return 0 on the existing instance; a new instance starts open,
    // and Reset reopens the old one.
    hooks.RequestQuit();
    EXPECT_EQ(gl->ProcessEvents(0), 0);
    EXPECT_EQ(gl->PumpEvents(0), 0);
    NQGL* fresh = Create();
    EXPECT_EQ(fresh->ProcessEvents(0), 1);
    EXPECT_EQ(fresh->PumpEvents(0), 1);
    record->destroy(fresh);
    hooks.Reset();
    EXPECT_EQ(gl->ProcessEvents(0), 1);
}

// ---------------------------------------------------------------------------
// The trace

void DrawSomeFrame(NQGL* gl)
{
    // Runs one fixed sequence covering mode, state, a render-target texture, a clear, a transform
    // and one draw, so whole traces can be compared line by line.
    gl->SetDisplayMode(1, "Quorvath");
    gl->SetFieldOfView(60);
    gl->SetClearColour(1, 0.5f, 0, 1);
    GImage image = TestImage(0, 0);
    // The texture is traced as 800x600, matching the mode set above, with flag value 0x40 and name
    // tex1.
    NQGLTexture* texture = gl->CreateTexture(&image, NQGL_TEXTURE_RENDER_TARGET);
    gl->SetRenderTarget(texture, 0);
    gl->Clear(7);
    // A null render target is traced as "display".
    gl->SetRenderTarget(nullptr, 0);
    GVector at = {1, 2, 3};
    gl->Translate(&at);
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    TestPrimitive primitive;
    // The kind value appears in the trace in hex exactly as given.
    primitive.kind = 0x2006;
    primitive.vertexCount = 3;
    primitive.positions = positions;
    gl->BeginScene();
    gl->DrawPrimitive(primitive.AsPrimitive(), 0);
    gl->EndScene();
    gl->EndFrame();
    gl->DeleteTexture(texture);
}

TEST_F(HeadlessTest, TraceLinesAreStableAcrossInstances)
{
    DrawSomeFrame(gl);
    // The DrawPrimitive line ends in a checksum, so the expected list copies it, and only its
    // prefix is checked afterwards.
    std::vector<std::string> first = Trace();
    EXPECT_EQ(first, (std::vector<std::string>{
                         "SetDisplayMode 1 \"Quorvath\" -> 1",
                         "SetFieldOfView 60",
                         "SetClearColour 1 0.5 0 1",
                         "CreateTexture 800x600 0x40 -> tex1",
                         "SetRenderTarget tex1 0",
                         "Clear 7",
                         "SetRenderTarget display 0",
                         "Translate 1 2 3",
                         "BeginScene",
                         first[9],  // checksum checked below
                         "EndScene",
                         "EndFrame",
                         "DeleteTexture tex1",
                     }));
    EXPECT_EQ(first[9].rfind("DrawPrimitive 0x2006 3 #", 0), 0u) << first[9];

    // After ClearTrace, a second instance must produce the same lines, so its texture is again
    // named tex1 and the checksum repeats.
    NQGL* second = Create();
    hooks.ClearTrace();
    DrawSomeFrame(second);
    EXPECT_EQ(Trace(), first);
    record->destroy(second);
}

// A client left running keeps tracing: the trace drops its older half past
// 32 MiB instead of growing without end, and keeps the newest lines whole.
TEST_F(HeadlessTest, TraceStaysBoundedAndKeepsTheNewestLines)
{
    // Line length is 18 bytes, so 33554432 / 18 = 1864135 calls fill the limit, and 1000 more
    // force at least one trim.
    const size_t limit = size_t(32) << 20;
    const size_t line = std::string("SetFieldOfView 60\n").size();
    for (size_t i = 0; i < limit / line + 1000; ++i)
        gl->SetFieldOfView(60);
    gl->SetFieldOfView(75);
    // With a null buffer and zero size, CopyTrace returns the trace's length.
    size_t length = hooks.CopyTrace(nullptr, 0);
    EXPECT_LE(length, limit);
    EXPECT_GE(length, limit / 2);
    std::vector<std::string> lines = Trace();
    ASSERT_FALSE(lines.empty());
    // The first line is whole, so the trim cut at a line boundary, and the last line is the newest
    // call.
    EXPECT_EQ(lines.front(), "SetFieldOfView 60");
    EXPECT_EQ(lines.back(), "SetFieldOfView 75");
}

TEST_F(HeadlessTest, PrimitiveChecksumFollowsThePositions)
{
    const float a[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // b differs from a only in the final z value, which is enough to change the checksum, while
    // drawing a again reproduces the first line.
    const float b[] = {0, 0, 0, 1, 0, 0, 0, 1, 1};
    TestPrimitive primitive;
    primitive.vertexCount = 3;
    for (const float* positions : {a, b, a}) {
        primitive.positions = positions;
        gl->DrawPrimitive(primitive.AsPrimitive(), 0);
    }
    std::vector<std::string> draws = TraceOf("DrawPrimitive");
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_NE(draws[0], draws[1]);
    EXPECT_EQ(draws[0], draws[2]);
}

TEST_F(HeadlessTest, TraceDetailAddsAChecksumPerArray)
{
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    TestPrimitive primitive;
    primitive.vertexCount = 3;
    primitive.positions = positions;
    gl->DrawPrimitive(primitive.AsPrimitive(), 0);
    // With detail 1, the line gains one bracketed group per array: a checksum for the positions
    // and a dash for the absent colours, as long as " [#12345678 -]".
    hooks.SetTraceDetail(1);
    gl->DrawPrimitive(primitive.AsPrimitive(), 0);
    std::vector<std::string> draws = TraceOf("DrawPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    // Kind 0 uses positions and colours; the colours are absent.
    EXPECT_EQ(draws[1].substr(0, draws[0].size()), draws[0]);
    EXPECT_EQ(draws[1].size(), draws[0].size() + std::string(" [#12345678 -]").size()) << draws[1];
    EXPECT_EQ(draws[1].substr(draws[1].size() - 3), " -]") << draws[1];
}

// A run whose trace nobody reads switches it off: nothing is recorded
// until it is switched on again, and then the lines are what they were.
TEST_F(HeadlessTest, TraceSwitchedOffRecordsNothingUntilSwitchedOn)
{
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    TestPrimitive primitive;
    primitive.vertexCount = 3;
    primitive.positions = positions;
    gl->DrawPrimitive(primitive.AsPrimitive(), 0);
    gl->SetClearColour(0.25f, 0.5f, 0.75f, 1);
    const std::vector<std::string> before = TraceOf("DrawPrimitive"), colours = TraceOf("SetClearColour");
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(colours.size(), 1u);
    // Switching off stops both kinds of line, and switching back on gives lines identical to those
    // written before.
    hooks.SetTraceEnabled(0);
    gl->DrawPrimitive(primitive.AsPrimitive(), 0);
    gl->SetClearColour(0.25f, 0.5f, 0.75f, 1);
    EXPECT_EQ(TraceOf("DrawPrimitive"), before);
    EXPECT_EQ(TraceOf("SetClearColour"), colours);
    hooks.SetTraceEnabled(1);
    gl->DrawPrimitive(primitive.AsPrimitive(), 0);
    gl->SetClearColour(0.25f, 0.5f, 0.75f, 1);
    EXPECT_EQ(TraceOf("DrawPrimitive"), std::vector<std::string>(2, before[0]));
    EXPECT_EQ(TraceOf("SetClearColour"), std::vector<std::string>(2, colours[0]));
    // A reset switches it off as at load.
    hooks.Reset();
    gl->DrawPrimitive(primitive.AsPrimitive(), 0);
    // After Reset, a draw leaves the trace empty.
    EXPECT_TRUE(Trace().empty());
}

// A run whose trace nobody reads keeps none: a freshly loaded copy of the
// plug-in records nothing until a reader switches its trace on.
TEST(HeadlessPluginLoad, TraceIsOffUntilSwitchedOn)
{
    // A copy under a per-process name makes dlopen load a separate image with its own state,
    // rather than returning the one the fixture already loaded.
    const std::filesystem::path copy =
        std::filesystem::temp_directory_path() / ("nqglheadless_fresh_" + std::to_string(getpid()) + ".so");
    std::filesystem::copy_file(HeadlessPluginPath(), copy, std::filesystem::copy_options::overwrite_existing);
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    NQGLHeadlessHooks hooks;
    ASSERT_TRUE(NQGLHeadlessResolveHooks(handle, &hooks));
    auto getDrivers = reinterpret_cast<NQGetDriversFunc>(dlsym(handle, NQ_GET_DRIVERS_SYMBOL));
    ASSERT_NE(getDrivers, nullptr);
    NQDriverInfo* record = getDrivers()[0];
    auto* gl = static_cast<NQGL*>(record->instantiate(nullptr));
    gl->SetClearColour(0.25f, 0.5f, 0.75f, 1);
    // The colour call made before the trace is switched on leaves it empty.
    EXPECT_EQ(hooks.CopyTrace(nullptr, 0), 0u);
    hooks.SetTraceEnabled(1);
    gl->SetClearColour(0.25f, 0.5f, 0.75f, 1);
    record->destroy(gl);
    // No Instantiate line appears, because the instance was created while tracing was off.
    EXPECT_EQ(NQGLHeadlessTraceLines(hooks.CopyTrace),
              (std::vector<std::string>{"SetClearColour 0.25 0.5 0.75 1", "Destroy"}));
    std::filesystem::remove(copy);
}

// The engine's game thread calls the forwarded operations while the main
// thread pumps and draws; a sanitizer run of this test checks the locking.
TEST_F(HeadlessTest, ForwardedCallsRunBesideTheRenderThread)
{
    // A mode is set before the game thread starts calling the query methods.
    gl->SetDisplayMode(0, "t");
    std::atomic<bool> stop{false};
    std::thread game([&] {
        Matrix4 m;
        GVector eye = {0, 0, 0}, target = {0, 0, 1}, up = {0, 1, 0};
        // At least one round, however fast the frames below are.
        do {
            gl->GetDriverInfo();
            gl->GetVideoModeIndex();
            gl->GetState(NQGL_STATE_EXTENT_MODE);
            gl->GetOptions();
            gl->ProcessEvents(0);
            gl->BuildProjectionMatrix(&m, 60, 0.75f, 1, 100);
            gl->BuildLookAtMatrix(&m, &eye, &target, &up);
            // The game thread injects key events while the main thread pumps them, so the queue is
            // used from both threads at once.
            Inject({NQGLHEADLESS_KEY, 1, 1, 0, 0, 0, 0, 0});
        } while (!stop.load());
    });
    EventLog events;
    gl->SetKeyHandler(OnKey, &events);
    for (int frame = 0; frame < 200; ++frame) {
        gl->PumpEvents(0);
        gl->BeginScene();
        gl->Clear(7);
        gl->EndScene();
        gl->EndFrame();
        // Every 50 frames the mode toggles: frames 0, 50, 100 and 150 select modes 0, 1, 0 and 1.
        if (frame % 50 == 0)
            gl->SetDisplayMode(frame / 50 % 2, "t");
    }
    stop.store(true);
    game.join();
    // A final pump after join delivers any key event still queued; since the game loop ran at
    // least once, the log cannot be empty.
    gl->PumpEvents(0);
    EXPECT_FALSE(events.lines.empty());
}

}  // namespace
