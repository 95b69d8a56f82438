// The resource caches on a supervisor with the headless driver: what each
// list loads and keeps, one loading tick per item, a closing window that
// abandons the rest, and the release at shutdown.
#include "quorvath3/resourcecaches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "nq/display/gimage.h"
#include "nq/fx/fxinfo.h"
#include "nq/kernel/clock.h"
#include "quorvath3/headlesssupervisor.h"

namespace {

// Counts the caches' own ticks (texture loading ticks too); answers 0 from
// the cache tick stopAt on.
class CountingTicker : public ProgressTickerBase {
public:
    // A stopAt of 0 never answers 0, so the ticker only counts.
    explicit CountingTicker(int stopAt = 0) : stopAt_(stopAt) {}
    int Tick(const char* file, int) override
    {
        // Ticks reported from any other file answer 1 and leave the count alone.
        if (std::string(file) != "../quorvath3/resourcecache")
            return 1;
        ++ticks;
        // With stopAt 2, the first counted tick answers 1 and the second and later ones answer 0.
        return stopAt_ != 0 && ticks >= stopAt_ ? 0 : 1;
    }
    void SetTarget(int) override {}
    int ticks = 0;

private:
    int stopAt_;
};

class ResourceCacheTest : public HeadlessSupervisorTest {
protected:
    void SetUp() override
    {
        HeadlessSupervisorTest::SetUp();
        // Three 4x4 PNGs are written under img; the lists also name img/missing.png and a mesh
        // that are never created.
        std::filesystem::create_directories(dir_.Root() / "img");
        uint32_t pixels[16];
        memset(pixels, 0x80, sizeof pixels);
        for (const char* name : {"img/a.png", "img/b.png", "img/c.png"})
            ASSERT_EQ(WritePNG(name, 4, 4, 16, 32, pixels, 0, 0), 1);
        const char lists[] =
            "InfoList \"CachedImages\"\n{\n\t- \"img/a.png\";\n\t- \"img/b.png\";\n\t- \"img/missing.png\";\n}\n"
            "InfoList \"CachedTextures\"\n{\n\t- \"img/b.png 16\";\n\t- \"img/c.png\";\n}\n"
            "InfoList \"CachedObjects\"\n{\n\t- \"meshes/none.gaf hull\";\n}\n";
        // The size drops the array's terminating NUL.
        ASSERT_TRUE(fx_.LoadFromMemory(lists, sizeof lists - 1));
        SetFXInfo(&fx_);
    }
    // The ticker and FX info are cleared before the base teardown because both point at objects
    // owned by the test, such as a ticker on a test body's stack.
    void TearDown() override
    {
        SetProgressTicker(nullptr);
        SetFXInfo(nullptr);
        HeadlessSupervisorTest::TearDown();
    }
    // A name with no cache entry reads 0, so an absent image and a released one look alike.
    int ImageReferences(const char* name)
    {
        auto found = sv->m_imageCache.find(name);
        return found == sv->m_imageCache.end() ? 0 : found->second.refcount;
    }
    // Answers nullptr when the supervisor holds no texture of that name.
    NQTexture* Texture(const char* name)
    {
        auto found = sv->m_textures.find(name);
        return found == sv->m_textures.end() ? nullptr : found->second;
    }

    FXInfo fx_;
};

TEST_F(ResourceCacheTest, ListedResourcesStayLoadedUntilReleased)
{
    CountingTicker ticker;
    SetProgressTicker(&ticker);
    EXPECT_EQ(CacheImages(), 1);
    EXPECT_EQ(CacheTextures(), 1);
    EXPECT_EQ(CacheObjects(), 1) << "a mesh that does not load is not a failure";
    EXPECT_EQ(ticker.ticks, 3 + 2 + 1) << "one tick per item";
    EXPECT_EQ(ImageReferences("img/a.png"), 1);
    EXPECT_EQ(ImageReferences("img/b.png"), 1);
    // The missing file still takes its tick but leaves no cache entry.
    EXPECT_EQ(ImageReferences("img/missing.png"), 0);
    ASSERT_NE(Texture("img/b.png"), nullptr);
    ASSERT_NE(Texture("img/c.png"), nullptr);
    EXPECT_EQ(Texture("img/b.png")->flags, 0xe0000110u) << "16 | 0xe0000000, loaded now";
    EXPECT_EQ(Texture("img/c.png")->flags, 0xe0000101u) << "no number: 0xe0000001";
    // The count is taken while cached, so the release can be checked as one less without assuming
    // how many other references the texture has.
    int held = Texture("img/c.png")->refcount;

    ReleaseCachedTextures();
    ReleaseCachedImages();
    EXPECT_EQ(Texture("img/c.png")->refcount, held - 1) << "the caches' reference given back";
    EXPECT_EQ(ImageReferences("img/a.png"), 0);
    EXPECT_TRUE(sv->m_imageCache.empty());
}

TEST_F(ResourceCacheTest, ClosingWindowAbandonsTheRestOfTheList)
{
    // Image a loads on the first tick; the second tick answers 0, so b is never loaded and
    // CacheImages reports 0.
    CountingTicker ticker(/*stopAt=*/2);
    SetProgressTicker(&ticker);
    EXPECT_EQ(CacheImages(), 0);
    EXPECT_EQ(ImageReferences("img/a.png"), 1);
    EXPECT_EQ(ImageReferences("img/b.png"), 0) << "the second item's tick asked to stop";
    // Image a is still held by the cache and is released here.
    ReleaseCachedImages();
}

TEST_F(ResourceCacheTest, MissingListsSucceedWithoutTicking)
{
    FXInfo empty;
    // An empty FXInfo has none of the three lists, and each cache call still returns 1.
    SetFXInfo(&empty);
    CountingTicker ticker;
    SetProgressTicker(&ticker);
    EXPECT_EQ(CacheImages(), 1);
    EXPECT_EQ(CacheTextures(), 1);
    EXPECT_EQ(CacheObjects(), 1);
    ReleaseCachedImages();
    ReleaseCachedTextures();
    // The count is checked after the releases, so neither the caching nor the releasing ticked.
    EXPECT_EQ(ticker.ticks, 0);
}

}  // namespace
