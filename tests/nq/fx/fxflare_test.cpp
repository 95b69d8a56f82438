// Flares: the brightness and size ramps, flicker, directional flares and
// their lights, the glow-pass modes, and what reaches the flare renderer
// after the view test.
#include <cmath>

#include "fxparticletest.h"
#include "nq/fx/fxflare.h"
#include "nq/supervisor/allflares.h"
#include "nq/supervisor/effecttest.h"
#include "nq/supervisor/superrender.h"
#include "testlog.h"

namespace {

using effecttest::TraceStarting;

// One animation step is 1/60 s, so a rate given per second is reached in multiples of 60 frames.
constexpr float kFrame = 1.0f / 60;

// The camera sits at the origin looking along +z with y up, so flares at positive z are in view
// and those at negative z are behind. The glow console variable is global, so it is set to 1 here
// and restored in the destructor.
class FlareTest : public fxtest::FXFixture {
protected:
    FlareTest()
    {
        GlowConsoleVariable() = 1;
        sv->SetCamera(0, &eye, &forward, &up);
    }
    ~FlareTest() override { GlowConsoleVariable() = 1; }

    // Default flare parameters with only the texture set; each test changes the fields it
    // examines.
    static FXFlareParams Params(const char* texture = "flare.png")
    {
        FXFlareParams p;
        p.texture = texture;
        return p;
    }
    // The flares the renderer holds for the flare's material.
    int Queued(const FlareObj& flare) { return GetAllFlares()->QueuedCount(flare.m_material); }
    // Advances in whole 1/60 s frames. The 1e-4 margin stops float drift from adding a frame, so
    // 0.25 s is 15 frames, not 16.
    void Step(FlareObj& flare, float seconds)
    {
        for (float t = 0; t < seconds - 1e-4f; t += kFrame)
            flare.Animate(kFrame);
    }

    effecttest::HeadlessSupervisor sv;
    GVector eye{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
};

TEST_F(FlareTest, SwitchedOnItRampsToFullBrightnessInHalfASecondAndDrawsOnlyInView)
{
    // With state 0 the flare stays dark and is not queued. Switched on, its brightness climbs 2
    // per second: 0.5 after 0.25 s and 1 after 0.5 s. It is queued only in pass 1, and only while
    // it is in front of the camera.
    FlareObj flare(Params(), 1.0f);
    flare.m_position = {0, 0, 100};
    flare.m_state = 0;
    Step(flare, 1.0f);
    EXPECT_EQ(flare.Brightness(), 0.0f);
    flare.Render(sv.gl, 1);
    EXPECT_EQ(Queued(flare), 0);  // dark flares are not queued

    flare.m_state = 1;
    flare.Animate(kFrame);  // the target rises
    Step(flare, 0.25f);
    EXPECT_NEAR(flare.Brightness(), 0.5f, 1e-3f);
    Step(flare, 0.25f);
    EXPECT_FLOAT_EQ(flare.Brightness(), 1.0f);

    flare.Render(sv.gl, 0);  // never in pass 0
    EXPECT_EQ(Queued(flare), 0);
    flare.Render(sv.gl, 1);
    EXPECT_EQ(Queued(flare), 1);
    flare.m_position = {0, 0, -100};  // behind the camera
    flare.Render(sv.gl, 1);
    EXPECT_EQ(Queued(flare), 1);
    // Animating the shared flare list empties its queue, as the Queued counts after these calls
    // show, so later checks and tests start from zero.
    GetAllFlares()->Animate(0);
}

// Size 8 at scale 2 starts at 16. At intensity 0.5 it shrinks by 2 × 0.1 × 16 = 3.2 over 0.1 s and
// settles at 0.75 × 16 = 12.
TEST_F(FlareTest, SizeFollowsTheIntensityAtTheRampRate)
{
    FXFlareParams p = Params();
    p.size = 8;
    FlareObj flare(p, 2.0f);
    EXPECT_EQ(flare.m_presentSize, 16);
    flare.m_intensity = 0.5f;
    Step(flare, 0.1f);
    EXPECT_NEAR(flare.m_presentSize, 16 - 2 * 0.1f * 16, 1e-3f);
    Step(flare, 1.0f);
    EXPECT_FLOAT_EQ(flare.m_presentSize, 0.75f * 16);
}

// A spot angle of 1.57 gives a cone light. A half turn about y points the flare's local +z at the
// camera at the origin, so it is queued. The identity orientation faces away and queues nothing.
TEST_F(FlareTest, DirectionalFlaresFaceOneWayAndLightASpot)
{
    FXFlareParams p = Params();
    p.spotAngle = 1.57f;  // "Directional" 1
    FlareObj flare(p, 1.0f);
    ASSERT_NE(flare.m_light, nullptr);
    EXPECT_EQ(flare.m_light->m_kind, NQLIGHT_CONE);
    flare.m_position = {0, 0, 100};
    // Facing the camera (local +z toward -z of the world): drawn.
    flare.m_orientation = {0, 1, 0, 0};  // half a turn about y
    flare.Animate(kFrame);
    EXPECT_EQ(flare.m_light->m_range, 10);
    flare.Render(sv.gl, 1);
    EXPECT_EQ(Queued(flare), 1);
    GetAllFlares()->Animate(0);
    // From behind: nothing.
    flare.m_orientation = {0, 0, 0, 1};
    flare.Render(sv.gl, 1);
    EXPECT_EQ(Queued(flare), 0);

    // A spot-lit flare at brightness 0.1 lights with 0.37.
    flare.m_state = 0;
    flare.m_colour[3] = 0.1f;
    flare.m_targetAlpha = 0.1f;
    flare.m_rampRate = 0;
    flare.m_state = 1;
    flare.m_baseAlpha = 0.1f;
    flare.Animate(kFrame);
    EXPECT_FLOAT_EQ(flare.m_light->m_colour[0], 0.37f);
}

TEST_F(FlareTest, GlowModesAndHiddenTexturesDecideWhatIsDrawn)
{
    // Mode 0 draws whatever the glow setting is, mode 1 only with glow off, mode 2 only with glow
    // on. The trace label is mode × 10 + glow, so 21 is mode 2 with glow on.
    struct Case {
        int mode, rglow;
        bool drawn;
    } cases[] = {{0, 1, true}, {0, 0, true}, {1, 1, false}, {1, 0, true}, {2, 1, true}, {2, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.rglow);
        FXFlareParams p = Params();
        p.glowMode = c.mode;
        FlareObj flare(p, 1.0f);
        flare.m_position = {0, 0, 50};
        GlowConsoleVariable() = c.rglow;
        flare.Render(sv.gl, 1);
        EXPECT_EQ(Queued(flare), c.drawn ? 1 : 0);
        GetAllFlares()->Animate(0);
    }
    GlowConsoleVariable() = 1;
    // A flare whose texture is "fx/transparent.png" is never queued for drawing, yet after a frame
    // its light still has colour.
    FlareObj hidden(Params("fx/transparent.png"), 1.0f);
    hidden.m_position = {0, 0, 50};
    hidden.Render(sv.gl, 1);
    EXPECT_EQ(Queued(hidden), 0);
    hidden.Animate(kFrame);
    ASSERT_NE(hidden.m_light, nullptr);
    EXPECT_GT(hidden.m_light->m_colour[0], 0);  // its light still shines
}

// With flickerRate 2 at 60 frames per second, a flicker is expected on about 1 in 2 × 60 = 120
// settled frames, within 15%. Only frames that began at the target are counted, so frames still
// ramping back after a flicker are excluded. 200000 frames make the ratio stable enough for that
// tolerance.
TEST_F(FlareTest, FlickerStartsOnAboutOneSettledFrameInFlickerRateTimesTheFrameRate)
{
    FXFlareParams p = Params();
    p.flickerRate = 2;
    FlareObj flare(p, 1.0f);
    int settled = 0, flickers = 0;
    for (int frame = 0; frame < 200000; ++frame) {
        bool atTarget = flare.Brightness() == flare.m_targetAlpha;
        flare.Animate(kFrame);
        if (atTarget) {
            ++settled;
            flickers += flare.Brightness() < flare.m_targetAlpha;
        }
    }
    double perFrame = double(flickers) / settled;
    EXPECT_NEAR(perFrame, 1.0 / 120, 0.15 / 120) << flickers << " of " << settled;
}

// Additive flares of one texture share one material, with flags 7, while additive 0 gives a
// separate material with flags 37. Three queued flares on two materials are drawn with two
// primitives.
TEST_F(FlareTest, FlaresOfOneTextureShareAMaterialAndOneDraw)
{
    FlareObj a(Params(), 1.0f), b(Params(), 1.0f), blended(Params(), 1.0f);
    EXPECT_EQ(a.m_material, b.m_material);
    EXPECT_EQ(a.m_material->flags, 7u);
    FXFlareParams p = Params();
    p.additive = 0;
    FlareObj other(p, 1.0f);
    EXPECT_NE(other.m_material, a.m_material);
    EXPECT_EQ(other.m_material->flags, 37u);
    for (FlareObj* f : {&a, &b, &other}) {
        f->m_position = {0, 0, 30};
        f->Render(sv.gl, 1);
    }
    NQGLHeadless_ClearTrace();
    GetAllFlares()->Render(sv.gl, 1);
    EXPECT_EQ(TraceStarting("DrawPrimitive").size(), 2u);
    GetAllFlares()->Animate(0);
}

// Definition values map onto the flare once it is scaled: Directional 1 gives spot angle 1.57,
// Size 4 × scale 2 gives 8, Ramptime 0.25 s gives ramp rate 1 / 0.25 = 4, and RGB "1 0 0" leaves
// green at 0.
TEST_F(FlareTest, TheEmitterBuildsItsFlareWithTheDefinitionsParameters)
{
    Object(FXContinuousFlare, "nav",
           {{"Texture", "nav.png"}, {"Directional", "1"}, {"Size", "4"}, {"Ramptime", "0.25"}, {"RGB", "1 0 0"}});
    std::unique_ptr<FXEmitter> e(manager->GetEmitter(info.FindObject("nav")));
    ASSERT_NE(e, nullptr);
    auto* emitter = static_cast<FXContinuousFlareEmitter*>(e.get());
    EXPECT_FLOAT_EQ(emitter->m_params.spotAngle, 1.57f);
    e->SetScale(2);
    ASSERT_NE(emitter->Flare(), nullptr);
    EXPECT_EQ(emitter->Flare()->m_presentSize, 8);
    EXPECT_EQ(emitter->Flare()->m_rampRate, 4);
    EXPECT_EQ(emitter->Flare()->m_colour[1], 0);
    std::unique_ptr<FXEmitter> clone(e->Clone());
    EXPECT_NE(clone, nullptr);
}

// A size or light scale whose light range would not fit a float is refused
// with a log line; the largest values taken still give a finite range.
TEST_F(FlareTest, OversizeFlaresAreRefusedAndTheLargestTakenKeepAFiniteLight)
{
    // A refused definition logs "Emitter '<name>' refused", and GetEmitter returns null. Size and
    // light scale of 1e6 at scale 1000 are still taken, and with the flare posted its light's
    // range and radius stay finite.
    struct Case {
        const char* name;
        fxtest::Params params;
        bool usable;
    } cases[] = {
        {"hugesize", {{"Size", "1e30"}}, false},
        {"hugelight", {{"LightScale", "1e30"}}, false},
        {"hugesource", {{"Lightsource", "-1e30"}}, false},
        {"negativesize", {{"Size", "-3e7"}}, false},
        {"largest", {{"Size", "1000000"}, {"LightScale", "1000000"}}, true},
    };
    RecordingLog log;
    ScopedGameLog scopedLog(&log);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        std::unique_ptr<FXEmitter> e(manager->GetEmitter(Object(FXContinuousFlare, c.name, c.params)));
        EXPECT_EQ(log.Contains(std::string("Emitter '") + c.name + "' refused"), !c.usable) << log.Joined();
        if (!c.usable) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        e->SetScale(1000);
        FlareObj* flare = static_cast<FXContinuousFlareEmitter*>(e.get())->Flare();
        ASSERT_NE(flare, nullptr);
        ASSERT_NE(flare->m_light, nullptr);
        flare->AddPost(0);
        EXPECT_TRUE(std::isfinite(flare->m_light->m_range));
        EXPECT_TRUE(std::isfinite(flare->m_light->m_radius));
        flare->RemovePost(0);
    }
}

// Alpha and colour of a flare under an envelope: channel 0 is the alpha,
// channels 1 to 3 the colour (of the flare and of its shared material) when
// the envelope has four channels; a one-channel envelope leaves the colour.
// The time offset makes the envelope start that many seconds late.
TEST_F(FlareTest, AFourChannelAlphaEnvelopeDrivesAlphaAndColour)
{
    // Linear from (alpha 0.2, colour 1 0 0) at 0 s to (alpha 1, colour 0 0.5 1) at 2 s.
    const std::string four = "DREN\n4\n2\n0\n1\n0\n0.2 1 0 0\n0 1 0 0 0\n1 0 0.5 1\n2 1 0 0 0\nend 0\n";
    // Both envelopes are placed in the archive layer as memory files and removed at the end.
    const std::string one = "DREN\n1\n2\n0\n1\n0\n0.2\n0 1 0 0 0\n1\n2 1 0 0 0\nend 0\n";
    rlAddMemoryFile("fx/flare4.env", four.data(), four.size());
    rlAddMemoryFile("fx/flare1.env", one.data(), one.size());
    struct Case {
        const char* envelope;
        bool colours;
    } cases[] = {{"fx/flare4.env", true}, {"fx/flare1.env", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.envelope);
        FXInfoObject* obj = Object(FXContinuousFlare, c.envelope,
                                   {{"Texture", "env.png"}, {"RGB", "0.3 0.3 0.3"}, {"AlphaEnvelope", c.envelope}});
        std::unique_ptr<FXEmitter> e(manager->GetEmitter(obj));
        ASSERT_NE(e, nullptr);
        auto* emitter = static_cast<FXContinuousFlareEmitter*>(e.get());
        e->SetScale(1);
        FlareObj* flare = emitter->Flare();
        ASSERT_NE(flare, nullptr);
        // An offset of 1 s makes each Update(1) land at -1, 0, 1 and 2 s of the envelope. Before 0
        // s the first key is held. At 1 s the four-channel envelope is halfway: alpha (0.2 + 1) /
        // 2 = 0.6 and colour (0.5, 0.25, 0.5). A one-channel envelope leaves the 0.3 RGB
        // untouched.
        e->SetTimeOffset(1);
        struct Step {
            float alpha, r, g, b;
        } steps[] = {{0.2f, 1, 0, 0}, {0.2f, 1, 0, 0}, {0.6f, 0.5f, 0.25f, 0.5f}, {1, 0, 0.5f, 1}};
        for (const Step& s : steps) {  // at -1 s (held), 0 s, 1 s and 2 s
            e->Update(1);
            EXPECT_NEAR(flare->m_baseAlpha, s.alpha, 1e-5f);
            EXPECT_NEAR(flare->Brightness(), s.alpha, 1e-5f);
            const float expected[3] = {c.colours ? s.r : 0.3f, c.colours ? s.g : 0.3f, c.colours ? s.b : 0.3f};
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(flare->m_colour[i], expected[i], 1e-5f) << i;
                EXPECT_NEAR(flare->m_material->diffuse[i], expected[i], 1e-5f) << i;
            }
        }
    }
    rlRemoveMemoryFile("fx/flare4.env");
    rlRemoveMemoryFile("fx/flare1.env");
}

} // namespace
