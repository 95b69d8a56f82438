// What the ship uses of the effects system: the scanner sweep effect and the
// velocity hand-off to its damage effects.
//
// Each call goes through one hook of ShipHooks. The default scanner is the
// effects system's sweep (NQScannerEffect); the default velocity hand-off
// reaches effect instances of the effects system and ignores other objects.
// Tests install their own hooks. Game thread only.
#pragma once

#include "nq/utils/gvector.h"

class NQ3DObject;

struct ShipHooks {
    // A new scanner sweep effect (radius, angle, tilt), owned by the caller
    // and deleted through its virtual destructor; null when none can be made.
    NQ3DObject* (*createScannerEffect)(float radius, float angle, float tilt);
    // Restarts the sweep.
    void (*resetScannerSweep)(NQ3DObject* scanner);
    // Gives a damage effect its carrier's velocity.
    void (*setEffectVelocity)(NQ3DObject* effect, const GVector* velocity);
};

// The hooks in use; never null.
const ShipHooks& GetShipHooks();
// Installs hooks (null puts back the defaults); null members take the
// default. The caller keeps ownership.
void SetShipHooks(const ShipHooks* hooks);
