// One 3D frame of the sample world drawn by the OpenGL driver, off screen:
// the client program runs a main script of the test's own on the sample
// archive (the station, the fitted ship and a passing ship under the
// sector's backdrop with a clear sky, the station camera, the HUD and a
// radar dialog) once with the headless driver and once with the OpenGL
// driver, in either threading mode, and dumps the same frame of each to a
// PNG.
//
// Where things belong comes from the headless run: the camera, field of
// view, aspect and the objects' positions from its trace (the station's and
// the fitted ship's boxes are their bounding cubes projected as the
// driver's matrices do), the 2D parts (the radar dialog and the HUD's
// reticle around the fitted ship) from its picture, which draws only those.
// The OpenGL picture must hold lit pixels clearly brighter than the
// backdrop in both boxes, the headless picture's radar within a small
// difference and its white reticle pixels as white pixels.
//
// The OpenGL picture is also compared with data/openglscene.png as the
// other picture tests compare theirs (every channel within 24, at most 1%
// of the pixels differing); NQ_UPDATE_PICTURES=1 (`make pictures`) rewrites
// the reference. A drawn picture that does not match is kept in a new
// directory under the temporary directory for a person to look at.
//
// The frame is small (640 x 480 window, the game's 16:9 frame letterboxed
// in it) and the run short, since llvmpipe draws every pixel on the CPU.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "clientprocess.h"
#include "nq/display/gimage.h"
#include "nq/kernel/raylib.h"
#include "openglrundir.h"
#include "sampleinventory.h"

namespace {

namespace fs = std::filesystem;
using openglrun::ReadFile;
using openglrun::WriteFile;

constexpr int kWidth = 640, kHeight = 480;
// The game draws a 1920 x 1080 frame, shown letterboxed in the window.
constexpr int kFrameWidth = 1920, kFrameHeight = 1080;
struct Vec {
    float x, y, z;
};

// Half extents of the bounding boxes: the station's ring reaches 36 units
// from its centre across the view; the fitted ship, turned broadside, is
// about 12 long, 1.6 high and 3.6 deep.
constexpr Vec kStationExtent = {36, 36, 4}, kShipExtent = {6, 1, 2};
// Where the script puts them.
constexpr Vec kStationAt = {0, 0, 0}, kShipAt = {-25, 20, 330};

// The fitted ship lies broadside across the view, close to the camera; the
// camera stays still from the first frame on, so every frame's reticle is
// drawn in the same place.
const std::string kScript = std::string(kSampleInventoryLua) + R"(Game.SetMaxFramerate(0)
nqinterface.SetTimestep(32)
OE.CreateObject("sample_station", {position = gvector(0, 0, 0)}):AddToWorld(false)
OE.CreateObject("sample_ship", {position = gvector(70, 30, 120)}):AddToWorld(false)
local ship = newItem("sample_fighter_item", 100)
for i, name in ipairs({"sample_engine_item", "sample_cell_item", "sample_laser_item", "sample_launcher_item"}) do
  assert(ship:ConnectItemToDefLoc(newItem(name, 100 + i)))
end
assert(ship:CreateShip(gvector(-25, 20, 330), quaternion(0.7071, 0, 0.7071, 0), gvector(0, 0, 0), false))
Game.SetControlledShip(ship, 5000, 500, 500)
nqinterface.InitializeLevelGfx(1, 0)
nqinterface.SetFogInfo(0, 0, gvector(0, 0, 0))
radar.ShowRadar()
radar.SetFriendlyStatus(0, true, 1, 0)
local element = iup.radar{image = "images/hud_radar.png", rastersize = "256x256", type = "WRAPAROUND"}
iup.dialog{element; border = "NO", menubox = "NO", resize = "NO"}:showxy(1640, 20)
Game.SetupStationCamera(gvector(0, 0, 0), 0, 0, false, gvector(0, 60, 400), false)
Game.SetCameraMode(7)
local frames = 0
function OnIdle(dt)
  frames = frames + 1
  if frames == 8 then
    nqinterface.NQProcessCommand("dump scene.png")
    print()
    Game.Quit()
  end
end
)";

Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec Normalised(Vec a)
{
    float l = std::sqrt(Dot(a, a));
    return l > 0 ? Vec{a.x / l, a.y / l, a.z / l} : a;
}

// Window pixels, inclusive.
struct Box {
    int x0, y0, x1, y1;
    bool Contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    int Area() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
};

// What the headless trace tells of the last frame: camera 0, the field of
// view and aspect, and the position of each mesh drawn (the translation
// before its DrawBuffers).
struct FrameView {
    Vec eye{}, forward{}, up{};
    float fieldOfView = 0, aspect = 0;
    std::vector<Vec> meshes;

    // The box of half extents r about centre, projected into the window
    // (left-handed camera, vertical field of view, depth along the view;
    // the game's frame letterboxed into the window).
    Box Project(Vec centre, Vec r) const
    {
        Vec f = Normalised(forward), right = Normalised(Cross(up, f)), u = Cross(f, right);
        float t = std::tan(fieldOfView * float(M_PI) / 360.0f);
        float scale = std::min(float(kWidth) / kFrameWidth, float(kHeight) / kFrameHeight);
        float ox = (kWidth - kFrameWidth * scale) / 2, oy = (kHeight - kFrameHeight * scale) / 2;
        float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
        for (int c = 0; c < 8; ++c) {
            Vec p = {centre.x + (c & 1 ? r.x : -r.x), centre.y + (c & 2 ? r.y : -r.y), centre.z + (c & 4 ? r.z : -r.z)};
            Vec d = p - eye;
            float z = Dot(d, f);
            float nx = aspect / t * Dot(d, right) / z, ny = Dot(d, u) / t / z;
            float wx = ox + (nx + 1) / 2 * kFrameWidth * scale, wy = oy + (1 - ny) / 2 * kFrameHeight * scale;
            lo[0] = std::min(lo[0], wx), hi[0] = std::max(hi[0], wx);
            lo[1] = std::min(lo[1], wy), hi[1] = std::max(hi[1], wy);
        }
        return {int(std::floor(lo[0])), int(std::floor(lo[1])), int(std::ceil(hi[0])), int(std::ceil(hi[1]))};
    }
};

// Reads the last frame of the trace: where each mesh is drawn (the
// translation before a DrawBuffers of vertex buffers; each place once), and
// camera 0, the field of view and the aspect in effect at the frame's last
// mesh draw (the shadow passes before it set cameras of their own).
FrameView ReadLastFrame(const std::string& trace)
{
    FrameView view, current;
    size_t from = trace.rfind("\nBeginScene\n");
    from = from == std::string::npos ? 0 : trace.rfind("\nEndFrame\n", from);
    std::istringstream in(trace.substr(from == std::string::npos ? 0 : from));
    Vec translation{};
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string op;
        words >> op;
        if (op == "SetCamera") {
            int index = -1;
            words >> index;
            if (index == 0)
                words >> current.eye.x >> current.eye.y >> current.eye.z >> current.forward.x >> current.forward.y >>
                    current.forward.z >> current.up.x >> current.up.y >> current.up.z;
        } else if (op == "SetFieldOfView") {
            words >> current.fieldOfView;
        } else if (op == "SetAspect") {
            words >> current.aspect;
        } else if (op == "Translate") {
            words >> translation.x >> translation.y >> translation.z;
        } else if (op == "DrawBuffers") {
            std::string buffer;
            words >> buffer;
            if (buffer == "null")
                continue;
            auto same = [&](Vec m) { return Dot(m - translation, m - translation) == 0; };
            if (std::none_of(current.meshes.begin(), current.meshes.end(), same))
                current.meshes.push_back(translation);
            view = current;
        }
    }
    return view;
}

// The place of the mesh drawn nearest to a point; far away when none is.
Vec Nearest(const std::vector<Vec>& meshes, Vec point)
{
    Vec best = {1e9f, 1e9f, 1e9f};
    for (Vec m : meshes)
        if (Dot(m - point, m - point) < Dot(best - point, best - point))
            best = m;
    return best;
}

// A dumped picture as 32-bit pixels (blue, green, red, alpha), rows top
// first; empty when it cannot be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    int Luminance(int x, int y) const
    {
        const uint8_t* p = At(x, y);
        return (p[0] + 2 * p[1] + p[2]) / 4;
    }
};

Picture ReadPicture(const fs::path& path)
{
    Picture picture;
    std::string bytes = ReadFile(path);
    if (bytes.empty())
        return picture;
    const std::string name = "test/" + path.filename().string();
    rlAddMemoryFile(name.c_str(), bytes.data(), bytes.size());
    GImage image;
    if (image.loadfile(name.c_str()) >= 0 && image.ptr && image.shift == 2) {
        picture.width = image.width;
        picture.height = image.height;
        const auto* p = static_cast<const uint8_t*>(image.ptr);
        picture.pixels.assign(p, p + size_t(image.width) * size_t(image.height) * 4);
    }
    image.Free();
    rlRemoveMemoryFile(name.c_str());
    return picture;
}

// A run directory holding the sample archive, the drivers, the test's main
// script packed into "media2.rlb" (whose entries replace the sample's) and
// the settings for one driver.
class SceneRun {
public:
    SceneRun(const std::string& driver, int multithreaded)
    {
        std::string pattern = (fs::temp_directory_path() / "nqglscene.XXXXXX").string();
        if (mkdtemp(pattern.data()))
            root_ = pattern;
        const fs::path built = fs::path(NQ_BINARY_DIR);
        fs::create_directories(root_ / "drivers");
        for (const char* plugin : {driver == "OpenGL" ? "nqglopengl.so" : "nqglheadless.so", "capturesound.so"})
            fs::copy_file(built / "drivers" / plugin, root_ / "drivers" / plugin);
        fs::copy_file(built / "data" / "media.rlb", root_ / "media.rlb");
        fs::copy_file(built / "data" / "quorvath.lfv", root_ / "quorvath.lfv");
        WriteFile(root_ / "config.ini", "[Quorvath]\nVideoDriver=" + driver +
                                            "\nfirsttime=0\nmultithreaded=" + std::to_string(multithreaded) +
                                            "\nfixed_timestep=32\nxres=" +
                                            std::to_string(kWidth) + "\nyres=" + std::to_string(kHeight) +
                                            "\nbpp=32\n");
        WriteFile(root_ / "script" / "qd" / "qd.lua", kScript);
        const std::string tool = "cd '" + (root_ / "script").string() + "' && " RLBTOOL_PATH " ";
        packed_ = std::system((tool + "create ../media2.rlb > /dev/null").c_str()) == 0 &&
                  std::system((tool + "add ../media2.rlb -k stored qd/qd.lua > /dev/null").c_str()) == 0;
    }
    ~SceneRun()
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    SceneRun(const SceneRun&) = delete;
    SceneRun& operator=(const SceneRun&) = delete;

    // Runs the test client (which writes the headless trace) without a
    // display; its exit status.
    int Run() const
    {
        if (!packed_)
            return -1;
        std::string path = std::string(NQ_BINARY_DIR) + "/bin/quorvathclient_harness";
        pid_t pid = fork();
        if (pid == 0) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("QUORVATH_RESOURCES", root_.c_str(), 1);
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return clientprocess::WaitForExit(pid);
    }

    std::string Log() const { return ReadFile(root_ / "errors.log"); }
    std::string Trace() const { return ReadFile(root_ / "headless.trace"); }
    fs::path Dump() const { return root_ / "scene.png"; }

private:
    fs::path root_;
    bool packed_ = false;
};

// The median luminance of the letterboxed frame outside the given boxes.
int BackdropLuminance(const Picture& picture, const std::vector<Box>& boxes)
{
    std::vector<int> values;
    for (int y = 60; y < kHeight - 60; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (std::none_of(boxes.begin(), boxes.end(), [&](const Box& b) { return b.Contains(x, y); }))
                values.push_back(picture.Luminance(x, y));
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The share of a box's pixels brighter than the backdrop by 40 or more.
double LitShare(const Picture& picture, const Box& box, int backdrop)
{
    int lit = 0;
    for (int y = std::max(box.y0, 0); y <= std::min(box.y1, kHeight - 1); ++y)
        for (int x = std::max(box.x0, 0); x <= std::min(box.x1, kWidth - 1); ++x)
            lit += picture.Luminance(x, y) >= backdrop + 40;
    return double(lit) / box.Area();
}

// Copies a dumped picture that did not match into a new directory under the
// temporary directory; its path, or why there is none.
std::string KeepDrawnPicture(const fs::path& dump, const std::string& fileName)
{
    std::string dir = (fs::temp_directory_path() / "nqpicture.XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return "(no directory for the drawn picture)";
    std::error_code error;
    fs::copy_file(dump, fs::path(dir) / fileName, error);
    return error ? "(the drawn picture could not be copied)" : dir + "/" + fileName;
}

void ExpectMatchesReference(const Picture& drawn, const fs::path& dump, const std::string& drawnName)
{
    const fs::path reference = fs::path(NQ_SOURCE_DIR) / "tests/drivers/nqglopengl/data/openglscene.png";
    const char* update = getenv("NQ_UPDATE_PICTURES");
    if (update && std::strcmp(update, "1") == 0) {
        fs::copy_file(dump, reference, fs::copy_options::overwrite_existing);
        printf("Reference picture %s rewritten.\n", reference.c_str());
    }
    Picture expected = ReadPicture(reference);
    ASSERT_EQ(expected.width, drawn.width) << reference;
    ASSERT_EQ(expected.height, drawn.height);
    int differing = 0, worst = 0;
    for (size_t p = 0; p < size_t(drawn.width) * size_t(drawn.height); ++p) {
        int most = 0;
        for (int c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(drawn.pixels[p * 4 + c]) - int(expected.pixels[p * 4 + c])));
        differing += most > 0;
        worst = std::max(worst, most);
    }
    EXPECT_LE(worst, 24);
    EXPECT_LE(differing, drawn.width * drawn.height / 100);
    if (worst > 24 || differing > drawn.width * drawn.height / 100)
        ADD_FAILURE() << "drawn picture: " << KeepDrawnPicture(dump, drawnName);
}

// Both threading modes draw the same picture; in multithreaded mode every
// draw goes through the render-command proxy.
class SampleScenePicture : public ::testing::TestWithParam<int> {};

TEST_P(SampleScenePicture, OpenGLDrawsTheSampleWorldWhereTheHeadlessTracePutsIt)
{
    SceneRun headless("Headless", GetParam());
    ASSERT_EQ(headless.Run(), 0) << headless.Log();
    SceneRun opengl("OpenGL", GetParam());
    int status = opengl.Run();
    if (opengl.Log().find("no usable OpenGL") != std::string::npos)
        GTEST_SKIP() << "the OpenGL driver is not usable here";
    ASSERT_EQ(status, 0) << opengl.Log();
    EXPECT_EQ(opengl.Log().find("Can't"), std::string::npos) << opengl.Log();

    Picture flat = ReadPicture(headless.Dump()), drawn = ReadPicture(opengl.Dump());
    ASSERT_EQ(flat.width, kWidth);
    ASSERT_EQ(flat.height, kHeight);
    ASSERT_EQ(drawn.width, kWidth);
    ASSERT_EQ(drawn.height, kHeight);

    // The station and the fitted ship where the trace draws them.
    FrameView view = ReadLastFrame(headless.Trace());
    ASSERT_GT(view.fieldOfView, 0);
    ASSERT_GT(view.aspect, 0);
    const Vec stationAt = Nearest(view.meshes, kStationAt), shipAt = Nearest(view.meshes, kShipAt);
    ASSERT_LT(Dot(stationAt - kStationAt, stationAt - kStationAt), 1.0f);
    ASSERT_LT(Dot(shipAt - kShipAt, shipAt - kShipAt), 1.0f);
    const Box station = view.Project(stationAt, kStationExtent);
    const Box ship = view.Project(shipAt, kShipExtent);

    // The radar dialog at (1640, 20) of the game's frame, 256 pixels square.
    const float scale = float(kWidth) / kFrameWidth;
    const Box radar = {int(1640 * scale) + 2, int(60 + 20 * scale) + 2, int((1640 + 256) * scale) - 2,
                       int(60 + (20 + 256) * scale) - 2};
    const int backdrop = BackdropLuminance(drawn, {station, ship, radar});
    EXPECT_LT(backdrop, 60) << "the backdrop is dark space";
    EXPECT_GT(LitShare(drawn, station, backdrop), 0.15) << station.x0 << "," << station.y0;
    EXPECT_GT(LitShare(drawn, ship, backdrop), 0.15) << ship.x0 << "," << ship.y0;

    // The radar: the headless picture's, within a small difference.
    long difference = 0;
    for (int y = radar.y0; y <= radar.y1; ++y)
        for (int x = radar.x0; x <= radar.x1; ++x)
            for (int c = 0; c < 3; ++c)
                difference += std::abs(int(drawn.At(x, y)[c]) - int(flat.At(x, y)[c]));
    EXPECT_LT(double(difference) / (3.0 * radar.Area()), 8.0);

    // The reticle: the headless picture's white pixels of the frame, away
    // from the radar and the pointer in the corner, are white here too.
    int reticle = 0, kept = 0;
    for (int y = 60; y < kHeight - 60; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = flat.At(x, y);
            if (radar.Contains(x, y) || (x < 16 && y < 76) || std::min({p[0], p[1], p[2]}) < 250)
                continue;
            ++reticle;
            const uint8_t* q = drawn.At(x, y);
            kept += std::min({q[0], q[1], q[2]}) >= 200;
        }
    EXPECT_GT(reticle, 20);
    EXPECT_GE(kept, reticle * 9 / 10);

    ExpectMatchesReference(drawn, opengl.Dump(), "openglscene_drawn" + std::to_string(GetParam()) + ".png");
}

INSTANTIATE_TEST_SUITE_P(Threading, SampleScenePicture, ::testing::Values(0, 1));

}  // namespace
