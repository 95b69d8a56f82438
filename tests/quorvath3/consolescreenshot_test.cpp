// Screenshots and the render-driver queries of the console, against the
// headless render driver made the renderer of a supervisor without plug-ins.
#include "consoletest.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "drivers/nqglheadless/headlessgl.h"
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
