// The on-screen frame statistics: one text line (frames per second with the
// best and worst frame of the last quarter second, draw calls, polygons,
// vertices, polygon rate, milliseconds per frame) and a scrolling graph of
// the frame rate, both switched by the scripts. While the text is hidden
// nothing is computed; the frame's draw calls then go to the benchmark's
// scene count instead. Game thread only.
#pragma once

#include <cstdint>

class NQGL;
class CTextDraw;
struct lua_State;

// Made once the engine is up, freed after the frame loop.
void CreateFrameStatistics();
void DestroyFrameStatistics();

// The drawing step of the frame (after the user interface).
void DrawFrameStatistics(NQGL* gl, float dt);
// One frame into the quarter-second window; the text changes when the
// window is full.
void UpdateFrameStatistics(NQGL* gl, float dt);

// The text item (null before CreateFrameStatistics) and the graph flag.
CTextDraw* GetFrameStatisticsText();
bool FrameGraphShown();
// Sum of the driver's draw calls over the frames drawn with the text hidden.
uint64_t GetHiddenDrawCalls();

// Lua: Game.ShowFPS, HideFPS, ToggleFPS, ShowFPSgraph, HideFPSgraph,
// ToggleFPSgraph; none returns a value.
int Lua_ShowFPS(lua_State* L);
int Lua_HideFPS(lua_State* L);
int Lua_ToggleFPS(lua_State* L);
int Lua_ShowFPSgraph(lua_State* L);
int Lua_HideFPSgraph(lua_State* L);
int Lua_ToggleFPSgraph(lua_State* L);
