// Pieces the add-on kinds share: the object engine's step and clock, the
// carrier's axes and muzzle, the objects the weapons create, and the game
// and local events they raise. Used by the add-on kinds only.
#pragma once

#include <cstdint>

#include "nq/utils/gvector.h"

class Object;

// Object commands the add-ons send to their carrier and to what they create.
enum AddOnObjectCommand : int {
    kAddOnObjectSetDeathTimer = 1,  // int32* (-1: never)
    kAddOnObjectDamage = 10,        // DamageRecord*
    kAddOnObjectDrainEnergy = 18,   // float*
    kAddOnObjectPortList = 20,      // ShipPortList**
    kAddOnObjectExhausts = 21,      // std::vector<ShipExhaustPoint>**
    kAddOnObjectSetTarget = 23,     // Object*
    kAddOnObjectTarget = 25,        // Object** out
    kAddOnObjectSetShooter = 26,    // Object*
    kAddOnObjectIsTurret = 47,      // int32* out
    kAddOnObjectLife = 73,          // float* out
    kAddOnObjectArcStarted = 92,    // GVector* mount position
    kAddOnObjectArcStopped = 93,
    kAddOnObjectConeCosine = 115,   // float* out
};

// Local game events the weapons raise.
constexpr int kLocalEventText = 11;      // const char* record
constexpr int kLocalEventNoEnergy = 12;  // four uint32 words

// The object engine's step in seconds and its clock in ms; 0 without one.
float AddOnStepSeconds();
uint32_t AddOnEngineTime();

// Row i of the object's rotation matrix: its axis i in the world.
GVector AddOnAxis(const Object* object, int i);
// position + rotation^T * offset: a point of the object's frame in the world.
GVector AddOnWorldPoint(const Object* object, const GVector& offset);
// The carrier's answer to command 25, or null.
Object* AddOnCarrierTarget(Object* carrier);

// Drops a counted object reference and clears the pointer.
void AddOnReleaseObject(Object*& object);
// Replaces a counted object reference.
void AddOnHoldObject(Object*& slot, Object* object);

// A new object of the type under the reference object's node (the engine's
// own node when null), not yet in the world; null when none can be made.
Object* AddOnCreateObject(uint32_t type, const Object* reference, const GVector& position,
                          const GVector& velocity, const Quaternion& orientation);
// QuatFromGVectors((0, 0, 1), direction).
Quaternion AddOnAimOrientation(const GVector& direction);

// Local game event 11 with the text (nothing for a null text).
void RaiseAddOnText(const char* text);
// Local game event 12: the type it would have launched, the item id, the
// energy usage truncated to an integer, 0.
void RaiseAddOnNoEnergy(uint32_t type, uint32_t itemid, float usage);
// Game event 4 (weapon fired): item id, rounds used.
void SendAddOnFired(uint32_t itemid, uint32_t rounds);
// Game event 133 (drop a mine): item id, 1, the mine's type id.
void SendAddOnMineDrop(uint32_t itemid, uint32_t type);
// Game event 9 from a lightning gun or trigger beam, only for a nonzero item
// id: engine time, item id, on/off and, when on, the target's key.
void SendAddOnBeamEvent(uint32_t itemid, bool on, const Object* target);
