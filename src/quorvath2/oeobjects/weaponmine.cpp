// WeaponMine (drawn in weaponmine.h): the add-ons, the weapon's questions,
// the target in the state.
//
// State (EncodeBuffer fields, Huffman context in brackets):
//
//   1  the WGAFObject state
//   2  candidate's node id, 0 without one     PutUInt16 [7]
//   3  candidate's object id, 0 without one   PutUInt16 [8]
//   4  owner character, only when not 0       PutUInt32 [0]
//
// A reader takes field 4 only while bits remain; owner group and node are
// cleared on every read.
#include "quorvath2/oeobjects/weaponmine.h"

#include <cmath>

#include "nq/encode/encbuf.h"
#include "quorvath2/common/addon.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/inventoryitem.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/paramread.h"

using namespace weaponparts;

namespace {

AddOn* CreateNamedAddOn(const ParameterTable& params, const char* key)
{
    const char* name = ParamText(params, key);
    AddOnDefManager* store = AddOnDefManager::Get();
    // A missing key or no definition store gives null, and the mine then runs without that add-on.
    return name && store ? store->CreateAddOn(name) : nullptr;
}

void ReleaseAddOn(AddOn*& addon)
{
    AddOn* held = addon;
    // The member is cleared before Release, so it never holds a released pointer, and calling this
    // twice does no harm.
    addon = nullptr;
    if (held)
        held->Release();
}

// The bare object the weapon aims at when no ship is tracked. It never
// collides: its position changes without the octree hearing of it.
Object* NewAimPoint()
{
    Object* aim = new Object();
    aim->collides = 0;
    aim->dynamic = 0;
    aim->AddRef();
    return aim;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

WeaponMine::WeaponMine(const ParameterTable& params)
    : StdMine(params), m_weapon(nullptr), m_powercell(nullptr), m_aimpoint(NewAimPoint())
{
    // This runs after StdMine's constructor, so m_proximity has already been read when
    // SentryRadius uses it.
    ReadAddOns(params);
    SentryRadius();
}

// The copy clones each add-on instead of sharing it, and gets its own aim point because DoCommand
// moves the aim point freely.
WeaponMine::WeaponMine(const WeaponMine& other)
    : StdMine(other),
      m_weapon(other.m_weapon ? other.m_weapon->Clone() : nullptr),
      m_powercell(other.m_powercell ? other.m_powercell->Clone() : nullptr),
      m_aimpoint(NewAimPoint())
{
}

WeaponMine::~WeaponMine()
{
    ReleaseAddOns();
    Object* aim = m_aimpoint;
    m_aimpoint = nullptr;
    aim->Release();
}

Object* WeaponMine::Clone()
{
    return new WeaponMine(*this);
}

void WeaponMine::ReadParameters(const ParameterTable& params)
{
    StdMine::ReadParameters(params);
    // The old references are released before new ones are read, so re-reading a definition does
    // not keep the earlier add-ons alive.
    ReleaseAddOns();
    ReadAddOns(params);
    SentryRadius();
    // The radius may have changed, so a mine already filed in the octree has its entry moved.
    if (TheObjectEngine && octree_entry.IsFiled())
        TheObjectEngine->octree.Move(&octree_entry);
}

void WeaponMine::ReadAddOns(const ParameterTable& params)
{
    m_weapon = CreateNamedAddOn(params, "weapon");
    m_powercell = CreateNamedAddOn(params, "powercell");
}

void WeaponMine::ReleaseAddOns()
{
    ReleaseAddOn(m_weapon);
    ReleaseAddOn(m_powercell);
}

void WeaponMine::SentryRadius()
{
    // Zero keeps the radius StdMine chose; otherwise m_proximity is taken as the squared radius,
    // so 25 gives radius 5.
    if (m_proximity == 0.0f)
        return;
    shape.radius = std::sqrt(m_proximity);
    shape.radiusSquared = m_proximity;
}

// ---------------------------------------------------------------------------
// World membership and steps

void WeaponMine::Activate()
{
    StdMine::Activate();
    if (!m_aimpoint->IsValid())
        m_aimpoint->Activate();
}

void WeaponMine::Deactivate()
{
    if (m_aimpoint->IsValid())
        m_aimpoint->Deactivate();
    StdMine::Deactivate();
}

void WeaponMine::UseAddOns()
{
    if (m_weapon) {
        InventoryItemRef item;
        m_weapon->Use(kAddOnTriggerDown, item, this);
    }
    // The cell advances by the engine step in seconds, which is 0 without an engine.
    if (m_powercell)
        m_powercell->Update(StepSeconds());
}

void WeaponMine::StepLocal()
{
    UseAddOns();
    StdMine::StepLocal();
}

void WeaponMine::StepRemote()
{
    UseAddOns();
    StdMine::StepRemote();
}

void WeaponMine::TargetTracked(Object*, float)
{
    // Only a mine in the world asks for an update, and that update carries the new candidate to
    // the other nodes.
    if (TheObjectEngine && IsValid())
        TheObjectEngine->QueueUpdate(this);
}

// A sentry does not go off on a receding target.
void WeaponMine::Detonate() {}

// ---------------------------------------------------------------------------
// The weapon's questions

bool WeaponMine::DrawEnergy(float amount)
{
    if (!m_candidate)
        return true;
    // Example: a cell holding 10 pays a draw of 4 (10 - 4 = 6), but a draw of 12 leaves -2 and
    // fails; a mine without a cell always fails here.
    if (m_powercell && m_powercell->GetValue(AddOnValue::Energy) - amount >= 0.0f) {
        m_powercell->SetValue(AddOnValue::DrainEnergy, &amount);
        return true;
    }
    // The base class's Detonate is called by name because this class's own override does nothing.
    StdMine::Detonate();
    return false;
}

long WeaponMine::DoCommand(int command, void* arg)
{
    switch (command) {
    case 25: {
        // Each query without a candidate picks a fresh random offset, so successive shots scatter
        // around the mine.
        Object* target = m_candidate.Get();
        if (!target) {
            GVector offset = {0.0f, 0.0f, 0.0f};
            RandomGVector(&offset, kAimPointRadius, -1.0f, 1.0f);
            m_aimpoint->position = position + offset;
            target = m_aimpoint;
        }
        // A null arg still answers 1; only the pointer write is skipped.
        if (arg)
            *static_cast<Object**>(arg) = target;
        return 1;
    }
    case 18:
        // A null arg refuses the shot without touching the cell or detonating.
        return arg ? (DrawEnergy(*static_cast<float*>(arg)) ? 1 : 0) : 0;
    default:
        return StdMine::DoCommand(command, arg);
    }
}

// ---------------------------------------------------------------------------
// Network state

void WeaponMine::EncodeState(EncodeBuffer* buffer)
{
    StdWeapon::EncodeState(buffer);
    if (!buffer)
        return;
    const ObjectKey target = m_candidate ? m_candidate->key : 0;
    buffer->PutUInt16(ObjectKeyNode(target), kEventCtxNode);
    buffer->PutUInt16(ObjectKeyId(target), kEventCtxObjectId);
    // This is written only when non-zero; a reader that finds no bits left takes 0.
    if (m_ownerchar)
        buffer->PutUInt32(static_cast<uint32_t>(m_ownerchar), kEventCtxNumber);
}

void WeaponMine::DecodeState(EncodeBuffer* buffer)
{
    StdWeapon::DecodeState(buffer);
    if (!buffer)
        return;
    const uint16_t node = buffer->GetUInt16(kEventCtxNode);
    const uint16_t id = buffer->GetUInt16(kEventCtxObjectId);
    ReceiveCandidate(node, id);
    m_ownerchar = buffer->IsEOF() ? 0 : static_cast<int32_t>(buffer->GetUInt32(kEventCtxNumber));
    m_ownergroup = 0;
    m_ownernode = 0;
}

void WeaponMine::ReceiveCandidate(uint16_t node, uint16_t id)
{
    // An unchanged target keeps its reference and skips the lookup.
    if (m_candidate) {
        if (ObjectKeyNode(m_candidate->key) == node && ObjectKeyId(m_candidate->key) == id)
            return;
        m_candidate.Clear();
    } else if (node == 0 || id == 0) {
        // With no candidate held, a zero node or id means none was sent, so no lookup is made.
        return;
    }
    Object* found = TheObjectEngine ? TheObjectEngine->FindObject(MakeObjectKey(id, node)) : nullptr;
    // A key the engine does not find leaves the mine without a candidate.
    m_candidate.Set(found);
}
