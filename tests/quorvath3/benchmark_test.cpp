// Benchmark mode: scenes with their forced settings and warm-up, per-scene
// frame times and scores, the sequence score, the archive read test, the
// frame table, and the figures of a long run.
#include "quorvath3/benchmark.h"

#include <gtest/gtest.h>

#include "nq/supervisor/superrender.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nq/kernel/consolevar.h"
#include "nq/kernel/memfile.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/clienttest.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/gameframe.h"
#include "quorvath3/headlesssupervisor.h"

namespace {

// Each test starts from ResetBenchmark inside its own ScopedWorkDir. TearDown puts the scene
// weight back to 1.0 and the frame-rate cap back to 0, because some tests change them and the
// other tests expect those values.
class BenchmarkTest : public ::testing::Test {
protected:
    // Resetting first makes scene numbering start again, so the first scene of every test writes
    // table 1 (ft0001.csv), which Table(1) relies on.
    void SetUp() override { ResetBenchmark(); }
    void TearDown() override
    {
        SetSceneScoreWeight(1.0);
        SetFrameRateCap(0);
    }

    // A scene whose counted frames take the given times (after the two
    // warm-up frames).
    void Scene(const char* name, const std::vector<uint64_t>& frameTimes)
    {
        // The warm-up stamps fall at 1005000 and 1012000, and counted frames are measured from
        // 1012000. For {1000, 2000, 3000} the stamps are 1013000, 1015000 and 1018000, which gives
        // the table's actual ustime column of 1012000, 1013000.
        uint64_t now = 1000000;
        BeginBenchmarkSceneAt(now);
        RecordBenchmarkFrameAt(now += 5000);  // warm-up
        RecordBenchmarkFrameAt(now += 7000);  // warm-up
        for (uint64_t dt : frameTimes)
            RecordBenchmarkFrameAt(now += dt);
        // The name passed here is what appears in the log lines and in the first column of the
        // frame table.
        EndBenchmarkScene(name);
    }
    // A file the memfile layer does not hold reads as "", so callers can compare or find() without
    // a null check.
    static std::string Log(const std::string& name)
    {
        const char* text = MemFileGetContents(name.c_str());
        return text ? text : "";
    }
    static std::string Table(unsigned number)
    {
        char name[32];
        // The scene number is zero-padded to four digits (1 becomes "/ft0001.csv") and appended to
        // the result directory.
        snprintf(name, sizeof name, "/ft%04u.csv", number);
        return Log(BenchmarkResultDir() + name);
    }

    // Its root is where FlushBenchmarkFiles writes, where IOReadTest looks for media.rlb and where
    // HeadlessSupervisor is rooted.
    ScopedWorkDir dir_;
};

TEST_F(BenchmarkTest, ReachesItsNamesUnderTheQuorvathMarkDirectory)
{
    // rfind with position 0 equal to 0 is a prefix check.
    EXPECT_EQ(BenchmarkResultDir().rfind("./QuorvathMark/benchmark_", 0), 0u);
    EXPECT_EQ(BenchmarkTimesLog(), BenchmarkResultDir() + "/benchmark_times.log");
    // The app-load line is already in the times log before any scene has run.
    EXPECT_NE(Log(BenchmarkTimesLog()).find("] App load time: "), std::string::npos);
}

TEST_F(BenchmarkTest, SceneOfOnlyWarmUpFramesCountsNothingAndWritesNoTable)
{
    // With only the two warm-up frames nothing is counted, so neither a table nor an average line
    // appears.
    Scene("short", {});
    EXPECT_EQ(Table(1), "");
    EXPECT_EQ(Log(BenchmarkTimesLog()).find("Average frame time"), std::string::npos);
}

TEST_F(BenchmarkTest, SceneFrameTimesScoreAndTable)
{
    Scene("demo.rec", {1000, 2000, 3000});
    std::string log = Log(BenchmarkTimesLog());
    // Mean (1000+2000+3000)/3 = 2000 us, giving 1e6/2000 = 500 fps. The deviation is sqrt((1000² +
    // 0 + 1000²)/3) ≈ 816.5, which is written as 816.
    EXPECT_NE(log.find("1080p Res Average frame time over 3 frames: 2000 us (500.00 fps), min/max time: 1000/3000, "
                       "standard deviation: 816 us, num draw calls: 0, max used instances = 1\n"),
              std::string::npos)
        << log;
    // The score is 1e6 over the average in units of 100 us: 1e6 / 20 = 50000.
    EXPECT_NE(log.find("1080p Res Scene QuorvathMark Score: 50000\n"), std::string::npos);
    // FPS per row is 1e6 over that frame's time. Three counted frames give only two rows.
    EXPECT_EQ(Table(1),
              "Scene name,Frame number,frame's timestamp,frame's time in microseconds,FPS,actual ustime\n"
              "demo.rec,0,0,1000,1000.00,1012000\n"
              "demo.rec,1,1000,2000,500.00,1013000\n");  // rows up to the next-to-last stamp
    Scene("second", {4000, 4000});
    // The second scene gets table 2, and its frame numbers and timestamps start again at 0.
    EXPECT_NE(Table(2).find("\nsecond,0,0,4000,250.00,"), std::string::npos);
}

// The largest instance batch the renderer drew during a scene is its "max
// used instances"; each scene starts counting again from 1.
TEST_F(BenchmarkTest, SceneReportsTheLargestInstanceBatchDrawn)
{
    // The headless supervisor supplies the gl device that FlushInstanceBatch draws on.
    HeadlessSupervisor headless(dir_.Root());
    auto draw = [&](unsigned count) {
        NQInstanceBatch batch;
        batch.count = count;
        FlushInstanceBatch(headless.gl, &batch);
    };
    // Batches drawn before crowd begins still count for crowd (12, not 5). plain draws none and
    // reports 1. The 3 drawn after plain ends goes to few, so the maximum is cleared when a scene
    // ends.
    draw(12);
    draw(5);
    Scene("crowd", {1000, 1000});
    Scene("plain", {2000, 2000});
    draw(3);
    Scene("few", {4000, 4000});
    std::string log = Log(BenchmarkTimesLog());
    const char* expected[] = {"(1000.00 fps), min/max time: 1000/1000, standard deviation: 0 us, num draw calls: 0, "
                              "max used instances = 12\n",
                              "(500.00 fps), min/max time: 2000/2000, standard deviation: 0 us, num draw calls: 0, "
                              "max used instances = 1\n",
                              "(250.00 fps), min/max time: 4000/4000, standard deviation: 0 us, num draw calls: 0, "
                              "max used instances = 3\n"};
    for (const char* line : expected)
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
}

TEST_F(BenchmarkTest, ScenesForceTheMeasuringSettings)
{
    RegisterClientVariables();
    // A cap of 30 and the lowered settings below are all overridden by the scene start.
    SetFrameRateCap(30);
    HeadlessSupervisor headless(dir_.Root());
    headless.sv->SetGlowQuality(0);
    ConsoleVariableTable* variables = GetClientVariables();
    ASSERT_NE(variables, nullptr);
    variables->SetFromString("rDoEffects", "0");
    variables->SetFromString("rDistanceLODBias", "0.5");
    // Beginning a scene with no frames recorded is enough to force the settings.
    BeginBenchmarkSceneAt(1);
    ClientVariables& v = GetClientVariableStorage();
    EXPECT_EQ(GetFrameRateCap(), 0u);
    EXPECT_EQ(v.rDoSpaceJunk, 3);
    EXPECT_EQ(v.rHiRezBK, 6);
    EXPECT_EQ(GlowConsoleVariable(), 1);
    EXPECT_EQ(headless.sv->m_glowLevel, 2);
    EXPECT_FLOAT_EQ(v.rSceneLODBias, 1.0f);
    EXPECT_FLOAT_EQ(v.rDistanceLODBias, 2.05f);
    // The scene bias of 1.0 gives level 19, so (19 - 19) * 4 / 19 = 0.
    EXPECT_FLOAT_EQ(GetClientLODLevels().sceneBias, 0.0f);
    char value[300];
    ASSERT_TRUE(variables->GetAsString("rDoEffects", value, sizeof value));
    EXPECT_STREQ(value, "3");
    // Undoing the tables, the storage and the glow variable keeps these forced values out of later
    // tests.
    DestroyConsoleVariableTables();
    GetClientVariableStorage() = ClientVariables();
    GlowConsoleVariable() = 1;
}

TEST_F(BenchmarkTest, SequenceScoreAndReadTestEndTheSequence)
{
    Scene("a", {1000, 1000});
    Scene("b", {2000, 2000});
    // The fresh work directory holds no archive, so the read test fails and logs why.
    IOReadTest();  // no "media.rlb" here
    std::string log = Log(BenchmarkTimesLog());
    EXPECT_NE(log.find("I/O Read Test: Unable to perform because media couldn't be opened.\n"), std::string::npos);
    // round(2 scenes * 1e6 / (10 + 20))
    EXPECT_NE(log.find("1080p Res Average Sequence QuorvathMark Score: 66667\n"), std::string::npos) << log;
    // All four counted frames together: (1000 + 1000 + 2000 + 2000) / 4 = 1500 us, or 666.67 fps.
    EXPECT_NE(log.find("Average Sequence frame time over 4 frames: 1500 us (666.67 fps), min/max time: 1000/2000"),
              std::string::npos);
    // The sequence is over: another read test writes no sequence lines.
    IOReadTest();
    // Only the text appended by the second read test is searched.
    std::string again = Log(BenchmarkTimesLog()).substr(log.size());
    EXPECT_EQ(again.find("Sequence"), std::string::npos);

    // Index 0 is the 1080p result; index 1 is the 4K one.
    QuorvathMarkScore s = GetQuorvathMarkScore(0);
    EXPECT_EQ(s.score, 66667u);  // weights 1 and 1 over 10 + 20
    EXPECT_EQ(s.averageTime, 1500u);
    // The slowest scene b (2000 us) gives 500 fps and the fastest scene a (1000 us) gives 1000
    // fps.
    EXPECT_DOUBLE_EQ(s.minimumFps, 500.0);
    EXPECT_DOUBLE_EQ(s.maximumFps, 1000.0);
    EXPECT_DOUBLE_EQ(s.averageReadSpeed, 0.0);  // two failed tests of duration 0
    EXPECT_NE(Log(BenchmarkFinalLog()).find("Final QuorvathMark stats for 1080p Res:\n\tScore:\t66667\n"),
              std::string::npos);
}

TEST_F(BenchmarkTest, SceneWeightsEnterTheResolutionScore)
{
    SetSceneScoreWeight(3.0);
    // One counted frame of 1000 us is 10 units of 100 us, weighted 3.
    Scene("heavy", {1000});
    SetSceneScoreWeight(1.0);
    Scene("light", {4000});
    // (3 + 1) * 1e6 / (3 * 10 + 1 * 40)
    EXPECT_EQ(GetQuorvathMarkScore(0).score, 57143u);
    EXPECT_EQ(GetQuorvathMarkScore(1).score, 0u);  // nothing at 4K
}

TEST_F(BenchmarkTest, ReadTestReadsTheArchiveAndGoesOnWhereItStopped)
{
    // A 300000-byte archive in the work directory root, read by both calls below.
    std::ofstream(dir_.Root() / "media.rlb", std::ios::binary) << std::string(300000, 'm');
    IOReadTest();
    IOReadTest();
    std::string log = Log(BenchmarkTimesLog());
    size_t first = log.find("I/O Read Test: ");
    ASSERT_NE(first, std::string::npos);
    // A successful read ends its line with the speed in MB/s.
    EXPECT_NE(log.find(" MB/s)\n", first), std::string::npos);
    // Searching from first + 1 finds the second call's line.
    EXPECT_NE(log.find("I/O Read Test: ", first + 1), std::string::npos);
    EXPECT_GT(GetQuorvathMarkScore(0).averageReadSpeed, 0.0);
}

TEST_F(BenchmarkTest, FrameTableWarnsWhenTheRingWrapped)
{
    // Ten frames more than the ring holds, all 100 us, all counted after the warm-up.
    std::vector<uint64_t> times(kBenchmarkRingSize + 10, 100);
    Scene("long", times);
    EXPECT_NE(Log(BenchmarkTimesLog()).find("ring wrapped"), std::string::npos);
    std::istringstream table(Table(1));
    std::string line;
    // Starting at -1 discounts the header line.
    int rows = -1;
    while (std::getline(table, line))
        ++rows;
    EXPECT_EQ(rows, 9);  // index 10 after the wrap: rows 0 .. 8
    Scene("short", {100, 100, 100});  // the next scene starts a fresh ring
    std::string log = Log(BenchmarkTimesLog());
    // find equal to rfind means the warning appears once, so the short scene did not warn.
    EXPECT_EQ(log.find("ring wrapped"), log.rfind("ring wrapped"));
}

// Frames of about 50 minutes: their squares overflow a 64-bit sum after two
// frames; the deviation of alternating 3e9 and 1e9 us is exactly 1e9.
TEST_F(BenchmarkTest, LongFramesDoNotOverflowTheSums)
{
    Scene("slow", {3000000000ull, 1000000000ull, 3000000000ull, 1000000000ull});
    QuorvathMarkScore s = GetQuorvathMarkScore(0);
    EXPECT_EQ(s.averageTime, 2000000000u);
    // The one-unit tolerance allows for floating-point rounding of the square root.
    EXPECT_NEAR(s.deviation, 1e9, 1.0);
}

TEST_F(BenchmarkTest, FlushWritesTheRunsFilesToDisk)
{
    Scene("flushed", {1000, 1000});
    // The score is requested before the flush, since the sequence test shows that call writes the
    // final stats.
    GetQuorvathMarkScore(0);
    FlushBenchmarkFiles();
    // The result directory is relative, so the flushed table lands under the work directory root.
    std::ifstream in(dir_.Root() / BenchmarkResultDir() / "ft0001.csv");
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header.rfind("Scene name,Frame number", 0), 0u);
    EXPECT_TRUE(dir_.Exists("QuorvathMark/QuorvathMark.log"));
    EXPECT_TRUE(std::filesystem::exists(dir_.Root() / BenchmarkTimesLog()));
}

}  // namespace
