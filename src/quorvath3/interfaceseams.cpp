/*
 * Gives each interface seam a body that does nothing. Queries answer false, 0 or a (0, 0)
 * position, setters are ignored, and the visual-quality level reads as 6. Only head flight keeps
 * state: two file-static records that its setters and getters share, so a value set is read back
 * unchanged.
 */
#include "quorvath3/interfaceseams.h"

// ---- Sector backdrop
bool SeamHasBackdrop() { return false; }
bool SeamCreateBackdrop(int, int) { return false; }
void SeamDestroyBackdrop() {}
void SeamBackdropStorm(bool, bool) {}
void SeamBackdropFog(float, float, const float*) {}
void SeamReleaseBackdropTextures() {}
void SeamShowBackgroundPicture(bool) {}
bool SeamStormFlag() { return false; }
void SeamClearParticlesAndTrails() {}

// ---- Cockpit
void SeamEnableCockpit(bool) {}
bool SeamLoadCockpitModel(const char*, const char*) { return false; }

// ---- Option models
bool SeamPushOptionModel(lua_State*, OptionKind) { return false; }
bool SeamApplyOptionModel(lua_State*, int, OptionKind) { return false; }
void SeamApplyVisualQuality(int) {}
// The level is a fixed answer; SeamApplyVisualQuality does not change it.
int SeamGetVisualQualityLevel() { return 6; }

// ---- Mouse-cursor widget
bool SeamHasMouseCursor() { return false; }
void SeamSetCursorNumber(int) {}
void SeamSetCursorTexture(const char*) {}
void SeamSetCursorIndexImage(int, const char*, float, float) {}
void SeamSetCursorIndexColor(int, float, float, float, float) {}
void SeamSetMouseHotspot(float, float) {}
void SeamSetMouseSize(float, float) {}
void SeamShowMouse(bool) {}
// Both outputs are zeroed, because no cursor is tracked.
void SeamGetMousePosition(float* x, float* y)
{
    *x = 0;
    *y = 0;
}
void SeamSetCursorMoveScale(float) {}

// ---- Regions
int SeamCreateRegion(RegionKind, const RegionArguments&) { return 0; }
void SeamResizeRegion(RegionKind, int, float, float, float, float) {}
void SeamDestroyRegion(RegionKind, int) {}
void SeamSetRegionDiscVisibility(int, int) {}

// ---- Head flight, defaults, controllers
namespace {
// Starts at 0; any mode that is set is returned as it was given.
int g_headFlyMode = 0;
// Row 0 is the sensitivity, starting at 1, 1, 1; row 1 is the dead zone, starting at 0, 0, 0.
float g_headFly[2][3] = {{1, 1, 1}, {0, 0, 0}};
}  // namespace

void SeamEnableHeadFlyMode(int mode) { g_headFlyMode = mode; }
int SeamIsHeadFlyModeEnabled() { return g_headFlyMode; }

void SeamSetHeadFly(int which, const float values[3])
{
    // which != 0 maps every non-zero selector to row 1, so only rows 0 and 1 are ever written.
    for (int i = 0; i < 3; ++i)
        g_headFly[which != 0][i] = values[i];
}

void SeamGetHeadFly(int which, float values[3])
{
    // The read uses the same row choice as the write, so SeamGetHeadFly(5, v) reads the dead zone.
    for (int i = 0; i < 3; ++i)
        values[i] = g_headFly[which != 0][i];
}

void SeamLoadInputDefaults() {}
void SeamRescanJoysticks() {}
void SeamUpdateFixedWorldOrientation() {}
void SeamUpdateGamepadPointer(float) {}
void SeamDrawCaptchaText(const char*, int, int, float) {}

// ---- Window-event layer
uint32_t SeamInputStateFlags() { return 0; }
void SeamSetDpadMode(bool) {}

// ---- Player ship
float SeamPlayerSpeedLimit() { return 0.0f; }
