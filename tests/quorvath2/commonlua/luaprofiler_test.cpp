// The allocation profiler: the recorder's events, their charging to code
// positions by the hook, and the report.
#include <cstdio>

#include "luatest.h"
#include "quorvath2/commonlua/luaprofiler.h"

namespace {

std::vector<void*> g_blocks;

// Script-side allocations through the recorder: alloc(n) gives an index,
// resize(i, n) and release(i) act on it.
int Alloc(lua_State* L)
{
    g_blocks.push_back(RecordingRealloc(nullptr, 0, static_cast<size_t>(luaL_checkinteger(L, 1))));
    lua_pushinteger(L, static_cast<lua_Integer>(g_blocks.size()));
    return 1;
}

int Resize(lua_State* L)
{
    void*& block = g_blocks.at(static_cast<size_t>(luaL_checkinteger(L, 1) - 1));
    block = RecordingRealloc(block, 0, static_cast<size_t>(luaL_checkinteger(L, 2)));
    return 0;
}

int Release(lua_State* L)
{
    void*& block = g_blocks.at(static_cast<size_t>(luaL_checkinteger(L, 1) - 1));
    RecordingFree(block, 0);
    block = nullptr;
    return 0;
}

std::string Report()
{
    FILE* f = tmpfile();
    ReportLuaAllocProfile(f);
    std::string text(static_cast<size_t>(ftell(f)), '\0');
    rewind(f);
    EXPECT_EQ(fread(text.data(), 1, text.size(), f), text.size());
    fclose(f);
    return text;
}

// A state on the standard allocator, so that only the test's own blocks
// pass through the recorder.
class LuaProfilerTest : public LuaHostTest {
protected:
    void SetUp() override
    {
        LuaHostTest::SetUp();
        g_blocks.clear();
        lua_register(L, "alloc", Alloc);
        lua_register(L, "resize", Resize);
        lua_register(L, "release", Release);
        CreateLuaAllocProfile();
        EnableLuaAllocProfile(L);
    }
    void TearDown() override
    {
        lua_sethook(L, nullptr, 0, 0);
        SetAllocRecording(0);
        LuaAllocEvent event;
        while (PopAllocEvent(&event)) {
        }
        DestroyLuaAllocProfile();
        for (void* block : g_blocks)
            free(block);
        LuaHostTest::TearDown();
    }

    void RunChunk(const char* code)
    {
        ASSERT_EQ(luaL_loadbuffer(L, code, strlen(code), "=game"), 0);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    }
};

TEST(LuaAllocRecorder, RecordsEventsOnlyWhileEnabled)
{
    SetAllocRecording(1);
    void* p = RecordingRealloc(nullptr, 0, 16);
    void* q = RecordingRealloc(p, 16, 4096);
    RecordingFree(q, 4096);
    RecordingFree(nullptr, 0);
    SetAllocRecording(0);
    void* r = LuaRecordingAlloc(nullptr, nullptr, 0, 8);
    EXPECT_EQ(LuaRecordingAlloc(nullptr, r, 8, 0), nullptr);

    LuaAllocEvent e;
    ASSERT_TRUE(PopAllocEvent(&e));
    EXPECT_EQ(e.ptr, p);
    EXPECT_EQ(e.newptr, nullptr);
    EXPECT_EQ(e.size, 16u);
    EXPECT_EQ(e.kind, 'a');
    ASSERT_TRUE(PopAllocEvent(&e));
    EXPECT_EQ(e.ptr, p);
    EXPECT_EQ(e.newptr, q);
    EXPECT_EQ(e.size, 4096u);
    EXPECT_EQ(e.kind, 'r');
    ASSERT_TRUE(PopAllocEvent(&e));
    EXPECT_EQ(e.ptr, q);
    EXPECT_EQ(e.newptr, nullptr);
    EXPECT_EQ(e.size, 4096u);
    EXPECT_EQ(e.kind, 'f');
    EXPECT_EQ(std::string(e.pad, 7), std::string(7, '\0'));
    EXPECT_FALSE(PopAllocEvent(&e));
}

// A Lua state on the recording allocator runs and closes normally; every
// block it made is released again.
TEST(LuaAllocRecorder, ServesALuaState)
{
    lua_State* L = lua_newstate(LuaRecordingAlloc, nullptr);
    ASSERT_NE(L, nullptr);
    SetAllocRecording(1);
    luaL_openlibs(L);
    ASSERT_EQ(luaL_dostring(L, "local t = {} for i = 1, 100 do t[i] = tostring(i) end"), 0);
    lua_close(L);
    SetAllocRecording(0);
    std::map<void*, char> live;
    LuaAllocEvent e;
    while (PopAllocEvent(&e)) {
        if (e.kind == 'a')
            live[e.ptr] = 1;
        else if (e.kind == 'r') {
            live.erase(e.ptr);
            live[e.newptr] = 1;
        } else
            live.erase(e.ptr);
    }
    EXPECT_TRUE(live.empty());
}

// Each block is charged to the position that made it; a grown block leaves
// its whole old size as garbage of its old position; a release leaves its
// size as garbage.
TEST_F(LuaProfilerTest, ChargesBlocksAndGarbageToCodePositions)
{
    RunChunk("function spawn(n) local i = alloc(n) return i end\n"
             "local a = spawn(100)\n"
             "local b = alloc(40)\n"
             "resize(a, 300)\n"
             "release(b)\n"
             "local c = alloc(300)\n"
             "local d = alloc(8)\n");
    EXPECT_EQ(Report(),
              "====== currently allocated: 608 bytes ======\n"
              "       8 alloc called by ? [game:7] [1 blocks]\n"
              "     300 alloc called by ? [game:6] [1 blocks]\n"
              "     300 resize called by ? [game:4] [1 blocks]\n"
              "\n====== garbage generated ======\n"
              "      40 alloc called by ? [game:3]\n"
              "     100 alloc called by spawn [game:1]\n");
}

// The same size at the same address (glibc keeps a block in place then; a
// sanitizer's allocator moves it, which is a shrink by 0 bytes: the block
// keeps its position and 0 bytes of garbage are noted).
TEST_F(LuaProfilerTest, UselessReallocIsPrintedAndChangesNothing)
{
    RunChunk("a = alloc(64)\n");
    std::string before = Report();
    void* address = g_blocks[0];
    testing::internal::CaptureStdout();
    RunChunk("resize(a, 64)\n");
    std::string printed = testing::internal::GetCapturedStdout();
    if (g_blocks[0] == address) {
        EXPECT_EQ(printed, "useless realloc of 64 bytes in resize called by ? [game:1]\n");
        EXPECT_EQ(Report(), before);
    } else {
        EXPECT_EQ(printed, "");
        EXPECT_EQ(Report(), before + "       0 alloc called by ? [game:1]\n");
    }
}

TEST_F(LuaProfilerTest, ShrinkingKeepsTheContextAndLeavesTheDifference)
{
    RunChunk("a = alloc(4000)\n");
    RunChunk("\nresize(a, 1000)\n");
    EXPECT_EQ(Report(),
              "====== currently allocated: 1000 bytes ======\n"
              "    1000 alloc called by ? [game:1] [1 blocks]\n"
              "\n====== garbage generated ======\n"
              "    3000 alloc called by ? [game:1]\n");
}

// Nothing live: the header says 0; the garbage follows. A block the
// profile never saw made is marked as older than the profile; events
// recorded outside Lua after a chunk returned are charged to its unknown C
// caller.
TEST_F(LuaProfilerTest, ReportsUnknownOriginsAndAnEmptyLiveSet)
{
    SetAllocRecording(0);
    RunChunk("old = alloc(10)\n");
    SetAllocRecording(1);
    RunChunk("resize(old, 20)\n");
    EXPECT_EQ(Report(),
              "====== currently allocated: 20 bytes ======\n"
              "      20 (init);\n"
              "         resize called by ? [game:1] [1 blocks]\n"
              "\n====== garbage generated ======\n");
    RunChunk("release(old)\n");
    void* block = RecordingRealloc(nullptr, 0, 5);
    RecordingFree(block, 5);
    RunChunk("\n\n");
    EXPECT_EQ(Report(),
              "====== currently allocated: 0 bytes ======\n"
              "\n====== garbage generated ======\n"
              "       5 (unknown C caller of ? [game:1])\n"
              "      20 (init);\n"
              "         resize called by ? [game:1]\n");
}

}  // namespace
