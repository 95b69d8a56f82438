// SoftObject and PowerUpObject (drawn in powerup.h).
//
// Power-up state (EncodeBuffer fields, Huffman context in brackets):
//
//   1  the WGAFObject state
//   2  item type    PutUInt32 [0]
//   3  quantity     PutUInt32 [0]
//
// The payload and the time-out do not travel.
#include "quorvath2/oeobjects/powerup.h"

#include <cstring>

#include "nq/encode/encbuf.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/paramread.h"
#include "quorvath2/oeobjects/weaponparts.h"
#include "quorvath2/wgafnet/networkif.h"

using namespace weaponparts;

namespace {

// Local event types for a touch and a time-out. The touch record is 14 bytes: item type (4),
// quantity (4), toucher node (2) and this object's key (4), in host byte order.
constexpr int kTouchEvent = 2;
constexpr int kTimedOutEvent = 3;
constexpr size_t kTouchRecordSize = 14;

// The local event handler reads the record the pointer carries.
void RaiseLocalEvent(int type, uint8_t* record)
{
    // The raw record pointer is cast to EncodeBuffer*. With no sender nothing is raised.
    if (EventBaseClient* sender = GetEventBaseClient())
        sender->LocalGameEvent(type, reinterpret_cast<EncodeBuffer*>(record));
}

uint32_t ItemTypeOf(const char* name)
{
    // A null name gives 0, a missing item manager gives kUnknownItemType, and otherwise the
    // manager's lookup decides.
    if (!name)
        return 0;
    const InventoryItemDefManager* items = InventoryItemDefManager::Get();
    return items ? items->GetItemType(name) : PowerUpObject::kUnknownItemType;
}

}  // namespace

// ---------------------------------------------------------------------------
// SoftObject

SoftObject::SoftObject(const ParameterTable& params) : StdObject(params)
{
    // Mass and inverse mass are zeroed after StdObject's setup, in both construction paths.
    mass = 0.0f;
    inv_mass = 0.0f;
}

SoftObject::SoftObject(const SoftObject& other) : StdObject(other)
{
    mass = 0.0f;
    inv_mass = 0.0f;
}

Object* SoftObject::Clone()
{
    return new SoftObject(*this);
}

// ---------------------------------------------------------------------------
// PowerUpObject: construction and definition

PowerUpObject::PowerUpObject(const ParameterTable& params)
    : SoftObject(params), m_itemtype(0), m_quantity(1), m_payload(nullptr), m_timeout(kDefaultTimeout)
{
    // With always true, the time-out is read at construction whatever its value.
    ReadPowerUpParameters(params, true);
}

// The payload is not copied, so a clone starts without one.
PowerUpObject::PowerUpObject(const PowerUpObject& other)
    : SoftObject(other),
      m_itemtype(other.m_itemtype),
      m_quantity(other.m_quantity),
      m_payload(nullptr),
      m_timeout(other.m_timeout)
{
}

PowerUpObject::~PowerUpObject()
{
    delete m_payload;
}

Object* PowerUpObject::Clone()
{
    return new PowerUpObject(*this);
}

void PowerUpObject::SetState(const _object* state)
{
    WGAFObject::SetState(state);
}

void PowerUpObject::ReadParameters(const ParameterTable& params)
{
    // Re-reading goes through StdObject's chain, then through the power-up keys with always false.
    StdObject::ReadParameters(params);
    ReadPowerUpParameters(params, false);
}

void PowerUpObject::ReadPowerUpParameters(const ParameterTable& params, bool always)
{
    // The time-out is re-read only while it is still counting. An expired or disabled power-up (0
    // or below) keeps its value, so a re-read never restarts it. The item type is always re-read,
    // and an absent key sets it to 0.
    if (always || m_timeout > 0.0f)
        m_timeout = ParamFloat(params, "Timeout", kDefaultTimeout);
    m_itemtype = ItemTypeOf(ParamText(params, "ItemType"));
}

// ---------------------------------------------------------------------------
// Time-out and touch

void PowerUpObject::StepLocal()
{
    StdObject::StepLocal();
    // Stops when the time-out is 0 or below, and also when it is NaN.
    if (!(m_timeout > 0.0f))
        return;
    m_timeout -= StepSeconds();
    // The event fires once, on the step that crosses zero. For example, 0.5 s left with a 0.6 s
    // step leaves -0.1 and raises the event; the next step returns early.
    if (m_timeout <= 0.0f) {
        // The time-out record is only the 4-byte key.
        uint32_t record = key;
        RaiseLocalEvent(kTimedOutEvent, reinterpret_cast<uint8_t*>(&record));
    }
}

void PowerUpObject::OnCollision(Object* other, GVector*, GVector*, GVector*, GVector*)
{
    // Only ship objects count as a touch, and ships on a local node are ignored.
    if (!other || other->category != kCategoryShip)
        return;
    const uint16_t node = ObjectKeyNode(other->key);
    if (IsLocalNode(node))
        return;
    uint8_t record[kTouchRecordSize];
    const uint32_t objectKey = key;
    memcpy(record, &m_itemtype, 4);
    memcpy(record + 4, &m_quantity, 4);
    memcpy(record + 8, &node, 2);
    memcpy(record + 10, &objectKey, 4);
    RaiseLocalEvent(kTouchEvent, record);
}

// ---------------------------------------------------------------------------
// Commands

void PowerUpObject::QueueUpdate()
{
    // An update is queued only while an engine exists and the object is valid.
    if (TheObjectEngine && IsValid())
        TheObjectEngine->QueueUpdate(this);
}

bool PowerUpObject::SetPayload(const EncodeBuffer* source)
{
    // The old payload is dropped first, so a null or empty source leaves none and returns false.
    // The new buffer is sized one byte above the source length.
    delete m_payload;
    m_payload = nullptr;
    if (!source || source->GetLength() <= 0)
        return false;
    m_payload = new BufferedEncodeBuffer(source->GetLength() + 1);
    m_payload->Copy(*source);
    return true;
}

long PowerUpObject::DoCommand(int command, void* arg)
{
    // value is the same pointer as arg. Every case answers 0 when it is null.
    uint32_t* value = static_cast<uint32_t*>(arg);
    switch (command) {
    case 12: return value ? (*value = m_quantity, 1) : 0;
    case 13:
        if (!value)
            return 0;
        m_quantity = *value;
        // Quantity and item type travel in the state, so changing either queues an update. Command
        // 74 changes the time-out, which does not travel, so it queues nothing.
        QueueUpdate();
        return 1;
    case 38:
        if (!value)
            return 0;
        m_itemtype = *value;
        QueueUpdate();
        return 1;
    case 39: return value ? (*value = m_itemtype, 1) : 0;
    case 73: return arg ? (*static_cast<float*>(arg) = m_timeout, 1) : 0;
    case 74: return arg ? (m_timeout = *static_cast<float*>(arg), 1) : 0;
    case 82:
        if (!arg || !m_payload)
            return 0;
        // Appends the stored payload to the caller's buffer and leaves the payload in place.
        static_cast<EncodeBuffer*>(arg)->Concatenate(*m_payload, 0, 0);
        return 1;
    case 83: return SetPayload(static_cast<const EncodeBuffer*>(arg)) ? 1 : 0;
    default: return SoftObject::DoCommand(command, arg);
    }
}

// ---------------------------------------------------------------------------
// Network state

void PowerUpObject::EncodeState(EncodeBuffer* buffer)
{
    WGAFObject::EncodeState(buffer);
    if (!buffer)
        return;
    // The field order must match DecodeState.
    buffer->PutUInt32(m_itemtype, kEventCtxNumber);
    buffer->PutUInt32(m_quantity, kEventCtxNumber);
}

void PowerUpObject::DecodeState(EncodeBuffer* buffer)
{
    WGAFObject::DecodeState(buffer);
    // The null check follows the base call, so WGAFObject::DecodeState also receives a null
    // buffer.
    if (!buffer)
        return;
    m_itemtype = buffer->GetUInt32(kEventCtxNumber);
    m_quantity = buffer->GetUInt32(kEventCtxNumber);
}
