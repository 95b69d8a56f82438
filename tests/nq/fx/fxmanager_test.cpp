// The effect manager: one shared group and material per definition, one
// prototype per emitter definition with clones for the users, the keys of
// unnamed effect components, and what it refuses to build.
#include "fxparticletest.h"
#include "nq/fx/fxemitter.h"
#include "nq/fx/fxevent.h"
#include "nq/fx/fxmaterial.h"
#include "nq/fx/fxhooks.h"
#include "nq/supervisor/supervisorhooks.h"
#include "nq/supervisor/effecttest.h"
#include "testlog.h"

namespace {

using fxtest::FXFixture;

// Fixture with one material, one sprite group that uses it, and the effect "boom", whose
// components are an emitter at index 0, an FXMat at index 1 and a delayed emitter at index 2; the
// tests depend on this order.
class ManagerTest : public FXFixture {
protected:
    void SetUp() override
    {
        Object(FXMat, "glow", {{"RGBInitial", "1 0.5 0"}});
        Object(FXPGroupSprite, "sparks", {{"Material", "glow"}, {"FinalTime", "2"}});
        // Index 1 is an FXMat, so an event of this effect gets only two emitters, and asking the
        // manager for index 1 gives null.
        Effect("boom", {{FXEmitterExplosion, {{"PGroup", "sparks"}, {"PPS", "4"}}},
                        {FXMat, {{"QualityShutoff", "1"}}},
                        {FXEmitterExplosion, {{"PGroup", "sparks"}, {"PPS", "2"}, {"Delay", "0.5"}}}});
    }
    // Materials go back to the supervisor before it goes.
    void TearDown() override
    {
        manager.reset();
        // Clearing the global after destroying the manager matters because the hook lookups read
        // it; a later test would otherwise reach a destroyed manager.
        SetFXManager(nullptr);
    }
    // The headless supervisor supplies the GL driver for Render and the local light list that the
    // sprite test counts.
    effecttest::HeadlessSupervisor sv;
};

TEST_F(ManagerTest, InstancesShareGroupsAndMaterialsButNotEmitters)
{
    // Two events of one effect, so the test can compare emitters and groups across instances.
    FXEvent a("boom", 1.0f, 0.0f), b("boom", 1.0f, 0.0f);
    ASSERT_EQ(a.EmitterCount(), 2);
    ASSERT_EQ(b.EmitterCount(), 2);
    // Each event gets its own emitter object, while the groups those emitters feed compare equal.
    EXPECT_NE(a.Emitter(0), b.Emitter(0));
    auto* ea = static_cast<FXParticleEmitter*>(a.Emitter(0));
    auto* eb = static_cast<FXParticleEmitter*>(b.Emitter(0));
    ASSERT_EQ(ea->m_stream.groups.size(), 1u);
    EXPECT_EQ(ea->m_stream.groups, eb->m_stream.groups);
    // Both events together built one group and one material, so the manager shares them.
    EXPECT_EQ(manager->GroupCount(), 1u);
    EXPECT_EQ(manager->MaterialCount(), 1u);
    FXMaterial* glow = manager->GetMaterial(info.FindObject("glow"));
    EXPECT_EQ(ea->m_stream.groups[0]->m_material, glow);
    EXPECT_EQ(ea->m_stream.groups[0]->m_post, 0);  // posted to scene list 0 once built
    // Prototypes under the effect-name-and-index keys; the FXMat component
    // builds none.
    EXPECT_EQ(manager->EmitterCount(), 2u);
    // GetEffectEmitter hands back a clone the caller owns, hence the unique_ptr; index 2 is the
    // emitter with Delay 0.5.
    std::unique_ptr<FXEmitter> third(manager->GetEffectEmitter(info.FindEffect("boom"), 2));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(static_cast<FXParticleEmitter*>(third.get())->m_stream.schedule.delay, 0.5f);
    // Index 1 (the FXMat) and index 3 (past the three components) both give null, and neither adds
    // a prototype, as the count of 2 below shows.
    EXPECT_EQ(manager->GetEffectEmitter(info.FindEffect("boom"), 1), nullptr);
    EXPECT_EQ(manager->GetEffectEmitter(info.FindEffect("boom"), 3), nullptr);
    EXPECT_EQ(manager->EmitterCount(), 2u);
}

TEST_F(ManagerTest, UnnamedAndWrongKindObjectsBuildNothing)
{
    // A sprite group definition with no name, which the manager has no key for.
    auto unnamed = fxtest::MakeObject(FXPGroupSprite, nullptr, {});
    EXPECT_EQ(manager->GetParticleGroup(unnamed.get()), nullptr);
    EXPECT_EQ(manager->GetEmitter(unnamed.get()), nullptr);
    EXPECT_EQ(manager->GetMaterial(unnamed.get()), nullptr);
    // Asking for the wrong kind fails: "glow" is a material, not an emitter or group, and "sparks"
    // is a group, not a material.
    EXPECT_EQ(manager->GetEmitter(info.FindObject("glow")), nullptr);
    EXPECT_EQ(manager->GetParticleGroup(info.FindObject("glow")), nullptr);
    EXPECT_EQ(manager->GetMaterial(info.FindObject("sparks")), nullptr);
    EXPECT_EQ(manager->GetEmitter(nullptr), nullptr);
    // Every refused lookup leaves the caches empty, and SetUp's definitions are not built until
    // something asks for them.
    EXPECT_EQ(manager->EmitterCount(), 0u);
    EXPECT_EQ(manager->GroupCount(), 0u);
    EXPECT_EQ(manager->MaterialCount(), 0u);
}

TEST_F(ManagerTest, RedefinitionsDoNotRebuildWhatIsBuilt)
{
    // This event builds the prototype under ("boom", 0) from PPS 4 before the redefinitions.
    FXEvent before("boom", 1.0f, 0.0f);
    Effect("boom", {{FXEmitterExplosion, {{"PGroup", "sparks"}, {"PPS", "9"}}}});
    Object(FXMat, "glow", {{"RGBInitial", "0 0 1"}});
    FXEvent after("boom", 1.0f, 0.0f);
    // The event reads the new one-component definition, but the manager returns the prototype
    // already under ("boom", 0), so the rate stays 4 rather than 9, and the redefined "glow" adds
    // no second material.
    ASSERT_EQ(after.EmitterCount(), 1);
    EXPECT_EQ(static_cast<FXParticleEmitter*>(after.Emitter(0))->m_stream.schedule.rate, 4.0f);
    EXPECT_EQ(manager->MaterialCount(), 1u);
}

TEST_F(ManagerTest, ARefusedDefinitionIsBuiltAndLoggedOnce)
{
    // The recording log collects log lines while the scoped log is alive, so refusals can be
    // counted.
    RecordingLog log;
    ScopedGameLog scoped{&log};
    FXInfoObject* never = Object(FXEmitterExplosion, "never", {{"PPS", "-1"}});
    EXPECT_EQ(manager->GetEmitter(never), nullptr);
    // A second lookup of a refused name returns null without logging again.
    EXPECT_EQ(manager->GetEmitter(never), nullptr);
    EXPECT_EQ(log.Count("Emitter 'never' refused"), 1) << log.Joined();
    // An unnamed component, keyed by its effect's name and index.
    Effect("broken", {{FXEmitterExplosion, {{"PPS", "1"}, {"PPSMax", "-2"}}}});
    // Both events ask for the same key ("broken", 0), so the total count of "refused" lines is 2:
    // one for "never" and one for "broken".
    FXEvent first("broken", 1.0f, 0.0f), second("broken", 1.0f, 0.0f);
    EXPECT_EQ(first.EmitterCount(), 0);
    EXPECT_EQ(second.EmitterCount(), 0);
    EXPECT_EQ(log.Count("refused"), 2) << log.Joined();
    // A mesh group whose object list is "none" is refused in the same way as the emitter, logged
    // once over two lookups.
    FXInfoObject* rubble = Object(FXPGroupMeshObject, "rubble", {{"ObjectList", "none"}});
    EXPECT_EQ(manager->GetParticleGroup(rubble), nullptr);
    EXPECT_EQ(manager->GetParticleGroup(rubble), nullptr);
    EXPECT_EQ(log.Count("Particle group 'rubble' refused"), 1) << log.Joined();
    // Building the name on purpose clears the refusal.
    FXInfoObject* fixed = Object(FXEmitterExplosion, "never", {{"PPS", "1"}});
    // CreateEmitter under the refused name builds the new definition, and afterwards GetEmitter
    // returns a clone the caller must delete.
    EXPECT_NE(manager->CreateEmitter(fixed, "never"), nullptr);
    std::unique_ptr<FXEmitter> clone(manager->GetEmitter(fixed));
    EXPECT_NE(clone, nullptr);
}

TEST_F(ManagerTest, ClearParticlesEmptiesEveryGroup)
{
    FXEvent a("boom", 1.0f, 0.0f);
    // After 0.1 s the group holds 4 particles, the count of the undelayed PPS-4 emitter; the Delay
    // 0.5 emitter adds none yet.
    a.Animate(0.1f);
    FXParticleGroup* sparks = manager->FindParticleGroup("sparks");
    EXPECT_EQ(sparks->ParticleCount(), 4);
    // ClearParticles empties the shared group that the event's emitter still points at.
    manager->ClearParticles();
    EXPECT_EQ(sparks->ParticleCount(), 0);
    // Reloading keeps the one material rather than adding a rebuilt one.
    manager->ReloadMaterials();
    EXPECT_EQ(manager->MaterialCount(), 1u);
}

TEST_F(ManagerTest, ASpriteGroupWithATransparentTextureDrawsNothingButKeepsItsLights)
{
    Object(FXMat, "clear", {{"Texture", "fx/transparent.png"}});
    Object(FXMat, "solid", {{"RGBInitial", "1 1 1"}});
    // LightScale 1 gives the hidden group a light, which is what the name of this test says
    // survives.
    auto* hidden = manager->GetParticleGroup(Object(FXPGroupSprite, "ghosts", {{"Material", "clear"}, {"LightScale", "1"}}));
    auto* shown = manager->GetParticleGroup(Object(FXPGroupSprite, "lamps", {{"Material", "solid"}}));
    ASSERT_NE(hidden, nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(hidden->m_hidden);
    EXPECT_FALSE(shown->m_hidden);
    GVector p = {0, 0, -5}, v = {0, 0, 0};
    // One particle each, 5 units along negative z, with zero velocity.
    hidden->AddParticle(&p, &v, &v, 1.0f, 0.0f);
    shown->AddParticle(&p, &v, &v, 1.0f, 0.0f);
    NQGLHeadless_ClearTrace();
    // The hidden group issues no draw in blended pass 1, yet its first light is posted and reaches
    // the supervisor's local light list.
    hidden->Render(sv.gl, 1);
    EXPECT_TRUE(effecttest::TraceStarting("DrawPrimitive").empty());
    EXPECT_EQ(static_cast<FXSpriteParticles*>(hidden)->Light(0)->m_post, 0);
    EXPECT_EQ(sv->m_localLights.size(), 1u);
    shown->Render(sv.gl, 0);  // sprites draw in the blended passes only
    EXPECT_TRUE(effecttest::TraceStarting("DrawPrimitive").empty());
    shown->Render(sv.gl, 1);
    // One DrawPrimitive call whose arguments begin "0x1 1 " is recorded for the shown group in
    // pass 1.
    EXPECT_EQ(effecttest::TraceStarting("DrawPrimitive 0x1 1 ").size(), 1u);
    // With rDoEffects at 0, the same pass that just drew now draws nothing.
    rDoEffects = 0;
    NQGLHeadless_ClearTrace();
    shown->Render(sv.gl, 1);
    EXPECT_TRUE(effecttest::TraceStarting("DrawPrimitive").empty());
}

TEST_F(ManagerTest, TheEngineReachesSharedMaterialsThroughTheHooks)
{
    // Installing the hooks lets engine code look up a material by name through the current
    // manager.
    InstallFXHooks();
    FXMaterial* glow = GetFXHooks()->GetMaterial("glow");
    EXPECT_NE(glow, nullptr);
    EXPECT_EQ(glow, manager->GetMaterial(info.FindObject("glow")));
    // A group name and an undefined name both give null through the hook.
    EXPECT_EQ(GetFXHooks()->GetMaterial("sparks"), nullptr);
    EXPECT_EQ(GetFXHooks()->GetMaterial("missing"), nullptr);
    GetFXHooks()->ReloadMaterials();
    EXPECT_EQ(manager->MaterialCount(), 1u);
    // With no manager set, a hook lookup gives null, and a reload through the hooks is still
    // called.
    SetFXManager(nullptr);
    EXPECT_EQ(GetFXHooks()->GetMaterial("glow"), nullptr);
    GetFXHooks()->ReloadMaterials();
    // The manager is set again before the hooks are removed, so TearDown starts from the state
    // SetUp gave.
    SetFXManager(manager.get());
    UninstallFXHooks();
}

} // namespace
