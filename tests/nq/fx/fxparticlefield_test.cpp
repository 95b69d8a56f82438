// Particle fields: the seeded layout (checked against the standard Mersenne
// Twister), grid placement past k^3 objects, the share of objects taking
// part, periodic wrapping, nebula billboards and the billboard capacity.
#include <cmath>
#include <random>

#include "fxparticletest.h"
#include "nq/fx/fxparticlefield.h"
#include "nq/supervisor/effecttest.h"
#include "testlog.h"

namespace {

const GVector kBox = {120, 120, 120};

class ParticleFieldTest : public fxtest::FXFixture {
protected:
    void SetUp() override
    {
        SetGameLog(&log);
        ParticleField::InitSharedBuffers();
        *gDoSpaceJunk = 2;
        // Effect fields: one effect without components.
        Effect("Sparks", {});
        Object(0, "Puffs", {{"Inner", "200"}, {"Outer", "400"}, {"Radius", "40"}});
        List("Rocks", {{"rock.gaf", "rock"}});
    }
    void TearDown() override
    {
        ParticleField::FreeSharedBuffers();
        *gDoSpaceJunk = 2;
        SetGameLog(nullptr);
    }
    void LookAlongX(const GVector& eye)
    {
        const GVector look = {1, 0, 0}, up = {0, 1, 0};
        sv->SetCamera(2, &eye, &look, &up);
    }

    RecordingLog log;
    effecttest::HeadlessSupervisor sv;
};

// The generator's float: one 32-bit draw scaled to [0, 1].
float Draw01(std::mt19937& mt) { return float(double(mt()) * (1.0 / 4294967295.0)); }

TEST_F(ParticleFieldTest, RandomLayoutFollowsTheStandardGeneratorSeeded31337)
{
    ParticleField first("Sparks", 50, {100, 200, 300}, 0, 1, 0.25f);
    SeedRandom(99);  // what ran in between must not matter
    ParticleField second("Sparks", 50, {100, 200, 300}, 0, 1, 0.25f);
    std::mt19937 mt(31337);
    ASSERT_EQ(first.count, 50u);
    for (uint32_t i = 0; i < first.count; ++i) {
        float r1 = Draw01(mt), r2 = Draw01(mt), r3 = Draw01(mt);
        for (int skip = 0; skip < 3; ++skip)  // the angular-velocity draws
            mt();
        GVector expected = {200 * r1 - 100, 400 * r2 - 200, 600 * r3 - 300};
        const GVector& p = first.objects[i]->m_position;
        EXPECT_EQ(p.x, expected.x) << i;
        EXPECT_EQ(p.y, expected.y) << i;
        EXPECT_EQ(p.z, expected.z) << i;
        const GVector& q = second.objects[i]->m_position;
        EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << i;
    }
}

// 180 objects give k = 5 (125 cells): the 55 beyond fill 25 per layer, so
// they reach layers 5, 6 and 7 above the box.
TEST_F(ParticleFieldTest, GridPlacementContinuesInLayersAboveTheBox)
{
    ParticleField field("Sparks", 180, kBox, 1, 1, 0.25f);
    ASSERT_EQ(field.count, 180u);
    const float cell = 2 * 120.0f / 5;
    struct Case {
        uint32_t index;
        int gx, gy, gz;
    };
    const Case cases[] = {{0, 0, 0, 0},   {4, 4, 0, 0},   {5, 0, 1, 0},   {24, 4, 4, 0},  {25, 0, 0, 1},
                          {124, 4, 4, 4}, {125, 0, 0, 5}, {149, 4, 4, 5}, {150, 0, 0, 6}, {174, 4, 4, 6},
                          {175, 0, 0, 7}, {179, 4, 0, 7}};
    for (const Case& c : cases) {
        const GVector& p = field.objects[c.index]->m_position;
        // The jitter is within one unit of the cell's centre.
        EXPECT_NEAR(p.x, cell * c.gx + cell / 2 - 120, 1.0f) << c.index;
        EXPECT_NEAR(p.y, cell * c.gy + cell / 2 - 120, 1.0f) << c.index;
        EXPECT_NEAR(p.z, cell * c.gz + cell / 2 - 120, 1.0f) << c.index;
    }
}

TEST_F(ParticleFieldTest, AnUnknownNameGivesAnEmptyFieldThatDrawsNothing)
{
    ParticleField field("NoSuchThing", 180, kBox, 0, 0, 0.25f);
    EXPECT_EQ(field.count, 0u);
    EXPECT_EQ(field.VisibleCount(), 0u);
    NQGLHeadless_ClearTrace();
    field.Animate(1.0f);
    field.Render(sv.gl, 1);
    EXPECT_TRUE(effecttest::TraceStarting("DrawPrimitive").empty());
}

TEST_F(ParticleFieldTest, SpaceJunkSharesOnlyDebrisMeshes)
{
    struct Case {
        const char* name;
        int junk;
        uint32_t visible;
    };
    const Case cases[] = {
        {"Rocks", 2, 120}, {"Rocks", 3, 180}, {"Rocks", 0, 0},   {"Rocks", 1, 60},
        {"Puffs", 0, 180}, {"Puffs", 2, 180}, {"Sparks", 0, 180}, {"Sparks", 2, 180},
    };
    for (const Case& c : cases) {
        *gDoSpaceJunk = c.junk;
        ParticleField field(c.name, 180, kBox, 0, 0, 0.25f);
        EXPECT_EQ(field.VisibleCount(), c.visible) << c.name << " at " << c.junk;
    }
}

// An empty list of the field's name stands aside for an effect or a typed
// object of that name; alone it gives an empty field.
TEST_F(ParticleFieldTest, AnEmptyListLeavesTheChoiceToTheOtherKinds)
{
    List("Sparks", {});
    List("Puffs", {});
    List("Nothing", {});
    ParticleField effects("Sparks", 10, kBox, 0, 0, 0.25f);
    ParticleField puffs("Puffs", 10, kBox, 0, 0, 0.25f);
    ParticleField nothing("Nothing", 10, kBox, 0, 0, 0.25f);
    EXPECT_EQ(effects.kindLevel, 3);
    EXPECT_EQ(puffs.nebula, 1);
    EXPECT_EQ(nothing.count, 0u);
}

TEST(ParticleFieldWrap, ObjectsReachTheFarFaceWithoutPassingIt)
{
    const float e = 100;
    struct Case {
        float d, wrapped;
        bool moved;
    };
    const Case cases[] = {{-1.5f * e, 0.5f * e, true}, {1.5f * e, -0.5f * e, true}, {3 * e, -e, true},
                          {-3 * e, e, true},           {0.5f * e, 0.5f * e, false}, {-e, -e, false}};
    const GVector camera = {1000, -50, 7};
    for (const Case& c : cases) {
        GVector p = {camera.x + c.d, camera.y, camera.z};
        EXPECT_EQ(ParticleField::WrapPosition(&p, camera, {e, e, e}), c.moved) << c.d;
        EXPECT_FLOAT_EQ(p.x - camera.x, c.wrapped) << c.d;
        EXPECT_FLOAT_EQ(p.y, camera.y);
    }
}

TEST_F(ParticleFieldTest, WrappingWaitsForTheIntervalAndAFarCamera)
{
    ParticleField field("Sparks", 8, kBox, 0, 1, 0.25f);
    LookAlongX({2400, 0, 0});
    GVector before = field.objects[0]->m_position;
    field.Animate(0.1f);
    EXPECT_EQ(field.objects[0]->m_position.x, before.x);
    field.Animate(0.15f);
    EXPECT_NEAR(field.objects[0]->m_position.x - 2400, before.x, 1e-3f);
    EXPECT_EQ(field.wrapTimer, 0.0f);
    // A camera beyond a million units stops the step, timer kept.
    LookAlongX({2000000, 0, 0});
    field.Animate(0.3f);
    EXPECT_FLOAT_EQ(field.wrapTimer, 0.3f);
}

TEST_F(ParticleFieldTest, NebulaPuffAddsBillboardsByItsWeights)
{
    ParticleField field("Puffs", 1, kBox, 0, 0, 0.25f);
    ASSERT_EQ(field.nebula, 1);
    auto* puff = static_cast<FXNebulaParticleObject*>(field.objects[0]);
    BillboardBuffer* buffer = GetBillboardBuffer();
    struct Case {
        float distance;
        uint32_t vertices;
    };
    // At the inner distance the fade is 0.5: the +x weight is 0.5; halfway
    // to the outer distance the fade is 0.25 and every weight is 0.
    const Case cases[] = {{200, 4}, {300, 0}, {500, 0}};
    for (const Case& c : cases) {
        LookAlongX({0, 0, 0});
        puff->m_position = {c.distance, 0, 0};
        puff->Render(sv.gl, 1);
        EXPECT_EQ(buffer->VertexCount(), c.vertices) << c.distance;
        if (c.vertices) {
            EXPECT_FLOAT_EQ(buffer->colours[3], 0.5f);
        }
        buffer->Flush(sv.gl);
    }
    // The glow pass, pass 0 and a puff behind the camera draw nothing.
    puff->m_position = {200, 0, 0};
    sv.gl->SetState(25, 1);
    NQGLHeadless_ClearTrace();
    field.Render(sv.gl, 1);
    EXPECT_TRUE(effecttest::TraceStarting("DrawPrimitive").empty());
    sv.gl->SetState(25, 0);
    puff->Render(sv.gl, 0);
    LookAlongX({400, 0, 0});
    puff->Render(sv.gl, 1);
    EXPECT_EQ(buffer->VertexCount(), 0u);
}

// A puff's numbers are decimal: "nan", "inf" and hexadecimal read as 0, so
// its fade distances, size and spin stay finite.
TEST_F(ParticleFieldTest, NebulaNumbersAreDecimal)
{
    struct Case {
        const char* value;
        float number;
    } cases[] = {{"nan", 0}, {"inf", 0}, {"-inf", 0}, {"0x10", 0}, {"12.5 and text", 12.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto definition = fxtest::MakeObject(
            0, "puff", {{"Inner", c.value}, {"Outer", c.value}, {"Radius", c.value}, {"Rotation", c.value}});
        FXNebulaParticleObject puff(definition.get());
        EXPECT_EQ(puff.inner, c.number);
        EXPECT_EQ(puff.outer, c.number);
        EXPECT_EQ(puff.radius, c.number);
        EXPECT_FLOAT_EQ(puff.maxSpin, c.number * 3.1416f / 180.0f);
        EXPECT_TRUE(std::isfinite(puff.spin));
    }
}

TEST_F(ParticleFieldTest, TheBufferHoldsOneHundredTwentyEightBillboards)
{
    LookAlongX({0, 0, 0});
    BillboardBuffer* buffer = GetBillboardBuffer();
    const float colour[4] = {1, 1, 1, 1};
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(buffer->AddBillboard(sv.gl, nullptr, {50, 0, 0}, colour, {0, 1, 0}, 5, 0)) << i;
    EXPECT_FALSE(buffer->AddBillboard(sv.gl, nullptr, {50, 0, 0}, colour, {0, 1, 0}, 5, 0));
    EXPECT_EQ(buffer->VertexCount(), 512u);
    EXPECT_EQ(buffer->primitive.data.trianglearray.numindices, 768);
    EXPECT_EQ(buffer->indices[767], 511);
    NQGLHeadless_ClearTrace();
    buffer->Flush(sv.gl);
    EXPECT_EQ(effecttest::TraceStarting("DrawPrimitive").size(), 1u);
    EXPECT_EQ(buffer->VertexCount(), 0u);
    // Behind the viewer: not added.
    EXPECT_FALSE(buffer->AddBillboard(sv.gl, nullptr, {-50, 0, 0}, colour, {0, 1, 0}, 5, 0));
}

TEST_F(ParticleFieldTest, CloneRepeatsTheLayout)
{
    ParticleField field("Sparks", 30, kBox, 1, 0, 0.25f);
    std::unique_ptr<ParticleField> copy(static_cast<ParticleField*>(field.Clone()));
    ASSERT_EQ(copy->count, field.count);
    EXPECT_EQ(copy->kindLevel, 3);
    for (uint32_t i = 0; i < field.count; ++i) {
        EXPECT_EQ(copy->objects[i]->m_position.x, field.objects[i]->m_position.x) << i;
        EXPECT_EQ(copy->objects[i]->m_position.z, field.objects[i]->m_position.z) << i;
    }
}

} // namespace
