// The client's interface on screen: widgets drawn into the fixed-resolution
// target during a frame reach the window through the letterbox quad, so the
// console's "dump" shows them where the target maps them.
#include "consoletest.h"

#include <png.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "drivers/nqglheadless/headlessgl.h"
#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqwndmanager.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"
#include "quorvath3/clienttest.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/gameframe.h"

namespace {

// A window a quarter of the 1920 x 1080 target, so target pixels map to
// window pixels by a plain division by 4.
constexpr int kWindowWidth = 480, kWindowHeight = 270;

struct Rgb {
    int r, g, b;
};

std::vector<uint8_t> ReadRgb(const char* path, uint32_t* width, uint32_t* height)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return {};
    *width = image.width;
    *height = image.height;
    return rgb;
}

class UIScreenTest : public ClientConsoleTest {
protected:
    void SetUp() override
    {
        ClientConsoleTest::SetUp();
        work = std::make_unique<ScopedWorkDir>();
        std::filesystem::create_directories(work->Root() / "drivers");
        NQSupervisor::SetDriverDirectory((work->Root() / "drivers").c_str());
        NQSupervisor::SetSettingsFile((work->Root() / "config.ini").c_str());
        sv = std::make_unique<NQSupervisor>();
        sv->m_directvideodriver = &gl;
        sv->m_renderer = &gl;
        InstallClientSupervisorHooks();
        CreateFixedResolutionTargets(&gl);
        NQWndManager::Init();
    }
    void TearDown() override
    {
        NQWndManager::Shutdown();
        DestroyFixedResolutionTargets(&gl);
        SetSupervisorHooks(nullptr);
        sv->m_renderer = nullptr;
        sv->m_directvideodriver = nullptr;
        sv.reset();
        NQSupervisor::SetDriverDirectory(nullptr);
        NQSupervisor::SetSettingsFile(nullptr);
        work.reset();
        ClientConsoleTest::TearDown();
    }

    headless::HeadlessGL gl{headless::StartSettings{"Headless", {}, kWindowWidth, kWindowHeight, 32, 1}};
    std::unique_ptr<NQSupervisor> sv;
    std::unique_ptr<ScopedWorkDir> work;
};

// Two plain-coloured icons in a dialog covering the target: a red one at
// the target's centre and a green one at its top-left corner, which no flip
// or mirror leaves in place.
TEST_F(UIScreenTest, DumpShowsTheInterfaceDrawnIntoTheTarget)
{
    GDialog dialog(nullptr, nullptr);
    dialog.SetPosition(0, 0);
    dialog.SetSize(1920, 1080);
    NQIcon red(nullptr, nullptr, &dialog), green(nullptr, nullptr, &dialog);
    red.SetImage("c255,0,0", 0);
    red.SetPosition(960, 540);
    red.SetSize(480, 270);
    green.SetImage("c0,255,0", 0);
    green.SetPosition(0, 0);
    green.SetSize(400, 200);
    dialog.Show(true);
    NQWndManager::AddWindow(&dialog, false);

    UpdateAndRender(1);
    Exec("dump ui.png");
    ASSERT_TRUE(log.HasLine("screen dumped to ui.png."));

    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb = ReadRgb("ui.png", &width, &height);
    ASSERT_EQ(width, uint32_t(kWindowWidth));
    ASSERT_EQ(height, uint32_t(kWindowHeight));
    auto at = [&](int x, int y) {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    };
    struct Probe {
        int x, y;     // window pixel
        bool red, green;
    } probes[] = {
        {241, 136, true, false}, {300, 170, true, false}, {358, 201, true, false},   // the red icon's inside
        {2, 2, false, true},     {98, 48, false, true},                              // the green icon's inside
        {236, 132, false, false}, {364, 206, false, false}, {104, 52, false, false}, // just outside both
        {440, 20, false, false},  {20, 250, false, false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        Rgb c = at(p.x, p.y);
        EXPECT_EQ(c.r > 200 && c.g < 50 && c.b < 50, p.red) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(c.g > 200 && c.r < 50 && c.b < 50, p.green) << c.r << " " << c.g << " " << c.b;
    }
    NQWndManager::RemoveWindow(&dialog);
}

}  // namespace
