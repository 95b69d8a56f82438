// Benchmark mode: frame times of the scenes that demos play, scene and
// sequence scores, the archive read test, and the text logs and per-frame
// tables under "./QuorvathMark". The logs live in the memory-file store;
// FlushBenchmarkFiles copies the ones this run wrote to disk, so that a
// user can read them after the program ends.
//
// A run: ResetBenchmark -> per demo BeginBenchmarkScene, frames
// (RecordBenchmarkFrame), EndBenchmarkScene -> IOReadTest (ends the
// sequence) -> GetQuorvathMarkScore.
//
// Times are microseconds. Sums of squares are kept in 128 bits, so a long
// run cannot wrap them. Game thread only.
#pragma once

#include <cstdint>
#include <string>

struct lua_State;

constexpr int kBenchmarkRingSize = 8192;

// The figures GetQuorvathMarkScore returns, in its order.
struct QuorvathMarkScore {
    uint32_t score = 0;
    double averageFps = 0, minimumFps = 0, maximumFps = 0;
    double averageReadSpeed = 0, minimumReadSpeed = 0, maximumReadSpeed = 0;
    double deviation = 0;
    int64_t startTime = 0, now = 0;
    uint32_t averageTime = 0, minimumTime = 0, maximumTime = 0;
};

void ResetBenchmark();
void StartBenchmarkLog();
void BeginBenchmarkScene();
void RecordBenchmarkFrame();
void EndBenchmarkScene(const char* name);
void IOReadTest();
QuorvathMarkScore GetQuorvathMarkScore(int resolutionIndex);

// The same with the clock given (tests, and the frame hook).
void BeginBenchmarkSceneAt(uint64_t nowUs);
void RecordBenchmarkFrameAt(uint64_t nowUs);

// The renderer's draw calls of the frame, added to the current scene.
void AddBenchmarkDrawCalls(uint64_t count);
void SetSceneScoreWeight(double weight);

// The names of this run: times log, result directory, base directory, the
// final log.
const std::string& BenchmarkTimesLog();
const std::string& BenchmarkResultDir();
std::string BenchmarkFinalLog();

// Writes the memory files this run made (logs and frame tables) to disk
// under the working directory.
void FlushBenchmarkFiles();

// Lua: Game.ResetBenchmark, IOReadTest, SetBufferSize, SetSceneScoreWeight,
// GetCurrentQuorvathMarkStats, GetQuorvathMarkScore, GetQuorvathMarkDirs.
int Lua_ResetBenchmark(lua_State* L);
int Lua_IOReadTest(lua_State* L);
int Lua_SetBufferSize(lua_State* L);
int Lua_SetSceneScoreWeight(lua_State* L);
int Lua_GetCurrentQuorvathMarkStats(lua_State* L);
int Lua_GetQuorvathMarkScore(lua_State* L);
int Lua_GetQuorvathMarkDirs(lua_State* L);
