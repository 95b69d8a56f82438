// What the widget kit uses of the input subsystem and of the client game
// layer. The key codes and modifier bits as OnKey receives them are the input
// subsystem's own. The logical screen size is answered by the supervisor's
// hooks, which the client installs, so the engine core and the widget kit
// agree; the flags below belong to the client layer, which sets them.
#pragma once

#include <atomic>

// Key codes as OnKey receives them and the modifier bits come from the input
// subsystem.
#include "nq/input/inputcode.h"

// The logical screen in pixels: the widget kit's coordinate space.
int GetScreenWidth();
int GetScreenHeight();
// Set while the game renders for a head-mounted display.
extern std::atomic<bool> StereoMode;
// Head-mouse mode (switched from Lua by OVR.EnableHeadMouseMode): the focus
// follows the pointer inside a dialog.
extern std::atomic<bool> HeadMouseMode;
// The amount by which pointer positions are shifted in head-mouse mode (x, y);
// game thread only.
extern float HeadMouseOffset[2];
// Set when the render driver takes ASTC-compressed textures (fonts then
// look for ".astc" pages first).
extern std::atomic<bool> ASTCTextures;
