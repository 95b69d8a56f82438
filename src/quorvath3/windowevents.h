// Window events and input routing: the four handlers ClientEngine::Init
// installs on the supervisor, and the process-wide input state they keep.
//
// Each event is offered in a fixed order until one taker handles it:
//
//   key     controller rescan, drag layer (modifier change), input manager
//           (releases), d-pad repeat, game-pad pointer keys, chords, the
//           keyboard-focus holder, Lua OnKey
//   char    the keyboard-focus holder
//   move    drag layer, mouse-capture holder or the window manager, Lua
//           OnMouseMove
//   button  input manager (releases), drag layer, mouse-capture holder or
//           the window manager, Lua OnMouseButton
//
// While the game-pad pointer is on in head-mouse mode, real pointer events
// drive that pointer instead (a button sets its anchor, a move drags it).
// Key, move and button events that are not consumed end with the Lua call
// AFKCheckNotIdle(). Mouse events are first brought from window to
// user-interface coordinates (letterbox offset, then scale). Game thread
// only.
#pragma once

#include <cstdint>

// Flag bits of mouse events.
enum : uint32_t {
    kSyntheticPointerEvent = 0x10000000,   // made by the game-pad pointer
    kHeadTrackedPointerEvent = 0x2000000,  // does not move the visible cursor
    kLongPressFlag = 0x1000000,            // a left release over 1 s after the last button event
    kDoublePressButton = 0x800000,         // added to the buttons of a double press
};

// The supervisor's handler signatures; data is the ClientEngine.
void OnWindowChar(int code, void* data);
void OnWindowKey(int key, int down, uint32_t flags, void* data);
void OnWindowMouseMove(uint32_t flags, void* data, float x, float y, float dx, float dy);
void OnWindowMouseButton(int buttons, uint32_t flags, void* data, float x, float y, float dx, float dy);

// The key handler proper (also the d-pad repeat's and the controllers'):
// non-zero when something took the key.
int HandleKeyInput(int key, int down, uint32_t flags);
// Non-zero when a chord binding (X+Y, Y+B, A+B, L2+R2) was pressed or
// released by this key.
int TrackGamepadChords(int key, int down);

// Modifier flags | mouse button flags.
uint32_t ClientInputStateFlags();
// The head-mouse pointer's d-pad mode (Lua nqinterface.SetDpadMode); also
// lets the pointer's button be pressed again.
void SetDpadMode(bool on);
// The last pointer position in user-interface pixels.
float GetMouseX();
float GetMouseY();

// Hands the key and chord handlers and the state flags to the input
// manager and the widget kit. Idempotent.
void InstallWindowEventHooks();
// Back to the start: no flags, pointer at 0, 0, no press times, no chord
// held, the repeat timer gone.
void ResetWindowEventState();
