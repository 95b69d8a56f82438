/*
 * Supplies the client's seams, the start-up, shutdown, frame, input, toolkit and game-object hooks
 * the engine calls. Most of them pass straight to the console, input, effects, sound, toolkit or
 * object managers, and many are empty. SeamCreateInputManager first fills the console and input
 * hook tables with engine functions, so those hooks answer only from then on.
 * SeamRegisterObjectClasses gives the add-on code the autoaim and fly-mode switches and registers
 * the inventory item classes. The preload and definition seams do nothing while their managers are
 * absent.
 */
#include "quorvath3/clientseams.h"

#include <lua.hpp>

#include "iup/iup.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/qd.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxseams.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/clock.h"
#include "nq/supervisor/sound3dobject.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/addonhooks.h"
#include "quorvath2/common/addonitem.h"
#include "quorvath2/common/inventoryitems.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/commonlua/luainput.h"
#include "quorvath2/commonlua/luaobject.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/beamfence.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/weaponclasses.h"
#include "quorvath2/oeobjects/worldobjects.h"
#include "quorvath2/oeobjects/zone.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clientstate.h"
#include "quorvath3/gameframe.h"
#include "quorvath3/luainterface.h"

namespace {

float FrameSeconds()
{
    // Zero without a current game clock, that is before an engine's constructor set one or after
    // its destructor cleared it.
    GameClock* clock = GetCurrentGameClock();
    return clock ? clock->deltaSeconds : 0.0f;
}

EventBaseClient* EventSender()
{
    // Null while no engine exists.
    return GetClientEngine();
}

void InstallHooks()
{
    // Three console hooks are filled here: LuaState, FireEvent and EventSender.
    ClientConsoleHooks& console = GetClientConsoleHooks();
    console.LuaState = GetClientLuaState;
    console.FireEvent = FireEvent;
    console.EventSender = EventSender;
    InputClientHooks& input = GetInputClientHooks();
    input.FrameSeconds = FrameSeconds;
    input.FireEvent = FireEvent;
    // The focus-loss hook looks the Lua state up when it is called, so it follows whichever state
    // is current at that time.
    input.OnLoseFocus = [] { LuaInputManagerOnLoseFocus(GetClientLuaState()); };
    input.OnTouchPress = LuaOnTouchPress;
    input.OnTouchRelease = LuaOnTouchRelease;
}

}  // namespace

// ---- Frame
void SeamRecordBenchmarkFrame() {}

void SeamPollInput()
{
    // Joysticks are polled before the desired speed is derived from input.
    if (InputManager* im = GetInputManager())
        im->PollJoysticks();
    UpdateDesiredSpeedFromInput();
}

void SeamUpdateShipControls() {}
void SeamUpdateWeaponFire() {}
float SeamPlayerRadarRange() { return 0.0f; }
void SeamUpdateAimPoint(float) {}
// Reads the fov console variable, which defaults to 75.
float SeamFieldOfView() { return GetClientVariableStorage().fov; }
void SeamUpdateCamera(float, ClientCamera*) {}
void SeamAnimateHUD(float, const ClientCamera&) {}
void SeamMarkRenderPass(NQGL*, int) {}
void SeamDrawSceneOverlays(NQGL*) {}
void SeamDrawCursorAndFade(NQGL*, bool) {}
void SeamFrameStatistics(NQGL*) {}
void SeamUpdateSounds(float dt)
{
    // All 3D sounds advance by dt before the supervisor reaps sounds.
    NQ3DSoundObject::UpdateAll(dt);
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->ReapSounds();
}
void SeamUpdateLockWarning(float) {}
void SeamStepDemo(uint32_t) {}
void SeamEndDemo() {}
void SeamMoveGamepadPointer(float) {}
void SeamBeginBenchmarkScene() {}

// ---- Start-up and shutdown
void SeamWriteMachineReport() {}
void SeamRegisterConsoleCommands() { RegisterClientCommands(); }
void SeamCreateConsoleVariableTables() { CreateConsoleVariableTables(); }
void SeamDestroyConsoleVariableTables() { DestroyConsoleVariableTables(); }
void SeamRegisterConsoleVariables() { RegisterClientVariables(); }
void SeamRegisterBuiltinCommands() { RegisterBuiltinCommands(); }
void SeamBindShadowVariables() { BindShadowVariables(); }
void SeamCreateUIRegistries() { qdCreateRegistries(); }
void SeamFreeUIRegistries() { qdFreeRegistries(); }

void SeamCreateFXManager()
{
    // The manager is installed before the effects seams that can reach it.
    SetFXManager(new FXManager);
    InstallFXSeams();
}

void SeamDeleteFXManager()
{
    // The seams are removed and the global is cleared before the delete, so nothing reaches the
    // manager while it is destroyed.
    UninstallFXSeams();
    FXManager* manager = GetFXManager();
    SetFXManager(nullptr);
    delete manager;
}

void SeamStartMenuMusic()
{
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->LoadPlaylist("music/menu.ogg", false, true, 0, 1.0f);
}

void SeamLoadSoundTable()
{
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->LoadSoundDefinitions("dat/sndtable.dat");
}
bool SeamCreateResourceCaches() { return true; }
void SeamFreeResourceCaches() {}
void SeamCreateMouseCursor(int, int) {}
void SeamDeleteMouseCursor() {}
void SeamCreateRadar() {}
void SeamDeleteRadar() {}

namespace {
// Last glow quality set by the engine. Init passes the glow variable mapped down by one, with 0
// meaning off.
int g_glowQuality = 0;
}  // namespace

void SeamSetGlowQuality(int level) { g_glowQuality = level; }
int SeamGetGlowQuality() { return g_glowQuality; }

void SeamRegisterLuaTables(lua_State* L)
{
    RegisterClientConsoleLuaFunctions(L);
    RegisterInputLuaFunctions(L);
}

// ---- Input manager and bindings
void SeamCreateInputManager()
{
    // The hooks are filled before the manager is created and initialised.
    InstallHooks();
    auto* im = new InputManager;
    im->Init();
}

void SeamDestroyInputManager()
{
    delete GetInputManager();
}

bool SeamLoadBindings()
{
    InputManager* im = GetInputManager();
    // False without a manager or when LoadBindings returns 0.
    return im && im->LoadBindings(nullptr) != 0;
}

// The bind lines go first (the file is made anew), the "set" lines after.
void SeamSaveBindingsAndVariables()
{
    // Without an input manager, only the "set" lines are appended.
    if (InputManager* im = GetInputManager())
        im->SaveBindings("wgaf.cfg");
    SaveClientVariables("wgaf.cfg");
}

// ---- Window events
void SeamOnChar(int, void*) {}
void SeamOnKey(int, int, uint32_t, void*) {}
void SeamOnMouseMove(uint32_t, void*, float, float, float, float) {}
void SeamOnMouseButton(int, uint32_t, void*, float, float, float, float) {}

// ---- User-interface toolkit
namespace {

// A modal dialog that hides ends the nested frame loop of its popup.
void EndNestedLoop() { gNestedExitFlag.store(1); }

}  // namespace

bool SeamOpenToolkit(lua_State* L)
{
    IupOpen();
    // Modal dialogs run the game's nested frame loop, and EndNestedLoop sets gNestedExitFlag to 1
    // to leave it.
    qdSetModalLoop(RunModalLoop, EndNestedLoop);
    iuplua_open(L);
    iupkey_open(L);
    qdfont_open(L);
    return true;
}

void SeamCloseToolkit()
{
    // Dialogs are destroyed from the head of the toolkit's list until it is empty, before
    // IupClose.
    while (Ihandle* dialog = iupDlgListFirst())
        IupDestroy(dialog);
    IupClose();
}

// ---- Game objects
void SeamSetEventBaseClient(EventBaseClient* sender) { SetEventBaseClient(sender); }
// Inventory item classes by name and class number. Flags are plain items.
struct ItemClass {
    const char* name;
    ItemCreator creator;
    int32_t number;
};
// Each entry is registered with RegisterItemClass under its name and class number; generalitem
// uses number 0.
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
// Fly mode comes from the input manager's console values, while autoaim comes from the client
// variable storage.
int FlightModeSetting() { return GetInputConsoleValues().flymodeflag; }

// The trigger beam's fence: a fence without a second anchor.
Object* MakeTriggerBeamFence(const char* name, const GVector& position, const GVector& secondPoint, Object* anchorA)
{
    return MakeBeamFence(name, position, secondPoint, anchorA, nullptr);
}

void SeamRegisterObjectClasses()
{
    // Keeps the standard object, weapon, world object and ship classes in
    // the program.
    StdShipRegistered();
    WeaponClassesRegistered();
    WorldObjectClassesRegistered();
    // The class definitions and the zone creator need the object manager. Without it, only the
    // item part below runs.
    if (gObjectManager) {
        gObjectManager->SetClassDefs(&GetDynamicClassMGR());
        RegisterGenericZoneCreator();
    }
    InventoryItemDefManager* items = InventoryItemDefManager::Get();
    // Without an item definition manager, neither the add-on hooks nor the item classes are
    // registered.
    if (!items)
        return;
    // Add-on code reads the two console switches and builds beam fences through these hooks.
    AddOnHooks consoleSwitches{};
    consoleSwitches.autoAim = AutoAimSetting;
    consoleSwitches.flightMode = FlightModeSetting;
    consoleSwitches.makeBeamFence = MakeTriggerBeamFence;
    SetAddOnHooks(&consoleSwitches);
    for (const ItemClass& c : kItemClasses)
        items->RegisterItemClass(c.name, c.creator, c.number);
    // The Lua zone object type comes with its part.
    DefinitionInfo general{"generalitem", "generalitem", "0"};
    // The generalitem definition is added with an empty parameter table under the manager's
    // kGeneralItemId.
    ParameterTable none;
    items->AddDef(general, none, static_cast<int32_t>(InventoryItemDefManager::kGeneralItemId));
}

void SeamPreloadAddOnPrototypes()
{
    // Each preload does nothing when its manager does not exist.
    if (AddOnDefManager* addons = AddOnDefManager::Get())
        addons->PreloadPrototypes();
}

void SeamPreloadItemPrototypes()
{
    if (InventoryItemDefManager* items = InventoryItemDefManager::Get())
        items->PreloadPrototypes();
}
void SeamReleasePlayerItem() {}
void SeamPushOEObject(lua_State* L, Object* object)
{
    PushOEObject(L, object);
}

// ---- Add-on definition store
uint32_t SeamAddAddonDef(const char* name, ParameterTable& params)
{
    AddOnDefManager* addons = AddOnDefManager::Get();
    // Answers 0 without an add-on manager.
    return addons ? static_cast<uint32_t>(addons->AddDef(name, params)) : 0;
}

const char* SeamGetAddonParameter(const char* name, const char* key)
{
    AddOnDefManager* addons = AddOnDefManager::Get();
    // Answers null without an add-on manager.
    return addons ? addons->GetParameter(name, key) : nullptr;
}
