// The headless driver's 2D rasteriser (see headlessraster.h).
#include "drivers/nqglheadless/headlessraster.h"

#include <algorithm>
#include <cmath>

namespace headless {
namespace {

constexpr uint32_t kScreenLine = 16387;
constexpr uint32_t kScreenStrip = 16389;
constexpr uint32_t kScreenTriangles = 16390;

struct Vertex {
    float x, y, u, v;
    float c[4];
};

uint8_t ToByte(float f) { return uint8_t(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Frame pixels are bytes B, G, R, A: 0xAARRGGBB as a word.
void Blend(uint32_t& dst, const float* c)
{
    float a = std::clamp(c[3], 0.0f, 1.0f);
    if (a <= 0)
        return;
    float d[3] = {float((dst >> 16) & 0xff) / 255.0f, float((dst >> 8) & 0xff) / 255.0f, float(dst & 0xff) / 255.0f};
    float da = float(dst >> 24) / 255.0f;
    uint32_t r = ToByte(c[0] * a + d[0] * (1 - a)), g = ToByte(c[1] * a + d[1] * (1 - a)),
             b = ToByte(c[2] * a + d[2] * (1 - a)), outA = ToByte(a + da * (1 - a));
    dst = outA << 24 | r << 16 | g << 8 | b;
}

void Texel(const Surface* t, float u, float v, float* out)
{
    if (!t || t->Empty() || t->width <= 0 || t->height <= 0) {
        out[0] = out[1] = out[2] = out[3] = 1;
        return;
    }
    float fu = u - std::floor(u), fv = v - std::floor(v);
    int x = std::min(int(fu * float(t->width)), t->width - 1), y = std::min(int(fv * float(t->height)), t->height - 1);
    uint32_t p = reinterpret_cast<const uint32_t*>(t->memory.Data())[size_t(y) * size_t(t->width) + size_t(x)];
    out[0] = float((p >> 16) & 0xff) / 255.0f;
    out[1] = float((p >> 8) & 0xff) / 255.0f;
    out[2] = float(p & 0xff) / 255.0f;
    out[3] = float(p >> 24) / 255.0f;
}

Vertex Fetch(const RasterPrimitive& p, int i)
{
    static const float kWhite[4] = {1, 1, 1, 1};
    Vertex v{p.positions[i * 3], p.positions[i * 3 + 1], 0, 0, {1, 1, 1, 1}};
    if (p.texcoords) {
        v.u = p.texcoords[i * 2];
        v.v = p.texcoords[i * 2 + 1];
    }
    const float* c = p.colours ? p.colours + i * 4 : (p.materialColour ? p.materialColour : kWhite);
    std::copy(c, c + 4, v.c);
    return v;
}

bool Finite(const Vertex& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

long Triangle(Surface& s, const RasterPrimitive& p, const Vertex& a, const Vertex& b, const Vertex& c)
{
    if (!Finite(a) || !Finite(b) || !Finite(c))
        return 0;
    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (area == 0)
        return 0;
    int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
    int x1 = std::min(s.width - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
    int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
    int y1 = std::min(s.height - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
    uint32_t* pixels = reinterpret_cast<uint32_t*>(s.memory.Data());
    long written = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float px = float(x) + 0.5f, py = float(y) + 0.5f;
            float wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
            float wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
            float wc = 1 - wa - wb;
            if (wa < 0 || wb < 0 || wc < 0)
                continue;
            float texel[4], colour[4];
            Texel(p.texture, wa * a.u + wb * b.u + wc * c.u, wa * a.v + wb * b.v + wc * c.v, texel);
            for (int k = 0; k < 4; ++k)
                colour[k] = (wa * a.c[k] + wb * b.c[k] + wc * c.c[k]) * texel[k];
            Blend(pixels[size_t(y) * size_t(s.width) + size_t(x)], colour);
            ++written;
        }
    return written;
}

long Line(Surface& s, const Vertex& a, const Vertex& b)
{
    if (!Finite(a) || !Finite(b))
        return 0;
    float dx = b.x - a.x, dy = b.y - a.y;
    int steps = int(std::min(65536.0f, std::ceil(std::max(std::fabs(dx), std::fabs(dy)))));
    uint32_t* pixels = reinterpret_cast<uint32_t*>(s.memory.Data());
    long written = 0;
    for (int i = 0; i <= steps; ++i) {
        float t = steps ? float(i) / float(steps) : 0;
        int x = int(std::floor(a.x + dx * t)), y = int(std::floor(a.y + dy * t));
        if (x < 0 || y < 0 || x >= s.width || y >= s.height)
            continue;
        Blend(pixels[size_t(y) * size_t(s.width) + size_t(x)], a.c);
        ++written;
    }
    return written;
}

}  // namespace

bool IsScreenSpaceKind(uint32_t kind)
{
    return kind == kScreenLine || kind == kScreenStrip || kind == kScreenTriangles;
}

long RasterisePrimitive(Surface& target, const RasterPrimitive& p)
{
    if (target.Empty() || !p.positions || p.vertexCount <= 0)
        return 0;
    long written = 0;
    if (p.kind == kScreenLine && p.vertexCount >= 2)
        written = Line(target, Fetch(p, 0), Fetch(p, 1));
    if (p.kind == kScreenStrip && p.vertexCount >= 4) {
        Vertex v[4] = {Fetch(p, 0), Fetch(p, 1), Fetch(p, 2), Fetch(p, 3)};
        written = Triangle(target, p, v[0], v[1], v[2]) + Triangle(target, p, v[1], v[3], v[2]);
    }
    if (p.kind == kScreenTriangles && p.indices) {
        for (int i = 0; i + 2 < p.indexCount; i += 3) {
            int a = p.indices[i], b = p.indices[i + 1], c = p.indices[i + 2];
            if (a < p.vertexCount && b < p.vertexCount && c < p.vertexCount)
                written += Triangle(target, p, Fetch(p, a), Fetch(p, b), Fetch(p, c));
        }
    }
    if (written > 0)
        target.uniform = false;
    return written;
}

}  // namespace headless
