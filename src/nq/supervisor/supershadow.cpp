// Cascaded shadow maps: the supervisor's shadow resources, the cascade
// set-up and the drawing of the cascades. The workers and the per-frame
// entry points are in supershadowworkers.cpp.
//
// The atlas is 2S x 2S texels (S = "rshadowmapsize"); cascade i draws into
// the quadrant at ((i & 1) S, (i >> 1) S), or into the whole atlas when it
// is the only active cascade. A cascade's box is a cube of half size Ri
// around the centre of its slice, facing the light; Ri is computed once and
// cached, and with several cascades the box is moved by less than a texel so
// that the world origin stays on a whole texel: shadows do not shimmer while
// the camera moves.
#include "nq/supervisor/supershadow.h"

#include <algorithm>
#include <cmath>

#include "nq/display/gimage.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/effectbindings.h"
#include "nq/supervisor/nqeffect.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

constexpr uint32_t kAtlasFlags = 0xf0000012;        // multisampled render target
constexpr uint32_t kPlainAtlasFlags = 0xec000012;   // plain render target
constexpr float kLightDepth = 20000;                // the light box's half depth
constexpr float kEngineFarClip = 20000;
constexpr float kShadowDepthRange = 19999;          // far minus near while shadows draw

NQShadowConsole* Console() { return GetShadowConsole(); }
NQShadowCascades* Cascades() { return GetShadowCascades(); }

// Frozen frustum points: per cascade 8 slice corners and 8 light-box corners.
GVector g_frozen[4][16];
// Refilled by every shadow pass and emptied (kept allocated) at its end.
NQPrimVector g_casters;

// Halves away from zero.
float Round(float x) { return std::round(x); }

GImage AtlasDescription(uint32_t size)
{
    GImage image;
    image.bpp = 24;
    image.shift = 2;
    image.format = GIMAGE_8888;
    image.width = int32_t(2 * size);
    image.height = int32_t(2 * size);
    return image;
}

// Both attempts of a new atlas for the current size.
NQTexture* CreateAtlas(NQSupervisor* sv, GImage* description)
{
    unsigned side = unsigned(description->width);
    LogOrPrintf("Creating %ux%u shadowmap.\n", side, side);
    if (NQTexture* atlas = sv->SetTextureImage(description, kAtlasFlags, nullptr, nullptr))
        return atlas;
    LogOrPrintf("Failed to create MSAA %ux%u shadowmap.\n", side, side);
    return sv->SetTextureImage(description, kPlainAtlasFlags, nullptr, nullptr);
}

void ReleaseTextureSlot(NQSupervisor* sv, NQTexture** slot)
{
    if (*slot)
        sv->ReleaseTexture(*slot);
    *slot = nullptr;
}

void ReleaseMaterialSlot(NQSupervisor* sv, NQMaterial** slot)
{
    if (*slot)
        sv->ReleaseMaterial(*slot);
    *slot = nullptr;
}

void SetBinding(NQSupervisor* sv, bool on)
{
    NQShadowBinding* binding = GetShadowBinding();
    binding->targets = on ? sv->m_shadowTextures : nullptr;
    if (on) {
        binding->cascadeCount = 4;
        binding->splitDistances = Console()->splitDistances;
    }
}

// A material of the two programs of file and their linked pair.
NQMaterial* ProgramMaterial(NQSupervisor* sv, const char* name, const char* file, NQEffect* vertex)
{
    NQMaterial* material = sv->GetMaterial(name);
    if (!material)
        return nullptr;
    material->vertexprogram = vertex;
    material->fragmentprogram = sv->FindEffect(file, NQEFFECT_FRAGMENT);
    material->linkedprogram = sv->LinkEffects(vertex, material->fragmentprogram);
    return material;
}

// The light's axes: d points away from the light, u is the second row of
// the rotation that takes +z to d.
void LightAxes(NQLight* light, GVector* d, GVector* u)
{
    *d = {-light->m_position.x, -light->m_position.y, -light->m_position.z};
    Quaternion q;
    QuatFromGVectors(&q, GVector{0, 0, 1}, *d);
    Matrix3 r;
    QuatToMatrix3(&r, q);
    *u = {r.m[3], r.m[4], r.m[5]};
}

GVector Lerp(const GVector& a, const GVector& b, float t)
{
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

float Distance(const GVector& a, const GVector& b)
{
    float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// The eight corners of the clip cube (z from 0 to 1) through the inverse of
// m: near corners first.
void ClipCorners(const Matrix4& m, GVector out[8])
{
    Matrix4 inverse;
    Matrix4Identity(&inverse);
    Matrix4Invert(&inverse, m);
    const float xy[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int z = 0; z < 2; ++z)
        for (int k = 0; k < 4; ++k)
            Matrix4ProjectPoint(inverse, GVector{xy[k][0], xy[k][1], float(z)}, &out[4 * z + k]);
}

// The sub-texel shift of the box's translation (o.x, o.y) in clip units that
// puts the world origin on a whole texel of a quadrant of S texels.
float TexelSnap(float o, float size)
{
    float h = size / 2;
    return (Round(o * h) - o * h) * 2 / size;
}

void OrthoBox(NQGL* gl, float r, Matrix4* out)
{
    GVector lower = {-r, -r, -kLightDepth}, upper = {r, r, kLightDepth};
    gl->BuildOrthographicMatrix(out, &lower, &upper);
}

// The pair passes when its object's bounding sphere reaches into the box.
bool InCascadeBox(NQPrimitiveList::const_iterator& it, void* planes)
{
    return it->second->IsInFrustum(static_cast<const float(*)[4]>(planes));
}

}  // namespace

NQPrimVector* CasterList()
{
    return &g_casters;
}

const GVector* FrozenFrustumPoints(int cascade)
{
    return g_frozen[std::clamp(cascade, 0, 3)];
}

int ActiveCascades(const float* split)
{
    int n = 0;
    while (n < 4 && split[n] > 0)
        ++n;
    return n;
}

// ---------------------------------------------------------------------------
// The supervisor's shadow resources

void NQSupervisor::ResetShadowState()
{
    for (NQTexture*& slot : m_shadowTextures)
        slot = nullptr;
    for (Matrix4& m : Cascades()->lightMatrices)
        Matrix4Identity(&m);
}

// Runs again after the driver lost its textures: what an earlier run made
// is released first, so each display change does not leave an atlas, a
// scratch texture and two material references behind.
void NQSupervisor::InitShadows()
{
    FreeShadows();
    NQEffect* vertex = FindEffect("shaders/shadow.cg", NQEFFECT_VERTEX);
    if (!vertex || !vertex->m_program)
        return;
    m_shadowMaterial = ProgramMaterial(this, "shadowmaterial", "shaders/shadow.cg", vertex);
    NQEffect* blurVertex = FindEffect("shaders/shadowblur.cg", NQEFFECT_VERTEX);
    m_shadowBlurMaterial = ProgramMaterial(this, "shadowblurmaterial", "shaders/shadowblur.cg", blurVertex);
    if (m_shadowBlurMaterial) {
        m_shadowBlurMaterial->flags = 12;
        std::fill(m_shadowBlurMaterial->diffuse, m_shadowBlurMaterial->diffuse + 4, 1.0f);
    }
    GImage description = AtlasDescription(Console()->rshadowmapsize);
    m_shadowAtlas = CreateAtlas(this, &description);
    m_shadowTextures[0] = m_shadowAtlas;
    ClampCascadeDistances();
    m_shadowBlurScratch = SetTextureImage(&description, kAtlasFlags, nullptr, nullptr);
    SetBinding(this, true);
}

void NQSupervisor::ClampCascadeDistances()
{
    float* d = Console()->splitDistances;
    std::fill(Cascades()->radii, Cascades()->radii + 4, 0.0f);
    for (int i = 1; i < 4; ++i)
        if (d[i] > 0 && d[i] < d[i - 1])
            d[i] = d[i - 1];
}

int NQSupervisor::SetShadowMapSize()
{
    uint32_t& size = Console()->rshadowmapsize;
    uint32_t old = size;
    if (m_shadowAtlas) {
        if (uint32_t(m_shadowAtlas->width) == 2 * size)
            return 0;
        old = uint32_t(m_shadowAtlas->width) / 2;
    }
    GImage description;
    for (;;) {
        ReleaseTextureSlot(this, &m_shadowAtlas);
        ReleaseTextureSlot(this, &m_shadowBlurScratch);
        m_shadowTextures[0] = nullptr;
        description = AtlasDescription(size);
        m_shadowAtlas = CreateAtlas(this, &description);
        if (m_shadowAtlas)
            break;
        if (old == size) {
            LogOrPrintf("Failed to set shadow texture size to %d. Disabling shadows.\n", int(old));
            SetBinding(this, false);
            return 0;
        }
        LogOrPrintf("Failed to set shadow texture size to %d. Setting it back to %d.\n", int(size), int(old));
        size = old;
    }
    m_shadowTextures[0] = m_shadowAtlas;
    m_shadowBlurScratch = SetTextureImage(&description, kAtlasFlags, nullptr, nullptr);
    SetBinding(this, true);
    return 0;
}

void NQSupervisor::FreeShadows()
{
    ReleaseTextureSlot(this, &m_shadowAtlas);
    ReleaseTextureSlot(this, &m_shadowBlurScratch);
    ReleaseMaterialSlot(this, &m_shadowMaterial);
    ReleaseMaterialSlot(this, &m_shadowBlurMaterial);
    for (NQTexture*& slot : m_shadowTextures)
        slot = nullptr;
    GetShadowBinding()->targets = nullptr;
}

void NQSupervisor::ClearShadowMapRefs()
{
    DepthTextureBinding() = nullptr;
}

// ---------------------------------------------------------------------------
// Cascades

void ComputeCascade(NQSupervisor* sv, NQGL* gl, NQLight* light, int index, const Matrix4& view,
                    const float* split, float* radii, Matrix4* matrix, GVector* scale, GVector* offset)
{
    const GVector eye = sv->m_eye[0], dir = sv->m_direction[0], up = sv->m_up[0];
    Matrix4 projection, look, clip;
    gl->BuildProjectionMatrix(&projection, sv->m_fov, sv->m_aspect, sv->m_nearClip, sv->m_farClip);
    gl->BuildLookAtMatrix(&look, &eye, &dir, &up);
    Matrix4Multiply(projection, look, &clip);
    GVector frustum[8];
    ClipCorners(clip, frustum);

    float far = sv->m_farClip;
    float a = index > 0 ? split[index - 1] / far : 0.0f, b = split[index] / far;
    GVector slice[8];
    for (int k = 0; k < 4; ++k) {
        slice[k] = Lerp(frustum[k], frustum[4 + k], a);
        slice[4 + k] = Lerp(frustum[k], frustum[4 + k], b);
    }
    float along = (far - sv->m_nearClip) * (a + (b - a) * 0.5f);
    GVector centre = {eye.x + dir.x * along, eye.y + dir.y * along, eye.z + dir.z * along};
    float r = radii[index];
    if (r == 0) {
        for (const GVector& corner : slice)
            r = std::max(r, Distance(centre, corner));
        r = std::ceil(16 * r) / 16;
        radii[index] = r;
    }

    GVector d, u;
    LightAxes(light, &d, &u);
    gl->SetCamera(0, &centre, &d, &u);
    Matrix4 lightView, box;
    gl->GetViewMatrix(0, &lightView);
    OrthoBox(gl, r, &box);
    if (Console()->freezefrustums == 1) {
        Matrix4 boxView;
        Matrix4Multiply(box, lightView, &boxView);
        std::copy(slice, slice + 8, g_frozen[index]);
        ClipCorners(boxView, g_frozen[index] + 8);
    }
    if (scale)
        *scale = {1 / r, 1 / r, 1};
    if (offset) {
        *offset = {lightView.m[3] / r, lightView.m[7] / r, -lightView.m[11] / 40000};
        if (split[1] > 0) {
            Matrix4 boxView;
            Matrix4Multiply(box, lightView, &boxView);
            float size = float(Console()->rshadowmapsize);
            offset->x += TexelSnap(boxView.m[3], size);
            offset->y += TexelSnap(boxView.m[7], size);
        }
    }

    Matrix4 unit, towards, inverseView, product;
    GVector lower = {-1, -1, -kLightDepth}, upper = {1, 1, kLightDepth}, origin = {0, 0, 0};
    gl->BuildOrthographicMatrix(&unit, &lower, &upper);
    gl->BuildLookAtMatrix(&towards, &origin, &d, &u);
    Matrix4Identity(&inverseView);
    Matrix4Invert(&inverseView, view);
    Matrix4Multiply(unit, towards, &product);
    Matrix4Multiply(product, inverseView, matrix);
    if (gl->GetState(NQGL_STATE_SHADOW_CASCADES) == 0) {
        for (int j = 8; j < 12; ++j)
            matrix->m[j] *= 0.5f;
        matrix->m[11] += 0.5f;
    }
    gl->SetCamera(0, &eye, &dir, &up);
}

void ComputeCascadeMatrices(NQSupervisor* sv, NQGL* gl)
{
    SetBinding(sv, true);
    NQLight* light = sv->GetLight(0);
    if (!light)
        return;
    Matrix4 view;
    gl->GetViewMatrix(0, &view);
    for (int i = 0; i < 4; ++i)
        ComputeCascade(sv, gl, light, i, view, Console()->splitDistances, Cascades()->radii,
                       &Cascades()->lightMatrices[i], nullptr, nullptr);
}

void SetCascadeViewport(NQGL* gl, int index, const float* split)
{
    if (split[1] > 0)
        gl->SetViewport((index & 1) * 0.5f, ((index >> 1) & 1) * 0.5f, 0.5f, 0.5f);
    else
        gl->SetViewport(0, 0, 1, 1);
}

void RenderShadowCascade(NQSupervisor* sv, NQGL* gl, NQLight* light, int index, const GVector& eye,
                         const GVector& direction, const float* split, const float* radii)
{
    float a = index > 0 ? split[index - 1] / kEngineFarClip : 0.0f, b = split[index] / kEngineFarClip;
    float along = (a + (b - a) * 0.5f) * kShadowDepthRange;
    GVector centre = {eye.x + direction.x * along, eye.y + direction.y * along, eye.z + direction.z * along};
    GVector d, u;
    LightAxes(light, &d, &u);
    gl->SetCamera(0, &centre, &d, &u);
    float r = radii[index];
    Matrix4 lightView, box;
    gl->GetViewMatrix(0, &lightView);
    OrthoBox(gl, r, &box);
    if (split[1] > 0) {
        Matrix4 boxView;
        Matrix4Multiply(box, lightView, &boxView);
        float size = float(Console()->rshadowmapsize);
        box.m[3] += TexelSnap(boxView.m[3], size);
        box.m[7] += TexelSnap(boxView.m[7], size);
    }
    if (gl->GetState(NQGL_STATE_FLIP_TARGET_PROJECTION)) {
        Matrix4 flip, flipped;
        Matrix4Identity(&flip);
        Matrix4Scale(&flip, 1, -1, 1);
        Matrix4Multiply(flip, box, &flipped);
        box = flipped;
    }
    gl->SetProjectionMatrix(&box);

    float planes[6][4];
    GVector right = Cross(u, d);
    OrientedBoxPlanes(planes, GVector{-r, -r, -kLightDepth}, GVector{r, r, kLightDepth}, centre, d, right, u);
    render_prim_container(*CasterList(), sv->m_shadowMaterial, gl, InCascadeBox, planes);
    if (split[1] <= 0)
        if (NQMeshObject* cockpit = GetFrameHooks()->ActiveCockpit())
            NQMeshObject::RenderWithMaterial(cockpit, sv->m_shadowMaterial, gl);
}

// ---------------------------------------------------------------------------
// Blur

namespace {

// The blur quad: a strip covering the target.
struct BlurQuad {
    float vertices[12] = {1, -1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
    float texcoords[8] = {};
    NQPrimitive primitive{};

    BlurQuad()
    {
        primitive.kind = NQPRIM_STRIP;
        primitive.count = 4;
        primitive.data.strip.vertex = vertices;
        primitive.data.strip.texcoord = texcoords;
    }
};

void SetTexelSize(NQGL* gl, NQEffect* fragment, float value)
{
    NQGLEffect* program = fragment ? fragment->m_program : nullptr;
    if (!program)
        return;
    NQGLParamHandle handle;
    if (program->GetParameterHandle("TexelSize", &handle) && program->IsParameterValid(&handle, gl))
        program->SetFloat(&handle, &value, gl, 0);
    program->ReleaseParameter(&handle);
}

// One blur pass from `from` into `to`. The first pass binds the material,
// its programs and the texel size; the second keeps them bound and only
// sends the programs' pass parameters for its new base texture.
void BlurPass(NQGL* gl, NQMaterial* material, BlurQuad* quad, NQTexture* from, NQTexture* to, const float uv[8],
              bool bind)
{
    material->texturemap = from;
    gl->SetRenderTarget(to->handle, 0);
    if (bind) {
        gl->SetMaterial(material);
        gl->SetMaterialFlags(material->flags);
    }
    if (NQEffect* vertex = material->vertexprogram) {
        vertex->SetPassParameters(gl, material);
        if (bind)
            gl->SetVertexProgram(vertex->m_program);
    }
    if (NQEffect* fragment = material->fragmentprogram) {
        fragment->SetPassParameters(gl, material);
        if (bind)
            gl->SetFragmentProgram(fragment->m_program);
    }
    if (bind) {
        SetTexelSize(gl, material->fragmentprogram, 1.0f / float(from->width));
        if (material->linkedprogram)
            gl->SetProgram(material->linkedprogram->m_program);
    }
    std::copy(uv, uv + 8, quad->texcoords);
    quad->primitive.material = material;
    gl->DrawPrimitive(&quad->primitive, 1);
}

}  // namespace

void BlurShadowMap(NQSupervisor* sv, NQGL* gl, NQTexture* target, NQTexture* scratch)
{
    NQMaterial* material = sv->m_shadowBlurMaterial;
    if (!target || !scratch || !material)
        return;
    BlurQuad quad;
    const float forward[8] = {1, 0, 1, 1, 0, 0, 0, 1};
    const float back[8] = {0, 1, 0, 0, 1, 1, 1, 0};
    BlurPass(gl, material, &quad, target, scratch, forward, true);
    BlurPass(gl, material, &quad, scratch, target, back, false);
    gl->SetProgram(nullptr);
    gl->SetFragmentProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    material->texturemap = nullptr;
}

// ---------------------------------------------------------------------------
// Debug views

void DrawShadowAtlas(NQSupervisor* sv, NQGL* gl, int index)
{
    NQTexture* atlas = sv->m_shadowAtlas;
    if (index != 0 || !atlas || !sv->m_shadowMaterial || !sv->m_shadowMaterial->fragmentprogram)
        return;
    float w = float(atlas->width), h = float(atlas->height);
    const float rect[4] = {(index & 1) * w / 2, (index >> 1) * h / 2, w / 2, h / 2};
    GetSupervisorHooks()->DrawIcon(gl, atlas, rect);
}

void DrawFrozenFrustums(NQSupervisor*, NQGL* gl)
{
    static const float kColours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                      {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    int mode = Console()->freezefrustums;
    if (mode <= 0 || mode > 6)
        return;
    NQFrameHooks* hooks = GetFrameHooks();
    for (int cascade = 0; cascade < 4; ++cascade) {
        if (mode >= 3 && cascade != mode - 3)
            continue;
        for (int group = 0; group < 2; ++group) {
            const GVector* p = g_frozen[cascade] + 8 * group;
            for (const auto& e : kEdges)
                hooks->DrawLine(gl, p[e[0]], p[e[1]], kColours[cascade]);
        }
        if (mode <= 2 && cascade == 2) {
            const GVector* p = g_frozen[cascade] + 8;
            for (int k = 0; k < 256; ++k)
                hooks->DrawLine(gl, Lerp(p[4], p[5], k / 255.0f), Lerp(p[7], p[6], k / 255.0f), kColours[cascade]);
        }
    }
}
