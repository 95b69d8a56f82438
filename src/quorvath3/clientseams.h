// The client's calls into its neighbours, one function each: the console
// variables and commands, the input manager with its binding files, the
// game-pad pointer, the UI driver and toolkit, the effects database and
// manager, the game-event sender, cameras, cockpit, mouse cursor, HUD and
// radar, screen fade, frame statistics, demo playback and benchmark, sounds,
// add-on definitions and the UI driver's drag and drop. The frame loop and
// start-up call these instead of reaching into each part.
#pragma once

#include <cstdint>

#include "nq/utils/gvector.h"

class EventBaseClient;
class NQGL;
class Object;
struct lua_State;

// The camera record of one frame.
struct ClientCamera {
    GVector eye{0, 0, 0};
    GVector forward{0, 0, 1};
    GVector up{0, 1, 0};
};

// ---- Frame
void SeamRecordBenchmarkFrame();
void SeamPollInput();  // game controllers, then the desired speed
void SeamUpdateShipControls();
void SeamUpdateWeaponFire();
float SeamPlayerRadarRange();
void SeamUpdateAimPoint(float dt);
// Console variable "fov" in degrees; 0 while there is none.
float SeamFieldOfView();
void SeamUpdateCamera(float dt, ClientCamera* camera);
// Screen fade, cockpit, radar view and update, HUD time, element animations.
void SeamAnimateHUD(float dt, const ClientCamera& camera);
// Frame statistics text, graph and the packet-loss indicator.
void SeamFrameStatistics(NQGL* gl);
void SeamUpdateSounds(float dt);
void SeamUpdateLockWarning(float dt);
void SeamStepDemo(uint32_t clockMs);
void SeamEndDemo();
void SeamMoveGamepadPointer(float dt);  // UpdateGamepadPointer
void SeamBeginBenchmarkScene();

// ---- Start-up and shutdown
void SeamRegisterConsoleCommands();
void SeamCreateConsoleVariableTables();
void SeamDestroyConsoleVariableTables();
void SeamRegisterConsoleVariables();
void SeamRegisterBuiltinCommands();
void SeamCreateUIRegistries();
void SeamFreeUIRegistries();
// The effect manager with the shared particle meshes, and the effects seams.
void SeamCreateFXManager();
void SeamDeleteFXManager();
void SeamStartMenuMusic();
void SeamLoadSoundTable();
// The mouse cursor from the small or large cursor set by window size.
void SeamCreateMouseCursor(int windowWidth, int windowHeight);
void SeamDeleteMouseCursor();
void SeamCreateRadar();
void SeamDeleteRadar();
void SeamRegisterLuaTables(lua_State* L);

// ---- Game-pad user-interface pointer (moved by the first controller's left
// stick while an element has the focus; sends synthetic pointer events)
bool GamepadPointerMode();
void UpdateGamepadPointer(float dt);
// Leaves pointer mode (the pointer's button released first).
void LeaveGamepadPointerMode();
// A synthetic button press (9) or release (8) at the pointer when the
// button's state changes.
void SetGamepadPointerButton(bool pressed, uint32_t flags);
void GetGamepadPointerOffset(float* x, float* y);
// Head-mouse mode, for a real pointer event while the pointer is on: a
// move drags the pointer from where its button went down (false, and
// nothing sent, while the button is up); a button event sets that anchor
// and presses or releases the pointer's button.
bool DragHeadMousePointer(float x, float y);
void PressHeadMousePointer(uint32_t buttons, uint32_t flags, float x, float y);

// ---- Input manager and bindings
// Joins the camera's and flight control's hooks (done when the input manager
// is made).
void JoinCameraAndFlight();
void SeamCreateInputManager();
void SeamDestroyInputManager();
bool SeamLoadBindings();
void SeamSaveBindingsAndVariables();

// ---- Drag and drop layer of the UI driver (window events hand it the
// pointer while a drag is in progress; buttons as flags: the first argument
// is not used)
bool SeamDragInProgress();
void SeamDragButton(uint32_t buttons, uint32_t flags, float x, float y);
void SeamDragMove(uint32_t flags, float x, float y);

// ---- User-interface toolkit in the Lua state
// Opens the toolkit and the element classes' bindings; false when there is
// no toolkit yet.
bool SeamOpenToolkit(lua_State* L);
// Destroys every dialog and closes the toolkit.
void SeamCloseToolkit();

// ---- Game objects
// The sender game objects raise their events through (null: none).
void SeamSetEventBaseClient(EventBaseClient* sender);
// Class registry, inventory item classes, the Lua zone type and the
// "generalitem" item definition.
void SeamRegisterObjectClasses();
// Preloads the prototypes of the add-on, then the inventory item definitions.
void SeamPreloadAddOnPrototypes();
void SeamPreloadItemPrototypes();
// Drops the process-wide reference to the player's inventory item.
void SeamReleasePlayerItem();
// Pushes an object as an "OEObject" userdata holding a reference; nil for
// null or while there is no such type.
void SeamPushOEObject(lua_State* L, Object* object);

// ---- Add-on definition store
class ParameterTable;
// Adds (or redefines) the named add-on definition; non-zero when accepted
// (the store's answer), 0 when refused.
uint32_t SeamAddAddonDef(const char* name, ParameterTable& params);
// The parameter's value, null when the definition or key does not exist.
const char* SeamGetAddonParameter(const char* name, const char* key);
