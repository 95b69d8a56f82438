// Textures of the OpenGL driver as a program samples them: cube maps face
// by face, DXT files and palette images in their own colours, broken files
// refused safely, render targets that keep depth values at full precision
// and that start cleared when they are first used.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../nqglheadless/headlessfixture.h"
#include "openglfixture.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// Look.w picks what the quad shows: 0 the cube map along Look.xyz, 1 the
// flat texture at Look.xy, 2 the constant Look.x, 3 the flat texture's red
// at Look.xy as 255 steps in red and the fraction of a step in green.
const char kSamplingProgram[] = R"(
#ifdef VERTEX
in vec3 nq_Position;
void main() { gl_Position = vec4(nq_Position, 1.0); }
#endif
#ifdef FRAGMENT
uniform samplerCube Cube;
uniform sampler2D Flat;
uniform vec4 Look;
out vec4 nq_FragColor;
void main()
{
    if (Look.w == 0.0) {
        nq_FragColor = texture(Cube, Look.xyz);
    } else if (Look.w == 1.0) {
        nq_FragColor = texture(Flat, Look.xy);
    } else if (Look.w == 2.0) {
        nq_FragColor = vec4(Look.x);
    } else {
        float v = texture(Flat, Look.xy).r * 255.0;
        nq_FragColor = vec4(floor(v) / 255.0, fract(v), 0.0, 1.0);
    }
}
#endif
)";

class OpenGLTextures : public OpenGLDriverTest {
protected:
    void SetUp() override
    {
        OpenGLDriverTest::SetUp();
        if (IsSkipped())
            return;
        uint32_t length = uint32_t(sizeof kSamplingProgram - 1);
        vertex = gl->CreateVertexProgram(kSamplingProgram, length, 0x42);
        fragment = gl->CreateFragmentProgram(kSamplingProgram, length);
        ASSERT_TRUE(vertex && fragment);
        program = gl->LinkProgram(vertex, fragment);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->GetParameterHandle("Cube", &cube), 1);
        ASSERT_EQ(program->GetParameterHandle("Flat", &flat), 1);
        ASSERT_EQ(program->GetParameterHandle("Look", &look), 1);
        quad = gl->CreateVertexBuffer(4, 16, 0x42, 0);
        void* data = nullptr;
        ASSERT_EQ(quad->BeginUpdate(0, 0, &data, 0), 1);
        // A strip wound clockwise on the screen: the engine's front faces.
        const float corners[4][2] = {{1, -1}, {-1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i) {
            float v[4] = {corners[i][0], corners[i][1], 0.5f, 0};
            std::memcpy(static_cast<uint8_t*>(data) + 16 * i, v, 16);
        }
        quad->EndUpdate();
        GImage image = TestImage(1, 1, &white);
        plain = gl->CreateTexture(&image, 0);
    }
    void TearDown() override
    {
        if (gl && quad) {
            gl->DeleteVertexBuffer(quad);
            gl->DeleteTexture(plain);
            gl->SetProgram(nullptr);
            for (NQGLEffect* p : {program, fragment, vertex})
                gl->DeleteProgram(p, 0);
        }
        OpenGLDriverTest::TearDown();
    }

    // Fills the current target with what Look picks, textures bound.
    void DrawQuad(NQGLTexture* cubeTexture, NQGLTexture* flatTexture, const float lookAt[4])
    {
        program->SetTexture(&cube, cubeTexture, 0, nullptr);
        program->SetTexture(&flat, flatTexture ? flatTexture : plain, 1, nullptr);
        program->SetVector4(&look, lookAt, nullptr, 0);
        gl->SetProgram(program);
        gl->SetClearColour(0, 0, 0, 1);
        gl->Clear(7);
        TestPrimitive p;
        p.kind = 5;
        p.vertexCount = 4;
        gl->DrawBuffers(quad, nullptr, p.AsPrimitive(), 1);
    }

    uint32_t Shown(NQGLTexture* cubeTexture, NQGLTexture* flatTexture, const float lookAt[4])
    {
        DrawQuad(cubeTexture, flatTexture, lookAt);
        gl->EndFrame();
        return Pixel(kWidth / 2, kHeight / 2);
    }

    uint32_t white = 0xFFFFFFFF;
    NQGLEffect* vertex = nullptr;
    NQGLEffect* fragment = nullptr;
    NQGLEffect* program = nullptr;
    NQGLParamHandle cube{}, flat{}, look{};
    NQGLVB* quad = nullptr;
    NQGLTexture* plain = nullptr;
};

TEST_F(OpenGLTextures, ACubeMapShowsEachFaceAlongItsAxis)
{
    // Six faces of 2 x 2, +X -X +Y -Y +Z -Z, one colour each, as the engine
    // lays out the cube maps it makes.
    const uint32_t colours[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    std::vector<uint32_t> faces;
    for (uint32_t c : colours)
        faces.insert(faces.end(), 4, c);
    GImage image = TestImage(2, 2, faces.data());
    image.bpp = 24;
    image.format = GIMAGE_8888;
    NQGLTexture* texture = gl->CreateTexture(&image, 0xe8000014);
    ASSERT_NE(texture, nullptr);
    const float axes[6][4] = {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1, 0}};
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(Shown(texture, nullptr, axes[face]), colours[face]) << "face " << face;
    gl->DeleteTexture(texture);

    // A file texture named as a cube map holds one image: it is read as
    // that image alone, drawn flat.
    std::vector<uint32_t> oneFace(faces.begin(), faces.begin() + 4);
    image.ptr = oneFace.data();
    texture = gl->CreateTexture(&image, 0x105);
    const float at[4] = {0.5f, 0.5f, 0, 1};
    EXPECT_EQ(Shown(nullptr, texture, at), colours[0]);
    gl->DeleteTexture(texture);
}

// A DDS file of one DXT level: 4 x 4 pixels of block colour 0.
std::vector<uint8_t> DXTFile(const char* fourCC, int side, uint16_t colour, size_t keptBytes = ~size_t(0))
{
    std::vector<uint8_t> file(128, 0);
    auto put = [&file](size_t at, uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
    std::memcpy(file.data(), "DDS ", 4);
    put(4, 124), put(12, uint32_t(side)), put(16, uint32_t(side)), put(28, 1), put(76, 32), put(80, 4);
    std::memcpy(file.data() + 84, fourCC, 4);
    bool eightBytes = std::strcmp(fourCC, "DXT1") == 0;
    int blocks = ((side + 3) / 4) * ((side + 3) / 4);
    for (int b = 0; b < blocks; ++b) {
        if (!eightBytes)  // explicit or interpolated alpha, all opaque
            file.insert(file.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        if (std::strcmp(fourCC, "DXT5") == 0)
            std::fill(file.end() - 8, file.end(), uint8_t(0)), file[file.size() - 8] = 0xFF;
        // colour 0 above colour 1: four-colour block, every index 0
        file.insert(file.end(), {uint8_t(colour), uint8_t(colour >> 8), 0, 0, 0, 0, 0, 0});
    }
    file.resize(std::min(file.size(), keptBytes));
    return file;
}

GImage ContainerImage(std::vector<uint8_t>& file, int side)
{
    GImage image = TestImage(side, side, file.data());
    image.bpp = 24;
    image.format = GIMAGE_DDS;
    image.size = uint32_t(file.size());
    return image;
}

TEST_F(OpenGLTextures, DXTFilesShowTheirColoursAndBrokenOnesShowWhite)
{
    struct Case {
        const char* name;
        const char* fourCC;
        size_t kept;
        uint32_t shown;
    } cases[] = {
        {"DXT1 red", "DXT1", ~size_t(0), 0xFFFF0000},
        {"DXT3 red", "DXT3", ~size_t(0), 0xFFFF0000},
        {"DXT5 red", "DXT5", ~size_t(0), 0xFFFF0000},
        {"top level cut short", "DXT1", 128 + 8 * 4 - 1, 0xFFFFFFFF},
        {"header only", "DXT5", 100, 0xFFFFFFFF},
        {"unknown block format", "DXT9", ~size_t(0), 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = DXTFile(c.fourCC, 8, 0xF800, c.kept);
        GImage image = ContainerImage(file, 8);
        NQGLTexture* texture = gl->CreateTexture(&image, 0x101);
        ASSERT_NE(texture, nullptr);
        const float at[4] = {0.4f, 0.6f, 0, 1};
        EXPECT_EQ(Shown(nullptr, texture, at), c.shown);
        gl->DeleteTexture(texture);
    }
}

TEST_F(OpenGLTextures, ADXTCubeMapShowsEachFaceAlongItsAxis)
{
    // Six faces of one DXT1 block each, +X -X +Y -Y +Z -Z, in six colours.
    const uint16_t colours[6] = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF, 0xF81F};
    const uint32_t shown[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    std::vector<uint8_t> file = DXTFile("DXT1", 4, colours[0]);
    for (int face = 1; face < 6; ++face)
        file.insert(file.end(), {uint8_t(colours[face]), uint8_t(colours[face] >> 8), 0, 0, 0, 0, 0, 0});
    const uint32_t allFaces = 0xFE00;  // cube map, every face present
    std::memcpy(file.data() + 112, &allFaces, 4);
    GImage image = ContainerImage(file, 4);
    NQGLTexture* texture = gl->CreateTexture(&image, 0x105);
    ASSERT_NE(texture, nullptr);
    const float axes[6][4] = {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1, 0}};
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(Shown(texture, nullptr, axes[face]), shown[face]) << "face " << face;
    gl->DeleteTexture(texture);

    // Five faces' worth of blocks: not a cube, so the cube sampler shows
    // nothing of it and nothing breaks.
    file.resize(file.size() - 8);
    image = ContainerImage(file, 4);
    texture = gl->CreateTexture(&image, 0x105);
    Shown(texture, nullptr, axes[0]);
    gl->DeleteTexture(texture);
}

TEST_F(OpenGLTextures, PaletteImagesShowTheirPaletteColours)
{
    // 2 x 2 indices; the palette holds red, green and blue (3 bytes each,
    // red first); index 7 lies past it and is transparent black.
    uint8_t indices[4] = {0, 1, 2, 7};
    uint8_t palette[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    GImage image = TestImage(2, 2, indices);
    image.bpp = 8;
    image.shift = 0;
    image.format = GIMAGE_8bit;
    image.size = 3;
    image.palette = palette;
    NQGLTexture* texture = gl->CreateTexture(&image, 0x10000000);  // point filtering
    ASSERT_NE(texture, nullptr);
    const struct {
        float x, y;
        uint32_t shown;
    } texels[] = {{0.25f, 0.25f, 0xFFFF0000}, {0.75f, 0.25f, 0xFF00FF00}, {0.25f, 0.75f, 0xFF0000FF},
                  {0.75f, 0.75f, 0x00000000}};
    for (const auto& t : texels) {
        const float at[4] = {t.x, t.y, 0, 1};
        EXPECT_EQ(Shown(nullptr, texture, at), t.shown) << t.x << "," << t.y;
    }
    gl->DeleteTexture(texture);

    image.palette = nullptr;  // indices without a palette: no colours to show
    texture = gl->CreateTexture(&image, 0);
    const float at[4] = {0.25f, 0.25f, 0, 1};
    EXPECT_EQ(Shown(nullptr, texture, at), 0xFFFFFFFFu);
    gl->DeleteTexture(texture);
}

TEST_F(OpenGLTextures, ShadowMapTargetsKeepDepthBeyondEightBits)
{
    const float depth = 0.123456f;
    float steps = depth * 255;
    int expectedFraction = int((steps - float(int(steps))) * 255 + 0.5f);
    struct Case {
        uint32_t flags;
        bool precise;
    } cases[] = {{0xf0000012, true}, {0xec000012, true}, {0xE8000112, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        GImage description = TestImage(64, 64);
        NQGLTexture* target = gl->CreateTexture(&description, c.flags);
        ASSERT_NE(target, nullptr);
        gl->SetRenderTarget(target, 0);
        const float write[4] = {depth, 0, 0, 2};
        DrawQuad(nullptr, nullptr, write);
        gl->SetRenderTarget(nullptr, 0);
        const float read[4] = {0.5f, 0.5f, 0, 3};
        uint32_t shown = Shown(nullptr, target, read);
        EXPECT_EQ(int(shown >> 16 & 0xFF), int(steps));
        if (c.precise)
            EXPECT_NEAR(int(shown >> 8 & 0xFF), expectedFraction, 2);
        else
            EXPECT_EQ(int(shown >> 8 & 0xFF), 0) << "a colour target keeps bytes";
        gl->DeleteTexture(target);
    }
}

TEST_F(OpenGLTextures, RenderTargetsAreSampledWithoutLevels)
{
    GImage description = TestImage(32, 32);
    NQGLTexture* target = gl->CreateTexture(&description, 0xE8000112);
    gl->SetRenderTarget(target, 0);
    gl->SetClearColour(0, 0, 1, 1);
    gl->Clear(7);
    gl->SetRenderTarget(nullptr, 0);
    const float at[4] = {0.5f, 0.5f, 0, 1};
    EXPECT_EQ(Shown(nullptr, target, at), 0xFF0000FFu);
    gl->DeleteTexture(target);
}

// A render target gets its storage at its first use: one nothing has drawn
// into samples as transparent black, and one first drawn into right after a
// draw that left depth writes off starts with its depth cleared all the same.
TEST_F(OpenGLTextures, RenderTargetsStartClearedWhateverTheDrawBeforeLeft)
{
    GImage description = TestImage(32, 32);
    NQGLTexture* untouched = gl->CreateTexture(&description, 0xE8000112);
    const float at[4] = {0.5f, 0.5f, 0, 1};
    EXPECT_EQ(Shown(nullptr, untouched, at), 0x00000000u);
    gl->DeleteTexture(untouched);

    // Blended: the quad leaves depth writes off.
    gl->SetMaterialFlags(1);
    const float grey[4] = {0.5f, 0, 0, 2};
    DrawQuad(nullptr, nullptr, grey);
    gl->SetMaterialFlags(0);
    NQGLTexture* target = gl->CreateTexture(&description, 0xE8000112);
    gl->SetRenderTarget(target, 0);
    const float white[4] = {1, 0, 0, 2};
    program->SetVector4(&look, white, nullptr, 0);
    TestPrimitive p;
    p.kind = 5;
    p.vertexCount = 4;
    gl->DrawBuffers(quad, nullptr, p.AsPrimitive(), 1);  // depth 0.5 passes a cleared depth
    gl->SetRenderTarget(nullptr, 0);
    EXPECT_EQ(Shown(nullptr, target, at), 0xFFFFFFFFu);
    gl->DeleteTexture(target);
}

}  // namespace
