// The sample run drawn by the OpenGL driver beside the headless driver, in
// both threading modes, at a 1280 x 720 display (NQ_DISPLAY_SIZE, no
// display server: the OpenGL driver draws off screen). Each iteration runs
// the client's sample once with each driver in the mode the benchmark
// names, alternating which goes first, in a copy of the build's run
// directory with "VideoDriver" and "multithreaded" set, and checks that both
// runs completed the sample and its tour. Measured per driver (prefix gl_ or
// headless_):
//   score          the sample's QuorvathMark score (its benchmark scene)
//   fps            the whole run's frames per second of wall time
//   cpu_ms_frame   the child's CPU per frame, all its threads (Mesa's
//                  rasteriser threads included)
//   game_us_frame  the game thread's CPU per frame as the sample script
//                  reports it: the client's own work
//   driver_ms_frame cpu_ms_frame less game_us_frame: the driver's CPU per
//                  frame apart from the client's
//   peak_mb        the child's peak resident memory
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The sample's frames: its tour, then the benchmark scene.
constexpr int kFrames = 466;

struct Sample {
    bool completed = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double gameUsPerFrame = 0;
    double score = 0;
    double peakMegabytes = 0;
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double NumberAfter(const std::string& log, const char* label)
{
    size_t at = log.find(label);
    return at == std::string::npos ? 0 : std::atof(log.c_str() + at + std::strlen(label));
}

Sample RunSample(const std::string& driver, int multithreaded)
{
    fs::path data = fs::path(NQ_BINARY_DIR) / "data";
    fs::path root = fs::temp_directory_path() / ("nqbench_" + driver + "_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "drivers");
    for (const char* file : {"media.rlb", "quorvath.lfv"})
        fs::copy_file(data / file, root / file);
    for (const char* file : {driver == "OpenGL" ? "nqglopengl.so" : "nqglheadless.so", "capturesound.so"})
        fs::copy_file(data / "drivers" / file, root / "drivers" / file);
    std::ofstream(root / "config.ini") << "[Quorvath]\nVideoDriver=" << driver
                                       << "\nfirsttime=0\nfixed_timestep=32\nmultithreaded=" << multithreaded << "\n";

    Sample s;
    std::string client = std::string(NQ_BINARY_DIR) + "/bin/quorvathclient";
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("NQ_DISPLAY_SIZE", "1280x720", 1);
        setenv("QUORVATH_RESOURCES", root.c_str(), 1);
        execl(client.c_str(), client.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    wait4(pid, &status, 0, &usage);
    s.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    s.peakMegabytes = double(usage.ru_maxrss) / 1024.0;
    std::string log = ReadFile(root / "errors.log");
    s.completed = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                  log.find("sample: 420 frames") != std::string::npos &&
                  log.find("sample flight: 12 of 12 steps done") != std::string::npos;
    s.gameUsPerFrame = NumberAfter(log, "game thread CPU ");
    s.score = NumberAfter(log, "QuorvathMark score ");
    fs::remove_all(root);
    return s;
}

void Report(benchmark::State& state, const std::string& prefix, const Sample& s)
{
    double cpuMsFrame = s.cpuSeconds * 1000.0 / kFrames;
    state.counters[prefix + "score"] = s.score;
    state.counters[prefix + "fps"] = kFrames / s.wallSeconds;
    state.counters[prefix + "cpu_ms_frame"] = cpuMsFrame;
    state.counters[prefix + "game_us_frame"] = s.gameUsPerFrame;
    state.counters[prefix + "driver_ms_frame"] = cpuMsFrame - s.gameUsPerFrame / 1000.0;
    state.counters[prefix + "peak_mb"] = s.peakMegabytes;
}

// state.range(0): the "multithreaded" setting.
void BM_SampleRunOpenGLBesideHeadless(benchmark::State& state)
{
    int multithreaded = int(state.range(0));
    bool openglFirst = false;
    Sample gl, headless;
    for (auto _ : state) {
        if (openglFirst) {
            gl = RunSample("OpenGL", multithreaded);
            headless = RunSample("Headless", multithreaded);
        } else {
            headless = RunSample("Headless", multithreaded);
            gl = RunSample("OpenGL", multithreaded);
        }
        openglFirst = !openglFirst;
        if (!gl.completed || !headless.completed) {
            state.SkipWithError("a sample run did not complete");
            return;
        }
    }
    Report(state, "gl_", gl);
    Report(state, "headless_", headless);
}

BENCHMARK(BM_SampleRunOpenGLBesideHeadless)
    ->ArgName("multithreaded")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
