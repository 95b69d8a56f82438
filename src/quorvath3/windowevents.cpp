// Window events into the user interface, the input manager and the scripts
// (see windowevents.h for the routing order).
//
// Mouse button bookkeeping, per event:
//
//   long press    a left release (buttons & 9 == 8) more than 1000 ms after
//                 the previous button event gets kLongPressFlag
//   double press  a left, right or middle press less than 500 ms after that
//                 button's previous press, with the previous button event
//                 within 3 units in x and y, gets kDoublePressButton; its
//                 press time is set 501 ms back so a third press is single
//
// The d-pad repeat timer: a d-pad press while the input manager does not
// hold the focus schedules it after 250 ms; when it fires it presses the key
// again and schedules itself after 100 ms; any d-pad release cancels it.
#include "quorvath3/windowevents.h"

#include <cmath>
#include <lua.hpp>

#include "iup/qd.h"
#include "nq/input/ginput.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/clock.h"
#include "nq/net/eventloop.h"
#include "nq/nqiface/gmouse.h"
#include "nq/nqiface/nqbutton.h"
#include "nq/nqiface/nqifaceclient.h"
#include "nq/nqiface/nqwndmanager.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/mousecursor.h"

namespace {

constexpr uint32_t kLeftButton = 0x08, kMiddleButton = 0x10, kRightButton = 0x20, kPressBit = 0x01;
constexpr uint32_t kDoublePressMs = 500, kLongPressMs = 1000;
constexpr float kDoublePressDistance = 3;
constexpr uint64_t kRepeatDelayMs = 250, kRepeatPeriodMs = 100;

struct InputState {
    uint32_t modifiers = 0;
    uint32_t buttons = 0;
    float x = 0, y = 0;
    uint32_t pressTime[3] = {0, 0, 0};   // left, right, middle
    bool pressed[3] = {false, false, false};
    float lastButtonX = 0, lastButtonY = 0;
    uint32_t lastButtonEventTime = 0;
    bool anyButtonEvent = false;
};
InputState g_state;

// The head-mouse pointer's two flags: the d-pad mode (set by the scripts) and
// its companion, which holds the pointer's button back while a d-pad key
// moves the focus instead.
bool g_dpadMode = false;
bool g_dpadHold = false;

// ---- Game-pad chords --------------------------------------------------------------

enum ChordKey { kPadA, kPadB, kPadX, kPadY, kPadL2, kPadR2, kChordKeys };

struct ChordKeyCode {
    int key;
    ChordKey slot;
};
constexpr ChordKeyCode kChordKeyCodes[] = {{0x1F60, kPadA}, {0x1F61, kPadB}, {0x1F63, kPadX},
                                           {0x1F64, kPadY}, {0x1F68, kPadL2}, {0x1F69, kPadR2}};

// In the order they are tried.
struct Chord {
    ChordKey first, second;
    uint32_t code;
};
constexpr Chord kChords[] = {{kPadX, kPadY, 0x1000EE00},   // ChordXY
                             {kPadB, kPadY, 0x1000ED00},   // ChordYB
                             {kPadA, kPadB, 0x1000EC00},   // ChordAB
                             {kPadL2, kPadR2, 0x1000EB00}};  // ChordL2R2

bool g_chordKeyDown[kChordKeys] = {};
bool g_chordActive[std::size(kChords)] = {};

// ---- Lua call-outs ------------------------------------------------------------------

// name(numbers...) when name is a global function; results dropped.
void CallLua(const char* name, std::initializer_list<double> numbers, int boolean = -1)
{
    lua_State* L = GetClientLuaState();
    if (!L)
        return;
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    int n = 0;
    for (double v : numbers) {
        lua_pushnumber(L, v);
        // OnKey takes its down state as a boolean, second.
        if (++n == 1 && boolean >= 0) {
            lua_pushboolean(L, boolean);
            ++n;
        }
    }
    CallWithTraceback(L, n, 0);
}

void NotIdle() { CallLua("AFKCheckNotIdle", {}); }

// ---- Helpers -------------------------------------------------------------------------

InputManager* InputManagerIfFocused()
{
    InputManager* im = GetInputManager();
    return im && CmdTarget::focus == im ? im : nullptr;
}

bool InputManagerHoldsFocus() { return InputManagerIfFocused() != nullptr; }

// Window point to user-interface point (the letterbox offset unless the
// input manager holds the pointer, then the scale); a display spanning three
// screens counts from its middle one.
void ToInterface(float* x, float* y, float* dx, float* dy)
{
    EventToTargetOffset(x, y);
    WindowToTargetScale(x, y);
    WindowToTargetScale(dx, dy);
    NQSupervisor* sv = CurrentSupervisor();
    if (sv && sv->GetRendererCap7())
        *x -= GetUIScreenWidth() / 3;
}

bool IsDPadKey(int key) { return key >= 0x1F13 && key <= 0x1F16; }

// ---- D-pad repeat --------------------------------------------------------------------

class DPadRepeatTimer : public Timer_Event {
public:
    explicit DPadRepeatTimer(EventLoop* loop) : Timer_Event(loop) {}
    void OnTimer(uint64_t) override
    {
        HandleKeyInput(key, 1, 0);
        Schedule(kRepeatPeriodMs);
    }
    int key = 0;
};
DPadRepeatTimer* g_repeat = nullptr;

void RepeatDPad(int key, int down)
{
    if (!down) {
        if (g_repeat && g_repeat->IsScheduled())
            g_repeat->Cancel();
        return;
    }
    EventLoop* loop = GetClientEventLoop();
    if (!loop)
        return;
    if (g_repeat && g_repeat->GetLoop() != loop) {
        delete g_repeat;
        g_repeat = nullptr;
    }
    if (!g_repeat)
        g_repeat = new DPadRepeatTimer(loop);
    if (!g_repeat->IsScheduled()) {
        g_repeat->key = key;
        g_repeat->Schedule(kRepeatDelayMs);
    }
}

// ---- Key steps -------------------------------------------------------------------------

// A controller key with no controller known asks the input manager to look
// for controllers again.
void RescanForControllerKey(int key, uint32_t flags)
{
    if ((key & 0xF000) != 0x1000 || (flags & kHeadTrackedPointerEvent))
        return;
    GInput* driver = GetGInput();
    InputManager* im = GetInputManager();
    if (driver && im && driver->GetNumJoysticks() == 0)
        im->RescanJoysticks();
}

enum class PointerKey { NotInMode, GoOn, Consumed };

bool IsPointerButtonKey(int key, bool headMouse)
{
    return key == 0x1F17 || key == 0x1F60 || (key == 0x1F6A && !headMouse);
}

// The game-pad pointer's keys while its mode is on: Escape (or the input
// manager's focus) leaves the mode; A, the d-pad's confirm and (outside
// head-mouse mode) the stick press are the pointer's button; outside
// head-mouse mode other keys leave the mode and only L1 and R1 go on to the
// chords and the focus holder. In head-mouse mode a d-pad press holds the
// button back until the d-pad mode is copied in again (by a button release
// or B), and the other keys go on.
PointerKey PointerModeKey(int key, int down, uint32_t flags)
{
    if (!GamepadPointerMode())
        return PointerKey::NotInMode;
    if ((key == 27 && down) || InputManagerHoldsFocus()) {
        LeaveGamepadPointerMode();
        return PointerKey::GoOn;
    }
    const bool headMouse = HeadMouseMode.load();
    bool pressedButton = false;
    if (IsPointerButtonKey(key, headMouse)) {
        if (!(headMouse && g_dpadHold)) {
            SetGamepadPointerButton(down != 0, flags);
            pressedButton = true;
        }
        if (!down) {
            g_dpadHold = g_dpadMode;
            if (!headMouse)
                LeaveGamepadPointerMode();
        }
    } else if (!headMouse) {
        LeaveGamepadPointerMode();
    } else if (IsDPadKey(key) && down) {
        g_dpadHold = true;
    } else if (key == 0x1F61) {
        g_dpadHold = g_dpadMode;
    }
    if (key == 0x1F66 || key == 0x1F67)
        return PointerKey::GoOn;
    if (pressedButton || !headMouse)
        return PointerKey::Consumed;
    return PointerKey::GoOn;
}

// ---- Mouse button steps -------------------------------------------------------------------

int ButtonSlot(uint32_t buttons)
{
    if (buttons & kLeftButton)
        return 0;
    if (buttons & kRightButton)
        return 1;
    if (buttons & kMiddleButton)
        return 2;
    return -1;
}

uint32_t LongPress(uint32_t buttons, uint32_t flags, uint32_t now)
{
    if ((buttons & 9) == kLeftButton && g_state.anyButtonEvent && now - g_state.lastButtonEventTime > kLongPressMs)
        flags |= kLongPressFlag;
    g_state.lastButtonEventTime = now;
    return flags;
}

uint32_t DoublePress(uint32_t buttons, float x, float y, uint32_t now)
{
    int slot = ButtonSlot(buttons);
    if ((buttons & kPressBit) && slot >= 0) {
        bool near = g_state.anyButtonEvent && std::fabs(x - g_state.lastButtonX) <= kDoublePressDistance &&
                    std::fabs(y - g_state.lastButtonY) <= kDoublePressDistance;
        if (g_state.pressed[slot] && now - g_state.pressTime[slot] < kDoublePressMs && near) {
            buttons |= kDoublePressButton;
            g_state.pressTime[slot] = now - (kDoublePressMs + 1);
        } else {
            g_state.pressTime[slot] = now;
            g_state.pressed[slot] = true;
        }
    }
    g_state.lastButtonX = x;
    g_state.lastButtonY = y;
    g_state.anyButtonEvent = true;
    return buttons;
}

// A pointer event the window manager gets lets the cursor follow the mouse
// again.
void CursorFollowsMouse() { SetCursorMouseDriven(true); }

}  // namespace

// ---- Handlers ------------------------------------------------------------------------------

void OnWindowChar(int code, void*)
{
    QDCallScope ui;
    if (CmdTarget* holder = CmdTarget::focus)
        holder->OnChar(code & 0xFF, 0);
}

void OnWindowKey(int key, int down, uint32_t flags, void*)
{
    HandleKeyInput(key, down, flags);
}

int HandleKeyInput(int key, int down, uint32_t flags)
{
    RescanForControllerKey(key, flags);
    if (DragInProgress() && flags != g_state.modifiers)
        DragButton(0, flags | g_state.buttons, g_state.x, g_state.y);
    g_state.modifiers = flags;
    InputManager* im = GetInputManager();
    bool imFocused = InputManagerHoldsFocus();
    if (!down && im && !imFocused)
        im->OnKey(key, 0, flags);
    if (IsDPadKey(key) && !imFocused)
        RepeatDPad(key, down);
    if (PointerModeKey(key, down, flags) == PointerKey::Consumed)
        return 1;
    if (TrackGamepadChords(key, down))
        return 1;
    int handled = 0;
    if (CmdTarget* holder = CmdTarget::focus) {
        QDCallScope ui;
        handled = holder->OnKey(key, down, flags);
    }
    if (!handled)
        CallLua("OnKey", {double(key), double(flags)}, down != 0);
    NotIdle();
    return handled;
}

int TrackGamepadChords(int key, int down)
{
    for (const ChordKeyCode& k : kChordKeyCodes)
        if (k.key == key)
            g_chordKeyDown[k.slot] = down != 0;
    InputManager* im = GetInputManager();
    for (size_t i = 0; i < std::size(kChords); ++i) {
        bool both = g_chordKeyDown[kChords[i].first] && g_chordKeyDown[kChords[i].second];
        if (both == g_chordActive[i])
            continue;
        g_chordActive[i] = both;
        return im && im->ExecuteBinding(kChords[i].code, both ? 1001 : 0) ? 1 : 0;
    }
    return 0;
}

void OnWindowMouseMove(uint32_t flags, void*, float x, float y, float dx, float dy)
{
    ToInterface(&x, &y, &dx, &dy);
    if (!(flags & kSyntheticPointerEvent) && GamepadPointerMode()) {
        if (!HeadMouseMode.load()) {
            LeaveGamepadPointerMode();
        } else if (!InputManagerHoldsFocus()) {
            if (DragHeadMousePointer(x, y))
                NotIdle();
            return;
        }
    }
    GMouse* cursor = GetMouseCursor();
    if (cursor && !(flags & kHeadTrackedPointerEvent) && IsCursorMouseDriven())
        cursor->SetMousePosition(x, y);
    g_state.x = x;
    g_state.y = y;
    if (!qdPointerMove(flags, g_state.modifiers | g_state.buttons, x, y, CursorFollowsMouse))
        CallLua("OnMouseMove", {x, y, double(flags)});
    NotIdle();
}

void OnWindowMouseButton(int buttonWord, uint32_t flags, void*, float x, float y, float dx, float dy)
{
    if (!GetCurrentGameClock())
        return;
    auto buttons = static_cast<uint32_t>(buttonWord);
    ToInterface(&x, &y, &dx, &dy);
    const bool real = !(flags & kSyntheticPointerEvent);
    if (GamepadPointerMode() && real && HeadMouseMode.load()) {
        PressHeadMousePointer(buttons, flags, x, y);
        return;
    }
    if (GamepadPointerMode() && (real || buttons > 255))
        LeaveGamepadPointerMode();
    uint32_t now = GetEngineTimeMs();
    flags = LongPress(buttons, flags, now);
    g_state.x = x;
    g_state.y = y;
    buttons = DoublePress(buttons, x, y, now);
    g_state.modifiers = flags;
    g_state.buttons = buttons;
    bool release = !(buttons & kPressBit);
    InputManager* im = GetInputManager();
    if (release && im && CmdTarget::capture != im) {
        im->OnMouseButton(buttons, flags, x, y);
        if (im->HasActiveTouches())
            return;
    }
    if (!qdPointerButton(GetClientLuaState(), buttons, flags, flags | buttons, x, y, CursorFollowsMouse))
        CallLua("OnMouseButton", {double(buttons), x, y, double(flags)});
    if (release)
        g_state.buttons = 0;
    NotIdle();
}

uint32_t ClientInputStateFlags() { return g_state.modifiers | g_state.buttons; }

void SetDpadMode(bool on)
{
    g_dpadMode = on;
    g_dpadHold = false;
}
float GetMouseX() { return g_state.x; }
float GetMouseY() { return g_state.y; }

void InstallWindowEventHooks()
{
    InputClientHooks& hooks = GetInputClientHooks();
    hooks.TrackGamepadChords = TrackGamepadChords;
    hooks.HandleKeyInput = HandleKeyInput;
    GetInputStateFlags = ClientInputStateFlags;
}

void ResetWindowEventState()
{
    g_state = InputState();
    g_dpadMode = g_dpadHold = false;
    for (bool& down : g_chordKeyDown)
        down = false;
    for (bool& active : g_chordActive)
        active = false;
    delete g_repeat;
    g_repeat = nullptr;
}
