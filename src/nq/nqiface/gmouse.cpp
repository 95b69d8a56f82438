// The mouse cursor (see gmouse.h).
#include "nq/nqiface/gmouse.h"

#include <cmath>
#include <cstring>

#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"

namespace {

constexpr uint32_t kCursorTextureFlags = 0xe8000110;
constexpr uint32_t kCursorFlags = 61;
constexpr uint32_t kFadedCursorFlags = 31;

NQMaterial CursorMaterial(NQTexture* texture)
{
    NQMaterial m;
    memset(&m, 0, sizeof m);
    m.texturemap = texture;
    m.diffuse[0] = m.diffuse[1] = m.diffuse[2] = m.diffuse[3] = 1;
    m.flags = kCursorFlags;
    return m;
}

// Null when the name is null or there is no current supervisor; a non-null result is a texture
// reference that Release later gives back.
NQTexture* LoadCursor(const char* name)
{
    NQSupervisor* sv = CurrentSupervisor();
    return name && sv ? sv->GetTexture(name, kCursorTextureFlags) : nullptr;
}

void Release(NQTexture* texture)
{
    if (texture && CurrentSupervisor())
        CurrentSupervisor()->ReleaseTexture(texture);
}

}  // namespace

// Counts the images up to the null entry, copies two hot-spot fractions for each and loads one
// material per image; with no images, m_current stays null and Draw draws nothing.
GMouse::GMouse(const char* const* images, const float* hotspots)
    : NQWnd(nullptr, nullptr, WK_PLAIN), m_imagenames(images), m_custom(CursorMaterial(nullptr)), m_count(0),
      m_pointer{0, 0}, m_offset{0, 0}, m_imagesize{0, 0}, m_scale{1, 1}, m_headscale{1, 1}, m_visible(1),
      m_current(nullptr), m_positions{}, m_texcoords{{0, 0}, {1, 0}, {0, 1}, {1, 1}}
{
    while (images && images[m_count])
        ++m_count;
    m_hotspots.assign(hotspots, hotspots + 2 * m_count);
    for (int i = 0; i < m_count; ++i)
        m_materials.push_back(CursorMaterial(LoadCursor(images[i])));
    // The primitive reads corners and texture coordinates in place from m_positions and
    // m_texcoords; Draw rewrites the corners in the same order as the texture coordinates.
    memset(&m_primitive, 0, sizeof m_primitive);
    m_primitive.kind = 16389;
    m_primitive.count = 4;
    m_primitive.data.strip = {&m_positions[0][0], nullptr, &m_texcoords[0][0], nullptr};
    if (m_count > 0) {
        TakeImage(0);
        SetMousePosition(0, 0);
    }
}

GMouse::~GMouse()
{
    for (NQMaterial& m : m_materials)
        Release(m.texturemap);
    Release(m_custom.texturemap);
}

// No range check here; callers pass an index below m_count. The hot-spot offset is rounded down:
// 33 pixels wide at fraction 0.5 gives 16.
void GMouse::TakeImage(int n)
{
    m_current = &m_materials[size_t(n)];
    NQTexture* t = m_current->texturemap;
    m_imagesize[0] = t ? float(t->width) : 0;
    m_imagesize[1] = t ? float(t->height) : 0;
    m_offset[0] = std::floor(m_imagesize[0] * m_hotspots[size_t(n) * 2]);
    m_offset[1] = std::floor(m_imagesize[1] * m_hotspots[size_t(n) * 2 + 1]);
}

void GMouse::SetMousePosition(float x, float y)
{
    m_pointer[0] = x;
    m_pointer[1] = y;
}

void GMouse::SetCursor(int n)
{
    if (n < 0 || n >= m_count)
        return;
    TakeImage(n);
    SetMousePosition(m_pointer[0], m_pointer[1]);
}

// Only the current offset changes; the stored fractions stay, so the next TakeImage restores the
// image's own hot spot.
void GMouse::SetHotSpot(float fx, float fy)
{
    m_offset[0] = std::floor(fx * m_imagesize[0]);
    m_offset[1] = std::floor(fy * m_imagesize[1]);
    SetMousePosition(m_pointer[0], m_pointer[1]);
}

// A name that fails to load changes nothing. Size and offset are not recomputed, so Draw uses
// those of the last image taken.
void GMouse::SetCustomImage(const char* name)
{
    NQTexture* t = LoadCursor(name);
    if (!t)
        return;
    Release(m_custom.texturemap);
    m_custom.texturemap = t;
    m_current = &m_custom;
}

void GMouse::SetCursorImage(int n, const char* name, const float* hotspot)
{
    if (n < 0 || n >= m_count)
        return;
    NQTexture* t = LoadCursor(name);
    // A null name is accepted and clears the image's texture; only a failed load is refused.
    // hotspot must point at two floats.
    if (name && !t)
        return;
    NQMaterial& m = m_materials[size_t(n)];
    Release(m.texturemap);
    m.texturemap = t;
    m_hotspots[size_t(n) * 2] = hotspot[0];
    m_hotspots[size_t(n) * 2 + 1] = hotspot[1];
    // Size and offset are recomputed at once only when this image is showing; otherwise SetCursor
    // takes them later.
    if (m_current == &m)
        TakeImage(n);
    SetMousePosition(m_pointer[0], m_pointer[1]);
}

void GMouse::SetCursorColor(int n, const float* rgba)
{
    if (n < 0 || n >= m_count)
        return;
    NQMaterial& m = m_materials[size_t(n)];
    memcpy(m.diffuse, rgba, sizeof m.diffuse);
    // For example rgba (1, 0, 0, -0.5) gives red at alpha 0.5 with kFadedCursorFlags.
    m.flags = rgba[3] < 0 ? kFadedCursorFlags : kCursorFlags;
    m.diffuse[3] = std::fabs(rgba[3]);
}

void GMouse::SetHeadScale(float sx, float sy)
{
    m_headscale[0] = sx;
    m_headscale[1] = sy;
}

void GMouse::GetPosition(float* x, float* y)
{
    *x = m_pointer[0];
    *y = m_pointer[1];
}

void GMouse::SetSize(float width, float height)
{
    m_imagesize[0] = width;
    m_imagesize[1] = height;
}

// The copy loads textures by the original names but takes the current hot-spot fractions; replaced
// images and colours are not carried over.
NQObject* GMouse::Clone() { return new GMouse(m_imagenames, m_hotspots.data()); }

void GMouse::Draw(NQGL* gl)
{
    if (!m_visible || !m_current || !m_current->texturemap)
        return;
    float s = m_scale[0] * m_headscale[0], t = m_scale[1] * m_headscale[1];
    // The hot spot lands on the pointer: pointer (100, 50), a 32x32 image, offset (16, 16) and
    // scale 1 give corners (84, 34) to (116, 66).
    float x0 = m_pointer[0] - m_offset[0] * s, y0 = m_pointer[1] - m_offset[1] * t;
    float x1 = x0 + m_imagesize[0] * s, y1 = y0 + m_imagesize[1] * t;
    const float v[4][3] = {{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0}};
    memcpy(m_positions, v, sizeof v);
    m_primitive.material = m_current;
    gl->SetMaterial(m_current->LoadTextures());
    gl->DrawPrimitive(&m_primitive, 1);
}
