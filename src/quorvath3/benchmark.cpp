// Benchmark statistics, scores and logs.
//
// Frame ring: ring[0] is the scene's start; each counted frame moves the
// index on by one and stamps it, so ring[j+1] - ring[j] is frame j's time.
// The first two frames of a scene (warm-up) only restamp the current slot.
// After 8191 counted frames the index wraps to 0 and the oldest stamps are
// overwritten; the frame table then holds only the newest frames and says
// so in the times log.
//
// Frame table "ft%04u.csv": one header line, then per frame j
//   scene,j,ring[j]-ring[0],ring[j+1]-ring[j],fps,ring[j]
// each line preceded by a newline, the file ended by one.
#include "quorvath3/benchmark.h"

#include "nq/supervisor/supervisor.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <lua.hpp>
#include <vector>

#include "nq/kernel/consolevar.h"
#include "nq/kernel/memfile.h"
#include "nq/kernel/raylib.h"
#include "nq/net/eventloop.h"
#include "nq/supervisor/superrender.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/clientstate.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/gameframe.h"

namespace {

// Every result path and the final log are built under this directory, and Lua_GetQuorvathMarkDirs
// returns it as its third value.
constexpr const char* kBaseDir = ".";
// Dividing this by a read-test duration in microseconds gives MB/s: 6553600 bytes read in 65536 us
// is 100 MB/s.
constexpr double kReadBytesPerMicrosecond = 6553600.0;  // 100 x 64 KiB in MB/s units
constexpr int kReadRounds = 100;
constexpr size_t kReadChunk = 65536;
// This many bytes are skipped forward after each chunk, so the rounds sample parts of the archive
// spread apart instead of one run.
constexpr long kReadSkip = 50000;
constexpr int kResolutions = 2;

// Running statistics of frame times. Sums of squares are 128-bit: a frame
// of a second squares to 10^12, and a 64-bit sum of those wraps after
// about eighteen million such frames.
struct FrameTimes {
    uint64_t frames = 0;
    uint64_t sum = 0;
    unsigned __int128 sumSquares = 0;
    uint64_t minimum = 0;  // 0: unset
    uint64_t maximum = 0;

    void Add(uint64_t dt)
    {
        // A zero minimum counts as unset, so the first frame always takes it.
        if (minimum == 0 || dt < minimum)
            minimum = dt;
        if (dt > maximum)
            maximum = dt;
        ++frames;
        sum += dt;
        // The cast comes before the multiplication, so the square is formed in 128 bits.
        sumSquares += static_cast<unsigned __int128>(dt) * dt;
    }
    double Average() const { return frames ? static_cast<double>(sum) / frames : 0; }
    // sqrt(frames * sumsq - sum^2) / frames, computed as sqrt(E[x^2] - E[x]^2)
    // in long double so that no intermediate product can overflow.
    double Deviation() const
    {
        if (!frames)
            return 0;
        long double mean = static_cast<long double>(sum) / frames;
        long double meanSquare = static_cast<long double>(sumSquares) / frames;
        // Rounding can leave a tiny negative variance when the times are nearly constant, and that
        // is reported as 0.
        long double variance = meanSquare - mean * mean;
        return variance > 0 ? static_cast<double>(std::sqrt(variance)) : 0;
    }
};

// Totals over the scenes since the last read test; EndSequence prints and clears them.
struct Sequence {
    FrameTimes times;
    double scoreSum = 0;  // sum of scene averages / 100
    uint32_t scenes = 0;
    uint64_t drawCalls = 0;
};

// Totals for one resolution over the whole run: weightedSum is the sum of weight times scene
// average / 100, weightSum is the sum of weights, and GetQuorvathMarkScore turns them into the
// resolution score.
struct Resolution {
    double weightedSum = 0;
    double weightSum = 0;
    FrameTimes times;
};

// Read-test durations in microseconds; position is the archive offset where the next test resumes.
struct ReadTest {
    uint64_t minimum = 0, maximum = 0, sum = 0, count = 0;
    long position = 0;
};

// The whole state of a run, held in the single g_bench. index is the ring slot of the latest
// stamp, and warmup counts the frames of the current scene still to be ignored.
struct Benchmark {
    uint64_t ring[kBenchmarkRingSize] = {};
    uint32_t index = 0;
    int warmup = 0;
    // Set when index passes the ring's end during this scene; cleared once the frame table is
    // written.
    bool wrapped = false;
    // The most recent frame interval, warm-up frames included; it feeds the live FPS returned by
    // Lua_GetCurrentQuorvathMarkStats.
    uint64_t lastFrame = 0;
    FrameTimes scene;
    uint64_t sceneDrawCalls = 0;
    int64_t sceneStart = 0;
    Sequence sequence;
    Resolution resolutions[kResolutions];
    ReadTest reads;
    int64_t runStart = 0;
    // Numbers the frame tables, so the first scene writes ft0001.csv.
    uint32_t sceneCounter = 1;
    // Weight of the next scene in its resolution's score; it is kept across scenes and resets
    // until it is set again.
    double weight = 1.0;
    std::string resultDir;
    std::string timesLog;
    std::vector<std::string> written;  // memory files of this run, for the flush
};

Benchmark g_bench;

const char* ResolutionName() { return GetBenchmarkResolution() == 1 ? "4K" : "1080p"; }
// Any resolution setting other than 1 falls into slot 0, the 1080p slot.
Resolution& CurrentResolution() { return g_bench.resolutions[GetBenchmarkResolution() == 1 ? 1 : 0]; }
uint64_t NowUs() { return static_cast<uint64_t>(GetTimeMicroseconds()); }

// A linear scan keeps the list free of duplicates, so each file is flushed once.
void Remember(const std::string& name)
{
    for (const std::string& n : g_bench.written)
        if (n == name)
            return;
    g_bench.written.push_back(name);
}

// The attribute lets the compiler check the format string against its arguments.
void AppendTimes(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AppendTimes(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    MemFileVAppendf(g_bench.timesLog.c_str(), format, args);
    va_end(args);
    Remember(g_bench.timesLog);
}

void SetRenderVariable(const char* name, const char* value)
{
    if (ConsoleVariableTable* variables = GetClientVariables())
        variables->SetFromString(name, value);
}

// Measuring settings: every scene runs with the same effects, backdrop,
// glow and level-of-detail choices, whatever the player picked.
void ForceMeasuringSettings()
{
    SetRenderVariable("rDoEffects", "3");
    SetRenderVariable("rDoSpaceJunk", "3");
    SetRenderVariable("rHiRezBK", "6");
    SetRenderVariable("rglow", "1");
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->SetGlowQuality(2);
    SetRenderVariable("rSceneLODBias", "1.0");
    SetRenderVariable("rDistanceLODBias", "2.05");
}

// Writes the scene's frame table into the memory store, then empties the ring so the next scene
// starts at slot 0. Nothing is written while index is 0.
void WriteFrameTable(const char* name)
{
    if (g_bench.index == 0)
        return;
    char path[1024];
    // The table number is the scene counter padded to four digits: scene 12 writes ft0012.csv.
    snprintf(path, sizeof path, "%s/ft%04u.csv", g_bench.resultDir.c_str(), g_bench.sceneCounter);
    MemFile* file = MemFileOpen(path, "w");
    if (!file)
        return;
    Remember(path);
    MemFilePuts(file, "Scene name,Frame number,frame's timestamp,frame's time in microseconds,FPS,actual ustime");
    const uint64_t* r = g_bench.ring;
    for (uint32_t j = 0; j + 1 < g_bench.index; ++j) {
        uint64_t dt = r[j + 1] - r[j];
        // A zero interval would divide by zero, so it is reported as 1000 fps.
        double fps = dt ? 1000000.0 / static_cast<double>(dt) : 1000.0;
        MemFilePrintf(file, "\n%s,%u,%llu,%llu,%.2f,%llu", name, j, static_cast<unsigned long long>(r[j] - r[0]),
                      static_cast<unsigned long long>(dt), fps, static_cast<unsigned long long>(r[j]));
    }
    MemFilePuts(file, "\n");
    MemFileClose(file);
    if (g_bench.wrapped)
        AppendTimes("Frame table %s holds only the newest %d frames of the scene: the ring wrapped.\n", path,
                    kBenchmarkRingSize);
    g_bench.index = 0;
    g_bench.wrapped = false;
}

// Prints the sequence summary and score to the times log, then clears the sequence. A sequence
// without counted frames prints nothing but is still cleared.
void EndSequence()
{
    Sequence& s = g_bench.sequence;
    if (s.times.frames) {
        uint32_t average = static_cast<uint32_t>(s.times.sum / s.times.frames);
        // scoreSum is the sum of averages / 100, so the score is 10^8 over the mean scene average:
        // scenes averaging 10000 us (100 fps) score 10000. With a zero sum the score is 100000.
        uint32_t score = s.scoreSum != 0 ? static_cast<uint32_t>(std::lround(s.scenes * 1000000.0 / s.scoreSum)) : 100000;
        AppendTimes("%s Res Average Sequence frame time over %u frames: %u us (%.2f fps), min/max time: %u/%u, "
                    "standard deviation: %.f us, total num draw calls: %llu\n",
                    ResolutionName(), static_cast<uint32_t>(s.times.frames), average,
                    average ? 1000000.0 / average : 0.0, static_cast<uint32_t>(s.times.minimum),
                    static_cast<uint32_t>(s.times.maximum), s.times.Deviation(),
                    static_cast<unsigned long long>(s.drawCalls));
        AppendTimes("%s Res Average Sequence QuorvathMark Score: %u\n", ResolutionName(), score);
    }
    s = Sequence{};
}

double ReadSpeed(uint64_t duration) { return duration ? kReadBytesPerMicrosecond / static_cast<double>(duration) : 0; }

// Reads len bytes at the archive's current position, going back to its
// start when its end comes first. False when nothing can be read at all.
bool ReadWrapping(RaylibFile* f, unsigned char* buffer, size_t len)
{
    size_t got = 0;
    bool rewound = false;
    while (got < len) {
        size_t n = rlread(buffer + got, len - got, f);
        got += n;
        // A short read seeks back to the archive's start and carries on. An empty read straight
        // after such a rewind means nothing can be read, which ends the loop with false.
        if (got < len) {
            if (n == 0 && rewound)
                return false;
            rewound = n == 0;
            rlfseek(f, 0, SEEK_SET);
        }
    }
    return true;
}

// Hours appear only from one hour on: 3725 seconds gives "01h 02m 05s", and 125 gives "02m 05s".
std::string FormatRunTime(int64_t seconds)
{
    char text[64];
    if (seconds >= 3600)
        snprintf(text, sizeof text, "%02dh %02dm %02ds", static_cast<int>(seconds / 3600),
                 static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    else
        snprintf(text, sizeof text, "%02dm %02ds", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------

void StartBenchmarkLog()
{
    // If the local time can't be had, the stamp stays empty and the directory is named plain
    // "benchmark_".
    char stamp[64] = "";
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local))
        strftime(stamp, sizeof stamp, "%Y_%m_%d_%H_%M_%S", &local);
    // Every memory file under ./QuorvathMark is dropped, the final log included, so a new run
    // starts with empty logs.
    MemFileDeleteByPrefix((std::string(kBaseDir) + "/QuorvathMark").c_str());
    g_bench.resultDir = std::string(kBaseDir) + "/QuorvathMark/benchmark_" + stamp;
    g_bench.timesLog = g_bench.resultDir + "/benchmark_times.log";
    g_bench.written.clear();
    MemFileAppendTimedf(g_bench.timesLog.c_str(), "App load time: %u ms\n", gClientStartup.loadTimeMs);
    Remember(g_bench.timesLog);
    // runStart is wall-clock seconds; GetQuorvathMarkScore subtracts it from the current time to
    // get the run time.
    g_bench.runStart = static_cast<int64_t>(now);
}

void ResetBenchmark()
{
    // Only scores and read-test totals are cleared here. The ring and the current scene are left
    // for BeginBenchmarkScene, and the scene weight for SetSceneScoreWeight.
    g_bench.sequence = Sequence{};
    for (Resolution& r : g_bench.resolutions)
        r = Resolution{};
    g_bench.reads = ReadTest{};
    g_bench.sceneDrawCalls = 0;
    g_bench.runStart = 0;
    SetLargestInstanceBatch(1);
    g_bench.sceneCounter = 1;
    // Starting the log deletes the memory files of the previous run, so those files survive a
    // reset only if they were flushed first.
    StartBenchmarkLog();
}

void BeginBenchmarkSceneAt(uint64_t nowUs)
{
    g_bench.index = 0;
    g_bench.wrapped = false;
    // The first two frames after the start only restamp ring[0], so no interval up to the second
    // frame is counted.
    g_bench.warmup = 2;
    g_bench.scene = FrameTimes{};
    g_bench.lastFrame = 0;
    SetFrameRateCap(0);
    ForceMeasuringSettings();
    g_bench.sceneStart = static_cast<int64_t>(nowUs / 1000000);
    g_bench.ring[0] = nowUs;
}

void BeginBenchmarkScene() { BeginBenchmarkSceneAt(NowUs()); }

void RecordBenchmarkFrameAt(uint64_t nowUs)
{
    Benchmark& b = g_bench;
    // The interval runs from the latest stamp. A scene begun at 1000 with frames at 1016 and 1032
    // only restamps ring[0]; a frame at 1048 then stores ring[1] = 1048 and counts 16 us.
    uint64_t dt = nowUs - b.ring[b.index];
    b.lastFrame = dt;
    if (b.warmup > 0) {
        --b.warmup;
        b.ring[b.index] = nowUs;
        return;
    }
    // Past the last slot the index goes back to 0, overwriting the oldest stamps, and the scene is
    // marked as wrapped.
    if (++b.index == kBenchmarkRingSize) {
        b.index = 0;
        b.wrapped = true;
    }
    b.ring[b.index] = nowUs;
    // The same interval goes into the scene, sequence and current-resolution totals.
    b.scene.Add(dt);
    b.sequence.times.Add(dt);
    CurrentResolution().times.Add(dt);
}

void RecordBenchmarkFrame() { RecordBenchmarkFrameAt(NowUs()); }

void AddBenchmarkDrawCalls(uint64_t count) { g_bench.sceneDrawCalls += count; }
void SetSceneScoreWeight(double weight) { g_bench.weight = weight; }

void EndBenchmarkScene(const char* name)
{
    Benchmark& b = g_bench;
    if (b.sceneCounter == 0)
        return;
    // The frame table is written before the frame check, so a scene with no counted frames still
    // uses up a table number.
    WriteFrameTable(name ? name : "");
    ++b.sceneCounter;
    if (!b.scene.frames)
        return;
    double a = b.scene.Average();
    // A zero average would divide by zero, so the scene is reported at 1000 fps.
    double f = a != 0 ? 1000000.0 / a : 1000.0;
    AppendTimes("%s Res Average frame time over %u frames: %u us (%.2f fps), min/max time: %u/%u, standard "
                "deviation: %.f us, num draw calls: %llu, max used instances = %u\n",
                ResolutionName(), static_cast<uint32_t>(b.scene.frames), static_cast<uint32_t>(a), f,
                static_cast<uint32_t>(b.scene.minimum), static_cast<uint32_t>(b.scene.maximum), b.scene.Deviation(),
                static_cast<unsigned long long>(b.sceneDrawCalls), LargestInstanceBatch());
    Resolution& r = CurrentResolution();
    r.weightSum += b.weight;
    // A scene enters its resolution's score with the weight set for it: weight 2 and a 20000 us
    // average add 2 to weightSum and 400 to weightedSum.
    r.weightedSum += b.weight * a / 100;
    // The scene score is 100 times the fps: a 16000 us average is 62.5 fps and scores 6250.
    AppendTimes("%s Res Scene QuorvathMark Score: %u\n", ResolutionName(), static_cast<uint32_t>(std::lround(100 * f)));
    b.sequence.scoreSum += a / 100;
    ++b.sequence.scenes;
    b.sequence.drawCalls += b.sceneDrawCalls;
    b.sceneDrawCalls = 0;
    // The instance-batch figure goes back to 1 once it has been logged for this scene.
    SetLargestInstanceBatch(1);
}

// Times 100 reads of 64 KiB from media.rlb, with a 50000-byte skip after each, starting where the
// previous test stopped. The duration goes into the read totals, and the test ends the current
// sequence.
void IOReadTest()
{
    ReadTest& t = g_bench.reads;
    uint64_t duration = 0;
    if (RaylibFile* f = rlfopen("media.rlb", "rb", nullptr)) {
        std::vector<unsigned char> buffer(kReadChunk);
        uint64_t start = NowUs();
        rlfseek(f, t.position, SEEK_SET);
        for (int i = 0; i < kReadRounds; ++i) {
            if (!ReadWrapping(f, buffer.data(), kReadChunk))
                break;
            rlfseek(f, kReadSkip, SEEK_CUR);
        }
        duration = NowUs() - start;
        // The end position is kept for the next test; reads that wrap take it back near the
        // archive's start.
        t.position = rlftell(f);
        rlfclose(f);
        AppendTimes("I/O Read Test: %u us (%f MB/s)\n", static_cast<uint32_t>(duration), ReadSpeed(duration));
    } else {
        AppendTimes("I/O Read Test: Unable to perform because media couldn't be opened.\n");
    }
    if (t.count == 0 || duration < t.minimum)
        t.minimum = duration;
    if (duration > t.maximum)
        t.maximum = duration;
    t.sum += duration;
    ++t.count;
    // Closing the sequence here puts its summary after the read-test line in the times log.
    EndSequence();
}

QuorvathMarkScore GetQuorvathMarkScore(int index)
{
    QuorvathMarkScore out;
    // Any index other than 1 reads the 1080p slot.
    const Resolution& r = g_bench.resolutions[index == 1 ? 1 : 0];
    const FrameTimes& t = r.times;
    const char* name = index == 1 ? "4K" : "1080p";
    // weightSum times 10^6 over weightedSum is 10^8 over the weighted mean scene average, so
    // scenes averaging 10000 us score 10000.
    out.score = r.weightedSum != 0 ? static_cast<uint32_t>(std::lround(r.weightSum * 1000000.0 / r.weightedSum)) : 0;
    double a = t.Average();
    out.averageTime = static_cast<uint32_t>(a);
    out.minimumTime = static_cast<uint32_t>(t.minimum);
    out.maximumTime = static_cast<uint32_t>(t.maximum);
    out.deviation = t.Deviation();
    out.averageFps = a != 0 ? 1000000.0 / a : 0;
    // The slowest frame gives the minimum FPS and the fastest frame the maximum.
    out.minimumFps = t.maximum ? 1000000.0 / static_cast<double>(t.maximum) : 0;
    out.maximumFps = t.minimum ? 1000000.0 / static_cast<double>(t.minimum) : 0;
    AppendTimes("%s Res Total Average frame time over %u frames: %u us (%.2f fps), min/max time: %u/%u, standard "
                "deviation: %.f us\n",
                name, static_cast<uint32_t>(t.frames), out.averageTime, out.averageFps, out.minimumTime,
                out.maximumTime, out.deviation);
    const ReadTest& reads = g_bench.reads;
    out.averageReadSpeed = reads.count ? ReadSpeed(reads.sum / reads.count) : 0;
    // In the same way, the longest read test gives the minimum speed and the shortest the maximum.
    out.minimumReadSpeed = reads.count ? ReadSpeed(reads.maximum) : 0;
    out.maximumReadSpeed = reads.count ? ReadSpeed(reads.minimum) : 0;
    out.startTime = g_bench.runStart;
    out.now = static_cast<int64_t>(time(nullptr));
    std::string runTime = FormatRunTime(out.now - out.startTime);
    // The printed FPS deviation is 10^6 over the frame-time deviation: 2000 us prints 500.
    double fpsDeviation = out.deviation != 0 ? 1000000.0 / out.deviation : 0;
    static const char kFinal[] =
        "Final QuorvathMark stats for %s Res:\n\tScore:\t%u\n\tFPS (Avg/Min/Max/stddev):\t%.2f / %.2f / %.2f / "
        "%.2f\n\tFrame Time (Avg/Min/Max/stddev) (in us):\t%u / %u / %u / %.2f\n\tI/O Read Speed "
        "(Avg/Min/Max):\t%.2f MB/s / %.2f MB/s / %.2f MB/s\n\tRun Time:\t%s\n";
    // The same summary goes to the shared final log and to this run's times log, and both are
    // queued for the flush.
    for (const std::string& log : {BenchmarkFinalLog(), g_bench.timesLog}) {
        MemFileAppendf(log.c_str(), kFinal, name, out.score, out.averageFps, out.minimumFps, out.maximumFps,
                       fpsDeviation, out.averageTime, out.minimumTime, out.maximumTime, out.deviation,
                       out.averageReadSpeed, out.minimumReadSpeed, out.maximumReadSpeed, runTime.c_str());
        Remember(log);
    }
    return out;
}

const std::string& BenchmarkTimesLog() { return g_bench.timesLog; }
const std::string& BenchmarkResultDir() { return g_bench.resultDir; }
std::string BenchmarkFinalLog() { return std::string(kBaseDir) + "/QuorvathMark/QuorvathMark.log"; }

void FlushBenchmarkFiles()
{
    // Each remembered file gets its parent directories made and is overwritten with its memory
    // contents; a name whose contents are gone is skipped.
    for (const std::string& name : g_bench.written) {
        const char* text = MemFileGetContents(name.c_str());
        if (!text)
            continue;
        MakeParentDirs(name.c_str());
        std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
    }
}

// ---------------------------------------------------------------------------
// Lua

namespace {

// Returns 0 for a zero interval, so an unset minimum or maximum reads as 0 fps.
double FpsOf(uint64_t us) { return us ? 1000000.0 / static_cast<double>(us) : 0; }

}  // namespace

int Lua_ResetBenchmark(lua_State*)
{
    ResetBenchmark();
    return 0;
}

int Lua_IOReadTest(lua_State*)
{
    IOReadTest();
    return 0;
}

int Lua_SetBufferSize(lua_State* L)
{
    // 1 selects the 4K slot; any other number selects the 1080p slot.
    SetBenchmarkResolution(static_cast<int>(lua_tonumber(L, 1)));
    return 0;
}

int Lua_SetSceneScoreWeight(lua_State* L)
{
    double weight = lua_tonumber(L, 1);
    SetSceneScoreWeight(weight);
    lua_pushnumber(L, weight);
    return 1;
}

int Lua_GetCurrentQuorvathMarkStats(lua_State* L)
{
    const Benchmark& b = g_bench;
    // Six results: the current FPS from the last frame, the scene's minimum FPS (from its longest
    // frame), its maximum FPS (from its shortest), the average FPS, the average read speed and an
    // empty table.
    lua_pushnumber(L, FpsOf(b.lastFrame));
    lua_pushnumber(L, FpsOf(b.scene.maximum));
    lua_pushnumber(L, FpsOf(b.scene.minimum));
    lua_pushnumber(L, b.scene.frames && b.scene.sum ? 1000000.0 / (static_cast<double>(b.scene.sum) / b.scene.frames) : 0);
    uint64_t average = b.reads.count ? b.reads.sum / b.reads.count : 0;
    lua_pushnumber(L, average ? kReadBytesPerMicrosecond / static_cast<double>(average) : kReadBytesPerMicrosecond);
    lua_newtable(L);
    return 6;
}

int Lua_GetQuorvathMarkScore(lua_State* L)
{
    QuorvathMarkScore s = GetQuorvathMarkScore(static_cast<int>(lua_tonumber(L, 1)));
    // Thirteen numbers are pushed in this order, which differs from the field order of
    // QuorvathMarkScore.
    const double values[] = {static_cast<double>(s.score), s.averageFps, s.minimumFps, s.maximumFps,
                             s.averageReadSpeed, s.minimumReadSpeed, s.maximumReadSpeed, s.deviation,
                             static_cast<double>(s.startTime), static_cast<double>(s.now),
                             static_cast<double>(s.averageTime), static_cast<double>(s.minimumTime),
                             static_cast<double>(s.maximumTime)};
    for (double v : values)
        lua_pushnumber(L, v);
    return static_cast<int>(sizeof values / sizeof values[0]);
}

int Lua_GetQuorvathMarkDirs(lua_State* L)
{
    lua_pushstring(L, g_bench.timesLog.c_str());
    lua_pushstring(L, g_bench.resultDir.c_str());
    lua_pushstring(L, kBaseDir);
    return 3;
}
