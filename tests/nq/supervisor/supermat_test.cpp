// Materials, textures and the image cache of the supervisor: reference counts
// by exact name, the special names, loading from a generated image, eviction
// and the rebuild after a display change seen in the headless driver's
// trace, and the loading screen's progress text and icon size.
#include <cstring>

#include "nq/display/gimage.h"
#include "nq/display/imagetestutil.h"
#include "nq/supervisor/supermat.h"
#include "nqobjecttest.h"

namespace {

using imagetest::BuildTGA;
using imagetest::MemoryFile;
using imagetest::TgaSpec;
using scenetest::SceneTest;

// A 4 x 2 32-bit TGA, top row first, pixel i = 0xAA000000 | i * 0x010203.
std::string SmallTGA()
{
    TgaSpec s;
    s.width = 4;
    s.height = 2;
    s.descriptor = 0x28;
    for (uint32_t i = 0; i < 8; ++i) {
        // Pixel 3 is 0xAA000000 | 0x030609 = 0xAA030609. Each word is appended in host byte order,
        // the same order ReadTexture gives back below.
        uint32_t word = 0xAA000000u | i * 0x010203u;
        s.data.append(reinterpret_cast<const char*>(&word), 4);
    }
    return BuildTGA(s);
}

class MaterialTest : public SceneTest {};

TEST_F(MaterialTest, NamedMaterialsAreSharedAndCounted)
{
    StartWithoutDriver();
    // A new named material starts at refcount 1 with its default colours. Each GetMaterial or
    // FindMaterial of the same exact name returns that material and adds a reference.
    NQMaterial* a = sv->GetMaterial("hull");
    EXPECT_EQ(a->refcount, 1);
    EXPECT_EQ(a->diffuse[1], 0.6f);
    EXPECT_EQ(a->specular[3], 1.0f);
    EXPECT_EQ(sv->GetMaterial("hull"), a);
    // This creates a second entry under "Hull", which stays after hull is destroyed.
    EXPECT_EQ(sv->GetMaterial("Hull") == a, false);  // exact names
    EXPECT_EQ(sv->FindMaterial("hull"), a);
    EXPECT_EQ(a->refcount, 3);
    // FindMaterial of an unknown name returns null without creating an entry.
    EXPECT_EQ(sv->FindMaterial("missing"), nullptr);
    EXPECT_EQ(sv->m_materials.count("missing"), 0u);

    // The count goes from 3 to 2 to 1 while the entry stays in the map. The third release reaches
    // 0 and erases it.
    sv->ReleaseMaterial(a);
    sv->ReleaseMaterial(a);
    EXPECT_EQ(sv->m_materials.count("hull"), 1u);
    sv->ReleaseMaterial(a);  // the last reference destroys it
    EXPECT_EQ(sv->m_materials.count("hull"), 0u);
    EXPECT_EQ(sv->m_materials.size(), 1u);  // "Hull" stays
}

TEST_F(MaterialTest, UnnamedMaterialsBelongToTheirHolder)
{
    StartWithoutDriver();
    // Unnamed materials never enter the map and start with no references, so the holder's
    // AddMaterialRef brings the count to 1.
    NQMaterial* m = sv->GetMaterial(nullptr);
    sv->AddMaterialRef(m);
    EXPECT_EQ(m->refcount, 1);
    EXPECT_TRUE(sv->m_materials.empty());
    sv->ReleaseMaterial(m);  // destroyed at once (ASan reports a leak otherwise)
    // Releasing null does nothing.
    sv->ReleaseMaterial(nullptr);
}

TEST_F(MaterialTest, ReleaseAllDestroysWhateverTheCount)
{
    StartWithoutDriver();
    sv->GetMaterial("a");
    sv->GetMaterial("a");
    sv->GetMaterial("b");
    // Destroys every entry, including "a" with its two references.
    sv->ReleaseAllMaterials();
    EXPECT_TRUE(sv->m_materials.empty());
}

class TextureTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // Stays null until Start brings up the driver.
        gl_ = nullptr;
    }
    void Start()
    {
        StartWithDriver();
        gl_ = sv->m_renderer;
    }
    // Counts the trace entries for one driver operation.
    int Count(const std::string& op) const { return int(TraceOf({op}).size()); }

    // Every texture test can load textures/small.tga from memory.
    MemoryFile file{"textures/small.tga", SmallTGA()};
    NQGL* gl_;
};

TEST_F(TextureTest, LoadsAnImageFileOnceAndCountsItsUsers)
{
    Start();
    NQTexture* t = sv->GetTexture("textures/small.tga", 0x101);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsLoaded());
    // Two references: the registry's own and the caller's.
    EXPECT_EQ(t->refcount, 2);
    EXPECT_EQ(t->width, 4);
    EXPECT_EQ(t->height, 2);
    // The driver receives the size read from the file and the flags that were passed.
    EXPECT_EQ(TraceOf({"CreateTexture"}), std::vector<std::string>{"CreateTexture 4x2 0x101 -> tex1"});

    uint32_t pixels[8] = {};
    // The pixels read back from the driver match the words written into the TGA, top row first.
    ASSERT_EQ(gl->hooks.ReadTexture(t->handle, pixels, sizeof pixels), long(sizeof pixels));
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(pixels[i], 0xAA000000u | i * 0x010203u) << i;

    EXPECT_EQ(sv->GetTexture("textures/small.tga", 0x101), t);
    EXPECT_EQ(t->refcount, 3);
    EXPECT_EQ(sv->ReleaseTexture(t), 2);
    // Releasing by name drops one reference, just as ReleaseTexture does. At 1 only the registry
    // holds the texture, and nothing is deleted.
    EXPECT_EQ(sv->ReleaseTextureByName("textures/small.tga"), 1);
    EXPECT_EQ(sv->m_textures.count("textures/small.tga"), 1u);  // the registry's own reference
    EXPECT_EQ(Count("CreateTexture"), 1);
    EXPECT_EQ(Count("DeleteTexture"), 0);
    // The last release also takes the registry's reference. It deletes the driver texture and
    // erases the entry.
    EXPECT_EQ(sv->ReleaseTexture(t), 0);
    EXPECT_EQ(TraceOf({"DeleteTexture"}), std::vector<std::string>{"DeleteTexture tex1"});
    EXPECT_TRUE(sv->m_textures.empty());
}

TEST_F(TextureTest, NamesThatCannotBeLoadedAreNotRegistered)
{
    Start();
    // None of these names gives a texture or a registry entry: a missing file, RENDERTARGET, the
    // empty name, null, an absolute path and a path that climbs above the tree.
    EXPECT_EQ(sv->GetTexture("textures/missing.tga", 1), nullptr);
    EXPECT_EQ(sv->GetTexture("RENDERTARGET", 1), nullptr);
    EXPECT_EQ(sv->GetTexture("", 1), nullptr);
    EXPECT_EQ(sv->GetTexture(nullptr, 1), nullptr);
    EXPECT_EQ(sv->GetTexture("/etc/passwd", 1), nullptr);
    EXPECT_EQ(sv->GetTexture("../textures/small.tga", 1), nullptr);
    EXPECT_TRUE(sv->m_textures.empty());
    // Releasing or evicting an unknown name, null or a record the supervisor never handed out
    // returns -1 every time.
    EXPECT_EQ(sv->ReleaseTextureByName("textures/missing.tga"), -1);
    EXPECT_EQ(sv->EvictTextureByName("textures/missing.tga"), -1);
    EXPECT_EQ(sv->ReleaseTexture(nullptr), -1);
    NQTexture stranger{nullptr, nullptr, 0, 0, 0, 1};
    EXPECT_EQ(sv->ReleaseTexture(&stranger), -1);
}

TEST_F(TextureTest, BackgroundCopyFollowsItsSwitch)
{
    Start();
    // BGBUFFER is created at the render-target size with the driver flags shown in the trace,
    // while the record keeps the flags that were requested.
    NQTexture* bg = sv->GetTexture("BGBUFFER", 1);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->flags, 1u);
    EXPECT_EQ(TraceOf({"CreateTexture"}), std::vector<std::string>{"CreateTexture 1024x768 0xe0000050 -> tex1"});
    EXPECT_EQ(bg->width, 1024);  // the render-target size the driver applied
    EXPECT_EQ(bg->height, 768);
    // Two releases, one for the registry's reference and one for the caller's.
    sv->ReleaseTexture(bg);
    sv->ReleaseTexture(bg);

    // With the copy buffer switched off, BGBUFFER is refused.
    sv->m_copyBufferEnabled = 0;
    EXPECT_EQ(sv->GetTexture("BGBUFFER", 1), nullptr);
}

TEST_F(TextureTest, PrepareRenderingKeepsTheBackgroundCopy)
{
    Start();
    // PrepareRendering takes BGBUFFER into m_bgbuffer, holding one reference besides the
    // registry's.
    sv->PrepareRendering();
    ASSERT_NE(sv->m_bgbuffer, nullptr);
    EXPECT_EQ(sv->m_bgbuffer->refcount, 2);
    EXPECT_STREQ(sv->m_bgbuffer->name, "BGBUFFER");
}

TEST_F(TextureTest, TexturesFromMemory)
{
    Start();
    imagetest::OwnedImage image;
    ASSERT_GE(imagetest::LoadBytes(&image, "textures/mem.tga", SmallTGA()), 0);
    // A named image registers a texture with two references. An unnamed one holds only the
    // caller's reference and is tracked in m_unnamedTextures.
    NQTexture* named = sv->SetTextureImage(&image, 1, "generated", nullptr);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->refcount, 2);
    NQTexture* unnamed = sv->SetTextureImage(&image, 1, nullptr, nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->refcount, 1);
    EXPECT_EQ(sv->m_unnamedTextures.size(), 1u);

    imagetest::OwnedImage other;
    ASSERT_GE(imagetest::LoadBytes(&other, "textures/mem.tga", SmallTGA()), 0);
    EXPECT_EQ(sv->SetTextureImage(&other, 1, "generated", nullptr), named);  // the image is not used
    // The existing texture gains a reference, and no third driver texture is created.
    EXPECT_EQ(named->refcount, 3);
    EXPECT_EQ(Count("CreateTexture"), 2);

    gl->hooks.ClearTrace();
    // Updating deletes the old driver texture before creating its replacement.
    EXPECT_EQ(sv->UpdateTextureImage(&other, unnamed, nullptr), unnamed);
    EXPECT_EQ(TraceOf({"CreateTexture", "DeleteTexture"}),
              (std::vector<std::string>{"DeleteTexture tex2", "CreateTexture 4x2 0x1 -> tex3"}));
    // A null image leaves the texture as it is and returns it.
    EXPECT_EQ(sv->UpdateTextureImage(nullptr, unnamed, nullptr), unnamed);

    // Eviction touches named textures only; the record stays.
    sv->EvictAllTextures();
    EXPECT_FALSE(named->IsLoaded());
    EXPECT_TRUE(unnamed->IsLoaded());
    EXPECT_EQ(sv->m_textures.count("generated"), 1u);
    // This releases the unnamed texture's only reference, which removes it from the unnamed list.
    EXPECT_EQ(sv->ReleaseTexture(unnamed), 0);
    EXPECT_TRUE(sv->m_unnamedTextures.empty());
}

TEST_F(TextureTest, MaterialsLoadAndGiveBackTheirTextures)
{
    Start();
    NQMaterial* m = sv->GetMaterial("painted");
    // Both maps share one texture, so the count is the registry's reference plus one per map: 3.
    m->texturemap = sv->GetTexture("textures/small.tga", 1);
    m->illummap = sv->GetTexture("textures/small.tga", 1);
    sv->EvictTexture(m->texturemap);
    // LoadTextures reloads the evicted texture and returns the material.
    EXPECT_EQ(m->LoadTextures(), m);
    EXPECT_TRUE(m->texturemap->IsLoaded());
    EXPECT_EQ(m->texturemap->GetHandle(), m->texturemap->handle);
    NQTexture* t = m->texturemap;
    EXPECT_EQ(t->refcount, 3);
    // Destroying the material releases both maps, taking the count from 3 to 1.
    sv->ReleaseMaterial(m);
    EXPECT_EQ(t->refcount, 1);
}

TEST_F(TextureTest, DisplayChangeMakesEveryNamedTextureAgain)
{
    Start();
    NQTexture* t = sv->GetTexture("textures/small.tga", 0x101);
    NQTexture* bg = sv->GetTexture("BGBUFFER", 1);
    ASSERT_TRUE(t && bg);
    int restored = 0;
    sv->SetRendererRestoredHandler([](void* data) { ++*static_cast<int*>(data); }, &restored);
    gl->hooks.ClearTrace();

    // A display change event injected into the driver is handled by the next event step.
    NQGLHeadlessEvent reset = {};
    reset.kind = NQGLHEADLESS_DISPLAY_CHANGE;
    gl->hooks.InjectEvent(&reset);
    sv->ProcessEvents(0);

    // The restored handler has run exactly once.
    EXPECT_EQ(restored, 1);
    // Every named texture is created again, BGBUFFER first. No delete is traced, and the reference
    // counts are unchanged.
    EXPECT_EQ(TraceOf({"CreateTexture", "DeleteTexture"}),
              (std::vector<std::string>{"CreateTexture 1024x768 0xe0000050 -> tex3",
                                        "CreateTexture 4x2 0x101 -> tex4"}));
    EXPECT_TRUE(t->IsLoaded());
    EXPECT_TRUE(bg->IsLoaded());
    EXPECT_EQ(t->refcount, 2);
    // The loading screen cleared with no colour and put black back.
    EXPECT_EQ(TraceOf({"SetClearColour"}),
              (std::vector<std::string>{"SetClearColour 0 0 0 0", "SetClearColour 0 0 0 1"}));
}

TEST_F(TextureTest, TexturesOutliveTheirUsersUntilShutdown)
{
    Start();
    NQTexture* t = sv->GetTexture("textures/small.tga", 1);
    // The texture, a material and a cached image are still registered here, and destroying the
    // supervisor frees them.
    sv->ReleaseTexture(t);
    sv->GetMaterial("left");
    ASSERT_NE(sv->GetCachedImage("textures/small.tga"), nullptr);
    sv.reset();  // SaveSettings frees the registries (ASan reports leaks)
}

class ImageCacheTest : public SceneTest {
protected:
    MemoryFile file{"images/cached.tga", SmallTGA()};
};

TEST_F(ImageCacheTest, SharesImagesByName)
{
    StartWithoutDriver();
    // The image is loaded once and shared by name. Each GetCachedImage adds a use, and each
    // ReleaseCachedImage takes one away.
    GImage* image = sv->GetCachedImage("images/cached.tga");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(sv->GetCachedImage("images/cached.tga"), image);
    EXPECT_STREQ(sv->FindCachedImageName(image), "images/cached.tga");
    sv->ReleaseCachedImage("images/cached.tga");
    EXPECT_EQ(sv->m_imageCache.size(), 1u);
    // The second release removes the entry, and after that the name lookup fails.
    sv->ReleaseCachedImage("images/cached.tga");
    EXPECT_TRUE(sv->m_imageCache.empty());
    EXPECT_EQ(sv->FindCachedImageName(image), nullptr);

    // Releasing an unknown name or null does nothing, and a failed load leaves no entry behind.
    sv->ReleaseCachedImage("images/never.tga");
    sv->ReleaseCachedImage(nullptr);
    EXPECT_EQ(sv->GetCachedImage("images/never.tga"), nullptr);
    EXPECT_TRUE(sv->m_imageCache.empty());
    {
        MemoryFile late("images/never.tga", SmallTGA());  // a later request reads again
        EXPECT_NE(sv->GetCachedImage("images/never.tga"), nullptr);
    }
    sv->ClearImageCache();
    EXPECT_TRUE(sv->m_imageCache.empty());
}

// ---------------------------------------------------------------------------
// Loading screen

class TickerTest : public SceneTest {};

// The text changes every tenth tick. With target 40, 9 ticks still show the first text, 25 ticks
// show 20/40 = 50%, and 60 ticks show 100% because the percentage is capped. With no target, -1 or
// 0, the text shows one star per ten ticks up to four, then starts again at one, so 50 ticks show
// one star.
TEST_F(TickerTest, ProgressTextByTarget)
{
    StartWithoutDriver();
    struct Case {
        int target;
        int ticks;
        const char* text;
    };
    const Case cases[] = {
        {40, 9, "/"},   {40, 25, "50%"}, {40, 60, "100%"}, {-1, 10, "*"},
        {-1, 20, "**"}, {-1, 40, "****"}, {-1, 50, "*"},   {0, 10, "*"},
    };
    for (const Case& c : cases) {
        SimpleProgressTicker ticker(c.target);
        for (int i = 0; i < c.ticks; ++i)
            EXPECT_EQ(ticker.Tick(nullptr, 0), 1);
        EXPECT_EQ(ticker.m_lines[SimpleProgressTicker::kProgressLine].text, c.text)
            << c.target << " " << c.ticks;
    }
}

TEST_F(TickerTest, LinesAndIconPlacement)
{
    StartWithoutDriver();
    SimpleProgressTicker ticker(5);
    EXPECT_EQ(ticker.m_lines[SimpleProgressTicker::kLoadingLine].text, "Loading textures...");
    EXPECT_EQ(ticker.m_lines[SimpleProgressTicker::kProgressLine].y, 1080 - 16);

    struct Case {
        float width;
        int screen;
        bool stereo;
        float expected;
    };
    const Case cases[] = {
        {2048, 800, false, 1638.4f}, {2048, 1920, false, 2048}, {1000, 800, false, 1000},
        {2048, 800, true, 1024 * 0.8f}, {1024, 800, true, 512},
    };
    for (const Case& c : cases) {
        float w, h;
        // The height always comes out as half the width, keeping the 2:1 shape of the input. 2048
        // on an 800 screen gives 2048 x 800/1000 = 1638.4, on a 1920 screen it stays 2048, and
        // 1000 is left as it is. Stereo halves the width first, so 2048 becomes 1024 x 0.8 and
        // 1024 becomes 512.
        SimpleProgressTicker::IconSize(c.width, c.width / 2, c.screen, c.stereo, &w, &h);
        EXPECT_FLOAT_EQ(w, c.expected) << c.width << " " << c.screen << " " << c.stereo;
        EXPECT_FLOAT_EQ(h, c.expected / 2);
    }
}

TEST_F(TickerTest, DrawsEveryTenthTickThroughTheRenderer)
{
    StartWithDriver();
    {
        // Target 100 and 20 ticks draw two frames, each a begin, a clear and an end, which is one
        // draw per ten ticks. The ticker goes out of scope before the trace is read.
        SimpleProgressTicker ticker(100);
        gl->hooks.ClearTrace();
        for (int i = 0; i < 20; ++i)
            ticker.Tick(nullptr, 0);
    }
    EXPECT_EQ(TraceOf({"BeginScene", "Clear", "EndScene"}),
              (std::vector<std::string>{"BeginScene", "Clear 3", "EndScene", "BeginScene", "Clear 3", "EndScene"}));
}

} // namespace
