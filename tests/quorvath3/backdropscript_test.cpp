// Backdrop script entries: defaults, keys sharing a field, the colour clamp,
// the atmosphere factor, clamped counts, entries of the wrong type skipped
// with a log line, the script run with its "arg", the sample scripts, and
// the background picture covering the screen.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "nq/kernel/raylib.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luamath3d.h"
#include "quorvath3/backdropscript.h"
#include "quorvath3/clientbackdrop.h"
#include "testlog.h"

namespace {

// Each test gets a fresh Lua host state with the 3D math modules open, and the game log points at
// the fixture's RecordingLog so tests can count log lines.
class BackdropScriptTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetGameLog(&log);
        L = NewLuaHostState();
        ASSERT_NE(L, nullptr);
        OpenLuaMath3dModules(L);
        // An empty stack lets Read check that exactly the pushed table remains at index 1 after
        // reading.
        lua_settop(L, 0);
    }
    // The game log is reset here because the RecordingLog member is destroyed with the fixture.
    void TearDown() override
    {
        lua_close(L);
        SetGameLog(nullptr);
    }
    // Runs a chunk that returns one value and leaves it on the stack.
    void Push(const std::string& chunk)
    {
        // An ASSERT failure here returns only from Push, not from the calling test; the test then
        // goes on with whatever the stack holds.
        ASSERT_EQ(luaL_loadstring(L, chunk.c_str()), 0) << chunk;
        // On failure lua_pcall leaves the error message on top of the stack, which is what the
        // streamed text prints.
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    }
    // Pushes the table, reads it as one entry and checks the reader's result against ok: ok is
    // false for tables that must be rejected. Whatever the result, the reader must leave only the
    // table on the stack; the stack is then emptied for the next call.
    BackdropEntry Read(const std::string& table, bool ok = true)
    {
        Push("return " + table);
        BackdropEntry e;
        EXPECT_EQ(ReadBackdropEntry(L, -1, &e), ok) << table;
        EXPECT_EQ(lua_gettop(L), 1);
        lua_settop(L, 0);
        return e;
    }

    RecordingLog log;
    lua_State* L = nullptr;
};

TEST_F(BackdropScriptTest, DefaultsOfAnEmptyEntry)
{
    BackdropEntry e = Read("{}");
    EXPECT_FALSE(e.type.has_value());
    EXPECT_EQ(e.color.x, 1.0f);
    EXPECT_EQ(e.distance.y, 120.0f);
    // All four components default to zero, so an entry without orientation does not carry the
    // identity rotation.
    EXPECT_EQ(e.orientation.w, 0.0f);  // all zero, not the identity
    EXPECT_EQ(e.numlatitude, 20);
    EXPECT_EQ(e.numlongitude, 32);
    EXPECT_EQ(e.numdebris, 180);
    EXPECT_EQ(e.numstars, 9000);
    EXPECT_EQ(e.atmosphere, 1.0f);
    EXPECT_FALSE(e.hasSize);
}

TEST_F(BackdropScriptTest, KeysAreReadAsTheirKinds)
{
    BackdropEntry e = Read("{type = 'Ring', Blend = 'Add', color = gvector(2, 0.5, -1), atmosphere = 10,"
                           " size = 1000, priority = 2.9, numdebris = 12.7, invert = 1, doubleUV = false,"
                           " orientation = quaternion(1, 0, 0, 0), name = 42}");
    EXPECT_EQ(*e.type, "Ring");
    EXPECT_EQ(*e.blend, "Add");
    EXPECT_EQ(*e.name, "42");
    // The colour is clamped above at 1 but not below, so -1 survives unchanged.
    EXPECT_EQ(e.color.x, 1.0f);  // clamped above only
    EXPECT_EQ(e.color.y, 0.5f);
    EXPECT_EQ(e.color.z, -1.0f);
    EXPECT_FLOAT_EQ(e.atmosphere, 1.1f);
    EXPECT_TRUE(e.hasSize);
    EXPECT_FLOAT_EQ(e.priority, 2.9f);
    // A fractional count is truncated, not rounded: 12.7 becomes 12.
    EXPECT_EQ(e.numdebris, 12);
    EXPECT_TRUE(e.invert);
    EXPECT_FALSE(e.doubleUV);
    EXPECT_EQ(e.orientation.w, 1.0f);
}

// Two keys feed each fog field. When both are given, the later key wins: fogstart 2 beats radius1
// 1, and fogend 4 beats radius2 3. The fog colour takes fogcolor over atmospherecolor. With only
// the first key, its value is used.
TEST_F(BackdropScriptTest, LaterKeysOfASharedFieldWin)
{
    struct Case {
        const char* table;
        float start, end, red;
    };
    const Case cases[] = {
        {"{radius1 = 1, fogstart = 2, radius2 = 3, fogend = 4}", 2, 4, 0},
        {"{radius1 = 1, radius2 = 3}", 1, 3, 0},
        {"{atmospherecolor = gvector(0.1, 0, 0), fogcolor = gvector(0.7, 0, 0)}", 0, 0, 0.7f},
        {"{atmospherecolor = gvector(0.1, 0, 0)}", 0, 0, 0.1f},
    };
    for (const Case& c : cases) {
        BackdropEntry e = Read(c.table);
        EXPECT_EQ(e.fogStart, c.start) << c.table;
        EXPECT_EQ(e.fogEnd, c.end) << c.table;
        EXPECT_FLOAT_EQ(e.fogColor.x, c.red) << c.table;
    }
}

TEST_F(BackdropScriptTest, CountsStayWithinTheirBounds)
{
    struct Case {
        const char* value;
        int32_t count;
    };
    // Out-of-range or unusable values fall to a bound: -5 clamps to 0, 1e12 clamps to
    // kBackdropMaxCount, and NaN (0/0) and a string both read as 0.
    const Case cases[] = {{"-5", 0}, {"1e12", kBackdropMaxCount}, {"0/0", 0}, {"'x'", 0}, {"300", 300}};
    for (const Case& c : cases)
        EXPECT_EQ(Read(std::string("{numstars = ") + c.value + "}").numstars, c.count) << c.value;
}

TEST_F(BackdropScriptTest, WrongKindsSkipTheEntryWithALogLine)
{
    const char* wrong[] = {
        "{type = 'Light', position = 5}",
        "{type = 'Sphere', orientation = gvector(1, 2, 3)}",
        "{type = 'Sphere', color = quaternion(1, 0, 0, 0)}",
        "{type = {}}",
    };
    for (const char* table : wrong) {
        log.lines.clear();
        Read(table, false);
        // Each rejected table must produce exactly one "wrong kind" line, so the log is cleared
        // before every case.
        EXPECT_EQ(log.Count("wrong kind"), 1) << table;
    }
    // Reading a list drops both the non-table 7 and the entry with a string position, so only Fog
    // and Debris remain, with Debris at index 1.
    Push("return {{type = 'Fog'}, 7, {type = 'Light', position = 'up'}, {type = 'Debris'}}");
    std::vector<BackdropEntry> entries;
    ReadBackdropEntries(L, -1, &entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(*entries[1].type, "Debris");
}

TEST_F(BackdropScriptTest, TheScriptSeesItsIdAsArg)
{
    const std::string text = "return {{type = 'Fog', fogend = arg}}";
    rlAddMemoryFile("lua/backdroptest.lua", text.data(), text.size());
    // The flag stays on for both runs. At the end it is reset and both memory files are removed,
    // so later tests see none of them.
    gLuaArchiveLoading = 1;
    std::vector<BackdropEntry> entries;
    EXPECT_TRUE(RunBackdropScript(L, "lua/backdroptest.lua", 77, &entries));
    ASSERT_EQ(entries.size(), 1u);
    // The id 77 passed to RunBackdropScript reaches the script as arg, which it stores as fogend.
    EXPECT_EQ(entries[0].fogEnd, 77.0f);
    EXPECT_EQ(lua_gettop(L), 0);
    const std::string notAList = "return 'sky'";
    rlAddMemoryFile("lua/backdroptest2.lua", notAList.data(), notAList.size());
    // A script that returns a string instead of a list fails. As in the successful run, it must
    // still leave the stack empty.
    EXPECT_FALSE(RunBackdropScript(L, "lua/backdroptest2.lua", 1, &entries));
    EXPECT_EQ(lua_gettop(L), 0);
    rlRemoveMemoryFile("lua/backdroptest.lua");
    rlRemoveMemoryFile("lua/backdroptest2.lua");
    gLuaArchiveLoading = 0;
}

// Reads a whole sample script from the source tree into a string.
std::string ReadSample(const char* name)
{
    std::ifstream in(std::filesystem::path(NQ_SOURCE_DIR) / "data/sample/lua" / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(BackdropScriptTest, TheSampleSectorUsesEveryEntryType)
{
    const std::set<std::string> all = {"Effect",       "LightEffect", "Sphere", "Nebula",     "Ring",
                                       "AmbientLight", "Light",       "Skybox", "Starfield",  "Mesh",
                                       "Debris",       "Fog",         "FogDebris", "StormFog", "StormAmbient",
                                       "StormBackground", "StormDebris"};
    // Guards against a duplicated name silently shrinking the set below the 17 types.
    ASSERT_EQ(all.size(), 17u);
    for (const char* file : {"backgrounds.lua", "nonsectorbackgrounds.lua"}) {
        for (int id : {1, 2}) {
            // The sample scripts read the global arg, so it is set before each chunk runs, once
            // for id 1 and once for id 2.
            lua_pushnumber(L, id);
            lua_setglobal(L, "arg");
            Push(ReadSample(file));
            std::vector<BackdropEntry> entries;
            log.lines.clear();
            ReadBackdropEntries(L, -1, &entries);
            lua_settop(L, 0);
            // No log line means no entry of the sample was rejected.
            EXPECT_EQ(log.lines.size(), 0u) << file;
            std::set<std::string> types;
            for (const BackdropEntry& e : entries)
                types.insert(e.type ? *e.type : "");
            EXPECT_TRUE(types.count("Light")) << file << " " << id;
            // Only backgrounds.lua with id 1 must use every type; the other runs need only a
            // Light.
            if (std::string(file) == "backgrounds.lua" && id == 1) {
                EXPECT_EQ(types, all);
            }
        }
    }
}

TEST(BackgroundPicture, CoversTheScreenKeepingItsAspect)
{
    struct Case {
        float aspect;
        PictureRect r;
    };
    // A 1920 x 1080 screen (aspect 16:9).
    const Case cases[] = {
        {16.0f / 9.0f, {0, 0, 1920, 1080}},
        {1.0f, {0, -420, 1920, 1920}},          // narrower: full width, cut top and bottom
        {2.0f, {-120, 0, 2160, 1080}},          // wider: full height, cut left and right
        {0.0f, {0, 0, 1920, 1080}},             // no picture size: the screen
    };
    for (const Case& c : cases) {
        // Worked cases. Aspect 1 keeps the width 1920, so the height is 1920 and y is (1080 -
        // 1920) / 2 = -420. Aspect 2 keeps the height 1080, so the width is 2160 and x is (1920 -
        // 2160) / 2 = -120.
        PictureRect r = CoverScreen(c.aspect, 1920, 1080);
        EXPECT_FLOAT_EQ(r.x, c.r.x) << c.aspect;
        EXPECT_FLOAT_EQ(r.y, c.r.y) << c.aspect;
        EXPECT_FLOAT_EQ(r.width, c.r.width) << c.aspect;
        EXPECT_FLOAT_EQ(r.height, c.r.height) << c.aspect;
    }
}

} // namespace
