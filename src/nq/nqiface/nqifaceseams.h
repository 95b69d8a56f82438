// What the widget kit uses of the input subsystem and of the client game
// layer, which come later. Until they arrive these stand-ins serve: the key
// codes and modifier bits as OnKey receives them, the logical screen size
// (answered by the supervisor's seams, so the engine core and the widget kit
// agree), and the stereo and head-mouse flags. When the input
// subsystem or the client arrives, its own header and definitions replace
// the matching lines here.
#pragma once

#include <atomic>

// Key codes as OnKey receives them (the input subsystem's codes without their
// binding-class bits), named as in the input subsystem's key table.
namespace InputCode {
enum : int {
    Backspace = 8,
    Tab = 9,
    Enter = 13,
    Escape = 27,
    Space = 32,
    Home = 3841,
    End = 3844,
    Delete = 3846,
    PageUp = 3851,
    PageDown = 3852,
    LeftArrow = 3868,
    RightArrow = 3869,
    UpArrow = 3870,
    DownArrow = 3871,
    FocusBack = 3942,     // unnamed in the key table; moves the focus backwards
    FocusForward = 3943,  // unnamed in the key table; moves the focus forwards
    F4 = 3958,
    DPadUp = 7955,
    DPadDown = 7956,
    DPadLeft = 7957,
    DPadRight = 7958,
    PadUnnamed = 7959,    // a game-pad code the key table does not name
    JoyButtonA = 8032,
    JoyButtonB = 8033,
    L1 = 8038,
    R1 = 8039,
};

// Bits of the modifier word passed with a key.
enum : unsigned {
    ModShift = 0x80000000u,
    ModCtrl = 0x40000000u,
    ModAlt = 0x20000000u,
};
}  // namespace InputCode

// The logical screen in pixels: the widget kit's coordinate space.
int GetScreenWidth();
int GetScreenHeight();
// Set while the game renders for a head-mounted display.
extern std::atomic<bool> StereoMode;
// Head-mouse mode (switched from Lua by OVR.EnableHeadMouseMode): the focus
// follows the pointer inside a dialog.
extern std::atomic<bool> HeadMouseMode;
