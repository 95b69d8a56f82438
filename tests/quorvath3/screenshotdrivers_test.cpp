// The console's screenshot with each render driver: the headless driver and
// the OpenGL driver (its plug-in, drawing off screen) draw the same picture,
// and the "dump" file shows it upright from both, pixel for pixel.
#include "consoletest.h"

#include <dlfcn.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "drivers/nqglheadless/headlessgl.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath3/clienttest.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// Blocks of their own colours at places without symmetry, the later over
// the earlier: a flipped, mirrored or channel-swapped file misses them.
struct Block {
    float x, y, w, h;
    uint8_t r, g, b;
};
const Block kBlocks[] = {
    {0, 0, 1, 1, 51, 102, 153},
    {0, 0, 0.25f, 0.5f, 255, 0, 0},
    {0.5f, 0.75f, 0.5f, 0.25f, 0, 255, 0},
    {0.75f, 0, 0.125f, 1, 255, 255, 0},
};

void DrawBlocks(NQGL* gl)
{
    for (const Block& b : kBlocks) {
        gl->SetScissor(b.x, b.y, b.w, b.h);
        gl->SetState(NQGL_STATE_SCISSOR, 1);
        gl->SetClearColour(b.r / 255.0f, b.g / 255.0f, b.b / 255.0f, 1);
        gl->Clear(7);
    }
    gl->SetState(NQGL_STATE_SCISSOR, 0);
    gl->EndFrame();
}

// The colour the blocks give the pixel at (x, y), top row first.
const Block& BlockAt(int x, int y)
{
    const Block* on = &kBlocks[0];
    for (const Block& b : kBlocks)
        if (x >= b.x * kWidth && x < (b.x + b.w) * kWidth && y >= b.y * kHeight && y < (b.y + b.h) * kHeight)
            on = &b;
    return *on;
}

// Pixels of the file that differ from the blocks, as 8-bit RGB; -1 when the
// file is not a kWidth x kHeight PNG.
int Mismatches(const char* path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path) || image.width != kWidth || image.height != kHeight)
        return -1;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return -1;
    int mismatches = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Block& b = BlockAt(x, y);
            const uint8_t* p = &rgb[(size_t(y) * kWidth + size_t(x)) * 3];
            mismatches += p[0] != b.r || p[1] != b.g || p[2] != b.b;
        }
    return mismatches;
}

NQDriverInfo* OpenGLRecord()
{
    std::string path = std::string(NQ_BINARY_DIR) + "/drivers/nqglopengl.so";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto getDrivers = handle ? reinterpret_cast<NQGetDriversFunc>(dlsym(handle, NQ_GET_DRIVERS_SYMBOL)) : nullptr;
    NQDriverInfo** records = getDrivers ? getDrivers() : nullptr;
    return records ? records[0] : nullptr;
}

class ScreenshotDriversTest : public ClientConsoleTest {
protected:
    void SetUp() override
    {
        ClientConsoleTest::SetUp();
        work = std::make_unique<ScopedWorkDir>();
        std::filesystem::create_directories("drivers");
        NQSupervisor::SetDriverDirectory((work->Root() / "drivers").c_str());
        NQSupervisor::SetSettingsFile((work->Root() / "config.ini").c_str());
        sv = new NQSupervisor;
        log.Clear();
    }
    void TearDown() override
    {
        sv->m_renderer = nullptr;
        delete sv;
        NQSupervisor::SetDriverDirectory(nullptr);
        NQSupervisor::SetSettingsFile(nullptr);
        work.reset();
        ClientConsoleTest::TearDown();
    }
    // Draws the blocks on gl, dumps the screen and counts the file's
    // mismatches.
    int DumpThrough(NQGL* gl)
    {
        sv->m_renderer = gl;
        DrawBlocks(gl);
        Exec("dump shot.png");
        EXPECT_TRUE(log.HasLine("screen dumped to shot.png."));
        int mismatches = Mismatches("shot.png");
        std::filesystem::remove("shot.png");
        sv->m_renderer = nullptr;
        return mismatches;
    }

    std::unique_ptr<ScopedWorkDir> work;
    NQSupervisor* sv = nullptr;
};

TEST_F(ScreenshotDriversTest, HeadlessAndOpenGLDumpsAreUprightAndAlike)
{
    headless::HeadlessGL headlessGL{headless::StartSettings{"Headless", {}, kWidth, kHeight, 32, 1}};
    EXPECT_EQ(DumpThrough(&headlessGL), 0);

    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    NQDriverInfo* record = OpenGLRecord();
    ASSERT_NE(record, nullptr) << "the OpenGL driver plug-in is built with these tests";
    auto* gl = static_cast<NQGL*>(record->instantiate(nullptr));
    ASSERT_NE(gl, nullptr);
    if (!gl->IsValid()) {
        record->destroy(gl);
        GTEST_SKIP() << "EGL makes no OpenGL context here";
    }
    ASSERT_EQ(gl->SetDisplayMode(0, "screenshot"), 1);
    ASSERT_EQ(gl->displayWidth, kWidth);
    ASSERT_EQ(gl->displayHeight, kHeight);
    // The supervisor names the driver in use, as in the client.
    sv->m_currentvideodriverinfo = record;
    EXPECT_EQ(DumpThrough(gl), 0);
    sv->m_currentvideodriverinfo = nullptr;
    record->destroy(gl);
}

}  // namespace
