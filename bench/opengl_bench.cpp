// The sample run drawn by the OpenGL driver beside the headless driver, in
// one benchmark run: each iteration runs the client's sample (300 frames,
// single-threaded) once with each driver, alternating which goes first, in
// a copy of the build's run directory with "VideoDriver" set and no
// display, and checks that both runs completed the sample. Measured per
// driver (prefix gl_ or headless_):
//   fps            the sample's frames per second of wall time
//   cpu_ms_frame   the child's CPU per frame, all its threads (Mesa's
//                  rasteriser threads included)
//   game_us_frame  the game thread's CPU per frame as the sample script
//                  reports it: the client's own work
//   driver_ms_frame cpu_ms_frame less game_us_frame: the driver's CPU per
//                  frame apart from the client's
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 300;

struct Sample {
    bool completed = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double gameUsPerFrame = 0;
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Sample RunSample(const std::string& driver)
{
    fs::path data = fs::path(NQ_BINARY_DIR) / "data";
    fs::path root = fs::temp_directory_path() / ("nqbench_" + driver + "_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "drivers");
    for (const char* file : {"media.rlb", "quorvath.lfv"})
        fs::copy_file(data / file, root / file);
    for (const char* file : {"nqglheadless.so", "nqglopengl.so", "capturesound.so"})
        fs::copy_file(data / "drivers" / file, root / "drivers" / file);
    std::ofstream(root / "config.ini") << "[Quorvath]\nVideoDriver=" << driver << "\nfirsttime=0\nmultithreaded=0\n";

    Sample s;
    std::string client = std::string(NQ_BINARY_DIR) + "/bin/quorvathclient";
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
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
    std::string log = ReadFile(root / "errors.log");
    s.completed = WIFEXITED(status) && WEXITSTATUS(status) == 0 && log.find("sample: 300 frames") != std::string::npos;
    size_t at = log.find("game thread CPU ");
    if (at != std::string::npos)
        s.gameUsPerFrame = std::atof(log.c_str() + at + 16);
    fs::remove_all(root);
    return s;
}

void Report(benchmark::State& state, const std::string& prefix, const Sample& s)
{
    double cpuMsFrame = s.cpuSeconds * 1000.0 / kFrames;
    state.counters[prefix + "fps"] = kFrames / s.wallSeconds;
    state.counters[prefix + "cpu_ms_frame"] = cpuMsFrame;
    state.counters[prefix + "game_us_frame"] = s.gameUsPerFrame;
    state.counters[prefix + "driver_ms_frame"] = cpuMsFrame - s.gameUsPerFrame / 1000.0;
}

void BM_SampleRunOpenGLBesideHeadless(benchmark::State& state)
{
    bool openglFirst = false;
    Sample gl, headless;
    for (auto _ : state) {
        if (openglFirst) {
            gl = RunSample("OpenGL");
            headless = RunSample("Headless");
        } else {
            headless = RunSample("Headless");
            gl = RunSample("OpenGL");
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

BENCHMARK(BM_SampleRunOpenGLBesideHeadless)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
