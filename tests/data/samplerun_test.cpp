// A whole run of the client on the sample data, as `make run` starts it, in
// both threading modes: the sample script runs to its end, the client exits
// with 0, and its log "errors.log" holds no error, no missing file and no
// failed script; the player flies the fitted ship of the sample script by
// keys and the mouse, fires its weapon groups, goes through the camera
// views, takes a turret seat and sits through a cinematic, and its chat line
// comes out of the chat filter masked. The same holds on a client whose own
// node is not 0, as on a connected one.
// After the tour the sample demo plays as a benchmark scene.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "clientprocess.h"

namespace fs = std::filesystem;

namespace {


std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A copy of the build's run directory (archive, drivers, config.ini) in a
// temporary directory, so runs neither share nor change the build's copy.
class RunCopy {
public:
    RunCopy()
    {
        std::string pattern = (fs::temp_directory_path() / "nqsample.XXXXXX").string();
        if (mkdtemp(pattern.data()))
            root_ = pattern;
        fs::path built = fs::path(NQ_BINARY_DIR) / "data";
        fs::copy_file(built / "media.rlb", root_ / "media.rlb");
        fs::copy(built / "drivers", root_ / "drivers", fs::copy_options::recursive);
        fs::copy_file(built / "config.ini", root_ / "config.ini");
    }
    ~RunCopy()
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    RunCopy(const RunCopy&) = delete;
    RunCopy& operator=(const RunCopy&) = delete;

    void SetMultithreaded(int on)
    {
        std::ofstream(root_ / "config.ini") << "[Quorvath]\nfirsttime=0\nfixed_timestep=32\nmultithreaded=" << on << "\n";
    }

    // Packs the sample main script, with `prefix` run before it, into
    // "media2.rlb", whose entries replace those of "media.rlb"; true when
    // the archive tool succeeded.
    bool PrefixMainScript(const std::string& prefix)
    {
        const std::string script = prefix + ReadFile(fs::path(NQ_SOURCE_DIR) / "data/sample/qd/qd.lua");
        fs::create_directories(root_ / "qd");
        std::ofstream(root_ / "qd/qd.lua", std::ios::binary) << script;
        const std::string tool = std::string("cd '") + root_.string() + "' && " + RLBTOOL_PATH;
        const bool packed = std::system((tool + " create media2.rlb > /dev/null").c_str()) == 0 &&
                            std::system((tool + " add media2.rlb -k stored qd/qd.lua > /dev/null").c_str()) == 0;
        fs::remove_all(root_ / "qd");
        return packed;
    }

    // Runs the client here; its exit status, or -1 when it did not exit (by
    // itself within clientprocess::kTimeoutSeconds).
    int Run()
    {
        pid_t pid = fork();
        if (pid == 0) {
            setenv("QUORVATH_RESOURCES", root_.c_str(), 1);
            std::string client = std::string(NQ_BINARY_DIR) + "/bin/quorvathclient";
            execl(client.c_str(), client.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0)
            return -1;
        // A script that fails every frame never quits: give up after a while.
        int status = clientprocess::WaitForExit(pid);
        return status < 0 ? -1 : status;
    }

    std::string Log() const { return ReadFile(root_ / "errors.log"); }
    std::string File(const char* name) const { return ReadFile(root_ / name); }
    const fs::path& Root() const { return root_; }
    void Append(const char* name, const std::string& text) const
    {
        std::ofstream(root_ / name, std::ios::app | std::ios::binary) << text;
    }

private:
    fs::path root_;
};

// Lines of the log that report a fault: any of these words, in any case.
std::string FaultLines(const std::string& log)
{
    static const char* const kWords[] = {"error", "missing", "cannot", "can't", "couldn't", "unable",
                                         "failed", "not supported", "warning", "invalid", "unknown"};
    std::string faults;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::string lower = line;
        for (char& c : lower)
            c = char(tolower(static_cast<unsigned char>(c)));
        for (const char* word : kWords) {
            if (lower.find(word) != std::string::npos) {
                faults += line + "\n";
                break;
            }
        }
    }
    return faults;
}

// The first line of the log that starts with `prefix`, or "".
std::string LineStarting(const std::string& log, const std::string& prefix)
{
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line;
    }
    return "";
}

// The speed a "fitted ship at" line reports, or -1.
float FittedSpeed(const std::string& line)
{
    const size_t at = line.find("speed ");
    float speed = -1.0f;
    if (at == std::string::npos || sscanf(line.c_str() + at, "speed %f", &speed) != 1)
        return -1.0f;
    return speed;
}

// The fitted ship of the sample script: its four fittings sit on their
// ports, flight control brings it from its start speed down to its top
// speed, and its weapon groups fire from the keys and the mouse: the gun
// spends energy, the launcher rounds, and a laser bolt and missiles go into
// the octree beside it.
void ExpectFittedShipFliesAndFires(const std::string& log)
{
    EXPECT_NE(LineStarting(log, "sample: fitted Sample Fighter (4 ports): Sample Engine on Engine, "
                                "Sample Power Cell on PowerCell, Sample Laser on Gun, "
                                "Sample Launcher on Launcher;"),
              "");
    const float start = FittedSpeed(LineStarting(log, "sample: frame 4: fitted ship"));
    const float end = FittedSpeed(LineStarting(log, "sample: frame 420: fitted ship"));
    EXPECT_GT(start, 60.0f);
    EXPECT_GT(end, 40.0f);
    EXPECT_LE(end, 45.5f);
    float energyBefore = 0, energyAfter = 0;
    const std::string gun = LineStarting(log, "sample flight: gun fired through group 0:");
    ASSERT_EQ(sscanf(gun.c_str(), "sample flight: gun fired through group 0: energy %f -> %f", &energyBefore,
                     &energyAfter),
              2)
        << log;
    EXPECT_LT(energyAfter, energyBefore);
    int roundsBefore = 0, roundsAfter = 0;
    const std::string launcher = LineStarting(log, "sample flight: launcher fired through group 1:");
    ASSERT_EQ(sscanf(launcher.c_str(), "sample flight: launcher fired through group 1: rounds %d -> %d",
                     &roundsBefore, &roundsAfter),
              2)
        << log;
    EXPECT_LT(roundsAfter, roundsBefore);
    const std::string around = LineStarting(log, "sample: around the fitted ship:");
    EXPECT_NE(around.find("StdLaser#"), std::string::npos) << around;
    EXPECT_NE(around.find("PointyMissile#"), std::string::npos) << around;
    EXPECT_NE(around.find("sample_fighter#"), std::string::npos) << around;
}

// The flight tour after the dialog: each step's keys or mouse motion took
// effect (accelerate, turn, roll, mouse turn, both weapon groups), the
// view went through the cockpit, both chase views, the orbit and the
// turret seat, whose gun fired, and a cinematic ran to its end.
void ExpectFlightTourSeen(const std::string& log)
{
    for (const char* prefix : {"sample flight: cockpit of Sample Fighter at (0, -150, ",
                               "sample flight: accelerate held 24 frames", "sample flight: turn left held 8 frames",
                               "sample flight: roll held 6 frames", "sample flight: the mouse turns the ship",
                               "sample flight: turret seat on object ", "sample flight: cinematic over",
                               "sample flight: 12 of 12 steps done"})
        EXPECT_NE(LineStarting(log, prefix), "") << prefix << "\n" << log;
    EXPECT_EQ(LineStarting(log, "sample: camera modes: "), "sample: camera modes: 7 1 2 3 4 6 1 1+cinematic 1");
    EXPECT_EQ(log.find("saw no answer"), std::string::npos) << log;
}

// The dialog tour of the sample: window events queued in the render driver
// reach, through the client's routing in its frame loop, the text field,
// the list, the tabs, the menu and the buttons in the order the script sent
// them (each step waits for the last one's answer); a click beside the
// dialog and a key with no focus holder reach the scripts' OnMouseButton
// and OnKey.
void ExpectDialogTourSeen(const std::string& log)
{
    std::vector<std::string> seen;
    std::istringstream in(log);
    const std::string prefix = "sample ui: ";
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            seen.push_back(line.substr(prefix.size()));
    const std::vector<std::string> expected = {
        "text has the focus",
        "dialog shown at (40, 40), 248x344",
        "text got 104, reads \"h\"",
        "text got 105, reads \"hi\"",
        "list item 2 \"Beta\" state 1",
        "tabs changed page",
        "menu Info chosen",
        "button Hello pressed",
        "button OK pressed: closing",
        "dialog hidden",
        "OnMouseButton 9 at (900, 600)",
        "OnMouseButton 8 at (900, 600)",
        "OnKey 113 down",
        "OnKey 113 up",
    };
    ASSERT_GE(seen.size(), expected.size()) << log;
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + long(expected.size())), expected) << log;
    EXPECT_EQ(seen.back().find("14 callbacks seen"), 0u) << seen.back();
}

// Splits a line at its commas.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    return fields;
}

// The benchmark of the sample demo: the score is printed, and the run's
// frame table, written to disk at exit, holds one row per counted frame but
// the last (the times log says how many were counted), each with a frame
// time above zero and timestamps that grow.
void ExpectBenchmarkTable(const fs::path& root, const std::string& log)
{
    EXPECT_NE(LineStarting(log, "sample: QuorvathMark score "), "") << log;
    fs::path dir;
    std::error_code missing;
    for (const fs::directory_entry& e : fs::directory_iterator(root / "QuorvathMark", missing))
        if (e.is_directory() && e.path().filename().string().rfind("benchmark_", 0) == 0)
            dir = e.path();
    ASSERT_FALSE(dir.empty());
    const std::string times = ReadFile(dir / "benchmark_times.log");
    const size_t over = times.find("Res Average frame time over ");
    ASSERT_NE(over, std::string::npos) << times;
    const long counted = std::stol(times.substr(over + 28));
    std::istringstream table(ReadFile(dir / "ft0001.csv"));
    std::string line;
    ASSERT_TRUE(std::getline(table, line));
    EXPECT_EQ(Fields(line), (std::vector<std::string>{"Scene name", "Frame number", "frame's timestamp",
                                                      "frame's time in microseconds", "FPS", "actual ustime"}));
    long rows = 0;
    unsigned long long lastStamp = 0;
    while (std::getline(table, line)) {
        const std::vector<std::string> f = Fields(line);
        ASSERT_EQ(f.size(), 6u) << line;
        EXPECT_EQ(f[0], "demos/sample.rec");
        EXPECT_EQ(std::stol(f[1]), rows);
        EXPECT_GT(std::stoull(f[3]), 0u) << line;
        EXPECT_GT(std::stod(f[4]), 0.0) << line;
        EXPECT_GE(std::stoull(f[2]), lastStamp) << line;
        lastStamp = std::stoull(f[2]);
        ++rows;
    }
    EXPECT_GT(rows, 10);
    EXPECT_EQ(rows, counted - 1);
    EXPECT_NE(ReadFile(root / "QuorvathMark" / "QuorvathMark.log").find("Final QuorvathMark stats for 1080p Res:"),
              std::string::npos);
}

class SampleRun : public testing::TestWithParam<int> {};

TEST_P(SampleRun, EndsCleanWithNoFaultInTheLog)
{
    RunCopy dir;
    dir.SetMultithreaded(GetParam());
    EXPECT_EQ(dir.Run(), 0);
    std::string log = dir.Log();
    EXPECT_NE(log.find(GetParam() ? "Using multithreaded rendering." : "Using singlethreaded rendering."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("sample: 420 frames"), std::string::npos) << log;
    EXPECT_NE(log.find("sample: chat line: hello from the sample, **** it\n"), std::string::npos) << log;
    EXPECT_EQ(FaultLines(log), "") << log;
    ExpectFittedShipFliesAndFires(log);
    ExpectDialogTourSeen(log);
    ExpectFlightTourSeen(log);
    ExpectBenchmarkTable(dir.Root(), log);
}

INSTANTIATE_TEST_SUITE_P(BothThreadingModes, SampleRun, testing::Values(0, 1));

// A connected client's objects live under the node the server gave it; the
// sample script finds its fitted ship there, not under node 0.
TEST(SampleRunOnANode, FindsItsFittedShipUnderItsOwnNode)
{
    RunCopy dir;
    dir.SetMultithreaded(0);
    ASSERT_TRUE(dir.PrefixMainScript("OE.SetID(7)\n"));
    EXPECT_EQ(dir.Run(), 0);
    std::string log = dir.Log();
    EXPECT_NE(log.find("sample: 420 frames"), std::string::npos) << log;
    EXPECT_NE(log.find("sample: chat line: hello from the sample, **** it\n"), std::string::npos) << log;
    EXPECT_EQ(FaultLines(log), "") << log;
    ExpectFittedShipFliesAndFires(log);
    ExpectDialogTourSeen(log);
    ExpectFlightTourSeen(log);
}

// A first start runs the archive's default bindings and saves "wgaf.cfg"
// beside it; the next start runs that file, so a binding the player made
// outlives the run.
TEST(SampleRunBindings, SavedBindingsFileIsRunAtTheNextStart)
{
    RunCopy dir;
    dir.SetMultithreaded(0);
    ASSERT_TRUE(dir.PrefixMainScript("nqinterface.NQSaveCfg()\n"));
    EXPECT_EQ(dir.Run(), 0);
    const std::string first = dir.File("wgaf.cfg");
    EXPECT_NE(first.find("bind \"w\" +Accelerate\n"), std::string::npos) << first;
    EXPECT_NE(first.find("bind MOUSEX Turn\n"), std::string::npos) << first;
    EXPECT_NE(first.find("set "), std::string::npos) << "the console variables follow";
    dir.Append("wgaf.cfg", "bind \"z\" +Brakes\n");
    EXPECT_EQ(dir.Run(), 0);
    const std::string second = dir.File("wgaf.cfg");
    EXPECT_NE(second.find("bind \"z\" +Brakes\n"), std::string::npos) << second;
    EXPECT_EQ(second.find("bind \"w\""), second.rfind("bind \"w\"")) << "written once";
    EXPECT_EQ(FaultLines(dir.Log()), "") << dir.Log();
    EXPECT_EQ(dir.Log().find("no such command"), std::string::npos) << "every default binding has its command";
}

TEST(SampleRunLog, FaultLinesAreFound)
{
    // The filter itself: the lines a broken run writes are caught, a good
    // run's lines are not.
    EXPECT_EQ(FaultLines("archive returned 0\n"
                         "Using multithreaded rendering.\n"
                         "[Sat] \n"
                         "FXInfo: Error opening 'dat/materials.dat'.\n"
                         "lua error: cannot open lua/iup/iuplua.lua: No such file or directory\n"
                         "signal handlers not supported on this platform.\n"
                         "sample: 300 frames in 0.3 s\n"),
              "FXInfo: Error opening 'dat/materials.dat'.\n"
              "lua error: cannot open lua/iup/iuplua.lua: No such file or directory\n"
              "signal handlers not supported on this platform.\n");
}

} // namespace
