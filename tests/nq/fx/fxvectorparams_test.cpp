// Vector and colour parameters of the effect kinds: three numbers read with
// atof, which takes "nan" and "inf". A definition whose vector is not finite
// is refused with a log line, so no such value reaches a light, a colour or
// a particle's spin; the same vector with finite parts is taken.
#include <limits>
#include <memory>
#include <string>

#include "fxparticletest.h"
#include "nq/fx/fxflare.h"
#include "nq/supervisor/effecttest.h"
#include "testlog.h"

namespace {

class VectorParamsTest : public fxtest::FXFixture {
protected:
    // Builds the definition as an emitter or a particle group; true when it
    // was taken.
    bool Taken(int kind, const char* name, fxtest::Params params)
    {
        FXInfoObject* obj = Object(kind, name, params);
        if (kind >= FXEmitterExplosion) {
            std::unique_ptr<FXEmitter> emitter(manager->GetEmitter(obj));
            return emitter != nullptr;
        }
        return manager->GetParticleGroup(obj) != nullptr;
    }

    RecordingLog log;
    ScopedGameLog scopedLog{&log};
    effecttest::HeadlessSupervisor sv;
};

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
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "definition" + std::to_string(n++);
        SCOPED_TRACE(name + ": kind " + std::to_string(c.kind) + " " + c.param + "=\"" + c.value + "\"");
        log.Clear();
        EXPECT_EQ(Taken(c.kind, name.c_str(), {{c.param, c.value}}), c.taken);
        EXPECT_EQ(log.Contains("'" + name + "' refused"), !c.taken) << log.Joined();
        if (!c.taken) {
            EXPECT_TRUE(log.Contains(c.param)) << log.Joined();
        }
    }
}

// The check itself: any part that is not finite fails, whatever its place.
TEST(FXFinite, EveryPartCounts)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(FXFinite(GVector{0, -1e30f, 3}));
    for (int i = 0; i < 3; ++i)
        for (float bad : {nan, inf, -inf}) {
            float v[4] = {1, 2, 3, 4};
            v[i] = bad;
            EXPECT_FALSE(FXFinite(v, 4)) << i;
            EXPECT_FALSE(FXFinite(GVector{v[0], v[1], v[2]})) << i;
        }
    const float tail[2] = {1, nan};
    EXPECT_TRUE(FXFinite(tail, 1));
    EXPECT_TRUE(FXFinite(tail, 0));
}

}  // namespace
