// The textured-line, mesh-object and emitter particle groups. Each keeps one
// record array (see fxpgroup.h for the growth and removal rules); a removal
// releases what the record holds and moves the last record into its slot.
#include <algorithm>

#include "nq/fx/fxemitter.h"
#include "nq/fx/fxevent.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxmaterial.h"
#include "nq/fx/fxparams.h"
#include "nq/fx/fxpgroup.h"
#include "nq/fx/fxpgroup_int.h"
#include "nq/fx/nqtexturedline.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqgl.h"
#include "nq/utils/envelope.h"
#include "nq/utils/mtrand.h"

namespace {

// Makes room for one more record: grows by block when adding makes the count
// reach the capacity.
template <class Record>
void Reserve(Record*& records, int32_t count, int32_t& capacity, int32_t block)
{
    // Growth happens when the new record would fill the last slot, so one slot always stays free:
    // from capacity 0 and count 0, 1 < 0 fails and capacity becomes block (256 for emitters);
    // later at count 255, 256 < 256 fails and capacity grows to 512.
    if (count + 1 < capacity)
        return;
    capacity += block;
    // The array may move here, so a reference into it taken before the call must not be used
    // after; "m_pinfo" is only the text that the fatal assertion reports.
    records = static_cast<Record*>(FXGrowArray(records, sizeof(Record), capacity, "m_pinfo"));
}

std::string NameParam(const FXInfoObject* obj, const char* name)
{
    const char* value = FXParamText(obj, name);
    // A missing parameter becomes an empty name instead of a std::string built from null.
    return value ? value : "";
}

} // namespace

// ---------------------------------------------------------------------------
// Textured lines

FXTextureLineParticles::FXTextureLineParticles(const FXInfoObject* obj)
    : FXParticleGroup(obj), m_line(nullptr), m_capacity(0), m_count(0), m_records(nullptr), m_envelope(nullptr),
      m_life{}
{
    m_envelope = FXLoadEnvelope(FXParamText(obj, "Envelope"));
    m_life.Read(obj, m_envelope);
    // Check gives a non-empty reason when the life settings are unusable, and that reason is what
    // the group is refused with.
    if (std::string why = m_life.Check(); !why.empty())
        Refuse(obj, why.c_str());
}

FXTextureLineParticles::~FXTextureLineParticles()
{
    // Records own nothing, so freeing the array is enough; the line and the envelope belong to the
    // group.
    delete m_line;
    NQFree(m_records);
    delete m_envelope;
}

void FXTextureLineParticles::Prepare()
{
    // The line is made once; until Prepare has run, Render draws nothing because it tests m_line.
    if (!m_line)
        m_line = new NQTexturedLine(EngineMaterial(), GVector{0, 0, 0}, GVector{0, 0, 0}, 1.0f);
}

void FXTextureLineParticles::AddParticle(const GVector* position, const GVector* velocity,
                                         const GVector* parentVelocity, float scale, float age)
{
    Reserve(m_records, m_count, m_capacity, kTextureLineBlock);
    Record& r = m_records[m_count++];
    // The head stays at the spawn point and only the tail moves, so the line stretches from where
    // the particle was born to where it is now.
    r.head = r.tail = *position;
    r.velocity = *velocity + *parentVelocity;
    // Damping comes from the particle's own velocity alone; the parent velocity added above is
    // never damped away.
    r.damping = *velocity * m_life.DampingRate();
    r.age = age;
    r.sizeFactor = scale * m_scale;
    // Stamping with the current frame makes FXStepRecords skip a particle added during this
    // frame's step.
    r.stamp = FXFrameStamp();
}

void FXTextureLineParticles::Animate(float dt)
{
    FXStepRecords(
        m_records, m_count, m_life.finalTime, dt, FXFrameStamp(),
        [this](int i) { m_records[i] = m_records[--m_count]; },
        [this](int i, float step) {
            // Example: velocity 10, damping 2 and step 0.5 move the tail by 5 and leave velocity
            // 9.
            Record& r = m_records[i];
            r.tail += r.velocity * step;
            r.velocity -= r.damping * step;
            return true;
        });
}

void FXTextureLineParticles::Render(NQGL* gl, int pass)
{
    // Pass 0 draws no lines; nothing is drawn either when the global rDoEffects is zero or Prepare
    // has not run.
    if (pass == 0 || m_count == 0 || rDoEffects == 0 || !m_line)
        return;
    m_line->SetMaterial(EngineMaterial());
    for (int i = 0; i < m_count; ++i) {
        const Record& r = m_records[i];
        m_line->SetEndpoints(r.head, r.tail, 2);
        // The envelope, when one was loaded, sets the width by age; otherwise the life's size
        // curve does. The result is multiplied by the spawn scale times the group scale.
        float width = m_envelope ? FXEnvelopeValue(m_envelope, r.age) : ParticleSizeCurve(m_life, r.age, nullptr);
        m_line->width = width * r.sizeFactor;
        if (m_material)
            m_material->SetAge(r.age * m_ageScale);
        m_line->Render(gl, pass);
    }
}

void FXTextureLineParticles::ClearParticles()
{
    // The array is kept for reuse; the records hold nothing to release.
    m_count = 0;
}

// ---------------------------------------------------------------------------
// Mesh objects

FXMeshObjectParticles::FXMeshObjectParticles(const FXInfoObject* obj)
    : FXParticleGroup(obj), m_records(nullptr), m_objectList(NameParam(obj, "ObjectList")), m_capacity(0),
      m_count(0), m_maxAngularVelocity(FXParamFloat(obj, "MaxAngularVelocity", 0.0f)), m_life{}
{
    m_life.Read(obj, nullptr);
    // Particles pick their mesh as a random number modulo the list's items.
    FXInfo* info = GetFXInfo();
    // AddParticle looks the list up again and adds nothing when it is then missing or empty.
    FXInfoList* list = info ? info->FindList(m_objectList.c_str()) : nullptr;
    if (!list || list->Count() == 0)
        Refuse(obj, "ObjectList names no list with items");
    std::string why = m_life.Check();
    // The bound on MaxAngularVelocity is checked only when the life settings passed, so the first
    // failure is the one reported.
    if (why.empty())
        why = FXCheckBounded({{"MaxAngularVelocity", &m_maxAngularVelocity}});
    if (!why.empty())
        Refuse(obj, why.c_str());
}

FXMeshObjectParticles::~FXMeshObjectParticles()
{
    // Every mesh object is released before the array that points to them is freed.
    ClearParticles();
    NQFree(m_records);
}

void FXMeshObjectParticles::Release(Record* record)
{
    NQMeshObject* object = record->object;
    // The pointer is cleared first, so releasing the same record twice does nothing.
    record->object = nullptr;
    if (!object)
        return;
    // A posted object is taken out of the post before it is deleted.
    if (object->m_post != -1)
        object->RemovePost(0);
    delete object;
}

void FXMeshObjectParticles::AddParticle(const GVector* position, const GVector* velocity,
                                        const GVector* parentVelocity, float scale, float age)
{
    FXInfo* info = GetFXInfo();
    FXInfoList* list = info ? info->FindList(m_objectList.c_str()) : nullptr;
    if (!list || list->Count() == 0)
        return;
    Reserve(m_records, m_count, m_capacity, kMeshObjectBlock);
    Record& r = m_records[m_count++];
    r.position = *position;
    r.velocity = *velocity + *parentVelocity;
    r.damping = *velocity * m_life.DampingRate();
    r.age = age;
    r.sizeFactor = scale * m_scale;
    r.stamp = FXFrameStamp();
    // Example: with 3 items, a draw of 10 picks item 1.
    const FXStringList* item = list->GetItem(RandomUInt32() % unsigned(list->Count()));
    NQMesh* mesh = GetMesh(item->GetString(0), item->GetString(1), nullptr);
    // Without a mesh the record still ages and moves; it just has no object.
    r.object = mesh ? NewMeshObject(mesh, nullptr, nullptr) : nullptr;
    // The random turn and spin are drawn whether or not the mesh exists, so
    // the sequence of draws does not depend on the meshes.
    GVector axis;
    axis.x = 1.0f - 2.0f * RandomFloat01();
    axis.y = 1.0f - 2.0f * RandomFloat01();
    axis.z = 1.0f - 2.0f * RandomFloat01();
    float m = m_maxAngularVelocity;
    // Each component lies between -m and m: with m = 4, a draw of 0.25 gives 0.25 * 8 - 4 = -2.
    r.angularVelocity.x = RandomFloat01() * 2.0f * m - m;
    r.angularVelocity.y = RandomFloat01() * 2.0f * m - m;
    r.angularVelocity.z = RandomFloat01() * 2.0f * m - m;
    if (NQMeshObject* object = r.object) {
        object->m_position = r.position;
        QuatFromGVectors(&object->m_orientation, GVector{0, 0, 1}, axis);
        // The object starts at zero scale; its size is set by the size curve on each step.
        object->m_scale = {0, 0, 0};
        object->m_flags |= NQ3D_SCALED;
        AttachMeshEffects(object);
        object->AddPost(0);
    }
}

void FXMeshObjectParticles::Animate(float dt)
{
    FXStepRecords(
        m_records, m_count, m_life.finalTime, dt, FXFrameStamp(),
        [this](int i) {
            // Release runs before the overwrite, or the removed slot's object would be lost.
            Release(&m_records[i]);
            m_records[i] = m_records[--m_count];
        },
        [this](int i, float step) {
            Record& r = m_records[i];
            r.position += r.velocity * step;
            r.velocity -= r.damping * step;
            NQMeshObject* object = r.object;
            if (!object)
                return true;
            object->m_position = r.position;
            // The spin is turned into a rotation for this step and added to the orientation.
            QuatAddAngularVelocity(&object->m_orientation, r.angularVelocity * step);
            float size = ParticleSizeCurve(m_life, r.age, nullptr) * r.sizeFactor;
            object->m_scale = {size, size, size};
            object->m_flags |= NQ3D_SCALED;
            object->Animate(step);
            return true;
        });
}

// Nothing is drawn here; the mesh objects were posted in AddParticle.
void FXMeshObjectParticles::Render(NQGL*, int) {}

void FXMeshObjectParticles::ClearParticles()
{
    for (int i = 0; i < m_count; ++i)
        Release(&m_records[i]);
    m_count = 0;
}

// ---------------------------------------------------------------------------
// Emitters

FXEmitterParticles::FXEmitterParticles(const FXInfoObject* obj)
    : FXParticleGroup(obj), m_emitterName(NameParam(obj, "EmitterName")), m_records(nullptr), m_capacity(0),
      m_count(0), m_velocityDamper(FXParamFloat(obj, "VelocityDamper", 0.0f)),
      m_finalTime(FXParamFloat(obj, "FinalTime", 1.0f))
{
    // The damper is checked against the group's own final time, which also bounds each particle's
    // life.
    if (std::string why = FXCheckDamper(m_velocityDamper, m_finalTime); !why.empty())
        Refuse(obj, why.c_str());
}

FXEmitterParticles::~FXEmitterParticles()
{
    ClearParticles();
    NQFree(m_records);
}

// The object new particles' emitters are made from: EmitterName itself, or
// the first word of a random item of the list of that name.
const FXInfoObject* FXEmitterParticles::PickEmitterObject() const
{
    FXInfo* info = GetFXInfo();
    if (!info)
        return nullptr;
    // An object named EmitterName is preferred over a list of that name.
    if (const FXInfoObject* obj = info->FindObject(m_emitterName.c_str()))
        return obj;
    FXInfoList* list = info->FindList(m_emitterName.c_str());
    if (!list || list->Count() == 0)
        return nullptr;
    // The draw is shifted before the modulo: a draw of 13 becomes 3, which picks item 1 of 2.
    FXStringList* item = list->GetItem((RandomUInt32() >> 2) % unsigned(list->Count()));
    // The result is null when the item's first word names no object, and AddParticle then adds
    // nothing.
    return info->FindObject(item->GetString(0));
}

void FXEmitterParticles::AddParticle(const GVector* position, const GVector* velocity,
                                     const GVector* parentVelocity, float scale, float age)
{
    const FXInfoObject* emitterObject = PickEmitterObject();
    FXManager* manager = GetFXManager();
    if (!emitterObject || !manager)
        return;
    // The guard lives to the end of the method, so it also covers the emitter's first update
    // below.
    FXNestingGuard guard(m_emitterName.c_str());
    if (!guard.Allowed())
        return;
    // The record owns this emitter; RemoveAt deletes it.
    FXEmitter* emitter = manager->GetEmitter(emitterObject);
    if (!emitter)
        return;
    Reserve(m_records, m_count, m_capacity, kEmitterBlock);
    Record& r = m_records[m_count++];
    r.position = *position;
    r.velocity = *velocity + *parentVelocity;
    // The rate is derived from the group's own damper and final time, not from a life description.
    r.damping = *velocity * FXDampingRate(m_velocityDamper, m_finalTime);
    r.age = age;
    r.sizeFactor = scale * m_scale;
    r.emitter = emitter;
    r.stamp = FXFrameStamp();
    emitter->SetScale(scale * m_scale);
    emitter->SetParentVelocity(&r.velocity);
    emitter->m_position = r.position;
    // The emitter's +z axis is turned toward the unit velocity; a zero velocity leaves it
    // unturned.
    if (LengthSquared(*velocity) > 0.0f)
        QuatFromGVectors(&emitter->m_orientation, GVector{0, 0, 1}, *velocity * (1.0f / Length(*velocity)));
    else
        emitter->m_orientation = QuatIdentity();
    // The first step may add particles to this very group: r is not used
    // after it.
    emitter->Update(0.0f);
}

void FXEmitterParticles::RemoveAt(int i)
{
    // The emitter is taken before the last record overwrites the slot and is deleted only after
    // the move.
    FXEmitter* emitter = m_records[i].emitter;
    m_records[i] = m_records[--m_count];
    delete emitter;
}

void FXEmitterParticles::Animate(float dt)
{
    int32_t now = FXFrameStamp();
    FXStepRecords(
        m_records, m_count, m_finalTime, dt, now, [this](int i) { RemoveAt(i); },
        [this](int i, float step) {
            m_records[i].position += m_records[i].velocity * step;
            m_records[i].velocity -= m_records[i].damping * step;
            FXEmitter* emitter = m_records[i].emitter;
            emitter->m_position = m_records[i].position;
            // The emitter may feed this group: new records are appended (the
            // array may move), so slot i still holds this particle afterwards.
            if (emitter->Update(step) != 0)
                return true;
            // When Update returns zero the particle ends early; returning false makes the loop
            // examine slot i again, which now holds the former last record.
            RemoveAt(i);
            return false;
        });
}

void FXEmitterParticles::Render(NQGL*, int) {}

void FXEmitterParticles::ClearParticles()
{
    // Removing from the end moves no records, and each emitter is still deleted.
    while (m_count > 0)
        RemoveAt(m_count - 1);
}
