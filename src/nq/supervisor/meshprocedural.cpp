// Procedural primitives and the frame-rate graph (see meshprocedural.h).
// Angles use 2 pi as the single-precision 6.2831855; sin and cos are taken
// in single precision.
#include "nq/supervisor/meshprocedural.h"

#include <cmath>
#include <cstring>

#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

// Allocates count × perVertex floats; the floor of one element means a zero count never asks
// NQMalloc for zero bytes.
float* Floats(int count, int perVertex)
{
    return static_cast<float*>(NQMalloc(sizeof(float) * std::max<size_t>(size_t(count) * size_t(perVertex), 1)));
}

// Same floor of one element for the 16-bit index arrays.
uint16_t* Indices(int count)
{
    return static_cast<uint16_t*>(NQMalloc(sizeof(uint16_t) * std::max<size_t>(size_t(count), 1)));
}

// Empties the record's arrays for a new shape; the material stays.
void Reset(NQPrimitive* out, uint32_t kind, int count)
{
    // Zeroing the whole data union leaves every array pointer null, so arrays a shape does not
    // build (colour, and normals or texcoords when not asked for) stay null.
    memset(&out->data, 0, sizeof out->data);
    out->kind = kind;
    out->count = count;
}

void Set3(float* p, float x, float y, float z)
{
    p[0] = x;
    p[1] = y;
    p[2] = z;
}

void Set2(float* p, float u, float v)
{
    p[0] = u;
    p[1] = v;
}

} // namespace

void MakeSpherePrimitive(int s, int r, bool normals, bool texcoords, bool flip, NQPrimitive* out, float radius)
{
    if (s < 1 || r < 1) {
        Reset(out, NQPRIM_INDEXED_STRIP, 0);
        return;
    }
    // Each of the s + 1 columns holds r + 1 vertices from pole to pole. Column s repeats column
    // 0's positions with u = 0 instead of 1, which closes the texture seam. For example, s = 2 and
    // r = 1 give 6 vertices and 8 indices.
    const int rows = r + 1;
    Reset(out, NQPRIM_INDEXED_STRIP, (s + 1) * rows);
    NQTriangleArray& t = out->data.trianglearray;
    t.vertex = Floats(out->count, 3);
    t.normal = normals ? Floats(out->count, 3) : nullptr;
    t.texcoord = texcoords ? Floats(out->count, 2) : nullptr;
    const float thetaStep = float(double(kTwoPi) / s);
    const float phiStep = float(M_PI / r);
    // flip negates the height, so m = 0 lies at the bottom pole instead of the top, and the
    // normals follow.
    const float sign = flip ? -1.0f : 1.0f;
    for (int c = 0; c <= s; ++c) {
        const float theta = thetaStep * float(c);
        for (int m = 0; m <= r; ++m) {
            const float phi = phiStep * float(m);
            const int v = c * rows + m;
            // The unit direction doubles as the normal; the vertex is that direction scaled by
            // radius.
            float n[3] = {std::sin(theta) * std::sin(phi), sign * std::cos(phi), std::cos(theta) * std::sin(phi)};
            Set3(t.vertex + 3 * v, n[0] * radius, sign * std::cos(phi) * radius, n[2] * radius);
            if (t.normal)
                Set3(t.normal + 3 * v, n[0], n[1], n[2]);
            if (t.texcoord)
                Set2(t.texcoord + 2 * v, 1.0f - float(c) / float(s), float(m) / float(r));
        }
    }
    // Every band contributes 2 × (r + 1) indices: a repeated first index, which makes a degenerate
    // joint with the previous band, then r pairs.
    t.numindices = s * rows * 2;
    t.index = Indices(t.numindices);
    auto V = [rows](int c, int m) { return uint16_t(c * rows + m); };
    uint16_t* out16 = t.index;
    // Even bands run from m = 0 to m = r and odd bands back again. Each band therefore starts at
    // the pole where the last one ended, and the single strip stays connected. Indices are 16-bit,
    // so vertex numbers must stay below 65536.
    for (int b = 0; b < s; ++b) {
        if (b % 2 == 0) {
            *out16++ = V(b, 0);
            *out16++ = V(b, 0);
            for (int k = 1; k <= r; ++k) {
                *out16++ = V(b + 1, k - 1);
                *out16++ = V(b, k);
            }
        } else {
            *out16++ = V(b + 1, r);
            *out16++ = V(b + 1, r);
            for (int k = 1; k <= r; ++k) {
                *out16++ = V(b, r - k + 1);
                *out16++ = V(b + 1, r - k);
            }
        }
    }
}

void MakeTubePrimitive(int n, int rings, bool normals, bool, NQPrimitive* out, float radius1, float radius0,
                       float height)
{
    // Any other request returns before Reset, leaving out exactly as it was.
    if (rings != 1 || normals || n < 1)
        return;
    Reset(out, NQPRIM_TRIANGLES, 4 * (n + 1));
    NQTriangleArray& t = out->data.trianglearray;
    t.vertex = Floats(out->count, 3);
    t.texcoord = Floats(out->count, 2);
    // Pair k is vertex 2k (top) and 2k + 1 (bottom). k runs to 2n + 1, so 2n + 2 pairs fill all
    // 4(n + 1) vertices, with f going past 1 and the angle going round a second time.
    for (int k = 0; k <= 2 * n + 1; ++k) {
        const float f = float(k) / float(n);
        const float angle = f * kTwoPi, u = 1.0f - f;
        const float c = std::cos(angle), s = std::sin(angle);
        Set3(t.vertex + 6 * k, c * radius0, s * radius0, height);
        Set2(t.texcoord + 4 * k, u, 0);
        Set3(t.vertex + 6 * k + 3, c * radius1, s * radius1, 0);
        Set2(t.texcoord + 4 * k + 2, u, 1);
    }
    t.numindices = 12 * n;
    t.index = Indices(t.numindices);
    uint16_t* i = t.index;
    // There are n iterations, one per segment, each using pairs j/2 and j/2 + 1. The second six
    // indices repeat the quad with reversed winding so it shows from both sides. With n = 1 there
    // are 12 indices over vertices 0 to 3.
    for (int j = 0; j <= 2 * n - 2; j += 2) {
        const uint16_t quad[12] = {
            uint16_t(j),     uint16_t(j + 1), uint16_t(j + 2), uint16_t(j + 1), uint16_t(j + 3), uint16_t(j + 2),
            uint16_t(j + 1), uint16_t(j),     uint16_t(j + 2), uint16_t(j + 1), uint16_t(j + 2), uint16_t(j + 3),
        };
        memcpy(i, quad, sizeof quad);
        i += 12;
    }
}

void ScaleTubeRings(NQPrimitive* prim, float scale0, float scale1)
{
    float* v = prim->data.trianglearray.vertex;
    if (!v)
        return;
    // There are count / 2 pairs, which on a tube of n segments is 2(n + 1). z is left alone, so
    // the height is unchanged.
    for (int pair = 0; pair < prim->count / 2; ++pair) {
        float* first = v + 6 * pair;
        first[0] *= scale0;
        first[1] *= scale0;
        first[3] *= scale1;
        first[4] *= scale1;
    }
}

void MakeCylinderStripPrimitive(int n, int rings, bool normals, bool, NQPrimitive* out, float radius,
                                float height)
{
    // The empty record takes the triangle-list kind, not the strip kind.
    if (rings != 1 || n < 1) {
        Reset(out, NQPRIM_TRIANGLES, 0);
        return;
    }
    Reset(out, NQPRIM_STRIP, 4 * (n + 1));
    NQTriangleStrip& t = out->data.strip;
    t.vertex = Floats(out->count, 3);
    t.texcoord = Floats(out->count, 2);
    t.normal = normals ? Floats(out->count, 3) : nullptr;
    // The inside half starts after the outside's 2n + 2 vertices; n = 4 gives 20 vertices with the
    // inside from 10. There is no index array: the strip is drawn in vertex order.
    const int inside = 2 * n + 2;
    for (int i = 0; i <= n; ++i) {
        const float f = float(i) / float(n);
        const float angle = f * kTwoPi, u = 1.0f - f;
        const float c = std::cos(angle), s = std::sin(angle);
        const float x = c * radius, y = s * radius;
        // Outside corners go top then bottom and inside ones bottom then top, which reverses the
        // winding for the inside; its normals are negated to point at the axis. v is 0 at the top
        // and 1 at the bottom.
        const struct {
            int vertex;
            float z, v, sign;
        } corners[4] = {
            {2 * i, height, 0, 1},
            {2 * i + 1, 0, 1, 1},
            {inside + 2 * i, 0, 1, -1},
            {inside + 2 * i + 1, height, 0, -1},
        };
        for (const auto& corner : corners) {
            Set3(t.vertex + 3 * corner.vertex, x, y, corner.z);
            Set2(t.texcoord + 2 * corner.vertex, u, corner.v);
            if (t.normal)
                Set3(t.normal + 3 * corner.vertex, corner.sign * c, corner.sign * s, corner.sign * 0.0f);
        }
    }
}

namespace {

// Writes all three arrays, so callers must have allocated normals.
void QuadCorner(NQTriangleStrip& t, int i, float x, float y, float u, float v, float nz)
{
    Set3(t.vertex + 3 * i, x, y, 0);
    Set2(t.texcoord + 2 * i, u, v);
    Set3(t.normal + 3 * i, 0, 0, nz);
}

void FrontNormals(float* normal, int count)
{
    if (normal)
        for (int i = 0; i < count; ++i)
            Set3(normal + 3 * i, 0, 0, 1);
}

} // namespace

void MakeRectanglePrimitive(int C, int R, int doubleSided, bool normals, NQPrimitive* out, float W, float H)
{
    const float w = W / 2, h = H / 2;
    const int d = doubleSided ? 1 : 0;
    // With at most one column and one row a single quad is built. Its normal array is allocated
    // whatever normals says, and doubleSided matters only here.
    if (C <= 1 && R <= 1) {
        Reset(out, NQPRIM_STRIP, 4 * (d + 1));
        NQTriangleStrip& t = out->data.strip;
        t.vertex = Floats(out->count, 3);
        t.texcoord = Floats(out->count, 2);
        t.normal = Floats(out->count, 3);
        QuadCorner(t, 0, -w, -h, 0, 0, 1);
        QuadCorner(t, 1, w, -h, 1, 0, 1);
        QuadCorner(t, 2, -w, h, 0, 1, 1);
        QuadCorner(t, 3, w, h, 1, 1, 1);
        // The back quad lists the top row first, which reverses the winding, and its normals point
        // along -z.
        if (d) {
            QuadCorner(t, 4, -w, h, 0, 1, -1);
            QuadCorner(t, 5, w, h, 1, 1, -1);
            QuadCorner(t, 6, -w, -h, 0, 0, -1);
            QuadCorner(t, 7, w, -h, 1, 0, -1);
        }
        return;
    }
    // Vertex (j, k) sits at column j and row k, (C + 1) × (R + 1) in all; x comes from the height
    // and y from the width as written. C = R = 2 gives 9 vertices and 24 indices.
    if (C > 1 && R > 1) {
        Reset(out, NQPRIM_TRIANGLES, (C + 1) * (R + 1));
        NQTriangleArray& t = out->data.trianglearray;
        t.vertex = Floats(out->count, 3);
        t.texcoord = Floats(out->count, 2);
        t.normal = normals ? Floats(out->count, 3) : nullptr;
        for (int j = 0; j <= C; ++j)
            for (int k = 0; k <= R; ++k) {
                const int v = j * (R + 1) + k;
                Set3(t.vertex + 3 * v, h - float(k) * H / float(R), w - float(j) * W / float(C), 0);
                Set2(t.texcoord + 2 * v, float(k) / float(R), float(j) / float(C));
            }
        FrontNormals(t.normal, out->count);
        t.numindices = C * R * 6;
        t.index = Indices(t.numindices);
        uint16_t* i = t.index;
        for (int j = 0; j < C; ++j)
            for (int k = 0; k < R; ++k) {
                const int v = j * (R + 1) + k;
                // Two triangles per cell, where v + R + 1 is the same row in the next column.
                const uint16_t two[6] = {uint16_t(v),         uint16_t(v + 1), uint16_t(v + R + 1),
                                         uint16_t(v + R + 1), uint16_t(v + 1), uint16_t(v + R + 2)};
                memcpy(i, two, sizeof two);
                i += 6;
            }
        return;
    }
    // Reached when exactly one of C and R exceeds 1: a strip of two vertices per step along that
    // side, so C = 3 and R = 1 give 8 vertices.
    const bool alongWidth = C > 1;
    const int steps = alongWidth ? C : R;
    Reset(out, NQPRIM_STRIP, 2 * (steps + 1));
    NQTriangleStrip& t = out->data.strip;
    t.vertex = Floats(out->count, 3);
    t.texcoord = Floats(out->count, 2);
    t.normal = normals ? Floats(out->count, 3) : nullptr;
    for (int j = 0; j <= steps; ++j) {
        const float f = float(j) / float(steps);
        if (alongWidth) {
            const float y = w - float(j) * W / float(C);
            Set3(t.vertex + 6 * j, h, y, 0);
            Set2(t.texcoord + 4 * j, 0, f);
            Set3(t.vertex + 6 * j + 3, -h, y, 0);
            Set2(t.texcoord + 4 * j + 2, 1, f);
        } else {
            const float x = -h + float(j) * H / float(R);
            Set3(t.vertex + 6 * j, x, w, 0);
            Set2(t.texcoord + 4 * j, 1 - f, 0);
            Set3(t.vertex + 6 * j + 3, x, -w, 0);
            Set2(t.texcoord + 4 * j + 2, 1 - f, 1);
        }
    }
    FrontNormals(t.normal, out->count);
}

// ---------------------------------------------------------------------------
// Frame-rate graph

namespace {

NQMaterial* ColourMaterial(float red, float green, float blue)
{
    NQSupervisor* sv = CurrentSupervisor();
    // Without a current supervisor there is no material, and drawing then passes null to
    // SetMaterial.
    if (!sv)
        return nullptr;
    NQMaterial* m = sv->GetMaterial(nullptr);
    // Only diffuse is set, with alpha always 1.
    const float colour[4] = {red, green, blue, 1};
    memcpy(m->diffuse, colour, sizeof colour);
    return m;
}

void DrawWithMaterial(NQPrimitive* p, NQGL* gl)
{
    // What gets bound is the result of the material's LoadTextures.
    gl->SetMaterial(p->material ? p->material->LoadTextures() : nullptr);
    gl->DrawPrimitive(p, 1);
}

void FreePrimitive(NQPrimitive* p)
{
    if (!p)
        return;
    // The material goes back to the supervisor before the arrays and the record are freed; without
    // a supervisor it is only dropped from the record.
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->ReleaseMaterial(p->material);
    p->material = nullptr;
    NQPrimitive::FreeData(p);
    NQFree(p);
}

} // namespace

void FrameRateGraph::Init(FrameRateGraph* g, int samples, float range, float step, float red, float green,
                          float blue)
{
    g->samples = samples;
    g->range = range;
    g->step = step;
    g->line = NewPrimitive(0x8002, samples, 0, false);
    g->line->material = ColourMaterial(red, green, blue);
    float* v = g->line->data.linearray.position;
    // x spreads the vertices evenly inside (0, 1), so samples = 3 gives 0.25, 0.5 and 0.75; all
    // start at y = 0.
    for (int i = 0; i < g->line->count; ++i)
        Set3(v + 3 * i, float(i + 1) / float(samples + 1), 0, 0);
    g->grid = nullptr;
    if (step == 0)
        return;
    // A negative ratio is clamped to 0 lines. range = 60 and step = 20 give 3 lines at y = 1,
    // 0.833 and 0.667, each two vertices from x = 0 to x = 1.
    const int n = std::max(0, int(range / step));
    g->grid = NewPrimitive(0x8003, 2 * n, 0, false);
    g->grid->material = ColourMaterial(red / 2, green / 2, blue / 2);
    float* l = g->grid->data.linearray.position;
    for (int k = 0; k < n; ++k) {
        const float y = (2 - (step / range) * float(k)) * 0.5f;
        Set3(l + 6 * k, 0, y, 0);
        Set3(l + 6 * k + 3, 1, y, 0);
    }
}

void FrameRateGraph::AddSample(FrameRateGraph* g, float value)
{
    if (!g->line || g->line->count < 1)
        return;
    float* v = g->line->data.linearray.position;
    const int last = g->line->count - 1;
    // Each y moves one vertex left, dropping the oldest. x never changes, so the newest sample is
    // always at the right end; with range = 60, a value of 30 lands at y = 0.75.
    for (int i = 0; i < last; ++i)
        v[3 * i + 1] = v[3 * (i + 1) + 1];
    v[3 * last + 1] = (2 - value / g->range) * 0.5f;
}

void FrameRateGraph::Draw(FrameRateGraph* g, NQGL* gl)
{
    // The grid is drawn first so the line is drawn over it.
    if (g->grid)
        DrawWithMaterial(g->grid, gl);
    if (g->line)
        DrawWithMaterial(g->line, gl);
}

void FrameRateGraph::Free(FrameRateGraph* g)
{
    FreePrimitive(g->line);
    FreePrimitive(g->grid);
    // Nulling the pointers makes a second Free, or a later Draw, do nothing.
    g->line = nullptr;
    g->grid = nullptr;
}
