// The state the headless render driver keeps for the engine to read back:
// matrices, textures and render targets, the presented frame, buffers,
// programs, lights, options, states and the frame counters.
#include <cmath>
#include <cstring>

#include "headlessfixture.h"

namespace {

// Checks the state that one fresh driver from the HeadlessTest fixture keeps and hands back:
// matrices it builds, camera and projection, the matrix stack, textures and render targets, the
// presented frame, buffers, programs, lights, options, states, control codes and the clipboard.
// Much of it is read through the plug-in's hooks (ReadTexture, trace lines, counters) rather than
// the engine's interface. Tests that need whole frames as rows of letters set a one-mode list
// through the hooks, make a second driver with Create and destroy it themselves, since TearDown
// destroys only gl and then expects no live instances. ExpectMatrix compares all sixteen elements
// within 1e-6.
void ExpectMatrix(const Matrix4& actual, const float (&expected)[16], const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected[i], 1e-6f) << what << " element " << i;
}

// ---------------------------------------------------------------------------
// Matrix builders and the matrix stack

TEST_F(HeadlessTest, BuildersGiveTheHandComputedMatrices)
{
    Matrix4 m;
    GVector eye = {1, 2, 3}, ahead = {1, 2, 4}, up = {0, 1, 0};
    gl->BuildLookAtMatrix(&m, &eye, &ahead, &up);
    // Forward is +z, so the rotation part is the identity and only minus the eye remains, in
    // elements 3, 7 and 11: the translation sits in the last element of each row.
    ExpectMatrix(m, {1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3, 0, 0, 0, 1}, "look along +z");

    // Looking along +x with y up: right is -z, ahead is +x.
    GVector origin = {0, 0, 0}, east = {1, 0, 0};
    gl->BuildLookAtMatrix(&m, &origin, &east, &up);
    // The rows are right (0, 0, -1), up (0, 1, 0) and forward (1, 0, 0); the eye is the origin, so
    // the translation elements stay 0.
    ExpectMatrix(m, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}, "look along +x");

    // 90 degrees: tangent 1; aspect is height / width; depth 0 at near, 1 at far.
    gl->BuildProjectionMatrix(&m, 90, 0.5f, 1, 3);
    // Tangent of 45 degrees is 1, so y scales by 1 and x by the aspect, 0.5; z gets far / (far -
    // near) = 3 / 2 = 1.5 and -near * far / (far - near) = -1.5, and element 14 copies z into w.
    // At z = 1 depth is (1.5 - 1.5) / 1 = 0, at z = 3 it is (4.5 - 1.5) / 3 = 1.
    ExpectMatrix(m, {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.5f, -1.5f, 0, 0, 1, 0}, "perspective");

    GVector lo = {0, 0, 1}, hi = {4, 2, 5};
    gl->BuildOrthographicMatrix(&m, &lo, &hi);
    // x maps 0..4 to -1..1 by 2 / 4 = 0.5 and -(4 + 0) / 4 = -1; y maps 0..2 by 1 and -1; z maps
    // 1..5 to 0..1 by 1 / 4 = 0.25 and -1 / 4 = -0.25.
    ExpectMatrix(m, {0.5f, 0, 0, -1, 0, 1, 0, -1, 0, 0, 0.25f, -0.25f, 0, 0, 0, 1}, "orthographic");

    // Degenerate boxes and frusta give the identity rather than infinities.
    gl->BuildOrthographicMatrix(&m, &lo, &lo);
    // A box of zero size, whose divisions would be by zero.
    ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "empty box");
    gl->BuildProjectionMatrix(&m, 60, 1, 5, 5);
    // Here far - near is zero, which the z terms divide by.
    ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "near equals far");
}

TEST_F(HeadlessTest, ViewAndProjectionFollowCameraAndClipSettings)
{
    GVector position = {0, 0, -10}, direction = {0, 0, 1}, up = {0, 1, 0};
    // Camera index 2; the view built for it must equal a look-at from the position to position
    // plus direction.
    gl->SetCamera(2, &position, &direction, &up);
    Matrix4 view, expected;
    GVector ahead = position + direction;
    gl->BuildLookAtMatrix(&expected, &position, &ahead, &up);
    gl->GetViewMatrix(2, &view);
    EXPECT_TRUE(Matrix4Equal(view, expected));
    GVector p, d;
    // A null up pointer is accepted and skipped.
    gl->GetCamera(2, &p, &d, nullptr);
    EXPECT_EQ(p.z, -10);
    EXPECT_EQ(d.z, 1);

    gl->SetFieldOfView(90);
    gl->SetAspect(0.5f);
    gl->SetNearClip(1);
    gl->SetFarClip(3);
    // The same clip settings give the same projection for each of the three camera indices.
    gl->BuildProjectionMatrix(&expected, 90, 0.5f, 1, 3);
    for (int i = 0; i < 3; ++i) {
        Matrix4 projection;
        gl->GetProjectionMatrix(i, &projection);
        EXPECT_TRUE(Matrix4Equal(projection, expected)) << i;
    }
    EXPECT_EQ(gl->GetFieldOfView(), 90);
    EXPECT_EQ(gl->GetNearClip(), 1);
    EXPECT_EQ(gl->GetFarClip(), 3);

    // The viewport sets the aspect from the target as the proxy does:
    // (1024 x 768 display) aspect = 768 * 1 / (1024 * 0.5) = 1.5.
    gl->SetViewport(0, 0, 0.5f, 1);
    // The field of view and clips set earlier stay; only the aspect follows the viewport.
    gl->BuildProjectionMatrix(&expected, 90, 1.5f, 1, 3);
    Matrix4 projection;
    gl->GetProjectionMatrix(0, &projection);
    EXPECT_TRUE(Matrix4Equal(projection, expected));
}

TEST_F(HeadlessTest, StackOperationsCombineOnTheRightLikeTheFoundation)
{
    GVector move = {1, 2, 3}, grow = {2, 2, 2}, axis = {0, 0, 1};
    Quaternion turn = {0, 0.70710678f, 0, 0.70710678f};
    Matrix4 expected, other, actual;
    // The expected matrix is built with the foundation's own functions in the driver's call order;
    // Matrix4Multiply with the result as its own output multiplies on the right.
    Matrix4Identity(&expected);
    Matrix4TranslateV(&expected, move);
    Matrix4RotateQuaternion(&expected, turn);
    Matrix4FromAxisAngle(&other, axis, 0.5f);
    Matrix4Multiply(expected, other, &expected);
    // The copy taken where the driver pushes, which MultMatrix then applies again on the right.
    Matrix4 pushed = expected;
    Matrix4ScaleV(&expected, grow);
    Matrix4Multiply(expected, pushed, &expected);

    gl->LoadIdentity();
    gl->Translate(&move);
    gl->RotateQuaternion(&turn);
    gl->Rotate(0.5f, &axis);
    gl->PushMatrix();
    gl->Scale(&grow);
    gl->MultMatrix(&pushed);
    gl->GetMatrix(&actual);
    EXPECT_TRUE(Matrix4Equal(actual, expected));

    // A pop restores what was current at the matching push, dropping the scale and the multiply.
    gl->PopMatrix();
    gl->GetMatrix(&actual);
    EXPECT_TRUE(Matrix4Equal(actual, pushed));
    gl->PopMatrix();  // at depth 0: stays
    gl->GetMatrix(&actual);
    EXPECT_TRUE(Matrix4Equal(actual, pushed));

    // In texture mode the world matrix is left alone.
    gl->SetMatrixMode(0);
    gl->LoadIdentity();
    gl->Translate(&grow);
    gl->SetMatrixMode(-1);
    gl->GetMatrix(&actual);
    EXPECT_TRUE(Matrix4Equal(actual, pushed));
}

TEST_F(HeadlessTest, PushesBeyondEightKeepTheTop)
{
    GVector move = {1, 0, 0};
    for (int i = 0; i < 12; ++i) {
        gl->PushMatrix();
        gl->Translate(&move);
    }
    Matrix4 top;
    gl->GetMatrix(&top);
    // Each push copies the current matrix and each move adds one along x, so the top has 12 in
    // element 3.
    EXPECT_EQ(top.m[3], 12);
    for (int i = 0; i < 7; ++i)
        gl->PopMatrix();
    gl->GetMatrix(&top);
    // Seven pops already reach the matrix from before the first push, so the stack did not keep a
    // level for each of the twelve pushes.
    EXPECT_EQ(top.m[3], 0);
}

// ---------------------------------------------------------------------------
// Textures, render targets and the presented frame

TEST_F(HeadlessTest, TexturePixelsRoundTrip)
{
    uint32_t pixels[6] = {1, 2, 3, 4, 5, 6};
    GImage image = TestImage(3, 2, pixels);
    // A 32-bit 3x2 image with pixels; flags 0 make a plain texture.
    NQGLTexture* texture = gl->CreateTexture(&image, 0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 3);
    EXPECT_EQ(texture->height, 2);
    uint32_t copy[6] = {};
    // ReadTexture returns the bytes it copied, 3 * 2 * 4 = 24.
    EXPECT_EQ(hooks.ReadTexture(texture, copy, sizeof copy), long(sizeof pixels));
    EXPECT_EQ(std::memcmp(copy, pixels, sizeof pixels), 0);

    // A compressed container keeps its whole file.
    uint8_t file[10] = {'D', 'D', 'S', ' ', 1, 2, 3, 4, 5, 6};
    GImage dds = TestImage(4, 4, file);
    dds.format = GIMAGE_DDS;
    dds.size = sizeof file;
    NQGLTexture* compressed = gl->CreateTexture(&dds, 0);
    // With a null buffer ReadTexture still reports the stored length: the ten bytes the image's
    // size gave, not a 4x4 pixel count.
    EXPECT_EQ(hooks.ReadTexture(compressed, nullptr, 0), long(sizeof file));

    gl->DeleteTexture(texture);
    // A deleted texture reads as -1.
    EXPECT_EQ(hooks.ReadTexture(texture, nullptr, 0), -1);
    gl->DeleteTexture(texture);  // no longer ours: ignored
    gl->DeleteTexture(nullptr);
    // The trace names the first texture made tex1, one no longer known as foreign and a null one
    // as null.
    EXPECT_EQ(TraceOf("DeleteTexture"),
              (std::vector<std::string>{"DeleteTexture tex1", "DeleteTexture foreign", "DeleteTexture null"}));
}

TEST_F(HeadlessTest, RenderTargetsTakeTheCurrentTargetSize)
{
    struct {
        int width, height;
    } refused[] = {{0, 4}, {4, -1}, {20000, 4}};
    for (auto& r : refused) {
        uint32_t pixel = 0;
        GImage bad = TestImage(r.width, r.height, &pixel);
        EXPECT_EQ(gl->CreateTexture(&bad, 0), nullptr) << r.width << "x" << r.height;
    }
    EXPECT_EQ(gl->CreateTexture(nullptr, 0), nullptr);

    // Mode 1 is 800 x 600 here.
    gl->SetDisplayMode(1, "t");
    GImage image = TestImage(0, 0);
    NQGLTexture* screenSized = gl->CreateTexture(&image, NQGL_TEXTURE_RENDER_TARGET);
    // A render target asked for at 0 x 0 takes the current target's size and writes it back into
    // the image record.
    EXPECT_EQ(image.width, 800);
    EXPECT_EQ(image.height, 600);
    EXPECT_EQ(screenSized->width, 800);

    GImage small = TestImage(64, 32);
    NQGLTexture* target = gl->CreateTexture(&small, 0);
    gl->SetRenderTarget(target, 0);
    float w, h;
    gl->GetRenderTargetSize(&w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    GImage inner = TestImage(0, 0);
    gl->CreateTexture(&inner, NQGL_TEXTURE_RENDER_TARGET);
    // With the 64 x 32 texture current, a new render target takes its 64 width, not the display's.
    EXPECT_EQ(inner.width, 64);

    // Clearing a target fills its pixels with the clear colour, alpha top.
    gl->SetClearColour(0, 0, 1, 1);
    // Clear(6) is depth and stencil only, so the extra bit in 7 is the colour; the pixel packs
    // alpha in the top byte, then red, green, blue.
    gl->Clear(7);
    std::vector<uint32_t> pixels(64 * 32);
    hooks.ReadTexture(target, pixels.data(), pixels.size() * 4);
    EXPECT_EQ(pixels.front(), 0xFF0000FFu);
    EXPECT_EQ(pixels.back(), 0xFF0000FFu);

    // Deleting the current target draws into the display again.
    gl->DeleteTexture(target);
    gl->GetRenderTargetSize(&w, &h);
    // Back to the display's 800 width once the current target is gone.
    EXPECT_EQ(w, 800);
}

TEST_F(HeadlessTest, ScreenshotsReadThePresentedFrame)
{
    // Mode 0 is 640 x 480: pitch 640 * 4 and a last row of 479.
    gl->SetDisplayMode(0, "t");
    gl->SetClearColour(1, 0.5f, 0, 1);
    gl->Clear(6);  // depth and stencil only
    gl->EndFrame();
    int pitch = 0;
    const uint8_t* pixels = static_cast<const uint8_t*>(gl->LockFrameBuffer(&pitch));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pitch, 640 * 4);
    // The first clear did not touch colour, so the presented frame is still zero.
    EXPECT_EQ(pixels[0], 0);
    gl->UnlockFrameBuffer();

    gl->Clear(7);
    pixels = static_cast<const uint8_t*>(gl->LockFrameBuffer(&pitch));
    // The colour clear is in the drawn frame only; LockFrameBuffer reads the presented one.
    EXPECT_EQ(pixels[2], 0) << "not presented yet";
    gl->UnlockFrameBuffer();
    gl->EndFrame();
    pixels = static_cast<const uint8_t*>(gl->LockFrameBuffer(&pitch));
    // Byte offset of the bottom-right pixel: 479 rows of pitch plus 639 pixels of 4 bytes.
    size_t last = size_t(pitch) * 479 + 639 * 4;
    for (size_t at : {size_t(0), last}) {
        // In memory the bytes run blue, green, red, alpha; green 0.5 * 255 = 127.5 comes out as
        // 0x80.
        EXPECT_EQ(pixels[at + 0], 0x00) << "blue " << at;
        EXPECT_EQ(pixels[at + 1], 0x80) << "green " << at;
        EXPECT_EQ(pixels[at + 2], 0xFF) << "red " << at;
        EXPECT_EQ(pixels[at + 3], 0xFF) << "alpha " << at;
    }
    gl->UnlockFrameBuffer();
}

// The presented frame's pixels, one character per pixel: the letter of the
// colour in `colours` it matches, '?' for any other.
std::vector<std::string> PresentedPicture(NQGL* gl, const std::vector<std::pair<char, uint32_t>>& colours)
{
    int pitch = 0;
    const auto* bytes = static_cast<const uint8_t*>(gl->LockFrameBuffer(&pitch));
    std::vector<std::string> rows;
    // A failed lock leaves the picture with no rows; the frame buffer is unlocked either way.
    for (int y = 0; bytes && y < gl->displayHeight; ++y) {
        std::string row;
        for (int x = 0; x < gl->displayWidth; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, bytes + size_t(y) * size_t(pitch) + size_t(x) * 4, 4);
            char c = '?';
            for (const auto& [letter, value] : colours)
                if (pixel == value)
                    c = letter;
            row += c;
        }
        rows.push_back(row);
    }
    gl->UnlockFrameBuffer();
    return rows;
}

// Packed as alpha, red, green, blue from the top byte down, as the presented frame's 32-bit pixels
// read.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
const std::vector<std::pair<char, uint32_t>> kLetters = {{'.', 0}, {'r', kRed}, {'g', kGreen}, {'b', kBlue}};

void ClearTo(NQGL* gl, uint32_t pixel)
{
    // Splits the packed pixel into channels divided by 255, so each one round-trips exactly.
    gl->SetClearColour(float((pixel >> 16) & 0xFF) / 255, float((pixel >> 8) & 0xFF) / 255, float(pixel & 0xFF) / 255,
                       float(pixel >> 24) / 255);
    gl->Clear(7);
}

// EndFrame presents what was drawn so far and the drawn frame keeps it, for
// whole and scissored clears before and after a present, and for frames
// presented twice or read twice.
TEST_F(HeadlessTest, PresentingKeepsBothFramesApart)
{
    // Replaces the driver's mode list with one 4 x 2 mode; the driver made after it offers that
    // mode as index 0.
    NQGLVideoMode tiny = {4, 2, 32, {0, 0, 0}};
    hooks.SetVideoModes(&tiny, 1);
    NQGL* small = Create();
    ASSERT_EQ(small->SetDisplayMode(0, "t"), 1);
    auto picture = [&] { return PresentedPicture(small, kLetters); };
    using Rows = std::vector<std::string>;

    EXPECT_EQ(picture(), (Rows{"....", "...."}));
    ClearTo(small, kRed);
    EXPECT_EQ(picture(), (Rows{"....", "...."})) << "drawn, not presented";
    small->EndFrame();
    EXPECT_EQ(picture(), (Rows{"rrrr", "rrrr"}));
    ClearTo(small, kGreen);  // the whole frame while a present is pending
    EXPECT_EQ(picture(), (Rows{"rrrr", "rrrr"}));
    small->EndFrame();
    // A second present with nothing drawn between keeps showing the same green.
    small->EndFrame();  // nothing drawn between: the same picture
    EXPECT_EQ(picture(), (Rows{"gggg", "gggg"}));

    // A scissored clear changes part of the drawn frame; the rest is kept.
    small->SetScissor(0.5f, 0.5f, 0.5f, 0.5f);
    small->SetState(NQGL_STATE_SCISSOR, 1);
    ClearTo(small, kBlue);
    EXPECT_EQ(picture(), (Rows{"gggg", "gggg"}));
    small->EndFrame();
    EXPECT_EQ(picture(), (Rows{"gggg", "ggbb"}));
    // x 0..1 over both rows: the left column goes red while the blue drawn before stays.
    small->SetScissor(0, 0, 0.25f, 1);
    ClearTo(small, kRed);  // partly, right after a present
    small->EndFrame();
    EXPECT_EQ(picture(), (Rows{"rggg", "rgbb"}));
    small->SetState(NQGL_STATE_SCISSOR, 0);
    ClearTo(small, kRed);
    small->EndFrame();
    EXPECT_EQ(picture(), (Rows{"rrrr", "rrrr"}));
    // A driver made in the test is destroyed here, since TearDown counts live instances.
    record->destroy(small);
}

// A 2D quad strip from (x0, y0) to (x1, y1), texture 0..1 across.
struct TestQuad {
    // The primitive points into this object's own arrays, so a copy would still point at the
    // original's; each quad is built in place and never copied.
    TestQuad(float x0, float y0, float x1, float y1, TestMaterial* material)
        : positions{x0, y0, 0, x1, y0, 0, x0, y1, 0, x1, y1, 0}
    {
        primitive.material = material;
        // 16389 is the quad strip kind, corners top-left, top-right, bottom-left, bottom-right.
        primitive.kind = 16389;
        primitive.vertexCount = 4;
        primitive.positions = positions;
        primitive.texcoords = texcoords;
    }
    float positions[12];
    float texcoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    TestPrimitive primitive;
};

// Frames as the client draws them: the user interface into a render target
// of the display's size, the target onto the display, frame after frame.
// Nothing reads them, so neither the frames nor the target get pixel
// memory; the screenshot then draws the presented frame.
TEST_F(HeadlessTest, FramesGetPixelsOnlyWhenRead)
{
    // A display-sized render target here is 1920 x 1080 too.
    ASSERT_EQ(gl->SetDisplayMode(4, "t"), 1);   // 1920 x 1080
    GImage image = TestImage(0, 0);
    TestTextureSlot target = {gl->CreateTexture(&image, NQGL_TEXTURE_RENDER_TARGET)};
    TestMaterial red, shown;
    // Values 1 and 2 are the diffuse green and blue, leaving red (1, 0, 0, 1).
    red.values[1] = red.values[2] = 0;
    shown.slots[0] = &target;
    TestQuad button(100, 100, 300, 200, &red), letterbox(0, 0, 1920, 1080, &shown);
    for (int frame = 0; frame < 30; ++frame) {
        gl->SetRenderTarget(target.handle, 0);
        gl->SetClearColour(0, 0, 1, 1);
        gl->Clear(7);
        gl->SetMaterial(red.AsMaterial());
        gl->DrawPrimitive(button.primitive.AsPrimitive(), 0);
        gl->SetRenderTarget(nullptr, 0);
        gl->SetMaterial(shown.AsMaterial());
        gl->DrawPrimitive(letterbox.primitive.AsPrimitive(), 0);
        gl->EndFrame();
    }
    // Thirty frames drawn and presented with no read allocate no pixel memory at all.
    EXPECT_EQ(hooks.PixelMemoryBytes(), 0u);

    int pitch = 0;
    const auto* bytes = static_cast<const uint8_t*>(gl->LockFrameBuffer(&pitch));
    ASSERT_NE(bytes, nullptr);
    auto pixel = [&](int x, int y) {
        uint32_t p;
        std::memcpy(&p, bytes + size_t(y) * size_t(pitch) + size_t(x) * 4, 4);
        return p;
    };
    // (200, 150) lies in the button's 100..300 by 100..200, the other two points only in the blue
    // clear.
    EXPECT_EQ(pixel(200, 150), kRed);
    EXPECT_EQ(pixel(10, 10), kBlue);
    EXPECT_EQ(pixel(1919, 1079), kBlue);
    gl->UnlockFrameBuffer();
    // The read made pixels for at least one full frame, 1920 * 1080 * 4 = 8294400 bytes.
    EXPECT_GE(hooks.PixelMemoryBytes(), 1920u * 1080 * 4);
    EXPECT_GT(hooks.PixelWorkNanoseconds(), 0u);
}

// A frame shows a render target as it was when the frame drew it, though
// the target changed before anything read the frame.
TEST_F(HeadlessTest, PresentedFrameShowsTargetsAsDrawn)
{
    NQGLVideoMode tiny = {4, 2, 32, {0, 0, 0}};
    hooks.SetVideoModes(&tiny, 1);
    NQGL* small = Create();
    ASSERT_EQ(small->SetDisplayMode(0, "t"), 1);
    GImage image = TestImage(2, 2);
    TestTextureSlot target = {small->CreateTexture(&image, 0)};
    TestMaterial shown;
    shown.slots[0] = &target;
    TestQuad left(0, 0, 2, 2, &shown);
    auto frame = [&](uint32_t targetColour) {
        small->SetRenderTarget(target.handle, 0);
        ClearTo(small, targetColour);
        small->SetRenderTarget(nullptr, 0);
        small->SetMaterial(shown.AsMaterial());
        small->DrawPrimitive(left.primitive.AsPrimitive(), 0);
    };
    using Rows = std::vector<std::string>;
    frame(kRed);
    small->EndFrame();
    frame(kGreen);
    // The target was cleared green after the red frame was presented, yet that frame still shows
    // red.
    EXPECT_EQ(PresentedPicture(small, kLetters), (Rows{"rr..", "rr.."}));
    small->EndFrame();
    EXPECT_EQ(PresentedPicture(small, kLetters), (Rows{"gg..", "gg.."}));
    uint32_t pixels[4] = {};
    EXPECT_EQ(hooks.ReadTexture(target.handle, pixels, sizeof pixels), long(sizeof pixels));
    // The target itself now holds green; pixels[3] is its bottom-right texel.
    EXPECT_EQ(pixels[3], kGreen);
    record->destroy(small);
}

// The scissor rectangle is a fraction of the current target, rounded to whole
// pixels and clipped to it; an empty or inverted one clears nothing.
TEST_F(HeadlessTest, ScissoredClearsCoverTheirRectangle)
{
    struct Case {
        float x, y, w, h;
        std::vector<std::string> rows;
    } cases[] = {
        {0, 0, 1, 1, {"bbbb", "bbbb", "bbbb"}},
        {0.25f, 0, 0.5f, 0.34f, {".bb.", "....", "...."}},
        {0.5f, 0.4f, 2, 2, {"....", "..bb", "..bb"}},
        {-1, -1, 1.3f, 1.4f, {"b...", "....", "...."}},
        {0.5f, 0, -0.25f, 1, {"....", "....", "...."}},
        {0, 0, 0.1f, 0.1f, {"....", "....", "...."}},
    };
    GImage image = TestImage(4, 3);  // no pixels: a zeroed 4x3 target
    NQGLTexture* target = gl->CreateTexture(&image, 0);
    ASSERT_NE(target, nullptr);
    gl->SetRenderTarget(target, 0);
    for (const Case& c : cases) {
        // Each case starts from a whole target cleared to zero with the scissor off.
        gl->SetState(NQGL_STATE_SCISSOR, 0);
        ClearTo(gl, 0);
        gl->SetState(NQGL_STATE_SCISSOR, 1);
        gl->SetScissor(c.x, c.y, c.w, c.h);
        ClearTo(gl, kBlue);
        uint32_t pixels[12] = {};
        // 4 * 3 pixels of 4 bytes, read back whole.
        ASSERT_EQ(hooks.ReadTexture(target, pixels, sizeof pixels), long(sizeof pixels));
        std::vector<std::string> rows(3, std::string(4, '?'));
        for (int i = 0; i < 12; ++i)
            rows[size_t(i / 4)][size_t(i % 4)] = pixels[i] == kBlue ? 'b' : pixels[i] == 0 ? '.' : '?';
        EXPECT_EQ(rows, c.rows) << c.x << " " << c.y << " " << c.w << " " << c.h;
    }
}

// The detailed trace shows what a SetMaterial hands over: flag word, the
// texture of each of the eight slots (by the handle the slot's record starts
// with) and the nineteen values.
TEST_F(HeadlessTest, MaterialDetailShowsEverySlotAndValue)
{
    GImage a = TestImage(2, 2), b = TestImage(1, 1);
    TestTextureSlot first = {gl->CreateTexture(&a, 0)}, second = {gl->CreateTexture(&b, 0)};
    // A slot whose handle is null and one whose handle is no texture of the driver's.
    TestTextureSlot unloaded = {nullptr}, foreign = {reinterpret_cast<NQGLTexture*>(&unloaded)};
    TestMaterial m;
    m.slots[0] = &first;
    m.slots[2] = &unloaded;
    m.slots[5] = &foreign;
    m.slots[7] = &second;
    for (int i = 0; i < 19; ++i)
        m.values[i] = float(i) * 0.5f;
    m.flags = 0x2010;
    NQMaterial* material = m.AsMaterial();

    // Without detail the trace line only names the material.
    EXPECT_EQ(gl->SetMaterial(material), 0);
    hooks.SetTraceDetail(1);
    EXPECT_EQ(gl->SetMaterial(material), 0);
    // A null material returns -1 and is traced as null.
    EXPECT_EQ(gl->SetMaterial(nullptr), -1);
    EXPECT_EQ(TraceOf("SetMaterial"),
              (std::vector<std::string>{"SetMaterial material",
                                        "SetMaterial material 0x2010 [tex1 - null - - foreign - tex2] 0 0.5 1 1.5 2 "
                                        "2.5 3 3.5 4 4.5 5 5.5 6 6.5 7 7.5 8 8.5 9",
                                        "SetMaterial null"}));
}

// The counters a program polls instead of the trace.
TEST_F(HeadlessTest, FrameAndBufferCountersRestartWithReset)
{
    EXPECT_EQ(hooks.FramesEnded(), 0u);
    gl->EndFrame();
    NQGL* other = Create();
    other->EndFrame();
    // The count spans both driver instances: one frame each makes 2.
    EXPECT_EQ(hooks.FramesEnded(), 2u);
    record->destroy(other);
    hooks.Reset();
    // Reset zeroes the counters, the pixel work time too.
    EXPECT_EQ(hooks.FramesEnded(), 0u);
    EXPECT_EQ(hooks.PixelWorkNanoseconds(), 0u);
}

TEST_F(HeadlessTest, FrameCountersCoverThePresentedFrame)
{
    const float positions[18] = {};
    TestPrimitive triangle, pair;
    triangle.vertexCount = 3;
    triangle.positions = positions;
    pair.vertexCount = 6;
    pair.positions = positions;
    gl->BeginScene();
    gl->DrawPrimitive(triangle.AsPrimitive(), 0);
    gl->DrawPrimitive(pair.AsPrimitive(), 0);
    // Draw calls count as they are made; vertices wait for the frame to end.
    EXPECT_EQ(gl->GetDrawCallCount(), 2u);
    EXPECT_EQ(gl->GetVertexCount(), 0u);
    gl->EndFrame();
    // The ended frame's totals: 3 + 6 = 9 vertices and 1 + 2 = 3 polygons, one per three vertices.
    EXPECT_EQ(gl->GetVertexCount(), 9u);
    EXPECT_EQ(gl->GetPolygonCount(), 3u);
    gl->BeginScene();
    // BeginScene starts the draw call count again.
    EXPECT_EQ(gl->GetDrawCallCount(), 0u);
}

// ---------------------------------------------------------------------------
// Buffers

TEST_F(HeadlessTest, BufferUpdatesRoundTripThroughHostMemory)
{
    // Four vertices of 12 bytes, 48 bytes, as the loop below fills.
    NQGLVB* vb = gl->CreateVertexBuffer(4, 12, 0x21, 0);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->GetUsage(), 0x21);
    void* data = nullptr;
    ASSERT_EQ(vb->BeginUpdate(0, 0, &data, 0), 1);  // size 0: the whole buffer
    for (int i = 0; i < 48; ++i)
        static_cast<uint8_t*>(data)[i] = uint8_t(i);
    EXPECT_EQ(vb->EndUpdate(), 1);

    ASSERT_EQ(vb->BeginUpdate(12, 12, &data, 0), 1);
    // The update pointer starts at the offset: byte 12 of the buffer, written as 12 by the first
    // update.
    EXPECT_EQ(static_cast<uint8_t*>(data)[0], 12);
    static_cast<uint8_t*>(data)[0] = 99;
    EXPECT_EQ(vb->EndUpdate(), 1);
    EXPECT_EQ(vb->EndUpdate(), 1);  // without an update: nothing to commit

    ASSERT_EQ(vb->BeginUpdate(0, 48, &data, 0), 1);
    // What the second update wrote is kept, as is the first update's last byte.
    EXPECT_EQ(static_cast<uint8_t*>(data)[12], 99);
    EXPECT_EQ(static_cast<uint8_t*>(data)[47], 47);
    vb->EndUpdate();

    // A draw shows the buffer's content checksum, which follows updates.
    TestPrimitive primitive;
    primitive.vertexCount = 4;
    gl->DrawBuffers(vb, nullptr, primitive.AsPrimitive(), 2);
    ASSERT_EQ(vb->BeginUpdate(0, 4, &data, 0), 1);
    static_cast<uint8_t*>(data)[0] = 7;
    vb->EndUpdate();
    gl->DrawBuffers(vb, nullptr, primitive.AsPrimitive(), 2);
    std::vector<std::string> draws = TraceOf("DrawBuffers");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NE(draws[0], draws[1]);
    // Traced as the buffer name, then the checksum after the #; the one changed byte makes the two
    // lines differ.
    EXPECT_EQ(draws[0].rfind("DrawBuffers vb1 #", 0), 0u) << draws[0];
    gl->DeleteVertexBuffer(vb);
}

TEST_F(HeadlessTest, BufferUpdatesOutsideTheBufferAreRefused)
{
    NQGLIB* ib = gl->CreateIndexBuffer(16, 2, 0);
    ASSERT_NE(ib, nullptr);
    void* data = nullptr;
    struct {
        int offset, size;
    } refused[] = {{16, 0}, {16, 1}, {8, 9}, {-1, 4}, {0, -4}, {0, 17}};
    for (auto& r : refused) {
        data = nullptr;
        EXPECT_EQ(ib->BeginUpdate(r.offset, r.size, &data, 0), 0) << r.offset << "+" << r.size;
        // A refused update leaves the out pointer untouched, still null.
        EXPECT_EQ(data, nullptr);
    }
    // A null out pointer is refused too.
    EXPECT_EQ(ib->BeginUpdate(0, 4, nullptr, 0), 0);
    ASSERT_EQ(ib->BeginUpdate(8, 8, &data, 0), 1);
    EXPECT_EQ(ib->BeginUpdate(0, 4, &data, 0), 0) << "second update before EndUpdate";
    ib->EndUpdate();
    gl->DeleteIndexBuffer(ib);
}

TEST_F(HeadlessTest, BufferCreationRefusesEmptyOrHugeSizes)
{
    EXPECT_EQ(gl->CreateVertexBuffer(4, 0, 0, 0), nullptr);
    EXPECT_EQ(gl->CreateVertexBuffer(0, 12, 0, 0), nullptr);
    // 2^20 vertices of 2^12 bytes would be 2^32 bytes.
    EXPECT_EQ(gl->CreateVertexBuffer(1 << 20, 1 << 12, 0, 0), nullptr);
    EXPECT_EQ(gl->CreateIndexBuffer(0, 2, 0), nullptr);
    EXPECT_EQ(gl->CreateConstantBuffer(-5, 0), nullptr);
    NQGLCB* cb = gl->CreateConstantBuffer(64, 1);
    ASSERT_NE(cb, nullptr);
    gl->DeleteConstantBuffer(cb);
    gl->DeleteConstantBuffer(nullptr);
    // Buffers the engine forgets are freed with the driver.
    gl->CreateVertexBuffer(8, 8, 0, 0);
    gl->CreateIndexBuffer(8, 2, 0);
}

// ---------------------------------------------------------------------------
// Programs

const char kVertexSource[] = "uniform float4x4 ModelViewProj_matrix;\nfloat4 ShadowScale[4];\n";
const char kFragmentSource[] = "uniform sampler2D BaseMap; uniform float4 LightPos;\n";

TEST_F(HeadlessTest, ProgramParametersAreTheNamesInTheSource)
{
    // Parameters get locations in the order their names appear in the source: the matrix 0, the
    // array 1.
    NQGLEffect* vp = gl->CreateVertexProgram(kVertexSource, sizeof kVertexSource - 1, 3);
    NQGLEffect* fp = gl->CreateFragmentProgram(kFragmentSource, sizeof kFragmentSource - 1);
    NQGLEffect* linked = gl->LinkProgram(vp, fp);
    ASSERT_NE(linked, nullptr);
    struct {
        NQGLEffect* program;
        const char* name;
        int location;
    } cases[] = {
        {vp, "ModelViewProj_matrix", 0}, {vp, "ShadowScale[2]", 1}, {vp, "Shadow", -1}, {vp, "LightPos", -1},
        {fp, "LightPos", 0},             {linked, "LightPos", 0},   {linked, "ShadowScale[0]", 1},
    };
    for (auto& c : cases) {
        NQGLParamHandle handle;
        EXPECT_EQ(c.program->GetParameterHandle(c.name, &handle), c.location >= 0) << c.name;
        EXPECT_EQ(handle.location[0], c.location) << c.name;
        EXPECT_EQ(handle.location[1], c.location) << c.name;
    }
    // Linking needs both stages.
    EXPECT_EQ(gl->LinkProgram(vp, nullptr), nullptr);
    gl->DeleteProgram(linked, 2);
    gl->DeleteProgram(fp, 1);
    gl->DeleteProgram(vp, 0);
}

TEST_F(HeadlessTest, ParameterValidityFollowsTheFogVariant)
{
    NQGLEffect* fp = gl->CreateFragmentProgram(kFragmentSource, sizeof kFragmentSource - 1);
    NQGLParamHandle present;
    fp->GetParameterHandle("LightPos", &present);
    // A handle found only in the second location, which the fog state picks.
    NQGLParamHandle fogOnly = {{-1, 0}, {-1, -1}};
    gl->SetFogEnable(0);
    EXPECT_EQ(fp->IsParameterValid(&present, gl), 1);
    EXPECT_EQ(fp->IsParameterValid(&fogOnly, gl), 0);
    // Without a driver to ask for the fog state the second location is not used.
    EXPECT_EQ(fp->IsParameterValid(&fogOnly, nullptr), 0);
    gl->SetFogEnable(1);
    EXPECT_EQ(fp->IsParameterValid(&fogOnly, gl), 1);
    fp->ReleaseParameter(&present);
    // Release sets the location to -1, after which the handle is invalid.
    EXPECT_EQ(present.location[0], -1);
    EXPECT_EQ(fp->IsParameterValid(&present, gl), 0);
}

TEST_F(HeadlessTest, ProgramSettersTraceTheirValues)
{
    NQGLEffect* fp = gl->CreateFragmentProgram(kFragmentSource, sizeof kFragmentSource - 1);
    NQGLParamHandle light, map, absent = {{-1, -1}, {-1, -1}};
    fp->GetParameterHandle("LightPos", &light);
    fp->GetParameterHandle("BaseMap", &map);
    GImage image = TestImage(2, 2);
    NQGLTexture* texture = gl->CreateTexture(&image, 0);
    const float value[4] = {1, 2, 3, 4};
    hooks.ClearTrace();
    // The trace shows name, four values and the last argument after @.
    EXPECT_EQ(fp->SetVector4(&light, value, nullptr, 3), 1);
    // A null value is refused and leaves no trace line, as the three lines below show.
    EXPECT_EQ(fp->SetVector4(&light, nullptr, nullptr, 0), 0);
    EXPECT_EQ(fp->SetFloat(&absent, value, nullptr, 0), 0);
    EXPECT_EQ(fp->SetTexture(&map, texture, 1, nullptr), 1);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"SetVector4 prog1 LightPos 1 2 3 4 @3", "SetFloat prog1 unknown",
                                                 "SetTexture prog1 BaseMap tex2 1"}));
    gl->SetProgram(fp);
    gl->DeleteProgram(fp, 1);  // also clears the current program
    gl->SetProgram(fp);        // no longer ours
    EXPECT_EQ(TraceOf("SetProgram").back(), "SetProgram foreign");
}

// ---------------------------------------------------------------------------
// Lights, options, states, control codes, clipboard

TEST_F(HeadlessTest, LightsTakeTheFirstFreeOfEightSlots)
{
    int lights[9];
    NQLight* light[9];
    for (int i = 0; i < 9; ++i) {
        // Each distinct int stands as a distinct light pointer.
        light[i] = reinterpret_cast<NQLight*>(&lights[i]);
        // Eight slots, 0..7; the ninth add returns -1.
        EXPECT_EQ(gl->AddLight(light[i]), i < 8 ? i : -1) << i;
    }
    gl->RemoveLight(3);
    EXPECT_EQ(gl->GetLight(3), nullptr);
    // A freed slot is the first free one and is taken again.
    EXPECT_EQ(gl->AddLight(light[8]), 3);
    EXPECT_EQ(gl->GetLight(3), light[8]);
    gl->UpdateLight(3, light[0]);
    EXPECT_EQ(gl->GetLight(3), light[0]);
    EXPECT_EQ(gl->AddLight(nullptr), -1);
    EXPECT_EQ(gl->GetLight(8), nullptr);
    // Indices outside 0..7 give null; removing one is ignored.
    EXPECT_EQ(gl->GetLight(-1), nullptr);
    gl->RemoveLight(99);
}

int g_displayChanges = 0;
// Counts calls to the display change handler.
void CountDisplayChange(void*) { ++g_displayChanges; }

TEST_F(HeadlessTest, OptionsApplyKnownChoicesAndResetOnAntialiasing)
{
    g_displayChanges = 0;
    gl->SetDisplayChangeHandler(CountDisplayChange, nullptr);
    NQGLOptions* options = gl->GetOptions();
    ASSERT_EQ(options->count, 3);
    EXPECT_STREQ(options->entries[1].name, "Antialiasing");

    // The client edits the record in place, then hands it back.
    options->entries[0].choice = 0;  // vertical sync off: no reset
    gl->SetOptions(options);
    EXPECT_EQ(g_displayChanges, 0);
    options->entries[1].choice = 1;
    gl->SetOptions(options);
    EXPECT_EQ(g_displayChanges, 1);
    // Antialiasing has three choices, so 9 is stored as 2; each change calls the handler.
    options->entries[1].choice = 9;  // beyond the choices: the last one
    gl->SetOptions(options);
    EXPECT_EQ(g_displayChanges, 2);
    EXPECT_EQ(gl->GetOptions()->entries[1].choice, 2);
    // One value per entry: vertical sync, antialiasing, then the third entry's choice of 1.
    EXPECT_EQ(TraceOf("SetOptions"),
              (std::vector<std::string>{"SetOptions 0 0 1", "SetOptions 0 1 1", "SetOptions 0 2 1"}));

    NQGLOption foreign[] = {{"Unknown", nullptr, 5}, {"Antialiasing", nullptr, 0}};
    NQGLOptions other = {foreign, 2};
    // Entries are matched by name: the unknown one is ignored and antialiasing going from 2 to 0
    // calls the handler again.
    gl->SetOptions(&other);
    EXPECT_EQ(g_displayChanges, 3);
    // A null record changes nothing and calls no handler.
    gl->SetOptions(nullptr);
    EXPECT_EQ(g_displayChanges, 3);
}

TEST_F(HeadlessTest, StatesReportTheDriverAndKeepWhatIsSet)
{
    struct {
        int id;
        int value;
    } defaults[] = {{NQGL_STATE_SHADERS, 1},        {NQGL_STATE_LINEAR_COLOUR, 0},   {NQGL_STATE_EXTENT_MODE, 0},
                    {NQGL_STATE_MAX_SHADER_LIGHTS, 8}, {NQGL_STATE_SHADOW_SUPPORT, 1}, {NQGL_STATE_RENDER_MODE, 0},
                    {-1, 0},                        {1000, 0}};
    for (auto& d : defaults)
        EXPECT_EQ(gl->GetState(d.id), d.value) << d.id;
    gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_SHADOW);
    gl->SetState(1000, 1);
    EXPECT_EQ(gl->GetState(NQGL_STATE_RENDER_MODE), NQGL_RENDER_SHADOW);
    // A set on an unknown id is not kept.
    EXPECT_EQ(gl->GetState(1000), 0);
}

TEST_F(HeadlessTest, ControlCodes)
{
    int32_t value = 5;
    EXPECT_EQ(gl->Control(NQGL_CONTROL_VALUE, &value), 1);
    EXPECT_EQ(gl->Control(NQGL_CONTROL_FLIP, nullptr), 1);
    int parked = 0;
    EXPECT_EQ(gl->Control(NQGL_CONTROL_SET_POINTER, &parked), 1);
    void* fetched = nullptr;
    // GET_POINTER writes back the pointer SET_POINTER was given.
    EXPECT_EQ(gl->Control(NQGL_CONTROL_GET_POINTER, &fetched), 1);
    EXPECT_EQ(fetched, &parked);
    // An unknown code returns 0.
    EXPECT_EQ(gl->Control(42, &value), 0);
    EXPECT_EQ(TraceOf("Flip"), std::vector<std::string>{"Flip"});
}

TEST_F(HeadlessTest, ClipboardKeepsTheGivenLength)
{
    EXPECT_EQ(gl->GetClipboardText(), nullptr);
    // A length of 3 keeps only "hel"; the copy returned is freed with FreeText.
    gl->SetClipboardText("hello", 3);
    char* text = gl->GetClipboardText();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "hel");
    gl->FreeText(text);
    // A length of -1 takes the text to its end.
    gl->SetClipboardText("hi", -1);
    text = gl->GetClipboardText();
    EXPECT_STREQ(text, "hi");
    gl->FreeText(text);
    gl->SetClipboardText(nullptr, 0);
    // Null text empties the clipboard again.
    EXPECT_EQ(gl->GetClipboardText(), nullptr);
}

}  // namespace
