// Sprite particle groups.
//
// Storage, slot i for particle i (i < count < capacity):
//   m_prim position[3i..3i+2]  color[4i..4i+3]  size[i]   the driver's points
//   m_pinfo[i]                 velocity, damping, age, size factor, stamp
//   m_lights[i]                the slot's light (only with a light scale > 0);
//                              in the light list exactly while i < count
// All arrays grow together by 1024 slots; a removal moves the last slot into
// the hole and swaps the light pointers, so free lights stay at the end.
#include <algorithm>
#include <cstring>
#include <limits>

#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmaterial.h"
#include "nq/fx/fxparams.h"
#include "nq/fx/fxpgroup.h"
#include "nq/fx/fxpgroup_int.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqobject.h"
#include "nq/utils/envelope.h"

FXSpriteParticles::FXSpriteParticles(const FXInfoObject* obj)
    : FXParticleGroup(obj), m_pinfo(nullptr), m_envelope(nullptr), m_lights(nullptr), m_prim{}, m_capacity(0),
      m_life{}, m_decay(0.0f)
{
    // With an envelope, all three sizes become the envelope's largest value. The default point
    // size and the light radius in AddParticle then follow the envelope rather than the curve.
    m_envelope = FXLoadEnvelope(FXParamText(obj, "Envelope"));
    m_life.Read(obj, m_envelope);
    if (std::string why = m_life.Check(); !why.empty())
        Refuse(obj, why.c_str());
    if (m_envelope)
        m_life.sizeInitial = m_life.sizePeak = m_life.sizeFinal = m_envelope->GetMaxValue(0);
    // Particles of a final time of 0 or less end at their first step; until
    // then the exponential types show the final size.
    m_decay = m_life.finalTime > 0.0f ? -2.3025851f / (0.3f * m_life.finalTime)
                                      : -std::numeric_limits<float>::infinity();
    m_prim.kind = NQPRIM_POINTS;
    m_prim.material = EngineMaterial();
    m_prim.data.texturedpoint.defaultsize = m_life.sizeInitial;
}

FXSpriteParticles::~FXSpriteParticles()
{
    // Lights still in the light list are taken off before every slot's light is deleted.
    ClearParticles();
    for (int i = 0; m_lights && i < m_capacity; ++i)
        delete m_lights[i];
    NQFree(m_lights);
    NQFree(m_pinfo);
    NQPrimitive::FreeData(&m_prim);
    delete m_envelope;
}

void FXSpriteParticles::Grow()
{
    // All arrays grow to the same capacity. A light is made for each new slot only when
    // m_lightScale is above 0 at that moment.
    int32_t capacity = m_capacity + kSpriteBlock;
    NQTexturedPoint& points = m_prim.data.texturedpoint;
    points.position = static_cast<float*>(
        FXGrowArray(points.position, 3 * sizeof(float), capacity, "m_prim.data.texturedpoint.position"));
    points.size = static_cast<float*>(FXGrowArray(points.size, sizeof(float), capacity, "m_prim.data.texturedpoint.size"));
    points.color = static_cast<float*>(
        FXGrowArray(points.color, 4 * sizeof(float), capacity, "m_prim.data.texturedpoint.color"));
    m_pinfo = static_cast<Info*>(FXGrowArray(m_pinfo, sizeof(Info), capacity, "m_pinfo"));
    if (m_lightScale > 0.0f) {
        m_lights = static_cast<NQLight**>(FXGrowArray(m_lights, sizeof(NQLight*), capacity, "m_pinfo"));
        for (int32_t i = m_capacity; i < capacity; ++i)
            m_lights[i] = new NQLight(NQLIGHT_POINT);
    }
    m_capacity = capacity;
}

void FXSpriteParticles::AddParticle(const GVector* position, const GVector* velocity, const GVector* parentVelocity,
                                    float scale, float age)
{
    // Growing at count + 1 >= capacity keeps one slot spare. With capacity 1024 and 1023
    // particles, the next add first grows to 2048.
    if (m_prim.count + 1 >= m_capacity)
        Grow();
    int i = m_prim.count++;
    reinterpret_cast<GVector*>(m_prim.data.texturedpoint.position)[i] = *position;
    m_prim.data.texturedpoint.size[i] = 1.0f;
    if (m_material)
        m_material->GetColorAtAge(m_prim.data.texturedpoint.color + 4 * i, age * m_ageScale);
    if (m_lights) {
        // The radius uses the largest of the three sizes. For example, light scale 0.5, sizes 1, 3
        // and 2, and scale 2 give 0.5 x 3 x 2 x 6 = 18.
        float largest = std::max(m_life.sizeInitial, std::max(m_life.sizePeak, m_life.sizeFinal));
        m_lights[i]->m_radius = m_lightScale * largest * scale * 6.0f;
        m_lights[i]->AddPost(0);
    }
    Info& info = m_pinfo[i];
    info.velocity = *velocity + *parentVelocity;
    // Damping comes only from the parent's velocity; each step, Animate subtracts damping x step
    // from the velocity.
    info.damping = *parentVelocity * m_life.DampingRate();
    info.age = age;
    info.sizeFactor = scale * m_scale;
    Refresh(i, FXFrameStamp());
}

// Colour, size and light of particle i after it was added or stepped.
void FXSpriteParticles::Refresh(int i, int32_t now)
{
    Info& info = m_pinfo[i];
    info.stamp = now;
    float* color = m_prim.data.texturedpoint.color + 4 * i;
    if (m_material)
        m_material->GetColorAtAge(color, info.age * m_ageScale);
    else
        color[0] = color[1] = color[2] = color[3] = 1.0f;
    float size = m_envelope ? FXEnvelopeValue(m_envelope, info.age) : ParticleSizeCurve(m_life, info.age, &m_decay);
    size *= info.sizeFactor;
    m_prim.data.texturedpoint.size[i] = size;
    if (!m_lights)
        return;
    NQLight* light = m_lights[i];
    for (int c = 0; c < 3; ++c)
        light->m_colour[c] = color[c] * (&m_lightColor.x)[c] * color[3];
    light->m_position = Position(i);
    light->m_range = size * m_lightScale * 6.0f;
    float range = light->m_range;
    light->m_falloff[0] = 1.0f;
    // For range 10 the falloff is (1, 0.2, 0.01). A range of 0 gives (1, 0, 0) instead of dividing
    // by zero.
    light->m_falloff[1] = range != 0.0f ? 2.0f / range : 0.0f;
    light->m_falloff[2] = range != 0.0f ? 1.0f / (range * range) : 0.0f;
}

void FXSpriteParticles::Remove(int i)
{
    // The count drops first, so last names the final live slot. The light of slot i is unposted
    // before the early return, so removing the last particle still takes its light off the list.
    int last = --m_prim.count;
    if (m_lights) {
        m_lights[i]->RemovePost(0);
        std::swap(m_lights[i], m_lights[last]);
    }
    if (i == last)
        return;
    NQTexturedPoint& points = m_prim.data.texturedpoint;
    memcpy(points.position + 3 * i, points.position + 3 * last, 3 * sizeof(float));
    memcpy(points.color + 4 * i, points.color + 4 * last, 4 * sizeof(float));
    points.size[i] = points.size[last];
    m_pinfo[i] = m_pinfo[last];
}

void FXSpriteParticles::Animate(float dt)
{
    // Remove only copies within the existing arrays, so this pointer stays valid while records are
    // removed during the step.
    GVector* positions = reinterpret_cast<GVector*>(m_prim.data.texturedpoint.position);
    int32_t now = FXFrameStamp();
    FXStepRecords(
        m_pinfo, m_prim.count, m_life.finalTime, dt, now, [this](int i) { Remove(i); },
        [&](int i, float step) {
            Info& info = m_pinfo[i];
            positions[i] += info.velocity * step;
            info.velocity -= info.damping * step;
            Refresh(i, now);
            return true;
        });
}

void FXSpriteParticles::Render(NQGL* gl, int pass)
{
    // Pass 0 never draws sprites. Nothing is drawn while hidden, with no particles, with
    // rDoEffects at 0, or without a material.
    if (m_hidden || pass == 0 || m_prim.count == 0 || rDoEffects == 0 || !m_material)
        return;
    int kind = gl->GetState(NQGL_STATE_RENDER_MODE);
    m_prim.material = EngineMaterial();
    // The whole point array is drawn once for each material pass, for as many passes as BeginPass
    // accepts.
    for (int i = 0; m_material->BeginPass(gl, i, kind, false); ++i) {
        gl->DrawPrimitive(&m_prim, 1);
        m_material->EndPass(gl, kind);
    }
}

void FXSpriteParticles::ClearParticles()
{
    // Only live slots' lights are unposted; all lights and arrays stay allocated for reuse.
    for (int i = 0; m_lights && i < m_prim.count; ++i)
        m_lights[i]->RemovePost(0);
    m_prim.count = 0;
}
