// The client's mouse cursor over a headless renderer: the cursor set chosen
// by window size, the cursor following pointer events, the scripts'
// nqinterface cursor functions and the frame's cursor drawing.
#include "quorvath3/mousecursor.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/kernel/console.h"
#include "nq/nqiface/gmouse.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/clienttest.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/windowevents.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a work directory holding four cursor images, a tracing headless renderer behind a
// supervisor, a swapped-in console and a client engine with Lua; TearDown undoes these roughly in
// reverse.
class Cursor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sample cursor images, as the game finds them beside it.
        fs::create_directories(dir_.Root() / "images" / "cursors");
        // copy_file throws when an image is missing from the build tree, so the test errors in
        // SetUp rather than later in a cursor call.
        for (const char* name : {"arrow.png", "cross.png", "arrow_large.png", "cross_large.png"})
            fs::copy_file(fs::path(NQ_BINARY_DIR) / "data-ui" / "images" / "cursors" / name,
                          dir_.Root() / "images" / "cursors" / name);
        NQGLHeadless_Reset();
        // Tracing must be on before any draw, since DrawnQuad decides whether a cursor was drawn
        // by reading the trace.
        NQGLHeadless_SetTraceEnabled(1);
        gl_ = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
        // The supervisor built next looks for drivers under a directory SetUp never creates.
        NQSupervisor::SetDriverDirectory((dir_.Root() / "nodrivers").c_str());
        sv_ = std::make_unique<NQSupervisor>();
        // Both renderer slots hold gl_; TearDown clears them before sv_ is destroyed and only then
        // destroys gl_ through the same record.
        sv_->m_directvideodriver = gl_;
        sv_->m_renderer = gl_;
        // A window of the logical screen's size: window and interface
        // points are the same.
        gl_->displayWidth = 1920;
        gl_->displayHeight = 1080;
        InstallClientSupervisorHooks();
        CreateFixedResolutionTargets(gl_);
        // The previous global console is kept so TearDown can put it back; the engine is built
        // only after the swap.
        previousConsole_ = TheCommandConsole;
        TheCommandConsole = &console_;
        // The optional lets TearDown destroy the engine explicitly, before the console is restored
        // and the render targets are removed.
        engine_.emplace();
        engine_->InitLua();
        L = engine_->lua;
        // Clears pointer and key state, so nothing is carried over from an earlier test.
        ResetWindowEventState();
    }
    void TearDown() override
    {
        // The cursor is deleted while the renderer still exists; tests that never create one go
        // through this call as well.
        DeleteMouseCursor();
        ResetWindowEventState();
        engine_.reset();
        TheCommandConsole = previousConsole_;
        DestroyFixedResolutionTargets(gl_);
        SetSupervisorHooks(nullptr);
        sv_->m_renderer = nullptr;
        sv_->m_directvideodriver = nullptr;
        sv_.reset();
        NQSupervisor::SetDriverDirectory(nullptr);
        NQGLHeadlessRecord()->destroy(gl_);
        NQGLHeadless_Reset();
    }

    // Runs a chunk and fails the test on a non-zero status, printing the Lua error left on the
    // stack; ASSERT_EQ inside this void helper only returns from Run, so the calling test goes on
    // after a failure.
    void Run(const std::string& code) { ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1); }
    // Keeps at most two results through "local a, b = …" and joins them as text, so a single
    // result reads with a trailing ",nil"; the joined string comes back through the global
    // "result".
    std::string Eval(const std::string& expression)
    {
        Run("local a, b = " + expression + " result = tostring(a) .. ',' .. tostring(b)");
        lua_getfield(L, LUA_GLOBALSINDEX, "result");
        std::string value = lua_tostring(L, -1);
        lua_pop(L, 1);
        return value;
    }
    // The cursor's quad of the last draw: x0, y0, x1, y1; empty when the
    // frame drew no cursor.
    std::vector<float> DrawnQuad()
    {
        // Clearing the trace first means only the lines of this one DrawMouseCursor call are
        // counted.
        NQGLHeadless_ClearTrace();
        DrawMouseCursor(gl_);
        int draws = 0;
        for (const std::string& line : NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace))
            draws += line.rfind("DrawPrimitive", 0) == 0;
        if (draws == 0)
            return {};
        // Corners 0 and 3 of the cursor's positions give the quad's two opposite corners; for the
        // arrow with its hot spot at 100,200 and a 32-point image this yields 100,200,132,232.
        const GMouse* m = GetMouseCursor();
        return {m->m_positions[0][0], m->m_positions[0][1], m->m_positions[3][0], m->m_positions[3][1]};
    }

    ScopedWorkDir dir_;
    NQGL* gl_ = nullptr;
    std::unique_ptr<NQSupervisor> sv_;
    CommandConsole console_;
    CommandConsole* previousConsole_ = nullptr;
    std::optional<ClientEngine> engine_;
    lua_State* L = nullptr;
};

// A 64-point set is chosen only when the window is larger than 2000x1200 in both directions; a
// wide 2560x1200 or a tall 1024x1600 window keeps the 32-point set.
TEST_F(Cursor, SetFollowsTheWindowSize)
{
    const struct {
        int width, height;
        float size;
    } cases[] = {{1920, 1080, 32}, {2000, 1200, 32}, {2001, 1201, 64}, {2560, 1200, 32}, {1024, 1600, 32}};
    for (const auto& c : cases) {
        // Created again without a delete in between; each call leaves entry 0 current.
        CreateMouseCursor(c.width, c.height);
        ASSERT_NE(GetMouseCursor(), nullptr);
        EXPECT_EQ(GetMouseCursor()->m_imagesize[0], c.size) << c.width << "x" << c.height;
        EXPECT_EQ(GetMouseCursor()->m_current, &GetMouseCursor()->m_materials[0]) << "cursor 0 selected";
    }
    DeleteMouseCursor();
    EXPECT_EQ(GetMouseCursor(), nullptr);
    // With no cursor, a frame draws nothing and the script position reads as two nils.
    EXPECT_EQ(DrawnQuad(), std::vector<float>{}) << "no cursor, nothing drawn";
    EXPECT_EQ(Eval("nqinterface.GetMousePosition()"), "nil,nil");
}

// The arrow's hot spot is its tip; head-tracked events move the pointer
// position the UI reads but leave the cursor where it is.
TEST_F(Cursor, FollowsRealPointerEventsAndIsDrawnEachFrame)
{
    CreateMouseCursor(1920, 1080);
    OnWindowMouseMove(0, &*engine_, 100, 200, 0, 0);
    EXPECT_EQ(DrawnQuad(), (std::vector<float>{100, 200, 132, 232}));
    // A flagged move updates GetMouseX to 300, while the drawn quad stays where the ordinary move
    // put it.
    OnWindowMouseMove(kHeadTrackedPointerEvent, &*engine_, 300, 400, 0, 0);
    EXPECT_EQ(GetMouseX(), 300);
    EXPECT_EQ(DrawnQuad(), (std::vector<float>{100, 200, 132, 232}));
    // After a button event and a move to the window centre, the script position is the window
    // fraction: 960/1920 and 540/1080 give 0.5,0.5.
    OnWindowMouseButton(9, 0, &*engine_, 500, 600, 0, 0);
    OnWindowMouseMove(0, &*engine_, 960, 540, 0, 0);
    EXPECT_EQ(Eval("nqinterface.GetMousePosition()"), "0.5,0.5");
}

TEST_F(Cursor, ScriptsSwitchRecolourAndHideIt)
{
    CreateMouseCursor(1920, 1080);
    OnWindowMouseMove(0, &*engine_, 100, 100, 0, 0);
    GMouse* m = GetMouseCursor();
    Run("nqinterface.SetMouseCursor(1)");   // the cross, hot spot at its centre
    EXPECT_EQ(DrawnQuad(), (std::vector<float>{84, 84, 116, 116}));
    // Index 7 is past the set, so the cross stays current.
    Run("nqinterface.SetMouseCursor(7)");
    EXPECT_EQ(m->m_current, &m->m_materials[1]) << "out of range: unchanged";
    // Hot spot fractions scale the image size: 0.25 of 32 is 8, so the quad starts at 100-8=92 and
    // ends at 92+32=124.
    Run("nqinterface.SetMouseHotspot(0.25, 0.25)");
    EXPECT_EQ(DrawnQuad(), (std::vector<float>{92, 92, 124, 124}));
    // A call with a single argument is ignored; the offset keeps its 8.
    Run("nqinterface.SetMouseHotspot(0.5)");
    EXPECT_EQ(m->m_offset[0], 8) << "needs exactly two arguments";

    // The fifth argument, -0.5, ends up as an alpha of 0.5; the flag word of each entry is
    // compared as a whole.
    Run("nqinterface.SetMouseCursorIndexColor(1, 1, 0, 0, -0.5)");
    EXPECT_EQ(m->m_materials[1].flags, 31u);
    EXPECT_EQ(m->m_materials[1].diffuse[3], 0.5f);
    Run("nqinterface.SetMouseCursorIndexColor(0, 0, 1, 0, 1)");
    EXPECT_EQ(m->m_materials[0].flags, 61u);

    // Replacing the current entry's image takes the 64-point size at once; hot spot (0, 1) puts
    // the offset at 0,64, so the quad runs 100,36 to 164,100.
    Run("nqinterface.SetMouseCursorIndexImage(1, 'images/cursors/arrow_large.png', 0, 1)");
    EXPECT_EQ(DrawnQuad(), (std::vector<float>{100, 36, 164, 100})) << "the current entry takes its new size";
    // An image that fails to load leaves entry 1 as it was, with its vertical offset still 64
    // rather than 32.
    Run("nqinterface.SetMouseCursorIndexImage(1, 'images/cursors/none.png', 0.5, 0.5)");
    EXPECT_EQ(m->m_offset[1], 64) << "a name that does not load changes nothing";

    // A cursor chosen by file name goes into the custom slot and becomes current, keeping the
    // previous entry's size and offset.
    Run("nqinterface.SetMouseCursor('images/cursors/cross.png')");
    EXPECT_EQ(m->m_current, &m->m_custom);
    EXPECT_EQ(DrawnQuad(), (std::vector<float>{100, 36, 164, 100})) << "size and offset are kept";
    // The size changes while the corner at 100,36 stays put: 100+16 and 36+16 give 116,52.
    Run("nqinterface.SetMouseSize(16, 16)");
    EXPECT_EQ(DrawnQuad(), (std::vector<float>{100, 36, 116, 52}));

    // Head mouse mode sets the head scale to 0.25 when on and to 1.0 when off.
    Run("OVR.EnableHeadMouseMode(true)");
    EXPECT_EQ(m->m_headscale[0], 0.25f);
    Run("OVR.EnableHeadMouseMode(false)");
    EXPECT_EQ(m->m_headscale[1], 1.0f);

    // While hidden no quad is drawn; ShowMouse brings the cursor back.
    Run("nqinterface.HideMouse()");
    EXPECT_EQ(DrawnQuad(), std::vector<float>{});
    Run("nqinterface.ShowMouse()");
    EXPECT_NE(DrawnQuad(), std::vector<float>{});
}

// No cursor is created: the modifier queries read only the state that window key events leave
// behind.
TEST_F(Cursor, ModifierQueriesReadTheInputState)
{
    // Key 16 going down with these two flag bits makes shift and alt read true, while ctrl reads
    // false.
    OnWindowKey(16, 1, 0x80000000u | 0x20000000u, &*engine_);
    EXPECT_EQ(Eval("nqinterface.IsShiftKeyDown(), nqinterface.IsCtrlKeyDown()"), "true,false");
    EXPECT_EQ(Eval("nqinterface.IsAltKeyDown()"), "true,nil");
    // The same key released with no flags makes shift read false again.
    OnWindowKey(16, 0, 0, &*engine_);
    EXPECT_EQ(Eval("nqinterface.IsShiftKeyDown()"), "false,nil");
}

}  // namespace
