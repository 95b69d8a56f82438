/*
 * Tests for GameClock and the process-wide clock override. They cover fixed-step mode, where a
 * positive override mode adds that many ms per Update, and frozen mode (-1), where time moves only
 * through AdvanceFrozenTime. They also cover Freeze/Unfreeze, Reset/Advance, 32-bit wrapping, the
 * server sync jump threshold and slew correction, the current-clock pointer and progress ticker
 * forwarding. The fixture freezes engine time at kStart before each test. TearDown puts the mode
 * back to real time and clears both global pointers, so no state leaks into the next test.
 */
#include "nq/kernel/clock.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Every test runs on frozen engine time at a fixed start and leaves the
// process-wide override in real-time mode again.
class ClockTest : public ::testing::Test {
protected:
    // Absolute engine time in ms. The clock's elapsed time counts from its first reading, so after
    // two 64 ms steps EngineNowMs is kStart + 128 while GetElapsed is 128.
    static constexpr int64_t kStart = 5000000;
    void SetUp() override {
        // Mode -1 is frozen time: per the tests below, Update then yields a zero delta until
        // AdvanceFrozenTime moves the override time.
        SetClockOverrideMode(-1);
        SetClockOverrideTime(kStart);
    }
    void TearDown() override {
        SetClockOverrideMode(0);
        SetClockOverrideTime(0);
        // Both pointers are global and may point at a test's local objects, so they must be
        // cleared before those objects go out of scope.
        SetCurrentGameClock(nullptr);
        SetProgressTicker(nullptr);
    }
};

TEST_F(ClockTest, FixedStepAdvancesByExactlyTheStep) {
    GameClock clock;
    // A positive mode is a fixed step in ms: each Update moves the override time by 64 and returns
    // the delta in seconds, 64 / 1000 = 0.064.
    SetClockOverrideMode(64);
    EXPECT_FLOAT_EQ(clock.Update(), 0.064f);
    EXPECT_EQ(clock.GetElapsed(), 64);
    EXPECT_EQ(clock.GetDelta(), 64);
    EXPECT_FLOAT_EQ(clock.Update(), 0.064f);
    EXPECT_EQ(clock.GetElapsed(), 128);
    EXPECT_EQ(GetClockOverrideTime(), kStart + 128);
    EXPECT_EQ(EngineNowMs(), kStart + 128);
    // GetTime reads without advancing.
    EXPECT_EQ(clock.GetTime(), 128);
    // A second read gives the same value, showing GetTime never steps the override time itself.
    EXPECT_EQ(clock.GetTime(), 128);
}

TEST_F(ClockTest, FrozenTimeOnlyMovesWhenStepped) {
    GameClock clock;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(clock.Update(), 0.0f);
        EXPECT_EQ(clock.GetDelta(), 0);
    }
    // A frozen-time step is seen by GetTime at once, while delta and elapsed change only on the
    // next Update.
    EXPECT_EQ(AdvanceFrozenTime(30), 30);
    EXPECT_EQ(clock.GetTime(), 30);  // visible before the update
    EXPECT_FLOAT_EQ(clock.Update(), 0.030f);
    EXPECT_EQ(clock.GetDelta(), 30);
    EXPECT_EQ(clock.GetElapsed(), 30);
}

TEST_F(ClockTest, FreezeStopsAtLastReadingAndUnfreezeKeepsGameTime) {
    // Starts in real-time mode so that Freeze has a live reading to pin. Freeze switches the
    // global mode to -1 and sets the override time to clock.lastReading, so frozen time continues
    // from where real time was last read.
    SetClockOverrideMode(0);
    GameClock clock;
    clock.Reset(1000);
    clock.Freeze();
    EXPECT_EQ(GetClockOverrideMode(), -1);
    EXPECT_EQ(GetClockOverrideTime(), clock.lastReading);
    EXPECT_EQ(clock.GetTime(), 1000);
    clock.Update();
    EXPECT_EQ(clock.GetElapsed(), 1000);
    AdvanceFrozenTime(30);
    clock.Update();
    EXPECT_EQ(clock.GetElapsed(), 1030);
    // Unfreeze returns to real-time mode and zeroes the frame delta, so the next frame does not
    // see the time spent frozen.
    clock.Unfreeze();
    EXPECT_EQ(GetClockOverrideMode(), 0);
    EXPECT_EQ(clock.GetElapsed(), 1030);
    EXPECT_EQ(clock.GetDelta(), 0);
    EXPECT_EQ(clock.GetDeltaSeconds(), 0.0f);
    // The last reading was re-taken from real time: no jump by the frozen gap.
    EXPECT_GE(clock.GetTime(), 1030);
}

TEST_F(ClockTest, ResetAndAdvanceClearTheFrameDelta) {
    GameClock clock;
    SetClockOverrideMode(16);
    clock.Update();
    // Advance adds straight to game time (16 + 500 = 516) and clears the frame delta.
    clock.Advance(500);
    EXPECT_EQ(clock.GetElapsed(), 516);
    EXPECT_EQ(clock.GetDelta(), 0);
    EXPECT_EQ(clock.GetTime(), 516);
    // A negative game time is accepted; the next 16 ms step gives -20 + 16 = -4.
    clock.Reset(-20);
    EXPECT_EQ(clock.GetElapsed(), -20);
    EXPECT_EQ(clock.GetDeltaSeconds(), 0.0f);
    clock.Update();
    EXPECT_EQ(clock.GetElapsed(), -4);
}

TEST_F(ClockTest, GameTimeWrapsIn32Bits) {
    GameClock clock;
    // INT32_MAX - 10 + 64 = INT32_MAX + 54, which wraps to INT32_MIN + 53.
    clock.Reset(INT32_MAX - 10);
    SetClockOverrideMode(64);
    clock.Update();
    EXPECT_EQ(clock.GetElapsed(), INT32_MIN + 53);
    // ElapsedBetween is unsigned subtraction modulo 2^32: 0x10 - 0xFFFFFFF0 = 0x20, and 4 - 10 =
    // 0xFFFFFFFA.
    EXPECT_EQ(GameClock::ElapsedBetween(0xFFFFFFF0u, 0x10u), 0x20u);
    EXPECT_EQ(GameClock::ElapsedBetween(10u, 4u), 0xFFFFFFFAu);
}

struct SyncCase {
    int32_t error;  // target minus local game time
    bool jumps;
};

class SyncThresholdTest : public ClockTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SyncThresholdTest, JumpsOnlyBeyondTwoAndAHalfSeconds) {
    const SyncCase& c = GetParam();
    GameClock clock;
    clock.Reset(100000);
    // A nonzero seed shows whether the sync path cleared the correction state or left it alone.
    clock.correctionAccum = 77;
    // Round trip 40 ms: the server's stamp is 20 ms old.
    clock.SyncToServer(100000 + c.error - 20, 40);
    if (c.jumps) {
        EXPECT_EQ(clock.GetTime(), 100000 + c.error);
        EXPECT_EQ(clock.correctionAccum, 0);
        // After a jump lastSyncLocalTime is 0. SlewClock relies on this: the next in-range sync
        // only records the local time.
        EXPECT_EQ(clock.lastSyncLocalTime, 0);
    } else {
        EXPECT_EQ(clock.GetTime(), 100000);
        EXPECT_EQ(clock.correctionAccum, 77);
        EXPECT_EQ(clock.lastSyncLocalTime, 100000);
    }
}

// The cases sit on both sides of the ±2500 boundary, plus large errors in both directions.
INSTANTIATE_TEST_SUITE_P(Errors, SyncThresholdTest,
                         ::testing::Values(SyncCase{0, false}, SyncCase{2500, false},
                                           SyncCase{-2500, false}, SyncCase{2501, true},
                                           SyncCase{-2501, true}, SyncCase{-1000000, true},
                                           SyncCase{INT32_MAX / 2, true}));

TEST_F(ClockTest, FirstSmoothSyncStartsNoCorrection) {
    GameClock clock;
    clock.Reset(50000);
    // A zero round trip and an in-range error: the first smooth sync records the local time but
    // sets no rate or step.
    clock.SyncToServer(50000 + 2000, 0);
    EXPECT_EQ(clock.driftRate, 0.0f);
    EXPECT_EQ(clock.correctionStep, 0);
    EXPECT_EQ(clock.lastSyncLocalTime, 50000);
}

// Brings a clock to a known slew: a jump clears the correction state, a first
// sync records the local time, and a second sync 10 ms later with the given
// error sets the drift rate error * 3e-6 * 10.
void SlewClock(GameClock& clock, int32_t error) {
    // The fresh clock reads 0, so an error of 100000 jumps.
    clock.SyncToServer(100000, 0);  // jump from 0
    clock.SyncToServer(100000, 0);
    AdvanceFrozenTime(10);
    clock.SyncToServer(100010 + error, 0);
}

TEST_F(ClockTest, SecondSyncSetsRateAndPeriod) {
    // correctionStep takes the sign of the error. correctionPeriod is the ms between 1 ms
    // corrections, 1 / |rate| truncated: 1 / 0.003 ≈ 333, and the clamped 0.06 → 0.01 gives 100.
    struct Case {
        int32_t error;
        int32_t step;
        int32_t period;
    } cases[] = {
        {100, 1, 333},    // rate 0.003
        {-100, -1, 333},
        {2000, 1, 100},   // rate clamped to 0.01
        {-2000, -1, 100},
        {0, 0, 0},        // no error, no correction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        GameClock clock;
        SlewClock(clock, c.error);
        EXPECT_EQ(clock.correctionStep, c.step);
        EXPECT_EQ(clock.correctionPeriod, c.period);
        EXPECT_LE(clock.driftRate, 0.01f);
        EXPECT_GE(clock.driftRate, -0.01f);
        // Smoothing never moves the game time itself.
        EXPECT_EQ(clock.GetTime(), 100010);
    }
}

TEST_F(ClockTest, SlewAddsOneMillisecondPerPeriod) {
    GameClock clock;
    SlewClock(clock, 100);  // +1 ms every 333 ms
    ASSERT_EQ(clock.correctionPeriod, 333);
    SetClockOverrideMode(100);
    // The first update also takes the 10 ms the frozen time moved.
    const int32_t expected[] = {110, 100, 100, 101, 100, 100, 101, 100};
    int32_t elapsed = clock.GetElapsed();
    // Each raw delta adds to correctionAccum. Once it reaches 333, one step is applied and 333 is
    // subtracted: 110, 210, 310, then 410 → +1, leaving 77; then 177, 277, and 377 → +1.
    for (int32_t d : expected) {
        clock.Update();
        EXPECT_EQ(clock.GetDelta(), d);
        elapsed += d;
        EXPECT_EQ(clock.GetElapsed(), elapsed);
    }
}

TEST_F(ClockTest, SlowDownSubtractsAndAtMostOneCorrectionPerUpdate) {
    GameClock clock;
    SlewClock(clock, -2000);  // -1 ms every 100 ms
    // With a 1000 ms step the accumulator reaches 1010 and could hold ten periods, but only one -1
    // is applied per Update. 1010 - 100 leaves 910, and the next Update gives 910 + 1000 - 100 =
    // 1810.
    SetClockOverrideMode(1000);
    clock.Update();
    EXPECT_EQ(clock.GetDelta(), 1010 - 1);
    EXPECT_EQ(clock.correctionAccum, 910);
    clock.Update();
    EXPECT_EQ(clock.GetDelta(), 999);
    EXPECT_EQ(clock.correctionAccum, 1810);
}

TEST_F(ClockTest, CurrentGameClockPointer) {
    // Null at first because TearDown clears the pointer after every test.
    EXPECT_EQ(GetCurrentGameClock(), nullptr);
    GameClock clock;
    SetCurrentGameClock(&clock);
    EXPECT_EQ(GetCurrentGameClock(), &clock);
}

// Records the file and line of the last call and counts the calls. It returns whatever answer is
// set, so the test can check that ProgressTick passes it through.
class RecordingTicker : public ProgressTickerBase {
public:
    int Tick(const char* file, int line) override {
        lastFile = file;
        lastLine = line;
        ++ticks;
        return answer;
    }
    void SetTarget(int steps) override { target = steps; }
    std::string lastFile;
    int lastLine = 0, ticks = 0, target = 0, answer = 0;
};

TEST_F(ClockTest, ProgressTickForwardsToTheCurrentTicker) {
    // With no ticker installed, ProgressTick returns 1 and calls nothing; once the ticker is
    // cleared again it stops receiving ticks.
    EXPECT_EQ(ProgressTick("nq/test", 1), 1);
    RecordingTicker ticker;
    SetProgressTicker(&ticker);
    EXPECT_EQ(ProgressTick("nq/supervisor/gafman", 312), 0);
    ticker.answer = 7;
    EXPECT_EQ(ProgressTick("nq/supervisor/gafman", 329), 7);
    EXPECT_EQ(ticker.ticks, 2);
    EXPECT_EQ(ticker.lastFile, "nq/supervisor/gafman");
    EXPECT_EQ(ticker.lastLine, 329);
    SetProgressTicker(nullptr);
    EXPECT_EQ(ProgressTick("nq/test", 2), 1);
    EXPECT_EQ(ticker.ticks, 2);
}

}  // namespace
