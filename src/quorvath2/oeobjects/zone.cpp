// The zones (drawn in zone.h).
#include "quorvath2/oeobjects/zone.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "nq/encode/encbuf.h"
#include "nq/fx/nqtexturedline.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/paramread.h"
#include "quorvath2/oeobjects/userrelation.h"
#include "quorvath2/wgafnet/networkif.h"

namespace {

// Context number handed to both PutVector3f and GetVector3f for half extents, so encoder and
// decoder must use the same value.
constexpr int kCtxExtents = 20;
constexpr int kPostList = 0;
constexpr uint32_t kTextureFlags = 1;
// With no "size" key every axis is 5, giving half extents of 2.5 and a box-zone radius of 2.5.
constexpr float kDefaultSize = 5.0f;

OEObject* MakeSafeZone(const ParameterTable& params)
{
    return new SafeZoneObject(params);
}
OEObject* MakeSpawnZone(const ParameterTable& params)
{
    return new SpawnZoneObject(params);
}
// Runs during static initialisation through kRegistered, so both prototype classes are registered
// before main; it reports true only if both registrations succeed.
bool RegisterZones()
{
    const bool safe = RegisterPrototypeClass("SafeZoneObject", MakeSafeZone);
    const bool spawn = RegisterPrototypeClass("SpawnZoneObject", MakeSpawnZone);
    return safe && spawn;
}
// ZoneClassesRegistered returns this, and that reference is what keeps this file and its
// registrations linked into a program.
const bool kRegistered = RegisterZones();

GVector ReadSize(const ParameterTable& params)
{
    return ParamVector(params, "size", {kDefaultSize, kDefaultSize, kDefaultSize});
}

float Largest(const float v[3])
{
    return std::max(v[0], std::max(v[1], v[2]));
}

// The squared radius is stored beside the radius so proximity tests compare squared distances
// without a square root.
void SetRadius(Object* object, float radius)
{
    object->shape.radius = radius;
    object->shape.radiusSquared = radius * radius;
}

bool Finite(const float v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Reads three half extents; false (with a log line) when one is not a number.
bool GetExtents(EncodeBuffer* buffer, float out[3], const Object* zone)
{
    // The vector is always read, even when it turns out bad, so the buffer position stays in step
    // with what the sender wrote.
    buffer->GetVector3f(&out[0], &out[1], &out[2], kCtxExtents);
    if (Finite(out))
        return true;
    LogOrPrintf("object %u:%u: received zone size that is not a number, dropped\n", ObjectKeyNode(zone->key),
                ObjectKeyId(zone->key));
    return false;
}

// "issphere": exactly 1 with at least one digit read (1, 01 and 1.5 set it).
bool ReadSphereFlag(const ParameterTable& params)
{
    const char* text = ParamText(params, "issphere");
    if (!text)
        return false;
    char* end = nullptr;
    // strtoul stops at the first non-digit, so "1.5" reads 1 and sets the flag. "2" reads 2 and
    // does not. "abc" leaves end equal to text and does not.
    const unsigned long value = strtoul(text, &end, 10);
    return end != text && value == 1;
}

void RaiseZoneEvent(int type, Object* zone, Object* object)
{
    EventBaseClient* sender = GetEventBaseClient();
    if (!sender)
        return;
    // The record lives on this stack frame, so the handler may use the pointer only during the
    // LocalGameEvent call. Without an event client no event is raised at all.
    ZoneEventRecord record{zone, object};
    // The local event handler reads the record the pointer carries.
    sender->LocalGameEvent(type, reinterpret_cast<EncodeBuffer*>(&record));
}

NQTexture* GetBeamTexture(const char* name)
{
    NQSupervisor* sv = CurrentSupervisor();
    return sv ? sv->GetTexture(name, kTextureFlags) : nullptr;
}

bool HasMesh(const NQMeshObject* scene)
{
    if (!scene)
        return false;
    for (const NQMeshLevel& level : scene->m_levels)
        if (level.mesh)
            return true;
    return false;
}

}  // namespace

bool ZoneClassesRegistered()
{
    return kRegistered;
}

bool InOrientedBox(Object* box, const float half[3], const GVector& point)
{
    // The cached rotation matrix is rebuilt from the orientation quaternion only when marked
    // stale, then marked valid for later calls.
    if (!box->matrix_valid) {
        QuatToMatrix3(&box->rotation, box->orientation);
        box->matrix_valid = 1;
    }
    const GVector d = point - box->position;
    const float* m = box->rotation.m;
    for (int row = 0; row < 3; ++row) {
        // Projects the offset onto the box axis held in this matrix row. With half 5, an along of
        // 5 is inside and 5.01 is outside. A NaN fails the negated comparison and counts as
        // outside.
        const float along = m[3 * row] * d.x + m[3 * row + 1] * d.y + m[3 * row + 2] * d.z;
        if (!(std::fabs(along) <= half[row]))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// StdZoneObject

StdZoneObject::StdZoneObject(const ParameterTable& params) : StdObject(params), m_halfextents{}
{
    // A massless object with proximity enabled: the engine reports nearby objects but the zone
    // itself is not pushed by them. SetSize comes last so the radius is set from the read size.
    proximity = 1;
    mass = 0.0f;
    inv_mass = 0.0f;
    SetSize(ReadSize(params));
}

StdZoneObject::StdZoneObject(const StdZoneObject& other) : StdObject(other), m_halfextents{}
{
    std::copy(other.m_halfextents, other.m_halfextents + 3, m_halfextents);
    // The radius is copied directly rather than recomputed, so the copy matches the source even if
    // its fields drifted.
    shape.radius = other.shape.radius;
    shape.radiusSquared = other.shape.radiusSquared;
}

void StdZoneObject::SetRadiusFromExtents()
{
    SetRadius(this, Largest(m_halfextents));
}

void StdZoneObject::SetSize(const GVector& size)
{
    // Example: a size of 10 4 6 gives half extents 5 2 3, a radius of 5 and a squared radius of
    // 25.
    m_halfextents[0] = size.x / 2.0f;
    m_halfextents[1] = size.y / 2.0f;
    m_halfextents[2] = size.z / 2.0f;
    SetRadiusFromExtents();
}

void StdZoneObject::ReadParameters(const ParameterTable& params)
{
    StdObject::ReadParameters(params);
    SetSize(ReadSize(params));
    // After a resize the octree entry is moved so its placement uses the new radius. This is
    // skipped for an invalid object or before the engine exists.
    if (IsValid() && TheObjectEngine)
        TheObjectEngine->octree.Move(&octree_entry);
}

void StdZoneObject::EncodeState(EncodeBuffer* buffer)
{
    WGAFObject::EncodeState(buffer);
    buffer->PutVector3f(kCtxExtents, m_halfextents[0], m_halfextents[1], m_halfextents[2]);
}

void StdZoneObject::DecodeState(EncodeBuffer* buffer)
{
    WGAFObject::DecodeState(buffer);
    float half[3];
    // Non-finite extents leave the previous ones in place. The radius is not recomputed here.
    if (GetExtents(buffer, half, this))
        std::copy(half, half + 3, m_halfextents);
}

void StdZoneObject::OnProximity(Object* other, float distance_sq)
{
    UserManagerIF* users = GetUserManager();
    if (other->category != kCategoryShip || !users)
        return;
    UserRecord* user = users->GetUser(ObjectKeyNode(other->key));
    if (!user)
        return;
    // The user record remembers a single current zone key, so only a change of inside state calls
    // a hook. A ship that stays inside or stays outside produces no call.
    const bool recorded = user->currentZone == key;
    // The cheap squared-radius test runs first, and the box test runs only when it passes.
    const bool inside = distance_sq <= shape.radiusSquared && InOrientedBox(this, m_halfextents, other->position);
    if (inside && !recorded)
        OnEnterZone(other);
    else if (!inside && recorded)
        OnLeaveZone(other);
}

void StdZoneObject::MarkUserInZone(Object* object, bool inside)
{
    UserManagerIF* users = GetUserManager();
    // A missing user manager, null object or unknown node quietly does nothing.
    UserRecord* user = users && object ? users->GetUser(ObjectKeyNode(object->key)) : nullptr;
    if (user)
        user->currentZone = inside ? key : 0;
}

long StdZoneObject::DoCommand(int command, void* arg)
{
    switch (command) {
    case 28:
        // Command 28 resizes from the pointed-to GVector and 29 writes back the full size (twice
        // each half extent). Both report 1 even when arg is null.
        if (arg)
            SetSize(*static_cast<const GVector*>(arg));
        return 1;
    case 29:
        if (arg)
            *static_cast<GVector*>(arg) = {2.0f * m_halfextents[0], 2.0f * m_halfextents[1],
                                           2.0f * m_halfextents[2]};
        return 1;
    case 50:
    case 51:
        // Commands 50 and 51 both go to SetInZone, with inside true only for 50.
        SetInZone(static_cast<Object*>(arg), command == 50);
        return 1;
    default:
        return StdObject::DoCommand(command, arg);
    }
}

// ---------------------------------------------------------------------------
// SafeZoneObject

SafeZoneObject::SafeZoneObject(const ParameterTable& params)
    : StdZoneObject(params), m_parts{}, m_material(nullptr), m_sharedmaterial(0)
{
    // Without a "BeamTexture" key no material is made, and BuildBeamBox later draws nothing.
    if (ParamPresent(params, "BeamTexture"))
        ReadBeamTexture(params);
}

SafeZoneObject::SafeZoneObject(const SafeZoneObject& other)
    : StdZoneObject(other), m_parts{}, m_material(other.m_material), m_sharedmaterial(1)
{
}

SafeZoneObject::~SafeZoneObject()
{
    DestroyBeamBox();
    // A copy's material belongs to its source, so only the owner releases it. The beam parts go
    // first because the textured lines were built with that material.
    if (!m_sharedmaterial && m_material)
        if (NQSupervisor* sv = CurrentSupervisor())
            sv->ReleaseMaterial(m_material);
}

Object* SafeZoneObject::Clone()
{
    return new SafeZoneObject(*this);
}

void SafeZoneObject::ReadBeamTexture(const ParameterTable& params)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!sv)
        return;
    // An existing material is reused and retextured rather than replaced.
    if (!m_material)
        m_material = sv->GetMaterial(nullptr);
    if (!m_material)
        return;
    for (float& c : m_material->diffuse)
        c = 1.0f;
    m_material->flags = kMaterialFlags;
    NQTexture* texture = GetBeamTexture(ParamText(params, "BeamTexture"));
    // The old texture is released before the new one is stored. The new texture is null when the
    // name cannot be loaded through the supervisor.
    if (m_material->texturemap)
        sv->ReleaseTexture(m_material->texturemap);
    m_material->texturemap = texture;
}

void SafeZoneObject::ReadParameters(const ParameterTable& params)
{
    StdZoneObject::ReadParameters(params);
    // A copy that shares its source's material never rewrites it, so the source's beams keep their
    // texture.
    if (!m_sharedmaterial && ParamPresent(params, "BeamTexture"))
        ReadBeamTexture(params);
}

void SafeZoneObject::Activate()
{
    StdSndObject::Activate();
    BuildBeamBox();
    // The mesh object's motion and spin are cleared so it stays fixed at the zone.
    if (m_meshobject) {
        m_meshobject->m_velocity = {0.0f, 0.0f, 0.0f};
        m_meshobject->m_angvelocity = {0.0f, 0.0f, 0.0f};
        m_meshobject->m_flags &= ~(NQ3D_MOVES | NQ3D_SPINS);
    }
    // Each part that was built is added to post list kPostList. Parts left null by a failed clone
    // are skipped.
    for (NQObject* part : m_parts)
        if (part)
            part->AddPost(kPostList);
}

void SafeZoneObject::Deactivate()
{
    StdSndObject::Deactivate();
    for (NQObject* part : m_parts)
        if (part && part->m_post == kPostList)
            part->RemovePost(kPostList);
    DestroyBeamBox();
}

void SafeZoneObject::BuildBeamBox()
{
    // Without a mesh level or a material, every slot in m_parts stays null.
    if (!HasMesh(m_meshobject) || !m_material)
        return;
    const GVector c = position;
    const float h[3] = {m_halfextents[0], m_halfextents[1], m_halfextents[2]};
    // Corner k of the box: bit 0 picks +x, bit 1 +y, bit 2 +z.
    auto corner = [&](int k) {
        // Example: k = 5 has bits 0 and 2 set, giving x + h0, y − h1 and z + h2. Corners are
        // offset along world axes from the zone position.
        return GVector{c.x + ((k & 1) ? h[0] : -h[0]), c.y + ((k & 2) ? h[1] : -h[1]),
                       c.z + ((k & 4) ? h[2] : -h[2])};
    };
    // r is the square root of one half, the quaternion component of a quarter turn.
    constexpr float r = 0.7071068f;
    struct Marker {
        int corner;
        Quaternion orientation;
    };
    static const Marker kMarkerTable[kMarkers] = {
        {0, {0, 0, 1, 0}},  {1, {r, 0, 0, r}}, {3, {0, 0, 0, 1}},  {2, {0, 0, -r, r}},
        {4, {0, r, r, 0}},  {5, {-1, 0, 0, 0}}, {7, {0, r, 0, r}}, {6, {0, 1, 0, 0}},
    };
    // Each pair differs in exactly one bit, so the twelve pairs are the box's twelve edges: four
    // along x, four along y and four along z.
    static const int kBeamTable[kBeams][2] = {
        {0, 1}, {4, 5}, {2, 3}, {6, 7}, {0, 2}, {4, 6}, {1, 3}, {5, 7}, {0, 4}, {2, 6}, {1, 5}, {3, 7},
    };
    for (int k = 0; k < kMarkers; ++k) {
        // A clone that is not an NQ3DObject leaves a null slot.
        auto* marker = dynamic_cast<NQ3DObject*>(m_meshobject->Clone());
        if (marker) {
            marker->m_position = corner(kMarkerTable[k].corner);
            marker->m_orientation = kMarkerTable[k].orientation;
        }
        m_parts[k] = marker;
    }
    for (int k = 0; k < kBeams; ++k)
        m_parts[kMarkers + k] =
            new NQTexturedLine(m_material, corner(kBeamTable[k][0]), corner(kBeamTable[k][1]), kBeamWidth);
}

void SafeZoneObject::DestroyBeamBox()
{
    for (NQObject*& part : m_parts) {
        // A part whose m_post is not -1 is removed from that post before deletion, and the slot is
        // nulled so a second call does nothing.
        if (part && part->m_post != -1)
            part->RemovePost(part->m_post);
        delete part;
        part = nullptr;
    }
}

// ---------------------------------------------------------------------------
// SpawnZoneObject

SpawnZoneObject::SpawnZoneObject(const ParameterTable& params) : SafeZoneObject(params)
{
    // With proximity off the engine sends this zone no OnProximity calls, so it never notices
    // ships entering.
    proximity = 0;
}

Object* SpawnZoneObject::Clone()
{
    return new SpawnZoneObject(*this);
}

// ---------------------------------------------------------------------------
// GenericZoneObject

GenericZoneObject::GenericZoneObject(const ParameterTable& params)
    : StdObject(params), m_declaredhalfextents{}, m_effectivehalfextents{}, m_sphere(0)
{
    proximity = 1;
    mass = 0.0f;
    inv_mass = 0.0f;
    // The sphere flag is read before SetSize because DeriveExtents picks the radius formula by it.
    m_sphere = ReadSphereFlag(params) ? 1 : 0;
    SetSize(ReadSize(params));
}

GenericZoneObject::GenericZoneObject(const GenericZoneObject& other)
    : StdObject(other), m_declaredhalfextents{}, m_effectivehalfextents{}, m_sphere(other.m_sphere)
{
    std::copy(other.m_declaredhalfextents, other.m_declaredhalfextents + 3, m_declaredhalfextents);
    std::copy(other.m_effectivehalfextents, other.m_effectivehalfextents + 3, m_effectivehalfextents);
    shape.radius = other.shape.radius;
    shape.radiusSquared = other.shape.radiusSquared;
}

GenericZoneObject::~GenericZoneObject()
{
    // Members leave here so every reference taken in Enter is given back and each leave event is
    // raised.
    LeaveAll();
}

void GenericZoneObject::SetState(const _object* state)
{
    WGAFObject::SetState(state);
}

Object* GenericZoneObject::Clone()
{
    return new GenericZoneObject(*this);
}

void GenericZoneObject::SetSize(const GVector& size)
{
    m_declaredhalfextents[0] = size.x / 2.0f;
    m_declaredhalfextents[1] = size.y / 2.0f;
    m_declaredhalfextents[2] = size.z / 2.0f;
    DeriveExtents();
}

void GenericZoneObject::DeriveExtents()
{
    for (int k = 0; k < 3; ++k)
        m_effectivehalfextents[k] = m_declaredhalfextents[k] * (parent ? parent->scale[k] : 1.0f);
    const float* e = m_effectivehalfextents;
    SetRadius(this, m_sphere ? Largest(e) : std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]));
}

void GenericZoneObject::Activate()
{
    StdSndObject::Activate();
}

void GenericZoneObject::Deactivate()
{
    LeaveAll();
    StdSndObject::Deactivate();
}

bool GenericZoneObject::Contains(Object* object, float distance_sq)
{
    // A sphere's radius already is its largest half extent, so a sphere needs only this
    // squared-radius test.
    if (distance_sq > shape.radiusSquared)
        return false;
    // A sphere's radius is its largest half extent: passing the radius test
    // is being inside.
    return m_sphere || InOrientedBox(this, m_effectivehalfextents, object->position);
}

void GenericZoneObject::Enter(Object* object)
{
    // The reference is taken before the object becomes a member, so the set never holds an object
    // without one.
    object->AddRef();
    m_members.insert(object);
    RaiseZoneEvent(kLocalEventEnterZone, this, object);
}

void GenericZoneObject::Leave(Object* object)
{
    m_members.erase(object);
    RaiseZoneEvent(kLocalEventLeaveZone, this, object);
    // The release comes after the event so the handler still sees a live object. This may destroy
    // an object that is already out of the world.
    object->Release();
}

void GenericZoneObject::LeaveAll()
{
    // Leave erases the first element on each pass, so the loop ends when the set is empty.
    while (!m_members.empty())
        Leave(*m_members.begin());
}

void GenericZoneObject::OnProximity(Object* other, float distance_sq)
{
    if (other->category != kCategoryShip)
        return;
    const bool member = IsMember(other);
    if (Contains(other, distance_sq)) {
        if (!member)
            Enter(other);
    } else if (member) {
        Leave(other);
    }
}

void GenericZoneObject::StepLocal()
{
    StdObject::StepLocal();
    for (auto it = m_members.begin(); it != m_members.end();) {
        // The iterator is advanced before Leave erases this element, since erasing invalidates
        // only the erased element's iterator.
        Object* member = *it++;
        // Members that are no longer valid leave even if still inside, so the zone drops its
        // reference to them.
        if (!member->IsValid() || !Contains(member, LengthSquared(member->position - position)))
            Leave(member);
    }
}

long GenericZoneObject::DoCommand(int command, void* arg)
{
    switch (command) {
    case 28:
        if (arg)
            SetSize(*static_cast<const GVector*>(arg));
        return 1;
    case 29:
        if (arg)
            *static_cast<GVector*>(arg) = {2.0f * m_declaredhalfextents[0], 2.0f * m_declaredhalfextents[1],
                                           2.0f * m_declaredhalfextents[2]};
        return 1;
    default:
        return StdObject::DoCommand(command, arg);
    }
}

void GenericZoneObject::EncodeState(EncodeBuffer* buffer)
{
    WGAFObject::EncodeState(buffer);
    const float* d = m_declaredhalfextents;
    buffer->PutVector3f(kCtxExtents, d[0], d[1], d[2]);
    buffer->PutBool(m_sphere != 0);
}

void GenericZoneObject::DecodeState(EncodeBuffer* buffer)
{
    WGAFObject::DecodeState(buffer);
    float half[3];
    const bool finite = GetExtents(buffer, half, this);
    // The flag is read before the finiteness check so the buffer stays aligned even when the
    // extents are dropped.
    const int sphere = buffer->GetBool();
    if (!finite)
        return;
    std::copy(half, half + 3, m_declaredhalfextents);
    m_sphere = sphere ? 1 : 0;
    DeriveExtents();
}

// ---------------------------------------------------------------------------
// The scripted zones' definition

GenericZoneObjectCreator::GenericZoneObjectCreator()
{
    classType = kClassKind;
    genericClassType = kCategoryGeneric;
}

void GenericZoneObjectCreator::BuildPrototype()
{
    // The prototype is built once; later calls keep the first one.
    if (prototype)
        return;
    params.SetParameter("NoOG", "1");
    params.SetParameter("Name", " ");
    params.SetParameter("UnSelectable", "true");
    GenericZoneObject* zone = new GenericZoneObject(params);
    // Held like every factory's prototype: without the reference the first
    // temporary hold and release of the prototype would destroy it.
    zone->AddRef();
    zone->collision_class = kClassKind;
    zone->category = kCategoryGeneric;
    prototype = zone;
}

uint32_t RegisterGenericZoneCreator()
{
    // Returns 0 when no object manager exists; otherwise it returns the value from AddDef.
    if (!gObjectManager)
        return 0;
    return gObjectManager->AddDef("lua_zone", new GenericZoneObjectCreator(), GenericZoneObjectCreator::kTypeId);
}
