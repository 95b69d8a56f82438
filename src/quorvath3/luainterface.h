// The scripts' handle on the client: the table nqinterface (scene backdrop,
// camera and lights, the frame, render and sound drivers, option dialogs'
// data, the console, the effects database; key and controller bindings,
// mouse and sensor settings, the mouse cursor, touch regions, modifier keys,
// the clipboard, login options, the captcha and device strings), the
// function joystick.ScanForJoysticks and the touch call-outs.
//
// Arguments are read without type checks unless a function says otherwise:
// a missing or non-number number reads 0, a missing string reads as none.
// Game thread only.
#pragma once

#include <cstddef>

struct lua_State;

// The rows registered together under "nqinterface" (luaL_register), and the
// input functions added one by one with the game functions.
void RegisterInterfaceTable(lua_State* L);
void RegisterInterfaceInputFunctions(lua_State* L);

// The sector backdrop: removed with the level's particles and trails, and
// made for a sector (again when force is non-zero or the sector changed).
void UninitializeLevelGraphics();
void InitializeLevelGraphics(int sector, int force);

// The state every test and the level start read.
int GetLastBackdropSector();
// The fixed time step scripts set (ms; 0 real time).
int GetScriptTimestep();

// Login options: the user name (cut to 64 characters, null clears) and the
// sign-up option of the command line. The password option is the command
// line's store (clientstate.h).
void SetUsernameOption(const char* text);
void SetSignupOption(const char* text);

// The pending captcha code ("" when none) and the character set it is
// drawn from.
const char* GetPendingCaptcha();
extern const char kCaptchaCharacters[];

// Calls the global OnTouchPress or OnTouchRelease with (index, x, y).
void LuaOnTouchPress(int index, float x, float y);
void LuaOnTouchRelease(int index, float x, float y);
