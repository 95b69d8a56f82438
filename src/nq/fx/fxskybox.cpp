// Sky boxes (declared in fxskybox.h).
//
// Faces are kind-5 strips of four corners (two triangles), seen from inside:
//
//   face   corners for half-size s                                 drawn as
//   0 +y   (-s, s,-s) ( s, s,-s) (-s, s, s) ( s, s, s)             0 --- 1
//   1 -y   (-s,-s, s) ( s,-s, s) (-s,-s,-s) ( s,-s,-s)             |   / |
//   2 +z   (-s, s, s) ( s, s, s) (-s,-s, s) ( s,-s, s)             | /   |
//   3 +x   ( s, s, s) ( s, s,-s) ( s,-s, s) ( s,-s,-s)             2 --- 3
//   4 -z   ( s, s,-s) (-s, s,-s) ( s,-s,-s) (-s,-s,-s)
//   5 -x   (-s, s,-s) (-s, s, s) (-s,-s,-s) (-s,-s, s)
//
// texture coordinates (0, b) (1, b) (0, a) (1, a). The mesh receives the
// faces in the order -x, -z, +x, +z, -y, +y.
#include "nq/fx/fxskybox.h"

#include <cstring>

#include "nq/display/gimage.h"
#include "nq/fx/fxinfo.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"

namespace {

// Flag words given to GetTexture for faces named singly and to SetTextureImage for merged
// colour-and-opacity images.
constexpr uint32_t kNamedTextureFlags = 0xE8000110;
constexpr uint32_t kMergedTextureFlags = 0xE8000010;

// Corner signs of each face, in vertex order.
constexpr signed char kCorners[SKY_FACES][4][3] = {
    {{-1, 1, -1}, {1, 1, -1}, {-1, 1, 1}, {1, 1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {-1, -1, -1}, {1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},
    {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}},
    {{1, 1, -1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, -1}, {-1, -1, 1}},
};
constexpr int kMeshOrder[SKY_FACES] = {SKY_NEG_X, SKY_NEG_Z, SKY_POS_X, SKY_POS_Z, SKY_NEG_Y, SKY_POS_Y};

// True only when a renderer exists, reports driver info with a name, and that name contains
// "OpenGL 4"; any null along the way gives false.
bool DriverFlipsV(NQGL* gl)
{
    NQGLDescription* info = gl ? gl->GetDriverInfo() : nullptr;
    return info && info->name && strstr(info->name, "OpenGL 4");
}

NQGL* Renderer()
{
    NQSupervisor* sv = CurrentSupervisor();
    return sv ? sv->m_renderer : nullptr;
}

bool FourBytesAPixel(const GImage& image)
{
    // MergeOpacity walks both images at four bytes per pixel, so only images with pixel data,
    // shift 2, a 888 or 8888 format and positive width and height pass.
    return image.ptr && image.shift == 2 && (image.format == GIMAGE_888 || image.format == GIMAGE_8888) &&
           image.width > 0 && image.height > 0;
}

// The texture of a "colour-image opacity-image" item, or null.
NQTexture* MergedTexture(NQSupervisor* sv, const char* colourName, const char* opacityName)
{
    // All three images are freed on every path. If either file fails to load, the result is null
    // with no message; only a size or format mismatch is logged.
    GImage colour, opacity, merged;
    NQTexture* texture = nullptr;
    if (colour.loadfile(colourName) >= 0 && opacity.loadfile(opacityName) >= 0) {
        if (MergeOpacity(colour, opacity, &merged))
            texture = sv->SetTextureImage(&merged, kMergedTextureFlags, nullptr, nullptr);
        else
            LogOrPrintf("SkyBox: %s and %s differ in size or are not 32-bit images; the face stays empty\n",
                        colourName, opacityName);
    }
    colour.Free();
    opacity.Free();
    merged.Free();
    return texture;
}

} // namespace

void SkyBoxTexCoords(bool flipped, float out[8])
{
    // Unflipped, a = 1 and b = 0, giving (0,0) (1,0) (0,1) (1,1), so the two top corners of each
    // face take v = 0. Flipped swaps the two rows.
    const float a = flipped ? 0.0f : 1.0f, b = flipped ? 1.0f : 0.0f;
    const float uv[8] = {0, b, 1, b, 0, a, 1, a};
    memcpy(out, uv, sizeof uv);
}

void SkyBoxFaceCorners(int face, float s, float out[12])
{
    for (int v = 0; v < 4; ++v)
        for (int k = 0; k < 3; ++k)
            out[3 * v + k] = float(kCorners[face][v][k]) * s;
}

bool MergeOpacity(const GImage& colour, const GImage& opacity, GImage* out)
{
    if (!FourBytesAPixel(colour) || !FourBytesAPixel(opacity) || colour.width != opacity.width ||
        colour.height != opacity.height)
        return false;
    out->Copy(colour);
    out->format = GIMAGE_8888;
    out->bpp = 32;
    auto* pixels = static_cast<uint8_t*>(out->ptr);
    const auto* mask = static_cast<const uint8_t*>(opacity.ptr);
    const size_t count = size_t(colour.width) * size_t(colour.height);
    for (size_t i = 0; i < count; ++i)
        pixels[4 * i + 3] = uint8_t((mask[4 * i] + mask[4 * i + 1] + mask[4 * i + 2]) / 3);
    return true;
}

uint32_t SkyBox::BlendCode(int blend)
{
    // Any blend other than 1, 2 or 3 gets the code of blend 0, though Render still puts such a box
    // in the non-zero passes.
    switch (blend) {
    case 1: return 53;
    case 2: return 23;
    case 3: return 8213;
    default: return 12;
    }
}

SkyBox::SkyBox(const char* name, int b, int v, float s)
    : mesh(new NQMesh), faces{}, size(s), listName(nullptr), blend(b), orientation{0, 0, 0, 1}, vflip(v)
{
    // The faces and their materials exist before SetSize writes corners and before LoadList writes
    // textures into those materials. Without a supervisor the materials stay null, and every later
    // material step skips those faces.
    NQSupervisor* sv = CurrentSupervisor();
    float uv[8];
    SkyBoxTexCoords(vflip && DriverFlipsV(Renderer()), uv);
    for (NQPrimitive*& face : faces) {
        face = NewPrimitive(NQPRIM_STRIP, 4, 0, false);
        face->material = sv ? sv->GetMaterial(nullptr) : nullptr;
        memcpy(face->data.strip.texcoord, uv, sizeof uv);
    }
    SetSize(size);
    for (int f : kMeshOrder) {
        if (faces[f]->material)
            faces[f]->material->flags = BlendCode(blend);
        mesh->AddPrimitive(faces[f], nullptr, nullptr, nullptr, nullptr);
    }
    if (name) {
        LoadList(name);
        listName = NQStrDup(name);
    }
}

// The mesh releases the face materials (and their textures) with itself.
SkyBox::~SkyBox()
{
    ReleaseMesh(mesh);
    NQFree(listName);
}

NQObject* SkyBox::Clone()
{
    return nullptr;
}

void SkyBox::SetSize(float s)
{
    size = s;
    for (int f = 0; f < SKY_FACES; ++f)
        SkyBoxFaceCorners(f, s, faces[f]->data.strip.vertex);
}

void SkyBox::SetFaceTexture(int face, NQTexture* texture)
{
    // Diffuse goes back to white, so a colour set earlier with SetColor is lost whenever a face
    // gets a texture. The old texture is released only after the new one is in place.
    NQMaterial* m = faces[face]->material;
    if (!m)
        return;
    for (float& c : m->diffuse)
        c = 1.0f;
    m->flags = BlendCode(blend);
    NQTexture* old = m->texturemap;
    m->texturemap = texture;
    if (old)
        if (NQSupervisor* sv = CurrentSupervisor())
            sv->ReleaseTexture(old);
}

void SkyBox::LoadList(const char* name)
{
    FXInfo* info = GetFXInfo();
    const FXInfoList* list = info ? info->FindList(name) : nullptr;
    NQSupervisor* sv = CurrentSupervisor();
    if (!list || list->Count() < SKY_FACES || !sv)
        return;
    // Item 0 alone decides the format for all six faces. If it holds two strings, every item is
    // read as a colour and opacity pair, and an item lacking either string leaves its face with a
    // null texture.
    const bool merged = list->items[0]->Count() >= 2;
    for (int f = 0; f < SKY_FACES; ++f) {
        const FXStringList& item = *list->items[size_t(f)];
        NQTexture* texture = nullptr;
        if (!merged)
            texture = sv->GetTexture(item.GetString(0), kNamedTextureFlags);
        else if (item.GetString(0) && item.GetString(1))
            texture = MergedTexture(sv, item.GetString(0), item.GetString(1));
        SetFaceTexture(f, texture);
    }
}

void SkyBox::SetTexture(const char* name)
{
    if (name && listName && strcmp(name, listName) == 0)
        return;
    NQFree(listName);
    listName = nullptr;
    // The current textures are evicted, not released; LoadList then replaces them through
    // SetFaceTexture. With a null name nothing is loaded, and Animate, having no name, never
    // reloads the evicted textures.
    if (NQSupervisor* sv = CurrentSupervisor())
        for (NQPrimitive* face : faces)
            if (face->material && face->material->texturemap)
                sv->EvictTexture(face->material->texturemap);
    if (name) {
        LoadList(name);
        listName = NQStrDup(name);
    }
}

void SkyBox::SetTargets(NQTexture* const targets[SKY_FACES])
{
    for (int f = 0; f < SKY_FACES; ++f) {
        // SetFaceTexture releases a face's texture when it is replaced, so that release uses up
        // the extra reference taken here; a null entry empties the face.
        if (targets[f])
            ++targets[f]->refcount;
        SetFaceTexture(f, targets[f]);
    }
}

void SkyBox::SetColor(float r, float g, float b, float a)
{
    for (NQPrimitive* face : faces) {
        if (!face->material)
            continue;
        const float rgba[4] = {r, g, b, a};
        memcpy(face->material->diffuse, rgba, sizeof rgba);
    }
}

void SkyBox::Animate(float)
{
    // Face 0 stands for the whole box: once its texture is no longer loaded, the whole list is
    // read again, replacing all six faces.
    const NQMaterial* m = faces[0]->material;
    if (m && m->texturemap && !m->texturemap->IsLoaded() && listName)
        LoadList(listName);
}

void SkyBox::Draw(NQGL* gl)
{
    Render(gl, 0);
    Render(gl, 1);
}

void SkyBox::Render(NQGL* gl, int pass)
{
    // Blend 0 draws only in pass 0; blend 1, 2 or 3 draws in every other pass, such as pass 1 from
    // Draw, so only one of Draw's two calls draws.
    if ((blend == 0) != (pass == 0))
        return;
    // In glow mode every face is drawn black with face 0's alpha, and the saved colours are put
    // back afterwards; faces without a material are neither saved nor restored.
    const bool glow = gl->GetState(NQGL_STATE_RENDER_MODE) == NQGL_RENDER_GLOW;
    float saved[SKY_FACES][4];
    if (glow) {
        const float alpha = faces[0]->material ? faces[0]->material->diffuse[3] : 0.0f;
        for (int f = 0; f < SKY_FACES; ++f) {
            if (!faces[f]->material)
                continue;
            memcpy(saved[f], faces[f]->material->diffuse, sizeof saved[f]);
            const float black[4] = {0, 0, 0, alpha};
            memcpy(faces[f]->material->diffuse, black, sizeof black);
        }
    }
    GVector eye, look, up;
    // The box is placed at the camera's eye and turned by orientation, so it stays centred on the
    // viewer. Both mesh passes are drawn whichever pass this call is for.
    gl->GetCamera(2, &eye, &look, &up);
    gl->PushMatrix();
    gl->LoadIdentity();
    gl->Translate(&eye);
    gl->RotateQuaternion(&orientation);
    mesh->Draw(gl, 0);
    mesh->Draw(gl, 1);
    gl->PopMatrix();
    if (glow)
        for (int f = 0; f < SKY_FACES; ++f)
            if (faces[f]->material)
                memcpy(faces[f]->material->diffuse, saved[f], sizeof saved[f]);
}

void SkyBox::AddPost(int kind)
{
    NQObject::AddPost(kind == NQPOST_2D_FRONT ? kind : NQPOST_BACKGROUND);
}

void SkyBox::RemovePost(int kind)
{
    NQObject::RemovePost(kind == NQPOST_2D_FRONT ? kind : NQPOST_BACKGROUND);
}
