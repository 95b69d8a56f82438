/*
 * Lets the player man a turret on a ship through one global seat. EnterTurret attaches the ship
 * through the camera state, records the port's offset and orientation, clones a weapon from the
 * item type's add-on and creates a proxy object; the seat counts as occupied while the weapon
 * exists. Each frame UpdateTurretView turns input into yaw and pitch and stores the aim's forward
 * row, which UpdateTurret uses to place the proxy at the port and fire the weapon through it.
 * LeaveTurret saves the port's ready time and releases weapon and proxy; ReleaseTurretSeat also
 * detaches the ship and empties the table.
 */
#include "quorvath3/turretseat.h"

#include <cmath>
#include <cstdarg>
#include <initializer_list>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "nq/input/inputmanager.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqobject.h"
#include "quorvath2/common/addon.h"
#include "quorvath2/common/addonitem.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luaobject.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/shipports.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath3/playercamera.h"

namespace {

// The attached ship is the camera's attached object (counted there): the
// turret view and the cockpit model read it as the camera's.
struct Seat {
    // The port's offset in the ship's axes; zero, with identity orientation, when the port index
    // is out of range.
    GVector portOffset{0, 0, 0};
    Quaternion portOrientation = QuatIdentity();
    AddOn* weapon = nullptr;  // counted; the seat is occupied while it exists
    uint32_t portIndex = 0;
    // Slots come from ReloadSlot and the table grows in blocks of 32; only ReleaseTurretSeat
    // clears it, so ready times survive leaving and re-entering.
    std::vector<double> reload;  // game seconds at which each port is ready
    TurretProxyObject* proxy = nullptr;  // counted
    // Aim offsets held within the unit disc by MoveAim; UpdateTurretView scales them by 1.3 when
    // rotating.
    float yaw = 0, pitch = 0;
    // The last look-press value, so a release from nonzero to zero can recentre the aim.
    int previousLookPress = 0;
    GVector aimForward{0, 0, 1};  // forward row of the last turret view
    // Set by SetTurretTargetSource; when null the proxy is given no target.
    Object* (*currentTarget)() = nullptr;
};
Seat g_seat;

// Game clock milliseconds turned into seconds; 0 without a clock.
double NowSeconds()
{
    GameClock* clock = GetCurrentGameClock();
    return clock ? clock->GetTime() / 1000.0 : 0.0;
}

Object* AttachedShip() { return GetCameraState().attached; }

void SetRow(Matrix3* m, int r, const GVector& v)
{
    m->m[3 * r] = v.x;
    m->m[3 * r + 1] = v.y;
    m->m[3 * r + 2] = v.z;
}

// M transposed times v: v given in the frame's axes, back in world space.
GVector FromAxes(const Matrix3& axes, const GVector& v)
{
    return Row(axes, 0) * v.x + Row(axes, 1) * v.y + Row(axes, 2) * v.z;
}

ShipPortList* PortsOf(Object* ship)
{
    ShipPortList* ports = nullptr;
    return ship && ship->Do(20, &ports) ? ports : nullptr;
}

// The reload slot of a port: indices past the ship's ports share the slot
// after the last one, so no script index can make the table large.
uint32_t ReloadSlot(uint32_t port)
{
    ShipPortList* ports = PortsOf(AttachedShip());
    uint32_t count = ports ? static_cast<uint32_t>(ports->ports.size()) : 0;
    if (count > kMaxTurretPorts)
        count = kMaxTurretPorts;
    return port < count ? port : count;
}

// Grows the table to the next multiple of 32 above slot (slot 0 gives 32, slot 31 gives 64), with
// new entries 0.0, so those ports are ready at once. A later resize invalidates the returned
// reference.
double& ReloadEntry(uint32_t slot)
{
    if (slot >= g_seat.reload.size())
        g_seat.reload.resize((slot + 33) / 32 * 32, 0.0);
    return g_seat.reload[slot];
}

// AddRef before Release keeps the ship alive when the same ship is attached again; null detaches.
void Attach(Object* ship)
{
    if (ship)
        ship->AddRef();
    Object*& attached = GetCameraState().attached;
    if (attached)
        attached->Release();
    attached = ship;
}

// Null when there is no item manager, no AddonItem prototype or no add-on; the prototype's add-on
// is released after cloning. A negative value keeps the clone's ammo.
AddOn* CloneWeapon(uint32_t itemType, int32_t value)
{
    InventoryItemDefManager* items = InventoryItemDefManager::Get();
    InventoryItemRef prototype = items ? items->GetPrototype(itemType) : InventoryItemRef();
    auto* addonItem = dynamic_cast<AddonItem*>(prototype.Get());
    AddOn* source = addonItem ? addonItem->GetAddOn() : nullptr;
    if (!source) {
        LogOrPrintf("Turret seat: item type %u carries no add-on\n", itemType);
        return nullptr;
    }
    AddOn* weapon = source->Clone();
    addonItem->ReleaseAddOn();
    if (weapon && value >= 0)
        weapon->SetValue(AddOnValue::Ammo, &value);
    return weapon;
}

// The constructor's refcount of 1 is the seat's reference, dropped in LeaveTurret.
void CreateProxy()
{
    g_seat.proxy = new TurretProxyObject;
    g_seat.proxy->Activate();
}

float SumOfActions(InputManager* im, std::initializer_list<std::pair<int, int>> terms)
{
    float sum = 0;
    for (auto [action, sign] : terms)
        sum += static_cast<float>(sign * im->GetActionValue(action));
    return sum;
}

// The aim's yaw and pitch follow the turn keys and the look axes and stay
// within the unit disc.
void MoveAim(InputManager* im, float frameTime)
{
    const bool mouseLook = im->GetMouseLookMode();
    float turn = SumOfActions(im, {{kActionTurnLeft, 1}, {kActionTurnRight, -1}, {kActionTurn, 1}});
    float pitch = SumOfActions(im, {{kActionTurnUp, 1}, {kActionTurnDown, -1}, {kActionPitch, 1}});
    if (!mouseLook) {
        turn += im->GetActionValue(kActionHeadFlightTurn);
        pitch += im->GetActionValue(kActionHeadFlightPitch);
    }
    // Example: a turn value of 1 at frameTime 50 moves yaw by 0.1.
    g_seat.yaw -= turn * frameTime / 500;
    g_seat.pitch -= pitch * frameTime / 500;
    const int lookPress = im->GetActionValue(kActionLookPress);
    // Releasing look press recentres the aim, unless mouse look is on without a forcepad.
    if ((!mouseLook || InputManager::HasForcepad()) && lookPress == 0 && g_seat.previousLookPress != 0)
        g_seat.yaw = g_seat.pitch = 0;
    g_seat.previousLookPress = lookPress;
    const float lookScale = mouseLook ? 1.0f / 4000 : 0.00025f;
    g_seat.yaw += im->GetActionValue(kActionLookX) * lookScale;
    g_seat.pitch += im->GetActionValue(kActionLookY) * lookScale;
    // Clipping example: yaw 0.9 and pitch 0.9 give r of about 1.27 and become about 0.71 each.
    float r2 = g_seat.yaw * g_seat.yaw + g_seat.pitch * g_seat.pitch;
    if (r2 > 1) {
        float r = std::sqrt(r2);
        g_seat.yaw /= r;
        g_seat.pitch /= r;
    }
}

}  // namespace

// ---- Proxy
TurretProxyObject::TurretProxyObject()
{
    category = 0xffff;
    collision_class = 0xffff;
    type = 0xffff;
    collides = 0;
    refcount = 1;
}

// Reads one pointer-sized argument whatever the command; known codes return 1, others 0. Code 23
// stores the target, 25 reports it and 47 reports the owner node; null output pointers are
// skipped.
long TurretProxyObject::Do(int command, ...)
{
    va_list args;
    va_start(args, command);
    void* arg = va_arg(args, void*);
    va_end(args);
    switch (command) {
    case 18: return 1;
    case 23: target = static_cast<Object*>(arg); return 1;
    case 25: if (arg) *static_cast<Object**>(arg) = target; return 1;
    case 47: if (arg) *static_cast<uint32_t*>(arg) = ownerNode; return 1;
    case 115: if (arg) *static_cast<float*>(arg) = 0.31190398f; return 1;
    default: return 0;
    }
}

// ---- Seat
void EnterTurret(uint32_t itemType, Object* ship, int64_t portIndex, int32_t value)
{
    Attach(ship);
    uint32_t port = portIndex < 0 ? 0 : (portIndex > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(portIndex));
    ShipPortList* ports = PortsOf(ship);
    if (ports && port < ports->ports.size()) {
        g_seat.portOffset = ports->ports[port].position;
        g_seat.portOrientation = ports->ports[port].orientation;
    } else {
        g_seat.portOffset = {0, 0, 0};
        g_seat.portOrientation = QuatIdentity();
    }
    if (!g_seat.weapon)
        g_seat.weapon = CloneWeapon(itemType, value);
    if (!g_seat.proxy)
        CreateProxy();
    g_seat.portIndex = port;
    // Until the turret view has aimed, the weapon fires along the port.
    if (ship) {
        Quaternion turret = g_seat.portOrientation;
        QuatMultiply(&turret, ship->orientation);
        // The port's forward row in world space.
        g_seat.aimForward = Row(ShipAxes(turret), 2);
    }
    if (!g_seat.weapon)
        return;
    // Caps the auto-aim threshold at 0.99.
    if (g_seat.weapon->GetValue(AddOnValue::AutoAimThreshhold) > 0.99f) {
        float most = 0.99f;
        g_seat.weapon->SetValue(AddOnValue::AutoAimThreshhold, &most);
    }
    // Carries over the remaining reload: ready at 12.5 s with now at 10 s gives a cooldown of 2.5.
    const double ready = ReloadEntry(ReloadSlot(port));
    const double now = NowSeconds();
    if (ready > now) {
        float remaining = static_cast<float>(ready - now);
        g_seat.weapon->SetValue(AddOnValue::Cooldown, &remaining);
    }
}

// The ship stays attached; the seat is free once the weapon is gone. The proxy pointer is cleared
// before deactivation and release.
void LeaveTurret()
{
    g_seat.portOffset = {0, 0, 0};
    g_seat.portOrientation = QuatIdentity();
    if (g_seat.weapon) {
        // Saves the ready time before the weapon goes: now 10 s with cooldown 2.5 stores 12.5.
        ReloadEntry(ReloadSlot(g_seat.portIndex)) = NowSeconds() + g_seat.weapon->GetValue(AddOnValue::Cooldown);
        g_seat.weapon->Release();
        g_seat.weapon = nullptr;
    }
    if (TurretProxyObject* proxy = g_seat.proxy) {
        g_seat.proxy = nullptr;
        if (proxy->IsValid())
            proxy->Deactivate();
        proxy->Release();
    }
}

// Full reset: seat left, ship detached, every ready time forgotten, aim centred.
void ReleaseTurretSeat()
{
    LeaveTurret();
    Attach(nullptr);
    g_seat.reload.clear();
    ResetTurretAim();
}

bool TurretSeatOccupied() { return g_seat.weapon != nullptr; }

// The mount orientation and Update run every frame, so the cooldown runs down even when not
// firing. Firing needs the shoot-2 action held, a valid ship, the proxy, a past ready time and no
// cooldown left.
void UpdateTurret(float dt)
{
    AddOn* weapon = g_seat.weapon;
    if (!weapon)
        return;
    Object* ship = AttachedShip();
    weapon->mountorientation = ship ? QuatProduct(g_seat.portOrientation, ship->orientation) : g_seat.portOrientation;
    weapon->Update(dt);
    InputManager* im = GetInputManager();
    if (!im || im->GetActionValue(kActionShoot2) == 0 || !ship || !ship->IsValid() || !g_seat.proxy)
        return;
    if (ReloadEntry(ReloadSlot(g_seat.portIndex)) > NowSeconds() || weapon->GetValue(AddOnValue::Cooldown) > 0)
        return;
    TurretProxyObject* proxy = g_seat.proxy;
    // The proxy stands at the port in world space, turned so its +Z matches the last aim, and
    // moves with the ship's velocity at that point.
    proxy->position = ship->position + FromAxes(ShipAxes(ship->orientation), g_seat.portOffset);
    QuatFromGVectors(&proxy->orientation, GVector{0, 0, 1}, g_seat.aimForward);
    proxy->velocity = ship->VelocityOf(proxy->position);
    // The pose changed, so the cached matrix and inertia are marked invalid.
    proxy->matrix_valid = 0;
    proxy->inertia_valid = 0;
    ObjectEngine* oe = TheObjectEngine;
    // Keeps the proxy's id with this engine's id (0 without an engine); the owner node is the
    // ship's.
    proxy->key = MakeObjectKey(ObjectKeyId(proxy->key), oe ? oe->GetID() : 0);
    proxy->ownerNode = ObjectKeyNode(ship->key);
    // The target is read from the target source at the moment of firing.
    proxy->Do(23, g_seat.currentTarget ? g_seat.currentTarget() : nullptr);
    InventoryItemRef none;
    weapon->Use(kAddOnTriggerDown, none, proxy);
}

void ResetTurretAim()
{
    g_seat.yaw = g_seat.pitch = 0;
}

namespace {

// The port's eye and axes from the ship's scene mesh; without a mesh the
// origin and the world axes.
void PortPose(Object* ship, GVector* eye, Matrix3* axes)
{
    *eye = {0, 0, 0};
    Matrix3Identity(axes);
    NQMeshObject* mesh = ObjectMesh(ship);
    if (!mesh)
        return;
    GVector position;
    Quaternion q;
    NQ3DObject::GetWorldTransform(mesh, &position, &q);
    // Turret axes combine the port orientation with the mesh's world rotation; the eye sits at the
    // port plus 1.5 along turret forward.
    Quaternion turret = g_seat.portOrientation;
    QuatMultiply(&turret, q);
    *axes = ShipAxes(turret);
    *eye = position + FromAxes(ShipAxes(q), g_seat.portOffset) + Row(*axes, 2) * 1.5f;
}

}  // namespace

// Returns false, leaving out untouched, without a valid ship or an input manager.
bool UpdateTurretView(float frameTime, TurretView* out)
{
    Object* ship = AttachedShip();
    InputManager* im = GetInputManager();
    if (!ship || !ship->IsValid() || !im)
        return false;
    GVector eye;
    Matrix3 m;
    PortPose(ship, &eye, &m);
    MoveAim(im, frameTime);
    GVector a;
    // Yaw turns +Z about Y, then pitch turns the result about X, each 1.3 times its offset.
    RotateGVectorAxisAngle(&a, GVector{0, 0, 1}, GVector{0, 1, 0}, g_seat.yaw * 1.3f);
    RotateGVectorAxisAngle(&a, a, GVector{1, 0, 0}, g_seat.pitch * 1.3f);
    GVector forward = FromAxes(m, NormalizeOrZero(a));
    GVector up = Row(m, 1);
    if (im->GetMouseLookMode()) {
        float roll = SumOfActions(im, {{kActionRotateCCW, 1}, {kActionRoll, 1}, {kActionRotateCW, -1}});
        // In mouse-look mode roll turns up about forward.
        RotateGVectorAxisAngle(&up, up, forward, -(roll / 750 * frameTime));
    }
    // Re-orthonormalises: right from up cross forward, then up from forward cross right.
    GVector right = NormalizeOrZero(Cross(up, forward));
    up = NormalizeOrZero(Cross(forward, right));
    SetRow(&out->orientation, 0, right);
    SetRow(&out->orientation, 1, up);
    SetRow(&out->orientation, 2, forward);
    out->eye = eye;
    out->reference = !im->GetMouseLookMode();
    out->turretUp = Row(m, 1);
    // UpdateTurret fires along this forward row.
    g_seat.aimForward = forward;
    return true;
}

// Records the current look press so a press held on entry is not read as a release on the first
// frame.
void EnterTurretCamera()
{
    ResetTurretAim();
    InputManager* im = GetInputManager();
    g_seat.previousLookPress = im ? im->GetActionValue(kActionLookPress) : 0;
}

// Does nothing when no view is produced. In reference mode the turret orientation becomes the
// camera's reference and only the view's up row follows the turret; otherwise the view orientation
// is replaced.
void UpdateTurretCamera(CameraView* view, float frameTime)
{
    TurretView turret;
    if (!UpdateTurretView(frameTime, &turret))
        return;
    CameraState& camera = GetCameraState();
    if (turret.reference) {
        camera.referenceOrientation = turret.orientation;
        SetRow(&camera.viewOrientation, 1, turret.turretUp);
    } else {
        camera.viewOrientation = turret.orientation;
    }
    // The camera record looks along the aim: the frame renders it and the
    // turret fires along its forward row.
    view->orientation = turret.orientation;
    view->eye = turret.eye;
    view->listener = turret.eye;
}

Object* GetTurretShip() { return AttachedShip(); }
TurretProxyObject* GetTurretProxy() { return g_seat.proxy; }
AddOn* GetTurretWeapon() { return g_seat.weapon; }
uint32_t GetTurretPortIndex() { return g_seat.portIndex; }
size_t GetTurretReloadTableSize() { return g_seat.reload.size(); }
// Unlike ReloadEntry this never grows the table; a slot outside it reads 0.
double GetTurretReadyTime(uint32_t port)
{
    uint32_t slot = ReloadSlot(port);
    return slot < g_seat.reload.size() ? g_seat.reload[slot] : 0.0;
}
void SetTurretTargetSource(Object* (*currentTarget)()) { g_seat.currentTarget = currentTarget; }

// ---- Game functions
namespace {

// The port is clamped to [-1, 4e9], a non-finite one becoming 0, and EnterTurret turns -1 into 0.
// Ammo is clamped to [-1, 2e9], a non-finite one becoming -1, which keeps the clone's ammo.
int Lua_EnterTurret(lua_State* L)
{
    double type = luaL_checknumber(L, 1);
    Object* ship = CheckOEObject(L, 2);
    double port = luaL_checknumber(L, 3);
    double value = luaL_optnumber(L, 4, -1);
    int64_t portIndex = std::isfinite(port) ? static_cast<int64_t>(std::fmax(std::fmin(port, 4e9), -1.0)) : 0;
    int32_t ammo = std::isfinite(value) ? static_cast<int32_t>(std::fmax(std::fmin(value, 2e9), -1.0)) : -1;
    EnterTurret(LuaNumberToUInt32(type), ship, portIndex, ammo);
    return 0;
}

int Lua_LeaveTurret(lua_State*)
{
    LeaveTurret();
    return 0;
}

// A ship only while the seat is occupied and the ship is valid.
Object* SeatedShip()
{
    Object* ship = AttachedShip();
    return g_seat.weapon && ship && ship->IsValid() ? ship : nullptr;
}

// Pushes the seated ship's node and id; nothing when unseated.
int Lua_GetTurretObjectID(lua_State* L)
{
    Object* ship = SeatedShip();
    if (!ship)
        return 0;
    lua_pushnumber(L, ObjectKeyNode(ship->key));
    lua_pushnumber(L, ObjectKeyId(ship->key));
    return 2;
}

// Pushes hit points, maximum, shield and shield maximum; hit points read 0 without a health
// answer, and shield values stay 0 when unanswered.
int Lua_GetTurretHealth(lua_State* L)
{
    Object* ship = SeatedShip();
    if (!ship)
        return 0;
    ShipHealth* health = nullptr;
    int32_t shield = 0, shieldMaximum = 0;
    bool hasHealth = ship->Do(7, &health) && health;
    ship->Do(95, &shield);
    ship->Do(97, &shieldMaximum);
    lua_pushnumber(L, hasHealth ? static_cast<float>(health->hitPoints) : 0.0f);
    lua_pushnumber(L, hasHealth ? static_cast<float>(health->maxHitPoints) : 0.0f);
    lua_pushnumber(L, shield);
    lua_pushnumber(L, shieldMaximum);
    return 4;
}

const luaL_Reg kTurretRows[] = {
    {"EnterTurret", Lua_EnterTurret},
    {"LeaveTurret", Lua_LeaveTurret},
    {"GetTurretObjectID", Lua_GetTurretObjectID},
    {"GetTurretHealth", Lua_GetTurretHealth},
};

}  // namespace

// Each row becomes a function in the "Game" table.
void RegisterTurretLuaFunctions(lua_State* L)
{
    for (const luaL_Reg& row : kTurretRows)
        RegisterLuaFunction(L, "Game", row.name, row.func);
}
