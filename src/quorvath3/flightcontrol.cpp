// Flight control. One step of UpdateShipControls:
//
//   cinematic running ---------------------------------> nothing sent
//   no controlled ship -- turret seat occupied -------> client-side ships
//   controls suspended (free camera) ----------------> zero (or assist only)
//   otherwise: actions -> controls -> flight assist -> steering -> ship
//
// Action values are integers on a +-1000 scale; a press reads 1001.
#include "quorvath3/flightcontrol.h"

#include <cmath>

#include <lua.hpp>

#include "nq/input/inputmanager.h"
#include "quorvath2/common/addon.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luaitem.h"
#include "quorvath2/commonlua/luna.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/shipports.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/playercamera.h"
#include "quorvath3/turretseat.h"

namespace {

// Holds all flight-control state between steps: the scripts' ship reference, the raw controls last
// read from the actions, the weapons switch, the three radar ranges, and the two controller
// states. ResetFlightControl replaces it with a default-constructed copy.
struct FlightState {
    InventoryItemRef controlled;
    ShipControls current{};
    bool weaponsEnabled = true;
    float radarRange[3] = {5000, 500, 500};  // clear, storm, fog
    VelocityHoldState hold;
    SteeringState steering;
};
FlightState g_flight;
FlightViewLink g_view;

// Per-axis output of the velocity hold and of the steering are clamped to
// this; a clamped axis drops its integral so it cannot wind up.
constexpr float kLimit = 1.0f;

// Limits a value to -kLimit..kLimit. For example, 1.3 gives 1 and -0.2 stays -0.2.
float Clamp(float v) { return v > kLimit ? kLimit : (v < -kLimit ? -kLimit : v); }

int Action(InputManager* im, int index) { return im->GetActionValue(index); }

bool FlightAssistOn() { return GetInputConsoleValues().flymodeflag != 0; }

// An unset CinematicRunning hook counts as no cinematic.
bool CinematicRunning() { return g_view.CinematicRunning && g_view.CinematicRunning(); }

float MaxSpeedOf(Object* ship)
{
    // Starts at 0, so the result stays 0 if the object's command 19 writes nothing.
    float v = 0;
    ship->Do(19, &v);
    return v;
}

// The dynamic_cast gives null for an empty reference and for an item that is not a ShipItem.
ShipItem* ControlledItem() { return dynamic_cast<ShipItem*>(g_flight.controlled.Get()); }

Object* ControlledObject()
{
    ShipItem* item = ControlledItem();
    Object* ship = item ? item->Ship() : nullptr;
    // Null when there is no item, the item has no ship, or the ship object reports itself invalid.
    return ship && ship->IsValid() ? ship : nullptr;
}

// Thrust that holds the ship on forward * speed.
void HoldForwardSpeed(ShipControls* c, Object* ship, float speed, float dt)
{
    // Only translate is written. Rotate, brake and turbo keep what the caller put in c. The hold
    // state is the shared g_flight.hold.
    Matrix3 axes = ShipAxes(ship->orientation);
    GVector thrust;
    VelocityHold(&thrust, &g_flight.hold, axes, ship->velocity, Row(axes, 2) * speed, dt);
    c->translate[0] = thrust.x;
    c->translate[1] = thrust.y;
    c->translate[2] = thrust.z;
}

// While seated in a turret without a ship of one's own, the local ships with
// a negative type id (client-side ships) are stepped here.
void StepClientSideShips(InputManager* im, float dt)
{
    ObjectEngine* oe = TheObjectEngine;
    if (!oe)
        return;
    for (ObjectTableNode* n = oe->local_objects.First(); n != oe->local_objects.End(); n = n->next) {
        Object* object = n->object;
        // Skips objects that are not category 1 or not local, and those whose low 16 bits, read as
        // a signed short, are zero or positive. For example, type 0x0000FFFE reads -2 and is
        // stepped, while 0x00000005 reads 5 and is skipped.
        if (!object || object->category != 1 || !oe->IsLocal(ObjectKeyNode(object->key)) ||
            static_cast<int16_t>(object->type & 0xffff) >= 0)
            continue;
        // Ships answer with their record whatever the command's result.
        ShipControls* own = nullptr;
        // Command 2 hands back a pointer to the ship's own control record; only a copy is changed
        // and sent back with command 3.
        object->Do(2, &own);
        if (!own)
            continue;
        if (own->brake != 0 || own->turbo != 0)
            im->playerMoved = 1;
        // Without flight assist, command 3 is not called, so the ship's own record is left as it
        // is.
        if (FlightAssistOn()) {
            ShipControls copy = *own;
            HoldForwardSpeed(&copy, object, GetDesiredSpeed() * MaxSpeedOf(object), dt);
            object->Do(3, &copy);
        }
        ShipPortList* ports = nullptr;
        // Each step, while the ship has ports, the addon in port 0 (when present) gets a
        // trigger-down use with an empty item reference.
        if (object->Do(20, &ports) && ports && !ports->ports.empty() && ports->ports[0].addon) {
            InventoryItemRef none;
            ports->ports[0].addon->Use(kAddOnTriggerDown, none, object);
        }
    }
}

// The two actions flight assist reads again (each action is read once a
// step: one-shot actions reset on reading).
struct ReverseActions {
    int decelerate;
    int accelTouch;
};

// Each axis is the sum of its actions divided by 1000. For example, holding accelerate (1001) with
// nothing else gives translate[2] = 1.001. Pressing both accelerate and decelerate together counts
// as braking.
ReverseActions ReadActions(InputManager* im, ShipControls* c)
{
    const int accelerate = Action(im, kActionAccelerate), decelerate = Action(im, kActionDecelerate);
    const int accelTouch = Action(im, kActionAccelTouch);
    c->translate[0] = (Action(im, kActionStrafeRight) - Action(im, kActionStrafeLeft) + Action(im, kActionStrafeLR)) / 1000.0f;
    c->translate[1] = (Action(im, kActionStrafeUp) - Action(im, kActionStrafeDown) + Action(im, kActionStrafeUD)) / 1000.0f;
    // Assist does not use this forward value later: AssistThrust builds the forward part from the
    // desired speed instead.
    c->translate[2] = (accelerate - decelerate + Action(im, kActionAccel) + accelTouch) / 1000.0f;
    c->rotate[0] = (Action(im, kActionTurnUp) - Action(im, kActionTurnDown) + Action(im, kActionPitch) +
                    Action(im, kActionHeadFlightPitch)) * 0.001f;
    c->rotate[1] = (Action(im, kActionTurnLeft) - Action(im, kActionTurnRight) + Action(im, kActionTurn) +
                    Action(im, kActionHeadFlightTurn)) * 0.001f;
    c->rotate[2] = (Action(im, kActionRotateCCW) - Action(im, kActionRotateCW) + Action(im, kActionRoll) +
                    Action(im, kActionHeadFlightRoll)) * 0.001f;
    bool turbo = Action(im, kActionTurbo) != 0;
    bool brake = Action(im, kActionBrakes) != 0 || (accelerate != 0 && decelerate != 0);
    if (turbo || brake)
        im->playerMoved = 1;
    c->turbo = turbo ? 1.0f : 0.0f;
    c->brake = brake ? 1.0f : 0.0f;
    // These two values are handed on so flight assist can use them without reading the actions
    // again.
    return {decelerate, accelTouch};
}

// Flight assist: the thrust holds the velocity the sticks ask for.
void AssistThrust(const ReverseActions& reverse, ShipControls* c, Object* ship, float dt)
{
    const float v = MaxSpeedOf(ship);
    const float speed = GetDesiredSpeed();
    Matrix3 axes = ShipAxes(ship->orientation);
    GVector right = Row(axes, 0), up = Row(axes, 1), forward = Row(axes, 2);
    // The desired velocity in world space is v times the strafe inputs along right and up, plus v
    // times the desired speed along forward. For example, with v 100, speed 0.5 and full right
    // strafe, this gives right*100 + forward*50, a length of about 111.8.
    GVector desired = right * (c->translate[0] * v) + up * (c->translate[1] * v) + forward * (speed * v);
    // At zero desired speed, decelerate and a negative touch value each add a full reverse speed.
    // With both, the total is -2v forward, which the length cap below brings back to v.
    if (speed == 0.0f) {
        if (reverse.decelerate != 0)
            desired -= forward * v;
        if (reverse.accelTouch < 0)
            desired -= forward * v;
    }
    // Braking asks for zero velocity, whatever the sticks and speed say.
    if (c->brake != 0)
        desired = {0, 0, 0};
    // The desired vector is shortened to length v when it is longer. In the example above it is
    // scaled by 100/111.8. The length > 0 test keeps a zero vector from being divided.
    float length = Length(desired);
    if (length > v && length > 0)
        desired *= v / length;
    GVector thrust;
    VelocityHold(&thrust, &g_flight.hold, axes, ship->velocity, desired, dt);
    c->translate[0] = thrust.x;
    c->translate[1] = thrust.y;
    c->translate[2] = thrust.z;
}

// Sums the elements at c, c+3 and c+6 of the matrix storage.
float ColumnSum(const Matrix3& m, int c) { return m.m[c] + m.m[3 + c] + m.m[6 + c]; }

float DerivativeGain(float column, float engine)
{
    // The gain falls as column * engine grows. For example, a product of 28.75 gives exp(0) = 1,
    // and (1 + 0.376) * 0.1 = 0.1376.
    return (std::exp((column * engine - 28.75f) * -0.012f) + 0.376f) * 0.1f;
}

// The view-steering gains follow the ship's handling and inertia.
void SetSteeringGains(ShipItem* item, Object* ship)
{
    SteeringState& s = g_flight.steering;
    // Pitch and yaw use the item's control parameter times the player's control response; roll
    // uses half of that.
    const float p = item->m_controlparams * GetClientVariableStorage().controlresponse;
    s.proportional[0] = s.proportional[1] = p;
    s.proportional[2] = 0.5f * p;
    // Inverts inv_inertia so that the column sums are taken from the inertia matrix itself.
    Matrix3 inertia = ship->inv_inertia;
    Matrix3Invert(&inertia);
    const float e = item->GetEngineValue();
    for (int axis = 0; axis < 3; ++axis) {
        s.derivative[axis] = DerivativeGain(ColumnSum(inertia, axis), e);
        // The integral gain is zero on every axis, so the integral that SteerTowardView
        // accumulates never reaches the output. These gains are rebuilt on every step that steers
        // toward the view.
        s.integralGain[axis] = 0;
    }
}

void Steer(InputManager* im, ShipControls* c, ShipItem* item, Object* ship, float dt)
{
    const bool fixedWorld = g_view.FixedWorld && g_view.FixedWorld();
    // In this branch the stick rotation is kept, and the camera's look accumulators are subtracted
    // from pitch and yaw.
    if (!im->GetMouseLookMode() && !fixedWorld) {
        c->rotate[0] -= g_view.lookY ? *g_view.lookY : 0.0f;
        c->rotate[1] -= g_view.lookX ? *g_view.lookX : 0.0f;
        return;
    }
    SetSteeringGains(item, ship);
    Matrix3 axes = ShipAxes(ship->orientation);
    GVector forward = Row(axes, 2), up = Row(axes, 1);
    // Without a ViewAxes hook, the target is the ship's own forward and up, so every error is
    // zero.
    if (g_view.ViewAxes)
        g_view.ViewAxes(&forward, &up);
    GVector spin{0, 0, 0};
    // spin starts at zero here, so in mouse-look or fixed-world mode the stick rotation from
    // ReadActions is replaced entirely.
    SteerTowardView(forward, up, dt, &spin, axes, &g_flight.steering);
    c->rotate[0] = spin.x;
    c->rotate[1] = spin.y;
    c->rotate[2] = spin.z;
}

// Called after Steer, so each look input is applied on one step only.
void ClearLookAccumulators()
{
    if (g_view.lookX)
        *g_view.lookX = 0;
    if (g_view.lookY)
        *g_view.lookY = 0;
}

float StepSeconds()
{
    ObjectEngine* oe = TheObjectEngine;
    // Falls back to 0.064 s when there is no object engine.
    return oe ? oe->step_s : 0.064f;
}

}  // namespace

FlightViewLink& GetFlightViewLink() { return g_view; }

Object* GetControlledShipObject() { return ControlledObject(); }

void VelocityHold(GVector* thrust, VelocityHoldState* state, const Matrix3& axes, const GVector& velocity,
                  const GVector& desired, float dt)
{
    GVector error;
    // The world-space velocity error is turned into ship axes, so each thrust axis corrects its
    // own component.
    Matrix3TransformVector(&error, desired - velocity, axes);
    // With dt of 0 or less, the rate term is zero rather than a division by zero.
    GVector rate = dt > 0 ? (error - state->previousError) * (1.0f / dt) : GVector{0, 0, 0};
    state->errorRate = rate;
    state->previousError = error;
    float* e = &error.x;
    float* r = &rate.x;
    float* integral = &state->integral.x;
    float* out = &thrust->x;
    for (int axis = 0; axis < 3; ++axis) {
        // For example, an error of 2 with zero rate and zero integral gives 0.345. An error of 6
        // gives 1.035, which is clamped to 1, and that axis's integral is zeroed.
        float value = (r[axis] * 0.0384f + integral[axis] * 4.1666665f + e[axis]) * 0.1725f;
        if (value >= kLimit || value <= -kLimit) {
            out[axis] = Clamp(value);
            integral[axis] = 0;
        } else {
            out[axis] = value;
            integral[axis] += e[axis] * dt;
        }
    }
}

void SteerTowardView(const GVector& targetForward, const GVector& targetUp, float dt, GVector* spin,
                     const Matrix3& axes, SteeringState* s)
{
    GVector right = Row(axes, 0), up = Row(axes, 1), forward = Row(axes, 2);
    // Pitch error is up·targetForward, yaw error is right·targetForward, and roll error is
    // right·targetUp. Each is zero when the ship is aligned.
    float error[3] = {Dot(up, targetForward), Dot(right, targetForward), Dot(right, targetUp)};
    for (float& e : error)
        if (std::fabs(e) < 4e-7f)
            e = 0;
    // When the target lies behind, a small error is mapped past 1 toward 2, so the turn keeps
    // growing. For example, 0.3 becomes 1.7 and -0.3 becomes -1.7. An error of exactly 0 becomes
    // 2, so a target straight behind turns in the positive direction.
    auto flip = [](float e) { return (e < 0 ? -2.0f : 2.0f) - e; };
    if (Dot(forward, targetForward) <= 0) {
        error[0] = flip(error[0]);
        error[1] = flip(error[1]);
    }
    if (Dot(up, targetUp) <= 0)
        error[2] = flip(error[2]);
    float* out = &spin->x;
    const float sign[3] = {1, -1, 1};  // yaw turns the other way round
    for (int axis = 0; axis < 3; ++axis) {
        s->rate[axis] = dt > 0 ? (error[axis] - s->previous[axis]) / dt : 0.0f;
        s->previous[axis] = error[axis];
        float term = (s->rate[axis] * s->derivative[axis] + s->integral[axis] * s->integralGain[axis] + error[axis]) *
                     s->proportional[axis];
        // The term is added to whatever spin already holds. The clamp and the integral reset then
        // work per axis, the same way as in VelocityHold.
        float value = out[axis] + sign[axis] * term;
        if (value > kLimit || value < -kLimit) {
            out[axis] = Clamp(value);
            s->integral[axis] = 0;
        } else {
            out[axis] = value;
            s->integral[axis] += error[axis] * dt;
        }
    }
}

void UpdateShipControls()
{
    InputManager* im = GetInputManager();
    // Cleared at the start of every step, so scripts read zeros whenever a step sends nothing.
    g_flight.current = ShipControls{};
    if (!im || CinematicRunning())
        return;
    const float dt = StepSeconds();
    ShipItem* item = ControlledItem();
    if (!item) {
        if (TurretSeatOccupied())
            StepClientSideShips(im, dt);
        return;
    }
    Object* ship = ControlledObject();
    if (!ship)
        return;
    ShipControls c{};
    // In free-camera mode, rotation stays zero; only the assist's forward hold (when on) is sent.
    if (g_view.ControlsSuspended && g_view.ControlsSuspended()) {
        if (FlightAssistOn())
            HoldForwardSpeed(&c, ship, GetDesiredSpeed() * MaxSpeedOf(ship), dt);
        item->SetControls(&c, g_flight.controlled);
        return;
    }
    // Actions are read exactly once per step, before assist and steering, because one-shot actions
    // reset when they are read.
    ReverseActions reverse = ReadActions(im, &c);
    // Stores the raw stick values before assist replaces translate and steering replaces or
    // adjusts rotate.
    g_flight.current = c;
    if (FlightAssistOn())
        AssistThrust(reverse, &c, ship, dt);
    Steer(im, &c, item, ship, dt);
    ClearLookAccumulators();
    item->SetControls(&c, g_flight.controlled);
}

void UpdateWeaponFire()
{
    InputManager* im = GetInputManager();
    if (!im || CinematicRunning())
        return;
    if (TurretSeatOccupied()) {
        UpdateTurret(StepSeconds());
        return;
    }
    ShipItem* item = ControlledItem();
    Object* ship = ControlledObject();
    float invulnerable = 0;
    // The command must succeed and report zero or less; otherwise no group fires. The weapons are
    // also left alone when there is no item or ship.
    if (!item || !ship || !ship->Do(77, &invulnerable) || invulnerable > 0)
        return;
    // Group 0 is the primary trigger (Shoot2), group 1 the secondary.
    const int shots[3] = {Action(im, kActionShoot2), Action(im, kActionShoot1), Action(im, kActionShoot3)};
    // All three groups are called each step. A group whose action is not held, or any group while
    // weapons are disabled, gets false.
    for (int group = 0; group < 3; ++group) {
        InventoryItemRef handle = g_flight.controlled;
        item->FireWeaponGroup(group, shots[group] != 0 && g_flight.weaponsEnabled, handle);
    }
    if (shots[0] || shots[1] || shots[2])
        im->playerMoved = 1;
}

void ResetSteeringIntegrals()
{
    for (float& i : g_flight.steering.integral)
        i = 0;
}

const InventoryItemRef& GetControlledShip() { return g_flight.controlled; }
void SetControlledShip(const InventoryItemRef& item) { g_flight.controlled = item; }
const ShipControls& GetCurrentPhysicalControls() { return g_flight.current; }
bool AreWeaponsEnabled() { return g_flight.weaponsEnabled; }

float GetDefaultRadarRange(int which)
{
    // Indexes outside 0..2 give 0.
    return which >= 0 && which < 3 ? g_flight.radarRange[which] : 0.0f;
}

float ControlledShipSpeedLimit()
{
    Object* ship = ControlledObject();
    return ship ? MaxSpeedOf(ship) : 0.0f;
}

void ResetFlightControl() { g_flight = FlightState{}; }

// ---- Game functions
namespace {

int PushBoolean(lua_State* L, bool value)
{
    lua_pushboolean(L, value);
    return 1;
}

int Lua_SetControlledShip(lua_State* L)
{
    InventoryItemRef item;
    // A missing or nil first argument clears the controlled ship.
    if (!lua_isnoneornil(L, 1))
        item = CheckLuaInventoryItem(L, 1)->Ref();
    // Arguments 2 to 4 set the clear, storm and fog ranges; each one that is missing becomes 0,
    // not the built-in default.
    for (int i = 0; i < 3; ++i)
        g_flight.radarRange[i] = static_cast<float>(luaL_optnumber(L, i + 2, 0));
    // Setting a ship, or clearing it, always re-enables the weapons.
    g_flight.weaponsEnabled = true;
    g_flight.controlled = item;
    return 0;
}

int Lua_GetCurrentPhysicalInputControls(lua_State* L)
{
    const ShipControls& c = g_flight.current;
    // Returns a table built from the raw controls of the last step: spin (rotate), thrust
    // (translate), brake and turbo.
    lua_createtable(L, 0, 4);
    PushGVector(L, GVector{c.rotate[0], c.rotate[1], c.rotate[2]});
    lua_setfield(L, -2, "spin");
    PushGVector(L, GVector{c.translate[0], c.translate[1], c.translate[2]});
    lua_setfield(L, -2, "thrust");
    lua_pushnumber(L, c.brake);
    lua_setfield(L, -2, "brake");
    lua_pushnumber(L, c.turbo);
    lua_setfield(L, -2, "turbo");
    return 1;
}

// The input manager's flags; without one they read false and stay unset.
template <uint8_t InputManager::*Flag>
int Lua_GetFlag(lua_State* L)
{
    // The member-pointer template gives one getter per InputManager flag, and any non-zero value
    // reads as true.
    InputManager* im = GetInputManager();
    return PushBoolean(L, im && im->*Flag != 0);
}

template <uint8_t InputManager::*Flag, uint8_t Value>
int Lua_SetFlag(lua_State*)
{
    if (InputManager* im = GetInputManager())
        im->*Flag = Value;
    return 0;
}

template <bool Value>
int Lua_SetWeaponsEnabled(lua_State*)
{
    g_flight.weaponsEnabled = Value;
    return 0;
}

int Lua_AreWeaponsEnabled(lua_State* L) { return PushBoolean(L, g_flight.weaponsEnabled); }

const luaL_Reg kFlightRows[] = {
    {"SetControlledShip", Lua_SetControlledShip},
    {"GetCurrentPhysicalInputControls", Lua_GetCurrentPhysicalInputControls},
    {"PlayerHasMoved", Lua_GetFlag<&InputManager::playerMoved>},
    {"ClearPlayerMovedFlag", Lua_SetFlag<&InputManager::playerMoved, 0>},
    {"SetPlayerMovedFlag", Lua_SetFlag<&InputManager::playerMoved, 1>},
    {"EnableInput", Lua_SetFlag<&InputManager::inputEnabled, 1>},
    {"DisableInput", Lua_SetFlag<&InputManager::inputEnabled, 0>},
    {"IsInputEnabled", Lua_GetFlag<&InputManager::inputEnabled>},
    {"EnableWeapons", Lua_SetWeaponsEnabled<true>},
    {"DisableWeapons", Lua_SetWeaponsEnabled<false>},
    {"AreWeaponsEnabled", Lua_AreWeaponsEnabled},
};

}  // namespace

void RegisterFlightLuaFunctions(lua_State* L)
{
    // Each row is registered under the Game table, followed by the turret seat's functions.
    for (const luaL_Reg& row : kFlightRows)
        RegisterLuaFunction(L, "Game", row.name, row.func);
    RegisterTurretLuaFunctions(L);
}
