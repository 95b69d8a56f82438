// What the scripts' interface tables (nqinterface, nqsound, OVR ...) need of
// other client parts where a call does more than pass its arguments on, one
// function each: the touch, trackpad and forcepad regions, head flight, input
// defaults, the controller rescan and the mouse and accelerometer option
// lists call the input manager; the backdrop, the storm flag, the mouse
// cursor, the option models and the d-pad mode call the client's own parts.
#pragma once

#include <cstdint>

struct lua_State;

// ---- Sector backdrop (a Background of the space scene)
bool HasBackdrop();
// Creates and shows the backdrop of the sector; false when none was made.
bool CreateBackdrop(int sector, int force);
void BackdropStorm(bool on, bool immediate);
void BackdropFog(float nearDistance, float farDistance, const float colour[3]);
// Releases the textures the backdrops of all sectors share.
void ReleaseSharedBackdropTextures();
// Game.Storm's flag.
bool StormFlag();

// ---- Option models exchanged with the option dialogs as Lua arrays of
// {name = label, value = choice (1-based), [1..n] = choice labels}.
enum class OptionKind { Graphics, Game, Audio, Mouse, Accelerometer };
// Pushes the model as such an array; false (nothing pushed) when there is
// no model.
bool PushOptionModelOfKind(lua_State* L, OptionKind kind);
// Reads the values of the array at index (1-based, minus 1) into the model
// and applies it; false when there is no model.
bool ApplyOptionModelOfKind(lua_State* L, int index, OptionKind kind);

// ---- Mouse-cursor widget
bool HasMouseCursor();
void SetCursorNumber(int number);
// The named texture becomes the image of the widget's own default entry.
void SetCursorTexture(const char* name);
void SetCursorIndexImage(int index, const char* image, float hx, float hy);
void SetCursorIndexColor(int index, float r, float g, float b, float a);
void SetCursorHotspot(float x, float y);
void SetCursorSize(float width, float height);
void SetCursorVisible(bool visible);
// The cursor position in user-interface pixels.
void GetCursorPosition(float* x, float* y);
// Both movement scale values of the cursor widget.
void SetCursorMoveScale(float scale);

// ---- Touch, trackpad and forcepad regions of the input manager
enum class RegionKind { Touch, Trackpad, Forcepad };
struct RegionArguments {
    const char* xEvent;
    const char* yEvent;
    const char* pressEvent;
    bool flags[5];
    int mode;
    float x, y, width, height;
    int order;
};
int CreateInputRegion(RegionKind kind, const RegionArguments& arguments);
void ResizeInputRegion(RegionKind kind, int id, float x, float y, float width, float height);
void DestroyInputRegion(RegionKind kind, int id);
void SetRegionDiscVisibility(int id, int visible);

// ---- Input manager parts of head flight, defaults and controllers
void SetHeadFlyMode(int mode);
int HeadFlyModeEnabled();
void SetHeadFly(int which, const float values[3]);  // 0 sensitivity, 1 dead zone
void GetHeadFly(int which, float values[3]);
void LoadInputDefaults();
void RescanControllers();
// Sets the camera's fixed-world flag and, while it is set, levels the
// fixed-world view from the camera's reference orientation.
void SetFixedWorldView(bool fixedWorld);

// ---- Window-event layer
// The d-pad mode flag (its companion flag is cleared with it).
void SetWindowDpadMode(bool on);
