/*
 * Exercises EventLoop's three kinds of event: descriptor events (IO_Event) waited on through FDSet
 * bit sets, one-shot timers (Timer_Event) keyed on a 64-bit timer time extended from the 32-bit
 * engine time, and poll callbacks (Poll_Event) that run on every Poll. Recording subclasses append
 * their names to a shared Log, so tests assert the exact dispatch order. The fixture pins engine
 * time at kStart, and tests move it explicitly with AdvanceFrozenTime. Each test removes or
 * unregisters what it added before those objects go out of scope.
 */
#include "nq/net/eventloop.h"

#include "nq/kernel/clock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Callback names in the order they ran; tests compare whole sequences, so order is part of what is
// checked.
typedef std::vector<std::string> Log;

// A pipe whose ends close with it.
struct Pipe {
    // Both ends stay -1 if pipe fails, so the destructor then closes nothing.
    int r = -1, w = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) {
            r = fds[0];
            w = fds[1];
        }
    }
    ~Pipe() {
        if (r >= 0) close(r);
        if (w >= 0) close(w);
    }
    // One byte makes the read end readable until something drains it.
    void Put() const { EXPECT_EQ(write(w, "x", 1), 1); }
};

// Switches the descriptor to non-blocking so the read loop ends at an empty pipe instead of
// blocking, then restores the caller's flags unchanged.
void Drain(int fd) {
    char buf[256];
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    while (read(fd, buf, sizeof(buf)) > 0) {}
    fcntl(fd, F_SETFL, flags);
}

// Records its callbacks; readable drains the descriptor, writable drops write
// interest (a pipe's write end never stops being writable). Optional hooks
// run after the record.
class RecordingIO : public IO_Event {
public:
    // fd and mode are base-class fields, set before AddIOEvent so the loop sees the interest at
    // registration; destroyed, when given, lets a test observe that the loop deleted the object.
    RecordingIO(Log& log, std::string name, int descriptor, int interest, bool* destroyed = nullptr)
        : log_(log), name_(std::move(name)), destroyed_(destroyed) {
        fd = descriptor;
        mode = interest;
    }
    // The flag is set before onDestroy runs, so a hook that deletes another event still leaves
    // this event's deletion visible.
    ~RecordingIO() override {
        if (destroyed_) *destroyed_ = true;
        if (onDestroy) onDestroy();
    }
    void OnReadable() override {
        log_.push_back(name_ + ".r");
        if (drain) Drain(fd);
        if (onRead) onRead();
    }
    void OnWritable() override {
        log_.push_back(name_ + ".w");
        // Clearing only the write bit keeps read interest, so a writable-and-readable socket still
        // gets its readable callback.
        SetMode(mode & ~kWantWrite);
        if (onWrite) onWrite();
    }
    std::function<void()> onRead, onWrite, onDestroy;
    bool drain = true;

private:
    Log& log_;
    std::string name_;
    bool* destroyed_;
};

class RecordingTimer : public Timer_Event {
public:
    RecordingTimer(EventLoop* loop, Log& log, std::string name)
        : Timer_Event(loop), log_(log), name_(std::move(name)) {}
    // now is the timer time the loop passes in; keeping it lets wrap tests check the full 64-bit
    // value, not just the engine time.
    void OnTimer(uint64_t now) override {
        log_.push_back(name_);
        firedAt.push_back(now);
        if (onTimer) onTimer();
    }
    std::function<void()> onTimer;
    std::vector<uint64_t> firedAt;

private:
    Log& log_;
    std::string name_;
};

class RecordingPoll : public Poll_Event {
public:
    RecordingPoll(EventLoop* loop, Log& log, std::string name)
        : Poll_Event(loop), log_(log), name_(std::move(name)) {}
    void OnPoll() override {
        log_.push_back(name_);
        if (onPoll) onPoll();
    }
    std::function<void()> onPoll;

private:
    Log& log_;
    std::string name_;
};

// Engine time is frozen; tests move it with AdvanceFrozenTime.
class EventLoopTest : public ::testing::Test {
protected:
    // Engine time in ms at the start of each test; absolute times such as 10 or 500 are then long
    // overdue.
    static constexpr int64_t kStart = 1000000;
    // Runs before each test, so every test starts at kStart whatever an earlier test advanced.
    void SetUp() override {
        SetClockOverrideMode(-1);
        SetClockOverrideTime(kStart);
    }
    void TearDown() override {
        // Detaches any game clock a test installed and clears the override, so later suites read
        // the real clock again.
        SetCurrentGameClock(nullptr);
        SetClockOverrideMode(0);
        SetClockOverrideTime(0);
    }
    EventLoop loop;
    Log log;
};

TEST_F(EventLoopTest, PollRunsPollCallbacksThenTimersThenDescriptors) {
    Pipe older, newer;
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    RecordingIO a(log, "older", older.r, IO_Event::kWantRead);
    RecordingIO b(log, "newer", newer.r, IO_Event::kWantRead);
    // A fresh socketpair end is writable at once, and after the write below it is also readable:
    // one event with two ready bits.
    RecordingIO both(log, "both", sv[0], IO_Event::kWantRead | IO_Event::kWantWrite);
    IOEventHandle ha = loop.AddIOEvent(&a);
    IOEventHandle hb = loop.AddIOEvent(&b);
    IOEventHandle hboth = loop.AddIOEvent(&both);
    RecordingTimer timer(&loop, log, "timer");
    // Schedule(0) is due at the current frozen time.
    timer.Schedule(0);
    RecordingPoll poll(&loop, log, "poll");
    // Poll callbacks run on each Poll call, even when nothing is ready.
    poll.Register();
    older.Put();
    newer.Put();
    ASSERT_EQ(write(sv[1], "y", 1), 1);

    // Four ready bits: three readable descriptors and one writable.
    EXPECT_EQ(loop.Poll(0), 4);
    // The most recently added event is visited first; writable before readable.
    EXPECT_EQ(log, (Log{"poll", "timer", "both.w", "both.r", "newer.r", "older.r"}));

    // The pipes are drained and write interest is dropped, so nothing is ready and the one-shot
    // timer has already fired; only the poll callback runs.
    log.clear();
    EXPECT_EQ(loop.Poll(0), 0);
    EXPECT_EQ(log, (Log{"poll"}));

    // The loop holds pointers to stack objects, so every registration is undone before they are
    // destroyed.
    poll.Unregister();
    loop.RemoveIOEvent(ha);
    loop.RemoveIOEvent(hb);
    loop.RemoveIOEvent(hboth);
    close(sv[0]);
    close(sv[1]);
}

TEST_F(EventLoopTest, PollWithoutWatchedDescriptorsFiresDueTimersAndReturnsZero) {
    Pipe p;
    // With mode 0 the descriptor is left out of the wait sets, so its pending byte is never
    // reported.
    RecordingIO idle(log, "idle", p.r, 0);  // registered without interest
    IOEventHandle h = loop.AddIOEvent(&idle);
    p.Put();
    RecordingTimer timer(&loop, log, "timer");
    timer.Schedule(10);
    // The timer is due at kStart+10, so nothing fires yet; with no descriptor watched, Poll
    // returns 0 without dispatching.
    EXPECT_EQ(loop.Poll(0), 0);
    EXPECT_TRUE(log.empty());
    AdvanceFrozenTime(10);
    EXPECT_EQ(loop.Poll(0), 0);
    EXPECT_EQ(log, (Log{"timer"}));
    // Firing drops the timer's entry; it does not repeat unless it is rescheduled.
    EXPECT_FALSE(timer.IsScheduled());
    loop.RemoveIOEvent(h);
}

TEST_F(EventLoopTest, WritableCallbackDroppingReadInterestSkipsReadable) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    RecordingIO ev(log, "ev", sv[0], IO_Event::kWantRead | IO_Event::kWantWrite);
    // Clearing all interest inside the writable callback must suppress the readable callback of
    // the same pass, although the socket holds data.
    ev.onWrite = [&] { ev.SetMode(0); };
    IOEventHandle h = loop.AddIOEvent(&ev);
    ASSERT_EQ(write(sv[1], "y", 1), 1);
    loop.Poll(0);
    EXPECT_EQ(log, (Log{"ev.w"}));
    // The byte was never read, so restoring read interest lets the next Poll report it.
    ev.SetMode(IO_Event::kWantRead);
    loop.Poll(0);
    EXPECT_EQ(log, (Log{"ev.w", "ev.r"}));
    loop.RemoveIOEvent(h);
    close(sv[0]);
    close(sv[1]);
}

TEST_F(EventLoopTest, RemovingEventsDuringDispatchRestartsWithoutServingTwice) {
    Pipe pa, pb, pc, pd;
    RecordingIO* a = new RecordingIO(log, "a", pa.r, IO_Event::kWantRead);
    RecordingIO b(log, "b", pb.r, IO_Event::kWantRead);
    RecordingIO* c = new RecordingIO(log, "c", pc.r, IO_Event::kWantRead);
    RecordingIO d(log, "d", pd.r, IO_Event::kWantRead);
    // Events are added in reverse because each new event goes to the front of the list.
    IOEventHandle hd = loop.AddIOEvent(&d);
    IOEventHandle hc = loop.AddIOEvent(c);
    IOEventHandle hb = loop.AddIOEvent(&b);
    IOEventHandle ha = loop.AddIOEvent(a);  // list: a, b, c, d
    // b removes and deletes a, which it has already been served; c removes
    // and deletes itself.
    b.onRead = [&] {
        // a was served earlier in this pass; its removal and deletion must not make the dispatch
        // resume from the freed node or serve b again.
        loop.RemoveIOEvent(ha);
        delete a;
    };
    c->onRead = [&] {
        loop.RemoveIOEvent(hc);
        delete c;
    };
    pa.Put();
    pb.Put();
    pc.Put();
    pd.Put();
    loop.Poll(0);
    // Every ready event is served exactly once, despite two removals during the pass.
    EXPECT_EQ(log, (Log{"a.r", "b.r", "c.r", "d.r"}));
    // Only b and d remain.
    EXPECT_EQ(loop.GetIOEventCount(), 2);
    loop.RemoveIOEvent(hb);
    loop.RemoveIOEvent(hd);
}

TEST_F(EventLoopTest, RemovedFlagDeletesTheEventAtTheNextPass) {
    Pipe p1, p2, p3;
    bool firstGone = false, secondGone = false;
    RecordingIO keep(log, "keep", p3.r, IO_Event::kWantRead);
    IOEventHandle hkeep = loop.AddIOEvent(&keep);
    RecordingIO* second = new RecordingIO(log, "second", p2.r, IO_Event::kWantRead, &secondGone);
    IOEventHandle hsecond = loop.AddIOEvent(second);
    RecordingIO* first = new RecordingIO(log, "first", p1.r, IO_Event::kWantRead, &firstGone);
    // No handle is kept: first leaves the list through its removed flag, not through
    // RemoveIOEvent.
    loop.AddIOEvent(first);
    // first is deleted through its flag; its destructor removes the next
    // node in the list, so the sweep must start over.
    first->onDestroy = [&] {
        loop.RemoveIOEvent(hsecond);
        delete second;
    };
    // Marked from inside a callback: the event lives until the next pass,
    // which is the next draining round of the same Poll.
    keep.onRead = [&] {
        // Setting the flag leaves deletion to the loop, which deletes the object itself; that is
        // why first was created with new.
        first->removed = 1;
        EXPECT_FALSE(firstGone);
    };
    p3.Put();
    p1.Put();
    loop.Poll(0);
    // Both destructors ran inside this single Poll.
    EXPECT_TRUE(firstGone);
    EXPECT_TRUE(secondGone);
    // Only keep is left.
    EXPECT_EQ(loop.GetIOEventCount(), 1);
    // first was at the front and ready, so it was served before keep marked it.
    EXPECT_EQ(log, (Log{"first.r", "keep.r"}));
    keep.onRead = nullptr;
    p3.Put();
    loop.Poll(0);
    // first never reappears; keep alone is served.
    EXPECT_EQ(log, (Log{"first.r", "keep.r", "keep.r"}));
    loop.RemoveIOEvent(hkeep);
}

TEST_F(EventLoopTest, RemoveIOEventsForFDDropsEveryEventOfThatDescriptor) {
    Pipe p, q;
    RecordingIO a(log, "a", p.r, IO_Event::kWantRead);
    RecordingIO b(log, "b", q.r, IO_Event::kWantRead);
    RecordingIO c(log, "c", p.r, IO_Event::kWantRead);
    loop.AddIOEvent(&a);
    IOEventHandle hb = loop.AddIOEvent(&b);
    loop.AddIOEvent(&c);
    // Drops a and c, which both watch p.r, and keeps b, which watches the other pipe.
    loop.RemoveIOEventsForFD(p.r);
    EXPECT_EQ(loop.GetIOEventCount(), 1);
    p.Put();
    q.Put();
    loop.Poll(0);
    // The byte on p is ignored because no event watches that descriptor any more.
    EXPECT_EQ(log, (Log{"b.r"}));
    loop.RemoveIOEvent(hb);
}

TEST_F(EventLoopTest, DescriptorAbove1024IsWatched) {
    rlimit lim;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
    // A soft limit below 1600 would make the F_DUPFD to 1500 fail, so it is raised as far as the
    // hard limit allows.
    if (lim.rlim_cur < 1600) {
        rlimit raised = lim;
        raised.rlim_cur = lim.rlim_max < 1600 ? lim.rlim_max : 1600;
        setrlimit(RLIMIT_NOFILE, &raised);
    }
    Pipe p;
    // F_DUPFD gives the lowest free descriptor at or above 1500, past the 1024 a plain fd_set
    // holds, so this shows FDSet grows beyond it.
    int high = fcntl(p.r, F_DUPFD, 1500);
    if (high < 0) GTEST_SKIP() << "cannot open a descriptor above 1024 here";
    RecordingIO ev(log, "high", high, IO_Event::kWantRead);
    IOEventHandle h = loop.AddIOEvent(&ev);
    FDSet readSet, writeSet;
    // BuildFDSets returns the highest watched descriptor plus one, the count a select call takes
    // as its first argument.
    EXPECT_EQ(loop.BuildFDSets(readSet, writeSet), high + 1);
    EXPECT_TRUE(readSet.IsSet(high));
    EXPECT_FALSE(writeSet.IsSet(high));
    p.Put();
    EXPECT_EQ(loop.Poll(0), 1);
    EXPECT_EQ(log, (Log{"high.r"}));
    loop.RemoveIOEvent(h);
    close(high);
    // Restores the original limits so later tests run under the same conditions.
    setrlimit(RLIMIT_NOFILE, &lim);
}

TEST(FDSetTest, HoldsAnyDescriptorNumber) {
    FDSet set;
    EXPECT_FALSE(set.IsSet(5));
    // A negative descriptor is never reported as set, and setting one is a no-op.
    EXPECT_FALSE(set.IsSet(-1));
    set.Set(-1);  // ignored
    // The values straddle 64-bit word boundaries and the 1024 line, up to one far beyond, so
    // storage has to grow on demand.
    for (int fd : {0, 63, 64, 1023, 1024, 70000}) {
        set.Set(fd);
        EXPECT_TRUE(set.IsSet(fd)) << fd;
    }
    // 65 shares a word with 64 but was never set.
    EXPECT_FALSE(set.IsSet(65));
    // A query beyond the storage reads as unset.
    EXPECT_FALSE(set.IsSet(1 << 30));
    set.Clear(1024);
    set.Clear(1 << 30);  // beyond the storage: nothing to clear
    EXPECT_FALSE(set.IsSet(1024));
    EXPECT_TRUE(set.IsSet(70000));
    // Zero clears every bit, including the far one at 70000.
    set.Zero();
    EXPECT_FALSE(set.IsSet(70000));
}

TEST_F(EventLoopTest, DescriptorThatNeverDrainsDoesNotHangPoll) {
    Pipe p;
    RecordingIO stuck(log, "stuck", p.r, IO_Event::kWantRead);
    // Without draining, the byte stays, so each wait reports the descriptor readable again.
    stuck.drain = false;
    IOEventHandle h = loop.AddIOEvent(&stuck);
    p.Put();
    EXPECT_GT(loop.Poll(0), 0);
    // More than one readable callback in a single Poll shows it makes repeated rounds; that Poll
    // returned at all shows the rounds are bounded.
    EXPECT_GT(log.size(), 1u);
    loop.RemoveIOEvent(h);
}

TEST_F(EventLoopTest, UnknownDescriptorFailsTheWaitWithoutDispatch) {
    Pipe p;
    int closedFd;
    {
        Pipe gone;
        // The pipe closes when this block ends, so closedFd names no open descriptor.
        closedFd = gone.w;
    }
    RecordingIO bad(log, "bad", closedFd, IO_Event::kWantWrite);
    RecordingIO good(log, "good", p.r, IO_Event::kWantRead);
    IOEventHandle hb = loop.AddIOEvent(&bad);
    IOEventHandle hg = loop.AddIOEvent(&good);
    p.Put();
    // The wait fails on the closed descriptor, so nothing is dispatched, not even the ready good
    // event, and Poll returns 0.
    EXPECT_EQ(loop.Poll(0), 0);
    EXPECT_TRUE(log.empty());
    loop.RemoveIOEvent(hb);
    // With the bad entry gone, the same pending byte is reported.
    EXPECT_EQ(loop.Poll(0), 1);
    EXPECT_EQ(log, (Log{"good.r"}));
    loop.RemoveIOEvent(hg);
}

TEST_F(EventLoopTest, TimersDueTogetherFireInSchedulingOrder) {
    RecordingTimer t1(&loop, log, "t1"), t2(&loop, log, "t2"), t3(&loop, log, "t3"), early(&loop, log, "early");
    t1.Schedule(5);
    t2.Schedule(5);
    t3.Schedule(5);
    early.Schedule(3);
    // CountDueTimers counts entries due at or before the given time: just early at kStart+3, all
    // four by kStart+5.
    EXPECT_EQ(loop.CountDueTimers(kStart + 2), 0);
    EXPECT_EQ(loop.CountDueTimers(kStart + 3), 1);
    EXPECT_EQ(loop.CountDueTimers(kStart + 5), 4);
    // Nothing is due yet, so RunTimers fires nothing and returns the ms until the next due timer:
    // early, 3 ms away.
    EXPECT_EQ(loop.RunTimers(), 3u);
    AdvanceFrozenTime(10);
    EXPECT_EQ(loop.RunTimers(), 0u);
    // Timers due at the same moment fire in the order they were scheduled, after the earlier one.
    EXPECT_EQ(log, (Log{"early", "t1", "t2", "t3"}));
    // The handler receives the current timer time, kStart+10, not its due time kStart+5.
    EXPECT_EQ(t2.firedAt, (std::vector<uint64_t>{kStart + 10}));
    EXPECT_EQ(loop.GetTimerCount(), 0);
}

TEST_F(EventLoopTest, TimersCancelledOrDeletedFromInsideACallbackDoNotFire) {
    RecordingTimer t1(&loop, log, "t1"), t2(&loop, log, "t2"), t4(&loop, log, "t4");
    RecordingTimer* t3 = new RecordingTimer(&loop, log, "t3");
    t1.onTimer = [&] {
        // t2 and t3 are due in the same RunTimers call; cancelling or destroying them from t1's
        // callback removes them before they are reached.
        t2.Cancel();
        delete t3;  // destruction cancels
    };
    t1.Schedule(0);
    t2.Schedule(0);
    t3->Schedule(0);
    t4.Schedule(0);
    loop.RunTimers();
    EXPECT_EQ(log, (Log{"t1", "t4"}));
    EXPECT_FALSE(t2.IsScheduled());
    EXPECT_EQ(loop.GetTimerCount(), 0);
}

TEST_F(EventLoopTest, ReschedulingReplacesThePendingEntry) {
    RecordingTimer t(&loop, log, "t");
    t.Schedule(100);
    // A second Schedule moves the existing entry instead of adding one, so the count stays 1 and
    // the wait becomes 20.
    t.Schedule(20);
    EXPECT_EQ(loop.GetTimerCount(), 1);
    EXPECT_EQ(loop.RunTimers(), 20u);
    // ScheduleAt takes an absolute timer time; kStart+7 is 7 ms ahead.
    t.ScheduleAt(kStart + 7);
    EXPECT_EQ(loop.RunTimers(), 7u);
    // Firing by hand also drops the entry, so the timer cannot fire twice.
    t.Fire(kStart);
    EXPECT_FALSE(t.IsScheduled());
    EXPECT_EQ(loop.GetTimerCount(), 0);
    AdvanceFrozenTime(100);
    loop.RunTimers();
    // Only the manual Fire was logged; the dropped entry did not fire when time passed.
    EXPECT_EQ(log, (Log{"t"}));
}

TEST_F(EventLoopTest, SelfReschedulingTimerStopsAfterTwoSecondsOfEngineTime) {
    RecordingTimer t(&loop, log, "t");
    t.onTimer = [&] {
        AdvanceFrozenTime(100);
        t.Schedule(0);
    };
    t.Schedule(0);
    // One RunTimers call keeps firing the rescheduled timer while its callback advances time,
    // until more than 2000 ms of engine time have passed; the still-due entry then makes it return
    // 1.
    EXPECT_EQ(loop.RunTimers(), 1u);
    // Fired at start, +100, ... +2000; after that one 2100 ms had passed.
    ASSERT_EQ(t.firedAt.size(), 21u);
    EXPECT_EQ(t.firedAt.front(), uint64_t(kStart));
    EXPECT_EQ(t.firedAt.back(), uint64_t(kStart + 2000));
    EXPECT_TRUE(t.IsScheduled());
    t.Cancel();
}

TEST_F(EventLoopTest, CandidateSkipsEntriesHalfAClockBehind) {
    // With now = 2^31 + 1000, now - 2^31 is 1000, so a due time of 500 falls in the skipped range.
    const int64_t now = (int64_t(1) << 31) + 1000;
    SetClockOverrideTime(now);
    RecordingTimer old(&loop, log, "old"), soon(&loop, log, "soon");
    old.ScheduleAt(500);  // at or before now - 2^31: passed over
    soon.ScheduleAt(now + 50);
    // old is passed over as the candidate, so the wait is soon's 50 ms, not 0.
    EXPECT_EQ(loop.RunTimers(), 50u);
    EXPECT_EQ(loop.CountDueTimers(now), 0);
    EXPECT_EQ(loop.CountDueTimers(now + 50), 2);  // walks on past the end
    AdvanceFrozenTime(50);
    loop.RunTimers();
    // old still fires, after soon, once the walk reaches it.
    EXPECT_EQ(log, (Log{"soon", "old"}));
}

TEST_F(EventLoopTest, BelowHalfTheClockTheEarliestTimerIsTheCandidate) {
    RecordingTimer a(&loop, log, "a"), b(&loop, log, "b");
    a.ScheduleAt(10);  // long overdue
    b.ScheduleAt(kStart + 5);
    // now is far below 2^31, so the entry at 10 is not skipped and counts as due.
    EXPECT_EQ(loop.CountDueTimers(kStart), 1);
    // a fires at once; the returned wait is b's 5 ms.
    EXPECT_EQ(loop.RunTimers(), 5u);
    EXPECT_EQ(log, (Log{"a"}));
    b.Cancel();
}

TEST_F(EventLoopTest, TimersFollowTheGameClock) {
    GameClock clock;
    // The game clock starts at 40000 ms.
    clock.Reset(40000);
    SetCurrentGameClock(&clock);
    // With this mode, engine time reads the installed game clock, 40000, instead of the frozen
    // override.
    SetClockOverrideMode(64);
    EXPECT_EQ(GetEngineTimeMs(), 40000u);
    RecordingTimer t(&loop, log, "t");
    t.Schedule(100);
    // The timer fires only after the second Update, and its handler sees the clock's time then,
    // 40128, not the due time 40100.
    clock.Update();
    loop.Poll(0);
    EXPECT_TRUE(log.empty());
    clock.Update();
    loop.Poll(0);
    EXPECT_EQ(log, (Log{"t"}));
    EXPECT_EQ(t.firedAt, (std::vector<uint64_t>{40128}));
    // A paused clock stops the timers.
    t.Schedule(10);
    // A frozen game clock stops advancing, so the 10 ms timer stays pending through the Updates
    // below.
    clock.Freeze();
    for (int i = 0; i < 3; ++i) {
        clock.Update();
        loop.Poll(0);
    }
    EXPECT_EQ(log.size(), 1u);
    // AdvanceFrozenTime still moves the time on, and the pending timer fires.
    AdvanceFrozenTime(10);
    loop.Poll(0);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(EventLoopTest, LoopDestroyedFirstLeavesTimersAndPollEventsIdle) {
    EventLoop* other = new EventLoop;
    RecordingTimer t(other, log, "t");
    RecordingPoll p(other, log, "p");
    t.Schedule(10);
    p.Register();
    // Deleting the loop first unschedules t and unregisters p, so both report idle when they are
    // destroyed later.
    delete other;
    EXPECT_FALSE(t.IsScheduled());
    EXPECT_FALSE(p.IsRegistered());
}

TEST_F(EventLoopTest, UnregisteringDuringThePollPassKeepsItRunning) {
    RecordingPoll p1(&loop, log, "p1"), p2(&loop, log, "p2"), p3(&loop, log, "p3"), p4(&loop, log, "p4");
    RecordingPoll late(&loop, log, "late");
    p1.Register();
    p2.Register();
    p3.Register();
    p4.Register();  // pass order: p4, p3, p2, p1
    p4.onPoll = [&] { p4.Unregister(); };     // itself
    p3.onPoll = [&] { p2.Unregister(); };     // the next one
    p1.onPoll = [&] { late.Register(); };     // joins at the front
    EXPECT_EQ(loop.GetPollEventCount(), 4);
    loop.Poll(0);
    // p2 is unregistered before its turn and is skipped; late joins at the front after the pass
    // has moved past it, so it waits for the next Poll.
    EXPECT_EQ(log, (Log{"p4", "p3", "p1"}));
    log.clear();
    p1.onPoll = nullptr;
    p1.Register();  // already registered: nothing changes
    loop.Poll(0);
    // p4 and p2 stay out, and late now runs first.
    EXPECT_EQ(log, (Log{"late", "p3", "p1"}));
    p1.Unregister();
    p3.Unregister();
    late.Unregister();
    EXPECT_EQ(loop.GetPollEventCount(), 0);
}

TEST_F(EventLoopTest, RunEndsWhenStoppedOrWhenNothingIsLeft) {
    // With no timers, poll callbacks or descriptors, Run returns 0 at once.
    EXPECT_EQ(loop.Run(), 0);
    RecordingTimer first(&loop, log, "first"), stopper(&loop, log, "stopper");
    RecordingPoll p(&loop, log, "poll");
    first.onTimer = [&] { stopper.Schedule(0); };
    stopper.onTimer = [&] { loop.Stop(7); };
    first.Schedule(0);
    p.Register();
    // Run returns the code given to Stop; stopping inside a timer callback ends it before any poll
    // callback is logged.
    EXPECT_EQ(loop.Run(), 7);
    EXPECT_TRUE(loop.IsStopped());
    EXPECT_EQ(log, (Log{"first", "stopper"}));
    p.Unregister();
}

TEST_F(EventLoopTest, WaitingPollReturnsWhenTheNextTimerIsDue) {
    Pipe p;
    RecordingIO ev(log, "ev", p.r, IO_Event::kWantRead);
    IOEventHandle h = loop.AddIOEvent(&ev);
    RecordingTimer t(&loop, log, "t");
    t.Schedule(1);  // bounds the wait; frozen time keeps it pending
    p.Put();
    // The descriptor is already ready, so Poll returns 1; the timer never fires because frozen
    // time does not reach it.
    EXPECT_EQ(loop.Poll(1), 1);
    EXPECT_EQ(log, (Log{"ev.r"}));
    t.Cancel();
    loop.RemoveIOEvent(h);
}

// The engine time is 32 bits; here it is driven past 2^32, where it reads 0.
constexpr int64_t kWrap = int64_t(1) << 32;

TEST_F(EventLoopTest, TimerTimeCountsWrapsOfTheEngineTime) {
    const struct {
        int64_t engine;  // engine time set before the reading, taken mod 2^32
        int64_t timerTime;
    } readings[] = {
        {kStart, kStart},                       // before any wrap: the engine time itself
        {kWrap - 5, kWrap - 5},                 // more than 2^31 ahead before any wrap: no wrap
        {kWrap + 5, kWrap + 5},                 // past 0: one wrap
        {kWrap - 3, kWrap - 3},                 // a step back across 0 takes the wrap back
        {kWrap + 5, kWrap + 5},
        {kWrap + 2000000000, kWrap + 2000000000},
        {kWrap + 4000000000, kWrap + 4000000000},
        {2 * kWrap + 7, 2 * kWrap + 7},         // a second wrap
        {2 * kWrap - 2993, 2 * kWrap - 2993},   // 3 s back, as a server sync may step it
    };
    // All readings go to one loop in order, and each result depends on the one before, since the
    // loop counts wraps by comparing with the last engine time it saw.
    for (const auto& r : readings) {
        SetClockOverrideTime(r.engine);
        // The timer time is the engine time plus 2^32 for each counted wrap; a drop across 0 adds
        // a wrap, and a small step back across 0 removes it.
        EXPECT_EQ(loop.GetTimerTimeMs(), uint64_t(r.timerTime)) << r.engine;
        // For each reading, its low 32 bits equal the engine time.
        EXPECT_EQ(uint32_t(loop.GetTimerTimeMs()), GetEngineTimeMs()) << r.engine;
    }
}

TEST_F(EventLoopTest, TimerScheduledBeforeTheWrapFiresOnTimeAfterIt) {
    SetClockOverrideTime(kWrap - 100);
    RecordingTimer t(&loop, log, "t");
    t.Schedule(150);  // due 50 ms after the engine time wraps to 0
    // The timer is due at 2^32 + 50, 150 ms ahead.
    EXPECT_EQ(loop.RunTimers(), 150u);
    AdvanceFrozenTime(100);
    EXPECT_EQ(GetEngineTimeMs(), 0u);
    // The engine time reads 0 yet the wait is 50, so the wrap was counted.
    EXPECT_EQ(loop.RunTimers(), 50u);
    EXPECT_EQ(loop.CountDueTimers(kWrap + 49), 0);
    EXPECT_EQ(loop.CountDueTimers(kWrap + 50), 1);
    AdvanceFrozenTime(49);
    // One ms short of the due time, RunTimers returns 1 without firing.
    EXPECT_EQ(loop.RunTimers(), 1u);
    EXPECT_TRUE(log.empty());
    AdvanceFrozenTime(1);
    EXPECT_EQ(loop.RunTimers(), 0u);
    EXPECT_EQ(log, (Log{"t"}));
    // The handler gets the time counted on past the wrap; its low 32 bits
    // are the engine time.
    ASSERT_EQ(t.firedAt, (std::vector<uint64_t>{uint64_t(kWrap + 50)}));
    EXPECT_EQ(uint32_t(t.firedAt[0]), GetEngineTimeMs());
}

TEST_F(EventLoopTest, TimerScheduledAfterTheWrapFiresOnTime) {
    SetClockOverrideTime(kWrap - 20);
    RecordingTimer before(&loop, log, "before"), after(&loop, log, "after");
    before.Schedule(70);    // due at engine time 50, after the wrap
    AdvanceFrozenTime(30);  // engine time 10
    // At engine time 10, the earlier timer, due at 2^32 + 50, is 40 ms away.
    EXPECT_EQ(loop.RunTimers(), 40u);
    after.Schedule(30);     // due at 40, ahead of the earlier timer
    // after is due at 2^32 + 40, so it becomes the next timer and the wait shrinks to 30.
    EXPECT_EQ(loop.RunTimers(), 30u);
    AdvanceFrozenTime(30);
    EXPECT_EQ(loop.RunTimers(), 10u);
    AdvanceFrozenTime(10);
    EXPECT_EQ(loop.RunTimers(), 0u);
    EXPECT_EQ(log, (Log{"after", "before"}));
    EXPECT_EQ(after.firedAt, (std::vector<uint64_t>{uint64_t(kWrap + 40)}));
    EXPECT_EQ(before.firedAt, (std::vector<uint64_t>{uint64_t(kWrap + 50)}));
}

TEST_F(EventLoopTest, RepeatingTimerKeepsFiringAcrossTheWrap) {
    SetClockOverrideTime(kWrap - 250);
    RecordingTimer t(&loop, log, "t");
    t.onTimer = [&] { t.Schedule(100); };
    // The handler reschedules 100 ms after each firing; 50 ms frames straddle the wrap.
    t.Schedule(100);
    for (int frame = 0; frame < 20; ++frame) {
        AdvanceFrozenTime(50);
        loop.Poll(0);
    }
    std::vector<uint64_t> every100ms;
    // Starting at 2^32 - 250, the first firing is at 2^32 - 150; 20 frames of 50 ms end at 2^32 +
    // 750, giving ten firings 100 ms apart.
    for (int64_t at = kWrap - 150; at <= kWrap + 750; at += 100) every100ms.push_back(uint64_t(at));
    EXPECT_EQ(t.firedAt, every100ms);
    EXPECT_TRUE(t.IsScheduled());
    t.Cancel();
}

TEST_F(EventLoopTest, SmallStepBackOfTheClockIsNotAWrap) {
    // The loop sees the clock 30 ms before `seen` and at `seen`, schedules a
    // timer, then the clock steps back by `back` ms (as a server clock sync
    // may move it). In the second case the step back crosses 0.
    const struct {
        int64_t seen;
        int back;
    } cases[] = {{kStart, 3000}, {kWrap + 20, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seen);
        EventLoop fresh;
        SetClockOverrideTime(c.seen - 30);
        // This reading gives the new loop a last-seen time before the timer is scheduled.
        fresh.RunTimers();
        SetClockOverrideTime(c.seen);
        RecordingTimer t(&fresh, log, "t");
        t.Schedule(100);
        SetClockOverrideTime(c.seen - c.back);
        // The wait is 100 + back because the due time stays at seen + 100 and the step back is not
        // read as a wrap; with seen 2^32 + 20 and back 40, the engine time reads 2^32 - 20 and the
        // wait is 140.
        EXPECT_EQ(fresh.RunTimers(), uint64_t(100 + c.back));
        AdvanceFrozenTime(99 + c.back);
        EXPECT_EQ(fresh.RunTimers(), 1u);
        EXPECT_TRUE(t.firedAt.empty());
        AdvanceFrozenTime(1);
        fresh.RunTimers();
        // The timer fires at timer time seen + 100, so the wrap count survived the step back.
        EXPECT_EQ(t.firedAt, (std::vector<uint64_t>{uint64_t(c.seen + 100)}));
    }
}

TEST(EngineTimeTest, FallsBackToEngineTimeWithoutAGameClock) {
    SetCurrentGameClock(nullptr);
    SetClockOverrideMode(-1);
    SetClockOverrideTime((int64_t(1) << 32) + 77);
    EXPECT_EQ(GetEngineTimeMs(), 77u);  // wraps after 2^32 ms
    SetClockOverrideMode(0);
    SetClockOverrideTime(0);
    // With the override cleared, the microsecond time is a real clock reading, larger than the
    // given bound.
    EXPECT_GT(GetTimeMicroseconds(), int64_t(1600000000) * 1000000);
}

}  // namespace
