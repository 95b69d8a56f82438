// The sample ship's trails end to end through the client program: the sample
// archive with a main script that flies the fitted sample ship (engine,
// power cell, launcher) in front of the camera and fires the launcher once,
// run on the headless render driver with a fixed frame time, single-threaded
// and multithreaded (every draw through the render-command proxy). The
// driver's trace shows the engine's exhaust points and blue ribbon in every
// frame and the missiles' orange ribbons from the shot on, growing to full
// length; the draws of both modes are identical.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "clientprocess.h"
#include "sampleinventory.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 90;
constexpr int kFireFrame = 30;
// Full ribbons: points are their effect's FinalTime times PPS (engine_trail's
// 1.5 s at 12, missile_trail's 1 s at 20), two vertices each.
constexpr int kEngineRibbonVertices = 2 * 18;
constexpr int kMissileRibbonVertices = 2 * 20;

// The fitted sample ship of lua/datagen/makeobjtable_direct.lua, made as the
// sample's own main script makes it, flying away from the camera (at the
// origin, looking down +z) a little below its line of sight. The engine is
// used every frame; the launcher fires once (two missiles, a burst of three
// each).
const std::string kScript = std::string(kSampleInventoryLua) + R"(local ship = newItem("sample_fighter_item", 100)
local engine = newItem("sample_engine_item", 101)
local cell = newItem("sample_cell_item", 102)
local launcher = newItem("sample_launcher_item", 104)
for _, addon in ipairs({engine, cell, launcher}) do
  assert(ship:ConnectItemToDefLoc(addon), "cannot fit " .. addon:GetName())
end
assert(ship:CreateShip(gvector(0, -20, 40), quaternion(1, 0, 0, 0), gvector(0, 0, 30), false))
local frames = 0
function OnIdle(dt)
  frames = frames + 1
  engine:Use(0, ship)
  if frames == FIRE_FRAME then
    local rounds = launcher:GetAmmo()
    launcher:Use(0, ship)
    launcher:Use(1, ship)
    print(string.format("test: launcher fired, rounds %d -> %d", rounds, launcher:GetAmmo()))
  end
  if frames == FRAMES then
    print("test: frames " .. frames)
    Game.Quit()
  end
end
)";

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Runs path with args in dir and the environment given; the exit status,
// or -1000 when it did not exit in time.
int RunProgram(const std::string& path, std::vector<std::string> args, const fs::path& dir,
               const std::vector<std::pair<const char*, std::string>>& env)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        for (const auto& [name, value] : env)
            setenv(name, value.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    return clientprocess::WaitForExit(pid);
}

// A run directory of the sample archive whose main script is kScript, with
// the headless render driver.
class SampleRun {
public:
    SampleRun()
    {
        std::string pattern = (fs::temp_directory_path() / "nqtrails.XXXXXX").string();
        if (char* made = mkdtemp(pattern.data()))
            root_ = made;
    }
    ~SampleRun()
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    SampleRun(const SampleRun&) = delete;
    SampleRun& operator=(const SampleRun&) = delete;

    // Copies the archive and replaces its main script; false when that fails.
    bool Prepare(int multithreaded)
    {
        const fs::path data = fs::path(NQ_BINARY_DIR) / "data";
        std::error_code error;
        fs::create_directories(root_ / "drivers", error);
        fs::copy_file(data / "media.rlb", root_ / "media.rlb", error);
        fs::copy_file(data / "drivers" / "nqglheadless.so", root_ / "drivers" / "nqglheadless.so", error);
        if (error)
            return false;
        WriteFile(root_ / "config.ini",
                  "[Quorvath]\nfirsttime=0\nfixed_timestep=32\nmultithreaded=" + std::to_string(multithreaded) + "\n");
        std::string script = Replaced(kScript, "FIRE_FRAME", std::to_string(kFireFrame));
        WriteFile(root_ / "script" / "qd" / "qd.lua", Replaced(script, "FRAMES", std::to_string(kFrames)));
        return RunProgram(std::string(NQ_BINARY_DIR) + "/bin/rlbtool",
                          {"add", (root_ / "media.rlb").string(), "-k", "stored", "qd/qd.lua"}, root_ / "script",
                          {}) == 0;
    }
    // The client with a fixed frame time of 33 ms, the trace in detail.
    int Run() const
    {
        return RunProgram(std::string(NQ_BINARY_DIR) + "/bin/quorvathclient_harness", {"-t", "33"}, root_,
                          {{"QUORVATH_RESOURCES", root_.string()}, {"QUORVATH_TEST_TRACE_DETAIL", "1"}});
    }
    std::string Log() const { return ReadFile(root_ / "errors.log"); }
    std::string Trace() const { return ReadFile(root_ / "headless.trace"); }

private:
    fs::path root_;
};

bool IsDrawLine(const std::string& line)
{
    static const char* const kPrefixes[] = {"DrawPrimitive", "PushMatrix", "PopMatrix", "Translate",
                                            "RotateQuaternion", "Scale", "SetMaterial "};
    for (const char* prefix : kPrefixes)
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// One draw of the trace: its primitive kind and vertex count, and the flag
// word and diffuse colour of the material set before it.
struct Draw {
    std::string kind;
    int vertices = 0;
    std::string flags;
    float rgb[3] = {0, 0, 0};
};

// The drawing calls of each frame, and the draws of its normal pass (the
// glow pass draws the glowing ones again).
struct Frames {
    std::vector<std::vector<std::string>> lines;
    std::vector<std::vector<Draw>> draws;
};

Frames Split(const std::string& trace)
{
    Frames frames;
    frames.lines.emplace_back();
    frames.draws.emplace_back();
    std::istringstream in(trace);
    Draw material;
    std::string mode = "0";
    for (std::string line; std::getline(in, line);) {
        if (line == "EndFrame") {
            frames.lines.emplace_back();
            frames.draws.emplace_back();
            continue;
        }
        if (line.rfind("SetState 25 ", 0) == 0)
            mode = line.substr(12);
        if (!IsDrawLine(line))
            continue;
        frames.lines.back().push_back(line);
        std::istringstream words(line);
        std::string op, word;
        words >> op;
        if (op == "SetMaterial") {
            // "SetMaterial material <flags> [<8 texture slots>] <diffuse> ..."
            material = Draw();
            words >> word >> material.flags;
            while (words >> word && word.back() != ']') {
            }
            words >> material.rgb[0] >> material.rgb[1] >> material.rgb[2];
        } else if (op == "DrawPrimitive" && mode == "0") {
            Draw draw = material;
            words >> draw.kind >> draw.vertices;
            frames.draws.back().push_back(draw);
        }
    }
    frames.lines.pop_back();
    frames.draws.pop_back();
    return frames;
}

// Trail ribbons draw as strips (kind 5) with an effect material (flag word
// 0x405: blended, lit off, depth writes off); the engine's is blue, the
// missiles' orange. The exhaust points are the only textured points (kind 1).
bool IsRibbon(const Draw& d) { return d.kind == "0x5" && d.flags == "0x405"; }
bool IsEngineRibbon(const Draw& d) { return IsRibbon(d) && d.rgb[2] > d.rgb[0]; }
bool IsMissileRibbon(const Draw& d) { return IsRibbon(d) && d.rgb[0] > d.rgb[2]; }
bool IsExhaustPoints(const Draw& d) { return d.kind == "0x1"; }

struct Counts {
    int framesWithPoints = 0, framesWithEngineRibbon = 0;
    int longestEngineRibbon = 0, longestMissileRibbon = 0;
    int missileRibbonsBeforeShot = 0, mostMissileRibbons = 0;
};

Counts Count(const Frames& frames)
{
    Counts c;
    for (size_t f = 0; f < frames.draws.size(); ++f) {
        int points = 0, engine = 0, missiles = 0;
        for (const Draw& d : frames.draws[f]) {
            points += IsExhaustPoints(d);
            engine += IsEngineRibbon(d);
            missiles += IsMissileRibbon(d);
            if (IsEngineRibbon(d))
                c.longestEngineRibbon = std::max(c.longestEngineRibbon, d.vertices);
            if (IsMissileRibbon(d))
                c.longestMissileRibbon = std::max(c.longestMissileRibbon, d.vertices);
        }
        c.framesWithPoints += points == 1;
        c.framesWithEngineRibbon += engine == 1;
        if (int(f) < kFireFrame)
            c.missileRibbonsBeforeShot += missiles;
        c.mostMissileRibbons = std::max(c.mostMissileRibbons, missiles);
    }
    return c;
}

TEST(SampleTrails, TheFlyingShipLeavesExhaustAndMissileTrailsAlikeInBothModes)
{
    Frames modes[2];
    for (int multithreaded : {0, 1}) {
        SCOPED_TRACE(multithreaded ? "multithreaded" : "single-threaded");
        SampleRun run;
        ASSERT_TRUE(run.Prepare(multithreaded));
        ASSERT_EQ(run.Run(), 0) << run.Log();
        const std::string log = run.Log();
        EXPECT_NE(log.find("test: launcher fired, rounds 6 -> 4\n"), std::string::npos) << log;
        EXPECT_NE(log.find("test: frames " + std::to_string(kFrames) + "\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("rror"), std::string::npos) << log;

        modes[multithreaded] = Split(run.Trace());
        const Frames& frames = modes[multithreaded];
        ASSERT_GE(frames.draws.size(), size_t(kFrames));
        Counts c = Count(frames);
        // The engine's points and ribbon in (almost) every frame, the ribbon
        // growing to full length as the ship flies on.
        EXPECT_GE(c.framesWithPoints, kFrames - 5);
        EXPECT_GE(c.framesWithEngineRibbon, kFrames - 5);
        EXPECT_EQ(c.longestEngineRibbon, kEngineRibbonVertices);
        // No missile trail before the shot; then one ribbon per missile, each
        // growing to full length while its missile flies.
        EXPECT_EQ(c.missileRibbonsBeforeShot, 0);
        EXPECT_EQ(c.mostMissileRibbons, 6);
        EXPECT_EQ(c.longestMissileRibbon, kMissileRibbonVertices);
    }
    ASSERT_EQ(modes[0].lines.size(), modes[1].lines.size());
    for (size_t f = 0; f < modes[0].lines.size(); ++f)
        ASSERT_EQ(modes[0].lines[f], modes[1].lines[f]) << "frame " << f;
}

}  // namespace
