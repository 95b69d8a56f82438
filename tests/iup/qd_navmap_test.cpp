// The star map and its map files (the sandbox, the reader, layout, keys,
// routes and highlight) and the navigation map element (attributes,
// callbacks, size).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iup/qd_mapctrl.h"
#include "iup/qdwidgets.h"
#include "iuptest.h"
#include "testlog.h"
#include "nq/fx/fxinfo.h"
#include "nq/input/inputcode.h"
#include "nq/kernel/raylib.h"
#include "nq/nqiface/nq2dline.h"
#include "nq/nqiface/nqbutton.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

int Read(const std::string& text, MapDescription* d)
{
    // Every test reads under the same chunk name, so reader errors and log lines name "test.lua".
    return ReadMapDescription(text.data(), text.size(), "test.lua", d);
}

// A map file's text from its item lines and the rest of the table.
std::string MapText(const std::string& items, const std::string& rest = "")
{
    // Builds "return { {items}, rest }, 0". With no rest, the table holds only the item list, and
    // the reader gets a table followed by a second value.
    return "return { {" + items + "}" + (rest.empty() ? "" : ", " + rest) + " }, 0\n";
}

// ---- Map files ---------------------------------------------------------------------

TEST(MapFile, ReadsItemsWithDefaultsScaledAndCut)
{
    // Positions and label offsets are scaled by 20, so gvector(1, 2, 3) becomes 20, 40, 60. The
    // label is cut to its first 15 characters. The id 7.9 and the faction -2.5 are truncated
    // toward zero, to 7 and -2. The empty second item shows the defaults: desc "(no desc)", no
    // icon, an empty label and an opaque colour.
    MapDescription d;
    ASSERT_EQ(Read(MapText("{position = gvector(1, 2, 3), label = 'a very long system name', id = 7.9, faction = -2.5,"
                           " icon = 'images/star.png', label_offset = gvector(0, 1, 0)}, {}"),
                   &d),
              1);
    ASSERT_EQ(d.items.size(), 2u);
    const MapItemDesc& a = d.items[0];
    EXPECT_FLOAT_EQ(a.position[0], 20);
    EXPECT_FLOAT_EQ(a.position[1], 40);
    EXPECT_FLOAT_EQ(a.position[2], 60);
    EXPECT_FLOAT_EQ(a.labeloffset[1], 20);
    EXPECT_EQ(a.label, "a very long sys");
    EXPECT_EQ(a.id, 7);
    EXPECT_EQ(a.faction, -2);
    EXPECT_EQ(a.icon.value_or(""), "images/star.png");
    const MapItemDesc& b = d.items[1];
    EXPECT_EQ(b.desc, "(no desc)");
    EXPECT_FALSE(b.icon.has_value());
    EXPECT_EQ(b.label, "");
    EXPECT_FLOAT_EQ(b.color[3], 1);
    // With no font size in the file, the description keeps its default pair.
    EXPECT_FLOAT_EQ(d.fontsize[0], 0.025f);
    EXPECT_FLOAT_EQ(d.fontsize[1], 1.0f / 15);
}

TEST(MapFile, ConnectionsAreZeroBasedAndDropTheUnpairedNumber)
{
    MapDescription d;
    // The numbers are one-based item indices read in pairs. {1, 2, 3, 1, 2} gives (1, 2) and (3,
    // 1), stored as 0, 1, 2, 0, and the lone trailing 2 is dropped.
    ASSERT_EQ(Read(MapText("{}, {}, {}", "{1, 2, 3, 1, 2}"), &d), 1);
    EXPECT_EQ(d.connections, (std::vector<int>{0, 1, 2, 0}));
}

// Scripts that must not reach the client or hang it, and descriptions
// that are not there: each gives an empty description.
TEST(MapFile, SandboxRefusesWhatAMapMustNotDo)
{
    // A result of -1 marks a script that failed to load or run, or that a limit stopped. A result
    // of 0 marks a script that ran but returned no usable item table. The pcall case shows that a
    // script cannot catch the limit and carry on.
    const struct {
        const char* name;
        std::string text;
        int result;
    } kCases[] = {
        {"endless loop", "while true do end", -1},
        {"endless recursion", "local function f() return f() + 1 end return f()", -1},
        {"memory bomb", "local t = {} for i = 1, 1e9 do t[i] = {i, i, i} end", -1},
        {"string bomb", "local s = 'x' for i = 1, 40 do s = s .. s end", -1},
        {"os", "os.execute('true')", -1},
        {"io", "io.open('/etc/passwd')", -1},
        {"require", "require('os')", -1},
        {"dofile", "dofile('/etc/passwd')", -1},
        {"loadstring", "loadstring('return 1')()", -1},
        {"getfenv", "getfenv(0).x = 1", -1},
        {"setmetatable", "setmetatable({}, {})", -1},
        {"pcall swallowing the limit", "pcall(function() while true do end end)", -1},
        {"string methods", "local s = ('x'):rep(10)", -1},
        {"syntax error", "return {", -1},
        {"compiled chunk", "\033Lua", -1},
        {"one result only", "return {{}}", 0},
        {"no table", "return 1, 2", 0},
        {"no item table", "return {5}, 0", 0},
        {"nothing", "", 0},
    };
    for (const auto& c : kCases) {
        MapDescription d;
        // Filling the description first shows that every refusal also empties what it held before.
        d.items.resize(3);
        EXPECT_EQ(Read(c.text, &d), c.result) << c.name;
        EXPECT_TRUE(d.items.empty()) << c.name;
    }
}

TEST(MapFile, MathAndTheVectorConstructorAreThere)
{
    MapDescription d;
    // The loop runs before math.floor is removed, so all items are built. The third gets floor(3 *
    // 1.5) = 4, scaled by 20 to 80.
    ASSERT_EQ(Read("local items = {} for i = 1, 3 do items[i] = {position = gvector(math.floor(i * 1.5), 0, 0)} end"
                   " math.floor = nil return {items}, 0",
                   &d),
              1);
    ASSERT_EQ(d.items.size(), 3u);
    EXPECT_FLOAT_EQ(d.items[2].position[0], 80);
}

TEST(MapFile, HugeItemListsAreCut)
{
    MapDescription d;
    // All 5000 empty items are read, but only kMapMaxItems of them are kept.
    ASSERT_EQ(Read("local t = {} for i = 1, 5000 do t[i] = {} end return {t}, 0", &d), 1);
    EXPECT_EQ(d.items.size(), kMapMaxItems);
}

TEST(MapFile, NamesOutsideTheDataAreRefused)
{
    const std::string text = MapText("{}");
    // The map under maps/ is served from memory and reads fine, so the refusals below come from
    // the names and not from the text.
    rlAddMemoryFile("maps/ok.lua", text.data(), text.size());
    MapDescription d;
    EXPECT_EQ(ReadMapFile("maps/ok.lua", &d), 1);
    // A good map file outside the data directory: refused by either name.
    std::filesystem::path outside = std::filesystem::temp_directory_path() / "navmap_outside.lua";
    {
        std::ofstream out(outside);
        out << text;
    }
    const std::string absolute = outside.string();
    const std::string relative = std::filesystem::relative(outside).string();
    // The relative name must climb with ".." or it would not test leaving the data directory.
    // "maps/../maps/ok.lua" is refused even though it resolves to the readable file. An empty
    // name, a missing file and a null name all fail as well.
    ASSERT_NE(relative.find(".."), std::string::npos);
    for (const std::string& name : {absolute, relative, std::string("maps/../maps/ok.lua"), std::string(""),
                                    std::string("maps/missing.lua")})
        EXPECT_EQ(ReadMapFile(name.c_str(), &d), -1) << name;
    EXPECT_EQ(ReadMapFile(nullptr, &d), -1);
    std::filesystem::remove(outside);
    rlRemoveMemoryFile("maps/ok.lua");
}

TEST(MapFile, TheSampleSectorMapReads)
{
    std::filesystem::path previous = std::filesystem::current_path();
    // The sample map is read relative to the source tree's data/sample directory. The working
    // directory is restored before any assertion can end the test early.
    std::filesystem::current_path(std::filesystem::path(NQ_SOURCE_DIR) / "data/sample");
    MapDescription d;
    int result = ReadMapFile("maps/sample_sector.lua", &d);
    std::filesystem::current_path(previous);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(d.items.size(), 4u);
    EXPECT_EQ(d.items[0].id, 7 * 16 + 7);
    EXPECT_FLOAT_EQ(d.items[0].position[0], 7 * 20);
    EXPECT_EQ(d.items[0].label, "Sample");
    // The sample's connections run from item 0 to items 1, 2 and 3.
    EXPECT_EQ(d.connections, (std::vector<int>{0, 1, 0, 2, 0, 3}));
}

TEST(MapFile, BlendWordsAndBackgroundNames)
{
    const struct {
        const char* word;
        uint32_t flags;
    } kBlends[] = {{"one", 3},       {"srcalpha", 33},  {"premultiplied", 8193},
                   {"oneone", 1025}, {"destcolor", 65}, {"add", 0}};
    // Each blend word maps to its own flag set, and a word the reader does not know, such as
    // "add", maps to 0.
    for (const auto& b : kBlends)
        EXPECT_EQ(MapBlendFlags(b.word), b.flags) << b.word;

    // The global effect info is saved here and restored at the end. Without it, a bare background
    // name gets ".dds". With a map_bg_info object, that object's fileExtension parameter is used
    // instead. A name that already has an extension is left as it is.
    FXInfo* saved = GetFXInfo();
    SetFXInfo(nullptr);
    EXPECT_EQ(MapBackgroundName("nebula"), "nebula.dds");
    FXInfo info;
    auto object = std::make_unique<FXInfoObject>(0, "map_bg_info");
    object->SetParam("fileExtension", "png");
    info.objects["map_bg_info"] = std::move(object);
    SetFXInfo(&info);
    EXPECT_EQ(MapBackgroundName("nebula"), "nebula.png");
    EXPECT_EQ(MapBackgroundName("space.jpg"), "space.jpg");
    SetFXInfo(saved);
}

// ---- The control ---------------------------------------------------------------------

// Records the owner commands of a control.
struct Recorder : CmdTarget {
    // Only commands are recorded. Every input handler returns 0, so no input counts as handled
    // here.
    void OnCommand(uint64_t id, int code, CmdArg a, CmdArg) override { got.push_back({id, code, a.Int()}); }
    int OnChar(int, int) override { return 0; }
    int OnKey(int, int, uint32_t) override { return 0; }
    int OnMouseMove(uint32_t, float, float) override { return 0; }
    int OnMouseButton(uint32_t, uint32_t, float, float) override { return 0; }
    void OnFocusLost() override {}
    struct Command {
        uint64_t id;
        int code;
        int64_t arg;
    };
    std::vector<Command> got;
};

class MapControlTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The control is destroyed first. Then any focus left on the global target is dropped, so
        // the next test starts with none.
        map.reset();
        if (CmdTarget::focus)
            CmdTarget::focus->KillFocus();
    }
    // A control sized 400 x 400 with the map of the text.
    NQMapControl* Load(int kind, const std::string& text, unsigned base = 0)
    {
        // Each call replaces the previous control. The tests use kind 1 as a universe map and kind
        // 2 as a sector map. With base 1, sector item keys become 256 plus the item id.
        map = std::make_unique<NQMapControl>(&owner, nullptr);
        map->SetSize(400, 400);
        MapDescription d;
        EXPECT_EQ(Read(text, &d), 1);
        EXPECT_EQ(map->LoadDescription(kind, d, base), 1);
        return map.get();
    }
    Recorder owner;
    std::unique_ptr<NQMapControl> map;
};

TEST_F(MapControlTest, OneItemKeepsTheOriginInsideAndIsCentred)
{
    NQMapControl* m = Load(1, MapText("{position = gvector(1, 1, 0)}"));
    // Bounds 0 .. 30 before centring, so -15 .. 15 after; the item at 5, 5.
    EXPECT_FLOAT_EQ(m->m_min[0], -15);
    EXPECT_FLOAT_EQ(m->m_max[0], 15);
    EXPECT_FLOAT_EQ(m->m_min[1], -15);
    // gvector(1, 1, 0) is scaled to 20, 20 and shifted by the same 15 as the bounds, which gives
    // 5, 5.
    EXPECT_FLOAT_EQ(m->m_items[0].position[0], 5);
    EXPECT_FLOAT_EQ(m->m_items[0].position[1], 5);
}

TEST_F(MapControlTest, ConnectionsNamingNoItemAreSkipped)
{
    // After the one-based shift, {1, 2, 2, 9, 0, 1} gives the pairs (0, 1), (1, 8) and (-1, 0).
    // Only the first names two existing items, so it is the only one kept.
    NQMapControl* m = Load(1, MapText("{}, {position = gvector(5, 0, 0)}", "{1, 2, 2, 9, 0, 1}"));
    EXPECT_EQ(m->m_connections, (std::vector<int>{0, 1}));
    EXPECT_EQ(m->m_lines.size(), 2u);
}

TEST_F(MapControlTest, ZoomStaysWithinItsRangeWhateverTheWheelDoes)
{
    NQMapControl* m = Load(1, MapText("{}, {position = gvector(10, 10, 0)}"));
    // Each wheel notch (0x80 one way, 0x40 the other) steps the zoom. After 100 notches in either
    // direction the zoom sits at its clamp, 4 or 0.5.
    for (int i = 0; i < 100; ++i)
        m->OnMouseButton(MB_DOWN | 0x80, 0, 10, 10);
    EXPECT_FLOAT_EQ(m->m_zoom, 4);
    for (int i = 0; i < 100; ++i)
        m->OnMouseButton(MB_DOWN | 0x40, 0, 10, 10);
    EXPECT_FLOAT_EQ(m->m_zoom, 0.5f);
    // Locked: the wheel goes to the dialog and the zoom stays.
    m->m_dragmode = 10;
    m->OnMouseButton(MB_DOWN | 0x80, 0, 10, 10);
    EXPECT_FLOAT_EQ(m->m_zoom, 0.5f);
}

TEST_F(MapControlTest, PanningTakesTheCaptureAndEndsOnRelease)
{
    NQMapControl* m = Load(1, MapText("{}, {position = gvector(200, 200, 0)}"));
    // A right-button press starts a pan (drag mode 1) and takes the global mouse capture. The
    // release, sent without MB_DOWN, ends the pan and frees the capture.
    m->OnMouseButton(MB_DOWN | MB_RIGHT, 0, 100, 100);
    EXPECT_EQ(m->m_dragmode, 1);
    EXPECT_EQ(CmdTarget::capture, m);
    m->OnMouseButton(MB_RIGHT, 0, 100, 100);
    EXPECT_EQ(m->m_dragmode, 0);
    EXPECT_EQ(CmdTarget::capture, nullptr);
}

// A sector map with items at grid keys 3 (top row), 240 + 3 (bottom row)
// and 5; base 0.
std::string SectorMap()
{
    // Rows hold 16 keys, so 243 = 15 * 16 + 3 sits in column 3 of row 15, and 5 shares the top row
    // with 3.
    return MapText("{id = 3, position = gvector(0, 0, 0), desc = 'top'},"
                   "{id = 243, position = gvector(0, 15, 0), desc = 'bottom'},"
                   "{id = 5, position = gvector(2, 0, 0)}");
}

TEST_F(MapControlTest, SectorArrowsWrapAcrossTheGrid)
{
    NQMapControl* m = Load(2, SectorMap());
    const struct {
        int from;
        int key;
        int to;
    } kCases[] = {
        {3, InputCode::UpArrow, 243},     // top row up: wraps to the bottom row
        {243, InputCode::DownArrow, 3},   // and back
        {3, InputCode::RightArrow, 5},
        {5, InputCode::LeftArrow, 3},
        {3, InputCode::LeftArrow, 5},     // nothing left of 3 above key 0: from the next row's column back
        {5, InputCode::DownArrow, 5},     // nothing in column 5 below: stays
        {243, InputCode::DPadUp, 3},
    };
    for (const auto& c : kCases) {
        // Each case sets the focused key directly and presses one key. Where no item is found
        // along the way, the focus stays where it was.
        m->m_focused = c.from;
        owner.got.clear();
        m->OnKey(c.key, 1, 0);
        EXPECT_EQ(m->m_focused, c.to) << c.from << " key " << c.key;
    }
    // A move also sends one MAPCMD_FOCUS command to the owner with the new key, and puts keyboard
    // focus on that item's button.
    m->m_focused = 243;
    owner.got.clear();
    m->OnKey(InputCode::UpArrow, 1, 0);
    ASSERT_EQ(owner.got.size(), 1u);
    EXPECT_EQ(owner.got[0].code, MAPCMD_FOCUS);
    EXPECT_EQ(owner.got[0].arg, 3);
    EXPECT_EQ(CmdTarget::focus, m->ItemOfKey(3)->button);
}

TEST_F(MapControlTest, UniverseArrowsStepTheKeyRoundThirty)
{
    // On a universe map the arrows step the key by one, modulo 30. From 0, left gives 29; right
    // from 29 gives 0; down then gives 1.
    NQMapControl* m = Load(1, MapText("{}, {}"));
    m->m_focused = 0;
    m->OnKey(InputCode::LeftArrow, 1, 0);
    EXPECT_EQ(m->m_focused, 29);
    m->OnKey(InputCode::DPadRight, 1, 0);
    EXPECT_EQ(m->m_focused, 0);
    m->OnKey(InputCode::DownArrow, 1, 0);
    EXPECT_EQ(m->m_focused, 1);
    EXPECT_EQ(CmdTarget::focus, m->ItemOfKey(1)->button);
}

TEST_F(MapControlTest, ButtonCommandsReachTheOwnerWithTheItemKey)
{
    NQMapControl* m = Load(2, SectorMap(), 1);
    // With base 1, item 5 has key 256 + 5. Its button's long press reaches the owner under that
    // key with the argument 77, and it makes the item both clicked and focused.
    NQButton* b = m->ItemOfKey(256 + 5)->button;
    m->OnCommand(b->id, CMD_LONG_PRESS, 77);
    ASSERT_EQ(owner.got.size(), 1u);
    EXPECT_EQ(owner.got[0].id, 256u + 5);
    EXPECT_EQ(owner.got[0].code, MAPCMD_LONGPRESS);
    EXPECT_EQ(owner.got[0].arg, 77);
    EXPECT_EQ(m->m_clicked, 256 + 5);
    EXPECT_EQ(m->m_focused, 256 + 5);
    owner.got.clear();
    // Entering a button first moves the focus to it, so two events give three commands. Leaving a
    // button reports its key, while leaving the control itself reports -1.
    m->OnCommand(b->id, CMD_MOUSE_ENTER);
    m->OnCommand(b->id, CMD_MOUSE_LEAVE);
    ASSERT_EQ(owner.got.size(), 3u);
    EXPECT_EQ(owner.got[0].code, MAPCMD_FOCUS);
    EXPECT_EQ(owner.got[1].code, MAPCMD_ENTER);
    EXPECT_EQ(owner.got[2].code, MAPCMD_LEAVE);
    EXPECT_EQ(owner.got[2].arg, 256 + 5);
    m->OnMouseLeave();
    EXPECT_EQ(owner.got.back().arg, -1);
}

TEST_F(MapControlTest, SectorHighlightMarksCurrentAndClicked)
{
    NQMapControl* m = Load(2, SectorMap());
    // The current item gets a green channel of 1 and a frame alpha of 0.6. The clicked item gets a
    // red frame and a hover frame alpha of 0.8.
    m->SetCurrentKey(3);
    NQMapItem* current = m->ItemOfKey(3);
    EXPECT_FLOAT_EQ(current->color[1], 1);
    EXPECT_FLOAT_EQ(current->button->m_framecolor[3], 0.6f);
    m->SelectKey(5);
    NQMapItem* clicked = m->ItemOfKey(5);
    EXPECT_FLOAT_EQ(clicked->button->m_framecolor[0], 1);
    EXPECT_FLOAT_EQ(clicked->button->m_hoverframecolor[3], 0.8f);
    m->SelectKey(243);
    // The old clicked item gets its own colours back.
    EXPECT_FLOAT_EQ(clicked->button->m_framecolor[3], clicked->dimmed[3]);
    // Its hover frame alpha also drops back to 0.4.
    EXPECT_FLOAT_EQ(clicked->button->m_hoverframecolor[3], 0.4f);
}

TEST_F(MapControlTest, UniverseRouteFollowsConnectionsAndStopsAtAGap)
{
    // Systems 0, 1, 2; 1-0 stored backwards, no line to 2.
    NQMapControl* m = Load(1, MapText("{}, {position = gvector(10, 0, 0)}, {position = gvector(0, 10, 0)}",
                                      "{2, 1}"));
    auto* line = static_cast<NQ2DLine*>(m->m_lines[0]->widget);
    // Consecutive route entries form pairs, (1, 257) and (257, 513). Only the first pair has a
    // line, which the file's {2, 1} stored as (1, 0). The line width of 200 is the distance of 10
    // between items 0 and 1, scaled by 20.
    const int route[] = {1, 257, 257, 513};   // system 0 -> 1 -> 2
    m->SetRoute(route, 4);
    // The line on the route gets a half width of 1.5 instead of 1 until ClearRoute.
    EXPECT_FLOAT_EQ(line->m_halfwidth, 1.5f);
    // The pair was swapped so that the gradient follows the route.
    EXPECT_EQ(m->m_connections, (std::vector<int>{0, 1}));
    EXPECT_FLOAT_EQ(m->m_lines[0]->width, 200);
    m->ClearRoute();
    EXPECT_FLOAT_EQ(line->m_halfwidth, 1);
}

TEST_F(MapControlTest, SectorRouteAddsLinesAndBlipsInItsSystemOnly)
{
    NQMapControl* m = Load(2, SectorMap(), 1);
    size_t before = m->m_placed.size();
    // With base 1, the pairs (256 + 3, 256 + 5) and (256 + 5, 256 + 243) lie in this map's system.
    // The pair (3, 5) lies in system 0 and adds nothing.
    const int route[] = {256 + 3, 256 + 5, 256 + 5, 256 + 243, 3, 5};
    m->SetRoute(route, 6);
    // Two lines, three blips; the pair of system 0 is not this map's.
    EXPECT_EQ(m->m_route.size(), 5u);
    EXPECT_EQ(m->m_placed.size(), before + 5);
    // An empty route removes all five route widgets and leaves the rest of the placed widgets.
    m->SetRoute(nullptr, 0);
    EXPECT_TRUE(m->m_route.empty());
    EXPECT_EQ(m->m_placed.size(), before);
}

TEST_F(MapControlTest, AFailedLoadLeavesAnEmptyMap)
{
    NQMapControl* m = Load(2, SectorMap());
    // A failed load does not keep the previous map: the items, the placed widgets and the clicked
    // key are all cleared.
    EXPECT_EQ(m->LoadMap(2, "maps/none.lua", 0), -1);
    EXPECT_TRUE(m->m_items.empty());
    EXPECT_TRUE(m->m_placed.empty());
    EXPECT_EQ(m->m_clicked, -1);
}

// A script may hand a map name of any length: the control's own lines show
// the start of it and its length, so a failed load logs the name once in
// full (the "Unable to load map" line) and not once per line.
TEST_F(MapControlTest, LongMapNamesAreCutInTheControlsOwnLines)
{
    NQMapControl* m = Load(2, SectorMap());
    // The name is 100000 characters long, far beyond the 1000-character bound checked on the
    // control's own lines.
    const std::string longName = "maps/" + std::string(100000, 'n') + ".lua";
    struct Case {
        std::string name;
        const char* ownLine;   // the start of the control's own line
    };
    const Case cases[] = {
        {longName, "Map file maps/nnn"},
        {"../" + longName, "Map file name \"../maps/nnn"},
    };
    for (const Case& c : cases) {
        RecordingLog log;
        ScopedGameLog scope(&log);
        EXPECT_EQ(m->LoadMap(2, c.name.c_str(), 0), -1);
        // The name's first 1000 characters appear in exactly one line, the single "Unable to load
        // map" line, and only that line may exceed 1000 characters. Every line the control writes
        // itself shows the start of the name and its length in characters.
        EXPECT_EQ(log.Count(c.name.substr(0, 1000)), 1) << log.Joined().substr(0, 300);
        EXPECT_EQ(log.Count("Unable to load map(2,"), 1);
        ASSERT_EQ(log.Count(c.ownLine), 1) << c.ownLine;
        for (const std::string& line : log.lines) {
            if (line.rfind("Unable to load map", 0) != 0) {
                EXPECT_LT(line.size(), 1000u) << line.substr(0, 100);
            }
        }
        EXPECT_TRUE(log.Contains("(" + std::to_string(c.name.size()) + " characters)"));
    }
    RecordingLog log;
    ScopedGameLog scope(&log);
    // Given a broken text under the long chunk name, the reader fails and logs an error. That log
    // never holds the full name and stays under 1000 characters in all.
    const std::string broken = "return {";
    MapDescription d;
    EXPECT_EQ(ReadMapDescription(broken.data(), broken.size(), longName.c_str(), &d), -1);
    EXPECT_EQ(log.Count(longName), 0);
    EXPECT_LT(log.Joined().size(), 1000u);
}

// ---- The element ---------------------------------------------------------------------

std::vector<std::string> calls;

class NavmapTest : public IupTest {
protected:
    void SetUp() override
    {
        // Every element test gets the sector map as a memory file under maps/sector.lua, and an
        // empty call record.
        IupTest::SetUp();
        IupNavmapOpen();
        const std::string text = SectorMap();
        rlAddMemoryFile("maps/sector.lua", text.data(), text.size());
        calls.clear();
    }
    void TearDown() override
    {
        rlRemoveMemoryFile("maps/sector.lua");
        // A test may end with the mouse still captured. Releasing the capture and shutting the
        // window manager down before the base teardown keeps one test's window state out of the
        // next.
        if (CmdTarget::capture)
            CmdTarget::capture->ReleaseCapture();
        NQWndManager::Shutdown();
        IupTest::TearDown();
    }
    Ihandle* Mapped()
    {
        // Creates a navmap inside a dialog and maps it, so the element has its control.
        Ihandle* nav = IupNavmap();
        Ihandle* dialog = IupDialog(nav);
        IupMap(dialog);
        return nav;
    }
};

int EnterItem(Ihandle*, int x, int y)
{
    // Each callback appends a line with its name and arguments to calls, and the tests compare the
    // whole record.
    calls.push_back("enter " + std::to_string(x) + " " + std::to_string(y));
    return IUP_DEFAULT;
}
int LeaveItem(Ihandle*, int x, int y)
{
    calls.push_back("leave " + std::to_string(x) + " " + std::to_string(y));
    return IUP_DEFAULT;
}
int Click(Ihandle*, int key, char* status)
{
    calls.push_back("click " + std::to_string(key) + " [" + status + "]");
    return IUP_DEFAULT;
}
int MouseOver(Ihandle*, int key, char* desc)
{
    calls.push_back("over " + std::to_string(key) + " " + (desc ? desc : "(null)"));
    return IUP_DEFAULT;
}
int DestroyingFocusLost(Ihandle* e, Ihandle*)
{
    // Records the call, then destroys the whole dialog from inside the focus-lost callback.
    calls.push_back("killfocus");
    IupDestroy(IupGetDialog(e));
    return IUP_DEFAULT;
}
int DestroyingMouseOver(Ihandle* e, int, char*)
{
    // Destroys the dialog without recording anything, so calls stays empty if nothing else runs.
    IupDestroy(IupGetDialog(e));
    return IUP_DEFAULT;
}

// Registers f under a name of its own and names it in e's attribute.
template <typename Fn>
void IupSetCallback(Ihandle* e, const char* attribute, Fn f)
{
    // Each attribute gets its own registered name, so arming the same attribute again replaces the
    // earlier function. The pointer is cast through void (*)() to the generic Icallback type.
    std::string name = std::string("navmaptest_") + attribute;
    IupSetFunction(name.c_str(), reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(f)));
    IupStoreAttribute(e, attribute, name.c_str());
}

TEST_F(NavmapTest, NaturalSizeDefaultsTo512)
{
    Ihandle* nav = IupNavmap();
    // With no RASTERSIZE, both sides default to 512. With "100x0" the width follows the attribute
    // and the result becomes 2.
    EXPECT_EQ(iupCpiSetNaturalSize(nav), 3);
    EXPECT_EQ(nav->naturalwidth, 512);
    EXPECT_EQ(nav->naturalheight, 512);
    IupSetAttribute(nav, "RASTERSIZE", "100x0");
    EXPECT_EQ(iupCpiSetNaturalSize(nav), 2);
    EXPECT_EQ(nav->naturalwidth, 100);
    IupDestroy(nav);
}

TEST_F(NavmapTest, Attributes)
{
    Ihandle* nav = Mapped();
    NQMapControl* m = qdNavmapControl(nav);
    ASSERT_NE(m, nullptr);
    // SECTORMAP loads the memory file as a sector map, which gives three items and kind 2.
    IupSetAttribute(nav, "SECTORMAP", "maps/sector.lua");
    ASSERT_EQ(m->m_items.size(), 3u);
    EXPECT_EQ(m->m_kind, 2);

    const struct {
        const char* value;
        int mode;
    } kLocks[] = {{"maybe", 10}, {"no", 0}, {"YES", 10}, {"Off", 0}};
    for (const auto& l : kLocks) {
        IupSetAttribute(nav, "LOCK", l.value);
        EXPECT_EQ(m->m_dragmode, l.mode) << l.value;
    }

    IupSetAttribute(nav, "CURRENTID", "5");
    EXPECT_EQ(m->m_current, 5);
    IupSetAttribute(nav, "CURRENTID", nullptr);   // no value: ignored
    EXPECT_EQ(m->m_current, 5);
    IupSetAttribute(nav, "CLICKEDID", "3");
    EXPECT_EQ(m->m_clicked, 3);

    // COLORn colours the item whose key is n: 255 becomes 1 and the colour gets an alpha of 0.6.
    // Its dimmed copy, which is also the frame colour, gets an alpha of 0.25.
    IupSetAttribute(nav, "COLOR243", "255 0 0");
    NQMapItem* it = m->ItemOfKey(243);
    EXPECT_FLOAT_EQ(it->color[0], 1);
    EXPECT_FLOAT_EQ(it->color[3], 0.6f);
    EXPECT_FLOAT_EQ(it->dimmed[3], 0.25f);
    EXPECT_FLOAT_EQ(it->button->m_framecolor[3], 0.25f);
    IupSetAttribute(nav, "COLOR7", "0 255 0");   // no item: nothing
    EXPECT_EQ(m->ItemOfKey(7), nullptr);

    // Loading a universe map switches the kind to 1 and resets the current key to -1.
    IupSetAttribute(nav, "UNIMAP", "maps/sector.lua");
    EXPECT_EQ(m->m_kind, 1);
    EXPECT_EQ(m->m_current, -1);
}

// With the pointer over no item the map control is its own hovered child,
// and its window holds it as the hovered child too. Loading a map (or
// failing to) while the pointer rests there keeps the control's hover flag
// and the windows' record in step; destroying the map afterwards must not
// find a hovered widget without the flag.
TEST_F(NavmapTest, LoadingUnderThePointerKeepsTheHoverRecordWhole)
{
    // The first pass uses an empty name, so its load fails; the second loads the real map.
    for (const char* path : {"", "maps/sector.lua"}) {
        Ihandle* nav = IupNavmap();
        IupSetAttribute(nav, "RASTERSIZE", "200x200");
        Ihandle* dialog = IupDialog(nav);
        IupShow(dialog);
        NQMapControl* m = qdNavmapControl(nav);
        ASSERT_NE(m, nullptr);
        // The pointer is put 3 pixels inside the control's corner, where there is no item.
        NQWndManager::MouseMove(0, m->m_pos[0] + 3, m->m_pos[1] + 3);
        ASSERT_TRUE(NQWndManager::ismouseover(m)) << path;
        IupSetAttribute(nav, "UNIMAP", path);
        EXPECT_EQ(NQWndManager::ismouseover(m), m->m_hover != 0) << path;
        IupDestroy(dialog);
    }
}

TEST_F(NavmapTest, HoverAndLeaveGiveColumnAndRow)
{
    Ihandle* nav = Mapped();
    IupSetCallback(nav, "ENTERITEM_CB", EnterItem);
    IupSetCallback(nav, "LEAVEITEM_CB", LeaveItem);
    NQMapControl* m = qdNavmapControl(nav);
    // Key 37 is column 5 of row 2, since 37 = 2 * 16 + 5. -1 comes out as column -1, row 0, which
    // is what truncating division and remainder by 16 give.
    m->owner->OnCommand(m->id, MAPCMD_ENTER, 37);
    m->owner->OnCommand(m->id, MAPCMD_LEAVE, -1);
    EXPECT_EQ(calls, (std::vector<std::string>{"enter 5 2", "leave -1 0"}));
}

TEST_F(NavmapTest, ClicksAndFocusBecomeCallbacks)
{
    Ihandle* nav = Mapped();
    IupSetAttribute(nav, "SECTORMAP", "maps/sector.lua");
    IupSetCallback(nav, "CLICK_CB", Click);
    IupSetCallback(nav, "MOUSEOVER_CB", MouseOver);
    NQMapControl* m = qdNavmapControl(nav);
    NQButton* b = m->ItemOfKey(3)->button;
    // CLICK_CB's status string marks the kind of press at a fixed position: J for the joystick
    // click, and L one place earlier for the long press.
    m->OnCommand(b->id, CMD_CLICK, InputCode::JoyButtonA);
    m->OnCommand(b->id, CMD_LONG_PRESS, 0);
    // A focus command for key 9, which has no item, reaches MOUSEOVER_CB with a null description.
    m->owner->OnCommand(m->id, MAPCMD_FOCUS, 9);
    // JoyButtonA on the navmap focuses the lowest key.
    m->owner->OnKey(InputCode::JoyButtonA, 1, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"click 3 [                J]", "click 3 [               L ]",
                                               "over 9 (null)", "over 3 top"}));
    // Keyboard focus ends on the button of key 3.
    EXPECT_EQ(CmdTarget::focus, b);
}

TEST_F(NavmapTest, ACallbackThatDestroysTheMapEndsTheWalk)
{
    Ihandle* nav = Mapped();
    IupSetAttribute(nav, "SECTORMAP", "maps/sector.lua");
    IupSetCallback(nav, "MOUSEOVER_CB", DestroyingMouseOver);
    IupSetCallback(nav, "ENTERITEM_CB", EnterItem);
    NQMapControl* m = qdNavmapControl(nav);
    NQButton* b = m->ItemOfKey(3)->button;
    m->OnCommand(b->id, CMD_MOUSE_ENTER);   // focus first: the map is gone before the enter
    // DestroyingMouseOver records nothing, so an empty record shows that ENTERITEM_CB never ran;
    // the element is also left without a control.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(qdNavmapControl(nav), nullptr);
}

TEST_F(NavmapTest, AFocusLostCallbackMayDestroyTheMap)
{
    Ihandle* nav = Mapped();
    // Focus callbacks are looked up by a global function name, not by an element attribute. This
    // one is therefore unregistered at the end so it stays out of other tests.
    IupSetFunction("navmap_killfocus_cb", reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(DestroyingFocusLost)));
    NQWnd* widget = qdNavmapControl(nav)->m_parent;
    widget->SetFocus();
    Recorder other;
    // When another target takes the focus, the map's window loses it and the callback runs. The
    // focus still ends on the new target, even though the map was destroyed in between.
    other.CmdTarget::SetFocus();
    EXPECT_EQ(calls, (std::vector<std::string>{"killfocus"}));
    EXPECT_EQ(qdNavmapControl(nav), nullptr);
    EXPECT_EQ(CmdTarget::focus, &other);
    other.KillFocus();
    IupSetFunction("navmap_killfocus_cb", nullptr);
}

// What a callback does to the map that reports to it: destroys its dialog,
// or loads a map in its place (the same one, a missing one, another kind),
// which deletes every widget the control had placed.
enum class Harm { DestroyDialog, ReloadMap, FailedLoad, UniverseLoad };
// The harm the next armed callback does; the large test sets it before every run.
Harm gHarm;

void DoHarm(Ihandle* e)
{
    // Records "harm" before acting, so a non-empty record proves the callback ran.
    calls.push_back("harm");
    switch (gHarm) {
    case Harm::DestroyDialog: IupDestroy(IupGetDialog(e)); break;
    case Harm::ReloadMap: IupSetAttribute(e, "SECTORMAP", "maps/sector.lua"); break;
    case Harm::FailedLoad: IupSetAttribute(e, "SECTORMAP", "maps/none.lua"); break;
    case Harm::UniverseLoad: IupSetAttribute(e, "UNIMAP", "maps/sector.lua"); break;
    }
}
int HarmingKeyText(Ihandle* e, int, char*) { DoHarm(e); return IUP_DEFAULT; }
int HarmingTwoInts(Ihandle* e, int, int) { DoHarm(e); return IUP_DEFAULT; }
int HarmingElement(Ihandle* e) { DoHarm(e); return IUP_DEFAULT; }
int HarmingElementHandle(Ihandle* e, Ihandle*) { DoHarm(e); return IUP_DEFAULT; }

// Casts any callback function to Icallback for IupSetFunction, through void (*)() as
// IupSetCallback does.
template <typename Fn>
Icallback AsCallback(Fn f) { return reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(f)); }

// The map's live control, or null once the element or its control is gone.
NQMapControl* LiveControl(Ihandle* nav) { return qdIsValidHandle(nav) ? qdNavmapControl(nav) : nullptr; }

// Each callback the map raises, doing each harm, while the pointer and the
// keys go over an item, click it, leave it and move the focus in and out:
// whatever the callback deleted is not touched afterwards.
TEST_F(NavmapTest, ACallbackMayDestroyOrReloadTheMapUnderAnyEvent)
{
    // Each row arms one callback with a harming function of the matching signature. The two focus
    // callbacks are global functions and are cleared at the end of every run.
    struct Row {
        const char* name;
        std::function<void(Ihandle* nav)> arm;
    };
    const Row rows[] = {
        {"MOUSEOVER_CB", [](Ihandle* nav) { IupSetCallback(nav, "MOUSEOVER_CB", HarmingKeyText); }},
        {"CLICK_CB", [](Ihandle* nav) { IupSetCallback(nav, "CLICK_CB", HarmingKeyText); }},
        {"ENTERITEM_CB", [](Ihandle* nav) { IupSetCallback(nav, "ENTERITEM_CB", HarmingTwoInts); }},
        {"LEAVEITEM_CB", [](Ihandle* nav) { IupSetCallback(nav, "LEAVEITEM_CB", HarmingTwoInts); }},
        {"navmap_getfocus_cb", [](Ihandle*) { IupSetFunction("navmap_getfocus_cb", AsCallback(HarmingElement)); }},
        {"navmap_killfocus_cb",
         [](Ihandle*) { IupSetFunction("navmap_killfocus_cb", AsCallback(HarmingElementHandle)); }},
    };
    // 4 harms times 6 rows gives 24 runs, each with a fresh 300 by 300 map shown at 0, 0.
    for (Harm harm : {Harm::DestroyDialog, Harm::ReloadMap, Harm::FailedLoad, Harm::UniverseLoad}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", harm " + std::to_string(static_cast<int>(harm)));
            gHarm = harm;
            calls.clear();
            Ihandle* nav = IupNavmap();
            IupSetAttribute(nav, "RASTERSIZE", "300x300");
            Ihandle* dialog = IupDialog(nav);
            IupShowXY(dialog, 0, 0);
            IupSetAttribute(nav, "SECTORMAP", "maps/sector.lua");
            row.arm(nav);
            // The button's centre and a point 2 pixels inside the control's corner are read while
            // the map is still certain to exist. After the first event, the control may be gone.
            NQButton* b = LiveControl(nav)->ItemOfKey(3)->button;
            float x = b->m_pos[0] + b->m_size[0] / 2, y = b->m_pos[1] + b->m_size[1] / 2;
            const float corner[2] = {LiveControl(nav)->m_pos[0] + 2, LiveControl(nav)->m_pos[1] + 2};
            // The pointer moves onto the item, clicks it, moves to the empty corner, then leaves
            // the control entirely. Any of these steps may raise the armed callback.
            NQWndManager::MouseMove(0, x, y);
            NQWndManager::MouseButton(MB_LEFT | MB_DOWN, 0, x, y);
            NQWndManager::MouseButton(MB_LEFT, 0, x, y);
            NQWndManager::MouseMove(0, corner[0], corner[1]);
            NQWndManager::MouseMove(0, 500, 500);
            // Every later step fetches the control again, because an earlier callback may have
            // destroyed or reloaded it. This way nothing that callback deleted is touched.
            if (NQMapControl* m = LiveControl(nav))
                m->m_parent->SetFocus();
            if (NQMapControl* m = LiveControl(nav))
                m->m_parent->OnKey(InputCode::JoyButtonA, 1, 0);
            if (NQMapControl* m = LiveControl(nav))
                m->OnKey(InputCode::RightArrow, 1, 0);
            if (NQMapControl* m = LiveControl(nav))
                m->OnKey(InputCode::JoyButtonX, 1, 0);
            // Taking and dropping the focus with another target makes the map's window lose focus,
            // which is the last chance for the kill-focus callback to run.
            Recorder other;
            other.CmdTarget::SetFocus();
            other.KillFocus();
            EXPECT_FALSE(calls.empty());
            // The dialog is destroyed here only if no harm has destroyed it already.
            if (qdIsValidHandle(dialog))
                IupDestroy(dialog);
            IupSetFunction("navmap_getfocus_cb", nullptr);
            IupSetFunction("navmap_killfocus_cb", nullptr);
        }
    }
}

}  // namespace
