// Shared pieces of the add-on kinds (addonsupport.h).
#include "quorvath2/common/addonsupport.h"

#include <cmath>

#include "quorvath2/common/defparams.h"
#include "quorvath2/oe/object.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/wgafnet/networkif.h"

// The step is read from the engine on each call and is not cached, so callers get the current
// engine step.
float AddOnStepSeconds()
{
    return TheObjectEngine ? TheObjectEngine->step_s : 0.0f;
}

uint32_t AddOnEngineTime()
{
    return TheObjectEngine ? static_cast<uint32_t>(TheObjectEngine->engine_time) : 0u;
}

GVector AddOnAxis(const Object* object, int i)
{
    // Matrix3 holds nine floats row by row. Row i sits at m[3i] to m[3i+2], so i must be 0, 1 or
    // 2; for example, i = 2 reads m[6], m[7] and m[8].
    Matrix3 m;
    QuatToMatrix3(&m, object->orientation);
    return GVector{m.m[3 * i], m.m[3 * i + 1], m.m[3 * i + 2]};
}

GVector AddOnWorldPoint(const Object* object, const GVector& offset)
{
    // Each offset component scales the matching world axis: offset (0, 0, 2) gives the position
    // plus twice axis 2.
    return object->position + AddOnAxis(object, 0) * offset.x + AddOnAxis(object, 1) * offset.y +
           AddOnAxis(object, 2) * offset.z;
}

Object* AddOnCarrierTarget(Object* carrier)
{
    Object* target = nullptr;
    // Null when there is no carrier or when Do answers 0 for command 25; in that second case
    // anything written into target is ignored.
    if (!carrier || !carrier->Do(kAddOnObjectTarget, &target))
        return nullptr;
    return target;
}

void AddOnReleaseObject(Object*& object)
{
    Object* held = object;
    // The caller's pointer is cleared before Release runs, so the slot never points at an object
    // whose last reference is being dropped.
    object = nullptr;
    if (held)
        held->Release();
}

void AddOnHoldObject(Object*& slot, Object* object)
{
    // AddRef comes before releasing the old reference, so holding the object the slot already has
    // (slot == object) never drops its count to zero in between.
    if (object)
        object->AddRef();
    AddOnReleaseObject(slot);
    slot = object;
}

Object* AddOnCreateObject(uint32_t type, const Object* reference, const GVector& position,
                          const GVector& velocity, const Quaternion& orientation)
{
    if (!gObjectManager || !TheObjectEngine)
        return nullptr;
    // Value-initialised, so every field not set below starts at zero.
    _object state{};
    state.position = position;
    state.velocity = velocity;
    state.orientation = orientation;
    state.angvelocity = GVector{0.0f, 0.0f, 0.0f};
    state.type = type;
    // The key comes from the reference object, which decides the node the new object is created
    // under.
    TheObjectEngine->AssignID(state.key, reference);
    return gObjectManager->CreateObject(&state);
}

Quaternion AddOnAimOrientation(const GVector& direction)
{
    Quaternion q;
    // The rotation maps the local +Z axis onto direction.
    QuatFromGVectors(&q, GVector{0.0f, 0.0f, 1.0f}, direction);
    return q;
}

void RaiseAddOnText(const char* text)
{
    EventBaseClient* sender = GetEventBaseClient();
    if (!sender || !text)
        return;
    // The record is a local array, so the pointer is valid only while LocalGameEvent runs.
    const char* record[1] = {text};
    // The local event handler reads the record the pointer carries.
    sender->LocalGameEvent(kLocalEventText, reinterpret_cast<EncodeBuffer*>(record));
}

void RaiseAddOnNoEnergy(uint32_t type, uint32_t itemid, float usage)
{
    EventBaseClient* sender = GetEventBaseClient();
    if (!sender)
        return;
    // TruncateToInt32 turns NaN into 0 and saturates huge values before the cast; a negative usage
    // wraps, so -1.5 becomes -1 and then 0xFFFFFFFF.
    uint32_t words[4] = {type, itemid, static_cast<uint32_t>(TruncateToInt32(usage)), 0u};
    sender->LocalGameEvent(kLocalEventNoEnergy, reinterpret_cast<EncodeBuffer*>(words));
}

void SendAddOnFired(uint32_t itemid, uint32_t rounds)
{
    GameEvent event(kGameEventWeaponFired);
    // Fields go into the event in this order: item id, then rounds.
    event.PutNumber(itemid);
    event.PutNumber(rounds);
    event.Send(kEventTargetServer, 0);
}

void SendAddOnMineDrop(uint32_t itemid, uint32_t type)
{
    GameEvent event(kGameEventMine);
    event.PutNumber(itemid);
    event.PutNumber(1);
    event.PutNumber(type);
    event.Send(kEventTargetServer, 0);
}

void SendAddOnBeamEvent(uint32_t itemid, bool on, const Object* target)
{
    // A zero item id sends nothing at all.
    if (itemid == 0)
        return;
    GameEvent event(kGameEventBeam);
    event.PutTime(AddOnEngineTime());
    event.PutNumber(itemid);
    // The on/off flag is written straight into the event's buffer, and only when Buffer() returns
    // one.
    if (EncodeBuffer* buffer = event.Buffer())
        buffer->PutBool(on ? 1 : 0);
    if (on) {
        // When the beam is on but there is no target, both the node and the object id are sent as
        // 0.
        event.PutNode(target ? ObjectKeyNode(target->key) : 0);
        event.PutObjectId(target ? ObjectKeyId(target->key) : 0);
    }
    event.Send(kEventTargetServer, 0);
}
