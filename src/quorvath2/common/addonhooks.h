// What the add-on kinds use of the engine's presentation and of the client
// layer: the engine's sounds and exhaust effects, the lightning gun's line,
// the trigger beam's fence object, and the two console switches the weapons
// and the engine read ("autoaim", "flymodeflag").
//
// Each call goes through one hook of AddOnHooks. The defaults reach the
// engine's own classes (NQ3DSoundObject, FXEvent, NQLightningLine) and the
// object manager; the client installs its console readers at start-up, and
// tests install recorders. Game thread only.
#pragma once

#include "nq/utils/gvector.h"

class NQObject;
class NQ3DObject;
class Object;

struct AddOnHooks {
    // True when sound output exists (the supervisor has a sound driver).
    bool (*soundOutput)();
    // A new positional sound of the name, started; one reference for the
    // caller; null when none can be made.
    NQ3DObject* (*startSound)(const char* name);
    // Places the sound with the ship: its display position and orientation,
    // velocity and angular velocity.
    void (*placeSound)(NQ3DObject* sound, Object* ship);
    // Parameter 2 of the sound's voice (its playback rate).
    void (*setSoundRate)(NQ3DObject* sound, float rate);
    // Parameter 6 of the voice set to `fade`, then the caller's reference
    // dropped.
    void (*stopSound)(NQ3DObject* sound, float fade);

    // A new exhaust effect (name, scale, start offset 0) attached to the
    // ship's scene node at `position`, turned half round about y; null when
    // none can be made. Owned by the caller until removeExhaust.
    NQ3DObject* (*createExhaust)(const char* effect, float scale, Object* ship, const GVector& position);
    void (*exhaustState)(NQ3DObject* exhaust, int state);
    void (*exhaustVelocity)(NQ3DObject* exhaust, const GVector& velocity);
    void (*exhaustIntensity)(NQ3DObject* exhaust, float intensity);
    // Detaches the effect from its parent node and deletes it.
    void (*removeExhaust)(NQ3DObject* exhaust);

    // The lightning gun's line: a new material with the texture (none when
    // the texture is null) and a lightning line of 10 segments, both ends at
    // `mount`. Owned by the caller until deleteLine.
    NQObject* (*createLine)(const char* texture, const GVector& mount);
    void (*lineEndpoints)(NQObject* line, const GVector& start, const GVector& end);
    // Enters (true) or leaves (false) post list 0.
    void (*showLine)(NQObject* line, bool shown);
    // Deletes the line and releases its material.
    void (*deleteLine)(NQObject* line);

    // An anchored beam object of the definition `name` at `position` with
    // its second point, held by `anchorA` (may be null), added to the world;
    // one reference for the caller, or null.
    Object* (*makeBeamFence)(const char* name, const GVector& position, const GVector& secondPoint,
                             Object* anchorA);

    // The client's console switches: "autoaim" (1 unless the client says
    // otherwise) and "flymodeflag" (0).
    int (*autoAim)();
    int (*flightMode)();
};

// The hooks in use; never null members.
const AddOnHooks& GetAddOnHooks();
// Installs hooks (null puts back the defaults); null members take the
// default. The hooks are copied.
void SetAddOnHooks(const AddOnHooks* hooks);
