// The sample backdrop data in the sample archive: the star catalogue holds
// a default field's worth of six-number lines that the star field reads as
// stars of the reference sphere, the star sprite loads as an image, the
// sky-box faces load through their texture list and meet without hooks,
// and the planet, ring and nebula textures load.
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "nq/display/gimage.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxskybox.h"
#include "nq/fx/fxstarfield.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/effecttest.h"

namespace {

class SampleSky : public testing::Test {
protected:
    SampleSky() { opened = rlOpenLibrary(NQ_BINARY_DIR "/data/media.rlb"); }
    ~SampleSky() override { rlCloseAll(); }
    int opened;
};

TEST_F(SampleSky, TheCatalogueHoldsADefaultFieldOfStarsOnTheReferenceSphere)
{
    ASSERT_EQ(opened, 0);
    RaylibFile* f = rlfopen("stars/sample.stars", "r", nullptr);
    ASSERT_NE(f, nullptr);
    char line[256];
    int count = 0;
    while (rlfgets(line, sizeof line - 1, f)) {
        float v[6];
        ASSERT_EQ(sscanf(line, "%f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 6) << line;
        EXPECT_GE(v[2], -1.0f) << line;
        EXPECT_LE(v[2], 7.0f) << line;
        EXPECT_NEAR(std::sqrt(v[3] * v[3] + v[4] * v[4] + v[5] * v[5]), StarField::kReferenceRadius, 1.0f) << line;
        ++count;
    }
    rlfclose(f);
    EXPECT_EQ(count, 9000);
}

TEST_F(SampleSky, TexturesLoadAndTheSkyBoxListNamesSixFaces)
{
    ASSERT_EQ(opened, 0);
    for (const char* name : {"textures/x_star_01.jpg", "textures/b_planet_rock_01.tga",
                             "textures/b_planet_rock_01_lights.tga", "textures/b_planet_gas_01.tga",
                             "textures/b_ring_01.tga", "textures/b_nebula_01.tga"}) {
        GImage image;
        EXPECT_GE(image.loadfile(name), 0) << name;
        EXPECT_GT(image.width, 0) << name;
        image.Free();
    }
    FXInfo db;
    ASSERT_EQ(db.Load("dat/effects.dat"), 1);
    effecttest::HeadlessSupervisor hs;
    SetFXInfo(&db);
    {
        SkyBox box("SampleSkybox", 0, 0, 20000);
        for (NQPrimitive* face : box.faces) {
            ASSERT_NE(face->material->texturemap, nullptr);
            EXPECT_TRUE(face->material->texturemap->IsLoaded());
        }
    }
    SetFXInfo(nullptr);
    FXInfo::ResetParseError();
}

// The sky-box faces meet without hooks: along a shared cube edge the texels
// of the two faces, half a texel either side of it, are nearly alike. Each
// row names the faces (as the sky box lays them out) and whether the edge
// runs along the first face's last column and the second's first column,
// or along the first face's last row and the second's first row.
TEST_F(SampleSky, SkyBoxFacesMeetWithoutSeams)
{
    ASSERT_EQ(opened, 0);
    const struct {
        const char* first;
        const char* second;
        bool columns;
    } edges[] = {
        {"pz", "px", true}, {"px", "nz", true}, {"nz", "nx", true}, {"nx", "pz", true},
        {"py", "pz", false}, {"pz", "ny", false},
    };
    for (const auto& e : edges) {
        SCOPED_TRACE(std::string(e.first) + " " + e.second);
        GImage a, b;
        ASSERT_GE(a.loadfile((std::string("textures/sky/sample_") + e.first + ".tga").c_str()), 0);
        ASSERT_GE(b.loadfile((std::string("textures/sky/sample_") + e.second + ".tga").c_str()), 0);
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.width, a.height);
        ASSERT_EQ(a.shift, 2);
        ASSERT_EQ(b.shift, 2);
        const int n = a.width;
        const auto* pa = static_cast<const uint8_t*>(a.ptr);
        const auto* pb = static_cast<const uint8_t*>(b.ptr);
        double difference = 0;
        for (int i = 0; i < n; ++i) {
            const size_t at = e.columns ? size_t(i * n + n - 1) : size_t((n - 1) * n + i);
            const size_t bt = e.columns ? size_t(i * n) : size_t(i);
            for (int c = 0; c < 3; ++c)
                difference += std::abs(int(pa[at * 4 + c]) - int(pb[bt * 4 + c]));
        }
        EXPECT_LT(difference / (3.0 * n), 1.0);
        a.Free();
        b.Free();
    }
}

} // namespace
