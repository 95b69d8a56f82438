// The sector backdrop: building from entries, lights handed to atmospheres,
// levels and detail levels in drawing, the six-face pre-render, loading
// twice, and the fog and storm with their cross-fades.
#include <string>
#include <vector>

#include "fxparticletest.h"
#include "nq/fx/fxbackdrop.h"
#include "nq/fx/fxevent.h"
#include "nq/fx/fxparticlefield.h"
#include "nq/fx/fxplanet.h"
#include "nq/supervisor/effecttest.h"
#include "testlog.h"

namespace {

// A sky object that notes every draw as "tag:pass".
class FakePart : public BackdropObject {
public:
    // Every part made by one FakeParts shares that owner's draws vector, so the log shows the
    // order in which the backdrop drew all its parts.
    FakePart(std::string tag, std::vector<std::string>* draws) : tag(std::move(tag)), draws(draws) {}
    // Records the pass it was handed, which need not be the pass of the outer Render call: the
    // second part made, drawn with pass 1, logs "mesh1:1".
    void Render(NQGL*, int pass) override { draws->push_back(tag + ":" + std::to_string(pass)); }
    std::string tag;
    std::vector<std::string>* draws;
    // Fields that only record what the setters below received, for the tests to read back.
    float colour[4] = {};
    // Filled in setter order: first direction, first colour, second direction, second colour.
    GVector lights[4] = {};
    float inner = 0, outer = 0;
};

// Unchecked downcast, valid only for objects that came from FakeParts::Make.
FakePart* Fake(NQObject* o) { return static_cast<FakePart*>(o); }

class FakeParts : public BackdropParts {
public:
    // The counter is shared by every kind of part, so a tag's number is its place among all parts
    // made since the last reset of made, not among parts of its own kind.
    FakePart* Make(const std::string& tag) { return new FakePart(tag + std::to_string(made++), &draws); }
    // A null or empty list falls back to the tag "sky".
    NQObject* NewSkyBox(const char* list, int, int, float) override { return Make(list && *list ? list : "sky"); }
    void SkyBoxSetTargets(NQObject*, NQTexture* const*) override {}
    void SkyBoxSetColor(NQObject* sky, const float rgba[4]) override { std::copy(rgba, rgba + 4, Fake(sky)->colour); }
    void SkyBoxSetOrientation(NQObject* sky, const Quaternion& q) override { Fake(sky)->orientation = q; }
    NQObject* NewStarField(const char*, int, uint32_t, float) override { return Make("stars"); }
    BackdropObject* NewPlanet(const char*, const char*, const GVector&, float, int, int, bool, bool, int) override
    {
        return Make("planet");
    }
    BackdropObject* NewRing(const char*, const GVector&, int, float, float) override { return Make("ring"); }
    BackdropObject* NewMesh(const char*, const char*) override { return Make("mesh"); }
    // Keeps the radii and a non-owning pointer so tests can find the atmospheres the backdrop
    // built.
    NQObject* NewAtmosphere(const GVector&, int, int, float inner, float outer) override
    {
        FakePart* a = Make("atmosphere");
        a->inner = inner;
        a->outer = outer;
        atmospheres.push_back(a);
        return a;
    }
    void AtmospherePlace(NQObject* a, const GVector& p, const Quaternion& q) override
    {
        Fake(a)->position = p;
        Fake(a)->orientation = q;
    }
    void AtmosphereSetLights(NQObject* a, const GVector& d1, const GVector& c1, const GVector& d2,
                             const GVector& c2) override
    {
        FakePart* p = Fake(a);
        p->lights[0] = d1;
        p->lights[1] = c1;
        p->lights[2] = d2;
        p->lights[3] = c2;
    }
    void ReleaseBackdropTextures() override {}

    int made = 0;
    std::vector<std::string> draws;
    std::vector<FakePart*> atmospheres;
};

// Whatever id or name is asked for, the fake runner returns this list; g_runs counts calls so a
// test can tell whether a load ran the script again.
std::vector<BackdropEntry> g_script;
int g_runs = 0;

// Ignores both arguments and always reports success.
bool RunFakeScript(const char*, uint32_t, std::vector<BackdropEntry>* out)
{
    ++g_runs;
    *out = g_script;
    return true;
}

BackdropEntry LightEntry(GVector position, GVector colour)
{
    BackdropEntry e("Light");
    e.position = position;
    e.color = colour;
    return e;
}

// The factor goes into the atmosphere field; a test below shows the outer radius is size times
// factor.
BackdropEntry SphereEntry(float size, float factor, float priority = 0)
{
    BackdropEntry e("Sphere", priority);
    e.size = size;
    e.atmosphere = factor;
    return e;
}

class BackdropTest : public fxtest::FXFixture {
protected:
    // The log, parts and script runner are installed before any Background exists, because
    // building one runs the script through them at once.
    void SetUp() override
    {
        SetGameLog(&log);
        SetBackdropParts(&parts);
        SetBackdropScriptRunner(RunFakeScript);
        ParticleField::InitSharedBuffers();
        g_script.clear();
        // Both globals outlive a single test, so they are reset here rather than relying on test
        // order.
        g_runs = 0;
        *gHiRezBK = 6;
        *gDoFogBlobs = 1;
        // Two scene lights: light 1 is the key light.
        for (NQLight*& l : sceneLights) {
            l = new NQLight();
            sv->AddLight(l);
        }
        // Red 0.25 on the key light is the value the fog tests expect to see restored when fog is
        // switched off.
        sceneLights[1]->m_colour[0] = 0.25f;
    }
    void TearDown() override
    {
        // The backdrop is destroyed first, while the lights, targets and parts it was built with
        // are still in place.
        backdrop.reset();
        for (NQLight* l : sceneLights) {
            sv->RemoveLight(l);
            delete l;
        }
        FreeBackdropTargets();
        ParticleField::FreeSharedBuffers();
        SetBackdropParts(nullptr);
        SetBackdropScriptRunner(nullptr);
        *gHiRezBK = 6;
        SetGameLog(nullptr);
    }
    Background* Make(uint32_t id = 7)
    {
        // The new Background is built before the assignment destroys the old one, so for a moment
        // two exist.
        backdrop = std::make_unique<Background>(id, false);
        return backdrop.get();
    }
    // The draws of one Render call.
    std::vector<std::string> Draws(int pass)
    {
        // Clearing first limits the result to this one Render call, dropping draws from
        // construction and pre-render.
        parts.draws.clear();
        backdrop->Render(sv.gl, pass);
        return parts.draws;
    }

    RecordingLog log;
    effecttest::HeadlessSupervisor sv;
    FakeParts parts;
    NQLight* sceneLights[2] = {};
    std::unique_ptr<Background> backdrop;
};

TEST_F(BackdropTest, AtmospheresGetTheFirstTwoLightsOfTheScript)
{
    const GVector a = {0, 0, 5}, ca = {1, 0, 0}, b = {3, 0, 0}, cb = {0, 1, 0}, zero = {0, 0, 0};
    struct Case {
        std::vector<BackdropEntry> lights;
        GVector expected[4];
        int engineLights;
    };
    // No script light leaves both pairs zero and only the default light in the engine; one light
    // fills the first pair only; three lights fill two pairs yet all three become engine lights.
    const Case cases[] = {
        {{}, {zero, zero, zero, zero}, 1},
        {{LightEntry(a, ca)}, {a, ca, zero, zero}, 1},
        {{LightEntry(a, ca), LightEntry(b, cb), LightEntry(b, ca)}, {a, ca, b, cb}, 3},
    };
    for (const Case& c : cases) {
        g_script = c.lights;
        // A factor above one guarantees exactly one atmosphere to inspect.
        g_script.push_back(SphereEntry(1000, 1.1f));
        parts.atmospheres.clear();
        Background* bg = Make();
        ASSERT_EQ(parts.atmospheres.size(), 1u);
        for (int i = 0; i < 4; ++i)
            fxtest::ExpectNear(parts.atmospheres[0]->lights[i], c.expected[i], 0, "light pair");
        int engineLights = 0;
        // Level -2 marks an object that is an engine light.
        for (const Background::Object& o : bg->objects)
            engineLights += o.level == -2;
        EXPECT_EQ(engineLights, c.engineLights);
    }
    // Without a script light the default light points up, warm white.
    g_script = {};
    Background* bg = Make();
    // The default light is appended last, so it is the final object.
    auto* light = static_cast<NQLight*>(bg->objects.back().object);
    fxtest::ExpectNear(light->m_position, {0, 1, 0}, 0);
    EXPECT_FLOAT_EQ(light->m_colour[1], 0.95f);
}

// Only the first sphere gets an atmosphere: factor 1.1 on size 1000 gives radii 1000 and 1100,
// while factors 1.0 and 0 give none.
TEST_F(BackdropTest, SpheresBuildAtmospheresOnlyAboveFactorOne)
{
    g_script = {SphereEntry(1000, 1.1f), SphereEntry(500, 1.0f), SphereEntry(500, 0.0f)};
    Make();
    ASSERT_EQ(parts.atmospheres.size(), 1u);
    EXPECT_FLOAT_EQ(parts.atmospheres[0]->inner, 1000);
    EXPECT_FLOAT_EQ(parts.atmospheres[0]->outer, 1100);
}

TEST_F(BackdropTest, PriorityIsTruncatedAndSplitsLiveFromPrerendered)
{
    *gHiRezBK = 2;
    // Truncation maps 2.9 to 2, 3.0 to 3 and -1.5 to -1, not -2.
    g_script = {BackdropEntry("Mesh", 2.9f), BackdropEntry("Mesh", 3.0f), BackdropEntry("Mesh", -1.5f)};
    Background* bg = Make();
    ASSERT_EQ(bg->objects.size(), 4u);  // and the default light
    EXPECT_EQ(bg->objects[0].level, 2);
    EXPECT_EQ(bg->objects[2].level, -1);
    // mesh1 (level 3) was drawn into the six faces at level 1 and at level
    // 2, mesh0 (level 2) only at level 1.
    EXPECT_EQ(std::count(parts.draws.begin(), parts.draws.end(), "mesh1:0"), 12);
    EXPECT_EQ(std::count(parts.draws.begin(), parts.draws.end(), "mesh0:1"), 6);
    // At detail 2 the level 3 mesh is no longer drawn live; only the sky and the other two meshes
    // are.
    std::vector<std::string> live = Draws(1);
    EXPECT_EQ(live, (std::vector<std::string>{"sky4:1", "mesh0:1", "mesh2:1"}));
}

// At detail level 2 each face is one render-target block: target, clear,
// the face's camera in the three views, a scene with an identity model
// matrix.
TEST_F(BackdropTest, PrerenderDrawsSixFaceBlocks)
{
    *gHiRezBK = 2;
    g_script = {BackdropEntry("Mesh", 3)};
    NQGLHeadless_ClearTrace();
    Make();
    // Each string is what the trace shows after the camera position 0 0 0 for one face, the same
    // in all three views.
    const char* faces[6] = {"0 1 0 0 0 -1", "0 -1 0 0 0 1", "0 0 1 0 1 0",
                            "1 0 0 0 1 0",  "0 0 -1 0 1 0", "-1 0 0 0 1 0"};
    std::vector<std::string> expected;
    for (const char* face : faces) {
        expected.push_back("SetRenderTarget");
        expected.push_back("Clear 3");
        for (int view = 0; view < 3; ++view)
            expected.push_back("SetCamera " + std::to_string(view) + " 0 0 0 " + face);
        expected.insert(expected.end(), {"BeginScene", "LoadIdentity", "EndScene"});
    }
    // Level 1 first, then the detail level: two pre-renders of six faces.
    std::vector<std::string> twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    std::vector<std::string> blocks;
    bool inFace = false;
    // Only lines from a face target's SetRenderTarget through its EndScene are kept, so display
    // target switches and other calls in the trace cannot affect the comparison.
    for (const std::string& line : effecttest::Trace()) {
        if (line.rfind("SetRenderTarget", 0) == 0 && line.find("display") == std::string::npos) {
            blocks.push_back("SetRenderTarget");
            inFace = true;
        } else if (inFace && (line == "Clear 3" || line == "BeginScene" || line == "LoadIdentity" ||
                              line.rfind("SetCamera", 0) == 0)) {
            blocks.push_back(line);
        } else if (inFace && line == "EndScene") {
            blocks.push_back(line);
            inFace = false;
        }
    }
    EXPECT_EQ(blocks, twice);
    // Detail 2 gives 512-pixel faces; the last test shows detail 4 giving 1024.
    EXPECT_EQ(GetBackdropTargets().size, 512);
    // View 2's direction is back to its value from before the face cameras replaced it.
    EXPECT_EQ(sv->m_direction[2].x, 0.0f);  // views restored
}

TEST_F(BackdropTest, DetailLevelsChooseWhatIsDrawnLive)
{
    // Levels 0, 6 and 3 place one mesh below, one at and one between the detail levels tried.
    g_script = {BackdropEntry("Mesh", 0), BackdropEntry("Mesh", 6), BackdropEntry("Mesh", 3)};
    struct Case {
        int detail, pass;
        std::vector<std::string> draws;
    };
    const Case cases[] = {
        {6, 0, {"mesh0:0", "mesh1:0", "mesh1:1", "mesh2:0"}},
        {6, 1, {"mesh0:1", "mesh2:1"}},
        {0, 1, {"mesh0:1"}},
    };
    for (const Case& c : cases) {
        // Freeing the targets and resetting the counter makes each case start as if first, with
        // tags again from mesh0.
        FreeBackdropTargets();
        *gHiRezBK = c.detail;
        parts.made = 0;
        Make();
        EXPECT_EQ(Draws(c.pass), c.draws) << "detail " << c.detail << " pass " << c.pass;
        // Level 0 makes no targets; level 6 makes them and draws none.
        EXPECT_EQ(GetBackdropTargets().faces[0] != nullptr, c.detail > 0);
    }
}

TEST_F(BackdropTest, AVisibleStormSkyHidesEverythingElse)
{
    BackdropEntry storm("StormBackground");
    storm.fxmat = "stormsky";
    // The second storm sky only differs in its material; the expected draws show just the first
    // one appears once the storm starts.
    BackdropEntry second = storm;
    second.fxmat = "other";
    BackdropEntry fog("StormFog");
    fog.fogEnd = 900;
    g_script = {BackdropEntry("Mesh"), storm, second, fog};
    Background* bg = Make();
    EXPECT_EQ(Draws(1), (std::vector<std::string>{"mesh0:1"}));
    bg->StartStorm(true);
    // An immediate start replaces every other draw with the storm sky.
    EXPECT_EQ(Draws(1), (std::vector<std::string>{"stormsky1:1"}));
}

TEST_F(BackdropTest, LoadingTheSameIdBuildsOnceAndZeroOnlyClears)
{
    g_script = {BackdropEntry("Mesh")};
    Background* bg = Make(5);
    EXPECT_EQ(g_runs, 1);
    // Loading the id already built returns 1 without running the script again.
    EXPECT_EQ(bg->Load(5, false), 1);
    EXPECT_EQ(g_runs, 1);
    // Id 0 empties the objects without running the script and keeps the previous id.
    EXPECT_EQ(bg->Load(0, false), 1);
    EXPECT_EQ(g_runs, 1);
    EXPECT_TRUE(bg->objects.empty());
    EXPECT_EQ(bg->backdropId, 5u);
}

TEST_F(BackdropTest, EffectsAreChildrenAndLightEffectsDim)
{
    BackdropEntry light("LightEffect");
    light.name = "Glow";
    g_script = {BackdropEntry("Effect"), light};
    // The effect named by the LightEffect entry is registered before Make runs the script.
    Effect("Glow", {});
    Background* bg = Make();
    ASSERT_EQ(bg->lightEffects.size(), 1u);
    auto* effect = static_cast<FXEvent*>(bg->objects[0].object);
    EXPECT_EQ(effect->scale, 1.0f);  // size 0 means 1
    EXPECT_EQ(effect->m_parent, bg);
    // With fog on, light effects go to intensity 0; fog end 0 turns fog off and restores intensity
    // 1.
    bg->SetFogInfo({0.5f, 0.5f, 0.5f}, 100, 2000);
    EXPECT_EQ(static_cast<FXEvent*>(bg->lightEffects[0])->intensity, 0.0f);
    bg->SetFogInfo({0, 0, 0}, 0, 0);
    EXPECT_EQ(static_cast<FXEvent*>(bg->lightEffects[0])->intensity, 1.0f);
}

// ---- fog and storm ----------------------------------------------------------

class StormTest : public BackdropTest {
protected:
    void SetUp() override
    {
        BackdropTest::SetUp();
        BackdropEntry fog("StormFog");
        fog.fogColor = {0.2f, 0.4f, 0.6f};
        fog.fogStart = 10;
        fog.fogEnd = 3000;
        BackdropEntry debris("StormDebris");
        debris.name = "Sparks";
        debris.numdebris = 8;
        g_script = {fog, debris};
        Effect("Sparks", {});
        bg = Make();
        // Shown here and hidden in TearDown before the base class destroys the backdrop.
        bg->Show();
    }
    void TearDown() override
    {
        bg->Hide();
        BackdropTest::TearDown();
    }
    // Frames of 0.625 s: eight make one phase exactly.
    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i)
            bg->Animate(0.625f);
    }
    float KeyRed() const { return sceneLights[1]->m_colour[0]; }

    Background* bg = nullptr;
};

TEST_F(StormTest, AFadingStartReachesTheStormInTwoPhases)
{
    bg->StartStorm(false);
    EXPECT_EQ(bg->transitionState, 1);
    // Seven frames are 4.375 s, still short of the first phase; the eighth reaches 5 s and moves
    // to state 2, where the fog end is already the storm's 3000.
    Run(7);
    EXPECT_EQ(bg->transitionState, 1);
    Run(1);  // 5 s
    EXPECT_EQ(bg->transitionState, 2);
    EXPECT_EQ(sv->m_fogEnd, 3000.0f);
    Run(8);  // 10 s
    EXPECT_EQ(bg->transitionState, 0);
    EXPECT_TRUE(bg->stormActive);
    EXPECT_FLOAT_EQ(sv->m_fogColour[2], 0.6f);
    // The key light's red follows the storm fog's red, 0.2.
    EXPECT_FLOAT_EQ(KeyRed(), 0.2f);
    EXPECT_FLOAT_EQ(bg->stormSkyColour[3], 1.0f);
    ASSERT_NE(bg->stormDebris[0].field, nullptr);
    EXPECT_EQ(bg->stormDebris[0].field->m_post, int(NQPOST_OVERLAY));
}

TEST_F(StormTest, AFadingStopEndsAsAStopAtOnce)
{
    // An immediate start, so the fading stop begins from a full storm.
    bg->StartStorm(true);
    EXPECT_FLOAT_EQ(BackdropStormAmbient()[2], 0.2f);
    bg->StopStorm(false);
    EXPECT_EQ(bg->transitionState, 4);
    // stormActive drops as soon as the stop starts, though the fade takes two more 5 s phases.
    EXPECT_FALSE(bg->stormActive);
    Run(8);
    EXPECT_EQ(bg->transitionState, 5);
    EXPECT_NE(bg->stormDebris[0].field, nullptr);  // kept until the fade ends
    Run(8);
    EXPECT_EQ(bg->transitionState, 0);
    EXPECT_EQ(bg->stormDebris[0].field, nullptr);
    // No normal fog: fog off and the key light back to its own colour.
    EXPECT_EQ(sv->m_fogOn, 0);
    // With no normal fog to return to, fog is switched off and its end pushed to 61000.
    EXPECT_EQ(sv->m_fogEnd, 61000.0f);
    EXPECT_FLOAT_EQ(KeyRed(), 0.25f);
    EXPECT_EQ(BackdropStormAmbient()[2], 0.0f);
}

TEST_F(StormTest, ALongFrameAdvancesOnePhase)
{
    bg->StartStorm(false);
    // One 12 s frame spans more than two phases but still moves only from state 1 to state 2.
    bg->Animate(12);
    EXPECT_EQ(bg->transitionState, 2);
}

TEST_F(StormTest, FogEndZeroSwitchesFogOffAndRestoresTheKeyLight)
{
    bg->SetFogInfo({1, 0, 0}, 50, 800);
    EXPECT_EQ(sv->m_fogOn, 1);
    // While fog is on, the key light's red takes the fog's red of 1.
    EXPECT_FLOAT_EQ(KeyRed(), 1.0f);
    // A zero fog end switches fog off, clears the fog colour's alpha and puts the saved key light
    // colour back.
    bg->SetFogInfo({1, 0, 0}, 50, 0);
    EXPECT_EQ(sv->m_fogOn, 0);
    EXPECT_EQ(sv->m_fogStart, 60000.0f);
    EXPECT_EQ(sv->m_fogColour[3], 0.0f);
    EXPECT_FLOAT_EQ(KeyRed(), 0.25f);
    EXPECT_EQ(bg->keyLightSaved, 0);
}

TEST_F(StormTest, FogBlobsOffMakesNoStormFields)
{
    // Hidden around the change so the next Show runs with fog blobs off.
    bg->Hide();
    *gDoFogBlobs = 0;
    bg->fogBlobs = 0;
    bg->Show();
    bg->StartStorm(true);
    EXPECT_EQ(bg->stormDebris[0].field, nullptr);
    EXPECT_FLOAT_EQ(sv->m_fogColour[0], 0.2f);  // the fog still changes
    *gDoFogBlobs = 1;
}

TEST_F(StormTest, FogParticlesNeedTheDriverStateAndTheSetting)
{
    struct Case {
        int driverState, blobs;
        bool made;
    };
    // A fog particle field is made only when driver state 5 and the backdrop's fogBlobs are both
    // non-zero.
    const Case cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}};
    for (const Case& c : cases) {
        bg->Hide();
        // The fields from the last case are deleted so each case starts with none.
        for (ParticleField* f : bg->fogDebris)
            delete f;
        bg->fogDebris.clear();
        sv.gl->SetState(5, c.driverState);
        bg->fogBlobs = c.blobs;
        bg->SetFogInfo({0.5f, 0.5f, 0.5f}, 10, 500);
        ASSERT_EQ(bg->fogDebris.size(), c.made ? 1u : 0u) << c.driverState << " " << c.blobs;
        if (!c.made)
            continue;
        EXPECT_EQ(bg->fogDebris[0]->name, "FogParticle01");
        EXPECT_EQ(bg->fogDebris[0]->m_post, int(NQPOST_SCENE_EFFECT));
        bg->SetFogInfo({0.5f, 0.5f, 0.5f}, 10, 0);
        // Turning fog off keeps the field but sets its m_post to -1.
        EXPECT_EQ(bg->fogDebris[0]->m_post, -1);
    }
    // Restores the driver state and setting the cases changed.
    sv.gl->SetState(5, 1);
    bg->fogBlobs = 1;
}

TEST_F(StormTest, SwitchingFogBlobsDropsAndRemakesStormFields)
{
    bg->StartStorm(true);
    ASSERT_NE(bg->stormDebris[0].field, nullptr);
    *gDoFogBlobs = 0;
    // CheckDetailLevel rereads the fog blob setting: off drops the storm field, on builds it again
    // as an overlay.
    bg->CheckDetailLevel();
    EXPECT_EQ(bg->stormDebris[0].field, nullptr);
    *gDoFogBlobs = 1;
    bg->CheckDetailLevel();
    ASSERT_NE(bg->stormDebris[0].field, nullptr);
    EXPECT_EQ(bg->stormDebris[0].field->m_post, int(NQPOST_OVERLAY));
}

TEST_F(StormTest, ANewDetailLevelRebuildsTheTargets)
{
    *gHiRezBK = 4;
    // A new detail level rebuilds the face targets at its size and shows the backdrop again.
    bg->CheckDetailLevel();
    EXPECT_EQ(bg->detailLevel, 4);
    EXPECT_EQ(GetBackdropTargets().size, 1024);
    EXPECT_EQ(bg->m_post, int(NQPOST_BACKGROUND_FRONT));  // shown again
}

} // namespace
