// One frame of the client, the nested frame loop of a modal dialog, the
// end-of-frame presentation and the frame-rate cap.
//
// GameFrame, in this order: frame statistics and the game clock; input
// poll and desired speed; the object engine's due 64 ms steps; update and
// render; one network pass without waiting; the demo step; saving changed
// bindings; the game-pad pointer; Lua OnIdle(frame seconds); a pending
// render-driver switch; the frame-rate cap (sleeps, never spins).
//
// Game thread only.
#pragma once

#include <cstdint>

class NQGL;
struct NQDriverInfo;
struct lua_State;

void GameFrame(int render);
void RunModalLoop();
int UpdateAndRender(int render);
void StepObjectEngine();
// Ends the frame on the driver when presentation was requested: EndFrame
// when the fixed-resolution target completed an image or no tiled capture
// runs, otherwise only Flip. The eye flag has no effect.
void PresentFrame(NQGL* gl, int eye, int requested);

// The cap: 1 to 4 store 5; the value is written to "config.ini" as
// "maxframerate" when it changes; the period is 1000 / value ms, 0 (no cap)
// for 0, negative values and values above 1000.
void SetFrameRateCap(int value);
unsigned GetFrameRateCap();
unsigned GetFramePeriodMs();

// Render driver requested by the scripts; switched to at the end of the frame.
void RequestRenderDriver(NQDriverInfo* record);
// Tiled capture (demo playback in tiled benchmark mode).
void SetTiledCapture(bool on);
// Sum of the object engine's step lengths, seconds.
double GetSimulatedTime();
// Head-mouse mode set by the scripts.
void SetHeadMouseMode(bool on);

// Lua: Game.SetMaxFramerate, Game.GetMaxFramerate, Game.Quit.
int Lua_SetMaxFramerate(lua_State* L);
int Lua_GetMaxFramerate(lua_State* L);
int Lua_Quit(lua_State* L);
