// Flight control: once per object-engine step the input manager's actions
// become the control record of the player's ship (with the optional flight
// assist holding the ship's velocity on the desired speed, and the view
// steering turning the ship toward the camera's look direction), and after
// the step the held fire actions fire the ship's weapon groups. Owns the
// controlled ship (set by the scripts) and the Game functions for input and
// weapon enabling and the player-moved flag.
//
// Ship frame: the rows of a ship orientation matrix (ShipAxes) are the
// ship's right, up and forward axes in world space, so M * v gives v in ship
// axes.
//
// Game thread only; every entry point is a no-op without an input manager.
#pragma once

#include "nq/utils/gvector.h"
#include "quorvath2/common/inventoryitem.h"
#include "quorvath2/oeobjects/stdship.h"

struct lua_State;

// Velocity-hold controller (a PID on the velocity error in ship axes).
struct VelocityHoldState {
    GVector previousError{0, 0, 0};
    GVector errorRate{0, 0, 0};
    GVector integral{0, 0, 0};
};

// View-steering controller, one entry per axis: pitch, yaw, roll.
struct SteeringState {
    float previous[3] = {0, 0, 0};
    float rate[3] = {0, 0, 0};
    float integral[3] = {0, 0, 0};
    float proportional[3] = {5.7f, 5.7f, 5.7f};
    float integralGain[3] = {0, 0, 0};
    float derivative[3] = {0.14f, 0.14f, 0.14f};
};

// What flight control reads of the camera and the cinematics. The camera's
// part fills it; an empty entry gives the neutral answer (no cinematic,
// controls not suspended, fixed-world flag clear, no look accumulators, the
// view looking along the ship).
struct FlightViewLink {
    bool (*CinematicRunning)() = nullptr;
    bool (*ControlsSuspended)() = nullptr;  // free camera
    bool (*FixedWorld)() = nullptr;
    // The camera's steering accumulators; flight control zeroes them after
    // each step.
    float* lookX = nullptr;
    float* lookY = nullptr;
    // The view orientation's forward and up rows.
    void (*ViewAxes)(GVector* forward, GVector* up) = nullptr;
};
FlightViewLink& GetFlightViewLink();

// thrust := the per-axis output (-1..1) that drives `velocity` toward
// `desired` in the frame `axes`.
void VelocityHold(GVector* thrust, VelocityHoldState* state, const Matrix3& axes, const GVector& velocity,
                  const GVector& desired, float dt);
// Adds to spin the turn toward the target forward and up directions; each
// axis clamped to -1..1.
void SteerTowardView(const GVector& targetForward, const GVector& targetUp, float dt, GVector* spin,
                     const Matrix3& axes, SteeringState* state);

// Per object-engine step: before the engine's passes, and after them.
void UpdateShipControls();
void UpdateWeaponFire();
// Zeroes the three view-steering integrals (entering the cockpit or chase
// view).
void ResetSteeringIntegrals();

// The controlled ship's item (empty when none) and its current physical
// controls.
const InventoryItemRef& GetControlledShip();
void SetControlledShip(const InventoryItemRef& item);
// The controlled ship's object while it is in the world, else null.
Object* GetControlledShipObject();
const ShipControls& GetCurrentPhysicalControls();
bool AreWeaponsEnabled();
// Clear, storm and fog radar ranges the scripts set with the ship.
float GetDefaultRadarRange(int which);
// The engine's top speed of the controlled ship; 0 without one.
float ControlledShipSpeedLimit();
// Drops the controlled ship and zeroes the controller state (program exit).
void ResetFlightControl();

// Registers the Game functions of flight control and the turret seat.
void RegisterFlightLuaFunctions(lua_State* L);
