// A frame with the glow and flares on a headless driver loaded as a
// plug-in: the calls that reach the driver are the same when the supervisor
// draws directly and when it records through its proxies for the replay.
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effecttest.h"
#include "flaresource.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/proxytest.h"
#include "nq/supervisor/superrender.h"

namespace {

using effecttest::ProgramFiles;
using effecttest::ProgramText;
using effecttest::ShaderListHooks;
using svtest::DriverSandbox;
using svtest::FlareSource;
using svtest::HeadlessCopy;

class GlowFrameTest : public testing::Test {
protected:
    GlowFrameTest()
    {
        GlowConsoleVariable() = 1;
        hooks.list = {{"shaders/glow.cg", "GlowVPClassFactory", "GlowFPClassFactory"}};
        const std::string vertex = "ModelViewProj_matrix\nT0_Offset\nT1_Offset\nT2_Offset\nT3_Offset\n";
        const std::string fragment = "T0\nW0\nW1\nW2\nW3\no0\no1\no2\no3\n";
        files.Add("shaders/glow.cg.hl", ProgramText(vertex, fragment));
        files.Add("shaders/glow.cg.0lights.hl", ProgramText(vertex, fragment));
    }

    // The driver's calls from the frame's first pass marker on, without the
    // queries a proxy answers itself (its program wrappers included).
    std::vector<std::string> DrawFrame(bool proxied)
    {
        DriverSandbox box;
        HeadlessCopy driver(box, "gl_glow.so", "GL_GLOW", 20);
        testing::internal::CaptureStdout();
        auto sv = std::make_unique<NQSupervisor>();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(sv->SetVideoMode(2, "Game"), 1);
        EXPECT_EQ(sv->LoadShaders(), 1);
        // Batches draw in material address order: two materials of one
        // array keep that order the same in both runs.
        static NQMaterial materials[2] = {};
        NQMaterial* a = &materials[0];
        NQMaterial* b = &materials[1];
        FlareSource background(a, 3, 50), effects(a, 300, 20), more(b, 5, 30);
        // Two lights in the driver's slots, posted on the game thread: the
        // glow switches them off and on, the background pass takes slot 1
        // out and back.
        NQLight sun, fill;
        background.AddPost(NQPOST_BACKGROUND);
        effects.AddPost(NQPOST_SCENE_EFFECT);
        more.AddPost(NQPOST_SCENE_EFFECT);
        auto frame = [&] {
            sun.AddPost(0);
            fill.AddPost(0);
            int32_t marker = 7;
            sv->m_renderer->Control(NQGL_CONTROL_VALUE, &marker);
            sv->SetFarClip(20000);  // as the client's frame does
            sv->AnimateObjects(0.016f);
            sv->PrepareMeshObjects(0.016f);
            sv->RenderFrame();
            sun.RemovePost(0);
            fill.RemovePost(0);
        };
        if (proxied) {
            sv->CreateProxies();
            EXPECT_NE(sv->m_mainproxy, nullptr);
            proxytest::PlayOnGameThread(sv.get(), frame);
        } else {
            sv->PrepareRendering();
            frame();
            sv->m_renderer->EndFrame();
        }
        EXPECT_NE(sv->m_glowMaterial, nullptr);
        background.RemovePost(NQPOST_BACKGROUND);
        effects.RemovePost(NQPOST_SCENE_EFFECT);
        more.RemovePost(NQPOST_SCENE_EFFECT);
        std::vector<std::string> trace = driver.Trace();
        sv.reset();

        std::vector<std::string> out;
        bool started = false;
        for (const std::string& line : trace) {
            started = started || line == "Control 0";
            std::string op = proxytest::Operation(line);
            if (started && op.rfind("Get", 0) != 0 && op != "Control" && op.rfind("Build", 0) != 0 &&
                op != "IsParameterValid" && op != "Finish" && op != "PumpEvents" && op != "ProcessEvents" &&
                op != "ServiceCommands")
                out.push_back(line);
        }
        return out;
    }

    ShaderListHooks hooks;
    ProgramFiles files;
};

TEST_F(GlowFrameTest, DirectAndProxiedFramesWithGlowAndFlaresGiveTheSameTrace)
{
    std::vector<std::string> direct = DrawFrame(false);
    std::vector<std::string> proxied = DrawFrame(true);
    EXPECT_EQ(direct, proxied);

    auto count = [&](const std::string& prefix) {
        int n = 0;
        for (const std::string& line : direct)
            n += line.rfind(prefix, 0) == 0;
        return n;
    };
    // The glow: five blur passes and the composite.
    EXPECT_EQ(count("DrawPrimitive 0x5 4 "), 5);
    EXPECT_EQ(count("DrawPrimitive 0x8005 4 "), 1);
    // Flares, in the glow pass and in the scene: the full batch of 256 while
    // queueing, then the rest of each material; the background's one by one.
    EXPECT_EQ(count("DrawPrimitive 0x1 256 "), 2);
    EXPECT_EQ(count("DrawPrimitive 0x1 44 "), 2);
    EXPECT_EQ(count("DrawPrimitive 0x1 5 "), 2);
    EXPECT_EQ(count("DrawPrimitive 0x1 1 "), 6);
}

} // namespace
