// Planets, rings and background meshes (declared in fxplanet.h).
//
// Planet sphere, L longitude segments and B latitude bands: vertex (i, j),
// i = 0..L, j = 0..B, at theta = 2 pi i / L, phi = pi j / B is
//     radius (sin theta sin phi, cos phi, cos theta sin phi)
// with texture coordinate (1 - i / L, j / B); inside-out spheres negate x,
// doubled ones double u. Ring: a two-sided annulus whose vertex pairs lie at
// the first radius (v = 0) and the second radius (v = 1), turned from the
// x-y plane into the x-z plane by (x, y, z) -> (x, -z, -y).
//
// The shared backdrop texture set remembers each texture with its name and
// evicts it only while the registry still holds that record under that
// name, so a texture freed meanwhile is skipped instead of touched.
#include "nq/fx/fxplanet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxmaterial.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/meshprocedural.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"

namespace {

constexpr uint32_t kTextureFlags = 257;
constexpr uint32_t kRingBlendCode = 37;

// Textures that stay out of the shared set (they are shown everywhere).
constexpr const char* kKeptTextures[] = {
    "textures/b_nebula_blue_02_02c.gtx", "textures/b_nebula_blue_01_03c.gtx", "textures/b_starmask_02.gtx",
    "b_planet_terran_01", "b_planet_ice_02",
};

std::vector<std::pair<NQTexture*, std::string>> g_backdropTextures;

uint32_t PlanetBlendCode(int blend)
{
    switch (blend) {
    case 1: return 53;
    case 2: return 23;
    case 3: return 8213;
    default: return 0;
    }
}

NQPrimitive* NewRecord()
{
    auto* p = static_cast<NQPrimitive*>(NQMalloc(sizeof(NQPrimitive)));
    memset(p, 0, sizeof *p);
    return p;
}

// The shared effect material of the database object named texture, or null.
FXMaterial* SharedMaterial(const char* texture)
{
    FXInfo* info = GetFXInfo();
    FXManager* manager = GetFXManager();
    const FXInfoObject* object = info && texture ? info->FindObject(texture) : nullptr;
    return object && manager ? manager->GetMaterial(object) : nullptr;
}

// A new unnamed material with the texture (and illumination texture) and
// colour (rgb, 1); null without a supervisor.
NQMaterial* OwnMaterial(const char* texture, const char* illum, const float rgb[3], uint32_t flags)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!sv)
        return nullptr;
    NQMaterial* m = sv->GetMaterial(nullptr);
    m->texturemap = texture ? sv->GetTexture(texture, kTextureFlags) : nullptr;
    if (illum)
        m->illummap = sv->GetTexture(illum, kTextureFlags);
    const float rgba[4] = {rgb[0], rgb[1], rgb[2], 1.0f};
    memcpy(m->diffuse, rgba, sizeof rgba);
    m->flags = flags;
    return m;
}

// Gives the mesh the primitive with its material, makes the buffers and
// registers the mesh under the owner's address.
NQMesh* MeshFor(NQPrimitive* p, FXMaterial* fx, const void* owner)
{
    auto* mesh = new NQMesh;
    mesh->AddPrimitive(p, nullptr, nullptr, nullptr, fx);
    mesh->CreateBuffers();
    char name[32];
    snprintf(name, sizeof name, "%p", owner);
    AddNamedMesh(mesh, name);
    return mesh;
}

void DropMesh(NQMesh* mesh, const void* owner)
{
    char name[32];
    snprintf(name, sizeof name, "%p", owner);
    RemoveNamedMesh(name);
    mesh->ReleaseBuffers();
    delete mesh;
}

bool KeptOutOfSet(const char* texture)
{
    return texture && std::any_of(std::begin(kKeptTextures), std::end(kKeptTextures),
                                  [texture](const char* kept) { return strcmp(kept, texture) == 0; });
}

void AddToBackdropSet(NQTexture* texture)
{
    if (!texture || !texture->name || BackdropTexturesHold(texture))
        return;
    g_backdropTextures.emplace_back(texture, texture->name);
}

bool DrawsInPass(const NQPrimitive* p, int pass)
{
    const bool blended = p->material && (p->material->flags & NQMAT_BLENDED);
    return blended ? pass != 0 : pass == 0;
}

void ClearPrograms(NQGL* gl)
{
    gl->SetVertexProgram(nullptr);
    gl->SetFragmentProgram(nullptr);
    gl->SetProgram(nullptr);
}

} // namespace

int ClampDivisions(const char* what, int count, int limit)
{
    if (count >= 0 && count <= limit)
        return count;
    const int clamped = count < 0 ? 0 : limit;
    LogOrPrintf("%s: %d divisions asked for; %d are used (16-bit indices)\n", what, count, clamped);
    return clamped;
}

// ---------------------------------------------------------------------------
// Shared placement

BackdropObject::BackdropObject() : position{0, 0, 0}, orientation{0, 0, 0, 1}, spin{0, 0, 0} {}

NQObject* BackdropObject::Clone()
{
    return nullptr;
}

void BackdropObject::Animate(float seconds)
{
    QuatAddAngularVelocity(&orientation, spin * seconds);
}

void BackdropObject::AddPost(int)
{
    GameClock* clock = GetCurrentGameClock();
    const float seconds = clock ? float(clock->GetTime()) * 0.001f : 0.0f;
    QuatAddAngularVelocity(&orientation, spin * seconds);
    NQObject::AddPost(NQPOST_BACKGROUND);
}

void BackdropObject::RemovePost(int)
{
    NQObject::RemovePost(NQPOST_BACKGROUND);
}

bool BackdropObject::BeginPlaced(NQGL* gl, float radius)
{
    NQSupervisor* sv = CurrentSupervisor();
    GVector eye, look, up;
    gl->GetCamera(2, &eye, &look, &up);
    const GVector at = eye + position;
    if (!sv || !SphereInFrustum(sv->m_frustum, &at, radius))
        return false;
    gl->PushMatrix();
    gl->LoadIdentity();
    gl->Translate(&at);
    gl->RotateQuaternion(&orientation);
    return true;
}

void BackdropObject::DrawPlaced(NQGL* gl, int pass, NQMesh* mesh, float radius)
{
    if (!BeginPlaced(gl, radius))
        return;
    mesh->Draw(gl, pass);
    ClearPrograms(gl);
    gl->PopMatrix();
}

// ---------------------------------------------------------------------------
// Planet

Planet::Planet(const char* texture, const char* illum, const float rgb[3], int bands, int segments, float r,
               int insideOut, int doubleUV, int blend)
    : primitive(NewRecord()), mesh(nullptr), radius(r), fxmaterial(SharedMaterial(texture))
{
    segments = ClampDivisions("Planet", segments, kMaxDivisions);
    bands = ClampDivisions("Planet", bands, kMaxDivisions);
    MakeSpherePrimitive(segments, bands, true, true, false, primitive, radius);
    NQTriangleArray& t = primitive->data.trianglearray;
    for (int v = 0; v < primitive->count; ++v) {
        if (insideOut)
            t.vertex[3 * v] = -t.vertex[3 * v];
        if (doubleUV)
            t.texcoord[2 * v] *= 2.0f;
    }
    if (!fxmaterial)
        primitive->material = OwnMaterial(texture, illum, rgb, PlanetBlendCode(blend));
    mesh = MeshFor(primitive, fxmaterial, this);
    NQMaterial* m = primitive->material;
    if (!m)
        return;
    for (NQTexture* NQMaterial::*slot : NQMaterial::kSlots) {
        if (!(m->*slot))
            continue;
        if (!KeptOutOfSet(texture))
            AddToBackdropSet(m->*slot);
        (m->*slot)->GetHandle();
    }
}

Planet::~Planet()
{
    DropMesh(mesh, this);
}

void Planet::Render(NQGL* gl, int pass)
{
    if (!DrawsInPass(primitive, pass))
        return;
    if (pass != 0 && gl->GetState(NQGL_STATE_RENDER_MODE) == NQGL_RENDER_GLOW)
        return;
    DrawPlaced(gl, pass, mesh, radius);
}

// ---------------------------------------------------------------------------
// PlanetRing

PlanetRing::PlanetRing(const char* texture, const float rgb[3], int segments, float radius1, float radius2)
    : primitive(NewRecord()), mesh(nullptr), firstRadius(radius2), secondRadius(radius1),
      fxmaterial(SharedMaterial(texture))
{
    segments = ClampDivisions("PlanetRing", segments, kMaxSegments);
    MakeTubePrimitive(segments, 1, false, false, primitive, secondRadius, firstRadius, 0.0f);
    if (primitive->Kind() != NQPRIM_TRIANGLES)
        primitive->kind = NQPRIM_TRIANGLES;  // no segments: an empty record
    float* v = primitive->data.trianglearray.vertex;
    for (int i = 0; i < primitive->count; ++i) {
        const float y = v[3 * i + 1], z = v[3 * i + 2];
        v[3 * i + 1] = -z;
        v[3 * i + 2] = -y;
    }
    if (!fxmaterial)
        primitive->material = OwnMaterial(texture, nullptr, rgb, kRingBlendCode);
    mesh = MeshFor(primitive, fxmaterial, this);
}

PlanetRing::~PlanetRing()
{
    DropMesh(mesh, this);
}

void PlanetRing::Render(NQGL* gl, int pass)
{
    if (!DrawsInPass(primitive, pass) || gl->GetState(NQGL_STATE_RENDER_MODE) == NQGL_RENDER_GLOW)
        return;
    DrawPlaced(gl, pass, mesh, secondRadius);
}

// ---------------------------------------------------------------------------
// BGMesh

BGMesh::BGMesh(const char* meshName, const char* meshFile) : mesh(GetMesh(meshFile, meshName, nullptr))
{
    if (!mesh)
        LogOrPrintf("BGMesh: mesh %s of %s cannot be had; nothing is drawn\n", meshName ? meshName : "(none)",
                    meshFile ? meshFile : "(none)");
}

BGMesh::~BGMesh()
{
    ReleaseMesh(mesh);
}

void BGMesh::Render(NQGL* gl, int pass)
{
    if (!mesh || !BeginPlaced(gl, mesh->m_radius))
        return;
    mesh->Draw(gl, pass);
    gl->PopMatrix();
}

// ---------------------------------------------------------------------------
// Shared backdrop texture set

size_t BackdropTextureCount()
{
    return g_backdropTextures.size();
}

bool BackdropTexturesHold(const NQTexture* texture)
{
    return std::any_of(g_backdropTextures.begin(), g_backdropTextures.end(),
                       [texture](const auto& entry) { return entry.first == texture; });
}

void ReleaseBackdropTextures()
{
    if (NQSupervisor* sv = CurrentSupervisor()) {
        for (const auto& [texture, name] : g_backdropTextures) {
            auto found = sv->m_textures.find(name.c_str());
            if (found != sv->m_textures.end() && found->second == texture)
                sv->EvictTexture(texture);
        }
    }
    g_backdropTextures.clear();
}
