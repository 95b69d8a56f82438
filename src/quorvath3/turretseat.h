// The turret seat: instead of flying a ship of their own, the player sits in
// a gun port of another ship, aims with the turn keys and the mouse and fires
// the port's weapon. The weapon is an add-on instance of the seat's own and
// fires from TurretProxyObject, a substitute world object placed at the port
// and turned along the aim. Each port remembers when its weapon is ready
// again, so leaving and re-entering does not skip the reload.
//
//   not seated --EnterTurret--> seated (weapon and proxy exist)
//   seated --EnterTurret--> seated (same weapon and proxy, new ship and port)
//   seated --LeaveTurret--> not seated (pending reload kept for the port)
//
// Ownership: the attached ship is the camera's attached object (one
// reference, held in the camera state); the seat holds one reference on the
// weapon and on the proxy. Game thread only.
#pragma once

#include <cstdint>

#include "nq/utils/gvector.h"
#include "quorvath2/oe/object.h"

class AddOn;
struct CameraView;
struct lua_State;

// The substitute firing object: answers the few commands a weapon asks of
// its carrier and nothing else. Never collides.
class TurretProxyObject : public Object {
public:
    TurretProxyObject();
    long Do(int command, ...) override;

    Object* target = nullptr;  // not counted
    uint32_t ownerNode = 0;
};

// The ports a reload table may hold: a script's port index at or beyond the
// ship's port count shares the one slot after the last port.
constexpr uint32_t kMaxTurretPorts = 4096;

// Seats the player (see the diagram); value < 0 leaves the weapon's ammo.
void EnterTurret(uint32_t itemType, Object* ship, int64_t portIndex, int32_t value);
void LeaveTurret();
// Leaves the seat and drops the attached ship and the reload memory
// (program exit).
void ReleaseTurretSeat();
bool TurretSeatOccupied();
// Per object-engine step while seated: steps the weapon and fires it with
// the primary trigger.
void UpdateTurret(float dt);

// The aim of one frame of the turret view (camera mode 6).
struct TurretView {
    GVector eye{0, 0, 0};
    Matrix3 orientation{};  // rows right, up, forward
    // Mouse look off: `orientation` is the camera's reference orientation
    // and the view orientation's up row is `turretUp`; on, `orientation` is
    // the view orientation itself.
    bool reference = false;
    GVector turretUp{0, 1, 0};
};
// Moves the aim with the turn actions and the look axes over frameTime
// (seconds) and gives the view from the port; false when no ship is attached.
bool UpdateTurretView(float frameTime, TurretView* out);
// Aim recentred.
void ResetTurretAim();
// Camera mode 6, installed as the camera's turret hooks: entering recentres
// the aim and remembers the +LookPress value; each frame puts the eye on the
// port and turns the camera record (and the view or reference orientation)
// along the aim. Nothing changes without a valid attached ship.
void EnterTurretCamera();
void UpdateTurretCamera(CameraView* view, float frameTime);

// Read by the HUD and tests.
Object* GetTurretShip();
TurretProxyObject* GetTurretProxy();
AddOn* GetTurretWeapon();
uint32_t GetTurretPortIndex();
// Reload-table entries (grows in steps of 32).
size_t GetTurretReloadTableSize();
double GetTurretReadyTime(uint32_t port);
// The HUD's current target, fired at by the turret; none until the HUD
// sets it.
void SetTurretTargetSource(Object* (*currentTarget)());

void RegisterTurretLuaFunctions(lua_State* L);
