// Textured and lightning lines.
//
// Vertex layout of the ribbon (a triangle strip): point i has its left edge
// vertex at 2i and its right edge vertex at 2i + 1, with texture coordinates
// (0, i / (n - 1)) and (1, i / (n - 1)):
//
//     0 ---- 1        point 0
//     |    / |
//     2 ---- 3        point 1
//     ...
//
// Each segment's side offset faces the camera (segment x (eye - point)); an
// inner point takes the mean of its two segments' offsets. An edge pair that
// would be narrower than 3.5 pixels on screen is widened to that.
#include "nq/fx/nqtexturedline.h"

#include <cmath>
#include <cstring>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "nq/utils/matrix4.h"
#include "nq/utils/mtrand.h"

namespace {

// More points than any beam or trail uses; keeps the vertex count of the
// draw record (2 x points) and the array sizes far from overflow.
constexpr unsigned kMaxPoints = 1u << 20;
// Minimum on-screen width of a ribbon pair, in pixels.
constexpr float kMinimumPixels = 3.5f;

unsigned CheckedCount(unsigned count)
{
    // Zero points becomes one, so the arrays always have at least one slot.
    if (count < 1) {
        LogOrPrintf("NQTexturedLine: a line without points refused; one point used\n");
        return 1;
    }
    if (count > kMaxPoints) {
        // Larger counts are clamped, so 2 x count vertices and the byte sizes below cannot
        // overflow.
        LogOrPrintf("NQTexturedLine: %u points refused; %u used\n", count, kMaxPoints);
        return kMaxPoints;
    }
    return count;
}

// Screen position of p under m: the affine transform divided by its third
// coordinate.
void ScreenPoint(const Matrix4& m, const GVector& p, float* x, float* y)
{
    GVector t;
    Matrix4TransformPoint(m, p, &t);
    *x = t.x / t.z;
    *y = t.y / t.z;
}

bool BehindPlane(const float* plane, const GVector& p)
{
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3] < 0.0f;
}

bool SegmentHidden(const float (*frustum)[4], const GVector& a, const GVector& b)
{
    for (int i = 0; i < 6; ++i)
        if (BehindPlane(frustum[i], a) && BehindPlane(frustum[i], b))
            return true;
    return false;
}

void SetPair(float* v, const GVector& p, const GVector& off, bool add)
{
    GVector left = p - off, right = p + off;
    float pair[6] = {left.x, left.y, left.z, right.x, right.y, right.z};
    for (int i = 0; i < 6; ++i)
        v[i] = add ? v[i] + pair[i] : pair[i];
}

} // namespace

void NQTexturedLine::Allocate(NQMaterial* material, unsigned count, float w)
{
    capacity = CheckedCount(count);
    // Every slot starts in use, so LayTexCoords below fills all of texCoords, which is not zeroed.
    pointCount = capacity;
    positions = static_cast<float*>(NQMalloc(size_t(capacity) * 6 * sizeof(float)));
    texCoords = static_cast<float*>(NQMalloc(size_t(capacity) * 4 * sizeof(float)));
    points = static_cast<GVector*>(NQMalloc(size_t(capacity) * sizeof(GVector)));
    memset(positions, 0, size_t(capacity) * 6 * sizeof(float));
    memset(points, 0, size_t(capacity) * sizeof(GVector));
    // Zeroing the record leaves its colour pointer null, so the strip draws without vertex
    // colours.
    memset(&primitive, 0, sizeof primitive);
    primitive.material = material;
    primitive.kind = NQPRIM_STRIP;
    primitive.data.strip.vertex = positions;
    primitive.data.strip.texcoord = texCoords;
    width = w;
    LayTexCoords();
}

void NQTexturedLine::LayTexCoords()
{
    // The last point gets v = 1; e.g. 5 points give 0, 0.25, 0.5, 0.75 and 1. A single point
    // divides by 1 and gets v = 0.
    float last = pointCount > 1 ? float(pointCount - 1) : 1.0f;
    for (uint32_t i = 0; i < pointCount; ++i) {
        float v = float(i) / last;
        float* t = texCoords + 4 * i;
        t[0] = 0.0f, t[1] = v, t[2] = 1.0f, t[3] = v;
    }
    primitive.count = int(2 * pointCount);
}

NQTexturedLine::NQTexturedLine(NQMaterial* material, const GVector& a, const GVector& b, float w)
{
    Allocate(material, 2, w);
    points[0] = a;
    points[1] = b;
}

NQTexturedLine::NQTexturedLine(NQMaterial* material, const GVector& a, const GVector& b, int segments, float w)
{
    if (segments < 1)
        LogOrPrintf("NQTexturedLine: %d segments refused; one used\n", segments);
    // Fewer than one segment falls back to two points; otherwise segments + 1 points, clamped by
    // CheckedCount.
    unsigned n = segments < 1 ? 2u : CheckedCount(unsigned(segments) + 1u);
    Allocate(material, n, w);
    SetEndpoints(a, b, int(pointCount));
}

NQTexturedLine::NQTexturedLine(NQMaterial* material, const GVector* source, unsigned count, float w)
{
    Allocate(material, count, w);
    if (source)
        memcpy(points, source, size_t(pointCount) * sizeof(GVector));
}

NQTexturedLine::~NQTexturedLine()
{
    NQFree(positions);
    NQFree(texCoords);
    NQFree(points);
}

NQObject* NQTexturedLine::Clone()
{
    return nullptr;
}

void NQTexturedLine::Animate(float) {}

void NQTexturedLine::SetEndpoints(const GVector& a, const GVector& b, int n)
{
    if (n < 1)
        return;
    // E.g. a = (0,0,0), b = (4,0,0) and n = 5 place points at x = 0, 1, 2, 3 and 4; n above
    // capacity is cut to capacity.
    unsigned count = unsigned(n) > capacity ? capacity : unsigned(n);
    float last = count > 1 ? float(count - 1) : 1.0f;
    for (unsigned i = 0; i < count; ++i)
        points[i] = a + (b - a) * (float(i) / last);
    // Texture coordinates are laid again only when the count changes, since they depend only on
    // the count.
    if (count != pointCount) {
        pointCount = count;
        LayTexCoords();
    }
}

void NQTexturedLine::Render(NQGL* gl, int pass)
{
    NQMaterial* material = primitive.material;
    if (!material || ((material->flags & NQMAT_BLENDED) != 0) == (pass == 0))
        return;
    NQSupervisor* sv = CurrentSupervisor();
    // 3.5 pixels over the display width; e.g. 1920 pixels give about 0.00182, and a width of 0
    // turns the widening off.
    float minimum = gl->displayWidth > 0 ? kMinimumPixels / float(gl->displayWidth) : 0.0f;
    Matrix4 projection, view, model, projView, test;
    gl->GetProjectionMatrix(2, &projection);
    gl->GetViewMatrix(2, &view);
    gl->GetMatrix(&model);
    Matrix4Multiply(projection, view, &projView);
    // Projection x view x model, used to measure how wide each pair appears on screen.
    Matrix4Multiply(projView, model, &test);
    GVector eye = {0, 0, 0};
    if (sv)
        eye = sv->m_eye[2];
    else
        gl->GetCamera(2, &eye, nullptr, nullptr);

    // Pair 0 starts at zero because the first SetPair adds into it.
    memset(positions, 0, 6 * sizeof(float));
    if (pointCount < 2)
        return;
    bool visible = false;
    for (uint32_t i = 0; i + 1 < pointCount; ++i) {
        const GVector& p = points[i];
        const GVector& q = points[i + 1];
        GVector off = Cross(q - p, eye - p);
        float len2 = Dot(off, off);
        off = len2 <= 1e-6f ? GVector{0, 0, 0} : off * (width / std::sqrt(len2));
        float x0, y0, x1, y1;
        ScreenPoint(test, p - off, &x0, &y0);
        ScreenPoint(test, p + off, &x1, &y1);
        float d2 = (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0);
        GVector here = off;
        // A zero distance is skipped to avoid dividing by zero; a narrow pair is scaled so its
        // screen distance reaches the minimum.
        if (d2 < minimum * minimum && d2 > 0.0f)
            here = off * (minimum / std::sqrt(d2));
        SetPair(positions + 6 * i, p, here, true);
        // Only the segment's first pair uses the widened offset; the second pair takes the plain
        // offset.
        SetPair(positions + 6 * (i + 1), q, off, false);
        if (!sv || !SegmentHidden(sv->m_frustum, p, q))
            visible = true;
    }
    if (!visible)
        return;
    for (uint32_t i = 1; i + 1 < pointCount; ++i)
        for (int k = 0; k < 6; ++k)
            positions[6 * i + k] *= 0.5f;
    primitive.count = int(2 * pointCount);
    // Binds the material, with its textures loaded, before the single draw.
    gl->SetMaterial(material->LoadTextures());
    gl->DrawPrimitive(&primitive, 0);
}

// ---------------------------------------------------------------------------

NQLightningLine::NQLightningLine(NQMaterial* material, const GVector& a, const GVector& b, int segments, float w,
                                 float j)
    : NQTexturedLine(material, a, b, segments, w), jitter(j), start(a), end(b)
{
}

NQObject* NQLightningLine::Clone()
{
    // The segment count is rebuilt from the point count, e.g. 9 points give 8 segments.
    return new NQLightningLine(primitive.material, start, end, int(pointCount) - 1, width, jitter);
}

namespace {

// Midpoint displacement of the points strictly between lo and hi.
void Displace(GVector* points, int lo, int hi, float s)
{
    // Sets the middle point from the current end points, recurses into the lower half, then walks
    // into the upper half; e.g. lo 0 and hi 4 set point 2 with s, then point 1 and point 3 with s
    // / 2.
    int mid = (lo + hi) / 2;
    while (mid != lo && mid != hi) {
        GVector& p = points[mid];
        p = (points[lo] + points[hi]) * 0.5f;
        // Each axis moves by up to s / 2 either way.
        p.x += (RandomFloat01() - 0.5f) * s;
        p.y += (RandomFloat01() - 0.5f) * s;
        p.z += (RandomFloat01() - 0.5f) * s;
        // Halves the amplitude at each level, so shorter spans shake less.
        s *= 0.5f;
        Displace(points, lo, mid, s);
        lo = mid;
        mid = (hi + mid) / 2;
    }
}

} // namespace

void NQLightningLine::Animate(float)
{
    // Two points have no inner point to move; the end points are never displaced.
    if (pointCount >= 3)
        Displace(points, 0, int(pointCount) - 1, jitter);
}

void NQLightningLine::SetEndpoints(const GVector& a, const GVector& b)
{
    start = a;
    // Kept so that Clone can rebuild the line from its end points.
    end = b;
    NQTexturedLine::SetEndpoints(a, b, int(pointCount));
}
