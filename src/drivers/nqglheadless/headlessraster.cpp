// The headless driver's 2D rasteriser (see headlessraster.h).
#include "drivers/nqglheadless/headlessraster.h"

#include <algorithm>
#include <cmath>

namespace headless {
namespace {

constexpr uint32_t kScreenPoints = 16385;
constexpr uint32_t kScreenLineStrip = 16386;
constexpr uint32_t kScreenLine = 16387;
constexpr uint32_t kScreenFan = 16388;
constexpr uint32_t kScreenStrip = 16389;
constexpr uint32_t kScreenTriangles = 16390;
// How close to a texel edge a sample snaps onto it, in texels.
constexpr double kTexelEdge = 1e-6;
// How far two corners' values may miss one plane and still count as linear.
constexpr double kLinearSlack = 1e-6;

// The interpolated values of a vertex: texture u, v, then colour r, g, b, a.
constexpr int kValues = 6;
constexpr int kAlpha = 5;

struct Vertex {
    float x, y;
    float value[kValues];
};

using Triangle = Vertex[3];

uint8_t ToByte(float f)
{
    if (!(f > 0))   // NaN too
        return 0;
    return uint8_t(std::min(f, 1.0f) * 255.0f + 0.5f);
}

// Frame pixels are bytes B, G, R, A: 0xAARRGGBB as a word.
void Blend(uint32_t& dst, const float* c)
{
    float a = std::clamp(c[3], 0.0f, 1.0f);
    if (!(a > 0))
        return;
    float d[3] = {float((dst >> 16) & 0xff) / 255.0f, float((dst >> 8) & 0xff) / 255.0f, float(dst & 0xff) / 255.0f};
    float da = float(dst >> 24) / 255.0f;
    uint32_t r = ToByte(c[0] * a + d[0] * (1 - a)), g = ToByte(c[1] * a + d[1] * (1 - a)),
             b = ToByte(c[2] * a + d[2] * (1 - a)), outA = ToByte(a + da * (1 - a));
    dst = outA << 24 | r << 16 | g << 8 | b;
}

// Texel index of a wrapped coordinate along a side of `size` texels.
int TexelIndex(double coordinate, int size)
{
    double wrapped = coordinate - std::floor(coordinate);
    if (!(wrapped >= 0 && wrapped < 1))   // NaN, or a huge coordinate
        return 0;
    int i = int(wrapped * size + kTexelEdge);
    return i >= size ? i - size : i;
}

void Texel(const Surface* t, double u, double v, float* out)
{
    if (!t || t->Empty() || t->width <= 0 || t->height <= 0) {
        out[0] = out[1] = out[2] = out[3] = 1;
        return;
    }
    size_t x = size_t(TexelIndex(u, t->width)), y = size_t(TexelIndex(v, t->height));
    uint32_t p = reinterpret_cast<const uint32_t*>(t->memory.Data())[y * size_t(t->width) + x];
    out[0] = float((p >> 16) & 0xff) / 255.0f;
    out[1] = float((p >> 8) & 0xff) / 255.0f;
    out[2] = float(p & 0xff) / 255.0f;
    out[3] = float(p >> 24) / 255.0f;
}

// Blends the colour of interpolated values into one pixel.
void Shade(uint32_t& pixel, const Surface* texture, const double* value)
{
    float texel[4], colour[4];
    Texel(texture, value[0], value[1], texel);
    for (int k = 0; k < 4; ++k)
        colour[k] = float(value[2 + k]) * texel[k];
    Blend(pixel, colour);
}

Vertex Fetch(const RasterPrimitive& p, int i)
{
    static const float kWhite[4] = {1, 1, 1, 1};
    Vertex v{p.positions[i * 3], p.positions[i * 3 + 1], {0, 0, 1, 1, 1, 1}};
    if (p.texcoords) {
        v.value[0] = p.texcoords[i * 2];
        v.value[1] = p.texcoords[i * 2 + 1];
    }
    const float* c = p.colours ? p.colours + i * 4 : (p.materialColour ? p.materialColour : kWhite);
    std::copy(c, c + 4, v.value + 2);
    return v;
}

bool Finite(const Vertex& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The pixels whose centres lie in [x0, x1] x [y0, y1], cut to the target.
PixelRect CentresWithin(double x0, double y0, double x1, double y1, int width, int height)
{
    auto first = [](double lo, int size) { return int(std::clamp(std::ceil(lo - 0.5), 0.0, double(size))); };
    auto end = [](double hi, int size) { return int(std::clamp(std::floor(hi - 0.5) + 1, 0.0, double(size))); };
    return {first(x0, width), first(y0, height), end(x1, width), end(y1, height)};
}

bool IsEmpty(const PixelRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

// ---------------------------------------------------------------------------
// Rectangles

// An axis-aligned rectangle whose values are linear across it:
// value = at + dx * (px - x0) + dy * (py - y0).
struct Rect {
    double x0, y0, x1, y1;
    double at[kValues], dx[kValues], dy[kValues];
};

// The vertex where the triangle's two axis-parallel legs meet, or -1.
int RightCorner(const Triangle& t)
{
    for (int k = 0; k < 3; ++k) {
        const Vertex &c = t[k], &i = t[(k + 1) % 3], &j = t[(k + 2) % 3];
        if ((i.x == c.x && j.y == c.y && i.y != c.y && j.x != c.x) ||
            (i.y == c.y && j.x == c.x && i.x != c.x && j.y != c.y))
            return k;
    }
    return -1;
}

bool SameValues(const Vertex& a, const Vertex& b)
{
    return std::equal(a.value, a.value + kValues, b.value);
}

// The vertex of t at (x, y), or null.
const Vertex* At(const Triangle& t, float x, float y)
{
    for (const Vertex& v : t)
        if (v.x == x && v.y == y)
            return &v;
    return nullptr;
}

// The four corners when the two triangles are the halves of one
// axis-aligned rectangle cut along a diagonal, with the diagonal's two
// vertices equal in both; corners indexed (x at the right) + 2 (y at the
// bottom).
bool Corners(const Triangle& a, const Triangle& b, const Vertex* corner[4])
{
    for (const Triangle* t : {&a, &b})
        for (const Vertex& v : *t)
            if (!Finite(v))
                return false;
    int ka = RightCorner(a), kb = RightCorner(b);
    if (ka < 0 || kb < 0)
        return false;
    const Vertex &ca = a[ka], &cb = b[kb];
    if (ca.x == cb.x || ca.y == cb.y)
        return false;
    for (float x : {ca.x, cb.x})
        for (float y : {ca.y, cb.y}) {
            const Vertex* v = At(a, x, y);
            const Vertex* w = At(b, x, y);
            if (!v && !w)
                return false;
            if (v && w && !SameValues(*v, *w))
                return false;
            corner[(x == std::max(ca.x, cb.x)) + 2 * (y == std::max(ca.y, cb.y))] = v ? v : w;
        }
    return true;
}

// True when a and b make one rectangle whose values are linear across it
// (so both triangles would interpolate the same planes).
bool AsRect(const Triangle& a, const Triangle& b, Rect* r)
{
    const Vertex* corner[4];
    if (!Corners(a, b, corner))
        return false;
    r->x0 = corner[0]->x;
    r->y0 = corner[0]->y;
    r->x1 = corner[3]->x;
    r->y1 = corner[3]->y;
    for (int k = 0; k < kValues; ++k) {
        double v00 = corner[0]->value[k], v10 = corner[1]->value[k], v01 = corner[2]->value[k],
               v11 = corner[3]->value[k];
        double scale = 1 + std::max({std::fabs(v00), std::fabs(v10), std::fabs(v01), std::fabs(v11)});
        if (!(std::fabs(v11 - (v10 + v01 - v00)) <= kLinearSlack * scale))
            return false;
        r->at[k] = v00;
        r->dx[k] = (v10 - v00) / (r->x1 - r->x0);
        r->dy[k] = (v01 - v00) / (r->y1 - r->y0);
    }
    return true;
}

long DrawRect(Surface& s, const Surface* texture, const Rect& r)
{
    PixelRect pixels = CentresWithin(r.x0, r.y0, r.x1, r.y1, s.width, s.height);
    if (IsEmpty(pixels))
        return 0;
    auto* memory = reinterpret_cast<uint32_t*>(s.memory.Data());
    for (int y = pixels.y0; y < pixels.y1; ++y) {
        double fromTop = y + 0.5 - r.y0, row[kValues], value[kValues];
        for (int k = 0; k < kValues; ++k)
            row[k] = r.at[k] + r.dy[k] * fromTop;
        uint32_t* line = memory + size_t(y) * size_t(s.width);
        for (int x = pixels.x0; x < pixels.x1; ++x) {
            double fromLeft = x + 0.5 - r.x0;
            for (int k = 0; k < kValues; ++k)
                value[k] = row[k] + r.dx[k] * fromLeft;
            Shade(line[x], texture, value);
        }
    }
    return long(pixels.x1 - pixels.x0) * long(pixels.y1 - pixels.y0);
}

// ---------------------------------------------------------------------------
// Triangles

// The edge function of the edge from p to q, for pixel centres: zero on the
// edge, the same sign as the triangle's area on its side. Linear in the
// centre, so a step of one pixel to the right adds stepX.
struct Edge {
    double atStart;   // at the first centre of the current row
    double stepX, stepY;
};

Edge MakeEdge(const Vertex& p, const Vertex& q, double sign, double startX, double startY)
{
    double ex = double(q.x) - p.x, ey = double(q.y) - p.y;
    return {sign * (ex * (startY - p.y) - ey * (startX - p.x)), -sign * ey, sign * ex};
}

long DrawTriangle(Surface& s, const Surface* texture, const Triangle& t)
{
    if (!Finite(t[0]) || !Finite(t[1]) || !Finite(t[2]))
        return 0;
    const Vertex &a = t[0], &b = t[1], &c = t[2];
    double area = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
    if (area == 0)
        return 0;
    PixelRect box = CentresWithin(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}),
                                  std::max({a.y, b.y, c.y}), s.width, s.height);
    if (IsEmpty(box))
        return 0;
    double sign = area > 0 ? 1 : -1, scale = 1 / std::fabs(area);
    double startX = box.x0 + 0.5, startY = box.y0 + 0.5;
    // The edge opposite a vertex weighs that vertex.
    Edge weigh[3] = {MakeEdge(b, c, sign, startX, startY), MakeEdge(c, a, sign, startX, startY),
                     MakeEdge(a, b, sign, startX, startY)};
    auto* memory = reinterpret_cast<uint32_t*>(s.memory.Data());
    long written = 0;
    for (int y = box.y0; y < box.y1; ++y) {
        double e[3];
        for (int i = 0; i < 3; ++i)
            e[i] = weigh[i].atStart + weigh[i].stepY * (y - box.y0);
        uint32_t* line = memory + size_t(y) * size_t(s.width);
        for (int x = box.x0; x < box.x1; ++x, e[0] += weigh[0].stepX, e[1] += weigh[1].stepX, e[2] += weigh[2].stepX) {
            if (e[0] < 0 || e[1] < 0 || e[2] < 0)
                continue;
            double value[kValues];
            for (int k = 0; k < kValues; ++k)
                value[k] = (e[0] * a.value[k] + e[1] * b.value[k] + e[2] * c.value[k]) * scale;
            Shade(line[x], texture, value);
            ++written;
        }
    }
    return written;
}

// Two triangles: one rectangle when they make one, else each on its own.
long DrawPair(Surface& s, const Surface* texture, const Triangle& a, const Triangle& b)
{
    Rect r;
    if (AsRect(a, b, &r))
        return DrawRect(s, texture, r);
    return DrawTriangle(s, texture, a) + DrawTriangle(s, texture, b);
}

// Triangle n of an indexed list; false when an index is past the vertices.
bool FetchTriangle(const RasterPrimitive& p, int n, Triangle& t)
{
    for (int k = 0; k < 3; ++k) {
        int i = p.indices[n * 3 + k];
        if (i >= p.vertexCount)
            return false;
        t[k] = Fetch(p, i);
    }
    return true;
}

// Consecutive triangles that make a rectangle are drawn as one.
long DrawIndexed(Surface& s, const RasterPrimitive& p)
{
    long written = 0;
    int triangles = p.indexCount / 3;
    for (int n = 0; n < triangles;) {
        Triangle a, b;
        Rect r;
        if (!FetchTriangle(p, n, a)) {
            ++n;
        } else if (n + 1 < triangles && FetchTriangle(p, n + 1, b) && AsRect(a, b, &r)) {
            written += DrawRect(s, p.texture, r);
            n += 2;
        } else {
            written += DrawTriangle(s, p.texture, a);
            ++n;
        }
    }
    return written;
}

// The two triangles of a four-vertex strip (0 1 2, 1 3 2) or fan (0 1 2,
// 0 2 3); false for a shape of three vertices, which is one triangle.
bool FetchPair(const RasterPrimitive& p, Triangle& a, Triangle& b)
{
    if (VerticesRead(p) != 4)
        return false;
    Vertex v[4] = {Fetch(p, 0), Fetch(p, 1), Fetch(p, 2), Fetch(p, 3)};
    a[0] = v[0], a[1] = v[1], a[2] = v[2];
    if (p.kind == kScreenFan)
        b[0] = v[0], b[1] = v[2], b[2] = v[3];
    else
        b[0] = v[1], b[1] = v[3], b[2] = v[2];
    return true;
}

// ---------------------------------------------------------------------------
// Lines

// floor(v) as an int when it lies in [0, size); -1 otherwise.
int PixelAt(float v, int size)
{
    float f = std::floor(v);
    return f >= 0 && f < float(size) ? int(f) : -1;
}

// Steps from a to b one pixel at a time, both ends included, and calls
// fn(x, y) for each step that lands inside width x height.
template <class Fn>
long StepLine(const Vertex& a, const Vertex& b, int width, int height, Fn fn)
{
    if (!Finite(a) || !Finite(b))
        return 0;
    float dx = b.x - a.x, dy = b.y - a.y;
    int steps = int(std::min(65536.0f, std::ceil(std::max(std::fabs(dx), std::fabs(dy)))));
    long written = 0;
    for (int i = 0; i <= steps; ++i) {
        float t = steps ? float(i) / float(steps) : 0;
        int x = PixelAt(a.x + dx * t, width), y = PixelAt(a.y + dy * t, height);
        if (x < 0 || y < 0)
            continue;
        fn(x, y);
        ++written;
    }
    return written;
}

long DrawLine(Surface& s, const Vertex& a, const Vertex& b)
{
    auto* memory = reinterpret_cast<uint32_t*>(s.memory.Data());
    const float* colour = a.value + 2;
    return StepLine(a, b, s.width, s.height,
                    [&](int x, int y) { Blend(memory[size_t(y) * size_t(s.width) + size_t(x)], colour); });
}

}  // namespace

bool IsScreenSpaceKind(uint32_t kind)
{
    return kind == kScreenPoints || kind == kScreenLineStrip || kind == kScreenLine || kind == kScreenFan || kind == kScreenStrip ||
           kind == kScreenTriangles;
}

int VerticesRead(const RasterPrimitive& p)
{
    if (!p.positions || p.vertexCount <= 0)
        return 0;
    if (p.kind == kScreenLine)
        return p.vertexCount >= 2 ? 2 : 0;
    if (p.kind == kScreenLineStrip)
        return p.vertexCount >= 2 ? p.vertexCount : 0;
    if (p.kind == kScreenPoints)
        return p.pointSize > 0 ? p.vertexCount : 0;
    if (p.kind == kScreenStrip || p.kind == kScreenFan)
        return p.vertexCount >= 3 ? std::min(p.vertexCount, 4) : 0;
    if (p.kind != kScreenTriangles || !p.indices || p.indexCount < 3)
        return 0;
    int read = 0;
    for (int i = 0; i < p.indexCount / 3 * 3; ++i)
        if (p.indices[i] < p.vertexCount)
            read = std::max(read, p.indices[i] + 1);
    return read;
}

// Each point as the two triangles of its square, texture coordinates 0..1.
long DrawPoints(Surface& s, const RasterPrimitive& p)
{
    long written = 0;
    const float h = p.pointSize * 0.5f;
    for (int i = 0; i < VerticesRead(p); ++i) {
        Vertex centre = Fetch(p, i);
        Vertex q[4];
        const float corner[4][2] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
        for (int k = 0; k < 4; ++k) {
            q[k] = centre;
            q[k].x += corner[k][0];
            q[k].y += corner[k][1];
            q[k].value[0] = corner[k][0] > 0 ? 1.0f : 0.0f;
            q[k].value[1] = corner[k][1] > 0 ? 1.0f : 0.0f;
        }
        const Triangle a = {q[0], q[1], q[2]}, b = {q[1], q[3], q[2]};
        if (Finite(centre))
            written += DrawPair(s, p.texture, a, b);
    }
    return written;
}

long RasterisePrimitive(Surface& target, const RasterPrimitive& p)
{
    if (target.Empty() || VerticesRead(p) == 0)
        return 0;
    long written = 0;
    if (p.kind == kScreenPoints) {
        written = DrawPoints(target, p);
    } else if (p.kind == kScreenLine || p.kind == kScreenLineStrip) {
        for (int i = 1; i < VerticesRead(p); ++i)
            written += DrawLine(target, Fetch(p, i - 1), Fetch(p, i));
    } else if (p.kind == kScreenStrip || p.kind == kScreenFan) {
        Triangle a, b;
        if (FetchPair(p, a, b)) {
            written = DrawPair(target, p.texture, a, b);
        } else {
            Triangle one = {Fetch(p, 0), Fetch(p, 1), Fetch(p, 2)};
            written = DrawTriangle(target, p.texture, one);
        }
    } else {
        written = DrawIndexed(target, p);
    }
    if (written > 0)
        target.uniform = false;
    return written;
}

bool BlendsNothing(const RasterPrimitive& p)
{
    int n = VerticesRead(p);
    if (n == 0)
        return true;
    if (!p.colours)
        return p.materialColour && !(p.materialColour[3] > 0);
    for (int i = 0; i < n; ++i)
        if (p.colours[i * 4 + 3] > 0)
            return false;
    return true;
}

PixelRect PrimitiveBounds(const RasterPrimitive& p, int width, int height)
{
    int n = VerticesRead(p);
    if (n == 0)
        return {0, 0, 0, 0};
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 2; ++k) {
            double v = p.positions[i * 3 + k];
            if (!std::isfinite(v))
                return {0, 0, width, height};
            lo[k] = std::min(lo[k], v);
            hi[k] = std::max(hi[k], v);
        }
    if (p.kind == kScreenPoints) {
        const double h = p.pointSize * 0.5;
        return CentresWithin(lo[0] - h, lo[1] - h, hi[0] + h, hi[1] + h, width, height);
    }
    if (p.kind != kScreenLine && p.kind != kScreenLineStrip)   // pixel centres inside the shapes only
        return CentresWithin(lo[0], lo[1], hi[0], hi[1], width, height);
    // A line's steps round; a pixel to each side covers that.
    auto cut = [](double v, int size) { return int(std::clamp(v, 0.0, double(size))); };
    return {cut(std::floor(lo[0]) - 1, width), cut(std::floor(lo[1]) - 1, height), cut(std::floor(hi[0]) + 2, width),
            cut(std::floor(hi[1]) + 2, height)};
}

bool CoversOpaque(const RasterPrimitive& p, bool textureOpaque, int width, int height, PixelRect* covered)
{
    if (!textureOpaque || VerticesRead(p) == 0)
        return false;
    Triangle a, b;
    if (p.kind == kScreenStrip || p.kind == kScreenFan) {
        if (!FetchPair(p, a, b))
            return false;
    } else if (p.kind != kScreenTriangles || p.indexCount != 6 || !FetchTriangle(p, 0, a) || !FetchTriangle(p, 1, b))
        return false;
    Rect r;
    if (!AsRect(a, b, &r))
        return false;
    for (const Triangle* t : {&a, &b})
        for (const Vertex& v : *t)
            if (!(v.value[kAlpha] >= 1))
                return false;
    *covered = CentresWithin(r.x0, r.y0, r.x1, r.y1, width, height);
    return !IsEmpty(*covered);
}

void ForEachLinePixel(const RasterPrimitive& p, int width, int height, LinePixelFn fn, void* data)
{
    if (p.kind != kScreenLine && p.kind != kScreenLineStrip)
        return;
    for (int i = 1; i < VerticesRead(p); ++i) {
        Vertex a = Fetch(p, i - 1), b = Fetch(p, i);
        StepLine(a, b, width, height, [&](int x, int y) { fn(x, y, a.value + 2, data); });
    }
}

}  // namespace headless
