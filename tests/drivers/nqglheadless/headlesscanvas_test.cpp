// The headless driver's recorded pictures: a picture read back equals the
// same calls drawn at once, snapshots keep their picture, and a picture that
// nobody reads holds no pixels while what it records stays bounded.
#include "drivers/nqglheadless/headlesscanvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace headless {
namespace {

constexpr uint32_t kBlue = 0xff0000ffu, kRed = 0xffff0000u, kGreen = 0xff00ff00u;

// A 2D primitive that owns its arrays.
struct Shape {
    uint32_t kind;
    std::vector<float> positions, colours, texcoords;
    std::vector<uint16_t> indices;
    std::vector<float> material = {1, 1, 1, 1};

    RasterPrimitive View(const Surface* texture) const
    {
        auto array = [](const std::vector<float>& v) { return v.empty() ? nullptr : v.data(); };
        return {kind,
                int(positions.size() / 3),
                positions.data(),
                array(colours),
                array(texcoords),
                int(indices.size()),
                indices.empty() ? nullptr : indices.data(),
                material.data(),
                texture};
    }
};

// An axis-aligned quad strip in the material colour, texture 0..1 across.
Shape Quad(float x0, float y0, float x1, float y1, std::vector<float> colour)
{
    return {16389, {x0, y0, 0, x1, y0, 0, x0, y1, 0, x1, y1, 0}, {}, {0, 0, 1, 0, 0, 1, 1, 1}, {}, std::move(colour)};
}

// A picture recorded and the same calls drawn at once, side by side.
struct Twin {
    Twin(int width, int height) : canvas(Canvas::Blank(width, height)), drawn(Surface::Zeroed(width, height)) {}

    void Fill(PixelRect rect, uint32_t pixel)
    {
        canvas.Fill(rect, pixel);
        FillSurface(drawn, rect, pixel);
    }
    void Draw(const Shape& shape, Twin* texture = nullptr)
    {
        canvas.Draw(shape.View(nullptr), texture ? texture->canvas.Snapshot() : nullptr);
        RasterisePrimitive(drawn, shape.View(texture ? &texture->drawn : nullptr));
    }

    Canvas canvas;
    Surface drawn;
};

void ExpectSamePixels(const Surface* read, const Surface& drawn, const char* what)
{
    ASSERT_NE(read, nullptr) << what;
    ASSERT_EQ(read->width, drawn.width) << what;
    ASSERT_EQ(read->height, drawn.height) << what;
    EXPECT_EQ(std::memcmp(read->memory.Data(), drawn.memory.Data(), drawn.memory.Size()), 0) << what;
}

Surface CopyOf(const Surface& s)
{
    Surface copy = Surface::Zeroed(s.width, s.height);
    CopySurface(copy, s);
    return copy;
}

// Fills, partial and whole, opaque and see-through quads, textures that are
// pictures themselves and change after they were sampled, lines and
// indexed triangles: read back at two points, the recording shows what
// drawing every call at once showed then.
TEST(HeadlessCanvas, ReadPictureEqualsTheCallsDrawnAtOnce)
{
    Twin texels(4, 4), target(8, 8), picture(32, 16);
    texels.Fill({0, 0, 2, 4}, 0x80ffff00u);
    texels.Fill({2, 0, 4, 4}, kRed);
    target.Fill({0, 0, 8, 4}, kRed);
    target.Draw({16390, {0, 0, 0, 8, 0, 0, 4, 8, 0}, {0, 1, 0, 0.5f, 0, 0, 1, 1, 1, 1, 1, 0.25f}, {}, {0, 1, 2}});

    picture.Fill({0, 0, 32, 16}, kBlue);
    picture.Draw(Quad(1, 1, 20, 9, {1, 1, 1, 0.5f}), &texels);
    picture.Draw(Quad(4, 2, 10, 6, {0, 1, 0, 1}));   // opaque over part of the last
    picture.Draw(Quad(12, 4, 28, 14, {1, 1, 1, 1}), &target);
    target.Fill({0, 0, 8, 8}, kGreen);   // after it was sampled
    picture.Fill({2, 10, 30, 12}, 0);    // a scissored see-through clear
    picture.Draw({16387, {0, 15.5f, 0, 31, 0.5f, 0}, {}, {}, {}, {1, 0, 1, 0.75f}});
    picture.Draw({16390,
                  {2, 2, 0, 6, 2, 0, 2, 6, 0, 6, 6, 0, 20, 3, 0, 30, 8, 0, 22, 15, 0},
                  {},
                  {0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0.5f, 1},
                  {0, 1, 2, 2, 1, 3, 4, 5, 6},
                  {1, 0.5f, 0.25f, 0.6f}},
                 &texels);
    CanvasSnapshot first = picture.canvas.Snapshot();
    Surface firstDrawn = CopyOf(picture.drawn);
    ExpectSamePixels(picture.canvas.Pixels(), picture.drawn, "first read");

    // On over what was read: the snapshot's pixels stay as they were.
    picture.Draw(Quad(0, 0, 16, 16, {1, 0, 0, 0.5f}), &target);
    picture.Fill({8, 8, 24, 12}, kGreen);
    ExpectSamePixels(picture.canvas.Pixels(), picture.drawn, "second read");
    ExpectSamePixels(SnapshotPixels(first), firstDrawn, "snapshot");
    ExpectSamePixels(target.canvas.Pixels(), target.drawn, "sampled target");
}

// Each picture samples the one before: reading the last draws them all.
TEST(HeadlessCanvas, PicturesSamplingPicturesReadBackRight)
{
    std::vector<std::unique_ptr<Twin>> chain;
    for (int i = 0; i < 12; ++i) {
        chain.push_back(std::make_unique<Twin>(8, 8));
        Twin& t = *chain.back();
        t.Fill({0, 0, 8, 8}, i % 2 ? kRed : kBlue);
        t.Draw(Quad(1, 1, 7, 7, {1, 1, 1, 0.75f}), i > 0 ? chain[size_t(i - 1)].get() : nullptr);
        t.Draw(Quad(float(i % 8), 0, float(i % 8) + 1, 8, {0, 1, 0, 0.5f}));
    }
    ExpectSamePixels(chain.back()->canvas.Pixels(), chain.back()->drawn, "last of the chain");
    ExpectSamePixels(chain.front()->canvas.Pixels(), chain.front()->drawn, "first of the chain");
}

// A picture drawn over and over and never read holds no pixels when what
// it draws hides what it drew before or blends nothing, and is drawn once
// its recording outgrows its budget otherwise; either way it reads back
// right.
TEST(HeadlessCanvas, UnreadPictureStaysBounded)
{
    struct Case {
        const char* what;
        Shape (*shape)(int i);
        bool pixelsMade;
    } cases[] = {
        {"opaque quads over one place",
         [](int i) { return Quad(4, 4, 40, 40, {float(i % 2), 0, 1, 1}); }, false},
        {"see-through quads at one place", [](int) { return Quad(4, 4, 40, 40, {1, 0, 0, 0}); }, false},
        {"translucent quads over one another",
         [](int i) { return Quad(float(i % 32), 4, float(i % 32) + 8, 40, {1, 0, 0, 0.25f}); }, true},
    };
    for (const Case& c : cases) {
        Twin picture(64, 64);
        picture.Fill({0, 0, 64, 64}, kBlue);
        for (int i = 0; i < 3000; ++i) {
            picture.Draw(c.shape(i));
            if (i % 7 == 0 && c.pixelsMade)
                picture.Fill({50, 50, 60, 60}, kGreen);
        }
        EXPECT_EQ(SnapshotHasPixels(picture.canvas.Snapshot()), c.pixelsMade) << c.what;
        ExpectSamePixels(picture.canvas.Pixels(), picture.drawn, c.what);
    }
}

// The client's tiled presentation: each frame clears a target, draws on it,
// and shows it as one tile of a display that is never cleared. A tile hides
// the one drawn there before, so the display keeps a tile per place and
// neither it nor the targets get pixels until the display is read.
TEST(HeadlessCanvas, TilesOfAFreshTargetEachFrameStayRecorded)
{
    Twin display(64, 32);
    std::vector<std::unique_ptr<Twin>> keep;   // the eager side's targets
    for (int frame = 0; frame < 400; ++frame) {
        keep.push_back(std::make_unique<Twin>(32, 16));
        Twin& target = *keep.back();
        target.Fill({0, 0, 32, 16}, 0xff000000u | uint32_t(frame * 7 % 256) << 8);
        for (int i = 0; i < 8; ++i)
            target.Draw(Quad(float(i * 3), float(i), float(i * 3 + 10), float(i + 6), {1, 0, 0, 0.5f}));
        int tile = frame % 16;
        float x = float(tile % 4 * 16), y = float(tile / 4 * 8);
        display.Draw(Quad(x, y, x + 16, y + 8, {1, 1, 1, 1}), &target);
        if (keep.size() > 16)
            keep.erase(keep.begin());
    }
    EXPECT_FALSE(SnapshotHasPixels(display.canvas.Snapshot()));
    EXPECT_FALSE(SnapshotHasPixels(keep.back()->canvas.Snapshot()));
    ExpectSamePixels(display.canvas.Pixels(), display.drawn, "display");
}

// A draw that samples a picture wholly transparent blends nothing and is
// not kept, nor does it make the picture it samples draw pixels.
TEST(HeadlessCanvas, TransparentTexturesAreNotSampled)
{
    Twin blank(16, 16), picture(16, 16);
    for (int i = 0; i < 5000; ++i)
        picture.Draw(Quad(0, 0, 16, 16, {1, 1, 1, 1}), &blank);
    EXPECT_FALSE(SnapshotHasPixels(picture.canvas.Snapshot()));
    EXPECT_FALSE(SnapshotHasPixels(blank.canvas.Snapshot()));
    ExpectSamePixels(picture.canvas.Pixels(), picture.drawn, "picture");
}

}  // namespace
}  // namespace headless
