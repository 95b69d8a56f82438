// Scanner sweep and polygon effects (drawn in fxscanner.h).
//
// Scanner geometry in its own frame, h = angle / 2, step = angle / 7:
//
//     fan      0 origin; 1..8 the arc at -h, -h + step, ..., +h;
//              9..15 the arc back at h - step, ..., -h (seen from both sides)
//     outline  (origin, arc -h) (origin, arc +h) (origin, sweep point)
//
// The sweep point runs from -h to +h as phase goes from 0 to 1; the whole
// sector is turned about x by tilt x timer - tilt / 2 degrees.
//
// Polygon records once built, with n corners: points holds the n corners
// and a copy of the first; the fill fans over n of them, the outline strips
// over all n + 1.
#include "nq/fx/fxscanner.h"

#include <cmath>
#include <cstring>

#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqgl.h"

namespace {

static_assert(sizeof(GVector) == 3 * sizeof(float), "corners are handed to the driver as packed floats");

constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;
// Additive blend without depth writes.
constexpr uint32_t kStateWord = NQMAT_BLENDED | NQMAT_BLEND_ONE | NQMAT_NO_ZWRITE;

void InitMaterial(NQMaterial* m, float r, float g, float b, float a)
{
    memset(m, 0, sizeof *m);
    m->diffuse[0] = r, m->diffuse[1] = g, m->diffuse[2] = b, m->diffuse[3] = a;
    m->flags = kStateWord;
}

void InitRecord(NQPrimitive* p, NQMaterial* material, uint32_t kind, int count)
{
    memset(p, 0, sizeof *p);
    p->material = material;
    p->kind = kind;
    p->count = count;
}

void PutPoint(float* out, const GVector& p)
{
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
}

// Only the blended passes of the normal pass kind draw these effects.
bool DrawsIn(NQGL* gl, int pass)
{
    return pass != 0 && gl->GetState(NQGL_STATE_RENDER_MODE) == NQGL_RENDER_NORMAL;
}

void DrawWith(NQGL* gl, NQPrimitive* record)
{
    gl->SetMaterial(record->material->LoadTextures());
    gl->DrawPrimitive(record, 0);
}

constexpr int64_t kNoStep = INT64_MIN;

// False when the scanner was already stepped at this game-clock time.
bool FirstStepThisFrame(int64_t* lastStep)
{
    GameClock* clock = GetCurrentGameClock();
    if (!clock)
        return true;
    if (*lastStep == clock->GetElapsed())
        return false;
    *lastStep = clock->GetElapsed();
    return true;
}

int CheckedCount(int count)
{
    if (count >= 0)
        return count;
    LogOrPrintf("NQPolygonEffect: %d corners refused; none used\n", count);
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Scanner

NQScannerEffect::NQScannerEffect(float r, float a, float t)
    : phase(0.0f), timer(0.0f), angle(a), tilt(t), radius(r), fanTexCoords{}, lastStep(kNoStep)
{
    m_visible = 0;
    InitMaterial(&fanMaterial, 0.0f, 0.7f, 0.0f, 0.5f);
    InitMaterial(&outlineMaterial, 0.0f, 1.0f, 0.0f, 1.0f);
    InitRecord(&fan, &fanMaterial, NQPRIM_STRIP4, kFanVertices);
    fan.data.strip.vertex = fanPositions;
    fan.data.strip.texcoord = fanTexCoords;
    InitRecord(&outline, &outlineMaterial, NQPRIM_LINES, kOutlineVertices);
    outline.data.linearray.position = outlinePositions;

    const float h = angle / 2.0f, step = angle / 7.0f;
    PutPoint(fanPositions, GVector{0, 0, 0});
    for (int i = 0; i < 8; ++i)
        PutPoint(fanPositions + 3 * (1 + i), ArcPoint(-h + step * float(i)));
    for (int i = 0; i < 7; ++i)
        PutPoint(fanPositions + 3 * (9 + i), ArcPoint(h - step * float(i + 1)));
    for (int v = 0; v < kOutlineVertices; v += 2)
        SetOutlinePoint(v, GVector{0, 0, 0});
    SetOutlinePoint(1, ArcPoint(-h));
    SetOutlinePoint(3, ArcPoint(h));
    SetOutlinePoint(5, ArcPoint(h));
}

NQScannerEffect::~NQScannerEffect()
{
    DisableUpdates();
}

GVector NQScannerEffect::ArcPoint(float degrees) const
{
    const float t = degrees * kRadiansPerDegree;
    return GVector{radius * std::sin(t), 0.0f, radius * std::cos(t)};
}

void NQScannerEffect::SetOutlinePoint(int vertex, const GVector& p)
{
    PutPoint(outlinePositions + 3 * vertex, p);
}

NQObject* NQScannerEffect::Clone()
{
    return new NQScannerEffect(radius, angle, tilt);
}

void NQScannerEffect::Animate(float seconds)
{
    if (!FirstStepThisFrame(&lastStep))
        return;
    NQ3DObject::Animate(seconds);
    phase += seconds;
    if (phase >= 1.0f)
        phase -= 1.0f;
    timer += seconds;
    if (timer >= 1.0f) {
        timer -= 1.0f;
        if (m_parent)
            m_parent->RemoveChild(this);
        if (m_post != -1)
            RemovePost(NQPOST_SCENE_EFFECT);
    }
    SetOutlinePoint(5, ArcPoint(angle * phase - angle / 2.0f));
}

void NQScannerEffect::Render(NQGL* gl, int pass)
{
    if (!DrawsIn(gl, pass))
        return;
    GVector position;
    Quaternion orientation;
    GetWorldTransform(this, &position, &orientation);
    static const GVector kAxisX = {1, 0, 0};
    gl->PushMatrix();
    gl->Translate(&position);
    gl->RotateQuaternion(&orientation);
    gl->Rotate((tilt * timer - tilt / 2.0f) * kRadiansPerDegree, &kAxisX);
    DrawWith(gl, &fan);
    DrawWith(gl, &outline);
    gl->PopMatrix();
}

void NQScannerEffect::AddPost(int kind)
{
    NQObject::AddPost(kind);
    if (!m_parent)
        EnableUpdates();
    phase = timer = 0.0f;
}

void NQScannerEffect::RemovePost(int kind)
{
    NQObject::RemovePost(kind);
    if (!m_parent)
        DisableUpdates();
    phase = timer = 0.0f;
}

// ---------------------------------------------------------------------------
// Polygon

NQPolygonEffect::NQPolygonEffect() : built(false), closed(false)
{
    m_visible = 0;
    memset(&fillMaterial, 0, sizeof fillMaterial);
    memset(&outlineMaterial, 0, sizeof outlineMaterial);
    InitRecord(&fill, &fillMaterial, NQPRIM_STRIP4, 0);
    InitRecord(&outline, &outlineMaterial, NQPRIM_LINE_STRIP, 0);
}

NQPolygonEffect::NQPolygonEffect(const float rgba[4], const GVector* corners, int count) : NQPolygonEffect()
{
    SetColor(rgba);
    SetPoints(corners, count);
}

NQObject* NQPolygonEffect::Clone()
{
    return new NQPolygonEffect();
}

void NQPolygonEffect::SetColor(const float rgba[4])
{
    memcpy(fillMaterial.diffuse, rgba, 4 * sizeof(float));
    memcpy(outlineMaterial.diffuse, rgba, 3 * sizeof(float));
    outlineMaterial.diffuse[3] = 1.0f;
}

void NQPolygonEffect::SetPoints(const GVector* corners, int count)
{
    count = corners ? CheckedCount(count) : 0;
    points.assign(corners, corners + count);
    closed = false;
    built = false;
}

void NQPolygonEffect::Rebuild()
{
    if (closed) {
        points.pop_back();
        closed = false;
    }
    const size_t n = points.size();
    fillMaterial.flags = outlineMaterial.flags = kStateWord;
    points.push_back(points.front());
    texCoords.assign(2 * n, 0.0f);
    fill.count = int(n);
    fill.data.strip.vertex = &points[0].x;
    fill.data.strip.texcoord = texCoords.data();
    outline.count = int(n + 1);
    outline.data.linearray.position = &points[0].x;
    built = closed = true;
}

void NQPolygonEffect::Render(NQGL* gl, int pass)
{
    if (points.empty())
        return;
    if (!built)
        Rebuild();
    if (!DrawsIn(gl, pass))
        return;
    DrawWith(gl, &fill);
    DrawWith(gl, &outline);
}
