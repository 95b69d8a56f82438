// Particle fields (fxparticlefield.h).
//
// Placement of object i (the generator seeded with 31337 first, draws in
// this order per object):
//   r1 r2 r3      position: random in the box, or with the grid flag a
//                 jittered cell (gx, gy, gz), k = floor(n^(1/3)) cells of
//                 2 hx / k per axis; gx runs fastest, gz is not bounded, so
//                 n above k^3 continues in layers above the box until the
//                 first wrap moves them in
//   a1 a2 a3      angular velocity of a mesh object
//   mesh only:    item (uint), turn (float), age (uint)
//   nebula only:  spin (float, drawn by the puff itself)
//
// Wrapping, per axis with half-extent e and d = object - camera:
//   d < -e:  d += floor(|d - e| / 2e) * 2e      (-1.5e -> 0.5e, -3e -> e)
//   d >  e:  d -= floor(|d + e| / 2e) * 2e      ( 1.5e -> -0.5e, 3e -> -e)
#include "nq/fx/fxparticlefield.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "nq/fx/fxevent.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxnumber.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/supervisor.h"
#include "nq/utils/matrix4.h"
#include "nq/utils/mtrand.h"


namespace {

// Installed below as ParticleFieldInSpaceView, so until the client replaces it mesh debris always
// steps and draws.
bool AlwaysInSpaceView() { return true; }

// The value gDoSpaceJunk reads until the client repoints it. At 2, a mesh field of 90 objects
// steps and draws 60 of them (VisibleCount), and debris does not turn, because
// MeshParticleObject::Animate turns only above 2.
int32_t g_defaultSpaceJunk = 2;

// The one batch that every field's puffs write into. The first InitSharedBuffers call makes it,
// and FreeSharedBuffers deletes it; after that, puff rendering returns early on the null buffer.
BillboardBuffer* g_billboards = nullptr;

// Reseeding with one constant before every Place makes a layout depend only on count, extents and
// grid, which lets the copy constructor reproduce the source's draws.
constexpr uint32_t kLayoutSeed = 31337;
// The upper bound of a puff's billboard angle in FXNebulaParticleObject::Animate.
constexpr float kTwoPi = 6.2831855f;
constexpr uint32_t kTextureFlags = 257;

GVector CameraEye()
{
    // Entry 2 of the supervisor's eye; without a supervisor this is the origin, so wrapping,
    // fading and event intensity then measure from 0.
    NQSupervisor* sv = CurrentSupervisor();
    return sv ? sv->m_eye[2] : GVector{0, 0, 0};
}

GVector CameraForward()
{
    // Without a supervisor this is +z, so the behind-the-viewer tests still have a direction to
    // test against.
    NQSupervisor* sv = CurrentSupervisor();
    return sv ? sv->m_direction[2] : GVector{0, 0, 1};
}

// A decimal number, so "nan" and "inf" read as 0 and never reach a
// puff's place or spin.
float ParamNumber(const FXInfoObject* obj, const char* name, float fallback)
{
    const char* text = obj->GetParam(name);
    return text ? FXLeadingFloat(text) : fallback;
}

// The game clock's elapsed time, 0 without a clock.
int32_t ClockElapsed()
{
    GameClock* clock = GetCurrentGameClock();
    return clock ? clock->GetElapsed() : 0;
}

// The motion every new or cloned field object starts with (draws a1 a2 a3
// are taken by the caller).
void StartMotion(ParticleFieldObject* obj, float a1, float a2, float a3)
{
    // Each component is a draw less 0.5, which centres the spin on zero: an a1 of 0.75 gives x
    // 0.25.
    obj->m_angvelocity = {a1 - 0.5f, a2 - 0.5f, a3 - 0.5f};
    // Only a nonzero vector marks the object as spinning; a zero one needs all three draws to be
    // exactly 0.5.
    if (obj->m_angvelocity.x != 0 || obj->m_angvelocity.y != 0 || obj->m_angvelocity.z != 0)
        obj->m_flags |= NQ3D_SPINS;
    // This draw and the RandomUInt32 below come after a1 a2 a3 and before the next object's
    // position, so the copy constructor must call StartMotion for meshes to keep later objects on
    // the same draws.
    QuatAddAngularVelocity(&obj->m_orientation, obj->m_angvelocity * (4.0f * RandomFloat01()));
    // Backdates the last update by 0 to 999 ms, so the objects of one field do not all share one
    // update time.
    obj->m_lastupdatetime = ClockElapsed() - int32_t(RandomUInt32() % 1000);
    obj->Animate(0);
}

// The position of object i in the box: jittered grid cell or random.
GVector PlaceObject(const GVector& h, bool grid, float cell, const int g[3])
{
    // All three draws are taken in both branches, so the grid flag changes where objects go but
    // not which draws later objects get.
    float r1 = RandomFloat01(), r2 = RandomFloat01(), r3 = RandomFloat01();
    if (!grid)
        return {2 * h.x * r1 - h.x, 2 * h.y * r2 - h.y, 2 * h.z * r3 - h.z};
    // The cell centre less the half-extent, jittered by up to one unit either way; the cell width
    // comes from h.x alone for all three axes. With h.x 10 and k 2, the cell is 10, and g[0] 1
    // with r1 0.5 gives 10 + 5 - 10 = 5.
    return {(r1 - 0.5f) * 2 + cell * float(g[0]) + cell / 2 - h.x,
            (r2 - 0.5f) * 2 + cell * float(g[1]) + cell / 2 - h.y,
            (r3 - 0.5f) * 2 + cell * float(g[2]) + cell / 2 - h.z};
}

// The cell after g: x fastest, then y; z grows without bound.
void NextCell(int g[3], int k)
{
    // With k 2 the cells run (0,0,0), (1,0,0), (0,1,0), (1,1,0), (0,0,1): every k squared cells, z
    // rises one layer.
    if (++g[0] < k)
        return;
    g[0] = 0;
    if (++g[1] < k)
        return;
    g[1] = 0;
    ++g[2];
}

} // namespace

// Both hooks are plain globals that every field reads each frame, so the client's replacement
// takes effect for fields already built.
bool (*ParticleFieldInSpaceView)() = AlwaysInSpaceView;
int32_t* gDoSpaceJunk = &g_defaultSpaceJunk;

// ---- objects ----------------------------------------------------------

MeshParticleObject::MeshParticleObject(const char* file, const char* name)
{
    NQMesh* found = GetMesh(file, name, nullptr);
    mesh = found ? NewMeshObject(found, nullptr, nullptr) : nullptr;
    // Effects are attached only to a loaded mesh; otherwise the object keeps a null mesh, and
    // Animate and Render do nothing.
    if (mesh)
        AttachMeshEffects(mesh);
    else
        LogOrPrintf("Debris mesh %s in %s could not be loaded\n", name ? name : "(none)", file ? file : "(none)");
}

// A deep copy: the clone owns its own mesh object, which its destructor deletes independently of
// the source's.
MeshParticleObject::MeshParticleObject(const MeshParticleObject& source)
    : ParticleFieldObject(source),
      mesh(source.mesh ? static_cast<NQMeshObject*>(source.mesh->Clone()) : nullptr)
{
}

MeshParticleObject::~MeshParticleObject() { delete mesh; }

NQObject* MeshParticleObject::Clone() { return new MeshParticleObject(*this); }

void MeshParticleObject::Animate(float dt)
{
    // Outside space view the mesh is neither moved nor turned, so it keeps its last place until
    // the view returns.
    if (!mesh || !ParticleFieldInSpaceView())
        return;
    // Turning needs the highest debris level; at lower levels the mesh keeps its orientation but
    // still follows the field object's position.
    if (*gDoSpaceJunk > 2) {
        QuatAddAngularVelocity(&m_orientation, m_angvelocity * dt);
        mesh->m_orientation = m_orientation;
    }
    // Copied every step, so a wrap of the field object moves the drawn mesh too.
    mesh->m_position = m_position;
    mesh->Animate(dt);
}

void MeshParticleObject::Render(NQGL* gl, int pass)
{
    if (mesh && ParticleFieldInSpaceView())
        NQMeshObject::RenderMesh(mesh, gl, pass, false);
}

FXEventParticleObject::FXEventParticleObject(const char* effect, float scale)
    : event(new FXEvent(effect, 1.0f, 0.0f)), distanceScale(scale)
{
}

// The first constructor always creates an event, so the source's event is cloned without a null
// test.
FXEventParticleObject::FXEventParticleObject(const FXEventParticleObject& source)
    : ParticleFieldObject(source),
      event(static_cast<FXEvent*>(source.event->Clone())),
      distanceScale(source.distanceScale)
{
}

FXEventParticleObject::~FXEventParticleObject() { delete event; }

NQObject* FXEventParticleObject::Clone() { return new FXEventParticleObject(*this); }

void FXEventParticleObject::Animate(float dt)
{
    // The intensity grows with camera distance: a scale of 50 and a distance of 25 give 0.5. A
    // scale of 0 (constant-intensity fields) leaves the intensity as the event was built.
    if (distanceScale > 0)
        event->SetIntensity(Length(m_position - CameraEye()) / distanceScale);
    // The position is copied before stepping, so the event runs where the field object now is.
    event->m_position = m_position;
    event->Animate(dt);
}

FXNebulaParticleObject::FXNebulaParticleObject(const FXInfoObject* definition)
{
    inner = ParamNumber(definition, "Inner", 0);
    outer = ParamNumber(definition, "Outer", 100);
    radius = ParamNumber(definition, "Radius", 100);
    // Converts degrees to radians: a Rotation of 90 allows up to about 1.571 radians per unit of
    // dt.
    maxSpin = ParamNumber(definition, "Rotation", 0) * 3.1416f / 180.0f;
    // Uniform within plus or minus maxSpin; this is the layout's "spin" draw, taken inside make.
    spin = maxSpin * 2 * (RandomFloat01() - 0.5f);
    NQSupervisor* sv = CurrentSupervisor();
    // Without a supervisor the puff keeps a null material and takes no material reference.
    if (!sv)
        return;
    // All puffs share this material: the last puff built chooses its texture.
    material = sv->GetMaterial("nebulamat");
    if (const char* texture = definition->GetParam("Texture")) {
        if (NQTexture* t = sv->GetTexture(texture, kTextureFlags)) {
            // The old texture is released only when a new one has loaded; a failed load keeps the
            // previous texture.
            if (material->texturemap)
                sv->ReleaseTexture(material->texturemap);
            material->texturemap = t;
        }
    }
    // Set again on every build, so each puff's construction leaves the shared material blended and
    // white.
    material->flags |= NQMAT_BLENDED | NQMAT_BLEND_SRCALPHA;
    std::fill(material->diffuse, material->diffuse + 4, 1.0f);
}

FXNebulaParticleObject::FXNebulaParticleObject(const FXNebulaParticleObject& source)
    : ParticleFieldObject(source),
      inner(source.inner),
      outer(source.outer),
      radius(source.radius),
      angle(0),
      maxSpin(source.maxSpin),
      spin(source.maxSpin * 2 * (RandomFloat01() - 0.5f)),
      material(source.material)
{
    std::copy(source.tint, source.tint + 4, tint);
    // Each clone takes its own material reference, which its destructor gives back.
    if (material && CurrentSupervisor())
        CurrentSupervisor()->AddMaterialRef(material);
}

FXNebulaParticleObject::~FXNebulaParticleObject()
{
    if (material && CurrentSupervisor())
        CurrentSupervisor()->ReleaseMaterial(material);
}

NQObject* FXNebulaParticleObject::Clone() { return new FXNebulaParticleObject(*this); }

void FXNebulaParticleObject::Animate(float dt)
{
    // One step of wrapping keeps the angle within 0 to 2π as long as a step turns less than a full
    // circle: 6.2 + 0.1 becomes about 0.017.
    angle += spin * dt;
    if (angle < 0)
        angle += kTwoPi;
    else if (angle > kTwoPi)
        angle -= kTwoPi;
}

void FXNebulaParticleObject::SetTint(const float rgba[4]) { std::copy(rgba, rgba + 4, tint); }

float FXNebulaParticleObject::Fade(float dist) const
{
    // A zero-width ramp draws nothing rather than dividing by zero.
    if (dist <= inner) {
        // The rising half, from 0 at a quarter radius to 0.5 at inner. With inner 100 and radius
        // 100 the span is 75, so a distance of 62.5 gives 37.5 x 0.5 / 75 = 0.25. Nearer than a
        // quarter radius, the fade is negative and the puff is not drawn.
        float span = inner - radius / 4;
        return span != 0 ? (dist - radius / 4) * 0.5f / span : 0;
    }
    // The falling half, from 0.5 at inner down to 0 at outer; with the defaults 0 and 100, a
    // distance of 50 gives 0.25.
    if (dist <= outer)
        return outer != inner ? (outer - dist) * 0.5f / (outer - inner) : 0;
    return 0;
}

void FXNebulaParticleObject::Weights(const GVector& n, float f, float out[6])
{
    // Each face's weight is 2f times the view component minus 0.5, so a face shows only where that
    // component exceeds 0.25 / f. Seen straight along +z with f 0.5, +z gets 0.5, -z gets -1.5 and
    // the other four get -0.5: one billboard.
    out[0] = 2 * f * n.z - 0.5f;
    out[1] = 2 * f * n.x - 0.5f;
    out[2] = -2 * f * n.z - 0.5f;
    out[3] = -2 * f * n.x - 0.5f;
    out[4] = 2 * f * n.y - 0.5f;
    out[5] = -2 * f * n.y - 0.5f;
}

void FXNebulaParticleObject::Render(NQGL* gl, int pass)
{
    BillboardBuffer* buffer = GetBillboardBuffer();
    // Pass 0 draws no puffs; the batch is filled and flushed only in the other passes.
    if (pass == 0 || !buffer)
        return;
    GVector d = m_position - CameraEye();
    // Only the puff's centre is tested, so a puff just behind the camera plane disappears whole.
    if (Dot(d, CameraForward()) < 0)
        return;
    float dist = Length(d);
    float f = Fade(dist) * tint[3];
    // A zero distance is skipped also because d is divided by it on the next lines.
    if (f <= 0 || dist <= 0)
        return;
    float w[6];
    Weights(d * (1.0f / dist), f, w);
    for (int i = 0; i < 6; ++i) {
        if (w[i] <= 0)
            continue;
        float colour[4] = {tint[0], tint[1], tint[2], w[i]};
        // The four side faces turn about y, and the two ±y faces about z; AddBillboard turns this
        // axis by the puff's angle about the view line.
        GVector axis = i < 4 ? GVector{0, 1, 0} : GVector{0, 0, 1};
        // The result is ignored: puffs that do not fit, or that sit too near the view plane, are
        // dropped.
        buffer->AddBillboard(gl, material, m_position, colour, axis, radius, angle);
    }
}

// ---- the field --------------------------------------------------------

template <class Make>
void ParticleField::Place(Make make)
{
    SeedRandom(kLayoutSeed);
    // The grid side: 30 objects give floor(3.1) = 3 cells per axis, so 27 fill the box and the
    // last three start a layer past +h.z.
    int k = int(std::floor(powf(float(count), 0.33333334f)));
    // Zero objects give k 0, and the cell width is then 0 instead of a division by zero.
    float cell = k > 0 ? 2 * halfExtents.x / float(k) : 0;
    int g[3] = {0, 0, 0};
    // Every slot starts null, so slots that make leaves empty are skipped by all loops and by the
    // destructor.
    objects = new ParticleFieldObject*[count]();
    for (uint32_t i = 0; i < count; ++i) {
        // The position is drawn before make, giving the order r1 r2 r3, then a1 a2 a3, then make's
        // own draws.
        GVector p = PlaceObject(halfExtents, grid != 0, cell, g);
        if (grid)
            NextCell(g, k);
        float a1 = RandomFloat01(), a2 = RandomFloat01(), a3 = RandomFloat01();
        objects[i] = make(i, a1, a2, a3);
        if (objects[i])
            objects[i]->m_position = p;
    }
}

ParticleField::ParticleField(const char* fieldName, uint32_t n, const GVector& h, int gridFlag,
                             int constantIntensity, float interval)
    : count(n), halfExtents(h), wrapInterval(interval), grid(gridFlag), name(fieldName ? fieldName : "")
{
    // Event intensity scales by the box's half-diagonal: half-extents (30, 40, 0) give 50.
    // Constant intensity leaves 0, which the event objects treat as no scaling.
    distanceScale = constantIntensity ? 0 : Length(h);
    Build(fieldName);
    InitSharedBuffers();
}

void ParticleField::Build(const char* fieldName)
{
    FXInfo* info = GetFXInfo();
    // When several share the name, a list wins over an object, and an object over an effect.
    FXInfoList* list = info ? info->FindList(fieldName) : nullptr;
    FXEffectDef* effect = info ? info->FindEffect(fieldName) : nullptr;
    FXInfoObject* object = info ? info->FindObject(fieldName) : nullptr;
    // An empty list stands aside for an object or effect of the same name.
    if (list && list->Count() == 0)
        list = nullptr;
    // Nothing to build: count becomes 0 and objects stays null, which every loop over count
    // tolerates.
    if (!list && !effect && !object) {
        count = 0;
        return;
    }
    Place([&](uint32_t, float a1, float a2, float a3) -> ParticleFieldObject* {
        if (list) {
            // One mesh item per object, chosen by a random index; the empty-list check above keeps
            // the modulus nonzero.
            FXStringList* item = list->GetItem(RandomUInt32() % uint32_t(list->Count()));
            auto* obj = new MeshParticleObject(item->GetString(0), item->GetString(1));
            StartMotion(obj, a1, a2, a3);
            return obj;
        }
        if (object) {
            // Marks the field as nebula: VisibleCount then uses level 3, and the copy constructor
            // starts no mesh motion.
            nebula = 1;
            return new FXNebulaParticleObject(object);
        }
        // Effect fields always step and draw all their objects, whatever the debris level.
        kindLevel = 3;
        return new FXEventParticleObject(fieldName, distanceScale);
    });
}

ParticleField::ParticleField(const ParticleField& source)
    : NQObject(source),
      count(source.count),
      kindLevel(source.kindLevel),
      halfExtents(source.halfExtents),
      wrapInterval(source.wrapInterval),
      grid(source.grid),
      nebula(source.nebula),
      name(source.name),
      distanceScale(source.distanceScale)
{
    if (count == 0)
        return;
    // The clone takes the draws the source took, so the layouts are equal:
    // a mesh field's item draw is taken and unused, and only meshes start
    // turning (a puff's clone draws its own spin, as the puff did).
    bool meshes = !nebula && kindLevel == 0;
    Place([&](uint32_t i, float a1, float a2, float a3) -> ParticleFieldObject* {
        // The discarded item draw, which keeps later draws aligned with the source's.
        if (meshes)
            RandomUInt32();
        // The source's object is cloned in its current state, and its position is then overwritten
        // by the same placement the source got. The clone therefore starts from the original
        // layout even if the source's objects have since wrapped; a null source slot stays null.
        auto* obj = source.objects[i] ? static_cast<ParticleFieldObject*>(source.objects[i]->Clone()) : nullptr;
        if (obj && meshes)
            StartMotion(obj, a1, a2, a3);
        return obj;
    });
}

ParticleField::~ParticleField()
{
    // objects is null only when count is 0, which this test covers.
    for (uint32_t i = 0; objects && i < count; ++i)
        delete objects[i];
    delete[] objects;
}

NQObject* ParticleField::Clone() { return new ParticleField(*this); }

void ParticleField::SetTint(const float rgba[4])
{
    // Only puffs take the tint; mesh and event objects ignore it.
    for (uint32_t i = 0; i < count; ++i)
        if (objects[i])
            objects[i]->SetTint(rgba);
}

uint32_t ParticleField::VisibleCount() const
{
    // Puff fields always use level 3; the others take the debris level, raised to kindLevel (3 for
    // events).
    int level = nebula ? 3 : *gDoSpaceJunk;
    if (kindLevel > level)
        level = kindLevel;
    if (level <= 0)
        return 0;
    // The 64-bit product cannot overflow. A count of 90 at level 1 gives 30; a level of 5 gives
    // 150, capped at 90; level 0 or below gives none. The objects kept are the first in placement
    // order.
    uint64_t share = uint64_t(count) * uint64_t(level) / 3;
    return uint32_t(std::min<uint64_t>(count, share));
}

bool ParticleField::WrapPosition(GVector* p, const GVector& centre, const GVector& h)
{
    float* coordinate[3] = {&p->x, &p->y, &p->z};
    const float camera[3] = {centre.x, centre.y, centre.z};
    const float half[3] = {h.x, h.y, h.z};
    bool moved = false;
    float d[3];
    for (int a = 0; a < 3; ++a) {
        float e = half[a];
        d[a] = *coordinate[a] - camera[a];
        // A half-extent of 0 or less leaves that axis unwrapped, which also avoids dividing by
        // zero below.
        if (e <= 0)
            continue;
        if (d[a] < -e) {
            // With e 10, a d of -25 gives floor(35 / 20) = 1 and ends at -5.
            d[a] += std::floor(std::fabs(d[a] - e) / (2 * e)) * 2 * e;
            moved = true;
        } else if (d[a] > e) {
            // With e 10, a d of 47 gives floor(57 / 20) = 2 and ends at 7.
            d[a] -= std::floor(std::fabs(d[a] + e) / (2 * e)) * 2 * e;
            moved = true;
        }
    }
    if (moved)
        *p = centre + GVector{d[0], d[1], d[2]};
    return moved;
}

void ParticleField::Animate(float dt)
{
    uint32_t visible = VisibleCount();
    wrapTimer += dt;
    if (wrapTimer >= wrapInterval) {
        GVector eye = CameraEye();
        // A camera coordinate above 1000000 skips the whole step, stepping included. The timer
        // stays due, so the test repeats next frame.
        if (eye.x > 1000000 || eye.y > 1000000 || eye.z > 1000000)
            return;
        // Only visible objects wrap; hidden ones keep their positions until a higher level shows
        // them.
        for (uint32_t i = 0; i < visible; ++i)
            if (objects[i])
                WrapPosition(&objects[i]->m_position, eye, halfExtents);
        // The timer is reset rather than reduced by the interval, so the excess time of the due
        // step is dropped.
        wrapTimer = 0;
    }
    for (uint32_t i = 0; i < visible; ++i) {
        if (!objects[i])
            continue;
        // Update runs before Animate for each object, and only for the visible share.
        objects[i]->Update(dt);
        objects[i]->Animate(dt);
    }
}

void ParticleField::Render(NQGL* gl, int pass)
{
    if (gl->GetState(25) == 1)
        return;
    uint32_t visible = VisibleCount();
    for (uint32_t i = 0; i < visible; ++i)
        if (objects[i])
            objects[i]->Render(gl, pass);
    // One flush per field and drawing pass, after all of the field's puffs have been added, so
    // they go out in one draw call.
    BillboardBuffer* buffer = GetBillboardBuffer();
    if (pass != 0 && buffer && buffer->VertexCount() > 0)
        buffer->Flush(gl);
}

void ParticleField::InitSharedBuffers()
{
    // Later fields reuse the buffer; after FreeSharedBuffers, the next field builds a new one.
    if (!g_billboards)
        g_billboards = new BillboardBuffer();
}

void ParticleField::FreeSharedBuffers()
{
    delete g_billboards;
    g_billboards = nullptr;
}

BillboardBuffer* GetBillboardBuffer() { return g_billboards; }

// ---- the billboard batch ----------------------------------------------

BillboardBuffer::BillboardBuffer() : primitive{}, positions{}, colours{}, texcoords{}, indices{}
{
    // The primitive points into this object's own arrays, so vertices written there are what
    // DrawPrimitive reads; a copy would point back at the source's arrays.
    primitive.kind = NQPRIM_TRIANGLES;
    primitive.data.trianglearray.vertex = positions;
    primitive.data.trianglearray.colour = colours;
    primitive.data.trianglearray.texcoord = texcoords;
    primitive.data.trianglearray.index = indices;
}

BillboardBuffer::~BillboardBuffer() = default;

bool BillboardBuffer::AddBillboard(NQGL*, NQMaterial* material, const GVector& p, const float c[4],
                                   const GVector& axis, float s, float angle)
{
    uint32_t first = uint32_t(primitive.count);
    // Vertices come in fours, so the batch holds 128 billboards, and the next one is refused once
    // 512 vertices are used.
    if (first + 4 > kCapacity)
        return false;
    GVector eye = CameraEye();
    // Behind the viewer: the point's depth along the view direction.
    if (Dot(p - eye, NormalizeOrZero(CameraForward())) < 0.01f)
        return false;
    // v points from the eye to the puff. The axis turned by angle about v gives u, and r and t
    // complete a frame facing the viewer; if the turned axis lies along v, r and t are zero and
    // the quad collapses to p.
    GVector v = NormalizeOrZero(p - eye);
    Matrix4 turn;
    Matrix4FromAxisAngle(&turn, v, angle);
    GVector u;
    Matrix4TransformPoint(turn, axis, &u);
    GVector r = NormalizeOrZero(Cross(v, u));
    GVector t = Cross(v, r);
    // The corners sit s along r and t from p, so a halfSize of s gives a quad 2s across: a puff of
    // radius 100 spans 200.
    const GVector corners[4] = {p - s * r - s * t, p - s * r + s * t, p + s * r + s * t, p + s * r - s * t};
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (uint32_t j = 0; j < 4; ++j) {
        uint32_t at = first + j;
        positions[at * 3] = corners[j].x;
        positions[at * 3 + 1] = corners[j].y;
        positions[at * 3 + 2] = corners[j].z;
        std::copy(c, c + 4, colours + at * 4);
        texcoords[at * 2] = uv[j][0];
        texcoords[at * 2 + 1] = uv[j][1];
    }
    // Two triangles, 0-1-2 and 0-2-3, over the four new vertices.
    const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
    int index = primitive.data.trianglearray.numindices;
    for (int j = 0; j < 6; ++j)
        indices[index + j] = uint16_t(first + order[j]);
    primitive.data.trianglearray.numindices = index + 6;
    primitive.count = int(first + 4);
    // One material per batch: the whole batch is drawn with the last billboard's material, and
    // every puff takes its material from "nebulamat".
    primitive.material = material;
    return true;
}

void BillboardBuffer::Flush(NQGL* gl)
{
    if (primitive.count == 0)
        return;
    // Textures are loaded before the material is set and the batch drawn.
    if (primitive.material)
        primitive.material->LoadTextures();
    gl->SetMaterial(primitive.material);
    gl->DrawPrimitive(&primitive, 1);
    // The counts are reset after drawing, so the next pass or field reuses the arrays from the
    // start.
    primitive.count = 0;
    primitive.data.trianglearray.numindices = 0;
}
