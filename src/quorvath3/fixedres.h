// The fixed-resolution targets: the 3D scene and the user interface are
// drawn into an off-screen target of 1920 x 1080 (index 0, "1080p") or
// 3840 x 2160 (index 1, "4K") and presented letterboxed to 16:9 in the
// window, whole or one tile per frame. The target's size is the logical
// screen of the widget kit, supervisor, renderer and UI driver.
//
// Letterbox mapping for a window of W x H and a target of w x h:
//
//   16H/W > 9 (taller)  area W x 9W/16   offset (0, -(H - 9W/16)/2)
//   16H/W < 9 (wider)   area 16H/9 x H   offset (-(W - 16H/9)/2, 0)
//   scale = (w / area width, h / area height)
//   target point = (window point + offset) * scale
//
// Game thread only (the only thread in single-threaded mode).
#pragma once

class NQGL;
struct NQTexture;

// ---- Screen size queries
int GetUIScreenWidthInt();
float GetUIScreenWidth();
float GetUIScreenHeight();
int GetSceneTargetWidth();
int GetSceneTargetHeight();
int GetStereoWindowWidth();
int GetStereoWindowHeight();
int GetStereoWindowFlags();
// The real window size the render driver reports (0 without a renderer).
int GetWindowWidth();
int GetWindowHeight();
// The platform's display size class: 5.
int GetDisplaySizeClass();

// ---- Targets
void CreateFixedResolutionTargets(NQGL* gl);
void DestroyFixedResolutionTargets(NQGL* gl);
void BindFixedResolutionTarget(NQGL* gl);
void PresentFixedResolutionTarget(NQGL* gl);
// Index 0 or 1; other values are refused with a log line.
void SetBenchmarkResolution(int index);
int GetBenchmarkResolution();

// Window point to target point, in place.
void WindowToTargetOffset(float* x, float* y);
void WindowToTargetScale(float* x, float* y);
// A pointer event's point: the offsets are added unless the input manager
// holds the pointer.
void EventToTargetOffset(float* x, float* y);

// ---- Tiled presentation
void SetTileGridSize(int n);
int GetTileGridSize();
void SetTiledPresentation(bool on);
// True once after the last tile of a full image was presented.
bool TakeAllTilesDrawn();

// Installs the client's answers to the engine's screen-size and
// presentation hooks (logical screen, target binding and presentation,
// PresentFrame). Idempotent.
void InstallClientSupervisorHooks();

// ---- Lua: Game.SetTileGridSize, Game.GetTileGridSize
struct lua_State;
int Lua_SetTileGridSize(lua_State* L);
int Lua_GetTileGridSize(lua_State* L);

// The letterbox quad's current rectangle (x, y, width, height) and the
// texture it shows; for tests.
void GetLetterboxQuad(float rect[4], NQTexture** texture);
