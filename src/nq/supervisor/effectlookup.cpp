// Lookup textures of the fragment effect: the specular ramps per integer
// exponent (1D: 256 x 1; 2D: 256 x 256 with the exponent ramp in alpha down
// the rows and a linear ramp in red, green and blue across the columns), and
// the normalisation cube map.
//
// Pixels are 32-bit words, bytes blue, green, red, alpha, rows top first.
// The cube map holds its six faces (+X, -X, +Y, -Y, +Z, -Z) one after the
// other, each texel a unit direction as bytes trunc(127 d + 127) in the
// order z, y, x, with the fourth byte 0.
//
// The caches and the cube map are shared by every effect and every thread
// that applies effects, under one lock. Their textures are unnamed textures
// of the supervisor's registry, which drops their renderer handles when the
// renderer loses its textures; a cached texture without a handle gets its
// image again.
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "nq/display/gimage.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqeffect.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"

namespace {

constexpr int kRampSize = 256;
constexpr uint32_t kLookupFlags = 0xe8000090;
constexpr uint32_t kCubeMapFlags = 0xe8000014;

typedef std::map<int, NQTexture*> LookupCache;

std::mutex g_lookupLock;
std::unique_ptr<LookupCache> g_lookup1D;  // exponent -> texture, between the registries' init and free
std::unique_ptr<LookupCache> g_lookup2D;
NQTexture* g_cubeMap = nullptr;

uint8_t Ramp(double x, int exponent)
{
    return exponent <= 0 ? 0 : static_cast<uint8_t>(255.0 * std::pow(x, exponent));
}

// An image of 32-bit pixels from the engine allocator, zero-filled.
GImage NewImage(int width, int height, int bpp, int format)
{
    GImage image;
    image.bpp = bpp;
    image.shift = 2;
    image.width = width;
    image.height = height;
    image.format = format;
    size_t bytes = size_t(width) * size_t(height) * 4;
    image.ptr = NQMalloc(bytes);
    memset(image.ptr, 0, bytes);
    return image;
}

GImage SpecularImage(int exponent, int height)
{
    GImage image = NewImage(kRampSize, height, 32, GIMAGE_8888);
    uint8_t* texel = static_cast<uint8_t*>(image.ptr);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < kRampSize; ++column, texel += 4) {
            if (height == 1) {
                memset(texel, Ramp(column / double(kRampSize), exponent), 4);
                continue;
            }
            uint8_t linear = static_cast<uint8_t>(255.0 * column / kRampSize);
            texel[0] = texel[1] = texel[2] = linear;
            texel[3] = Ramp(row / double(kRampSize), exponent);
        }
    }
    return image;
}

// The cached texture of the exponent, made on gl or given its image again
// when it has no renderer handle; none outside the registries' lifetime.
NQTexture* SpecularLookup(LookupCache* cache, int exponent, int height, NQGL* gl)
{
    if (!cache)
        return nullptr;
    auto found = cache->find(exponent);
    if (found != cache->end() && found->second->IsLoaded())
        return found->second;
    NQSupervisor* sv = CurrentSupervisor();
    if (!sv)
        return nullptr;
    GImage image = SpecularImage(exponent, height);
    NQTexture* texture = nullptr;
    if (found != cache->end()) {
        texture = found->second;
        sv->UpdateTextureImage(&image, texture, gl);
    } else if ((texture = sv->SetTextureImage(&image, kLookupFlags, nullptr, gl))) {
        (*cache)[exponent] = texture;
    }
    NQFree(image.ptr);
    return texture;
}

GVector FaceDirection(int face, float s, float t)
{
    switch (face) {
    case 0: return {1, -t, -s};
    case 1: return {-1, -t, s};
    case 2: return {s, 1, t};
    case 3: return {s, -1, -t};
    case 4: return {s, -t, 1};
    default: return {-s, -t, -1};
    }
}

GImage CubeMapImage(int size)
{
    GImage image = NewImage(size, size * 6, 24, GIMAGE_888);
    image.height = size;
    uint8_t* texel = static_cast<uint8_t*>(image.ptr);
    float step = size > 1 ? 2.0f / float(size - 1) : 0.0f;
    for (int face = 0; face < 6; ++face) {
        for (int row = 0; row < size; ++row) {
            for (int column = 0; column < size; ++column, texel += 4) {
                GVector d = NormalizeOrZero(FaceDirection(face, -1 + step * column, -1 + step * row));
                texel[0] = static_cast<uint8_t>(127.0f * d.z + 127.0f);
                texel[1] = static_cast<uint8_t>(127.0f * d.y + 127.0f);
                texel[2] = static_cast<uint8_t>(127.0f * d.x + 127.0f);
            }
        }
    }
    return image;
}

} // namespace

void InitEffectRegistries()
{
    std::lock_guard<std::mutex> guard(g_lookupLock);
    g_lookup1D = std::make_unique<LookupCache>();
    g_lookup2D = std::make_unique<LookupCache>();
}

// The cube map's record belongs to the supervisor's texture registry, which
// frees it at shutdown: it is forgotten here rather than left dangling.
void FreeEffectRegistries()
{
    std::lock_guard<std::mutex> guard(g_lookupLock);
    g_lookup1D.reset();
    g_lookup2D.reset();
    g_cubeMap = nullptr;
}

NQTexture* GetSpecularLookup1D(int exponent, NQGL* gl)
{
    std::lock_guard<std::mutex> guard(g_lookupLock);
    return SpecularLookup(g_lookup1D.get(), exponent, 1, gl);
}

NQTexture* GetSpecularLookup2D(int exponent, NQGL* gl)
{
    std::lock_guard<std::mutex> guard(g_lookupLock);
    return SpecularLookup(g_lookup2D.get(), exponent, kRampSize, gl);
}

// A renderer that lost its textures (a display change) leaves the record
// without a handle; it gets its image again, at the size it was made with.
NQTexture* GetNormalizationCubeMap(int width, int)
{
    std::lock_guard<std::mutex> guard(g_lookupLock);
    NQSupervisor* sv = CurrentSupervisor();
    if ((g_cubeMap && g_cubeMap->IsLoaded()) || !sv || width <= 0)
        return g_cubeMap;
    GImage image = CubeMapImage(g_cubeMap ? g_cubeMap->width : width);
    if (g_cubeMap)
        sv->UpdateTextureImage(&image, g_cubeMap, nullptr);
    else
        g_cubeMap = sv->SetTextureImage(&image, kCubeMapFlags, nullptr, nullptr);
    NQFree(image.ptr);
    return g_cubeMap;
}
