// The sector backdrop: building, lists, render targets, showing, drawing and
// stepping (fxbackdrop.h). Fog and storm live in fxbackdropfog.cpp.
//
// Detail level d (from "rHiRezBK") splits the object list by level:
//   d <= 0      no targets; objects of level <= 0 drawn live
//   1 .. 5      levels above d drawn once into the six targets (edge 512 for
//               1-3, 1024 for 4-5) shown by the target sky box; the rest live
//   d > 5       no targets; in pass 0 every object, those of level >= 6 also
//               in pass 1; in other passes the objects of level <= 5
// Lights have level -2 and always qualify.
#include "nq/fx/fxbackdrop.h"

#include <cmath>

#include "nq/fx/fxatmosphere.h"
#include "nq/fx/fxevent.h"
#include "nq/fx/fxplanet.h"
#include "nq/fx/fxskybox.h"
#include "nq/fx/fxstarfield.h"
#include "nq/fx/fxparticlefield.h"
#include "nq/display/gimage.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/superrender.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

// Fallback parts object; `SetBackdropParts(nullptr)` points `g_parts` back here, so `g_parts` is
// never null.
BackdropParts g_defaultParts;
BackdropParts* g_parts = &g_defaultParts;
// Stays null until the client installs a runner; until then every `Load` of a nonzero new id logs
// and returns 0.
BackdropScriptRunner g_runner = nullptr;
// Shared by every backdrop in the process; the faces outlive any one Background and are released
// only through `ReleaseTarget` (via `FreeBackdropTargets` or a resize in `CreateTargets`).
BackdropTargets g_targets;
float g_stormAmbient[3] = {};
// True only while `RenderToTargets` animates and draws into the six faces; it is set before
// `AnimateObjects(0)` and cleared after the camera is restored. `BackdropRenderingTargets` reports
// it.
bool g_renderingTargets = false;
// The console-variable pointers aim at these until the client repoints them; a default of 6 is
// above 5, so no targets are drawn and every object is drawn live.
int32_t g_defaultHiRez = 6;
int32_t g_defaultFogBlobs = 1;

constexpr uint32_t kTargetFlags = 0xE8000112u;
// Lights get this level so `PostLights` and `Show` can find them; being below any positive detail
// level, they always pass the `level <= detailLevel` tests and are drawn live.
constexpr int kLightLevel = -2;

// Look-at and up of the six faces.
const GVector kFaceLook[6] = {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};
// Paired by index with `kFaceLook`; each up vector is perpendicular to its look vector. Index f is
// also the index into `g_targets.faces` in `DrawFaces`.
const GVector kFaceUp[6] = {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};

// Null for an absent key; otherwise a pointer into the entry's own string, valid only while that
// entry lives.
const char* Str(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

// Can be null; every caller that dereferences it checks first, except `NewTarget`, which
// `CreateTargets` calls only after its own check.
NQSupervisor* Sv() { return CurrentSupervisor(); }

// The spin of an object: row-vector angvel times the orientation's matrix.
GVector Spin(const Quaternion& q, const GVector& w)
{
    // Treats w as a row vector: component j is the sum over i of w[i] times e[3i + j]. For the
    // identity orientation the spin equals w.
    Matrix3 m;
    QuatToMatrix3(&m, q);
    const float* e = m.m;
    return {e[0] * w.x + e[3] * w.y + e[6] * w.z, e[1] * w.x + e[4] * w.y + e[7] * w.z,
            e[2] * w.x + e[5] * w.y + e[8] * w.z};
}

// `Update` runs before `Animate` with the same step; `DrawFaces` passes 0 to refresh state without
// advancing time.
void UpdateAnimate(NQObject* object, float dt)
{
    object->Update(dt);
    object->Animate(dt);
}

// The texture is returned to the supervisor only if one exists, but the slot is cleared either
// way, so `AllTargets` then reports false.
void ReleaseTarget(int f)
{
    if (g_targets.faces[f] && Sv())
        Sv()->ReleaseTexture(g_targets.faces[f]);
    g_targets.faces[f] = nullptr;
}

// Describes a size-by-size, 24-bit image with only these fields set and asks the supervisor for a
// texture with `kTargetFlags`. A null result is a failed creation, which `CreateTargets` retries
// at half size.
NQTexture* NewTarget(int size)
{
    GImage empty;
    empty.bpp = 24;
    empty.format = 2;
    empty.width = size;
    empty.height = size;
    empty.param = 1.0f;
    return Sv()->SetTextureImage(&empty, kTargetFlags, nullptr, nullptr);
}

// `DrawFaces` dereferences all six faces, so it runs only when this finds no null slot.
bool AllTargets()
{
    for (NQTexture* t : g_targets.faces)
        if (!t)
            return false;
    return true;
}

// Removes only from the list the object is actually posted to; an object posted elsewhere, or not
// at all, is left alone.
void Unpost(NQObject* object, int kind)
{
    if (object && object->m_post == kind)
        object->RemovePost(kind);
}

// Posts only an object that is in no list (`m_post` is -1); an object already posted under any
// kind keeps its list.
void Post(NQObject* object, int kind)
{
    if (object && object->m_post == -1)
        object->AddPost(kind);
}

} // namespace

int32_t* gHiRezBK = &g_defaultHiRez;
int32_t* gDoFogBlobs = &g_defaultFogBlobs;

// ---- the sky parts: the real classes -----------------------------------

NQObject* BackdropParts::NewSkyBox(const char* list, int blend, int flag, float size)
{
    return new SkyBox(list, blend, flag, size);
}
void BackdropParts::SkyBoxSetTargets(NQObject* sky, NQTexture* const targets[6])
{
    // Relies on `sky` having come from this class's `NewSkyBox`; a replacement parts object must
    // override both together.
    static_cast<SkyBox*>(sky)->SetTargets(targets);
}
void BackdropParts::SkyBoxSetColor(NQObject* sky, const float c[4])
{
    static_cast<SkyBox*>(sky)->SetColor(c[0], c[1], c[2], c[3]);
}
void BackdropParts::SkyBoxSetOrientation(NQObject* sky, const Quaternion& q)
{
    static_cast<SkyBox*>(sky)->orientation = q;
}
NQObject* BackdropParts::NewStarField(const char* file, int count, uint32_t seed, float radius)
{
    return new StarField(file, count, seed, radius);
}
BackdropObject* BackdropParts::NewPlanet(const char* texture, const char* illum, const GVector& colour, float radius,
                                         int latitudes, int longitudes, bool invert, bool doubleUV, int blend)
{
    const float rgb[3] = {colour.x, colour.y, colour.z};
    // `Planet` takes the radius after the latitude and longitude counts, unlike `NewPlanet`.
    return new Planet(texture, illum, rgb, latitudes, longitudes, radius, invert, doubleUV, blend);
}
BackdropObject* BackdropParts::NewRing(const char* texture, const GVector& colour, int segments, float radius1,
                                       float radius2)
{
    const float rgb[3] = {colour.x, colour.y, colour.z};
    return new PlanetRing(texture, rgb, segments, radius1, radius2);
}
BackdropObject* BackdropParts::NewMesh(const char* name, const char* file) { return new BGMesh(name, file); }
NQObject* BackdropParts::NewAtmosphere(const GVector& colour, int latitudes, int longitudes, float inner,
                                       float outer)
{
    const float rgb[3] = {colour.x, colour.y, colour.z};
    return new PlanetAtmosphere(rgb, latitudes, longitudes, inner, outer);
}
void BackdropParts::AtmospherePlace(NQObject* atmosphere, const GVector& position, const Quaternion& q)
{
    auto* a = static_cast<PlanetAtmosphere*>(atmosphere);
    // Position first, since it builds the atmosphere's outer band, then orientation.
    a->SetPosition(position);
    a->SetOrientation(q);
}
void BackdropParts::AtmosphereSetLights(NQObject* atmosphere, const GVector& d1, const GVector& c1,
                                        const GVector& d2, const GVector& c2)
{
    static_cast<PlanetAtmosphere*>(atmosphere)->SetLights(d1, c1, d2, c2);
}
void BackdropParts::ReleaseBackdropTextures() { ::ReleaseBackdropTextures(); }

BackdropParts* GetBackdropParts() { return g_parts; }
void SetBackdropParts(BackdropParts* parts) { g_parts = parts ? parts : &g_defaultParts; }
void SetBackdropScriptRunner(BackdropScriptRunner runner) { g_runner = runner; }
BackdropTargets& GetBackdropTargets() { return g_targets; }
float* BackdropStormAmbient() { return g_stormAmbient; }
bool BackdropRenderingTargets() { return g_renderingTargets; }

void FreeBackdropTargets()
{
    for (int f = 0; f < 6; ++f)
        ReleaseTarget(f);
    // A zero size keeps `CreateTargets`' reuse test from matching, so the next call builds fresh
    // faces.
    g_targets.size = 0;
}

int BackdropBlendCode(const std::optional<std::string>& word)
{
    // Matching is exact and case-sensitive: "add" or an absent word both give 0.
    if (!word)
        return 0;
    if (*word == "Add")
        return 2;
    if (*word == "Modulate")
        return 1;
    if (*word == "Premultiplied")
        return 3;
    return 0;
}

// ---- life -----------------------------------------------------------------

Background::Background(uint32_t id, bool nonSector)
{
    // The console variables are read once here; later changes are applied only by
    // `CheckDetailLevel`.
    detailLevel = *gHiRezBK;
    fogBlobs = *gDoFogBlobs;
    CreateTargets();
    Load(id, nonSector);
    // The first pass sets the level to 1; the second restores the setting.
    int level = detailLevel;
    // `RenderToTargets` overwrites `detailLevel` with its argument, which is why the setting is
    // copied first. Both passes post the lights while drawing and hand the targets to the target
    // sky box.
    RenderToTargets(1, true);
    RenderToTargets(level, true);
}

Background::~Background()
{
    // Updates are stopped before the backdrop leaves the front list, and `Clear` then deletes
    // every owned object.
    if (m_enableupdates)
        DisableUpdates();
    Unpost(this, NQPOST_BACKGROUND_FRONT);
    Clear();
}

// ---- loading and building -------------------------------------------------

int Background::Load(uint32_t id, bool nonSector)
{
    // Loading the id already recorded does nothing and reports success.
    if (id == backdropId)
        return 1;
    // Everything owned is deleted first, so id 0 leaves an empty backdrop.
    Clear();
    if (id == 0)
        return 1;
    backdropId = id;
    const char* path = nonSector ? "lua/nonsectorbackgrounds.lua" : "lua/backgrounds.lua";
    std::vector<BackdropEntry> entries;
    if (!g_runner) {
        LogOrPrintf("No backdrop script runner: %s not run\n", path);
        return 0;
    }
    // The runner appends into `entries`; on failure the backdrop stays cleared.
    if (!g_runner(path, id, &entries))
        return 0;
    std::vector<LightPair> lights;
    std::vector<NQObject*> atmospheres;
    // Lights and atmospheres are gathered across all entries, so an atmosphere listed before its
    // light still receives it in `FinishLights`.
    for (const BackdropEntry& e : entries)
        BuildEntry(e, lights, atmospheres);
    FinishLights(lights, atmospheres);
    // Guarantees a storm sky box after any successful load; its all-zero colour keeps `Render`
    // from choosing it, since that needs alpha above 0.
    if (!stormSkyBox) {
        stormSkyBox = g_parts->NewSkyBox("", 1, 1, 50);
        const float none[4] = {0, 0, 0, 0};
        SetSkyColour(none);
    }
    return 1;
}

void Background::FinishLights(std::vector<LightPair>& lights, std::vector<NQObject*>& atmospheres)
{
    // Without any Light entry, a default light along +Y is added, but the atmospheres receive an
    // all-zero direction and colour pair for it.
    if (lights.empty()) {
        auto* light = new NQLight();
        light->m_position = {0, 1, 0};
        light->m_colour[0] = 1;
        light->m_colour[1] = 0.95f;
        light->m_colour[2] = 0.9f;
        Append(light, kLightLevel);
        lights.push_back({{0, 0, 0}, {0, 0, 0}});
    }
    // Pads to two pairs so `lights[1]` is valid; pairs beyond the second never reach the
    // atmospheres.
    while (lights.size() < 2)
        lights.push_back({{0, 0, 0}, {0, 0, 0}});
    for (NQObject* a : atmospheres)
        g_parts->AtmosphereSetLights(a, lights[0].direction, lights[0].colour, lights[1].direction,
                                     lights[1].colour);
}

void Background::BuildPlaced(BackdropObject* object, const BackdropEntry& e, int level)
{
    // A parts object that builds nothing simply leaves no list entry.
    if (!object)
        return;
    object->orientation = e.orientation;
    object->position = e.position;
    // The script's angular velocity is turned into the orientation's frame here; `Mesh` entries
    // store it unchanged.
    object->spin = Spin(e.orientation, e.angvel);
    Append(object, level);
}

void Background::BuildSphere(const BackdropEntry& e, int level, std::vector<NQObject*>& atmospheres)
{
    const char* texture = e.material ? e.material->c_str() : Str(e.texture);
    BackdropObject* planet = g_parts->NewPlanet(texture, Str(e.illumtexture), e.color, e.size, e.numlatitude,
                                            e.numlongitude, e.invert, e.doubleUV, 0);
    BuildPlaced(planet, e, level);
    // The reader stores 1 + percent / 100, so values of 1 or less mean no atmosphere. For example,
    // 5 percent gives 1.05, and a size-1000 planet gets an outer radius of 1050.
    if (e.atmosphere <= 1)
        return;
    NQObject* atmosphere =
        g_parts->NewAtmosphere(e.fogColor, e.numlatitude, e.numlongitude, e.size, e.size * e.atmosphere);
    atmospheres.push_back(atmosphere);
    g_parts->AtmospherePlace(atmosphere, e.position, e.orientation);
    // Appended after its planet at the same level, so list-order drawing puts the atmosphere after
    // the planet.
    Append(atmosphere, level);
}

void Background::BuildLight(const BackdropEntry& e, std::vector<LightPair>& lights)
{
    // The pair keeps the raw position; the `NQLight` gets it normalized.
    lights.push_back({e.position, e.color});
    auto* light = new NQLight();
    light->m_position = NormalizeOrZero(e.position);
    light->m_colour[0] = e.color.x;
    light->m_colour[1] = e.color.y;
    light->m_colour[2] = e.color.z;
    Append(light, kLightLevel);
}

void Background::BuildEffect(const BackdropEntry& e, int level, bool light)
{
    // A size of 0 (absent) becomes 1.
    auto* event = new FXEvent(Str(e.name), e.size == 0 ? 1.0f : e.size, 0.0f);
    event->m_position = e.position;
    // Each event is both a child and a list object; `Clear` detaches the children before deleting
    // the list, so each event is deleted once.
    AddChild(event);
    Append(event, level);
    // `lightEffects` only borrows these; the object list owns them.
    if (light)
        lightEffects.push_back(event);
}

void Background::BuildEntry(const BackdropEntry& e, std::vector<LightPair>& lights,
                            std::vector<NQObject*>& atmospheres)
{
    // Entries without a type are skipped.
    if (!e.type)
        return;
    const std::string& type = *e.type;
    // The float priority is truncated, so 2.7 becomes level 2.
    int level = int(e.priority);
    const char* texture = e.material ? e.material->c_str() : Str(e.texture);
    if (type == "Effect" || type == "LightEffect") {
        BuildEffect(e, level, type == "LightEffect");
    } else if (type == "Sphere") {
        BuildSphere(e, level, atmospheres);
    } else if (type == "Nebula") {
        // A nebula is an inverted 8 by 10 sphere of radius 9900 with the entry's blend; it is not
        // placed, so the entry's position, orientation and angular velocity are ignored.
        Append(g_parts->NewPlanet(texture, nullptr, e.color, 9900, 8, 10, true, e.doubleUV,
                                  BackdropBlendCode(e.blend)),
               level);
    } else if (type == "Ring") {
        // The ring radii come from the keys that share storage with the fog start and end;
        // `numlongitude` gives the segment count.
        BuildPlaced(g_parts->NewRing(texture, e.color, e.numlongitude, e.fogStart, e.fogEnd), e, level);
    } else if (type == "AmbientLight") {
        ambient = e.color;
    } else if (type == "Light") {
        BuildLight(e, lights);
    } else if (type == "Skybox") {
        // Without an explicit size the sky box half-size is 20000.
        NQObject* sky = g_parts->NewSkyBox(Str(e.fxmat), BackdropBlendCode(e.blend), 1, e.hasSize ? e.size : 20000);
        g_parts->SkyBoxSetOrientation(sky, e.orientation);
        const float colour[4] = {e.color.x, e.color.y, e.color.z, 1};
        g_parts->SkyBoxSetColor(sky, colour);
        Append(sky, level);
    } else if (type == "Starfield") {
        // The star field is seeded with the backdrop id, so one backdrop always yields the same
        // stars.
        Append(g_parts->NewStarField(Str(e.name), e.numstars, backdropId, e.radius), level);
    } else if (type == "Mesh") {
        BackdropObject* mesh = g_parts->NewMesh(Str(e.meshname), Str(e.meshfile));
        mesh->orientation = e.orientation;
        mesh->position = e.position;
        mesh->spin = e.angvel;
        Append(mesh, level);
    } else if (type == "Debris" || type == "FogDebris") {
        bool fog = type == "FogDebris";
        // Debris fields are kept outside the object list, so the detail level never sends them to
        // the targets. Only plain Debris with a variable of -1 passes true for the fifth argument.
        auto* field = new ParticleField(Str(e.name), uint32_t(e.numdebris), e.distance, e.debrisgridplacement,
                                        !fog && e.variable == -1, 0.25f);
        if (fog) {
            const float tint[4] = {e.color.x, e.color.y, e.color.z, 1};
            field->SetTint(tint);
            // Fog debris is tinted and kept apart from plain debris; `Show` never posts it.
            fogDebris.push_back(field);
        } else {
            debris.push_back(field);
        }
    } else if (type == "Fog") {
        fogColour = e.fogColor;
        fogStart = e.fogStart;
        fogEnd = e.fogEnd;
    } else if (type == "StormFog") {
        stormFogColour = e.fogColor;
        stormFogStart = e.fogStart;
        stormFogEnd = e.fogEnd;
    } else if (type == "StormAmbient") {
        stormAmbient = e.color;
    } else if (type == "StormBackground") {
        // Only the first StormBackground entry of a load is used, because `Clear` deleted any
        // earlier storm sky box.
        if (stormSkyBox)
            return;
        stormSkyBox = g_parts->NewSkyBox(Str(e.fxmat), 1, 1, 50);
        g_parts->SkyBoxSetOrientation(stormSkyBox, e.orientation);
        // Alpha 0 keeps this sky box hidden until the storm code raises it.
        const float colour[4] = {1, 1, 1, 0};
        SetSkyColour(colour);
    } else if (type == "StormDebris") {
        // Only the specification is recorded here; its field stays null until a storm starts.
        stormDebris.push_back({nullptr, e.numdebris, e.distance, e.debrisgridplacement, e.name ? *e.name : ""});
    }
}

void Background::Clear()
{
    // `Clear` resets ambient and fog, but not the storm settings or `backdropId`.
    ambient = {0, 0, 0};
    fogColour = {0, 0, 0};
    fogStart = fogEnd = 0;
    // The storm is stopped while the fields and sky boxes it may use still exist.
    StopStorm(true);
    // The events are both children and list objects: the list deletes them.
    m_firstchild = nullptr;
    for (Object& o : objects)
        delete o.object;
    objects.clear();
    lightEffects.clear();
    for (ParticleField* f : debris)
        delete f;
    for (ParticleField* f : fogDebris)
        delete f;
    debris.clear();
    fogDebris.clear();
    stormDebris.clear();
    delete targetSkyBox;
    delete stormSkyBox;
    targetSkyBox = stormSkyBox = nullptr;
}

// ---- render targets ---------------------------------------------------------

void Background::CreateTargets()
{
    NQSupervisor* sv = Sv();
    if (detailLevel <= 0 || !sv)
        return;
    // Levels 1 to 3 request 512-pixel edges and 4 or more 1024. Levels above 5 also create 1024
    // targets, although `RenderToTargets` never draws them.
    int size = detailLevel >= 4 ? 1024 : 512;
    // Only face 0 is checked: it must have a handle and match the requested size for all six faces
    // to be kept.
    if (g_targets.faces[0] && g_targets.faces[0]->handle && size == g_targets.size)
        return;
    g_targets.size = size;
    for (int f = 0; f < 6; ++f) {
        ReleaseTarget(f);
        g_targets.faces[f] = NewTarget(size);
        if (!g_targets.faces[f]) {
            // After one failure the halved size also applies to every later face, while
            // `g_targets.size` keeps the requested edge. For example, 1024 fails and that face and
            // the ones after it use 512.
            size /= 2;
            g_targets.faces[f] = NewTarget(size);
        }
        if (!g_targets.faces[f]) {
            LogOrPrintf("Unable to create the backdrop's %dx%d render targets\n", size, size);
            // Releasing this face and all earlier ones leaves all six slots null, so `AllTargets`
            // fails and nothing draws into a partial cube.
            for (int g = f; g >= 0; --g)
                ReleaseTarget(g);
            return;
        }
    }
    // A target sky box that already exists is switched to the new faces.
    if (targetSkyBox)
        g_parts->SkyBoxSetTargets(targetSkyBox, g_targets.faces);
}

void Background::PostLights(bool on)
{
    for (Object& o : objects) {
        if (o.level != kLightLevel)
            continue;
        if (on)
            Post(o.object, NQPOST_SCENE_EFFECT);
        else
            Unpost(o.object, NQPOST_SCENE_EFFECT);
    }
}

void Background::DrawFaces(NQGL* gl)
{
    NQSupervisor* sv = Sv();
    const GVector eye = {0, 0, 0};
    for (int f = 0; f < 6; ++f) {
        // The caller has already checked that all six faces exist.
        gl->SetRenderTarget(g_targets.faces[f]->handle, 0);
        gl->Clear(3);
        // A 90-degree field of view per face makes the six faces tile the full sphere of
        // directions around the origin.
        sv->SetFieldOfView(90);
        for (unsigned view = 0; view < 3; ++view)
            sv->SetCamera(view, &eye, &kFaceLook[f], &kFaceUp[f]);
        gl->BeginScene();
        gl->LoadIdentity();
        // Objects drawn into the targets are brought up to date with a zero step before drawing;
        // objects at or below the detail level stay out of the faces.
        for (Object& o : objects)
            if (o.level > detailLevel)
                UpdateAnimate(o.object, 0);
        for (Object& o : objects) {
            if (o.level <= detailLevel)
                continue;
            // Both passes go into the face, so the target holds glow-pass output too.
            o.object->Render(gl, 0);
            o.object->Render(gl, 1);
        }
        gl->EndScene();
    }
}

void Background::RenderToTargets(int level, bool postLights)
{
    // `detailLevel` is set even when nothing is drawn.
    detailLevel = level;
    if (level <= 0) {
        RefreshTargetSkyBox();
        return;
    }
    if (level > 5)
        return;
    bool above = false;
    // Drawing is skipped unless at least one object lies above the level.
    for (Object& o : objects)
        above = above || o.level > detailLevel;
    NQSupervisor* sv = Sv();
    NQGL* gl = sv ? sv->m_renderer : nullptr;
    if (!above || !g_targets.faces[0] || !gl)
        return;
    if (postLights)
        PostLights(true);
    sv->SetAmbientColor(ambient.x, ambient.y, ambient.z);
    GVector eye[3], look[3], up[3];
    // The three camera views, far clip, field of view and fog are saved here and put back after
    // drawing, so the scene camera is unchanged.
    for (int v = 0; v < 3; ++v) {
        eye[v] = sv->m_eye[v];
        look[v] = sv->m_direction[v];
        up[v] = sv->m_up[v];
    }
    float farClip = sv->m_farClip, fov = sv->m_fov;
    // A far clip of 60000 reaches the distant objects, and the fog is pushed to 60000 to 61000 and
    // switched off; the density is saved for the restore.
    sv->SetFarClip(60000);
    bool fogWasOn = sv->m_fogOn != 0;
    float fog[4] = {sv->m_fogColour[0], sv->m_fogColour[1], sv->m_fogColour[2], sv->m_fogColour[3]};
    float fogStartSaved = sv->m_fogStart, fogEndSaved = sv->m_fogEnd, density = sv->m_fogDensity;
    if (fogWasOn) {
        const float none[4] = {0, 0, 0, 0};
        sv->SetFogColor(none);
        sv->SetFogStart(60000);
        sv->SetFogEnd(61000);
        sv->EnableFog(0);
    }
    // Light 1 is taken out of the renderer while the faces are drawn and added back afterwards.
    NQLight* keyLight = gl->GetLight(1);
    if (keyLight)
        gl->RemoveLight(1);
    g_renderingTargets = true;
    sv->AnimateObjects(0);
    // A first face without a handle is rebuilt before the `AllTargets` check.
    if (!g_targets.faces[0]->handle)
        CreateTargets();
    if (AllTargets())
        DrawFaces(gl);
    // The fixed-resolution target is rebound after drawing, before the camera and fog are
    // restored.
    GetSupervisorHooks()->BindFixedResolutionTarget(gl);
    if (fogWasOn) {
        sv->SetFogColor(fog);
        sv->SetFogStart(fogStartSaved);
        sv->SetFogEnd(fogEndSaved);
        sv->SetFogDensity(density);
        sv->EnableFog(1);
    }
    sv->SetFarClip(farClip);
    sv->SetFieldOfView(fov);
    for (unsigned v = 0; v < 3; ++v)
        sv->SetCamera(v, &eye[v], &look[v], &up[v]);
    g_renderingTargets = false;
    if (keyLight)
        gl->AddLight(keyLight);
    if (postLights)
        PostLights(false);
    // The target sky box is created the first time faces are drawn. Only calls that post lights
    // hand it the targets.
    if (!targetSkyBox)
        targetSkyBox = g_parts->NewSkyBox(nullptr, 0, 1, 20000);
    if (postLights && targetSkyBox && AllTargets())
        g_parts->SkyBoxSetTargets(targetSkyBox, g_targets.faces);
}

void Background::Rebuild()
{
    // Redraws at the current level without posting lights; levels of 0 or below are skipped.
    if (detailLevel >= 1)
        RenderToTargets(detailLevel, false);
}

void Background::RefreshTargetSkyBox()
{
    if (targetSkyBox)
        g_parts->SkyBoxSetTargets(targetSkyBox, g_targets.faces);
}

// ---- showing, drawing, stepping ---------------------------------------------

void Background::Render(NQGL* gl, int pass)
{
    // A storm sky box with visible alpha replaces the whole backdrop, flares included.
    if (stormSkyBox && stormSkyColour[3] > 0) {
        stormSkyBox->Render(gl, pass);
        return;
    }
    if (detailLevel > 5) {
        for (Object& o : objects) {
            // In passes other than 0, only objects of level 5 or below draw; pass 0 draws
            // everything, and objects of level 6 or more also draw pass 1 there.
            if (pass != 0) {
                if (o.level <= 5)
                    o.object->Render(gl, pass);
                continue;
            }
            o.object->Render(gl, 0);
            if (o.level >= 6)
                o.object->Render(gl, 1);
        }
    } else {
        // The target sky box draws first, under the live objects at or below the level.
        if (detailLevel > 0 && targetSkyBox)
            targetSkyBox->Render(gl, pass);
        for (Object& o : objects)
            if (o.level <= detailLevel)
                o.object->Render(gl, pass);
    }
    // Flares are drawn and then stepped by 0 on every `Render` call.
    GetFrameHooks()->FlaresRender(gl, pass);
    GetFrameHooks()->FlaresAnimate(0);
}

void Background::Animate(float dt)
{
    // Objects baked into the targets are not advanced, except at levels above 5, where everything
    // is live.
    for (Object& o : objects)
        if (o.level <= detailLevel || detailLevel > 5)
            UpdateAnimate(o.object, dt);
    StormStep(dt);
}

void Background::Show()
{
    Post(this, NQPOST_BACKGROUND_FRONT);
    // No key light is recorded as saved, so `Hide` restores none unless the fog code saves one.
    keyLightSaved = 0;
    if (NQSupervisor* sv = Sv()) {
        sv->SetAmbientColor(ambient.x, ambient.y, ambient.z);
        sv->SetBackgroundAmbient(ambient.x, ambient.y, ambient.z);
    }
    GameClock* clock = GetCurrentGameClock();
    // The game clock's milliseconds become seconds, so 90000 ms gives a step of 90; without a
    // clock the step is 0.
    float t = clock ? float(clock->GetTime()) / 1000.0f : 0.0f;
    for (Object& o : objects) {
        if (o.level == kLightLevel)
            Post(o.object, NQPOST_SCENE_EFFECT);
        UpdateAnimate(o.object, t);
    }
    // Plain debris is posted here; fog debris is left to the fog code.
    for (ParticleField* f : debris)
        Post(f, NQPOST_SCENE_EFFECT);
    if (stormActive)
        StartStorm(true);
    else
        SetFogInfo(fogColour, fogStart, fogEnd);
    EnableUpdates();
}

void Background::Hide()
{
    NQSupervisor* sv = Sv();
    // The key light is restored only when the supervisor has a light 1 and one was saved.
    if (sv && sv->GetLight(1) && keyLightSaved)
        RestoreKeyLight();
    if (m_enableupdates)
        DisableUpdates();
    PostLights(false);
    for (ParticleField* f : fogDebris)
        Unpost(f, NQPOST_SCENE_EFFECT);
    for (ParticleField* f : debris)
        Unpost(f, NQPOST_SCENE_EFFECT);
    DropStormFields();
    Unpost(this, NQPOST_BACKGROUND_FRONT);
    if (sv)
        sv->SetAmbientColor(0, 0, 0);
    // The shared storm ambient is zeroed so scene lighting adds nothing once the backdrop is
    // hidden.
    g_stormAmbient[0] = g_stormAmbient[1] = g_stormAmbient[2] = 0;
    RefreshTargetSkyBox();
}

void Background::CheckDetailLevel()
{
    // A detail change rebuilds fully: hide, recreate the targets for the new size, redraw and show
    // again.
    if (detailLevel != *gHiRezBK) {
        RefreshTargetSkyBox();
        Hide();
        detailLevel = *gHiRezBK;
        CreateTargets();
        RenderToTargets(detailLevel, true);
        Show();
        return;
    }
    if (fogBlobs == *gDoFogBlobs)
        return;
    // A change away from a nonzero fog-blob setting drops the storm fields and unposts fog debris.
    // A new nonzero value then restarts the storm or the plain fog, so 1 to 2 does both steps.
    if (fogBlobs) {
        DropStormFields();
        UnpostFogDebris();
    }
    fogBlobs = *gDoFogBlobs;
    if (!fogBlobs)
        return;
    if (stormActive)
        StartStorm(true);
    else
        SetFogInfo(fogColour, fogStart, fogEnd);
}

void Background::SetSkyColour(const float rgba[4])
{
    // The colour is remembered even without a storm sky box, because `Render`'s alpha test reads
    // this copy.
    for (int i = 0; i < 4; ++i)
        stormSkyColour[i] = rgba[i];
    if (stormSkyBox)
        g_parts->SkyBoxSetColor(stormSkyBox, rgba);
}

// The three components become a `GVector` for `KeyLight`, which lives in fxbackdropfog.cpp.
void Background::SetKeyLightColor(const float rgb[3]) { KeyLight({rgb[0], rgb[1], rgb[2]}); }
