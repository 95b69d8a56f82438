// Demo files: the snapshot and the traffic records played back to the event
// sink at their times, the ends of a demo, malformed files, and recording
// into the data directory only.
#include "quorvath3/demo.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "nq/kernel/clock.h"
#include "nq/supervisor/nqobject.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clienttest.h"
#include "quorvath3/headlesssupervisor.h"

namespace {

// Builds a demo file in memory, field by field.
class DemoWriter {
public:
    // A little-endian 16-bit field; only the low 16 bits of v are written.
    DemoWriter& U16(uint32_t v)
    {
        bytes.push_back(static_cast<char>(v));
        bytes.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    // Low half first, so 32-bit fields are little-endian too: 0x12345678 is written as 78 56 34
    // 12.
    DemoWriter& U32(uint32_t v) { return U16(v & 0xffff).U16(v >> 16); }
    DemoWriter& Data(const std::string& d) { bytes += d; return *this; }
    // The header is the start time, the sector and a 16-bit field of 7; the object counts and
    // objects follow.
    DemoWriter& Header(uint32_t start, uint32_t sector) { return U32(start).U32(sector).U16(7); }
    // A snapshot object holds a 16-bit node and id, a 32-bit type, then the state's length in bits
    // at 8 per byte and its bytes, so "r1" is written as 16.
    DemoWriter& Object(uint32_t node, uint32_t id, uint32_t type, const std::string& state)
    {
        return U16(node).U16(id).U32(type).U32(8 * static_cast<uint32_t>(state.size())).Data(state);
    }
    // Every traffic record starts with a 32-bit marker of 1, its time and its kind, and the
    // helpers below use 0 for an event, 1 for add, 2 for remove and 3 for update.
    DemoWriter& Traffic(uint32_t time, uint32_t kind) { return U32(1).U32(time).U32(kind); }
    // A game event whose first value is its kind, coded as the game codes it.
    DemoWriter& Event(uint32_t time, uint32_t source, uint8_t kind)
    {
        // The kind is coded in 2 bits into a 16-byte buffer. The record keeps the bit length and
        // then only the bytes in use.
        uint8_t memory[16];
        EncodeBuffer event;
        event.SetData(memory, sizeof memory);
        event.BeginWrite();
        event.PutUInt8(kind, 2);
        event.EndWrite();
        return Traffic(time, 0)
            .U32(source)
            .U32(static_cast<uint32_t>(event.GetBitLength()))
            .Data(std::string(reinterpret_cast<char*>(memory), event.GetLength()));
    }
    DemoWriter& Add(uint32_t time, uint32_t node, uint32_t id, uint32_t type)
    {
        // An add carries a two-byte state "st" of 16 bits.
        return Traffic(time, 1).U32(node).U32(id).U32(type).U32(16).Data("st");
    }
    DemoWriter& Remove(uint32_t time, uint32_t node, uint32_t id) { return Traffic(time, 2).U32(node).U32(id); }
    DemoWriter& Update(uint32_t time, uint32_t node, uint32_t id)
    {
        // The bit count 12 is shorter than the two bytes "up", which is why the sink reports the
        // bit length on its own.
        return Traffic(time, 3).U32(node).U32(id).U32(12).Data("up");
    }
    std::string bytes;
};

// Every item played, as "Add node id type bytes", "Remove node id", ...
class RecordingSink : public EventIF {
public:
    void ObjectAdd(uint32_t node, uint32_t id, uint32_t type, EncodeBuffer* state) override
    {
        calls.push_back("Add " + std::to_string(node) + " " + std::to_string(id) + " " + std::to_string(type) +
                        " " + Bytes(state));
    }
    void ObjectRemove(uint32_t node, uint32_t id) override
    {
        calls.push_back("Remove " + std::to_string(node) + " " + std::to_string(id));
    }
    void ObjectUpdate(uint32_t node, uint32_t id, EncodeBuffer* state) override
    {
        calls.push_back("Update " + std::to_string(node) + " " + std::to_string(id) + " " + Bytes(state) + " " +
                        std::to_string(state->GetBitLength()));
    }
    void GameEvent(EncodeBuffer* event, uint32_t source, int) override
    {
        // The buffer arrives rewound: its first value is the event's kind.
        calls.push_back("Event " + std::to_string(source) + " kind " + std::to_string(event->GetUInt8(2)));
    }
    // The buffer's bytes as text, to compare with the state that was written.
    static std::string Bytes(EncodeBuffer* b) { return std::string(reinterpret_cast<char*>(b->GetData()), b->GetLength()); }
    std::vector<std::string> calls;
};

class DemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallHuffmanContextTables();
        // A fresh engine and Lua state per test; ProcessEvent collects the raised event names for
        // Events().
        engine_.emplace();
        engine_->InitLua();
        L = engine_->lua;
        luaL_dostring(L, "events = {} function ProcessEvent(name) events[#events + 1] = name end");
        // Playback sends its objects and events to sink_ until TearDown detaches it.
        SetDemoEventSink(&sink_);
    }
    void TearDown() override
    {
        // A demo still playing after a failed check is ended before the sink is detached and the
        // engine destroyed.
        if (IsDemoPlaying())
            EndDemo(true);
        SetDemoEventSink(nullptr);
        engine_.reset();
    }
    // Writes into the test's own work directory, where StartDemo opens the name.
    void WriteDemo(const std::string& name, const DemoWriter& w) { dir_.Write(name, w.bytes); }
    std::string Events()
    {
        // The raised event names joined by spaces, or empty when none were raised.
        luaL_dostring(L, "return table.concat(events, ' ')");
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }
    std::string Global(const char* chunk)
    {
        luaL_dostring(L, chunk);
        // nil is answered as "nil" because lua_tostring gives null for it.
        std::string text = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

    ScopedWorkDir dir_;
    std::optional<ClientEngine> engine_;
    lua_State* L = nullptr;
    RecordingSink sink_;
};

DemoWriter SampleDemo()
{
    // Start time 1000 and sector 5, one remote object on node 3, then two local ones on node 4,
    // the second of type 23 with bit 0x8000 set, 32791.
    DemoWriter w;
    w.Header(1000, 5).U32(1).Object(3, 10, 21, "r1");
    w.U32(2).Object(4, 11, 22, "l1").Object(4, 12, 0x8000 | 23, "l2");
    // An add and an update at 1100, a remove at 1200 and an event of kind 2 from source 9 at 1300.
    w.Add(1100, 3, 30, 40).Update(1100, 3, 30).Remove(1200, 3, 30).Event(1300, 9, 2);
    return w;
}

TEST_F(DemoTest, SnapshotAddsRemoteThenLocalObjectsAndRecordsPlayAtTheirTimes)
{
    WriteDemo("a.rec", SampleDemo());
    ASSERT_TRUE(StartDemo("a.rec", 0, true, 0, 0));
    EXPECT_TRUE(IsDemoPlaying());
    // Remote objects are added before local ones, each in file order.
    EXPECT_EQ(sink_.calls, (std::vector<std::string>{"Add 3 10 21 r1", "Add 4 11 22 l1", "Add 4 12 32791 l2"}));
    EXPECT_EQ(Global("return tostring(DemoStuff)"), "nil");  // the chunk's error is ignored
    sink_.calls.clear();

    EXPECT_EQ(StepDemo(1099), 0);  // nothing due yet: the record stays in the file
    EXPECT_TRUE(sink_.calls.empty());
    EXPECT_EQ(StepDemo(1150), 0);  // both records of 1100 in one frame
    EXPECT_EQ(sink_.calls, (std::vector<std::string>{"Add 3 30 40 st", "Update 3 30 up 12"}));
    EXPECT_EQ(StepDemo(1300), 1);  // the last records, then the end of the file
    EXPECT_EQ(sink_.calls.size(), 4u);
    EXPECT_EQ(sink_.calls[2], "Remove 3 30");
    EXPECT_EQ(sink_.calls[3], "Event 9 kind 2");
}

// A server-synced clock may stand anywhere in its 32-bit range: a demo
// recorded across the wrap plays on, and its duration counts from its start.
TEST_F(DemoTest, TimesAcrossTheClockWrapKeepTheirOrder)
{
    // Duration 0 sets no end; 0x300 counted from the start 0xFFFFFF00 wraps to end at 0x200.
    for (uint32_t duration : {0u, 0x300u}) {
        SCOPED_TRACE(duration);
        DemoWriter w;
        // Times are ordered from the start across the wrap, so 0x10 comes after 0xFFFFFF10 and is
        // not due at 0xFFFFFF20.
        w.Header(0xFFFFFF00u, 1).U32(0).U32(0).Remove(0xFFFFFF10u, 1, 1).Remove(0x10, 1, 2).Remove(0x1000, 1, 3);
        WriteDemo("wrap.rec", w);
        sink_.calls.clear();
        ASSERT_TRUE(StartDemo("wrap.rec", duration, true, 0, 0));
        EXPECT_EQ(StepDemo(0xFFFFFF20u), 0);
        EXPECT_EQ(sink_.calls, (std::vector<std::string>{"Remove 1 1"}));
        EXPECT_EQ(StepDemo(0x20), 0);
        EXPECT_EQ(sink_.calls.size(), 2u);
        // With a duration, 0x200 is its end and StepDemo reports 1; without one, the record at
        // 0x1000 is still pending.
        EXPECT_EQ(StepDemo(0x200), duration ? 1 : 0);  // the duration ends at 0x200
        EndDemo(true);
    }
}

TEST_F(DemoTest, GameEventKindsSkippedOrEndingTheDemo)
{
    DemoWriter w;
    // Kinds 6 and 12 at time 10 are skipped and kind 4 plays; kind 15 at 20 ends the demo before
    // the kind 4 event at 30.
    w.Header(0, 1).U32(0).U32(0).Event(10, 1, 6).Event(10, 2, 12).Event(10, 3, 4).Event(20, 4, 15).Event(30, 5, 4);
    WriteDemo("e.rec", w);
    ASSERT_TRUE(StartDemo("e.rec", 0, true, 0, 0));
    EXPECT_EQ(StepDemo(10), 0);
    EXPECT_EQ(sink_.calls, (std::vector<std::string>{"Event 3 kind 4"}));
    EXPECT_EQ(StepDemo(100), 1);  // kind 15 ends it; the record after it is not played
    EXPECT_EQ(sink_.calls.size(), 1u);
}

TEST_F(DemoTest, DurationEndsTheDemoAndRaisesEndDemo)
{
    DemoWriter w = SampleDemo();
    WriteDemo("d.rec", w);
    // 150 counted from the start at 1000 ends the demo at 1150 and not one time unit earlier.
    ASSERT_TRUE(StartDemo("d.rec", 150, true, 0, 0));
    StepDemoFrame(1149);
    EXPECT_TRUE(IsDemoPlaying());
    StepDemoFrame(1150);
    EXPECT_FALSE(IsDemoPlaying());
    EXPECT_EQ(Events(), "ENDDEMO");
}

TEST_F(DemoTest, EndPlaybackFromLuaRaisesEndDemoOnlyWhenNotFinal)
{
    WriteDemo("d.rec", SampleDemo());
    // EndPlayback with an argument ends the demo without ENDDEMO; without one it raises ENDDEMO.
    for (const char* call : {"Game.EndPlayback(1)", "Game.EndPlayback()"}) {
        SCOPED_TRACE(call);
        luaL_dostring(L, "events = {}");
        luaL_dostring(L, "Game.StartPlayback('d.rec', 0, 1)");
        ASSERT_TRUE(IsDemoPlaying());
        luaL_dostring(L, call);
        EXPECT_FALSE(IsDemoPlaying());
        EXPECT_EQ(Events(), std::string(call) == "Game.EndPlayback()" ? "ENDDEMO" : "");
    }
}

TEST_F(DemoTest, NotQuietPlaybackRunsTheDemoLinesWithSector200ForZero)
{
    // DemoStuff gets an InitPlayback hook that marks it started, so the test can see that the hook
    // ran.
    luaL_dostring(L, "DemoStuff = {InitPlayback = function() DemoStuff.started = true end}");
    DemoWriter w;
    // Sector 0 in the header is handed to the script as sector 200.
    w.Header(0, 0).U32(0).U32(0);
    WriteDemo("s.rec", w);
    // With quiet off the DemoStuff hooks run and STARTDEMO is raised.
    ASSERT_TRUE(StartDemo("s.rec", 0, false, 0, 0));
    EXPECT_EQ(Global("return tostring(DemoStuff.sectorid)"), "200");
    EXPECT_EQ(Global("return tostring(DemoStuff.started)"), "true");
    EXPECT_EQ(Events(), "STARTDEMO");
}

// The lights of the scene before the demo, and their links and octrees, are
// gone once it starts; a light filed again later is filed in a fresh tree.
TEST_F(DemoTest, StartingADemoStartsTheSceneLightingOver)
{
    // A headless supervisor gives the scene its light list and octrees. Filing one point light of
    // range 10 leaves the light octree with more than one cell.
    HeadlessSupervisor headless(dir_.Root());
    NQSupervisor* sv = headless.sv.get();
    NQLight lamp(NQLIGHT_POINT);
    lamp.m_range = 10;
    lamp.AddPost(0);
    ASSERT_EQ(sv->m_localLights.size(), 1u);
    ASSERT_GT(sv->m_lightOctree.cellCount, 1);

    WriteDemo("a.rec", SampleDemo());
    // Starting the demo empties the lights and their object links and leaves each octree with a
    // single cell.
    ASSERT_TRUE(StartDemo("a.rec", 0, true, 0, 0));
    EXPECT_TRUE(sv->m_localLights.empty());
    EXPECT_TRUE(sv->m_lightObjectLinks.empty());
    EXPECT_EQ(sv->m_lightOctree.cellCount, 1);
    EXPECT_EQ(sv->m_meshOctree.cellCount, 1);

    NQLight again(NQLIGHT_POINT);
    again.m_range = 10;
    // A light added after the start is filed into the fresh tree.
    again.AddPost(0);
    EXPECT_TRUE(again.m_octreeentry.IsFiled());
    EndDemo(true);
}

// What the load asked the renderer to do (uploads, new targets) is done
// before the scene is timed: in multithreaded mode it would otherwise land
// in the scene's first counted frame.
TEST_F(DemoTest, StartingADemoWaitsForTheRendererBeforeTheSceneIsTimed)
{
    HeadlessSupervisor headless(dir_.Root());
    WriteDemo("a.rec", SampleDemo());
    // The trace is cleared first so that only calls made by StartDemo appear, and a Finish among
    // them shows the wait for the renderer.
    NQGLHeadless_ClearTrace();
    ASSERT_TRUE(StartDemo("a.rec", 0, true, 0, 0));
    // The first call, with no buffer, sizes the string with one byte more for a terminator; the
    // second copies the trace, and resize trims the string to the length it reports.
    std::string trace(NQGLHeadless_CopyTrace(nullptr, 0) + 1, '\0');
    trace.resize(NQGLHeadless_CopyTrace(trace.data(), trace.size()));
    EXPECT_NE(trace.find("Finish\n"), std::string::npos) << trace;
    EndDemo(true);
}

TEST_F(DemoTest, MissingDemoDoesNothing)
{
    // A missing file fails and adds nothing to the sink.
    EXPECT_FALSE(StartDemo("none.rec", 0, true, 0, 0));
    EXPECT_FALSE(IsDemoPlaying());
    EXPECT_TRUE(sink_.calls.empty());
}

// Records that would overrun the 2048-byte buffer, or that the reader cannot
// know, end the demo; nothing after them is played.
TEST_F(DemoTest, MalformedTrafficEndsTheDemo)
{
    struct Case {
        const char* what;
        DemoWriter record;
    };
    // Each bad record follows a remove at 5. 0xFFFFFFF9 bits plus 7 for rounding wraps to a byte
    // count of 0 in 32 bits, and 2049 bytes is one more than the buffer holds. Kind 9 and marker 7
    // are unknown, and the last record stops partway.
    Case cases[] = {
        {"bit count whose byte count wraps in 32 bits", DemoWriter().Traffic(10, 3).U32(1).U32(2).U32(0xFFFFFFF9u)},
        {"record of 2049 bytes", DemoWriter().Traffic(10, 3).U32(1).U32(2).U32(2049 * 8).Data(std::string(2049, 'x'))},
        {"unknown kind", DemoWriter().Traffic(10, 9).U32(1).U32(2)},
        {"unknown marker", DemoWriter().U32(7).U32(10).U32(2).U32(1).U32(2)},
        {"file cut inside a record", DemoWriter().Traffic(10, 1).U32(1)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        DemoWriter w;
        w.Header(0, 1).U32(0).U32(0).Remove(5, 1, 1).Data(c.record.bytes);
        // A remove at 10 follows every bad record except the cut one, and it must not play.
        if (std::string(c.what) != "file cut inside a record")
            w.Remove(10, 1, 2);
        WriteDemo("m.rec", w);
        sink_.calls.clear();
        ASSERT_TRUE(StartDemo("m.rec", 0, true, 0, 0));
        // Only the remove at 5 plays before the bad record ends the demo.
        EXPECT_EQ(StepDemo(100), 1);
        EXPECT_EQ(sink_.calls, (std::vector<std::string>{"Remove 1 1"}));
        EndDemo(true);
    }
}

TEST_F(DemoTest, RecordOfExactly2048BytesPlays)
{
    DemoWriter w;
    // 2048 bytes, exactly the buffer's size, still plays as an update.
    w.Header(0, 1).U32(0).U32(0).Traffic(10, 3).U32(1).U32(2).U32(2048 * 8).Data(std::string(2048, 'y'));
    WriteDemo("big.rec", w);
    ASSERT_TRUE(StartDemo("big.rec", 0, true, 0, 0));
    StepDemo(100);
    ASSERT_EQ(sink_.calls.size(), 1u);
    EXPECT_EQ(sink_.calls[0].substr(0, 11), "Update 1 2 ");
}

TEST_F(DemoTest, HeaderCountsBeyondTheFileAreRefused)
{
    // A remote count of 0xFFFFFFFF, or a local count of 0x10000000, cannot fit in a file holding
    // one object, so StartDemo refuses it before anything is added.
    for (bool local : {false, true}) {
        SCOPED_TRACE(local ? "local count" : "remote count");
        DemoWriter w;
        w.Header(0, 1);
        if (local)
            w.U32(0).U32(0x10000000u).Object(1, 1, 1, "x");
        else
            w.U32(0xFFFFFFFFu).Object(1, 1, 1, "x");
        WriteDemo("h.rec", w);
        sink_.calls.clear();
        EXPECT_FALSE(StartDemo("h.rec", 0, true, 0, 0));
        EXPECT_FALSE(IsDemoPlaying());
        EXPECT_TRUE(sink_.calls.empty());
    }
}

// ---- recording

TEST_F(DemoTest, RecordingWritesTheHeaderAndTheSceneSnapshot)
{
    // The engine provides a game clock, reset to 4242 so that the recorded start time can be
    // checked.
    ASSERT_NE(GetCurrentGameClock(), nullptr);
    GetCurrentGameClock()->Reset(4242);
    luaL_dostring(L, "Game.SetCurrentSector(17) Game.StartRecording('rec.rec')");
    EXPECT_TRUE(IsRecording());
    luaL_dostring(L, "Game.StopRecording()");
    EXPECT_FALSE(IsRecording());
    // A 10-byte header (start time, sector and the 16-bit field) plus two object counts of zero, 4
    // bytes each, for an empty world.
    std::string bytes = dir_.Read("rec.rec");
    ASSERT_EQ(bytes.size(), 4u + 4 + 2 + 4 + 4);  // an empty world
    uint32_t start, sector;
    memcpy(&start, bytes.data(), 4);
    memcpy(&sector, bytes.data() + 4, 4);
    // The clock may move past 4242 before the recording starts, hence at least.
    EXPECT_GE(start, 4242u);
    EXPECT_EQ(sector, 17u);

    // And it plays back: an empty world, over at the end of the file.
    ASSERT_TRUE(StartDemo("rec.rec", 0, true, 0, 0));
    // With no records the demo ends at the first step after its start.
    EXPECT_EQ(StepDemo(start + 1), 1);
}

TEST_F(DemoTest, RecordingStaysInsideTheDataDirectory)
{
    std::filesystem::create_directory(dir_.Root() / "inside");
    // link.rec is a symlink to target.txt; recording through it would overwrite the text "keep".
    std::filesystem::create_symlink(dir_.Root() / "target.txt", dir_.Root() / "link.rec");
    dir_.Write("target.txt", "keep");
    // A parent path, an absolute path, a path that climbs out through inside, the symlink and an
    // empty name are each refused.
    for (const char* name : {"../outside.rec", "/tmp/absolute.rec", "inside/../../up.rec", "link.rec", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(StartRecording(name));
        EXPECT_FALSE(IsRecording());
    }
    EXPECT_EQ(dir_.Read("target.txt"), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir_.Root().parent_path() / "outside.rec"));
    // A relative path into a subdirectory of the data directory is accepted and written.
    EXPECT_TRUE(StartRecording("inside/ok.rec"));
    StopRecording();
    EXPECT_TRUE(dir_.Exists("inside/ok.rec"));
}

}  // namespace
