// Sphere, cylinder and plane particle groups and the shared meshes they draw.
//
// Storage, slot i for particle i (i < count < capacity):
//   m_records[i]               position, velocity, orientation, damping,
//                              spin, age, size factor, stamp
//   m_lights[4i .. 4i+3]       cylinders with a light scale > 0 only; in the
//                              light list exactly while i < count
// Records grow by 256 slots, lights in blocks of 1024 with them; a removal
// moves the last record into the hole and the slot's lights stay with the
// slot (they are placed again at the next step).
#include "nq/fx/fxshaped.h"

#include <algorithm>
#include <cmath>

#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmaterial.h"
#include "nq/fx/fxparams.h"
#include "nq/fx/fxpgroup_int.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/meshprocedural.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqobject.h"
#include "nq/utils/envelope.h"
#include "nq/utils/mtrand.h"

// The shared meshes every shaped group draws. FXInitSharedMeshes builds them and
// FXFreeSharedMeshes frees them, and each Render checks its pointers for null before drawing.
SharedParticleMeshes gSharedParticleMeshes;

namespace {

// Records grow by this many slots at a time, and cylinder lights grow by the same number of slots
// at the same moment.
constexpr int32_t kShapedBlock = 256;
// Indexed by detail level, with 0 the densest and 3 the coarsest. The init loops index these
// tables up to kSharedMeshLevels, so that count must not exceed four.
constexpr int kSphereSegments[4][2] = {{14, 18}, {10, 14}, {8, 10}, {6, 8}};
constexpr int kTubeSegments[4] = {24, 18, 12, 8};
constexpr int kBandSegments[4] = {32, 24, 16, 10};

NQPrimitive* NewLevels(int n)
{
    // The records are value-initialised to zero before the procedural builders fill them.
    return new NQPrimitive[n]{};
}

void FreeLevels(NQPrimitive*& prims, int n)
{
    // A null pointer is a no-op. Clearing the pointer afterwards lets FXInitSharedMeshes, which
    // tests spheres for null, build the set again.
    if (!prims)
        return;
    for (int i = 0; i < n; ++i)
        NQPrimitive::FreeData(&prims[i]);
    delete[] prims;
    prims = nullptr;
}

// Row vector times M: v M.
GVector RowTimes(const GVector& v, const Matrix3& m)
{
    // Component j is the sum over k of v_k m[3k+j]; for example, v = (1,0,0) gives row 0.
    return {v.x * m.m[0] + v.y * m.m[3] + v.z * m.m[6], v.x * m.m[1] + v.y * m.m[4] + v.z * m.m[7],
            v.x * m.m[2] + v.y * m.m[5] + v.z * m.m[8]};
}

GVector Row(const Matrix3& m, int r)
{
    // Row r of the row-major 3x3 matrix.
    return {m.m[3 * r], m.m[3 * r + 1], m.m[3 * r + 2]};
}

// Channel c of the envelope's row at the age, 0 for a channel it lacks.
float EnvelopeChannel(NQEnvelope* envelope, float age, int c)
{
    // The evaluation fills the envelope's output row, and the channel is read from that row. A
    // null row, or c at or beyond ChannelCount, gives 0.
    FXEnvelopeValue(envelope, age);
    const float* row = envelope->Output();
    return row && c < envelope->ChannelCount() ? row[c] : 0.0f;
}

} // namespace

// ---------------------------------------------------------------------------
// Shared meshes

void FXInitSharedMeshes()
{
    SharedParticleMeshes& m = gSharedParticleMeshes;
    // Only spheres is tested, because all four sets are built together, so a second call builds
    // nothing again.
    if (m.spheres)
        return;
    m.spheres = NewLevels(kSharedMeshLevels);
    for (int i = 0; i < kSharedMeshLevels; ++i)
        MakeSpherePrimitive(kSphereSegments[i][0], kSphereSegments[i][1], false, true, false, &m.spheres[i], 1.0f);
    m.tubes = NewLevels(kSharedMeshLevels);
    for (int i = 0; i < kSharedMeshLevels; ++i)
        MakeTubePrimitive(kTubeSegments[i], 1, false, false, &m.tubes[i], 1.0f, 1.0f, 1.0f);
    // The current ring radii of each tube level, as pairs. They start at 1 to match the radii the
    // tubes are built with, and tapered cylinders rescale against them.
    std::fill(std::begin(m.tubeRadii), std::end(m.tubeRadii), 1.0f);
    m.bands = NewLevels(kSharedMeshLevels);
    for (int i = 0; i < kSharedMeshLevels; ++i)
        MakeCylinderStripPrimitive(kBandSegments[i], 1, false, false, &m.bands[i], 1.0f, 1.0f);
    // The plane has one record and no detail levels.
    m.plane = NewLevels(1);
    MakeRectanglePrimitive(1, 1, 1, false, m.plane, 1.0f, 1.0f);
}

void FXFreeSharedMeshes()
{
    SharedParticleMeshes& m = gSharedParticleMeshes;
    FreeLevels(m.plane, 1);
    FreeLevels(m.bands, kSharedMeshLevels);
    FreeLevels(m.tubes, kSharedMeshLevels);
    FreeLevels(m.spheres, kSharedMeshLevels);
}

int FXShapedDetailLevel(float distance, float detailFactor, float size, float qualityFactor)
{
    // A zero size takes the coarsest level and avoids dividing by zero.
    if (size == 0.0f)
        return 3;
    // For example, distance 100, factor 1, size 10 and quality 6 give 1.67, which truncates to
    // level 1. A larger quality lowers the level number, which means a denser mesh.
    float level = distance * detailFactor / (size * qualityFactor);
    // Clamped as a float first: NaN and huge values never reach the cast.
    if (!(level > 0.0f))
        return 0;
    return level >= 3.0f ? 3 : int(level);
}

// ---------------------------------------------------------------------------
// Spheres (and the parts planes and cylinders share)

FXSphereParticles::FXSphereParticles(const FXInfoObject* obj)
    : FXParticleGroup(obj), m_records(nullptr), m_envelope(nullptr), m_capacity(0), m_count(0),
      m_detailFactor(1.0f), m_life{}, m_rotation{0, 0, 0}, m_minAngularVelocity{0, 0, 0},
      m_maxAngularVelocity{0, 0, 0}
{
    // The envelope may be null. Size and, for cylinders, shape then come from the life's curves.
    m_envelope = FXLoadEnvelope(FXParamText(obj, "Envelope"));
    m_life.Read(obj, m_envelope);
    float detail = FXParamFloat(obj, "Detail", 1.0f);
    // Detail is inverted, so detail 2 halves the factor and keeps denser meshes out to twice the
    // distance. A non-positive detail gives 1.
    m_detailFactor = detail > 0.0f ? 1.0f / detail : 1.0f;
    m_minAngularVelocity = FXParamVector(obj, "MinAngularVelocity", m_minAngularVelocity);
    // The maximum defaults to the minimum, so a group that gives only the minimum spins at one
    // fixed rate.
    m_maxAngularVelocity = FXParamVector(obj, "MaxAngularVelocity", m_minAngularVelocity);
    m_rotation = FXParamVector(obj, "Rotation", m_rotation);
    // The life checks come first, and only the first failing reason is passed to Refuse.
    std::string why = m_life.Check();
    if (why.empty())
        why = FXCheckBounded({{"MinAngularVelocity", &m_minAngularVelocity.x, 3},
                              {"MaxAngularVelocity", &m_maxAngularVelocity.x, 3},
                              {"Rotation", &m_rotation.x, 3}});
    if (!why.empty())
        Refuse(obj, why.c_str());
}

FXSphereParticles::~FXSphereParticles()
{
    NQFree(m_records);
    delete m_envelope;
}

void FXSphereParticles::Reserve()
{
    // Growth happens while count + 1 >= capacity. For example, capacity 0 grows to 256, and count
    // 255 with capacity 256 grows to 512, so a slot past the new particle always stays free.
    if (m_count + 1 < m_capacity)
        return;
    m_capacity += kShapedBlock;
    m_records = static_cast<Record*>(FXGrowArray(m_records, sizeof(Record), m_capacity, "m_pinfo"));
}

void FXSphereParticles::AddParticle(const GVector* position, const GVector* velocity, const GVector* parentVelocity,
                                    float scale, float age)
{
    Reserve();
    Record& r = m_records[m_count++];
    r.age = age;
    // The stored velocity includes the parent's. Orientation and damping use only the particle's
    // own velocity.
    r.velocity = *velocity + *parentVelocity;
    float speed = Length(*velocity);
    r.orientation = {0, 0, 0, 1};
    // The orientation turns +z onto the emission direction. A zero or non-finite speed leaves it
    // at identity.
    if (speed > 0.0f && std::isfinite(speed))
        QuatFromGVectors(&r.orientation, GVector{0, 0, 1}, *velocity * (1.0f / speed));
    // Each step subtracts this from the velocity, so the particle slows at a constant rate along
    // its emission direction.
    r.damping = *velocity * m_life.DampingRate();
    r.position = *position;
    // One random u serves all three axes, so the angular velocity lies on the segment from the
    // minimum to the maximum.
    float u = RandomFloat01();
    GVector w = m_minAngularVelocity + (m_maxAngularVelocity - m_minAngularVelocity) * u;
    Matrix3 m;
    QuatToMatrix3(&m, r.orientation);
    // The spin is taken through the orientation matrix before the fixed Rotation turns the
    // particle.
    r.angularVelocity = RowTimes(w, m);
    QuatAddAngularVelocity(&r.orientation, m_rotation);
    r.sizeFactor = scale * m_scale;
    r.stamp = FXFrameStamp();
}

void FXSphereParticles::Remove(int i)
{
    // The last record moves into the hole, so order is not kept. The slot's cylinder lights stay
    // with the slot.
    m_records[i] = m_records[--m_count];
}

void FXSphereParticles::Animate(float dt)
{
    // Each step moves the position by the velocity, slows it by the damping and turns the
    // orientation by the angular velocity. The step callback returns true every time.
    FXStepRecords(
        m_records, m_count, m_life.finalTime, dt, FXFrameStamp(), [this](int i) { Remove(i); },
        [this](int i, float step) {
            Record& r = m_records[i];
            r.position += r.velocity * step;
            r.velocity -= r.damping * step;
            QuatAddAngularVelocity(&r.orientation, r.angularVelocity * step);
            return true;
        });
}

void FXSphereParticles::ClearParticles()
{
    // Storage is kept for reuse and only the count is zeroed.
    m_count = 0;
}

float FXSphereParticles::SizeAt(const Record& r)
{
    // The envelope value at the particle's age is used when there is an envelope, otherwise the
    // life's size curve, scaled by the particle's factor.
    float size = m_envelope ? FXEnvelopeValue(m_envelope, r.age) : ParticleSizeCurve(m_life, r.age, nullptr);
    return size * r.sizeFactor;
}

bool FXSphereParticles::CanDraw(int pass) const
{
    return pass != 0 && m_count > 0 && rDoEffects != 0 && m_material;
}

void FXSphereParticles::DrawWithPasses(NQGL* gl, NQPrimitive* prim, const Record& r, int kind)
{
    // The shared record is given this group's engine material before every draw, since all groups
    // draw through the same records. Passes are begun from 0 until BeginPass returns false, with
    // one draw per pass.
    m_material->SetAge(r.age * m_ageScale);
    prim->material = EngineMaterial();
    for (int i = 0; m_material->BeginPass(gl, i, kind, false); ++i) {
        gl->DrawPrimitive(prim, 1);
        m_material->EndPass(gl, kind);
    }
}

void FXSphereParticles::Render(NQGL* gl, int pass)
{
    if (!CanDraw(pass) || !gSharedParticleMeshes.spheres)
        return;
    GVector eye{0, 0, 0}, look, up;
    gl->GetCamera(2, &eye, &look, &up);
    int kind = gl->GetState(NQGL_STATE_RENDER_MODE);
    // For example, rDoEffects 1 gives 6 and 2 gives 11, so higher effect settings keep denser
    // spheres.
    float quality = float(5 * rDoEffects + 1);
    for (int i = 0; i < m_count; ++i) {
        const Record& r = m_records[i];
        float size = SizeAt(r);
        gl->PushMatrix();
        gl->Translate(&r.position);
        GVector scale{size, size, size};
        // The unit sphere is scaled uniformly, and the distance and size together choose its
        // level.
        gl->Scale(&scale);
        int level = FXShapedDetailLevel(Length(r.position - eye), m_detailFactor, size, quality);
        DrawWithPasses(gl, &gSharedParticleMeshes.spheres[level], r, kind);
        gl->PopMatrix();
    }
}

// ---------------------------------------------------------------------------
// Planes

void FXPlaneParticles::Render(NQGL* gl, int pass)
{
    if (!CanDraw(pass) || !gSharedParticleMeshes.plane)
        return;
    int kind = gl->GetState(NQGL_STATE_RENDER_MODE);
    for (int i = 0; i < m_count; ++i) {
        const Record& r = m_records[i];
        float size = SizeAt(r);
        gl->PushMatrix();
        gl->Translate(&r.position);
        // Planes, unlike spheres, are turned by their orientation, and they have no detail levels.
        gl->RotateQuaternion(&r.orientation);
        GVector scale{size, size, size};
        gl->Scale(&scale);
        DrawWithPasses(gl, gSharedParticleMeshes.plane, r, kind);
        gl->PopMatrix();
    }
}

// ---------------------------------------------------------------------------
// Cylinders

FXCylinderParticles::FXCylinderParticles(const FXInfoObject* obj)
    : FXSphereParticles(obj), m_lights(nullptr), m_tapered(false)
{
    // Each length defaults to the one before it: peak to initial, final to peak.
    m_lengthInitial = FXParamFloat(obj, "LengthInitial", 1.0f);
    m_lengthPeak = FXParamFloat(obj, "LengthPeak", m_lengthInitial);
    m_lengthFinal = FXParamFloat(obj, "LengthFinal", m_lengthPeak);
    // A second radius that is never given follows the sizes.
    m_radius2Initial = FXParamFloat(obj, "Radius2Initial", m_life.sizeInitial);
    m_radius2Peak = FXParamFloat(obj, "Radius2Peak",
                                 m_radius2Initial != m_life.sizeInitial ? m_radius2Initial : m_life.sizePeak);
    m_radius2Final =
        FXParamFloat(obj, "Radius2Final", m_radius2Peak != m_life.sizePeak ? m_radius2Peak : m_life.sizeFinal);
    std::string why = FXCheckBounded({{"LengthInitial", &m_lengthInitial},
                                      {"LengthPeak", &m_lengthPeak},
                                      {"LengthFinal", &m_lengthFinal},
                                      {"Radius2Initial", &m_radius2Initial},
                                      {"Radius2Peak", &m_radius2Peak},
                                      {"Radius2Final", &m_radius2Final}});
    if (!why.empty())
        Refuse(obj, why.c_str());
    // With an envelope, channel 0 is length, 1 is radius and 2 is the second radius, and the
    // cylinder is tapered unless there are exactly two channels. The sizes all become channel 1's
    // maximum, which AddParticle uses for light radii.
    if (m_envelope) {
        m_tapered = m_envelope->ChannelCount() != 2;
        float largest = m_envelope->ChannelCount() > 1 ? m_envelope->GetMaxValue(1) : 0.0f;
        m_life.sizeInitial = m_life.sizePeak = m_life.sizeFinal = largest;
    } else {
        m_tapered = m_radius2Initial != m_life.sizeInitial || m_radius2Peak != m_life.sizePeak ||
                    m_radius2Final != m_life.sizeFinal;
    }
}

FXCylinderParticles::~FXCylinderParticles()
{
    ClearParticles();
    // Clearing first takes the live lights out of the light list. Then all 4 x capacity lights are
    // deleted.
    for (int i = 0; m_lights && i < 4 * m_capacity; ++i)
        delete m_lights[i];
    NQFree(m_lights);
}

void FXCylinderParticles::GrowLights()
{
    // This runs before Reserve raises m_capacity on the same condition, so the lights end at four
    // per record slot. For example, capacity 256 becomes 512 slots, which is 2048 lights.
    int32_t slots = m_capacity + kShapedBlock;
    m_lights = static_cast<NQLight**>(FXGrowArray(m_lights, 4 * sizeof(NQLight*), slots, "m_pinfo"));
    for (int32_t i = 4 * m_capacity; i < 4 * slots; ++i) {
        m_lights[i] = new NQLight(NQLIGHT_POINT);
        for (int c = 0; c < 3; ++c)
            m_lights[i]->m_colour[c] = (&m_lightColor.x)[c];
    }
}

void FXCylinderParticles::AddParticle(const GVector* position, const GVector* velocity,
                                      const GVector* parentVelocity, float scale, float age)
{
    if (m_lightScale > 0.0f) {
        if (m_count + 1 >= m_capacity)
            GrowLights();
        // For example, light scale 0.5, largest size 2 and scale 1 give radius 6.
        float largest = std::max(m_life.sizeInitial, std::max(m_life.sizePeak, m_life.sizeFinal));
        for (int k = 0; k < 4; ++k) {
            // These are the lights of slot m_count, the record the base AddParticle fills next.
            NQLight* light = m_lights[4 * m_count + k];
            light->m_radius = m_lightScale * largest * scale * 6.0f;
            light->AddPost(0);
        }
    }
    FXSphereParticles::AddParticle(position, velocity, parentVelocity, scale, age);
}

FXCylinderParticles::Shape FXCylinderParticles::ShapeAt(const Record& r)
{
    Shape s{};
    if (m_envelope) {
        s.length = EnvelopeChannel(m_envelope, r.age, 0);
        s.radius = EnvelopeChannel(m_envelope, r.age, 1);
        s.radius2 = m_tapered ? EnvelopeChannel(m_envelope, r.age, 2) : 0.0f;
    } else {
        // One t for all three curves: the size curve of the non-sprite kinds.
        FXParticleLife life = m_life;
        auto at = [&](float a, float b, float c) {
            life.sizeInitial = a;
            life.sizePeak = b;
            life.sizeFinal = c;
            return ParticleSizeCurve(life, r.age, nullptr);
        };
        s.length = at(m_lengthInitial, m_lengthPeak, m_lengthFinal);
        s.radius = at(m_life.sizeInitial, m_life.sizePeak, m_life.sizeFinal);
        s.radius2 = m_tapered ? at(m_radius2Initial, m_radius2Peak, m_radius2Final) : 0.0f;
    }
    s.length *= r.sizeFactor;
    s.radius *= r.sizeFactor;
    s.radius2 *= r.sizeFactor;
    return s;
}

void FXCylinderParticles::PlaceLights(int i)
{
    const Record& r = m_records[i];
    Shape s = ShapeAt(r);
    Matrix3 m;
    QuatToMatrix3(&m, r.orientation);
    // Four lights sit at plus and minus radius along the first two rows of the orientation matrix.
    const GVector offsets[4] = {Row(m, 0) * s.radius, Row(m, 0) * -s.radius, Row(m, 1) * s.radius,
                                Row(m, 1) * -s.radius};
    // For example, range 4 gives falloff 1, 0.5 and 0.0625. A zero range leaves the last two terms
    // at 0 instead of dividing.
    float range = s.radius * m_lightScale * 6.0f;
    for (int k = 0; k < 4; ++k) {
        NQLight* light = m_lights[4 * i + k];
        light->m_position = r.position + offsets[k];
        light->m_range = range;
        light->m_falloff[0] = 1.0f;
        light->m_falloff[1] = range != 0.0f ? 2.0f / range : 0.0f;
        light->m_falloff[2] = range != 0.0f ? 1.0f / (range * range) : 0.0f;
    }
}

void FXCylinderParticles::Animate(float dt)
{
    // Slots from the new count up to before were vacated this step, so their lights leave the
    // light list. Lower slots are placed again.
    int32_t before = m_count;
    FXSphereParticles::Animate(dt);
    // Lights exist only once a particle was added with a positive light scale.
    if (!m_lights)
        return;
    for (int i = 0; i < m_count; ++i)
        PlaceLights(i);
    for (int i = m_count; i < before; ++i)
        for (int k = 0; k < 4; ++k)
            m_lights[4 * i + k]->RemovePost(0);
}

void FXCylinderParticles::ClearParticles()
{
    for (int i = 0; m_lights && i < 4 * m_count; ++i)
        m_lights[i]->RemovePost(0);
    m_count = 0;
}

void FXCylinderParticles::Render(NQGL* gl, int pass)
{
    SharedParticleMeshes& meshes = gSharedParticleMeshes;
    if (!CanDraw(pass) || !meshes.tubes || !meshes.bands)
        return;
    GVector eye{0, 0, 0}, look, up;
    gl->GetCamera(2, &eye, &look, &up);
    int kind = gl->GetState(NQGL_STATE_RENDER_MODE);
    // Integer division: rDoEffects 1 gives 4 and 2 gives 7.
    float quality = float(rDoEffects * 10 / 3 + 1);
    for (int i = 0; i < m_count; ++i) {
        const Record& r = m_records[i];
        Shape s = ShapeAt(r);
        // The larger of the two radii picks the level.
        float rMax = std::max(s.radius, s.radius2);
        int level = FXShapedDetailLevel(Length(r.position - eye), m_detailFactor, rMax, quality);
        gl->PushMatrix();
        gl->Translate(&r.position);
        gl->RotateQuaternion(&r.orientation);
        NQPrimitive* prim;
        // The shared tube's rings are rescaled in place by the new radius over the present one.
        // For example, present 1 to 2 is a factor of 2, and then 2 to 3 is 1.5. The 0.01 floor
        // keeps the next division nonzero.
        if (m_tapered) {
            GVector scale{1, 1, s.length};
            gl->Scale(&scale);
            float r1 = std::max(0.01f, s.radius), r2 = std::max(0.01f, s.radius2);
            float* present = &meshes.tubeRadii[2 * level];
            ScaleTubeRings(&meshes.tubes[level], r1 / present[0], r2 / present[1]);
            present[0] = r1;
            present[1] = r2;
            prim = &meshes.tubes[level];
        } else {
            // An untapered cylinder is the unit band stretched by radius across and by length
            // along z.
            GVector scale{s.radius, s.radius, s.length};
            gl->Scale(&scale);
            prim = &meshes.bands[level];
        }
        DrawWithPasses(gl, prim, r, kind);
        gl->PopMatrix();
    }
}
