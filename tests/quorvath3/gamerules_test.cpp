// The game-rule queries and ship looks answered by the scripts, the palette
// file's empty environment, nqmisc.chatfilter, and a chat line that reaches
// the scripts' GameEvent and comes out of the filter masked.
#include "quorvath3/gamerules.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <filesystem>
#include <fstream>

#include "nq/display/gimage.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/wgafnet/chat.h"
#include "quorvath2/wgafnet/eventbuf.h"
#include "quorvath3/chatfilter.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clienttest.h"

namespace {

// Tests the Lua-backed game rules in the client engine's script state: group, team and friend
// queries, ship skins and palette colours, and the chat filter offered to scripts. Each test gets
// a fresh work directory with dat and lua/dat folders, a released chat filter and a newly started
// engine Lua state. Run executes code and fails the test on a script error, while Eval returns a
// value as text, or the error as text. Skins and palette are read once and kept until
// ForgetShipLooks, and the palette file runs apart from the scripts' globals. TearDown restores
// the global chat filter, its console variable and the colour mode.
class GameRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallHuffmanContextTables();
        // The filter is released here and in TearDown so each test loads the word lists from its
        // own dat folder.
        ChatFilter::Release();
        // dat holds the word lists, and lua/dat holds the palette file that the tests write.
        std::filesystem::create_directories(dir_.Root() / "dat");
        std::filesystem::create_directories(dir_.Root() / "lua/dat");
        engine_.InitLua();
        L = engine_.lua;
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override
    {
        ChatFilter::Release();
        // The chat_filter variable, the colour mode and the filter are global, so they go back to
        // filtering on and linear colour off.
        GetClientVariableStorage().chat_filter = 1;
        SetLinearColourMode(false);
    }

    void Run(const std::string& code) { ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1); }
    std::string Eval(const std::string& expression)
    {
        // tostring turns every result, nil included, into text; a failing chunk returns its error
        // as text instead of failing the test.
        std::string code = "return tostring(" + expression + ")";
        if (luaL_dostring(L, code.c_str()) != 0)
            return std::string("error: ") + lua_tostring(L, -1);
        std::string out = lua_tostring(L, -1);
        // Popping the result keeps the stack as it was, which the stack-depth checks rely on.
        lua_pop(L, 1);
        return out;
    }
    void WritePalette(const std::string& text) { dir_.Write("lua/dat/shippalette.lua", text); }
    std::vector<float> Colour(int index)
    {
        float rgba[4];
        GetShipPaletteColor(index, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    ScopedWorkDir dir_;
    ClientEngine engine_;
    lua_State* L = nullptr;
};

const std::vector<float> kWhite = {1, 1, 1, 1};

TEST_F(GameRulesTest, QueriesCallTheScriptsWithLowNodeBits)
{
    Run(R"(
      seen = {}
      function IsInMyGroup(n) seen[#seen + 1] = 'group ' .. n return n == 5 end
      function IsCharInMyGroup(c) seen[#seen + 1] = 'chargroup ' .. c return c == 70000 end
      function IsTeammate(a, b) seen[#seen + 1] = 'team ' .. a .. ' ' .. b return a == b end
      function IsCharTeammate(c, n) seen[#seen + 1] = 'charteam ' .. c .. ' ' .. n return 0 end
      function GetFriendlyStatus(n) seen[#seen + 1] = 'status ' .. n return 3, nil, 7 end
    )");
    // Each query must leave the stack where it found it.
    int top = lua_gettop(L);
    // Node arguments reach the scripts without their high bits: 0x30005 arrives as 5, and 0x10002
    // and 0x20002 both arrive as 2. Character numbers such as 70000 pass whole.
    EXPECT_TRUE(LuaIsInMyGroup(0x30005));
    EXPECT_FALSE(LuaIsInMyGroup(6));
    EXPECT_TRUE(LuaIsCharInMyGroup(70000));
    EXPECT_TRUE(LuaIsTeammate(0x10002, 0x20002));
    EXPECT_TRUE(LuaIsCharTeammate(9, 0x10004));  // 0 is true in Lua
    int a = -1, b = -1;
    // The first of the three results is returned; the nil fills the first output with 0, and 7
    // goes to the second.
    EXPECT_EQ(LuaGetFriendlyStatus(0x10009, &a, &b), 3);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(Eval("table.concat(seen, ', ')"),
              "group 5, group 6, chargroup 70000, team 2 2, charteam 9 4, status 9");
    // The game objects' call-outs ask the same scripts.
    EXPECT_EQ(GetClientCallouts().isTeammate(0x10003, 3), 1);
    // 0x20005 reaches IsInMyGroup as 5, which the script accepts, so the call-out returns 1.
    EXPECT_EQ(GetClientCallouts().isInMyGroup(0x20005), 1);
}

TEST_F(GameRulesTest, MissingFailingOrNilAnswersAreNeutral)
{
    // Four ways a rule can fail: undefined, set to numbers, raising an error, or returning
    // nothing. Each must answer false or 0.
    const char* const definitions[] = {
        "",  // missing
        "IsInMyGroup, IsTeammate, IsCharInMyGroup, IsCharTeammate, GetFriendlyStatus = 1, 2, 3, 4, 5",
        "local function fail() error('no') end "
        "IsInMyGroup, IsTeammate, IsCharInMyGroup, IsCharTeammate, GetFriendlyStatus = fail, fail, fail, fail, fail",
        "local function none() end "
        "IsInMyGroup, IsTeammate, IsCharInMyGroup, IsCharTeammate, GetFriendlyStatus = none, none, none, none, none",
    };
    for (const char* definition : definitions) {
        // Definitions pile up in the one state, so the empty first entry is the only pass where
        // the functions are undefined.
        Run(definition);
        int top = lua_gettop(L);
        int a = -1, b = -1;
        EXPECT_FALSE(LuaIsInMyGroup(1)) << definition;
        EXPECT_FALSE(LuaIsTeammate(1, 1)) << definition;
        EXPECT_FALSE(LuaIsCharInMyGroup(1)) << definition;
        EXPECT_FALSE(LuaIsCharTeammate(1, 1)) << definition;
        EXPECT_EQ(LuaGetFriendlyStatus(1, &a, &b), 0) << definition;
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 0);
        EXPECT_EQ(lua_gettop(L), top) << definition;
    }
}

TEST_F(GameRulesTest, SkinsAreReadOnceWithSlotZeroEmpty)
{
    // The table is read on the first GetShipSkin call and kept; slot 0 is never answered, whatever
    // the table holds.
    Run("ShipSkins = {'red', 'blue', [0] = 'never', [200] = 42, [255] = 'last'}");
    EXPECT_EQ(GetShipSkin(0), nullptr);
    EXPECT_STREQ(GetShipSkin(1), "red");
    EXPECT_STREQ(GetShipSkin(2), "blue");
    EXPECT_EQ(GetShipSkin(3), nullptr);
    EXPECT_EQ(GetShipSkin(200), nullptr);  // not a string
    EXPECT_STREQ(GetShipSkin(255), "last");
    // Only the low byte of the index counts: 256 falls on slot 0, and 257 on slot 1.
    EXPECT_EQ(GetShipSkin(256), nullptr);  // low byte 0
    EXPECT_STREQ(GetShipSkin(257), "red");
    // The table is not read again, so the new definition has no effect.
    Run("ShipSkins = {'green'}");
    EXPECT_STREQ(GetShipSkin(1), "red");
    EXPECT_STREQ(GetClientCallouts().getShipSkin(2), "blue");
}

TEST_F(GameRulesTest, PaletteIndicesWrapAroundItsSize)
{
    WritePalette("ShipPalette = {gvector(1, 0, 0), gvector(0, 1, 0), gvector(0, 0, 1)}");
    EXPECT_EQ(Colour(0), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(Colour(4), (std::vector<float>{0, 1, 0, 1}));
    // Indices are cut to a byte before wrapping: 258 gives 2, which is blue; 4 mod 3 is 1, which
    // is green.
    EXPECT_EQ(Colour(258), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(Colour(-1), (std::vector<float>{1, 0, 0, 1}));  // 255 mod 3
    // Read once: a changed file is not run again.
    WritePalette("ShipPalette = {gvector(0.5, 0.5, 0.5)}");
    EXPECT_EQ(Colour(1), (std::vector<float>{0, 1, 0, 1}));
}

TEST_F(GameRulesTest, PaletteColoursTurnLinearInLinearMode)
{
    SetLinearColourMode(true);
    WritePalette("ShipPalette = {gvector(0.5, 1, 0)}");
    float rgba[4];
    GetClientCallouts().getShipPaletteColor(0, rgba);
    // 0.5 goes through the sRGB decoding curve to about 0.214, while 0, 1 and the alpha stay as
    // they are.
    EXPECT_NEAR(rgba[0], 0.214f, 0.002f);
    EXPECT_FLOAT_EQ(rgba[1], 1);
    EXPECT_FLOAT_EQ(rgba[2], 0);
    EXPECT_FLOAT_EQ(rgba[3], 1);
}

// Each file is refused as a whole (the palette is white), and nothing it
// tried reached the game's state or the disk.
TEST_F(GameRulesTest, PaletteFileRunsWithNothingInReach)
{
    const char* const files[] = {
        "ShipPalette = {gvector(1, 0, 0)} os.exit(3)",
        "ShipPalette = {gvector(1, 0, 0)} io.open('escaped.txt', 'w'):write('x')",
        "ShipPalette = {gvector(1, 0, 0)} require('os')",
        "ShipPalette = {gvector(1, 0, 0)} _G.Escaped = true",
        "ShipPalette = {gvector(1, 0, 0)} setfenv(1, {})",
        "ShipPalette = {gvector(1, 0, 0)} loadstring('Escaped = true')()",
        "ShipPalette = {gvector(1, 0, 0)} print('hello')",
        "ShipPalette = {gvector(1, 0, 0), 'red'}",  // not a vector
        "ShipPalette = {gvector(1, 0, 0)",          // does not compile
        "ShipPalette = {}",
        "ShipPalette = 'red'",
        "Palette = {gvector(1, 0, 0)}",
    };
    for (const char* file : files) {
        // The cached palette is dropped so each file is read afresh.
        ForgetShipLooks();
        WritePalette(file);
        int top = lua_gettop(L);
        EXPECT_EQ(Colour(0), kWhite) << file;
        EXPECT_EQ(Colour(7), kWhite) << file;
        EXPECT_EQ(lua_gettop(L), top) << file;
        // Neither a global nor the palette table leaks from the file into the scripts' state.
        EXPECT_EQ(Eval("Escaped"), "nil") << file;
        EXPECT_EQ(Eval("ShipPalette"), "nil") << file;
        EXPECT_FALSE(dir_.Exists("escaped.txt")) << file;
    }
    ForgetShipLooks();
    dir_.Remove("lua/dat/shippalette.lua");
    EXPECT_EQ(Colour(3), kWhite);
}

TEST_F(GameRulesTest, PaletteKeepsTheFirst256Colours)
{
    WritePalette("ShipPalette = {} for i = 0, 299 do ShipPalette[i + 1] = gvector(i / 300, 0, 0) end");
    // 300 entries would answer 255 with entry 255 too; 256 kept answers
    // every index with its own entry, which the first and last show.
    EXPECT_FLOAT_EQ(Colour(0)[0], 0);
    EXPECT_FLOAT_EQ(Colour(255)[0], 255.0f / 300);
}

TEST_F(GameRulesTest, ChatFilterFunctionOfTheScripts)
{
    // Two pairs of lines, each a word followed by its partner line; darn and 12 are the words that
    // get masked.
    dir_.Write("dat/profanity.txt", "darn\n-\n12\n-\n");
    // Matching ignores case, and numbers are filtered as their text. Tables and nil give an empty
    // string. An embedded zero byte is kept in the result of length 6, with the word after it
    // masked. Exactly one value comes back.
    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        {"nqmisc.chatfilter('Darn it')", "**** it"},
        {"nqmisc.chatfilter(123)", "**3"},
        {"nqmisc.chatfilter({})", ""},
        {"nqmisc.chatfilter()", ""},
        {"#nqmisc.chatfilter('a\\0darn')", "6"},
        {"nqmisc.chatfilter('a\\0darn'):sub(3)", "****"},
        {"select('#', nqmisc.chatfilter('x'))", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.call), c.expected) << c.call;
    // Filtering a number variable leaves that variable a number.
    Run("local n = 12 filtered = nqmisc.chatfilter(n) kept = n");
    EXPECT_EQ(Eval("type(kept)"), "number");
    // With the chat_filter variable at 0, the function returns no value at all.
    GetClientVariableStorage().chat_filter = 0;
    EXPECT_EQ(Eval("select('#', nqmisc.chatfilter('darn'))"), "0");
}

// A chat line arriving as a game event reaches the scripts' GameEvent, which
// shows it through the filter, with the sample word lists.
TEST_F(GameRulesTest, ChatLineReachesTheScriptsThroughTheFilter)
{
    // The sample lists are copied into the work directory's dat folder, where the filter reads
    // them.
    const std::filesystem::path sample = std::filesystem::path(NQ_SOURCE_DIR) / "data/sample/dat";
    for (const char* list : {"profanity.txt", "nonprofanity.txt"})
        std::filesystem::copy_file(sample / list, dir_.Root() / "dat" / list);
    Run(R"(
      shown = {}
      function GameEvent(event, source, flag)
        if event:GetUInt8(2) == 2 then
          shown[#shown + 1] = source .. ': ' .. nqmisc.chatfilter(event:GetString(1))
        end
      end
    )");
    for (const char* line : {"Darn, the assassin made an ASSault!", "heck"}) {
        EventBuf event;
        event.PutUInt8(kChatEventCode, 2);
        event.PutString(line, 1);
        event.EndWrite();
        // Each line goes out as a chat event from source 7, which the script puts before the
        // filtered text.
        engine_.GameEvent(&event, 7, 0);
    }
    EXPECT_EQ(Eval("table.concat(shown, ' | ')"), "7: ****, the ass***in made an ASSault! | 7: ****");
}

// The sample's word lists keep the format the filter reads: whole pairs of
// lines, each word trimmed and in lower case (the filter matches words as
// written against lower-cased text). The sample palette gives 8 colours.
TEST_F(GameRulesTest, SampleDataKeepsTheFormats)
{
    const std::filesystem::path sample = std::filesystem::path(NQ_SOURCE_DIR) / "data/sample";
    for (const char* list : {"dat/profanity.txt", "dat/nonprofanity.txt"}) {
        std::ifstream in(sample / list);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        ASSERT_FALSE(lines.empty()) << list;
        // Lines come in pairs, and the first line of every pair must be a non-empty lower-case
        // word.
        EXPECT_EQ(lines.size() % 2, 0u) << list;
        for (size_t i = 0; i < lines.size(); i += 2) {
            const std::string& word = lines[i];
            EXPECT_FALSE(word.empty()) << list << ":" << i + 1;
            EXPECT_EQ(word.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos)
                << list << ":" << i + 1 << " " << word;
        }
    }
    std::filesystem::copy_file(sample / "lua/dat/shippalette.lua", dir_.Root() / "lua/dat/shippalette.lua");
    // Index 1 must be a real colour; with 8 colours, index 9 wraps to 1 and index 8 wraps to 0.
    std::vector<float> red = Colour(1);
    EXPECT_NE(red, kWhite);
    EXPECT_EQ(Colour(9), red);
    EXPECT_EQ(Colour(8), Colour(0));
}

}  // namespace
