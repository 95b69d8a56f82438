#include "quorvath3/clientcalls.h"

#include <algorithm>
#include <cstdlib>

#include <lua.hpp>

#include "iup/iup.h"
#include "iup/iuplua5/iupbindings.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/qd.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxhooks.h"
#include "nq/fx/fxshaped.h"
#include "nq/fx/fxtrail.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/clock.h"
#include "nq/nqiface/gmouse.h"
#include "nq/nqiface/nqifaceclient.h"
#include "nq/supervisor/sound3dobject.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/addonhooks.h"
#include "quorvath2/common/addonitem.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/common/inventoryitems.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/commonlua/luainput.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/beamfence.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/weaponclasses.h"
#include "quorvath2/oeobjects/worldobjects.h"
#include "quorvath2/oeobjects/zone.h"
#include "quorvath3/benchmark.h"
#include "quorvath3/cinematics.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/cockpit.h"
#include "quorvath3/demo.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clientstate.h"
#include "quorvath3/flightcontrol.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/framestats.h"
#include "quorvath3/gameframe.h"
#include "quorvath3/gamerules.h"
#include "quorvath3/immediatedraw.h"
#include "quorvath3/luainterface.h"
#include "quorvath3/luatables.h"
#include "quorvath3/mousecursor.h"
#include "quorvath3/screenfade.h"
#include "quorvath3/windowevents.h"
#include "quorvath3/turretseat.h"
#include "quorvath3/playercamera.h"
#include "quorvath3/radar.h"
#include "quorvath3/radarelement.h"
#include "quorvath3/radarlua.h"
#include "quorvath3/luastate.h"

namespace {

float FrameSeconds()
{
    GameClock* clock = GetCurrentGameClock();
    return clock ? clock->deltaSeconds : 0.0f;
}

EventBaseClient* EventSender()
{
    return GetClientEngine();
}

void InstallHooks()
{
    ClientConsoleHooks& console = GetClientConsoleHooks();
    console.LuaState = GetClientLuaState;
    console.FireEvent = FireEvent;
    console.EventSender = EventSender;
    InputClientHooks& input = GetInputClientHooks();
    input.FrameSeconds = FrameSeconds;
    input.FireEvent = FireEvent;
    input.OnLoseFocus = [] { LuaInputManagerOnLoseFocus(GetClientLuaState()); };
    input.OnTouchPress = LuaOnTouchPress;
    input.OnTouchRelease = LuaOnTouchRelease;
    input.GamepadPointerMode = GamepadPointerMode;
    InstallWindowEventHooks();
    JoinCameraAndFlight();
}

}  // namespace

// ---- Frame
void PollInput()
{
    if (InputManager* im = GetInputManager())
        im->PollJoysticks();
    UpdateDesiredSpeedFromInput();
}

void UpdateRadarAimPoint(float dt)
{
    if (Radar* radar = GetRadar())
        radar->UpdateAimPoint(dt);
}
float FieldOfView() { return GetCameraView().fov; }

void UpdateFrameCamera(float dt, ClientCamera* camera)
{
    CameraView& view = GetCameraView();
    view.fov = GetClientVariableStorage().fov;
    view.shake = {0, 0, 0};
    UpdateCamera(&view, dt);
    camera->eye = view.eye + view.shake;
    camera->forward = Row(view.orientation, 2);
    camera->up = Row(view.orientation, 1);
}

void AnimateHUD(float dt, const ClientCamera& camera)
{
    ScreenFadeAdvance(dt);
    if (IsCockpitActive())
        UpdateCockpitModel(GetCameraObject());
    Radar* radar = GetRadar();
    if (!radar)
        return;
    radar->SetView(camera.eye, GetCameraView().orientation);
    radar->destinationArrowTime += dt;
    radar->Update(dt);
}
void FrameStatistics(NQGL* gl) { DrawFrameStatistics(gl, FrameSeconds()); }
void UpdateSounds(float dt)
{
    // Positional sounds marked so stay silent while a station menu holds
    // them.
    SetSoundInStation(GetSoundHold());
    NQ3DSoundObject::UpdateAll(dt);
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->ReapSounds();
}
void UpdateRadarLockWarning(float dt)
{
    if (Radar* radar = GetRadar())
        radar->UpdateLockWarning(dt);
}

// The end of the frame loop: the demo ends without its event, and the
// benchmark's logs and frame tables are written to disk.
void FinishDemoAndBenchmark()
{
    if (IsDemoPlaying())
        EndDemo(true);
    FlushBenchmarkFiles();
}

// ---- Game-pad user-interface pointer
//
// While a user-interface element has the focus, the first controller's left
// stick moves a pointer that sends synthetic mouse events (flag 0x10000000)
// to the window layer at the screen centre plus an offset:
//
//   off --stick beyond 100--> on (offset 0, axes' events told 0)
//   on  --input manager takes the focus, or LeaveGamepadPointerMode--> off
namespace {

constexpr uint32_t kSyntheticPointer = 0x10000000;

struct GamepadPointer {
    bool mode = false;
    bool buttonHeld = false;
    bool setUp = false;
    float centreX = 0, centreY = 0;
    float offsetX = 0, offsetY = 0;
    float anchorX = 0, anchorY = 0;  // head-mouse mode: where the button went down
};
GamepadPointer g_pointer;

bool InputManagerHasFocus()
{
    InputManager* im = GetInputManager();
    return im && CmdTarget::focus == im;
}

// The first controller, unless it is the kind the pointer leaves alone (three
// axes, four buttons and no slider: a motion sensor rather than a pad).
ControllerRecord* PointerController()
{
    GInput* driver = GetGInput();
    ControllerRecord* r = driver ? driver->GetJoystick(0) : nullptr;
    if (!r || (r->axisCount == 3 && r->buttonCount == 4 && r->sliderCount == 0))
        return nullptr;
    return r;
}

void SendPointerMove(uint32_t flags)
{
    float x = g_pointer.centreX + g_pointer.offsetX, y = g_pointer.centreY + g_pointer.offsetY;
    OnWindowMouseMove(flags, GetClientEngine(), x, y, x, y);
}

}  // namespace

void SetGamepadPointerButton(bool pressed, uint32_t flags)
{
    if (pressed == g_pointer.buttonHeld)
        return;
    g_pointer.buttonHeld = pressed;
    float x = g_pointer.centreX + g_pointer.offsetX, y = g_pointer.centreY + g_pointer.offsetY;
    OnWindowMouseButton(pressed ? 9 : 8, flags | kSyntheticPointer, GetClientEngine(), x, y, x, y);
}

namespace {

void PlaceCursorAtCentre()
{
    if (GMouse* cursor = GetMouseCursor())
        cursor->SetMousePosition(g_pointer.centreX, g_pointer.centreY);
}

void EnterGamepadPointerMode(ControllerRecord* pad)
{
    if (!g_pointer.setUp) {
        g_pointer.centreX = GetUIScreenWidth() / 2;
        g_pointer.centreY = GetUIScreenHeight() / 2;
        if (HeadMouseMode.load())
            PlaceCursorAtCentre();
        g_pointer.setUp = true;
    }
    g_pointer.mode = true;
    g_pointer.offsetX = g_pointer.offsetY = 0;
    HeadMouseOffset[0] = HeadMouseOffset[1] = 0;
    SendPointerMove(kSyntheticPointer);
    static char* noArguments[1] = {nullptr};
    for (int i = 0; i < std::min(pad->axisCount, kMaxControllerAxes); ++i)
        if (pad->axes[i] && pad->axes[i]->event)
            pad->axes[i]->event->Execute(0, noArguments);
}

}  // namespace

void LeaveGamepadPointerMode()
{
    SetGamepadPointerButton(false, 0);
    g_pointer.mode = false;
    SetCursorMouseDriven(true);
    g_pointer.setUp = false;
}

namespace {

// The stick's reading along one axis kind, negated unless inverted.
float StickValue(ControllerRecord* pad, int kind)
{
    GIAxisInfo* axis = FindControllerAxis(pad, kind);
    if (!axis)
        return 0;
    float v = static_cast<float>(axis->value);
    return axis->invert ? v : -v;
}

void MovePointer(ControllerRecord* pad, float dt)
{
    InputManager* im = GetInputManager();
    float scale = (im ? im->mouseSensitivity : 3.0f) * 2 / 6;
    float halfWidth = GetUIScreenWidth() / 2, halfHeight = GetUIScreenHeight() / 2;
    g_pointer.offsetX = std::clamp(g_pointer.offsetX + StickValue(pad, 0) * dt / -2.5f * scale, -halfWidth, halfWidth);
    g_pointer.offsetY = std::clamp(g_pointer.offsetY + StickValue(pad, 1) * dt / -2.5f * scale, -halfHeight, halfHeight);
    SendPointerMove(g_pointer.buttonHeld ? kSyntheticPointer | 9 : kSyntheticPointer);
}

}  // namespace

bool GamepadPointerMode() { return g_pointer.mode; }

bool DragHeadMousePointer(float x, float y)
{
    if (!g_pointer.buttonHeld)
        return false;
    g_pointer.offsetX = x - g_pointer.anchorX;
    g_pointer.offsetY = y - g_pointer.anchorY;
    SendPointerMove(kSyntheticPointer | kHeadTrackedPointerEvent | 9);
    PlaceCursorAtCentre();
    return true;
}

void PressHeadMousePointer(uint32_t buttons, uint32_t flags, float x, float y)
{
    g_pointer.anchorX = x;
    g_pointer.anchorY = y;
    g_pointer.offsetX = g_pointer.offsetY = 0;
    SetGamepadPointerButton((buttons & 1) != 0, flags);
}

void UpdateGamepadPointer(float dt)
{
    if (g_pointer.mode) {
        if (InputManagerHasFocus()) {
            LeaveGamepadPointerMode();
            return;
        }
        if (ControllerRecord* pad = PointerController())
            MovePointer(pad, dt);
        return;
    }
    if (!GetGInput() || InputManagerHasFocus() || GetInputConsoleValues().useGamepadInUI == 0)
        return;
    ControllerRecord* pad = PointerController();
    if (!pad)
        return;
    GIAxisInfo* x = FindControllerAxis(pad, 0);
    GIAxisInfo* y = FindControllerAxis(pad, 1);
    if ((x && std::labs(x->value) > 100) || (y && std::labs(y->value) > 100))
        EnterGamepadPointerMode(pad);
}

void GetGamepadPointerOffset(float* x, float* y)
{
    *x = g_pointer.offsetX;
    *y = g_pointer.offsetY;
}

// ---- Start-up and shutdown
void RegisterConsoleCommands()
{
    RegisterClientCommands();
    RegisterRadarCommands();
}

void CreateFXManager()
{
    SetFXManager(new FXManager);
    FXInitSharedMeshes();
    InstallFXHooks();
}

void DeleteFXManager()
{
    // Trail lines draw with the manager's materials: they go first.
    NQTrailLine::DeleteAll();
    UninstallFXHooks();
    FXManager* manager = GetFXManager();
    SetFXManager(nullptr);
    delete manager;
    FXFreeSharedMeshes();
}

void StartMenuMusic()
{
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->LoadPlaylist("music/menu.ogg", false, true, 0, 1.0f);
}

void LoadSoundTable()
{
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->LoadSoundDefinitions("dat/sndtable.dat");
}

namespace {

// What the radar asks of the client; the game-rule questions go to the
// scripts' rule queries.
void InstallRadarHooks()
{
    RadarHooks& hooks = GetRadarHooks();
    hooks.NowMs = [] {
        GameClock* clock = GetCurrentGameClock();
        return clock ? clock->GetTime() : 0;
    };
    hooks.FogOn = [] {
        NQSupervisor* sv = CurrentSupervisor();
        return sv && sv->m_fogOn != 0;
    };
    hooks.PlayerShip = GetControlledShipObject;
    hooks.IsInMyGroup = [](uint32_t node) { return GetClientCallouts().isInMyGroup(node) != 0; };
    hooks.IsCharInMyGroup = LuaIsCharInMyGroup;
    hooks.IsCharTeammate = LuaIsCharTeammate;
    hooks.GetFriendlyStatus = [](uint32_t node) { return LuaGetFriendlyStatus(node, nullptr, nullptr); };
    hooks.PlayerCharId = GetPlayerCharId;
    hooks.FriendlyFire = [] { return GetClientLayerVariables().sFriendlyFire != 0; };
    hooks.ForwardAimOffset = [] { return GetClientVariableStorage().rForwardAimOffset; };
    hooks.FireEvent = FireEvent;
    // The turret fires at, and the chase camera looks at, the current
    // target; read without validating (the frame's update does that).
    SetTurretTargetSource([]() -> Object* {
        Radar* radar = GetRadar();
        return radar ? radar->GetSelectedObjectUnchecked() : nullptr;
    });
    GetCameraHooks().TargetPosition = [](GVector* relative) {
        Radar* radar = GetRadar();
        Object* target = radar ? radar->GetSelectedObjectUnchecked() : nullptr;
        Object* ship = GetControlledShipObject();
        if (!target || !ship)
            return false;
        *relative = target->position - ship->position;
        return true;
    };
}

}  // namespace

void CreateRadar()
{
    InstallRadarHooks();
    new Radar;
}

void DeleteRadar() { delete GetRadar(); }

void RegisterLuaTables(lua_State* L)
{
    RegisterClientConsoleLuaFunctions(L);
    RegisterInputLuaFunctions(L);
    RegisterFlightLuaFunctions(L);
    RegisterTestDriverLuaFunctions(L);
    RegisterCameraLuaFunctions(L);
    RegisterCinematicLuaFunctions(L);
    RegisterRadarLuaFunctions(L);
}

// The camera and flight control see each other through their hooks: the
// camera follows the controlled ship, resets the steering when it enters a
// ship view and takes its attached view (mode 6) from the turret seat;
// flight control reads the camera's cinematic, free camera, fixed-world and
// view state and its steering accumulators; the input manager's frame step
// toggles the view and sees the free camera.
void JoinCameraAndFlight()
{
    CameraHooks& camera = GetCameraHooks();
    camera.ControlledShip = GetControlledShipObject;
    camera.ResetSteeringIntegrals = ResetSteeringIntegrals;
    camera.EnterTurretView = EnterTurretCamera;
    camera.UpdateTurretView = UpdateTurretCamera;
    camera.ScreenFadeStart = ScreenFadeStart;
    camera.ScreenFadeStop = ScreenFadeStop;
    FlightViewLink& view = GetFlightViewLink();
    view.CinematicRunning = [] { return CurrentCinematic() != nullptr; };
    view.ControlsSuspended = [] { return GetCameraState().controlsSuspended; };
    view.FixedWorld = [] { return GetCameraState().fixedWorld; };
    view.ViewAxes = [](GVector* forward, GVector* up) {
        const Matrix3& m = GetCameraState().viewOrientation;
        *forward = Row(m, 2);
        *up = Row(m, 1);
    };
    view.lookX = &GetCameraState().steerX;
    view.lookY = &GetCameraState().steerY;
    // The input manager's per-frame step switches the view and holds the
    // desired speed while the controlled ship is alive.
    InputClientHooks& input = GetInputClientHooks();
    input.PlayerShipActive = [] {
        Object* ship = GetControlledShipObject();
        return ship && ship->IsValid();
    };
    input.ToggleCameraView = ToggleCameraView;
    input.ShipControlsSuspended = [] { return GetCameraState().controlsSuspended; };
}

// ---- Input manager and bindings
void CreateInputManager()
{
    InstallHooks();
    auto* im = new InputManager;
    im->Init();
}

void DestroyInputManager()
{
    delete GetInputManager();
}

bool LoadInputBindings()
{
    InputManager* im = GetInputManager();
    return im && im->LoadBindings(nullptr) != 0;
}

// The bind lines go first (the file is made anew), the "set" lines after.
void SaveBindingsAndVariables()
{
    if (InputManager* im = GetInputManager())
        im->SaveBindings("wgaf.cfg");
    SaveClientVariables("wgaf.cfg");
}

// ---- Drag and drop layer of the UI driver
bool DragInProgress() { return qdDragActive() != 0; }
void DragButton(uint32_t, uint32_t flags, float x, float y)
{
    qdDragMouseButton(GetClientLuaState(), 0, flags, x, y);
}

// ---- User-interface toolkit
namespace {

// A modal dialog that hides ends the nested frame loop of its popup.
void EndNestedLoop() { gNestedExitFlag.store(1); }

// The game's element classes, registered before their Lua libraries open.
void RegisterElementClasses()
{
    IupRadarOpen();
    IupNavmapOpen();
    IupTreeOpen();
    IupProgressbarOpen();
    IupModelviewOpen();
    IupJoystickOpen();
    IupMatrixOpen();
    IupSboxOpen();
    IupCboxOpen();
    IupTabsOpen();
}

}  // namespace

bool OpenToolkit(lua_State* L)
{
    IupOpen();
    qdSetModalLoop(RunModalLoop, EndNestedLoop);
    // Elements that draw immediately (the joystick calibrator) start from
    // an opaque white; this also links the client's immediate drawing in
    // place of the driver's draw-nothing defaults.
    SetImmediateColor(1, 1, 1, 1);
    RegisterElementClasses();
    iuplua_open(L);
    iupkey_open(L);
    iupimageiolua_open(L);
    qdfont_open(L);
    iuplua_opengamelibraries(L);
    return true;
}

void CloseToolkit()
{
    while (Ihandle* dialog = iupDlgListFirst())
        IupDestroy(dialog);
    IupClose();
}

// ---- Game objects
// Inventory item classes by name and class number. Flags are plain items.
struct ItemClass {
    const char* name;
    ItemCreator creator;
    int32_t number;
};
const ItemClass kItemClasses[] = {
    {"ship", CreateShipItem, 1},
    {"addon", CreateAddonItem, 2},
    {"flag", CreateGenericInventoryItem, 3},
    {"storage", CreateStorageItem, 4},
    {"mission", CreateMissionItem, 5},
    {"generalitem", CreateGeneralItem, 0},
};

// The console switches the weapons and the engine read.
int AutoAimSetting() { return GetClientVariableStorage().autoaim; }
int FlightModeSetting() { return GetInputConsoleValues().flymodeflag; }

// The trigger beam's fence: a fence without a second anchor.
Object* MakeTriggerBeamFence(const char* name, const GVector& position, const GVector& secondPoint, Object* anchorA)
{
    return MakeBeamFence(name, position, secondPoint, anchorA, nullptr);
}

void RegisterObjectClasses()
{
    // Keeps the standard object, weapon, world object and ship classes in
    // the program.
    StdShipRegistered();
    WeaponClassesRegistered();
    WorldObjectClassesRegistered();
    if (gObjectManager) {
        gObjectManager->SetClassDefs(&GetDynamicClassMGR());
        RegisterGenericZoneCreator();
    }
    InventoryItemDefManager* items = InventoryItemDefManager::Get();
    if (!items)
        return;
    AddOnHooks consoleSwitches{};
    consoleSwitches.autoAim = AutoAimSetting;
    consoleSwitches.flightMode = FlightModeSetting;
    consoleSwitches.makeBeamFence = MakeTriggerBeamFence;
    SetAddOnHooks(&consoleSwitches);
    for (const ItemClass& c : kItemClasses)
        items->RegisterItemClass(c.name, c.creator, c.number);
    // The Lua zone object type comes with its part.
    DefinitionInfo general{"generalitem", "generalitem", "0"};
    ParameterTable none;
    items->AddDef(general, none, static_cast<int32_t>(InventoryItemDefManager::kGeneralItemId));
}

void PreloadAddOnPrototypes()
{
    if (AddOnDefManager* addons = AddOnDefManager::Get())
        addons->PreloadPrototypes();
}

void PreloadItemPrototypes()
{
    if (InventoryItemDefManager* items = InventoryItemDefManager::Get())
        items->PreloadPrototypes();
}
// The turret seat and the controlled ship let go of their objects before the
// object engine is cleared.
void ReleasePlayerItem()
{
    ReleaseTurretSeat();
    ResetFlightControl();
}

// ---- Add-on definition store
uint32_t AddAddonDefinition(const char* name, ParameterTable& params)
{
    AddOnDefManager* addons = AddOnDefManager::Get();
    return addons ? static_cast<uint32_t>(addons->AddDef(name, params)) : 0;
}

const char* GetAddonDefinitionParameter(const char* name, const char* key)
{
    AddOnDefManager* addons = AddOnDefManager::Get();
    return addons ? addons->GetParameter(name, key) : nullptr;
}
