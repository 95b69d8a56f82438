// The OpenGL render driver drawing off screen on EGL: its record and
// capability answers, clears and presenting, the 2D kinds against the
// headless driver's pictures, a textured, lit and fogged mesh where the
// engine's projection puts it, buffers drawn without a program or without
// buffers, fog by its modes, the composite quad in fractions of the target,
// and GLSL programs with their parameters and their failure.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../nqglheadless/headlessfixture.h"
#include "nq/kernel/sysfuncs.h"
#include "nq/supervisor/nqobject.h"
#include "nq/utils/matrix4.h"
#include "openglfixture.h"
#include "testlog.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

uint8_t Channel(uint32_t pixel, int shift) { return uint8_t(pixel >> shift); }

TEST(OpenGLRecord, IsAVideoDriverRankedBelowTheHeadlessDriver)
{
    NQDriverInfo* gl = PluginRecord(OpenGLPluginPath());
    NQDriverInfo* headless = PluginRecord(HeadlessPluginPath());
    ASSERT_NE(gl, nullptr);
    ASSERT_NE(headless, nullptr);
    EXPECT_STREQ(gl->name, "OpenGL");
    EXPECT_EQ(gl->type, NQ_DRIVER_VIDEO);
    EXPECT_EQ(gl->versionMajor, NQ_VIDEO_DRIVER_VERSION);
    EXPECT_LT(gl->priority, headless->priority);
}

// A client opens every plug-in of its drivers directory to read their
// records; only the driver object the client chooses loads SDL (and the
// libraries SDL pulls in). Checked in a process of its own, since any
// driver object made earlier in this one has loaded SDL for good.
TEST(OpenGLRecord, OpeningThePluginLoadsNoWindowLibraryMakingADriverDoes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto sdlLoaded = [] { return dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD) != nullptr; };
    auto openThenInstantiate = [&] {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (sdlLoaded())
            _exit(1);
        NQDriverInfo* record = PluginRecord(OpenGLPluginPath());
        if (!record)
            _exit(2);
        if (sdlLoaded())
            _exit(3);
        auto* gl = static_cast<NQGL*>(record->instantiate(nullptr));
        if (!gl || !sdlLoaded())
            _exit(4);
        record->destroy(gl);
        _exit(0);
    };
    // 1: SDL was there before the plug-in; 3: opening the plug-in loaded
    // it; 4: making a driver did not.
    EXPECT_EXIT(openThenInstantiate(), ::testing::ExitedWithCode(0), "");
}

// The modes: the headless driver's, then a window of the display's size
// when no listed window has it, then the display's size full screen. Asked
// for the display's size, the engine's mode search then finds a window
// that fits the screen.
TEST(OpenGLModes, AWindowOfTheDisplaysSizeIsListedBeforeTheFullScreenMode)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    struct Case {
        const char* display;
        std::vector<std::string> tail;  // the last modes, "WxH" and " full" for full screen
    } cases[] = {
        {nullptr, {"1920x1080", "1024x768 full"}},
        {"1280x720", {"1920x1080", "1280x720", "1280x720 full"}},
        {"1024x768", {"1920x1080", "1024x768 full"}},
        {"320x240", {"1920x1080", "320x240", "320x240 full"}},
    };
    NQDriverInfo* record = PluginRecord(OpenGLPluginPath());
    ASSERT_NE(record, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display ? c.display : "no display size");
        if (c.display)
            setenv("NQ_DISPLAY_SIZE", c.display, 1);
        else
            unsetenv("NQ_DISPLAY_SIZE");
        auto* gl = static_cast<NQGL*>(record->instantiate(nullptr));
        unsetenv("NQ_DISPLAY_SIZE");
        ASSERT_NE(gl, nullptr);
        const NQGLDescription* info = gl->GetDriverInfo();
        ASSERT_NE(info, nullptr);
        std::vector<std::string> modes;
        for (int i = 0; i < info->modeCount; ++i) {
            const NQGLVideoMode& m = info->modes[i];
            modes.push_back(std::to_string(m.width) + "x" + std::to_string(m.height) + (m.extra[0] & 1 ? " full" : ""));
        }
        record->destroy(gl);
        ASSERT_GE(modes.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(modes.end() - long(c.tail.size()), modes.end()), c.tail);
    }
}

TEST_F(OpenGLDriverTest, AnswersItsCapabilitiesHonestly)
{
    EXPECT_STREQ(gl->GetDriverInfo()->name, "OpenGL");
    EXPECT_EQ(gl->GetState(NQGL_STATE_SHADERS), 1);
    EXPECT_EQ(gl->GetState(NQGL_STATE_MAX_SHADER_LIGHTS), 8);
    EXPECT_EQ(gl->GetState(NQGL_STATE_SHADOW_SUPPORT), 1);
    for (int flipped : {NQGL_STATE_FLIP_TARGET_PROJECTION, NQGL_STATE_FLIP_PROJECTION, NQGL_STATE_MIRROR_VIEW})
        EXPECT_EQ(gl->GetState(flipped), 0) << flipped;
    ASSERT_NE(gl->GetString("GL_RENDERER"), nullptr);
    ASSERT_NE(gl->GetString("GL_VERSION"), nullptr);
    EXPECT_EQ(gl->GetString("GL_IMG_texture_compression_pvrtc"), nullptr);
    EXPECT_STREQ(gl->GetProgramSuffix("generic.cg", 0), ".glsl");
}

TEST_F(OpenGLDriverTest, LockFrameBufferReadsThePresentedFrameTopRowFirst)
{
    gl->SetClearColour(1, 0, 0, 1);
    gl->Clear(7);
    gl->EndFrame();
    gl->SetClearColour(0, 1, 0, 1);
    gl->Clear(1);
    EXPECT_EQ(Pixel(0, 0), 0xFFFF0000u) << "not presented before EndFrame";
    gl->SetScissor(0, 0, 0.5f, 0.25f);
    gl->SetState(NQGL_STATE_SCISSOR, 1);
    gl->SetClearColour(0, 0, 1, 1);
    gl->Clear(1);
    gl->SetState(NQGL_STATE_SCISSOR, 0);
    gl->EndFrame();
    EXPECT_EQ(Pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(Pixel(kWidth / 2 - 1, kHeight / 4 - 1), 0xFF0000FFu);
    EXPECT_EQ(Pixel(kWidth / 2, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(0, kHeight / 4), 0xFF00FF00u);
    EXPECT_EQ(Pixel(kWidth - 1, kHeight - 1), 0xFF00FF00u);
}

// The 2D kinds drawn by both drivers give the same picture within the
// picture tests' tolerance.
class OpenGLScreenKinds : public OpenGLDriverTest {
protected:
    void SetUp() override
    {
        OpenGLDriverTest::SetUp();
        if (IsSkipped())
            return;
        headlessRecord = PluginRecord(HeadlessPluginPath());
        ASSERT_NE(headlessRecord, nullptr);
        headless = static_cast<NQGL*>(headlessRecord->instantiate(nullptr));
    }
    void TearDown() override
    {
        if (headless)
            headlessRecord->destroy(headless);
        OpenGLDriverTest::TearDown();
    }

    // Draws the scene on a driver and reads the top-left 64 x 64 pixels.
    template <class Scene>
    static std::vector<uint8_t> Draw(NQGL* driver, Scene scene)
    {
        driver->SetClearColour(0.1f, 0.1f, 0.15f, 1);
        driver->Clear(7);
        driver->BeginScene();
        scene(driver);
        driver->EndScene();
        driver->EndFrame();
        int pitch = 0;
        const auto* frame = static_cast<const uint8_t*>(driver->LockFrameBuffer(&pitch));
        std::vector<uint8_t> out;
        for (int y = 0; frame && y < 64; ++y)
            out.insert(out.end(), frame + y * pitch, frame + y * pitch + 64 * 4);
        return out;
    }

    NQDriverInfo* headlessRecord = nullptr;
    NQGL* headless = nullptr;
};

TEST_F(OpenGLScreenKinds, DrawTheHeadlessPictures)
{
    uint32_t checker[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF};
    const float quad[] = {4, 4, 0, 40, 4, 0, 40, 30, 0, 4, 30, 0};
    const float strip[] = {10, 34, 0, 60, 34, 0, 10, 60, 0, 60, 60, 0};
    const float colours[] = {0, 1, 0, 0.6f, 0, 1, 0, 0.6f, 0, 1, 0, 0.6f, 0, 1, 0, 0.6f};
    const float texcoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
    const float triangles[] = {44, 2, 0, 62, 2, 0, 53, 20, 0, 1000, 1000, 0};
    const uint16_t indices[] = {0, 1, 2, 0, 1, 3, 0, 1, 9};
    const float line[] = {2, 62, 0, 62, 62, 0};
    const float points[] = {8, 8, 0, 30, 20, 0, 50.5f, 44.5f, 0};
    struct Case {
        const char* name;
        uint32_t kind;
        int count;
        const float* positions;
        const float* colours;
        const float* texcoords;
        int indexCount;
        const uint16_t* indices;
        bool textured;
        float pointSize;  // points keep it where the others keep texture coordinates
    } cases[] = {
        {"half-transparent fan", 16388, 4, quad, colours, nullptr, 0, nullptr, false, 0},
        {"textured strip", 16389, 4, strip, nullptr, texcoords, 0, nullptr, true, 0},
        {"indexed triangles, bad ones left out", 16390, 4, triangles, nullptr, nullptr, 9, indices, false, 0},
        {"line", 16387, 2, line, nullptr, nullptr, 0, nullptr, false, 0},
        {"textured points", 16385, 3, points, nullptr, nullptr, 0, nullptr, true, 6},
        {"coloured points", 16385, 3, points, colours, nullptr, 0, nullptr, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = [&c, &checker](NQGL* driver) {
            GImage image = TestImage(2, 2, checker);
            NQGLTexture* texture = driver->CreateTexture(&image, 0);
            TestTextureSlot slot = {texture};
            TestMaterial material;
            material.values[0] = 1, material.values[1] = 0.8f, material.values[2] = 0.2f, material.values[3] = 1;
            if (c.textured)
                material.slots[0] = &slot;
            driver->SetMaterial(material.AsMaterial());
            TestPrimitive p;
            p.kind = c.kind;
            p.vertexCount = c.count;
            p.positions = c.positions;
            p.colours = c.colours;
            p.texcoords = c.texcoords;
            p.indexCount = c.indexCount;
            p.indices = c.indices;
            if (c.pointSize > 0)
                std::memcpy(&p.texcoords, &c.pointSize, sizeof c.pointSize);
            driver->DrawPrimitive(p.AsPrimitive(), 0);
            driver->SetMaterial(nullptr);
            driver->DeleteTexture(texture);
        };
        std::vector<uint8_t> expected = Draw(headless, scene);
        std::vector<uint8_t> drawn = Draw(gl, scene);
        ASSERT_EQ(drawn.size(), expected.size());
        int differing = 0, worst = 0;
        for (size_t i = 0; i < drawn.size(); i += 4) {
            int most = 0;
            for (int k = 0; k < 3; ++k)
                most = std::max(most, std::abs(int(drawn[i + k]) - int(expected[i + k])));
            differing += most > 0;
            worst = std::max(worst, most);
        }
        EXPECT_LE(worst, 24);
        EXPECT_LE(differing, 64 * 64 / 100);
        // Every case lights some pixels: a kind drawn as nothing would match
        // an empty headless picture too.
        const uint8_t background[3] = {0x26, 0x1A, 0x1A};  // the clear colour, blue first
        int lit = 0;
        for (size_t i = 0; i < drawn.size(); i += 4)
            lit += std::abs(int(drawn[i]) - background[0]) + std::abs(int(drawn[i + 1]) - background[1]) > 8;
        EXPECT_GT(lit, 10);
    }
}

// A square of side 2 at distance 10 straight ahead, facing the camera,
// textured with one colour and drawn as indexed triangles wound clockwise on
// the screen (the engine's front faces).
struct SquareMesh {
    float positions[12] = {-1, -1, 10, 1, -1, 10, 1, 1, 10, -1, 1, 10};
    float texcoords[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    float normals[12] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    uint16_t indices[6] = {0, 2, 1, 0, 3, 2};

    TestPrimitive Primitive()
    {
        TestPrimitive p;
        p.kind = 6;
        p.vertexCount = 4;
        p.positions = positions;
        p.texcoords = texcoords;
        p.normals = normals;
        p.indexCount = 6;
        p.indices = indices;
        return p;
    }
};

class OpenGLScene : public OpenGLDriverTest {
protected:
    void SetUp() override
    {
        OpenGLDriverTest::SetUp();
        if (IsSkipped())
            return;
        GImage image = TestImage(1, 1, &texel);
        texture = gl->CreateTexture(&image, 0);
        slot = {texture};
        material.slots[0] = &slot;
        gl->SetFieldOfView(60);
        gl->SetNearClip(1);
        gl->SetFarClip(100);
        const GVector eye = {0, 0, 0}, ahead = {0, 0, 1}, up = {0, 1, 0};
        gl->SetCamera(0, &eye, &ahead, &up);
        gl->SetAmbient(0.2f, 0.2f, 0.2f);
        light.m_position = {0, 0, -1};  // towards the camera
        light.m_colour[0] = light.m_colour[1] = light.m_colour[2] = 0.8f;
    }
    void TearDown() override
    {
        if (gl && texture)
            gl->DeleteTexture(texture);
        OpenGLDriverTest::TearDown();
    }

    // Where the engine's own matrices put a world point, in pixels.
    void Project(const GVector& point, float* x, float* y)
    {
        Matrix4 projection, view, world, viewProjection, all;
        gl->GetProjectionMatrix(0, &projection);
        gl->GetViewMatrix(0, &view);
        gl->GetMatrix(&world);
        Matrix4Multiply(projection, view, &viewProjection);
        Matrix4Multiply(viewProjection, world, &all);
        GVector ndc;
        Matrix4ProjectPoint(all, point, &ndc);
        *x = (ndc.x + 1) * 0.5f * kWidth;
        *y = (1 - ndc.y) * 0.5f * kHeight;
    }

    void DrawFrame(bool withBuffers = false)
    {
        gl->SetClearColour(0, 0, 0, 1);
        gl->Clear(7);
        gl->BeginScene();
        gl->SetMaterial(material.AsMaterial());
        TestPrimitive p = mesh.Primitive();
        if (withBuffers)
            DrawWithBuffers(&p);
        else
            gl->DrawPrimitive(p.AsPrimitive(), 0);
        gl->EndScene();
        gl->EndFrame();
    }

    // The layout of position, normal and texture coordinates (32 bytes).
    void DrawWithBuffers(TestPrimitive* p)
    {
        NQGLVB* vb = gl->CreateVertexBuffer(4, 32, 0x112, 0);
        NQGLIB* ib = gl->CreateIndexBuffer(12, 2, 0);
        void* data = nullptr;
        ASSERT_EQ(vb->BeginUpdate(0, 0, &data, 0), 1);
        for (int i = 0; i < 4; ++i) {
            float* v = static_cast<float*>(data) + i * 8;
            std::copy(mesh.positions + 3 * i, mesh.positions + 3 * i + 3, v);
            std::copy(mesh.normals + 3 * i, mesh.normals + 3 * i + 3, v + 3);
            std::copy(mesh.texcoords + 2 * i, mesh.texcoords + 2 * i + 2, v + 6);
        }
        vb->EndUpdate();
        ASSERT_EQ(ib->BeginUpdate(0, 0, &data, 0), 1);
        std::copy(mesh.indices, mesh.indices + 6, static_cast<uint16_t*>(data));
        ib->EndUpdate();
        gl->DrawBuffers(vb, ib, p->AsPrimitive(), 1);
        gl->DeleteVertexBuffer(vb);
        gl->DeleteIndexBuffer(ib);
    }

    uint32_t texel = 0xFF40C080;  // red 0x40, green 0xC0, blue 0x80
    NQGLTexture* texture = nullptr;
    TestTextureSlot slot = {};
    TestMaterial material;
    SquareMesh mesh;
    NQLight light;
};

TEST_F(OpenGLScene, MeshPixelsLieWhereTheEngineProjectionPutsThem)
{
    DrawFrame();
    float left, top, right, bottom;
    Project({-1, 1, 10}, &left, &top);
    Project({1, -1, 10}, &right, &bottom);
    ASSERT_LT(left + 8, right);
    ASSERT_LT(top + 8, bottom);
    int cx = int((left + right) / 2), cy = int((top + bottom) / 2);
    uint32_t inside = Pixel(cx, cy);
    EXPECT_NE(inside & 0xFFFFFF, 0u);
    for (auto [x, y] : {std::pair{left + 2, top + 2}, {right - 3, top + 2}, {left + 2, bottom - 3}, {right - 3, bottom - 3}})
        EXPECT_EQ(Pixel(int(x), int(y)), inside) << x << "," << y;
    for (auto [x, y] : {std::pair{left - 3, float(cy)}, {right + 2, float(cy)}, {float(cx), top - 3}, {float(cx), bottom + 2}})
        EXPECT_EQ(Pixel(int(x), int(y)) & 0xFFFFFF, 0u) << x << "," << y;

    // Moved one unit right by the world matrix, the square follows.
    const GVector right1 = {1, 0, 0};
    gl->Translate(&right1);
    float movedLeft, movedTop;
    Project({-1, 1, 10}, &movedLeft, &movedTop);
    DrawFrame();
    EXPECT_EQ(Pixel(int(movedLeft) + 2, int(movedTop) + 2), inside);
    EXPECT_EQ(Pixel(int(left) + 2, cy) & 0xFFFFFF, 0u);
}

TEST_F(OpenGLScene, LightAndFogChangeTheTexturedColour)
{
    auto centre = [this]() { return Pixel(kWidth / 2, kHeight / 2); };
    DrawFrame();
    uint32_t ambientOnly = centre();
    // Ambient 0.2 times the texel times the white material.
    EXPECT_NEAR(Channel(ambientOnly, 16), 0x40 * 0.2, 2);
    EXPECT_NEAR(Channel(ambientOnly, 8), 0xC0 * 0.2, 2);

    int slotIndex = gl->AddLight(&light);
    ASSERT_GE(slotIndex, 0);
    DrawFrame();
    uint32_t lit = centre();
    EXPECT_NEAR(Channel(lit, 8), 0xC0 * 1.0, 2);
    EXPECT_NEAR(Channel(lit, 0), 0x80 * 1.0, 2);

    const float fogColour[4] = {1, 0, 0, 1};
    gl->SetFogColour(fogColour);
    gl->SetFogMode(3);
    gl->SetFogStart(0);
    gl->SetFogEnd(20);
    gl->SetFogEnable(1);
    DrawFrame();
    uint32_t fogged = centre();  // halfway: half the fog colour
    EXPECT_NEAR(Channel(fogged, 16), (0x40 + 0xFF) / 2.0, 3);
    EXPECT_NEAR(Channel(fogged, 8), 0xC0 / 2.0, 3);
    gl->SetFogEnable(0);
    gl->RemoveLight(slotIndex);
}

TEST_F(OpenGLScene, BuffersWithoutAProgramDrawLikeThePrimitive)
{
    gl->AddLight(&light);
    DrawFrame();
    uint32_t primitive = Pixel(kWidth / 2, kHeight / 2);
    DrawFrame(true);
    EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2), primitive);
    EXPECT_EQ(gl->GetDrawCallCount(), 1u);
}

// Faces wound counter-clockwise on the screen are the backs of the engine's
// meshes: dropped, whether drawn from arrays or from buffers.
TEST_F(OpenGLScene, BackFacesAreDropped)
{
    gl->AddLight(&light);
    const struct {
        const char* name;
        uint16_t indices[6];
        bool shown;
    } cases[] = {
        {"clockwise", {0, 2, 1, 0, 3, 2}, true},
        {"counter-clockwise", {0, 1, 2, 0, 2, 3}, false},
        {"one of each", {0, 2, 1, 0, 2, 3}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::copy(c.indices, c.indices + 6, mesh.indices);
        for (bool withBuffers : {false, true}) {
            DrawFrame(withBuffers);
            // A point inside the triangle (0, 2, 1), right of the diagonal.
            EXPECT_EQ((Pixel(kWidth / 2 + 20, kHeight / 2 + 10) & 0xFFFFFF) != 0, c.shown) << withBuffers;
        }
    }
}

// The backdrop's faces come as DrawBuffers without buffers: the primitive's
// own arrays are drawn.
TEST_F(OpenGLScene, BuffersOfNeitherKindDrawThePrimitivesOwnArrays)
{
    gl->AddLight(&light);
    DrawFrame();
    uint32_t primitive = Pixel(kWidth / 2, kHeight / 2);
    ASSERT_NE(primitive & 0xFFFFFF, 0u);
    gl->SetClearColour(0, 0, 0, 1);
    gl->Clear(7);
    gl->BeginScene();
    gl->SetMaterial(material.AsMaterial());
    TestPrimitive p = mesh.Primitive();
    gl->DrawBuffers(nullptr, nullptr, p.AsPrimitive(), 1);
    gl->EndScene();
    gl->EndFrame();
    EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2), primitive);
    EXPECT_EQ(gl->GetDrawCallCount(), 1u);
}

// The engine's fog (mode 1) runs from its start to its end, as any mode but
// 2, which thins by the density. The square lies 10 units away.
TEST_F(OpenGLScene, FogModesByStartAndEndOrByDensity)
{
    gl->AddLight(&light);
    const float fogColour[4] = {1, 0, 0, 1};
    gl->SetFogColour(fogColour);
    gl->SetFogStart(0);
    gl->SetFogEnd(20);
    const struct {
        int mode;
        float density;
        double kept;  // the share of the square's own colour
    } cases[] = {{1, 1, 0.5}, {0, 1, 0.5}, {3, 1, 0.5}, {2, 0.1f, std::exp(-1.0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        gl->SetFogMode(c.mode);
        gl->SetFogDensity(c.density);
        gl->SetFogEnable(1);
        DrawFrame();
        uint32_t fogged = Pixel(kWidth / 2, kHeight / 2);
        EXPECT_NEAR(Channel(fogged, 16), 0x40 * c.kept + 0xFF * (1 - c.kept), 3);
        EXPECT_NEAR(Channel(fogged, 8), 0xC0 * c.kept, 3);
    }
    gl->SetFogEnable(0);
}

// A 3D kind with bit 0x8000 (the glow's composite quad) lies in fractions
// of the target from its top-left corner, whatever the camera, unlit and
// without fog.
TEST_F(OpenGLScene, CompositeQuadCoversItsFractionsOfTheTarget)
{
    const float corners[] = {1, 0.5f, 0, 0.5f, 0.5f, 0, 1, 0, 0, 0.5f, 0, 0};  // the top-right quarter
    const float texcoords[] = {1, 1, 0, 1, 1, 0, 0, 0};
    const float fogColour[4] = {1, 0, 0, 1};
    gl->SetFogColour(fogColour);
    gl->SetFogMode(1);
    gl->SetFogStart(0);
    gl->SetFogEnd(0.001f);
    gl->SetFogEnable(1);
    gl->SetClearColour(0, 0, 0, 1);
    gl->Clear(7);
    gl->BeginScene();
    material.flags = 0xC;  // no depth test, no depth writes
    gl->SetMaterial(material.AsMaterial());
    TestPrimitive p;
    p.kind = 5 | 0x8000;
    p.vertexCount = 4;
    p.positions = corners;
    p.texcoords = texcoords;
    gl->DrawPrimitive(p.AsPrimitive(), 1);
    gl->EndScene();
    gl->EndFrame();
    gl->SetFogEnable(0);
    EXPECT_EQ(Pixel(kWidth * 3 / 4, kHeight / 4), 0xFF40C080u) << "the texel, neither lit nor fogged";
    EXPECT_EQ(Pixel(kWidth - 2, 1), 0xFF40C080u);
    for (auto [x, y] : {std::pair{kWidth / 4, kHeight / 4}, {kWidth * 3 / 4, kHeight * 3 / 4}, {kWidth / 2 - 3, 2}})
        EXPECT_EQ(Pixel(x, y) & 0xFFFFFF, 0u) << x << "," << y;
}

// A GLSL program in the project's conventions: one colour parameter, and a
// fog-only array that the variant without fog lacks.
const char kColourProgram[] = R"(
#ifdef VERTEX
in vec3 nq_Position;
uniform mat4 Proj_matrix;
uniform mat4 View_matrix;
void main() { gl_Position = Proj_matrix * View_matrix * vec4(nq_Position, 1.0); }
#endif
#ifdef FRAGMENT
uniform vec4 Colour;
#ifdef FOG
uniform vec4 FogTint[2];
#endif
out vec4 nq_FragColor;
void main()
{
    nq_FragColor = Colour;
#ifdef FOG
    nq_FragColor += FogTint[1];
#endif
}
#endif
)";

TEST_F(OpenGLScene, AProgramDrawsWithTheParametersItWasGiven)
{
    size_t length = sizeof kColourProgram - 1;
    NQGLEffect* vertex = gl->CreateVertexProgram(kColourProgram, uint32_t(length), 0x112);
    NQGLEffect* fragment = gl->CreateFragmentProgram(kColourProgram, uint32_t(length));
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(fragment, nullptr);
    NQGLEffect* linked = gl->LinkProgram(vertex, fragment);
    ASSERT_NE(linked, nullptr);

    NQGLParamHandle colour, tint, view, projection, missing, wrongSize;
    EXPECT_EQ(linked->GetParameterHandle("Colour", &colour), 1);
    EXPECT_EQ(linked->GetParameterHandle("FogTint[2]", &tint), 1);
    EXPECT_EQ(linked->GetParameterHandle("View_matrix", &view), 1);
    EXPECT_EQ(linked->GetParameterHandle("Proj_matrix", &projection), 1);
    EXPECT_EQ(linked->GetParameterHandle("Absent", &missing), 0);
    EXPECT_EQ(linked->GetParameterHandle("FogTint[4]", &wrongSize), 0);
    EXPECT_EQ(missing.location[0], -1);
    EXPECT_EQ(linked->IsParameterValid(&colour, gl), 1);
    EXPECT_EQ(linked->IsParameterValid(&tint, gl), 0) << "only in the fog variant";
    NQGLParamHandle stageTint;
    EXPECT_EQ(fragment->GetParameterHandle("FogTint[2]", &stageTint), 1);
    EXPECT_EQ(stageTint.location[0], -1);
    EXPECT_GE(stageTint.location[1], 0);

    Matrix4 m;
    gl->GetViewMatrix(0, &m);
    linked->SetMatrix(&view, &m, nullptr, 0);
    gl->GetProjectionMatrix(0, &m);
    linked->SetMatrix(&projection, &m, nullptr, 0);
    const float blue[4] = {0, 0, 1, 1}, red[4] = {1, 0, 0, 0};
    linked->SetVector4(&colour, blue, nullptr, 0);
    linked->SetVector4(&tint, red, nullptr, 1);
    gl->SetProgram(linked);
    DrawFrame(true);
    EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2), 0xFF0000FFu);
    gl->SetFogEnable(1);
    EXPECT_EQ(linked->IsParameterValid(&tint, gl), 1);
    DrawFrame(true);
    EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2), 0xFFFF00FFu) << "the fog variant adds its tint";
    gl->SetFogEnable(0);

    // A primitive drawn from its own arrays takes the program too (the
    // glow's blur passes).
    DrawFrame();
    EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2), 0xFF0000FFu);

    // The two stages drawn as a pair link on first use.
    gl->SetProgram(nullptr);
    fragment->SetVector4(&colour, red, nullptr, 0);
    gl->SetVertexProgram(vertex);
    gl->SetFragmentProgram(fragment);
    DrawFrame(true);
    EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, 0u) << "the pair's matrices are its own, still unset";
    gl->DeleteProgram(linked, 2);
    gl->DeleteProgram(fragment, 1);
    gl->DeleteProgram(vertex, 0);
}

TEST_F(OpenGLScene, AProgramThatFailsIsLoggedByNameAndDrawingFallsBack)
{
    RecordingLog log;
    ScopedGameLog scoped(&log);
    record->setSysFuncs(FillSysFuncs());
    EXPECT_STREQ(gl->GetProgramSuffix("broken.cg", 0), ".glsl");
    const char broken[] = "#ifdef VERTEX\nvoid main() { gl_Position = undefined_thing; }\n#endif\n";
    EXPECT_EQ(gl->CreateVertexProgram(broken, sizeof broken - 1, 0x112), nullptr);
    EXPECT_TRUE(log.Contains("program 'broken.cg' (vertex) does not compile, drawn without it")) << log.Joined();
    // Without a program the mesh is drawn by the driver's own program.
    gl->AddLight(&light);
    gl->SetProgram(nullptr);
    DrawFrame(true);
    EXPECT_NE(Pixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, 0u);
    record->setSysFuncs(nullptr);
}

// The project's own GLSL programs compile in both variants and link.
TEST_F(OpenGLDriverTest, EverySampleProgramCompilesAndLinks)
{
    RecordingLog log;
    ScopedGameLog scoped(&log);
    record->setSysFuncs(FillSysFuncs());
    namespace fs = std::filesystem;
    int programs = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(NQ_SOURCE_DIR) / "data/sample/shaders")) {
        if (entry.path().extension() != ".glsl")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string source = text.str();
        std::string name = entry.path().stem().string();
        EXPECT_STREQ(gl->GetProgramSuffix(name.c_str(), 0), ".glsl");
        NQGLEffect* vertex = gl->CreateVertexProgram(source.data(), uint32_t(source.size()), 0x112);
        NQGLEffect* fragment = gl->CreateFragmentProgram(source.data(), uint32_t(source.size()));
        NQGLEffect* linked = vertex && fragment ? gl->LinkProgram(vertex, fragment) : nullptr;
        EXPECT_NE(linked, nullptr) << log.Joined();
        for (NQGLEffect* program : {linked, fragment, vertex})
            if (program)
                gl->DeleteProgram(program, 0);
        ++programs;
    }
    EXPECT_GE(programs, 5);
    record->setSysFuncs(nullptr);
}

}  // namespace
