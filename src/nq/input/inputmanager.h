// The input manager: turns keys, mouse buttons, controller inputs and sensor
// axes into console commands through bindings, and keeps the value of every
// input action for the readers of the frame (flight control, cameras, the
// desired-speed step).
//
// Ownership: one instance, made and deleted by the client engine; the
// process-wide pointer names it while it lives. Actions (InputEvent) and the
// manager's console commands join the console's event list and are deleted
// with the console; a command run after the manager is gone does nothing.
// Bind records belong to the manager; controller bindings live in the
// controller driver's records (ginput.h).
//
// Everything runs on the game thread; nothing locks. The static buffers (code
// name, sensor scratch record, command iterator) are not reentrant.
//
// The manager's parts by file: inputmanager.cpp actions, bindings and action
// values; inputbindings.cpp the bindings file, the settings and controller
// profiles; inputpointer.cpp the per-frame step, mouse look, focus,
// accelerometer, head flight and touch regions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "nq/input/ginput.h"
#include "nq/input/inputcode.h"
#include "nq/kernel/console.h"
#include "nq/nqiface/cmdtarget.h"

class NQEnvelope;

// Action indices: 52 slots, some empty.
enum InputAction : int {
    kActionNone = 0,
    kActionTurnLeft = 1,
    kActionTurnRight = 2,
    kActionTurnUp = 3,
    kActionTurnDown = 4,
    kActionRotateCW = 5,
    kActionRotateCCW = 6,
    kActionAccelerate = 7,
    kActionDecelerate = 8,
    kActionTurbo = 9,
    kActionBrakes = 10,
    kActionShoot1 = 11,
    kActionShoot2 = 12,
    kActionShoot3 = 13,
    kActionCameraToggle = 14,
    kActionViewToggle = 15,
    kActionStrafeLeft = 17,
    kActionStrafeRight = 18,
    kActionStrafeUp = 19,
    kActionStrafeDown = 20,
    kActionLookX = 36,
    kActionLookY = 37,
    kActionDisplayShipPos = 38,
    kActionTurn = 40,
    kActionPitch = 41,
    kActionRoll = 42,
    kActionAccel = 43,
    kActionStrafeLR = 44,
    kActionStrafeUD = 45,
    kActionLookPress = 46,
    kActionAccelTouch = 47,
    kActionHeadFlightTurn = 48,
    kActionHeadFlightPitch = 49,
    kActionHeadFlightRoll = 50,
    kInputActionCount = 52,
};

// Action values: analog -1000..1000, a pressed digital input 1001.
constexpr int kInputPressed = 1001;

// An action: a console event that records the value it is run with.
class InputEvent : public BaseEvent {
public:
    InputEvent(const char* eventName, InputAction index, const char* display);
    ~InputEvent() override;
    // value 1001 on a released action stamps the press time, 0 on a held one
    // the release time; then the state becomes the first argument (decimal,
    // clamped to -1000..1000) or, without arguments, the value.
    void Execute(int value, ConsoleWords words) override;

    InputAction action;
    int state = 0;
    int pressTime = 0;
    int releaseTime = -1;
    char* displayName;  // owned copy, or null
};

// One binding of the bind list.
struct InputBind {
    BaseEvent* press = nullptr;
    BaseEvent* release = nullptr;
    const char* keyName = nullptr;  // the key-name row's name, or null
    InputCode code;
};

// "(none)" for no record, its key name, the character of a keyboard code,
// else InputCodeToName.
const char* GetBindKeyName(const InputBind* bind);

// Console variables the input manager reads (registered by the client).
struct InputConsoleValues {
    int32_t doKeyRamp = 0;
    int32_t flymodeflag = 0;
    int32_t useGamepadInUI = 0;
};
InputConsoleValues& GetInputConsoleValues();

// The client's desired ship speed, 0..1, written by the desired-speed step.
float GetDesiredSpeed();
void SetDesiredSpeed(float speed);

// A screen region that acts as a virtual stick and button. Lists are kept
// sorted by order; a new region goes before the first of greater order.
struct TouchRegion {
    BaseEvent* xEvent = nullptr;
    BaseEvent* yEvent = nullptr;
    BaseEvent* press = nullptr;
    BaseEvent* release = nullptr;  // the press command's release twin
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int order = 0;
    int touchId = -1;  // the touch's button bits while held, else -1
    int id = 0;
    int pressed = 0;
    uint8_t curve = 0;  // 1 cubic, 2 unit disc, 3 cubic disc, 4 envelope
    uint8_t raw = 0;    // not 0: no smoothing
    float offsetX = 0, offsetY = 0;  // stick position, -1 at x0/y0, +1 at x1/y1
    float lastX = 0, lastY = 0;
    float pointerX = 0, pointerY = 0;
    float smoothX = 0, smoothY = 0;
    // Bits 0-1 set on press; 2/3 x/y relative; 4/5 invert x/y; 6 kept without
    // effect; 7 disc visible (only with both axis events).
    uint8_t flags = 0;
};

enum class RegionList { Touch, Trackpad, Forcepad };

// One entry of an option list handed to the scripts: a label, its choice
// labels and the current choice (0-based).
struct InputOption {
    const char* name;
    std::vector<const char*> choices;
    int value;
};

// What a region is made of; the rectangle is x0, y0 to x1, y1.
struct RegionSetup {
    const char* xCommand = nullptr;
    const char* yCommand = nullptr;
    const char* pressCommand = nullptr;
    bool invertX = false, invertY = false, relativeX = false, relativeY = false, flag6 = false;
    int value = 0;  // low byte the curve, next byte the raw flag
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int order = 0;
};

class InputManager : public CmdTarget {
public:
    InputManager();
    ~InputManager() override;

    // Takes the input clock, publishes the instance, sets the defaults,
    // registers the console commands and creates the actions.
    void Init();

    // Binds code to the console event named command; an empty command
    // unbinds, a null command logs the current binding. Returns 1 (0 for a
    // controller code naming no controller or no usable input).
    int Bind(InputCode code, const char* command);
    // Runs the code's press event (value not 0) or release event (value 0);
    // true when an event ran.
    bool ExecuteBinding(InputCode code, int value);
    // 0 for an empty slot; one-shot actions reset on reading; with
    // "doKeyRamp" a held digital action ramps 2..1000 over 500 ms.
    int GetActionValue(int index);
    InputEvent* GetAction(int index);
    // The bind-list record of a code; for ACCELX-Z a scratch record of the
    // sensor slot (valid until the next call).
    InputBind* GetBindForInputCode(InputCode code);
    // First call with a command name, then with null: every bind-list record
    // and controller button and hat direction bound to it.
    struct BindLookup {
        const char* keyName;
        InputCode code;
    };
    bool FindNextBindForCommand(const char* command, BindLookup* out);
    void UnbindCommand(const char* command);
    void ClearAllBinds();

    // While set, a binding to an unknown command is kept as text for saving.
    void SetLoadingBindings(bool loading) { loadingBindings = loading; }
    struct PendingBind {
        std::string command;
        InputCode code;
    };
    const std::vector<PendingBind>& GetPendingBinds() const { return pendingBinds; }
    void ClearPendingBinds() { pendingBinds.clear(); }
    const std::vector<std::unique_ptr<InputBind>>& GetBinds() const { return binds; }
    // The axis slots MOUSEX, MOUSEY, ACCELX, ACCELY, ACCELZ.
    enum AxisSlot { kSlotMouseX, kSlotMouseY, kSlotAccelX, kSlotAccelY, kSlotAccelZ, kAxisSlotCount };
    BaseEvent* GetAxisSlot(int slot) const { return axisSlots[slot]; }

    // ---- bindings file, settings and controller profiles (inputbindings.cpp)
    // Runs file (default "wgaf.cfg", else "dat/wgaf.cfg.master") through the
    // console, then reads the controller profiles and input settings of
    // "config.ini". Returns the console's result (0: the script could not
    // run; the back-quote and Escape keys then get emergency bindings).
    int LoadBindings(const char* file = nullptr);
    // Clears every binding and takes the defaults of "dat/wgaf.cfg.master"
    // and "dat/joyprofiles.ini". Saves nothing.
    int LoadDefaults();
    // Writes the aliases (file made anew), the profiles and settings to
    // "config.ini", then appends the bind lines. 0 when the file cannot be
    // opened for appending.
    int SaveBindings(const char* file = nullptr);
    void ReadControllerProfiles(const char* file);
    void WriteControllerProfiles(const char* file);
    // Restarts the driver around a profile save and read; the change in the
    // controller count (0 without a driver).
    int RescanJoysticks();

    // ---- per frame, pointer, sensors and regions (inputpointer.cpp)
    // Per frame: device changes, the input clock, mouse axes, touch regions
    // and the controllers (the last three only while input is enabled).
    void PollJoysticks();
    void SetMouseLookMode(bool on);
    bool GetMouseLookMode() const { return mouseLook != 0; }
    // Mouse options: "X Axis", "Y Axis" (normal, inverted). Accelerometer
    // options: "X Axis", "Y Axis", "Z Axis" and "Default Orientation" (the
    // centre-angle choice). The setters take choices in list order; a choice
    // out of its range leaves that option alone.
    std::vector<InputOption> GetMouseOptions() const;
    void SetMouseOptions(const std::vector<int>& values);
    std::vector<InputOption> GetAccelerometerOptions() const;
    void SetAccelerometerOptions(const std::vector<int>& values);
    void SetAccelerometerEnabled(bool on);
    void SetHeadMouseLookMode(int) {}
    void EnableHeadFlyMode(bool on);
    bool IsHeadFlyModeEnabled() const { return headFlight[kHeadPitch] != nullptr; }
    void SetHeadFlySensitivity(float x, float y, float z);
    void GetHeadFlySensitivity(float out[3]) const;
    void SetHeadFlyDeadzone(float x, float y, float z);
    void GetHeadFlyDeadzone(float out[3]) const;
    void SetHeadFlightSuspended(bool on);
    bool HasActiveTouches() const { return touchMode && touchReleaseCount != 0; }
    static bool HasForcepad() { return false; }

    // Regions: the id, shared by the three lists. Operations on an id no
    // region has do nothing.
    int CreateRegion(RegionList list, const RegionSetup& setup);
    void ChangeRegionSize(RegionList list, int id, float x0, float y0, float x1, float y1);
    void DestroyRegion(RegionList list, int id);
    // id -1: every touch region, and the default for new ones.
    void ChangeTouchRegionDiscVisibility(int id, bool visible);
    const std::vector<TouchRegion>& GetRegions(RegionList list) const { return regions[static_cast<int>(list)]; }
    // Touch point i (0 the mouse pointer, 1-9 touches).
    float TouchPointX(int i) const { return touchPoints[i][0]; }
    float TouchPointY(int i) const { return touchPoints[i][1]; }

    // CmdTarget.
    void OnCommand(uint64_t id, int code, CmdArg a, CmdArg b) override;
    int OnChar(int ch, int extra) override;
    int OnKey(int key, int down, uint32_t mods) override;
    int OnMouseMove(uint32_t flags, float x, float y) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    CmdTarget* SetFocus() override;
    void OnFocusLost() override;

    uint8_t playerMoved = 0;
    uint8_t inputEnabled = 0;
    uint8_t accelerometerEnabled = 0;
    uint8_t touchMode = 0;

    // Mouse and sensor settings (read from the settings file by the loader).
    uint32_t invertFlags = 0;
    float mouseSensitivity = 3.0f;
    float accelSensitivity = 1.0f;
    int centerAngleIndex = 2;
    float customCenterAngle = -0.7853975f;
    int headMouseLookMode = 0;
    uint8_t headFlightSuspended = 0;

private:
    int BindControllerInput(InputCode code, const char* command);
    int BindAxisSlot(int slot, const char* command);
    void BindControllerPair(BaseEvent*& press, BaseEvent*& release, const char* command, InputCode code);
    void BindListRecord(InputCode code, const char* command);
    void RemoveBind(InputCode code);
    InputBind* FindBind(InputCode code);
    void AddPending(const char* command, InputCode code);
    void CreateActions();
    void RegisterCommands();
    void ClearLookState();
    void FeedMouseAxes(float dt);
    void FeedTouchRegions(float dt);
    void PollControllers();
    void PollControllersForInterface(GInput* driver);
    void CheckDeviceChanges(GInput* driver);
    void ReadControllerProfile(ControllerRecord* record, int index, const char* file);
    void WriteControllerProfile(ControllerRecord* record, const char* section, const char* file);
    void BindGamepadDefaults();
    void ReadInputSettings(const char* file);
    void WriteInputSettings(const char* file);
    void WriteBindLines(FILE* out);
    void PressRegion(TouchRegion& region, int touchBits, bool newPress, int value, float x, float y);
    void ReleaseRegion(TouchRegion& region, bool clearId);
    void ComputeTouchAxes(TouchRegion& region, float dt, float* x, float* y);
    TouchRegion* FindRegion(RegionList list, int id);
    void TouchButton(uint32_t buttons, float x, float y);
    void TouchMove(uint32_t buttons, float dx, float dy);
    void LoadTouchEnvelope();

    InputEvent* actions[kInputActionCount] = {};
    std::vector<std::unique_ptr<InputBind>> binds;
    char* noArguments[1] = {nullptr};
    std::vector<PendingBind> pendingBinds;
    bool loadingBindings = false;
    BaseEvent* axisSlots[kAxisSlotCount] = {};
    BaseEvent* noneEvent = nullptr;
    bool noneLooked = false;

    // Mouse look: accumulated deltas and smoothed values.
    float mouseDX = 0, mouseDY = 0;
    float smoothX = 0, smoothY = 0;
    bool mouseAxesActive = false;
    int mouseLook = 0;
    ControllerState firstControllerState = {};

    // Head flight: the three events while head-fly mode is on.
    enum { kHeadPitch, kHeadTurn, kHeadRoll };
    BaseEvent* headFlight[3] = {};
    float headFlySensitivity[3] = {1, 1, 1};
    float headFlyDeadzone[3] = {0, 0, 0};

    int touchReleaseCount = 0;
    float touchPoints[10][2] = {};
    int defaultDiscVisible = 0;
    std::vector<TouchRegion> regions[3];
};

// The touch-region sensitivity envelope read at Init, or null.
NQEnvelope* GetTouchEnvelope();
void ReleaseTouchEnvelope();

// The live instance, or null.
InputManager* GetInputManager();
// The input clock: engine milliseconds, taken by Init and each frame.
uint32_t GetInputClock();
void SetInputClock(uint32_t ms);

// The bound-key listing of "bind" and "print 3".
void ListInputBinds(InputManager* manager);

// What the input manager asks of the client game layer. Null members mean
// "not there yet": the callers then do nothing.
struct InputClientHooks {
    // The controlled ship exists and reports itself active.
    bool (*PlayerShipActive)() = nullptr;
    void (*ToggleCameraView)() = nullptr;
    // The camera's ship-controls-suspended flag.
    bool (*ShipControlsSuspended)() = nullptr;
    // The game clock's last frame time in seconds.
    float (*FrameSeconds)() = nullptr;
    // FireEvent of the client engine.
    void (*FireEvent)(const char* name) = nullptr;
    // The scripts' call-outs: focus lost, a region pressed or released at
    // (u, v), fractions of its rectangle.
    void (*OnLoseFocus)() = nullptr;
    void (*OnTouchPress)(int id, float u, float v) = nullptr;
    void (*OnTouchRelease)(int id, float u, float v) = nullptr;
    // The window layer's gamepad pointer: its mode flag, the chord tracker
    // (non-zero when a chord binding ran) and the key handler.
    bool (*GamepadPointerMode)() = nullptr;
    int (*TrackGamepadChords)(int key, int down) = nullptr;
    int (*HandleKeyInput)(int key, int down, uint32_t flags) = nullptr;
    // The object on the line of sight through the normalised screen point;
    // false when none.
    bool (*ObjectAtScreenPos)(float x, float y, int* node, int* object) = nullptr;
};
InputClientHooks& GetInputClientHooks();

// Per frame, after the input step: camera toggles and the desired speed.
void UpdateDesiredSpeedFromInput();
// Game.SetInputMode: on takes the keyboard focus; off, while the manager
// holds it, clears the focus and capture holders and runs OnFocusLost.
void SetInputMode(bool on);
