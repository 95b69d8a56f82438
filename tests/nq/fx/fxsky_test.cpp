// The backdrop's objects on the headless render driver: star fields (sizes,
// seeded skies, catalogues, the 16-bit limit), sky boxes (faces, texture
// lists, passes), planets and rings (spheres, the shared texture set,
// passes, the frustum test) and atmospheres (wavelengths, the limb band and
// per-vertex colours against a reference computed here in double precision).
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nq/fx/atmospherereference.h"
#include "nq/fx/fxatmosphere.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxplanet.h"
#include "nq/fx/fxskybox.h"
#include "nq/fx/fxstarfield.h"
#include "nq/display/gimage.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/effecttest.h"
#include "testlog.h"

namespace {

using effecttest::HeadlessSupervisor;
using effecttest::TraceStarting;

// Pi to double precision, used for the azimuths, sphere angles and band latitudes in the expected
// values below.
constexpr double kPi = 3.14159265358979323846;

// A small 32-bit TGA of one colour (B G R A bytes), as a memory file.
std::string Tga(int width, int height, const uint8_t bgra[4])
{
    // The 18-byte TGA header starts all zero, so the ID length, colour map fields and origin stay
    // 0 unless they are set below.
    std::string t(18, '\0');
    // Image type 2 is uncompressed true-colour in the TGA format.
    t[2] = 2;
    // Width and height are stored little-endian in 16 bits, low byte first, so a width of 2 gives
    // the bytes 2, 0.
    t[12] = char(width & 0xff), t[13] = char(width >> 8);
    t[14] = char(height & 0xff), t[15] = char(height >> 8);
    // 32 bits per pixel; the descriptor 0x28 gives eight alpha bits and rows stored top first.
    t[16] = 32, t[17] = 0x28;
    // Pixel data follows the header directly as the same four bytes repeated width times height
    // times, so a 2x2 image is 18 + 16 bytes long.
    for (int i = 0; i < width * height; ++i)
        t.append(reinterpret_cast<const char*>(bgra), 4);
    return t;
}

// Fixture for every scene test here: a headless supervisor, a game clock and an FXInfo, with the
// clock and the FXInfo installed as the process-wide current ones.
class SkyTest : public testing::Test {
protected:
    SkyTest()
    {
        // The clock is reset before it is installed, so every test starts from the same time of
        // 1000.
        clock.Reset(1000);
        SetCurrentGameClock(&clock);
        // The destructor clears both global pointers in reverse order, before the members they
        // point to are destroyed.
        SetFXInfo(&info);
        // A frustum that holds everything: every plane passes with d huge.
        for (auto& plane : hs->m_frustum) {
            plane[0] = plane[1] = plane[2] = 0;
            plane[3] = 1e9f;
        }
        // Clears the driver trace so that any draws made while setting up are not counted by
        // Draws.
        NQGLHeadless_ClearTrace();
    }
    ~SkyTest() override
    {
        SetFXInfo(nullptr);
        SetCurrentGameClock(nullptr);
    }
    // Builds a named FXInfo list whose items are split on single spaces into words, replacing any
    // list of the same name; two spaces in a row give an empty word.
    void AddList(const std::string& name, const std::vector<std::string>& items)
    {
        auto list = std::make_unique<FXInfoList>(name.c_str());
        for (const std::string& item : items) {
            auto words = std::make_unique<FXStringList>();
            size_t at = 0;
            // at moves one past each space; the last word ends at the item's end because a missing
            // space is taken as the size, and an empty item gives no words.
            while (at < item.size()) {
                size_t space = item.find(' ', at);
                if (space == std::string::npos)
                    space = item.size();
                words->words.push_back(item.substr(at, space - at));
                at = space + 1;
            }
            list->items.push_back(std::move(words));
        }
        info.lists[name] = std::move(list);
    }
    // Counts the trace entries that start with "DrawBuffers" since the last clear; each test
    // clears the trace just before the Render it measures.
    int Draws() { return int(TraceStarting("DrawBuffers").size()); }

    HeadlessSupervisor hs;
    GameClock clock;
    FXInfo info;
    effecttest::ProgramFiles files;  // memory files of the archive layer
};

// Reads vertex i from a packed float array of three values, x y z, per vertex.
GVector Vertex(const float* v, int i)
{
    return {v[3 * i], v[3 * i + 1], v[3 * i + 2]};
}

// Each star is a quad of the four consecutive vertices 4*star to 4*star+3, and their mean is the
// star's position.
GVector QuadCentre(const StarField& f, int star)
{
    GVector c{0, 0, 0};
    for (int k = 0; k < 4; ++k)
        c += Vertex(f.positions, 4 * star + k);
    return c * 0.25f;
}

float QuadHalfSize(const StarField& f, int star)
{
    // Corner 0 to corner 2 is the diagonal 2h sqrt 2.
    return Length(Vertex(f.positions, 4 * star + 2) - Vertex(f.positions, 4 * star)) / (2.0f * std::sqrt(2.0f));
}

// ---------------------------------------------------------------------------
// Star field

TEST(StarSizes, MagnitudesGiveSizeAndBrightness)
{
    // Each row gives a magnitude with its expected size and brightness: magnitude 0 grows past
    // size 1, while magnitudes 5 and 6 sit at the 0.2 floor and lose brightness instead.
    struct Case {
        float magnitude, size, brightness;
    } cases[] = {{1, 1, 1}, {0, 1.61f, 1}, {5, 0.2f, 0.744f}, {6, 0.2f, 0.462f}};
    for (const Case& c : cases) {
        float size, brightness;
        StarSizeFromMagnitude(c.magnitude, &size, &brightness);
        EXPECT_NEAR(size, c.size, 1e-3f) << "magnitude " << c.magnitude;
        EXPECT_NEAR(brightness, c.brightness, 1e-3f) << "magnitude " << c.magnitude;
    }
}

TEST_F(SkyTest, CatalogueStarsGetHalfSizesByRadiusAndFaceTheCentre)
{
    // Three catalogue lines of six numbers: the first two differ in position, and the third
    // differs in its third field, 5 instead of 1.
    files.Add("stars/test.txt", "0 0 1 0 0 15000\n"
                                "0 0 1 0 10 0\n"
                                "0 0 5 0 0 -15000\n");
    struct Case {
        float radius;
        float halfSize[3];
    } cases[] = {{15000, {382.5f, 382.5f, 76.5f}}, {7500, {191.25f, 191.25f, 38.25f}}};
    for (const Case& c : cases) {
        StarField field("stars/test.txt", 3, 0, c.radius);
        // Build takes the catalogue name again; passing the field's own fileName reads the file
        // added above.
        field.Build(field.fileName);
        for (int s = 0; s < 3; ++s) {
            EXPECT_NEAR(QuadHalfSize(field, s), c.halfSize[s], 1e-2f) << "radius " << c.radius << " star " << s;
            // The quad lies in the plane through the star facing the centre.
            const GVector centre = QuadCentre(field, s);
            // NormalizeOrZero keeps a star lying at the origin from dividing by zero.
            const GVector n = NormalizeOrZero(centre);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(Dot(Vertex(field.positions, 4 * s + k) - centre, n), 0.0f, 1e-2f);
        }
        // Colours hold four RGBA floats per corner, 16 per star, so index 32 is star 2's first red
        // value; it matches the magnitude-5 brightness 0.744.
        EXPECT_NEAR(field.colours[4 * 8], 0.7442f, 1e-4f) << "the dim star's first corner";
    }
}

TEST_F(SkyTest, RandomSkyFollowsTheSeededGeneratorDrawForDraw)
{
    // The backdrop id seeds the generator, so the same id must give the same sky.
    const uint32_t backdropId = 0x3041;
    const float radius = 15000;
    StarField field(nullptr, 9000, backdropId, radius);
    field.Build(nullptr);
    ASSERT_NE(field.primitive, nullptr);
    // Each star takes four vertices and six indices, which make two triangles.
    EXPECT_EQ(field.primitive->Kind(), NQPRIM_TRIANGLES);
    EXPECT_EQ(field.primitive->count, 4 * 9000);
    EXPECT_EQ(field.primitive->data.trianglearray.numindices, 6 * 9000);

    // The reference replays std::mt19937 seeded with the id; each star uses three draws in order:
    // size, azimuth, height.
    std::mt19937 reference(backdropId);
    // Divides a 32-bit output by 2^32 - 1, so both 0 and 1 can occur.
    auto draw = [&reference]() { return float(double(reference()) / 4294967295.0); };
    for (int s = 0; s < 9000; ++s) {
        const float r = draw();
        // Worked values: r = 0 gives 1 / (0.25 * 10^0.45) ≈ 1 / 0.705 ≈ 1.42; r = 1 gives about 1
        // / (0.25 * 60.2) ≈ 0.066, which is then clamped to 0.2 with brightness 0.066 / 0.2 ≈
        // 0.33.
        float size = 1.0f / (0.25f * std::pow(9000.0f * r + 10.0f, 0.45f)), brightness = 1;
        if (size <= 0.2f)
            brightness = std::min(1.0f, size) / 0.2f, size = 0.2f;
        const double azimuth = 2 * kPi * draw();
        // A height uniform in [-radius, radius] together with a uniform azimuth spreads the stars
        // evenly over the sphere's surface.
        const double z = radius * (-1.0 + 2.0 * draw());
        // The max with 0 keeps rounding near the poles from giving a negative square root.
        const double around = std::sqrt(std::max(0.0, double(radius) * radius - z * z));
        const GVector expected = {float(around * std::cos(azimuth)), float(around * std::sin(azimuth)), float(z)};
        const GVector centre = QuadCentre(field, s);
        // ASSERT stops at the first star that differs instead of reporting up to 9000 failures;
        // 0.05 allows for float against double.
        ASSERT_NEAR(Length(centre - expected), 0.0f, 0.05f) << "star " << s;
        ASSERT_NEAR(QuadHalfSize(field, s), size * 382.5f, 1e-2f) << "star " << s;
        // Only the first corner's red and alpha are checked; the brightness shows in red, and
        // alpha stays 1.
        ASSERT_FLOAT_EQ(field.colours[16 * s], brightness) << "star " << s;
        ASSERT_FLOAT_EQ(field.colours[16 * s + 3], 1.0f);
    }

    // A second field with the same seed must lay its positions down bit for bit the same.
    StarField again(nullptr, 9000, backdropId, radius);
    again.Build(nullptr);
    EXPECT_EQ(memcmp(field.positions, again.positions, sizeof(float) * 3 * 4 * 9000), 0);
}

TEST_F(SkyTest, QuadsIndexTheirOwnFourCornersUpToTheSixteenBitLimit)
{
    RecordingLog log;
    ScopedGameLog scoped(&log);
    struct Case {
        int asked, built;
    } cases[] = {{9000, 9000}, {StarField::kMaxStars, StarField::kMaxStars}, {20000, StarField::kMaxStars}};
    for (const Case& c : cases) {
        StarField field(nullptr, c.asked, 7, 15000);
        field.Build(nullptr);
        ASSERT_EQ(field.numStars, c.built);
        ASSERT_EQ(field.primitive->count, 4 * c.built);
        const uint16_t* index = field.indices;
        for (int s = 0; s < c.built; ++s) {
            const int first = 4 * s;
            // Two triangles sharing the diagonal from corner 0 to corner 2, with no index reaching
            // into another star's quad.
            const int expected[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
            for (int k = 0; k < 6; ++k)
                ASSERT_EQ(index[6 * s + k], expected[k]) << c.asked << " stars, star " << s;
        }
    }
    // ScopedGameLog routes the game log into the RecordingLog for the test's lifetime, and
    // Contains matches a substring.
    EXPECT_TRUE(log.Contains("20000 stars asked for"));
}

TEST_F(SkyTest, ShortOrMalformedCataloguesLeaveTheMissingStarsOut)
{
    RecordingLog log;
    ScopedGameLog scoped(&log);
    // Only the first line is a whole star; the others are text, five numbers, a NaN, an infinity
    // and a line whose third field is -5000.
    files.Add("stars/short.txt", "0 0 1 0 0 15000\n"
                                 "not a star\n"
                                 "0 0 1 15000 0\n"
                                 "0 0 1 nan 0 15000\n"
                                 "0 0 1 inf 0 15000\n"
                                 "0 0 -5000 0 0 15000\n");
    StarField field("stars/short.txt", 8, 0, 15000);
    field.Build(field.fileName);
    EXPECT_NEAR(QuadHalfSize(field, 0), 382.5f, 1e-2f);
    // Stars that no line supplies stay degenerate, with zero size at the origin, so they cover no
    // pixels.
    for (int s = 1; s < 8; ++s) {
        EXPECT_EQ(QuadHalfSize(field, s), 0.0f) << "star " << s;
        EXPECT_EQ(Length(QuadCentre(field, s)), 0.0f) << "star " << s;
    }
    // Both the count of bad lines and the stars held against the count asked are reported.
    EXPECT_TRUE(log.Contains("5 lines of star catalogue stars/short.txt are not six finite numbers"));
    EXPECT_TRUE(log.Contains("holds 6 of 8 stars"));
}

TEST_F(SkyTest, AStarFieldDrawsAroundTheEyeButNotInTheGlowPass)
{
    StarField field(nullptr, 100, 1, 15000);
    GVector eye{10, 20, 30}, look{0, 0, 1}, up{0, 1, 0};
    // The camera is set on the driver directly; the field draws around this eye.
    hs.gl->SetCamera(2, &eye, &look, &up);
    NQGLHeadless_ClearTrace();
    field.Render(hs.gl, 1);
    EXPECT_EQ(Draws(), 1);
    // A Render without AddPost leaves field.mesh null afterwards.
    EXPECT_EQ(field.mesh, nullptr) << "a draw without a mesh builds one for itself only";

    // In the glow render mode the field draws nothing; the mode goes back to normal so the posting
    // checks below are unaffected.
    hs.gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_GLOW);
    NQGLHeadless_ClearTrace();
    field.Render(hs.gl, 1);
    EXPECT_EQ(Draws(), 0);
    hs.gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_NORMAL);

    // AddPost files the field in the background post list and builds a lasting mesh; RemovePost
    // frees the mesh and clears built, so the next use builds again.
    field.AddPost(0);
    EXPECT_EQ(field.m_post, NQPOST_BACKGROUND);
    EXPECT_NE(field.mesh, nullptr);
    field.RemovePost(0);
    EXPECT_EQ(field.mesh, nullptr);
    EXPECT_EQ(field.built, 0);
}

// ---------------------------------------------------------------------------
// Sky box

TEST_F(SkyTest, SkyBoxFacesHaveTheirCornersAndTextureCoordinates)
{
    const float s = 50;
    // Expected corners for each face as four x y z triples in strip order, indexed as the faces
    // array is.
    const float corners[SKY_FACES][12] = {
        {-s, s, -s, s, s, -s, -s, s, s, s, s, s},     {-s, -s, s, s, -s, s, -s, -s, -s, s, -s, -s},
        {-s, s, s, s, s, s, -s, -s, s, s, -s, s},     {s, s, s, s, s, -s, s, -s, s, s, -s, -s},
        {s, s, -s, -s, s, -s, s, -s, -s, -s, -s, -s}, {-s, s, -s, -s, s, s, -s, -s, -s, -s, -s, s},
    };
    SkyBox box(nullptr, 0, 1, 20000);
    // SetSize 50 rebuilds every face's corners at plus or minus 50.
    box.SetSize(s);
    for (int f = 0; f < SKY_FACES; ++f) {
        EXPECT_EQ(box.faces[f]->Kind(), NQPRIM_STRIP);
        EXPECT_EQ(box.faces[f]->count, 4);
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(box.faces[f]->data.strip.vertex[k], corners[f][k]) << "face " << f << " value " << k;
        const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};  // the headless driver is no "OpenGL 4"
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(box.faces[f]->data.strip.texcoord[k], uv[k]) << "face " << f;
    }
    float flipped[8];
    // The flipped coordinates swap v between 0 and 1, reversing the rows of each face.
    SkyBoxTexCoords(true, flipped);
    const float expectFlipped[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    EXPECT_EQ(memcmp(flipped, expectFlipped, sizeof flipped), 0);
    // The mesh takes -x, -z, +x, +z, -y, +y.
    const int order[SKY_FACES] = {SKY_NEG_X, SKY_NEG_Z, SKY_POS_X, SKY_POS_Z, SKY_NEG_Y, SKY_POS_Y};
    // The mesh holds one opaque part per face, six in all, in the order above rather than the
    // faces array's order.
    ASSERT_EQ(box.mesh->m_opaque.size(), 6u);
    for (int i = 0; i < SKY_FACES; ++i)
        EXPECT_EQ(box.mesh->m_opaque[size_t(i)]->primitive, box.faces[order[i]]);
}

TEST_F(SkyTest, BlendsChooseTheFaceCodeAndThePasses)
{
    struct Case {
        int blend;
        uint32_t code;
        int drawsInPass0, drawsInPass1;
    } cases[] = {{0, 12, 6, 0}, {1, 53, 0, 6}, {2, 23, 0, 6}, {3, 8213, 0, 6}};
    for (const Case& c : cases) {
        SkyBox box(nullptr, c.blend, 0, 100);
        EXPECT_EQ(box.faces[0]->material->flags, c.code);
        NQGLHeadless_ClearTrace();
        box.Render(hs.gl, 0);
        EXPECT_EQ(Draws(), c.drawsInPass0) << "blend " << c.blend;
        NQGLHeadless_ClearTrace();
        box.Render(hs.gl, 1);
        EXPECT_EQ(Draws(), c.drawsInPass1) << "blend " << c.blend;
    }
}

TEST_F(SkyTest, TextureListsLoadOnlyWithSixItems)
{
    // TGA pixel bytes run blue, green, red, alpha, so 255, 0, 0 is pure blue.
    const uint8_t blue[4] = {255, 0, 0, 255};
    std::vector<std::string> six;
    for (int f = 0; f < 6; ++f) {
        six.push_back("sky/face" + std::to_string(f) + ".tga");
        files.Add(six.back(), Tga(2, 2, blue));
    }
    AddList("Six", six);
    // The same textures without the sixth.
    AddList("Five", std::vector<std::string>(six.begin(), six.begin() + 5));

    // A five-item list loads nothing: every face's texture map stays null.
    SkyBox five("Five", 0, 0, 100);
    for (NQPrimitive* face : five.faces)
        EXPECT_EQ(face->material->texturemap, nullptr);

    SkyBox box("Six", 0, 0, 100);
    for (int f = 0; f < 6; ++f) {
        ASSERT_NE(box.faces[f]->material->texturemap, nullptr);
        EXPECT_STREQ(box.faces[f]->material->texturemap->name, six[size_t(f)].c_str());
    }
    box.SetTexture("Six");
    EXPECT_TRUE(box.faces[0]->material->texturemap->IsLoaded()) << "the same name evicts nothing";
    box.SetTexture("Five");
    EXPECT_FALSE(box.faces[0]->material->texturemap->IsLoaded()) << "another list evicts the old textures";
    box.Animate(0);
    EXPECT_FALSE(box.faces[0]->material->texturemap->IsLoaded()) << "a five-item list reloads nothing";
}

TEST_F(SkyTest, TargetsShowWhiteWithTheBlendCodeAndOneMoreReference)
{
    NQTexture* targets[SKY_FACES];
    const uint8_t grey[4] = {128, 128, 128, 255};
    for (int f = 0; f < SKY_FACES; ++f) {
        files.Add("t" + std::to_string(f) + ".tga", Tga(1, 1, grey));
        targets[f] = hs->GetTexture(("t" + std::to_string(f) + ".tga").c_str(), 0);
        ASSERT_NE(targets[f], nullptr);
    }
    // The count is read before the box exists, so the checks below test its gain and return
    // relative to this value.
    const int before = targets[0]->refcount;
    {
        // The inner scope ends the box's life before the final refcount check, so that check sees
        // the reference the box took given back.
        SkyBox box(nullptr, 0, 1, 20000);
        // SetColor comes before SetTargets, yet the targets show white whatever colour was set.
        box.SetColor(0.5f, 0.5f, 0.5f, 0.5f);
        box.SetTargets(targets);
        for (int f = 0; f < SKY_FACES; ++f) {
            EXPECT_EQ(box.faces[f]->material->texturemap, targets[f]);
            EXPECT_EQ(box.faces[f]->material->flags, 12u);
            for (float c : box.faces[f]->material->diffuse)
                EXPECT_EQ(c, 1.0f);
        }
        EXPECT_EQ(targets[0]->refcount, before + 1);
    }
    EXPECT_EQ(targets[0]->refcount, before);
    // Returns the references GetTexture gave the test.
    for (NQTexture* t : targets)
        hs->ReleaseTexture(t);
}

TEST(SkyOpacity, ColourImagesTakeTheirAlphaFromTheOpacityImage)
{
    // Builds a 32-bit GImage with a shift of 2 over a copy of the given bytes in NQMalloc memory;
    // every image is freed at the end.
    auto image = [](int w, int h, std::vector<uint8_t> bytes) {
        GImage g;
        g.width = w, g.height = h, g.shift = 2, g.bpp = 32, g.format = GIMAGE_8888;
        g.ptr = NQMalloc(bytes.size());
        memcpy(g.ptr, bytes.data(), bytes.size());
        return g;
    };
    GImage colour = image(2, 1, {10, 20, 30, 255, 40, 50, 60, 255});
    // The opacity pixels have the colour bytes 0, 30, 90 and 255, 255, 254; their own alpha bytes
    // are 0.
    GImage opacity = image(2, 1, {0, 30, 90, 0, 255, 255, 254, 0});
    GImage wide = image(1, 1, {0, 0, 0, 0});
    GImage merged;
    ASSERT_TRUE(MergeOpacity(colour, opacity, &merged));
    const auto* p = static_cast<const uint8_t*>(merged.ptr);
    // Merged alpha is the integer mean of the opacity image's colour bytes: (0 + 30 + 90) / 3 = 40
    // and (255 + 255 + 254) / 3 = 254.67, cut to 254; the colour bytes come from the colour image.
    const uint8_t expected[8] = {10, 20, 30, 40, 40, 50, 60, 254};
    EXPECT_EQ(memcmp(p, expected, 8), 0);
    EXPECT_EQ(merged.format, GIMAGE_8888);
    GImage none;
    // Images of different sizes refuse to merge and leave the output with a null pointer.
    EXPECT_FALSE(MergeOpacity(colour, wide, &none));
    EXPECT_EQ(none.ptr, nullptr);
    for (GImage* g : {&colour, &opacity, &wide, &merged})
        g->Free();
}

// ---------------------------------------------------------------------------
// Planets and rings

TEST_F(SkyTest, SpheresHaveTheirVerticesMirroredOrDoubledAsAsked)
{
    const float white[3] = {1, 1, 1};
    struct Case {
        int bands, segments, insideOut, doubleUV;
        int vertices;
    } cases[] = {{20, 32, 0, 0, 693}, {8, 10, 1, 1, 99}};
    for (const Case& c : cases) {
        Planet planet(nullptr, nullptr, white, c.bands, c.segments, 9900, c.insideOut, c.doubleUV, 0);
        const NQTriangleArray& t = planet.primitive->data.trianglearray;
        ASSERT_EQ(planet.primitive->count, c.vertices);
        const GVector top = Vertex(t.vertex, 0);
        // The first vertex is the top pole at y equal to the radius; its u is 1, or 2 when
        // doubled.
        EXPECT_NEAR(top.y, 9900, 1e-2f);
        EXPECT_EQ(t.texcoord[0], c.doubleUV ? 2.0f : 1.0f);
        EXPECT_EQ(t.texcoord[1], 0.0f);
        // Vertex (i = 1, j = B / 2) lies on the equator at theta = 2 pi / L.
        const int rows = c.bands + 1;
        const GVector equator = Vertex(t.vertex, rows + c.bands / 2);
        const float theta = 2 * float(kPi) / float(c.segments);
        // Inside-out mirrors x only; z keeps its sign.
        EXPECT_NEAR(equator.x, (c.insideOut ? -1 : 1) * 9900 * std::sin(theta), 1e-1f);
        EXPECT_NEAR(equator.z, 9900 * std::cos(theta), 1e-1f);
    }
}

TEST_F(SkyTest, PlanetTexturesJoinTheSharedSetUnlessKeptOut)
{
    const uint8_t grey[4] = {90, 90, 90, 255};
    files.Add("textures/rock.tga", Tga(1, 1, grey));
    files.Add("textures/glow.tga", Tga(1, 1, grey));
    const float white[3] = {1, 1, 1};
    // Empties the shared set first so the counts start at zero.
    ReleaseBackdropTextures();
    // The exception goes by the base texture's name; its other slots stay
    // out as well.
    Planet kept("b_planet_ice_02", "textures/rock.tga", white, 4, 4, 100, 0, 0, 0);
    EXPECT_EQ(BackdropTextureCount(), 0u);
    Planet rock("textures/rock.tga", "textures/glow.tga", white, 4, 4, 100, 0, 0, 0);
    Planet again("textures/rock.tga", nullptr, white, 4, 4, 100, 0, 0, 0);
    // Both rock planets share one base texture, and the glow texture is taken once.
    EXPECT_EQ(BackdropTextureCount(), 2u) << "the base and the illumination texture, each once";
    NQTexture* rockTexture = rock.primitive->material->texturemap;
    NQTexture* glowTexture = rock.primitive->material->illummap;
    ASSERT_TRUE(rockTexture->IsLoaded());
    ASSERT_TRUE(glowTexture->IsLoaded());
    // The planets keep their texture pointers, which now report that they are unloaded.
    ReleaseBackdropTextures();
    EXPECT_EQ(BackdropTextureCount(), 0u);
    EXPECT_FALSE(rockTexture->IsLoaded());
    EXPECT_FALSE(glowTexture->IsLoaded());
}

TEST_F(SkyTest, BlendedPlanetsDrawOutsidePassZeroAndRingsNeverInTheGlowPass)
{
    const float white[3] = {1, 1, 1};
    struct Case {
        int blend;
        int pass0, pass1;
    } cases[] = {{0, 1, 0}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}};
    for (const Case& c : cases) {
        Planet planet(nullptr, nullptr, white, 4, 4, 100, 0, 0, c.blend);
        for (int pass : {0, 1}) {
            NQGLHeadless_ClearTrace();
            planet.Render(hs.gl, pass);
            EXPECT_EQ(Draws(), pass ? c.pass1 : c.pass0) << "blend " << c.blend << " pass " << pass;
        }
    }
    PlanetRing ring(nullptr, white, 8, 100, 200);
    hs.gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_GLOW);
    NQGLHeadless_ClearTrace();
    ring.Render(hs.gl, 1);
    EXPECT_EQ(Draws(), 0);
    hs.gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_NORMAL);
    NQGLHeadless_ClearTrace();
    ring.Render(hs.gl, 1);
    EXPECT_EQ(Draws(), 1);
}

TEST_F(SkyTest, RingsLieFlatAndAreCulledByTheirEntrysFirstRadius)
{
    const float white[3] = {1, 1, 1};
    PlanetRing ring(nullptr, white, 16, 300, 5000);  // entry radius1 300, radius2 5000
    const NQTriangleArray& t = ring.primitive->data.trianglearray;
    for (int v = 0; v < ring.primitive->count; ++v) {
        const GVector p = Vertex(t.vertex, v);
        EXPECT_EQ(p.y, 0.0f) << "vertex " << v;
        // All vertices lie in the plane y = 0; those with v = 0 lie on the outer radius 5000 and
        // the rest on the inner 300.
        EXPECT_NEAR(std::hypot(p.x, p.z), t.texcoord[2 * v + 1] == 0 ? 5000 : 300, 1e-2f) << "vertex " << v;
    }
    // One plane x >= 1000 with the ring at the eye: a sphere of radius 5000
    // would reach it, one of radius 300 does not.
    hs->m_frustum[0][0] = 1, hs->m_frustum[0][3] = -1000;
    NQGLHeadless_ClearTrace();
    ring.Render(hs.gl, 1);
    EXPECT_EQ(Draws(), 0);
}

TEST_F(SkyTest, HugeDivisionCountsAreClampedToSixteenBitIndices)
{
    RecordingLog log;
    ScopedGameLog scoped(&log);
    const float white[3] = {1, 1, 1};
    // 1000 bands and segments are clamped to 256 × 256 = 65536 vertices, whose indices 0 to 65535
    // just fit in 16 bits.
    Planet planet(nullptr, nullptr, white, 1000, 1000, 100, 0, 0, 0);
    EXPECT_EQ(planet.primitive->count, 256 * 256);
    const NQTriangleArray& t = planet.primitive->data.trianglearray;
    for (int i = 0; i < t.numindices; ++i)
        ASSERT_LT(int(t.index[i]), planet.primitive->count);
    EXPECT_TRUE(log.Contains("1000 divisions asked for"));
}

// ---------------------------------------------------------------------------
// Atmospheres

TEST(AtmosphereColour, HuesGiveTheirWavelengths)
{
    struct Case {
        float rgb[3];
        float lambda[3];
    } cases[] = {
        {{0, 0, 1}, {0.6586f, 0.5856f, 0.4814f}},
        {{1, 0, 0}, {0.5121f, 0.6389f, 0.6279f}},
        {{0.5f, 0.5f, 0.5f}, {0.5121f, 0.6389f, 0.6279f}},
        {{0, 0, 0}, {0.5121f, 0.6389f, 0.6279f}},
    };
    for (const Case& c : cases) {
        float lambda[3];
        // Red, grey and black all give the same triple; only the blue case shifts the wavelengths.
        AtmosphereWavelengths(c.rgb, lambda);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(lambda[k], c.lambda[k], 1e-4f) << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2];
    }
}

TEST(AtmosphereBand, AnglesAndTheCameraInsideTheAtmosphere)
{
    float alpha, beta;
    // With the camera 20000 from the centre, the expected values equal acos(1000/1100) ≈ 0.4297
    // and acos(1100/20000) ≈ 1.5158.
    AtmosphereBandAngles(1000, 1100, GVector{0, 0, -20000}, &alpha, &beta);
    EXPECT_NEAR(alpha, 0.4297f, 1e-4f);
    EXPECT_NEAR(beta, 1.5158f, 1e-4f);
    // A camera inside the outer radius (1050), inside the planet (500) or at its very centre gives
    // beta 0.
    for (float distance : {1050.0f, 500.0f, 0.0f}) {
        AtmosphereBandAngles(1000, 1100, GVector{0, 0, -distance}, &alpha, &beta);
        EXPECT_EQ(beta, 0.0f) << distance;
    }
}

// The atmosphere tests share the SkyTest scene and its globals under their own suite name.
class AtmosphereTest : public SkyTest {};

TEST_F(AtmosphereTest, TheLimbBandHasItsRingsAndTriangles)
{
    const float blue[3] = {0, 0, 1};
    PlanetAtmosphere atmosphere(blue, 20, 32, 1000, 1100);
    // The inner shell is a sphere of 20 bands by 32 segments, 21 × 33 vertices.
    EXPECT_EQ(atmosphere.inner.count, 33 * 21);
    atmosphere.SetPosition(GVector{0, 0, -20000});
    // The outer shell has 20 rings of 100 segments; 19 gaps between rings × 100 quads × 6 indices
    // = 11400.
    ASSERT_EQ(atmosphere.outer.count, 2000);
    ASSERT_EQ(atmosphere.outer.data.trianglearray.numindices, 11400);
    const float* v = atmosphere.outer.data.trianglearray.vertex;
    // The rings step from alpha down to -(pi/2 - beta) in 20 steps, using the angles
    // AtmosphereBand gives for this camera.
    const float alpha = 0.42974f, beta = 1.51578f, step = (-(float(kPi) / 2 - beta) - alpha) / 20;
    for (int i : {0, 7, 19}) {
        const float lat = alpha + float(i) * step;
        for (int j : {0, 25, 99}) {
            const float phi = 2 * float(kPi) * float(j) / 100;
            // Each expected vertex lies at radius 1111, 1.01 times the outer radius, at latitude
            // lat and longitude phi.
            const GVector expected = GVector{std::cos(phi) * std::cos(lat), std::sin(lat), std::sin(phi) * std::cos(lat)} * 1111.0f;
            EXPECT_NEAR(Length(Vertex(v, 100 * i + j) - expected), 0.0f, 0.05f) << "ring " << i << " segment " << j;
        }
    }
    const uint16_t* index = atmosphere.outer.data.trianglearray.index;
    // The last quad of ring 18 wraps segment 99 back to segment 0: 1899 and 1999 are segment 99 of
    // rings 18 and 19, and 1800 and 1900 are their segment 0.
    const uint16_t lastSegmentOfRing18[6] = {1899, 1999, 1800, 1800, 1999, 1900};
    EXPECT_EQ(memcmp(index + 6 * (18 * 100 + 99), lastSegmentOfRing18, sizeof lastSegmentOfRing18), 0);

    // With the camera inside the atmosphere, beta is 0, and every position must still be finite.
    atmosphere.SetPosition(GVector{0, 0, -1050});  // the camera inside the atmosphere
    for (int k = 0; k < 3 * 2000; ++k)
        ASSERT_TRUE(std::isfinite(v[k])) << "value " << k;
}

TEST_F(AtmosphereTest, TheOpticalDepthTableIsLitAboveAndShadowedBelow)
{
    OpticalDepthTable table;
    table.Build(1000, 1100, 0.25f, 0.1f);
    // Row 0 at columns 0, 31, 62, 93 and 124: for example, column 31 gives exp(-(31/128) / 0.25) =
    // exp(-0.969) ≈ 0.379.
    for (int k = 0; k < 128; k += 31)
        EXPECT_NEAR(table.Entry(0, k)[0], std::exp(-(float(k) / 128) / 0.25f), 1e-4f) << "column " << k;
    // At the ground (column 0) every ray below the horizon hits the planet.
    for (int a = 65; a < 128; a += 20) {
        EXPECT_NEAR(table.Entry(a, 0)[0], 0.75f * table.Entry(a - 1, 0)[0], 1e-6f) << "row " << a;
        EXPECT_NEAR(table.Entry(a, 0)[2], 0.75f * table.Entry(a - 1, 0)[2], 1e-6f) << "row " << a;
    }
}

TEST_F(AtmosphereTest, VertexColoursMatchTheScatteringFormulas)
{
    const float blue[3] = {0.2f, 0.4f, 1.0f};
    PlanetAtmosphere atmosphere(blue, 20, 32, 1000, 1100);
    const GVector planet = {0, 0, -20000};
    atmosphere.SetPosition(planet);
    atmosphere.SetOrientation(Quaternion{0, 0, 0, 1});
    const GVector sun = {60000, 30000, 20000};
    atmosphere.SetLights(sun, GVector{1, 1, 1}, GVector{0, 0, 0}, GVector{0, 0, 0});
    // Reference colours from atmospherereference.h for every vertex, inner shell then outer, three
    // channels each, computed once in double and once in float.
    const std::vector<double> exact = ReferenceShellColours<double>(atmosphere, planet, sun);
    const std::vector<float> close = ReferenceShellColours<float>(atmosphere, planet, sun);
    ASSERT_EQ(exact.size(), size_t(3 * (693 + 2000)));

    // Maps a combined vertex number to its RGBA colour: the 693 inner vertices come first, then
    // the outer ones.
    auto colourOf = [&atmosphere](size_t vertex) {
        const size_t innerCount = size_t(atmosphere.inner.count);
        return vertex < innerCount ? atmosphere.inner.data.trianglearray.colour + 4 * vertex
                                   : atmosphere.outer.data.trianglearray.colour + 4 * (vertex - innerCount);
    };
    // Chosen vertices of both shells, in double precision.
    int lit = 0;
    for (size_t vertex : {0, 10, 100, 250, 400, 692, 693 + 0, 693 + 37, 693 + 512, 693 + 1000, 693 + 1999}) {
        const float* got = colourOf(vertex);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], exact[3 * vertex + k], 2e-3 + 2e-3 * exact[3 * vertex + k])
                << "vertex " << vertex << " channel " << k;
        EXPECT_EQ(got[3], 1.0f);
        // The bool adds as 0 or 1, counting vertices whose reference sum exceeds 0.01, so that
        // matching does not pass on black alone.
        lit += exact[3 * vertex] + exact[3 * vertex + 1] + exact[3 * vertex + 2] > 0.01;
    }
    EXPECT_GE(lit, 4) << "the chosen vertices should mostly see the sun";
    // Every vertex against the same formulas in float.
    for (size_t vertex = 0; vertex < close.size() / 3; ++vertex)
        for (size_t k = 0; k < 3; ++k)
            ASSERT_NEAR(colourOf(vertex)[k], close[3 * vertex + k], 1e-4f + 1e-4f * close[3 * vertex + k])
                << "vertex " << vertex << " channel " << k;
}

TEST_F(AtmosphereTest, DimOrMissingLightsLeaveTheShellsBlack)
{
    const float blue[3] = {0, 0, 1};
    struct Case {
        GVector point, colour;
    } cases[] = {{{60000, 0, 0}, {0.3f, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}, {{0, 0, -20500}, {1, 1, 1}}};
    for (const Case& c : cases) {
        PlanetAtmosphere atmosphere(blue, 8, 8, 1000, 1100);
        atmosphere.SetPosition(GVector{0, 0, -20000});
        atmosphere.SetOrientation(Quaternion{0, 0, 0, 1});
        atmosphere.SetLights(c.point, c.colour, GVector{0, 0, 0}, GVector{0, 0, 0});
        for (const NQPrimitive* shell : {&atmosphere.inner, &atmosphere.outer})
            for (int k = 0; k < 4 * shell->count; ++k)
                ASSERT_EQ(shell->data.trianglearray.colour[k], 0.0f) << c.colour.x << " value " << k;
        // Shells left black still count as built.
        EXPECT_EQ(atmosphere.built, 1);
    }
}

TEST_F(AtmosphereTest, AnAtmosphereDrawsBothShellsInPassZeroOnly)
{
    // Blended engine materials under the shells' names.
    NQMaterial* innerMaterial = hs->GetMaterial("InnerAtmosphere");
    NQMaterial* outerMaterial = hs->GetMaterial("OuterAtmosphere");
    // Both engine materials are marked blended before the atmosphere takes them.
    innerMaterial->flags = outerMaterial->flags = NQMAT_BLENDED;
    {
        const float blue[3] = {0, 0, 1};
        PlanetAtmosphere atmosphere(blue, 8, 8, 1000, 1100);
        atmosphere.SetPosition(GVector{0, 0, -20000});
        atmosphere.SetOrientation(Quaternion{0, 0, 0, 1});
        // Setting the lights twice must not add the inner shell to the mesh's second list twice.
        for (int twice = 0; twice < 2; ++twice)
            atmosphere.SetLights(GVector{60000, 0, 0}, GVector{1, 1, 1}, GVector{0, 0, 0}, GVector{0, 0, 0});
        EXPECT_EQ(atmosphere.innerMesh->m_second.size(), 1u) << "setting the lights again joins the shell once";
        struct Case {
            int pass, mode, draws;
        } cases[] = {{0, NQGL_RENDER_NORMAL, 2}, {1, NQGL_RENDER_NORMAL, 0}, {0, NQGL_RENDER_GLOW, 0}};
        for (const Case& c : cases) {
            hs.gl->SetState(NQGL_STATE_RENDER_MODE, c.mode);
            NQGLHeadless_ClearTrace();
            atmosphere.Render(hs.gl, c.pass);
            EXPECT_EQ(Draws(), c.draws) << "pass " << c.pass << " mode " << c.mode;
        }
        // Restores the normal mode before the atmosphere is destroyed, for the checks and renders
        // that follow.
        hs.gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_NORMAL);
    }
    // The materials are released only after the atmosphere's scope has ended.
    hs->ReleaseMaterial(innerMaterial);
    hs->ReleaseMaterial(outerMaterial);
}

} // namespace
