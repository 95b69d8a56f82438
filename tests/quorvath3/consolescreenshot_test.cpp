// Screenshots and the render-driver queries of the console, against the
// headless render driver made the renderer of a supervisor without plug-ins.
#include "consoletest.h"

#include <png.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "drivers/nqglheadless/headlessgl.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "quorvath3/clienttest.h"
#include "nq/supervisor/supervisor.h"

namespace {

class ConsoleScreenshotTest : public ClientConsoleTest {
protected:
    void SetUp() override
    {
        ClientConsoleTest::SetUp();
        // A directory of its own: tests run in parallel processes.
        work = std::make_unique<ScopedWorkDir>();
        dir = work->Root();
        std::filesystem::create_directories(dir / "drivers");
        NQSupervisor::SetDriverDirectory((dir / "drivers").c_str());
        NQSupervisor::SetSettingsFile((dir / "config.ini").c_str());
        sv = new NQSupervisor;
        sv->m_renderer = &gl;
        log.Clear();
    }
    void TearDown() override
    {
        sv->m_renderer = nullptr;
        delete sv;
        work.reset();
        ClientConsoleTest::TearDown();
    }
    // Width and height from a PNG's header; 0, 0 when it is not one.
    static std::pair<uint32_t, uint32_t> PngSize(const char* path)
    {
        std::ifstream f(path, std::ios::binary);
        unsigned char h[24] = {};
        f.read(reinterpret_cast<char*>(h), sizeof h);
        if (!f || h[1] != 'P' || h[2] != 'N' || h[3] != 'G')
            return {0, 0};
        auto be = [&](int at) { return uint32_t(h[at]) << 24 | uint32_t(h[at + 1]) << 16 | h[at + 2] << 8 | h[at + 3]; };
        return {be(16), be(20)};
    }

    headless::HeadlessGL gl{headless::StartSettings{"Headless", {}, 64, 32, 32, 1}};
    NQSupervisor* sv = nullptr;
    std::unique_ptr<ScopedWorkDir> work;
    std::filesystem::path dir;
};

TEST_F(ConsoleScreenshotTest, DumpWritesTheWindowAsPng)
{
    std::ofstream("dump0000.png") << "x";
    Exec("dump");
    EXPECT_TRUE(log.HasLine("screen dumped to dump0001.png."));
    EXPECT_EQ(PngSize("dump0001.png"), std::make_pair(64u, 32u));
    Exec("dump named.png");
    EXPECT_EQ(PngSize("named.png"), std::make_pair(64u, 32u));
    EXPECT_FALSE(log.Contains("Error"));
}

// A PNG file as libpng reads it: its own pixel format and its pixels as
// 8-bit RGB, rows top first.
struct PngPicture {
    uint32_t width = 0, height = 0;
    uint32_t format = 0;  // PNG_FORMAT_... of the file
    std::vector<uint8_t> rgb;
};

PngPicture ReadPng(const char* path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return {};
    PngPicture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.format = image.format;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr))
        return {};
    return picture;
}

// Draws a picture that no flip, mirror, channel swap or pixel size mistake
// leaves unchanged: a background and three blocks of their own colours at
// places without symmetry, presented; alpha is not opaque, as the PNG must
// leave it out.
void DrawPattern(NQGL* gl)
{
    struct Block {
        float x, y, w, h;
        float r, g, b;
    } blocks[] = {
        {0, 0, 1, 1, 0.2f, 0.4f, 0.6f},
        {0, 0, 0.25f, 0.5f, 1, 0.25f, 0},
        {0.5f, 0.75f, 0.5f, 0.25f, 0, 0.75f, 0.5f},
        {0.75f, 0, 0.05f, 1, 0.9f, 0.8f, 0.1f},
    };
    for (const Block& b : blocks) {
        gl->SetScissor(b.x, b.y, b.w, b.h);
        gl->SetState(NQGL_STATE_SCISSOR, 1);
        gl->SetClearColour(b.r, b.g, b.b, 0.5f);
        gl->Clear(7);
    }
    gl->SetState(NQGL_STATE_SCISSOR, 0);
    gl->EndFrame();
}

// Runs game as the game thread of proxy while this thread replays, as the
// main thread of the multithreaded client does.
void RunAsGameThread(NQGL_Proxy& proxy, const std::function<void()>& game)
{
    std::atomic<bool> done{false};
    std::thread thread([&] {
        proxy.Lock();
        game();
        proxy.Flip();
        done.store(true);
    });
    while (!done.load())
        if (!proxy.ServiceCommands())
            std::this_thread::yield();
    thread.join();
    while (proxy.ServiceCommands()) {
    }
}

// The file holds the driver's presented frame pixel for pixel as 8-bit RGB,
// rows in order whatever the driver is called (every driver gives its rows
// top first); the same through the render proxy of the multithreaded
// client.
TEST_F(ConsoleScreenshotTest, DumpHoldsTheFramePixelForPixel)
{
    struct Case {
        const char* driverName;
        bool throughProxy;
    } cases[] = {
        {"Headless", false},
        {"OpenGL", false},
        {"Headless", true},
        {"OpenGL", true},
    };
    DrawPattern(&gl);
    int pitch = 0;
    const auto* frame = static_cast<const uint8_t*>(gl.LockFrameBuffer(&pitch));
    ASSERT_NE(frame, nullptr);
    std::vector<uint8_t> expected(frame, frame + size_t(pitch) * 32);
    gl.UnlockFrameBuffer();
    std::set<uint32_t> colours;
    for (size_t at = 0; at < expected.size(); at += 4)
        colours.insert(uint32_t(expected[at]) | uint32_t(expected[at + 1]) << 8 | uint32_t(expected[at + 2]) << 16);
    ASSERT_EQ(colours.size(), 4u) << "the pattern is drawn";

    NQDriverInfo* installed = sv->m_currentvideodriverinfo;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driverName) + (c.throughProxy ? " through the proxy" : ""));
        NQDriverInfo record = {c.driverName, 140, 0, 5, 0, nullptr, nullptr, nullptr};
        sv->m_currentvideodriverinfo = &record;
        NQGL_Proxy proxy;
        if (c.throughProxy) {
            proxy.SetDriver(&gl);
            sv->m_renderer = &proxy;
            RunAsGameThread(proxy, [&] { Exec("dump shot.png"); });
        } else {
            Exec("dump shot.png");
        }
        sv->m_renderer = &gl;
        sv->m_currentvideodriverinfo = installed;

        EXPECT_TRUE(log.HasLine("screen dumped to shot.png."));
        log.Clear();
        PngPicture png = ReadPng("shot.png");
        ASSERT_EQ(png.width, 64u);
        ASSERT_EQ(png.height, 32u);
        EXPECT_EQ(png.format, uint32_t(PNG_FORMAT_RGB)) << "8-bit RGB without alpha";
        int mismatches = 0;
        std::string first;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 64; ++x) {
                const uint8_t* bgra = &expected[size_t(y) * size_t(pitch) + size_t(x) * 4];
                const uint8_t* rgb = &png.rgb[(size_t(y) * 64 + size_t(x)) * 3];
                if (rgb[0] == bgra[2] && rgb[1] == bgra[1] && rgb[2] == bgra[0])
                    continue;
                if (mismatches++ == 0)
                    first = "at " + std::to_string(x) + "," + std::to_string(y);
            }
        }
        EXPECT_EQ(mismatches, 0) << "first " << first;
        std::filesystem::remove("shot.png");
    }
}

// A name outside the data directory is refused with a line of its own and
// nothing is written; the command still ends with its message.
TEST_F(ConsoleScreenshotTest, RefusedNameWritesNothingAndStillReports)
{
    std::filesystem::create_directories("inside");
    std::filesystem::current_path("inside");
    Exec("dump ../outside.png");
    std::filesystem::current_path("..");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"dump: '../outside.png' is not a file name inside the data directory.",
                                                   "screen dumped to ../outside.png."}));
    EXPECT_FALSE(std::filesystem::exists("outside.png"));
}

TEST_F(ConsoleScreenshotTest, QueryAsksTheRenderDriver)
{
    Exec("query video");
    EXPECT_TRUE(log.HasLine("Headless"));
    log.Clear();
    Exec("query video no-such-key-of-the-driver");
    Exec("query snd video");
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
