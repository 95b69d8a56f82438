// The client's calls into its neighbours where a step joins several parts or
// first checks that a part exists, one function each: the console commands,
// the input manager with its binding files, the game-pad pointer, the UI
// driver and toolkit, the effects manager, cameras, cockpit, HUD and radar,
// screen fade, frame statistics, demo playback and benchmark, sounds, add-on
// definitions and the UI driver's drag and drop. The frame loop and start-up
// call these; a step that is one call of a part's own function calls that
// part directly.
#pragma once

#include <cstdint>

#include "nq/utils/gvector.h"

class NQGL;
struct lua_State;

// The camera record of one frame.
struct ClientCamera {
    GVector eye{0, 0, 0};
    GVector forward{0, 0, 1};
    GVector up{0, 1, 0};
};

// ---- Frame
void PollInput();  // game controllers, then the desired speed
void UpdateRadarAimPoint(float dt);
// Console variable "fov" in degrees; 0 while there is none.
float FieldOfView();
void UpdateFrameCamera(float dt, ClientCamera* camera);
// Screen fade, cockpit, radar view and update, HUD time, element animations.
void AnimateHUD(float dt, const ClientCamera& camera);
// Frame statistics text, graph and the packet-loss indicator.
void FrameStatistics(NQGL* gl);
void UpdateSounds(float dt);
void UpdateRadarLockWarning(float dt);
void FinishDemoAndBenchmark();

// ---- Start-up and shutdown
void RegisterConsoleCommands();
// The effect manager with the shared particle meshes, and the effects hooks.
void CreateFXManager();
void DeleteFXManager();
void StartMenuMusic();
void LoadSoundTable();
void CreateRadar();
void DeleteRadar();
void RegisterLuaTables(lua_State* L);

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
void CreateInputManager();
void DestroyInputManager();
bool LoadInputBindings();
void SaveBindingsAndVariables();

// ---- Drag and drop layer of the UI driver (window events hand it the
// pointer while a drag is in progress; buttons as flags: the first argument
// is not used)
bool DragInProgress();
void DragButton(uint32_t buttons, uint32_t flags, float x, float y);

// ---- User-interface toolkit in the Lua state
// Opens the toolkit and the element classes' bindings; false when there is
// no toolkit yet.
bool OpenToolkit(lua_State* L);
// Destroys every dialog and closes the toolkit.
void CloseToolkit();

// ---- Game objects
// Class registry, inventory item classes, the Lua zone type and the
// "generalitem" item definition.
void RegisterObjectClasses();
// Preloads the prototypes of the add-on, then the inventory item definitions.
void PreloadAddOnPrototypes();
void PreloadItemPrototypes();
// Drops the process-wide reference to the player's inventory item.
void ReleasePlayerItem();

// ---- Add-on definition store
class ParameterTable;
// Adds (or redefines) the named add-on definition; non-zero when accepted
// (the store's answer), 0 when refused.
uint32_t AddAddonDefinition(const char* name, ParameterTable& params);
// The parameter's value, null when the definition or key does not exist.
const char* GetAddonDefinitionParameter(const char* name, const char* key);
