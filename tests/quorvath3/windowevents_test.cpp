// The window-event handlers: the order in which holders, the window manager
// and the scripts are offered an event, and the mouse button bookkeeping
// (double and long presses) under a frozen clock.
#include "quorvath3/windowevents.h"

#include <lua.hpp>

#include <optional>
#include <string>
#include <vector>

#include "nq/input/inputcode.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/console.h"
#include "nq/nqiface/cmdtarget.h"
#include "nq/nqiface/nqbutton.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clienttest.h"
#include "quorvath3/fixedres.h"

namespace {

// Every call-out the handlers make appends "Name args" to `calls`.
constexpr const char* kRecorder = R"(
calls = {}
function OnKey(key, down, flags) calls[#calls + 1] = string.format("OnKey %d %s %d", key, tostring(down), flags) end
function OnMouseMove(x, y, flags) calls[#calls + 1] = string.format("OnMouseMove %g %g %d", x, y, flags) end
function OnMouseButton(b, x, y, flags) calls[#calls + 1] = string.format("OnMouseButton %d %g %g %d", b, x, y, flags) end
function AFKCheckNotIdle() calls[#calls + 1] = "AFK" end
)";

// A focus or capture holder that records what it is offered and answers
// `answer`.
class Holder : public CmdTarget {
public:
    void OnCommand(uint64_t, int, CmdArg, CmdArg) override {}
    int OnChar(int ch, int) override { return Seen("char " + std::to_string(ch)); }
    int OnKey(int key, int down, uint32_t) override { return Seen("key " + std::to_string(key) + " " + std::to_string(down)); }
    int OnMouseMove(uint32_t, float x, float y) override { return Seen("move " + std::to_string(int(x)) + " " + std::to_string(int(y))); }
    int OnMouseButton(uint32_t buttons, uint32_t, float, float) override { return Seen("button " + std::to_string(buttons)); }
    void OnFocusLost() override {}

    // Records what the holder was offered and answers `answer`. The cases show that 1 takes the
    // event, so the scripts see only "AFK", and 0 passes it on to them.
    int Seen(const std::string& what)
    {
        seen.push_back(what);
        return answer;
    }
    // The cases use -1 only to mean that no holder is installed; that value never reaches the
    // Holder.
    int answer = 0;
    std::vector<std::string> seen;
};

// Each test gets a fresh engine, a frozen clock and an empty `calls` table, and the Lua call-outs
// from kRecorder record what the handlers do.
class WindowEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The input manager registers its actions with the console it finds.
        previousConsole_ = TheCommandConsole;
        TheCommandConsole = &console_;
        engine_.emplace();
        // With the clock frozen at 100000, At(ms) gives times relative to that base, so every
        // press and repeat time in the tests is exact.
        SetClockOverrideMode(-1);
        SetClockOverrideTime(100000);
        engine_->clock.Reset(5000);
        engine_->InitLua();
        // kRecorder can only run once InitLua has made the state. It defines each call-out the
        // handlers look up.
        ASSERT_EQ(luaL_dostring(engine_->lua, kRecorder), 0);
        ResetWindowEventState();
        // focus and capture are shared statics, and the Holders are locals of each test. Clearing
        // them in both SetUp and TearDown keeps a pointer from outliving its holder.
        CmdTarget::focus = CmdTarget::capture = nullptr;
        // Without a window the letterbox mapping is the identity.
        CreateFixedResolutionTargets(nullptr);
        // Mapping (3, 4) must give back (3, 4), so 3 * 100 + 4 = 304. The tests rely on this when
        // they expect the script to see the same coordinates they pass in.
        float x = 3, y = 4;
        WindowToTargetOffset(&x, &y);
        WindowToTargetScale(&x, &y);
        ASSERT_EQ(x * 100 + y, 304) << "the window to interface mapping is not the identity";
    }
    void TearDown() override
    {
        CmdTarget::focus = CmdTarget::capture = nullptr;
        ResetWindowEventState();
        SetClockOverrideMode(0);
        // The engine goes before the console is put back, which undoes SetUp in reverse order.
        engine_.reset();
        TheCommandConsole = previousConsole_;
    }
    void At(int ms) { SetClockOverrideTime(100000 + ms); }
    // Reads `calls` up to its first nil and then empties it, so each check sees only the call-outs
    // since the previous one.
    std::vector<std::string> Calls()
    {
        lua_State* L = engine_->lua;
        std::vector<std::string> out;
        lua_getfield(L, LUA_GLOBALSINDEX, "calls");
        // The comma expression pushes element i before testing it. At the end the nil that stopped
        // the loop is still on the stack above the table, which is why two values are popped
        // afterwards.
        for (int i = 1; lua_rawgeti(L, -1, i), !lua_isnil(L, -1); ++i) {
            out.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 2);
        luaL_dostring(L, "calls = {}");
        return out;
    }

    ScopedWorkDir dir_;
    CommandConsole console_;
    CommandConsole* previousConsole_ = nullptr;
    // An optional, so the engine is built only after TheCommandConsole points at console_ and is
    // destroyed before it is restored.
    std::optional<ClientEngine> engine_;
};

using Lines = std::vector<std::string>;

// 9 and 8 press and release one button, and 33 presses another. A double press reaches the script
// with 0x800000 added to the buttons: 9 becomes 8388617 and 33 becomes 8388641. A long press sets
// 16777216 (0x1000000) in the last argument. Every step also records "AFK".
TEST_F(WindowEvents, DoubleAndLongPresses)
{
    const struct {
        int ms;
        int buttons;
        float x, y;
        const char* seen;
    } steps[] = {
        {0, 9, 10, 10, "OnMouseButton 9 10 10 0"},
        {100, 8, 10, 10, "OnMouseButton 8 10 10 0"},
        {400, 9, 12, 10, "OnMouseButton 8388617 12 10 0"},   // 400 ms, 2 units: double
        {450, 8, 12, 10, "OnMouseButton 8 12 10 0"},
        {600, 9, 12, 10, "OnMouseButton 9 12 10 0"},          // a third quick press is single
        {1700, 8, 12, 10, "OnMouseButton 8 12 10 16777216"},  // released 1.1 s later: long
        {1900, 9, 12, 10, "OnMouseButton 9 12 10 0"},
        {2000, 8, 12, 10, "OnMouseButton 8 12 10 0"},
        {2100, 9, 20, 10, "OnMouseButton 9 20 10 0"},         // 8 units away: single
        {2200, 33, 20, 10, "OnMouseButton 33 20 10 0"},       // right button: its own first press
        {2300, 33, 21, 10, "OnMouseButton 8388641 21 10 0"},
    };
    for (const auto& s : steps) {
        At(s.ms);
        OnWindowMouseButton(s.buttons, 0, &*engine_, s.x, s.y, 0, 0);
        EXPECT_EQ(Calls(), (Lines{s.seen, "AFK"})) << s.ms;
    }
}

// The focus holder is offered only the key, and the capture holder only the move and the button.
// Whatever they answer, "AFK" is recorded once per event.
TEST_F(WindowEvents, HoldersComeBeforeTheScripts)
{
    Holder focus, capture;
    struct Case {
        const char* what;
        int focusAnswer, captureAnswer;
        Lines scripts;
        std::vector<std::string> focusSaw, captureSaw;
    } cases[] = {
        {"no holders", -1, -1, {"OnKey 65 true 4", "AFK", "OnMouseMove 5 6 0", "AFK", "OnMouseButton 9 5 6 0", "AFK"}, {}, {}},
        {"holders take them", 1, 1, {"AFK", "AFK", "AFK"}, {"key 65 1"}, {"move 5 6", "button 9"}},
        {"holders pass", 0, 0,
         {"OnKey 65 true 4", "AFK", "OnMouseMove 5 6 0", "AFK", "OnMouseButton 9 5 6 0", "AFK"},
         {"key 65 1"}, {"move 5 6", "button 9"}},
    };
    int ms = 0;
    for (Case& c : cases) {
        At(ms += 1000);   // apart enough for single presses
        focus.seen.clear();
        capture.seen.clear();
        focus.answer = c.focusAnswer;
        capture.answer = c.captureAnswer;
        CmdTarget::focus = c.focusAnswer >= 0 ? &focus : nullptr;
        CmdTarget::capture = c.captureAnswer >= 0 ? &capture : nullptr;
        OnWindowKey(65, 1, 4, &*engine_);
        OnWindowMouseMove(0, &*engine_, 5, 6, 0, 0);
        OnWindowMouseButton(9, 0, &*engine_, 5, 6, 0, 0);
        EXPECT_EQ(Calls(), c.scripts) << c.what;
        EXPECT_EQ(focus.seen, c.focusSaw) << c.what;
        EXPECT_EQ(capture.seen, c.captureSaw) << c.what;
        // Releasing button 9 and dropping its call-outs lets the next case's press start from a
        // released button.
        OnWindowMouseButton(8, 0, &*engine_, 5, 6, 0, 0);
        Calls();
    }
}

TEST_F(WindowEvents, CharactersGoToTheFocusHolderOnly)
{
    Holder focus;
    // 0x141 is 321, and its low byte 0x41 is 65. With no focus holder the scripts get no call-out,
    // not even "AFK".
    OnWindowChar(0x141, &*engine_);   // no holder: nothing at all
    CmdTarget::focus = &focus;
    OnWindowChar(0x141, &*engine_);
    EXPECT_EQ(focus.seen, std::vector<std::string>{"char 65"});   // the low 8 bits
    EXPECT_EQ(Calls(), Lines{});
}

TEST_F(WindowEvents, StateFlagsAndPointerPosition)
{
    // The pointer position follows button events as well as moves: the press at (31, 41) leaves
    // GetMouseX at 31.
    OnWindowMouseMove(0, &*engine_, 30, 40, 0, 0);
    EXPECT_EQ(GetMouseX(), 30);
    EXPECT_EQ(GetMouseY(), 40);
    OnWindowKey(16, 1, 0x80000000u, &*engine_);
    OnWindowMouseButton(9, 0x80000000u, &*engine_, 31, 41, 0, 0);
    // The flags passed with the key and button, 0x80000000, combine with the held button 9 to give
    // 0x80000009.
    EXPECT_EQ(ClientInputStateFlags(), 0x80000009u);
    InstallWindowEventHooks();
    EXPECT_EQ(GetInputStateFlags(), 0x80000009u) << "the widgets' hook reads the same state";
    EXPECT_EQ(GetMouseX(), 31);
    OnWindowMouseButton(8, 0x80000000u, &*engine_, 31, 41, 0, 0);
    EXPECT_EQ(ClientInputStateFlags(), 0x80000000u);   // the buttons clear after a release
}

TEST_F(WindowEvents, NoButtonEventBeforeTheGameClock)
{
    // Without a game clock the button event is dropped whole, with no call-out and no "AFK". The
    // engine's clock is put back at once for the rest of the test.
    SetCurrentGameClock(nullptr);
    OnWindowMouseButton(9, 0, &*engine_, 1, 2, 0, 0);
    SetCurrentGameClock(&engine_->clock);
    EXPECT_EQ(Calls(), Lines{});
}

// Key 0x1F13 is the 7955 the holder sees. The press counts once at 0 ms, the first repeat comes at
// 250 ms, and later ones at 350 and 450 ms, which makes 4 by 450 ms. Repeats happen only when the
// event loop is polled against the frozen clock.
TEST_F(WindowEvents, HeldDPadRepeatsAfter250MsThenEvery100Ms)
{
    Holder menu;
    menu.answer = 1;
    CmdTarget::focus = &menu;
    const int up = 0x1F13;
    const struct {
        int ms;
        size_t keys;   // key presses the menu has seen by then
    } checks[] = {{0, 1}, {249, 1}, {250, 2}, {349, 2}, {350, 3}, {450, 4}};
    At(0);
    HandleKeyInput(up, 1, 0);
    for (const auto& c : checks) {
        At(c.ms);
        engine_->eventLoop.Poll(0);
        EXPECT_EQ(menu.seen.size(), c.keys) << c.ms << " ms";
    }
    HandleKeyInput(up, 0, 0);   // the release stops it
    size_t seen = menu.seen.size();
    At(2000);
    engine_->eventLoop.Poll(0);
    EXPECT_EQ(menu.seen.size(), seen);
    EXPECT_EQ(menu.seen.front(), "key 7955 1");
}

TEST_F(WindowEvents, KeyReleaseReachesTheInputManagerWhileADialogHasTheFocus)
{
    InputManager* im = GetInputManager();
    ASSERT_NE(im, nullptr);
    ASSERT_EQ(im->Bind(InputNameToCode("k"), "+Brakes"), 1);
    im->OnKey('k', 1, 0);   // pressed while the game had the keys
    ASSERT_EQ(im->GetAction(kActionBrakes)->state, kInputPressed);
    Holder dialog;
    dialog.answer = 1;
    CmdTarget::focus = &dialog;
    // The dialog answers 1 and so takes the release of 'k' (107), yet the bound action still goes
    // back to 0.
    OnWindowKey('k', 0, 0, &*engine_);
    EXPECT_EQ(im->GetAction(kActionBrakes)->state, 0);
    EXPECT_EQ(dialog.seen, std::vector<std::string>{"key 107 0"});
}

// x down alone gives 0 and leaves the action idle. y down while x is held presses it and gives 1.
// Pressing x again gives 0, so there is no second press. The first of the two releases, here y,
// releases the action and gives 1, and the later releases give 0.
TEST_F(WindowEvents, GamepadChordsRunOnceAndReleaseWithEitherKey)
{
    InputManager* im = GetInputManager();
    ASSERT_NE(im, nullptr);
    ASSERT_EQ(im->Bind(InputCode(0x1000EE00), "+Brakes"), 1);   // ChordXY
    const int x = 0x1F63, y = 0x1F64;
    const struct {
        int key, down;
        int result;   // TrackGamepadChords' answer
        int state;    // the bound action afterwards
    } steps[] = {
        {x, 1, 0, 0}, {y, 1, 1, kInputPressed}, {x, 1, 0, kInputPressed},   // held: no second press
        {y, 0, 1, 0}, {y, 0, 0, 0}, {x, 0, 0, 0},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(TrackGamepadChords(s.key, s.down), s.result) << std::hex << s.key << " " << s.down;
        EXPECT_EQ(im->GetAction(kActionBrakes)->state, s.state) << std::hex << s.key << " " << s.down;
    }
}

}  // namespace
