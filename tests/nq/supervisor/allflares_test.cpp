// The lens-flare renderer on the headless driver: one draw a material and
// pass, at most 256 flares a draw, immediate drawing in the background pass,
// and the material references its batches hold.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effecttest.h"
#include "nq/supervisor/allflares.h"

namespace {

using effecttest::HeadlessSupervisor;
using effecttest::TraceStarting;

// Opaque white RGBA colour given to every flare added here; no check depends on it.
const float kWhite[4] = {1, 1, 1, 1};

class AllFlaresTest : public testing::Test {
protected:
    // Queues count flares of one material with the same arguments except x = 0, 1, 2 and so on, so
    // the flares differ only in position.
    void Add(NQMaterial* material, int count)
    {
        for (int i = 0; i < count; ++i)
            flares.AddFlare(sv.gl, 1, material, GVector{float(i), 0, 0}, kWhite, 2.0f, 0);
    }

    HeadlessSupervisor sv;
    AllFlares flares;
};

TEST_F(AllFlaresTest, TheFlareAfterAFullBatchDrawsItAndStartsANewRun)
{
    NQMaterial* material = sv->GetMaterial("flare.png1");
    struct Case {
        int added;
        std::vector<int> drawnWhileAdding;
        int drawnByRender;
    } cases[] = {{1, {}, 1}, {256, {}, 256}, {257, {256}, 1}, {513, {256, 256}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added);
        NQGLHeadless_ClearTrace();
        Add(material, c.added);
        std::vector<std::string> draws = TraceStarting("DrawPrimitive");
        ASSERT_EQ(draws.size(), c.drawnWhileAdding.size());
        for (size_t i = 0; i < draws.size(); ++i)
            EXPECT_EQ(draws[i].rfind("DrawPrimitive 0x1 " + std::to_string(c.drawnWhileAdding[i]) + " ", 0), 0u);
        NQGLHeadless_ClearTrace();
        flares.Render(sv.gl, 1);
        draws = TraceStarting("DrawPrimitive");
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].rfind("DrawPrimitive 0x1 " + std::to_string(c.drawnByRender) + " ", 0), 0u);
        // However many flares were added, Render sets the material once.
        EXPECT_EQ(TraceStarting("SetMaterial").size(), 1u);
        // Render keeps the queue (see the next test), so Animate is what empties it before the
        // next case.
        flares.Animate(0);
        EXPECT_EQ(flares.QueuedCount(material), 0);
    }
    sv->ReleaseMaterial(material);
}

TEST_F(AllFlaresTest, EachMaterialDrawsOnceInAddressOrder)
{
    NQMaterial* a = sv->GetMaterial("a");
    NQMaterial* b = sv->GetMaterial("b");
    Add(b, 3);
    Add(a, 2);
    NQGLHeadless_ClearTrace();
    flares.Render(sv.gl, 0);
    std::vector<std::string> draws = TraceStarting("DrawPrimitive");
    std::vector<std::string> materials = TraceStarting("SetMaterial");
    ASSERT_EQ(draws.size(), 2u);
    ASSERT_EQ(materials.size(), 2u);
    // Draws follow the material addresses, not the order of adding, so the first draw holds a's 2
    // flares or b's 3, whichever address is lower.
    bool aFirst = a < b;
    EXPECT_EQ(draws[0].rfind(aFirst ? "DrawPrimitive 0x1 2 " : "DrawPrimitive 0x1 3 ", 0), 0u);
    // Render leaves the queue; a second Render draws the same again.
    NQGLHeadless_ClearTrace();
    flares.Render(sv.gl, 1);
    EXPECT_EQ(TraceStarting("DrawPrimitive").size(), 2u);
    sv->ReleaseMaterial(a);
    sv->ReleaseMaterial(b);
}

TEST_F(AllFlaresTest, ImmediateFlaresDrawAtOnceAndAreNotQueued)
{
    NQMaterial* material = sv->GetMaterial("bg");
    // In immediate mode each AddFlare draws its own flare, giving one one-flare draw per call.
    flares.m_immediate = 1;
    Add(material, 2);
    EXPECT_EQ(TraceStarting("DrawPrimitive 0x1 1 ").size(), 2u);
    EXPECT_EQ(flares.QueuedCount(material), 0);
    // Back in queued mode Render finds nothing, since the immediate flares never entered the
    // queue.
    flares.m_immediate = 0;
    NQGLHeadless_ClearTrace();
    flares.Render(sv.gl, 1);
    EXPECT_TRUE(TraceStarting("DrawPrimitive").empty());
    sv->ReleaseMaterial(material);
}

TEST_F(AllFlaresTest, BatchesHoldANamedMaterialUntilTheRendererGoes)
{
    NQMaterial* material = sv->GetMaterial("held");
    NQMaterial* unnamed = sv->GetMaterial(nullptr);
    {
        AllFlares local;
        local.AddFlare(sv.gl, 1, material, GVector{0, 0, 0}, kWhite, 1, 0);
        local.AddFlare(sv.gl, 1, unnamed, GVector{0, 0, 0}, kWhite, 1, 0);
        // One reference is the test's from GetMaterial, the other the batch's.
        EXPECT_EQ(material->refcount, 2);
        sv->ReleaseMaterial(material);
        EXPECT_EQ(sv->m_materials.count("held"), 1u);  // the batch keeps it
    }
    // The renderer gave its reference back; the unnamed one stays its
    // maker's, who releases it now.
    EXPECT_EQ(sv->m_materials.count("held"), 0u);
    sv->ReleaseMaterial(unnamed);
}

} // namespace
