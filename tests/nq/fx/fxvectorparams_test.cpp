// Vector and colour parameters of the effect kinds: three numbers read with
// atof, which takes "nan" and "inf". A definition whose vector is not finite
// is refused with a log line, so no such value reaches a light, a colour or
// a particle's spin; the same vector with finite parts is taken.
//
// Numbers that emitters and particle groups multiply into sizes, positions
// or velocities: a finite number beyond kFXMaxFactor (3e38, say) would still
// overflow once multiplied, so it is refused the same way; the bound itself,
// zero and negatives are taken, and an effect at the bounds stays finite.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fxparticletest.h"
#include "nq/fx/fxevent.h"
#include "nq/fx/fxflare.h"
#include "nq/fx/fxshaped.h"
#include "nq/supervisor/effecttest.h"
#include "testlog.h"

namespace {

// The fixture installs a recording game log for its whole lifetime; log is declared before
// scopedLog, so it is built before scopedLog takes its address and destroyed after it.
class VectorParamsTest : public fxtest::FXFixture {
protected:
    // Builds the definition as an emitter or a particle group; true when it
    // was taken.
    bool Taken(int kind, const char* name, fxtest::Params params)
    {
        FXInfoObject* obj = Object(kind, name, params);
        // A mesh group is pointed at the object list named meshes; BoundedParamsTest registers
        // that list in its constructor, so its mesh rows can build.
        if (kind == FXPGroupMeshObject)
            obj->SetParam("ObjectList", "meshes");
        // Kinds compare by value: any kind at or above FXEmitterExplosion is built as an emitter
        // and the rest as particle groups.
        if (kind >= FXEmitterExplosion) {
            // The emitter is owned here and destroyed on return, since only whether it could be
            // built matters; the group pointer is only compared with null.
            std::unique_ptr<FXEmitter> emitter(manager->GetEmitter(obj));
            return emitter != nullptr;
        }
        return manager->GetParticleGroup(obj) != nullptr;
    }

    RecordingLog log;
    ScopedGameLog scopedLog{&log};
    effecttest::HeadlessSupervisor sv;
};

// Each row builds one definition whose single parameter is a three-part vector, and one non-finite
// part is enough to refuse it: "inf 1 -inf" is refused, while "0.5 1 0.25" for the same kind and
// parameter is taken.
TEST_F(VectorParamsTest, NonFiniteVectorsRefuseTheDefinition)
{
    struct Case {
        int kind;
        const char* param;
        const char* value;
        bool taken;
    } cases[] = {
        {FXContinuousFlare, "RGB", "nan nan nan", false},
        {FXContinuousFlare, "RGB", "inf 1 -inf", false},
        {FXContinuousFlare, "RGB", "0.5 1 0.25", true},
        {FXContinuousFlare, "LightColor", "nan nan nan", false},
        {FXContinuousFlare, "LightColor", "1 inf 1", false},
        {FXContinuousFlare, "LightColor", "1 0.5 1", true},
        {FXContinuousTrail, "RGB", "1 nan 1", false},
        {FXContinuousTrail, "RGB", "inf 1 1", false},
        {FXContinuousTrail, "RGB", "1 0.5 1", true},
        {FXContinuousTexLine, "RGB", "-inf 0 0", false},
        {FXContinuousTexLine, "RGB", "1 0 0", true},
        {FXPGroupSprite, "LightColor", "nan 1 1", false},
        {FXPGroupSprite, "LightColor", "1 1 0.5", true},
        {FXPGroupSphere, "LightColor", "1 1 inf", false},
        {FXPGroupSphere, "Rotation", "0 nan 0", false},
        {FXPGroupSphere, "MinAngularVelocity", "inf 0 0", false},
        {FXPGroupSphere, "MaxAngularVelocity", "0 0 -inf", false},
        {FXPGroupSphere, "Rotation", "0 1 0", true},
        {FXPGroupCylinder, "MaxAngularVelocity", "nan 0 0", false},
    };
    // Numbering gives each row its own name, so a log line such as "'definition3' refused" can
    // only come from that row.
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "definition" + std::to_string(n++);
        SCOPED_TRACE(name + ": kind " + std::to_string(c.kind) + " " + c.param + "=\"" + c.value + "\"");
        // Clearing per row keeps an earlier row's refusal from satisfying this row's checks.
        log.Clear();
        EXPECT_EQ(Taken(c.kind, name.c_str(), {{c.param, c.value}}), c.taken);
        // The refusal line must appear exactly when the build fails, and never for a taken row.
        EXPECT_EQ(log.Contains("'" + name + "' refused"), !c.taken) << log.Joined();
        if (!c.taken) {
            // The refusal also has to name the parameter at fault, for example LightColor.
            EXPECT_TRUE(log.Contains(c.param)) << log.Joined();
        }
    }
}

class BoundedParamsTest : public VectorParamsTest {
protected:
    // The list named meshes holds one entry, so a mesh group built by Taken has something to show
    // and fails only on the parameter under test.
    BoundedParamsTest() { List("meshes", {{"ship.msh", "hull"}}); }

    // params may hold several pairs; extra pairs set companion values such as FinalTime, and only
    // the first entry matters for the log check.
    struct Case {
        int kind;
        fxtest::Params params;
        bool taken;
    };
    // Each case builds alone; a refusal logs one line that names the first
    // parameter.
    void Expect(std::initializer_list<Case> cases)
    {
        for (const Case& c : cases) {
            const std::string name = "definition" + std::to_string(n++);
            // params must not be empty, since its first entry is read without a check.
            const std::string param = c.params.begin()->first;
            SCOPED_TRACE(name + ": kind " + std::to_string(c.kind) + " " + param + "=\"" +
                         c.params.begin()->second + "\"");
            log.Clear();
            EXPECT_EQ(Taken(c.kind, name.c_str(), c.params), c.taken);
            // Count rather than Contains: a refused definition must log exactly one refusal, not
            // one per bad parameter.
            EXPECT_EQ(log.Count("'" + name + "' refused"), c.taken ? 0 : 1) << log.Joined();
            if (!c.taken) {
                // The bound in the message is 1000000, so 2e6 and 3e38 are refused while 1000000
                // and -1000000 are taken, which shows the bound applies to the magnitude.
                EXPECT_TRUE(log.Contains(param) && log.Contains("at most 1000000")) << log.Joined();
            }
        }
    }

    // n persists across Expect calls within one test, so names stay distinct if Expect is called
    // more than once.
    int n = 0;
};

TEST_F(BoundedParamsTest, EmitterSpeedsAndOffsets)
{
    // Minimum and maximum may both be negative, as -12 and -10 show; only their size against
    // 1000000 decides.
    Expect({
        {FXEmitterExplosion, {{"MinSpeed", "3e38"}}, false},
        {FXEmitterExplosion, {{"MaxSpeed", "-3e38"}}, false},
        {FXEmitterExplosion, {{"MinOffset", "2e6"}}, false},
        {FXEmitterExplosion, {{"MaxOffset", "3e38"}}, false},
        {FXEmitterPlanar, {{"MaxSpeed", "3e38"}}, false},
        {FXEmitterPlanar, {{"MinOffset", "-3e38"}}, false},
        {FXEmitterExplosion, {{"MinSpeed", "-12"}, {"MaxSpeed", "-10"}}, true},
        {FXEmitterExplosion, {{"MaxSpeed", "1000000"}}, true},
        {FXEmitterExplosion, {{"MinOffset", "0"}, {"MaxOffset", "-1000000"}}, true},
        {FXEmitterPlanar, {{"MinSpeed", "-1000000"}, {"MaxSpeed", "0"}}, true},
    });
}

// Scale multiplies the speeds and offsets, or the emitters and effects that
// the multi and event emitters start, or a trail's widths.
TEST_F(BoundedParamsTest, EmitterScales)
{
    // Zero and negative scales are taken for every emitter kind shown, so only the magnitude is
    // bounded.
    Expect({
        {FXEmitterExplosion, {{"Scale", "3e38"}}, false},
        {FXEmitterPlanar, {{"Scale", "-2e6"}}, false},
        {FXEmitterMultiEvent, {{"Scale", "3e38"}}, false},
        {FXEmitterEvent, {{"Scale", "-3e38"}}, false},
        {FXEmitterTrail, {{"Scale", "3e38"}}, false},
        {FXEmitterExplosion, {{"Scale", "0"}}, true},
        {FXEmitterPlanar, {{"Scale", "-1"}}, true},
        {FXEmitterMultiEvent, {{"Scale", "1.5"}}, true},
        {FXEmitterEvent, {{"Scale", "1000000"}}, true},
        {FXEmitterTrail, {{"Scale", "0"}}, true},
    });
}

TEST_F(BoundedParamsTest, ConvergeDeviationAndPlanarRadii)
{
    // Converge of -1 is taken, so a negative convergence is not refused.
    Expect({
        {FXEmitterExplosion, {{"Converge", "3e38"}}, false},
        {FXEmitterExplosion, {{"Converge", "-2e6"}}, false},
        {FXEmitterExplosion, {{"Deviation", "3e38"}}, false},
        {FXEmitterPlanar, {{"MinRadius", "3e38"}}, false},
        {FXEmitterPlanar, {{"MaxRadius", "-3e38"}}, false},
        {FXEmitterExplosion, {{"Converge", "-1"}}, true},
        {FXEmitterExplosion, {{"Deviation", "1000000"}}, true},
        {FXEmitterPlanar, {{"MinRadius", "0.5"}, {"MaxRadius", "1"}}, true},
        {FXEmitterPlanar, {{"MaxRadius", "-1000000"}}, true},
    });
}

TEST_F(BoundedParamsTest, ContinuousEmitterSpeedsAndLengths)
{
    // A negative exhaust speed of -50 with a zero size factor is taken; refusals come only from
    // magnitudes above 1000000.
    Expect({
        {FXContinuousTrail, {{"ExhaustSpeed", "3e38"}}, false},
        {FXContinuousTrail, {{"Deviation", "-3e38"}}, false},
        {FXContinuousTrail, {{"SizeFactor", "2e6"}}, false},
        {FXContinuousTexLine, {{"Length", "3e38"}}, false},
        {FXContinuousTexLine, {{"Width", "-2e6"}}, false},
        {FXContinuousTrail, {{"ExhaustSpeed", "-50"}, {"SizeFactor", "0"}}, true},
        {FXContinuousTrail, {{"Deviation", "1000000"}}, true},
        {FXContinuousTexLine, {{"Length", "1000000"}, {"Width", "0"}}, true},
    });
}

// Sizes scale particles, the cylinders' lights around them and trail widths.
TEST_F(BoundedParamsTest, GroupAndTrailSizes)
{
    // Each size curve point (initial, peak, final) and the cylinder length and second radius are
    // bounded separately.
    Expect({
        {FXPGroupSprite, {{"SizeInitial", "3e38"}}, false},
        {FXPGroupTexturedLine, {{"SizePeak", "-3e38"}}, false},
        {FXPGroupSphere, {{"SizeFinal", "2e6"}}, false},
        {FXPGroupMeshObject, {{"SizeInitial", "3e38"}}, false},
        {FXPGroupCylinder, {{"LengthPeak", "3e38"}}, false},
        {FXPGroupCylinder, {{"Radius2Final", "-3e38"}}, false},
        {FXEmitterTrail, {{"SizePeak", "3e38"}}, false},
        {FXPGroupSprite, {{"SizeInitial", "1000000"}}, true},
        {FXPGroupSphere, {{"SizeInitial", "0"}, {"SizeFinal", "-1"}}, true},
        {FXPGroupMeshObject, {{"SizePeak", "2"}}, true},
        {FXPGroupCylinder, {{"LengthInitial", "1"}, {"Radius2Initial", "0.1"}}, true},
        {FXEmitterTrail, {{"SizeFinal", "0"}}, true},
    });
}

TEST_F(BoundedParamsTest, GroupScaleAndLightScale)
{
    // LightScale is bounded like Scale: 2e6 is refused, 2 and -1 are taken.
    Expect({
        {FXPGroupSprite, {{"Scale", "3e38"}}, false},
        {FXPGroupSphere, {{"Scale", "-3e38"}}, false},
        {FXPGroupEmitter, {{"Scale", "2e6"}}, false},
        {FXPGroupSprite, {{"LightScale", "3e38"}}, false},
        {FXPGroupCylinder, {{"LightScale", "2e6"}}, false},
        {FXPGroupSprite, {{"Scale", "0"}}, true},
        {FXPGroupEmitter, {{"Scale", "1000000"}}, true},
        {FXPGroupPlane, {{"Scale", "-2"}}, true},
        {FXPGroupCylinder, {{"LightScale", "2"}}, true},
        {FXPGroupSprite, {{"LightScale", "-1"}}, true},
    });
}

// The damping of a velocity is the damper over the final time, per second.
TEST_F(BoundedParamsTest, VelocityDampers)
{
    // The ratio is bounded as well as the damper: 2 over FinalTime 1e-6 gives 2e6 and 1 over 1e-30
    // gives 1e30, both refused, while 0.5 over 0.6 gives about 0.83, 1e6 over 1 sits exactly on
    // the bound, and a zero damper over 1e-30 stays 0.
    Expect({
        {FXPGroupSprite, {{"VelocityDamper", "3e38"}}, false},
        {FXPGroupSphere, {{"VelocityDamper", "-2e6"}}, false},
        {FXPGroupEmitter, {{"VelocityDamper", "3e38"}}, false},
        {FXPGroupSphere, {{"VelocityDamper", "2"}, {"FinalTime", "1e-6"}}, false},
        {FXPGroupEmitter, {{"VelocityDamper", "1"}, {"FinalTime", "1e-30"}}, false},
        {FXPGroupSprite, {{"VelocityDamper", "0.5"}, {"FinalTime", "0.6"}}, true},
        {FXPGroupSphere, {{"VelocityDamper", "1000000"}, {"FinalTime", "1"}}, true},
        {FXPGroupTexturedLine, {{"VelocityDamper", "-1"}, {"FinalTime", "0"}}, true},
        {FXPGroupEmitter, {{"VelocityDamper", "0"}, {"FinalTime", "1e-30"}}, true},
    });
}

TEST_F(BoundedParamsTest, AngularVelocitiesAndRotation)
{
    // Bounds apply to each part of the vector: "3e38 0 0" is refused, while "-1000000 0 1000000"
    // is taken with both outer parts at the bound.
    Expect({
        {FXPGroupSphere, {{"MinAngularVelocity", "3e38 0 0"}}, false},
        {FXPGroupSphere, {{"MaxAngularVelocity", "0 0 -2e6"}}, false},
        {FXPGroupPlane, {{"Rotation", "0 3e38 0"}}, false},
        {FXPGroupMeshObject, {{"MaxAngularVelocity", "3e38"}}, false},
        {FXPGroupSphere, {{"MinAngularVelocity", "1 0 2"}, {"MaxAngularVelocity", "4 1 6"}}, true},
        {FXPGroupCylinder, {{"MaxAngularVelocity", "-1000000 0 1000000"}}, true},
        {FXPGroupPlane, {{"Rotation", "25 0 0"}}, true},
        {FXPGroupMeshObject, {{"MaxAngularVelocity", "-6"}}, true},
    });
}

// The effect: an explosion feeding a sphere group. At the bounds,
// with an effect scale of 1000, every particle stays finite; one step past
// them the emitter is refused and the effect feeds nothing.
TEST_F(BoundedParamsTest, AnEffectAtTheBoundsKeepsItsSphereParticlesFinite)
{
    // Every bounded group parameter sits at plus or minus 1e6, so the particles see the largest
    // values a definition can carry.
    Object(FXPGroupSphere, "balls",
           {{"Scale", "1e6"}, {"SizeInitial", "1e6"}, {"SizePeak", "-1e6"}, {"PeakTime", "0.2"},
            {"FinalTime", "1"}, {"VelocityDamper", "1e6"}, {"MaxAngularVelocity", "1e6 -1e6 1e6"}});
    // The first pass is at the bound and must run; the second is one step past it and must feed
    // nothing.
    for (const char* speed : {"1e6", "3e38"}) {
        SCOPED_TRACE(speed);
        // Each pass gets its own effect name, boom1e6 or boom3e38, so the second pass does not
        // reuse the first definition.
        const std::string effect = std::string("boom") + speed;
        // All three emitters feed the same group at 20 particles per second, and each carries the
        // speed under test as MaxSpeed, so 3e38 refuses all three.
        Effect(effect.c_str(),
               {{FXEmitterExplosion, {{"PGroup", "balls"}, {"PPS", "20"}, {"Scale", "1e6"}, {"MinSpeed", "-1e6"},
                                      {"MaxSpeed", speed}, {"Converge", "1e6"}, {"Deviation", "1e6"}}},
                {FXEmitterExplosion, {{"PGroup", "balls"}, {"PPS", "20"}, {"Scale", "-1e6"}, {"MaxSpeed", speed},
                                      {"MaxOffset", "1e6"}}},
                {FXEmitterPlanar, {{"PGroup", "balls"}, {"PPS", "20"}, {"Scale", "1e6"}, {"MaxSpeed", speed},
                                   {"MinRadius", "-1e6"}, {"MaxRadius", "1e6"}, {"MaxOffset", "1e6"}}}});
        const bool taken = std::string(speed) == "1e6";
        // The second argument is the effect scale of 1000, which multiplies the emitters' own
        // scales of plus or minus 1e6.
        FXEvent e(effect.c_str(), 1000.0f, 0.0f);
        EXPECT_EQ(e.EmitterCount(), taken ? 3 : 0);
        auto* balls = static_cast<FXSphereParticles*>(manager->FindParticleGroup("balls"));
        ASSERT_NE(balls, nullptr);
        // The group is shared by both passes, so particles left from the first pass are dropped
        // before counting.
        balls->ClearParticles();
        // Five frames of 0.1 s each: the supervisor ticks first, then the group, then the event
        // emits into it.
        for (int frame = 0; frame < 5; ++frame) {
            Tick(0.1f);
            balls->Animate(0.1f);
            e.Animate(0.1f);
        }
        // 60 is the three emitters times their PPS of 20.
        EXPECT_EQ(balls->ParticleCount(), taken ? 60 : 0);
        for (int i = 0; i < balls->ParticleCount(); ++i) {
            const FXSphereParticles::Record& r = balls->m_records[i];
            EXPECT_TRUE(FXFinite(r.position) && FXFinite(r.velocity) && FXFinite(r.damping)) << i;
            EXPECT_TRUE(FXFinite(&r.orientation.x, 4) && FXFinite(r.angularVelocity)) << i;
            // A particle's drawn size is the life curve at its age times its own size factor, so
            // that product must stay finite too.
            EXPECT_TRUE(std::isfinite(ParticleSizeCurve(balls->m_life, r.age, nullptr) * r.sizeFactor)) << i;
        }
    }
}

// The check itself: any part that is not finite fails, whatever its place.
TEST(FXFinite, EveryPartCounts)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // A very large but finite part, -1e30, still passes.
    EXPECT_TRUE(FXFinite(GVector{0, -1e30f, 3}));
    // NaN, +inf and -inf are each tried at each of the first three places, through both the array
    // form and the vector form.
    for (int i = 0; i < 3; ++i)
        for (float bad : {nan, inf, -inf}) {
            float v[4] = {1, 2, 3, 4};
            v[i] = bad;
            EXPECT_FALSE(FXFinite(v, 4)) << i;
            EXPECT_FALSE(FXFinite(GVector{v[0], v[1], v[2]})) << i;
        }
    // The count limits which parts are read: the NaN at index 1 is ignored with a count of 1, and
    // a count of 0 checks nothing and passes.
    const float tail[2] = {1, nan};
    EXPECT_TRUE(FXFinite(tail, 1));
    EXPECT_TRUE(FXFinite(tail, 0));
}

}  // namespace
