// The screen fade overlay on the headless driver: which pass draws it, the
// alpha along the fade, and stopping.
#include "quorvath3/screenfade.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/supervisor/nqdriverinfo.h"

namespace {

class ScreenFadeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The driver is reset and detailed tracing turned on before gl is made, so SetMaterial
        // lines carry the diffuse values DrawnAlphas reads.
        NQGLHeadless_Reset();
        NQGLHeadless_SetTraceEnabled(1);
        NQGLHeadless_SetTraceDetail(1);
        gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
    }
    void TearDown() override
    {
        // The fade is released before gl is destroyed, and the driver is reset last.
        ScreenFadeRelease();
        NQGLHeadlessRecord()->destroy(gl);
        NQGLHeadless_Reset();
    }
    // The overlay's alpha in each material the pass set, or nothing when it
    // did not draw.
    std::vector<float> DrawnAlphas(int pass)
    {
        // Clearing first leaves only the lines of this one draw.
        NQGLHeadless_ClearTrace();
        ScreenFadeDraw(gl, pass);
        std::vector<float> alphas;
        for (const std::string& line : NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace)) {
            if (line.rfind("SetMaterial material", 0) != 0)
                continue;
            // The diffuse numbers follow the closing bracket of the texture slot list; the fourth
            // is the alpha.
            std::istringstream values(line.substr(line.find(']') + 1));
            float diffuse[4];
            values >> diffuse[0] >> diffuse[1] >> diffuse[2] >> diffuse[3];
            alphas.push_back(diffuse[3]);
        }
        return alphas;
    }

    NQGL* gl = nullptr;
};

TEST_F(ScreenFadeTest, AlphaFollowsTheFadeInTheScenePass)
{
    const struct {
        float from, to, seconds, advance;
        // For example, 1 to -1 over 1.5 s after 0.375 s gives 1 - 2 * 0.25 = 0.5, and -1 to 1 over
        // 2.5 s after 1.875 s gives -1 + 2 * 0.75 = 0.5.
        std::vector<float> alphas;  // drawn in pass 1
    } cases[] = {
        {1, -1, 1.5f, 0, {1}},
        {1, -1, 1.5f, 0.375f, {0.5f}},
        {1, -1, 1.5f, 1.0f, {1}},  // below 0: the last colour stays
        {-1, 1, 2.5f, 0, {-1}},    // a negative start draws clear
        {-1, 1, 2.5f, 1.875f, {0.5f}},
        {-1, 1, 2.5f, 2.5f, {}},   // finished: nothing drawn
        {0, 3, 1, 0.5f, {1}},      // clamped to 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to << " after " << c.advance);
        // Each case starts a new fade over the previous one, so the cases do not depend on each
        // other.
        ScreenFadeStart(c.from, c.to, c.seconds);
        ScreenFadeAdvance(c.advance);
        // Pass 2 is drawn first and must add no SetMaterial line.
        EXPECT_TRUE(DrawnAlphas(2).empty()) << "the overlay pass does not draw a normal fade";
        std::vector<float> got = DrawnAlphas(1);
        ASSERT_EQ(got.size(), c.alphas.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_FLOAT_EQ(got[i], c.alphas[i]);
    }
}

TEST_F(ScreenFadeTest, AdvanceClampsAndStopEndsTheFade)
{
    // Pass 1 draws nothing while no fade has been started.
    EXPECT_TRUE(DrawnAlphas(1).empty()) << "nothing before the first start";
    ScreenFadeStart(-1, 1, 1.25f);
    // Advancing 10 s past a 1.25 s fade stops elapsed at the duration.
    ScreenFadeAdvance(10);
    EXPECT_FLOAT_EQ(GetScreenFadeState().elapsed, 1.25f);
    ScreenFadeStart(-1, 1, 1.25f);
    ScreenFadeAdvance(1);
    ScreenFadeStop();
    // After the stop, a further 0.1 s leaves elapsed at 1.0 and pass 1 draws nothing.
    ScreenFadeAdvance(0.1f);
    EXPECT_FLOAT_EQ(GetScreenFadeState().elapsed, 1.0f) << "a stopped fade stands still";
    EXPECT_TRUE(DrawnAlphas(1).empty());
}

}  // namespace
