// The sector backdrop: the distant scenery of a level (sky boxes, star
// fields, planets with rings and atmospheres, nebula spheres, background
// meshes, lights and ambient colour, effect events, debris and fog-particle
// fields, the scene fog and its storm variant), built from the entry list a
// backdrop script returns.
//
// Ownership: the client owns the one live backdrop; the backdrop owns every
// object it built (object list, debris lists, the target and storm sky
// boxes). Objects whose level is above the detail level ("rHiRezBK") are
// drawn once into the six process-wide BackdropTargets, which the target sky
// box shows; the others are drawn live every frame. Lights and debris fields
// are posted only between Show and Hide.
//
// The sky objects (sky box, star field, planet, ring, atmosphere, background
// mesh) are made and called through BackdropParts.
//
// Scripts are run by the client (BackdropScriptRunner), which hands over the
// entries already read; the engine does not see Lua.
//
// Game thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nq/supervisor/nqobject.h"

class BackdropObject;
class ParticleField;
struct NQTexture;

// One script entry. Strings are copied, so an entry outlives the script's
// stack. Keys sharing storage: "atmospherecolor"/"fogcolor",
// "radius1"/"fogstart", "radius2"/"fogend" (the later key wins).
struct BackdropEntry {
    BackdropEntry() = default;
    explicit BackdropEntry(std::string typeWord, float level = 0) : type(std::move(typeWord)), priority(level) {}

    std::optional<std::string> name, type, texture, material, illumtexture, fxmat, blend, meshname, meshfile;
    Quaternion orientation = {0, 0, 0, 0};  // all zero: no rotation
    GVector position = {0, 0, 0};
    GVector angvel = {0, 0, 0};
    GVector color = {1, 1, 1};      // each component at most 1
    GVector fogColor = {0, 0, 0};   // also the atmosphere colour
    GVector distance = {120, 120, 120};
    float size = 0;
    bool hasSize = false;
    float fogStart = 0;             // also the first ring radius
    float fogEnd = 0;               // also the second ring radius
    float atmosphere = 0;           // the reader stores 1 + percent / 100
    float priority = 0;
    float variable = 0;
    int32_t numlatitude = 20, numlongitude = 32, numdebris = 180, numstars = 9000;
    bool invert = false, doubleUV = false, debrisgridplacement = false;
    float radius = 15000;           // star field radius
};

// Counts of an entry are kept within this bound (larger or negative script
// values are clamped by the reader).
constexpr int32_t kBackdropMaxCount = 100000;

// The blend code of a blend word: "Add" 2, "Modulate" 1, "Premultiplied" 3,
// anything else 0.
int BackdropBlendCode(const std::optional<std::string>& word);

// The makers of the backdrop's sky objects (SkyBox, StarField, Planet,
// PlanetRing, BGMesh, PlanetAtmosphere) and the operations the backdrop
// calls on them. The defaults make and call the real classes; a test
// installs its own to watch what is built and drawn.
class BackdropParts {
public:
    virtual ~BackdropParts() = default;
    virtual NQObject* NewSkyBox(const char* textureList, int blend, int flag, float halfSize);
    virtual void SkyBoxSetTargets(NQObject* skyBox, NQTexture* const targets[6]);
    virtual void SkyBoxSetColor(NQObject* skyBox, const float rgba[4]);
    virtual void SkyBoxSetOrientation(NQObject* skyBox, const Quaternion& q);
    virtual NQObject* NewStarField(const char* catalogue, int count, uint32_t seed, float radius);
    virtual BackdropObject* NewPlanet(const char* texture, const char* illumTexture, const GVector& colour,
                                      float radius, int latitudes, int longitudes, bool invert, bool doubleUV,
                                      int blend);
    virtual BackdropObject* NewRing(const char* texture, const GVector& colour, int segments, float radius1,
                                    float radius2);
    virtual BackdropObject* NewMesh(const char* meshName, const char* meshFile);
    virtual NQObject* NewAtmosphere(const GVector& colour, int latitudes, int longitudes, float inner, float outer);
    virtual void AtmospherePlace(NQObject* atmosphere, const GVector& position, const Quaternion& q);
    virtual void AtmosphereSetLights(NQObject* atmosphere, const GVector& direction1, const GVector& colour1,
                                     const GVector& direction2, const GVector& colour2);
    // Releases the texture set the backdrops of all sectors share.
    virtual void ReleaseBackdropTextures();
};
BackdropParts* GetBackdropParts();
// Null puts back the defaults; the caller keeps ownership.
void SetBackdropParts(BackdropParts* parts);

// Runs the backdrop script at path with the global "arg" set to id and
// appends its entries; false when the script could not be run (the runner
// has logged why).
typedef bool (*BackdropScriptRunner)(const char* path, uint32_t id, std::vector<BackdropEntry>* out);
void SetBackdropScriptRunner(BackdropScriptRunner runner);

// The console variables the backdrop reads ("rHiRezBK" 0 to 6,
// "rDoFogBlobs" 0 or 1); the client points these at its variables.
extern int32_t* gHiRezBK;
extern int32_t* gDoFogBlobs;

// The six render targets every backdrop shares, in face order, and the
// edge size they were last requested with.
struct BackdropTargets {
    NQTexture* faces[6] = {};
    int32_t size = 0;
};
BackdropTargets& GetBackdropTargets();
// Releases the six targets (shutdown).
void FreeBackdropTargets();
// The storm ambient colour the scene lighting adds, and whether the
// backdrop's targets are being drawn.
float* BackdropStormAmbient();
bool BackdropRenderingTargets();

class Background : public NQ3DObject {
public:
    Background(uint32_t id, bool nonSector);
    ~Background() override;
    Background(const Background&) = delete;

    NQObject* Clone() override { return nullptr; }
    void Animate(float dt) override;
    void Render(NQGL* gl, int pass) override;

    // 1 on success or when nothing was to be done, 0 when the script failed.
    int Load(uint32_t id, bool nonSector);
    struct LightPair {
        GVector direction, colour;
    };
    void BuildEntry(const BackdropEntry& entry, std::vector<LightPair>& lights,
                    std::vector<NQObject*>& atmospheres);
    void Clear();
    void CreateTargets();
    void RenderToTargets(int level, bool postLights);
    void Rebuild();
    void CheckDetailLevel();
    void Show();
    void Hide();
    void RefreshTargetSkyBox();
    void SetKeyLightColor(const float rgb[3]);

    // Fog and storm (fxbackdropfog.cpp).
    void SetFogInfo(const GVector& colour, float start, float end);
    void StartStorm(bool atOnce);
    void StopStorm(bool atOnce);

    struct Object {
        NQObject* object;  // owned
        int32_t level;     // -2 for lights
    };
    struct StormDebrisSpec {
        ParticleField* field;  // owned; null until a storm starts
        int32_t count;
        GVector halfExtents;
        int32_t grid;
        std::string name;
    };

    int32_t detailLevel = 0;
    int32_t fogBlobs = 0;
    NQObject* targetSkyBox = nullptr;  // owned
    uint32_t backdropId = 0;
    GVector ambient = {0, 0, 0};

    // Fog and storm state.
    GVector savedKeyLight = {0, 0, 0};
    int32_t keyLightSaved = 0;
    GVector fogColour = {0, 0, 0};
    float fogStart = 0, fogEnd = 0;
    float transitionTimer = 0;
    int32_t transitionState = 0;  // 0 idle, 1 2 fading in, 4 5 fading out
    float fromFogEnd = 0, toFogEnd = 0;
    float fromColour[4] = {}, toColour[4] = {};
    NQObject* stormSkyBox = nullptr;  // owned
    float stormSkyColour[4] = {};       // as last given to the storm sky box
    GVector stormAmbient = {0, 0, 0.2f};
    GVector stormFogColour = {0, 0, 0};
    float stormFogStart = 0, stormFogEnd = 0;
    int32_t stormActive = 0;

    std::vector<StormDebrisSpec> stormDebris;
    std::vector<Object> objects;
    std::vector<NQObject*> lightEffects;    // borrowed from objects
    std::vector<ParticleField*> debris;     // owned
    std::vector<ParticleField*> fogDebris;  // owned

private:
    void Append(NQObject* object, int level) { objects.push_back({object, level}); }
    void BuildSphere(const BackdropEntry& e, int level, std::vector<NQObject*>& atmospheres);
    void BuildPlaced(BackdropObject* object, const BackdropEntry& e, int level);
    void BuildLight(const BackdropEntry& e, std::vector<LightPair>& lights);
    void BuildEffect(const BackdropEntry& e, int level, bool light);
    void FinishLights(std::vector<LightPair>& lights, std::vector<NQObject*>& atmospheres);
    void DrawFaces(NQGL* gl);
    void PostLights(bool on);
    void SetSkyColour(const float rgba[4]);
    // Fog helpers (fxbackdropfog.cpp).
    void FogOn(float start, float end, const GVector& colour);
    void FogOff();
    void KeyLight(const GVector& colour);
    void RestoreKeyLight();
    void LightEffectIntensity(float intensity);
    void DropStormFields();
    void UnpostFogDebris();
    void StormStep(float dt);
    void FadePhase(float t);
    void EndFade(int newState);
};
