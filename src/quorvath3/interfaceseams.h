// What the scripts' interface tables (nqinterface, nqsound, OVR ...) need of
// other client parts, one function each: the touch, trackpad and forcepad
// regions, head flight, input defaults, the controller rescan, the mouse and
// accelerometer option lists and the gamepad pointer call the input manager
// and the pointer; the backdrop, the storm flag, the cockpit, the mouse
// cursor, the option models, the visual-quality level and the captcha
// picture call the client's own parts.
#pragma once

#include <cstdint>

struct lua_State;

// ---- Sector backdrop (a Background of the space scene)
bool SeamHasBackdrop();
// Creates and shows the backdrop of the sector; false when none was made.
bool SeamCreateBackdrop(int sector, int force);
void SeamDestroyBackdrop();
void SeamBackdropStorm(bool on, bool immediate);
void SeamBackdropFog(float nearDistance, float farDistance, const float colour[3]);
// Releases the textures the backdrops of all sectors share.
void SeamReleaseBackdropTextures();
// Shows (created on first use, sized to cover the screen keeping its
// aspect) or removes the 2D background picture drawn instead of the scene.
void SeamShowBackgroundPicture(bool show);
// Game.Storm's flag.
bool SeamStormFlag();

// ---- Cockpit
void SeamEnableCockpit(bool on);
bool SeamLoadCockpitModel(const char* file, const char* name);

// ---- Option models exchanged with the option dialogs as Lua arrays of
// {name = label, value = choice (1-based), [1..n] = choice labels}.
enum class OptionKind { Graphics, Game, Audio, Mouse, Accelerometer };
// Pushes the model as such an array; false (nothing pushed) when there is
// no model.
bool SeamPushOptionModel(lua_State* L, OptionKind kind);
// Reads the values of the array at index (1-based, minus 1) into the model
// and applies it; false when there is no model.
bool SeamApplyOptionModel(lua_State* L, int index, OptionKind kind);
void SeamApplyVisualQuality(int level);
int SeamGetVisualQualityLevel();

// ---- Mouse-cursor widget
bool SeamHasMouseCursor();
void SeamSetCursorNumber(int number);
// The named texture becomes the image of the widget's own default entry.
void SeamSetCursorTexture(const char* name);
void SeamSetCursorIndexImage(int index, const char* image, float hx, float hy);
void SeamSetCursorIndexColor(int index, float r, float g, float b, float a);
void SeamSetMouseHotspot(float x, float y);
void SeamSetMouseSize(float width, float height);
void SeamShowMouse(bool visible);
// The cursor position in user-interface pixels.
void SeamGetMousePosition(float* x, float* y);
// Both movement scale values of the cursor widget.
void SeamSetCursorMoveScale(float scale);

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
int SeamCreateRegion(RegionKind kind, const RegionArguments& arguments);
void SeamResizeRegion(RegionKind kind, int id, float x, float y, float width, float height);
void SeamDestroyRegion(RegionKind kind, int id);
void SeamSetRegionDiscVisibility(int id, int visible);

// ---- Input manager parts of head flight, defaults and controllers
void SeamEnableHeadFlyMode(int mode);
int SeamIsHeadFlyModeEnabled();
void SeamSetHeadFly(int which, const float values[3]);  // 0 sensitivity, 1 dead zone
void SeamGetHeadFly(int which, float values[3]);
void SeamLoadInputDefaults();
void SeamRescanJoysticks();
// Sets the camera's fixed-world flag and, while it is set, levels the
// fixed-world view from the camera's reference orientation.
void SeamUpdateFixedWorldOrientation(bool fixedWorld);
void SeamUpdateGamepadPointer(float dt);
// Makes the renderer texture "_captchaImg" (width x height) and draws into
// it an opaque black rectangle with the code centred in the default font.
void SeamDrawCaptchaText(const char* code, int width, int height, float size);

// ---- Window-event layer
// The modifier and mouse-button flags of the last input event.
uint32_t SeamInputStateFlags();
// The d-pad mode flag (its companion flag is cleared with it).
void SeamSetDpadMode(bool on);

// ---- Player ship
// The controlled ship's speed limit (the value it reports for key 19); 0
// when there is no ship.
float SeamPlayerSpeedLimit();
