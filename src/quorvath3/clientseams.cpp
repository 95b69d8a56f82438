#include "quorvath3/clientseams.h"

#include <lua.hpp>

void SeamRecordBenchmarkFrame() {}
void SeamPollInput() {}
void SeamUpdateShipControls() {}
void SeamUpdateWeaponFire() {}
float SeamPlayerRadarRange() { return 0.0f; }
void SeamUpdateAimPoint(float) {}
float SeamFieldOfView() { return 0.0f; }
void SeamUpdateCamera(float, ClientCamera*) {}
void SeamAnimateHUD(float, const ClientCamera&) {}
void SeamMarkRenderPass(NQGL*, int) {}
void SeamDrawSceneOverlays(NQGL*) {}
void SeamDrawCursorAndFade(NQGL*, bool) {}
void SeamFrameStatistics(NQGL*) {}
void SeamUpdateSounds(float) {}
void SeamUpdateLockWarning(float) {}
void SeamStepDemo(uint32_t) {}
void SeamEndDemo() {}
void SeamMoveGamepadPointer(float) {}
void SeamBeginBenchmarkScene() {}

void SeamWriteMachineReport() {}
void SeamRegisterConsoleCommands() {}
void SeamCreateConsoleVariableTables() {}
void SeamDestroyConsoleVariableTables() {}
void SeamRegisterConsoleVariables() {}
void SeamRegisterBuiltinCommands() {}
void SeamAfterMainScript() {}
void SeamCreateUIRegistries() {}
void SeamFreeUIRegistries() {}
void SeamCreateFXManager() {}
void SeamDeleteFXManager() {}
void SeamStartMenuMusic() {}
void SeamLoadSoundTable() {}
bool SeamCreateResourceCaches() { return true; }
void SeamFreeResourceCaches() {}
void SeamCreateMouseCursor(int, int) {}
void SeamDeleteMouseCursor() {}
void SeamCreateRadar() {}
void SeamDeleteRadar() {}
void SeamRegisterLuaTables(lua_State*) {}

void SeamCreateInputManager() {}
void SeamDestroyInputManager() {}
bool SeamLoadBindings() { return false; }
void SeamSaveBindingsAndVariables() {}

void SeamOnChar(int, void*) {}
void SeamOnKey(int, int, uint32_t, void*) {}
void SeamOnMouseMove(uint32_t, void*, float, float, float, float) {}
void SeamOnMouseButton(int, uint32_t, void*, float, float, float, float) {}

bool SeamOpenToolkit(lua_State*) { return false; }
void SeamCloseToolkit() {}

void SeamSetEventBaseClient(EventBaseClient*) {}
void SeamRegisterObjectClasses() {}
void SeamPreloadItemPrototypes() {}
void SeamReleasePlayerItem() {}
void SeamPushOEObject(lua_State* L, Object*) { lua_pushnil(L); }

uint32_t SeamAddAddonDef(const char*, ParameterTable&) { return 0; }
const char* SeamGetAddonParameter(const char*, const char*) { return nullptr; }
