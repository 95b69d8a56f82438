/*
 * Checks the generated Lua binding table and what its pieces do: library order and stub metadata,
 * registration of stubs and constructors when the libraries open, constructor argument checks,
 * image pixel conversion, how callback stubs convert arguments and results, broken Lua halves, and
 * the list and alarm dialogs. Table tests read iupluaLibraries directly; BindingsTest tests run
 * Lua through Run and read elements back through Global. StubTest gives a button a script object
 * whose metatable answers every callback name, records each call in calls and returns the global
 * answer, so a stub called straight from C++ shows its conversions in both directions.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "iupbindings_test.h"

namespace {

// Linear search over every library's stubs by C name, giving null when none matches; names are
// unique, as the table test checks, so the first match is the only one.
const IupLuaStub* FindStub(const char* name)
{
    for (int i = 0; i < iupluaLibraryCount; ++i)
        for (int j = 0; j < iupluaLibraries[i].stubCount; ++j)
            if (strcmp(iupluaLibraries[i].stubs[j].name, name) == 0)
                return &iupluaLibraries[i].stubs[j];
    return nullptr;
}

template <class F>
F StubAs(const char* name)
{
    // Registered callbacks share one generic type, so the stub is cast back to its real signature
    // through the plain function pointer type before the caller invokes it.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(IupGetFunction(name)));
}

// ---- The generated table ------------------------------------------------------

TEST(BindingTable, LibrariesOpenInTheirOrderAndRegister231Stubs)
{
    // The libraries must appear in exactly this order; the first 23 are marked as opened by 'R'
    // and the rest by 'S'.
    const char* order[] = {"alarm", "button", "canvas", "dialog", "fill", "frame", "filedlg", "hbox", "item",
                           "image", "label", "list", "listdialog", "menu", "multiline", "radio", "separator",
                           "submenu", "text", "toggle", "vbox", "zbox", "timer", "tree", "navmap", "progressbar",
                           "modelview", "radar", "joystick", "matrix", "sbox", "cbox", "tabs"};
    ASSERT_EQ(iupluaLibraryCount, 33);
    std::set<std::string> names;
    int total = 0;
    for (int i = 0; i < iupluaLibraryCount; ++i) {
        const IupLuaLibrary& lib = iupluaLibraries[i];
        EXPECT_STREQ(lib.stem, order[i]);
        EXPECT_EQ(lib.openedBy, i < 23 ? 'R' : 'S') << lib.stem;
        for (int j = 0; j < lib.stubCount; ++j) {
            const IupLuaStub& stub = lib.stubs[j];
            EXPECT_EQ(std::string(stub.name), std::string(lib.stem) + "_" + stub.luaName);
            EXPECT_TRUE(names.insert(stub.name).second) << stub.name;
            // params lists the C parameter kinds and luaArgs the order in which they reach Lua,
            // each letter one of n, d, f, s, h, v; both sorted must match, so the Lua order is
            // only a permutation of the C one.
            std::string params = stub.params, args = stub.luaArgs;
            EXPECT_EQ(params.find_first_not_of("ndfshv"), std::string::npos) << stub.name;
            std::sort(params.begin(), params.end());
            std::sort(args.begin(), args.end());
            EXPECT_EQ(params, args) << stub.name << ": parameters and Lua arguments differ in kinds";
            // Only matrix_value_cb returns text ('s'); every other stub returns a number.
            EXPECT_EQ(stub.result, strcmp(stub.name, "matrix_value_cb") == 0 ? 's' : 'n') << stub.name;
        }
        total += lib.stubCount;
    }
    // A total of 231 together with 231 distinct names proves no stub name repeats across
    // libraries.
    EXPECT_EQ(total, 231);
    EXPECT_EQ(names.size(), 231u);
}

TEST(BindingTable, CallbacksCarryTheirArgumentKinds)
{
    struct Row {
        const char* stub;
        const char* params;
        const char* luaArgs;
    };
    // Where the columns differ the stub reorders arguments: label_dragenter_cb takes v, n, n, d, d
    // in C but gives Lua the two doubles before the two ints, as vddnn.
    const Row rows[] = {
        {"button_action", "", ""},           {"item_action", "", ""},
        {"canvas_action", "nn", "nn"},       {"cbox_action", "nn", "nn"},
        {"joystick_action", "nn", "nn"},     {"list_action", "snn", "snn"},
        {"matrix_action", "nnnns", "nnnns"}, {"multiline_action", "ns", "ns"},
        {"text_action", "ns", "ns"},         {"toggle_action", "n", "n"},
        {"timer_action_cb", "", ""},         {"button_begindrag_cb", "", ""},
        {"list_begindrag_cb", "n", "n"},     {"tree_begindrag_cb", "n", "n"},
        {"dialog_beginpan_cb", "ffff", "ffff"},
        {"matrix_click_cb", "nns", "nns"},   {"navmap_click_cb", "ns", "ns"},
        {"canvas_scroll_cb", "nnn", "nnn"},  {"matrix_scroll_cb", "nn", "nn"},
        {"label_dragenter_cb", "vnndd", "vddnn"},
        {"modelview_drop_cb", "vnndd", "vddnn"},
        {"tree_dragover_cb", "nndd", "ddnn"},
        {"matrix_dropselect_cb", "nnhsnn", "nnhsnn"},
        {"canvas_wheel_cb", "dnns", "dnns"}, {"tabs_tabchange_cb", "hh", "hh"},
        {"text_killfocus_cb", "h", "h"},     {"matrix_value_cb", "nn", "nn"},
        {"matrix_draw_cb", "nnnnnn", "nnnnnn"},
    };
    for (const Row& row : rows) {
        const IupLuaStub* stub = FindStub(row.stub);
        ASSERT_NE(stub, nullptr) << row.stub;
        EXPECT_STREQ(stub->params, row.params) << row.stub;
        EXPECT_STREQ(stub->luaArgs, row.luaArgs) << row.stub;
    }
}

TEST_F(BindingsTest, OpeningRegistersEveryStubAndConstructor)
{
    EXPECT_EQ(opened_, "");
    for (int i = 0; i < iupluaLibraryCount; ++i) {
        const IupLuaLibrary& lib = iupluaLibraries[i];
        for (int j = 0; j < lib.stubCount; ++j) {
            // The matrix extras may put their own colour and value stubs in
            // place of the generated ones.
            if (strstr(lib.stubs[j].name, "color_cb") || strcmp(lib.stubs[j].name, "matrix_value_cb") == 0)
                continue;
            // Every other stub is registered under its C name as exactly the generated function.
            EXPECT_EQ(IupGetFunction(lib.stubs[j].name), lib.stubs[j].function) << lib.stubs[j].name;
        }
        EXPECT_EQ(Run(std::string("return type(iup.") + lib.constructorName + ")"), "function") << lib.stem;
    }
    // The globals are the real ones again after every library opened.
    EXPECT_EQ(Run("return rawget(_G, 'iup') ~= nil, rawget(_G, 'Button')"), "true, nil");
}

// The navigation map and model view functions answer under both names: as
// fields of iup and as globals, the same function each time.
TEST_F(BindingsTest, MapAndModelFunctionsAreGlobalsAndFieldsOfIup)
{
    for (const char* name : {"SetNavmapPath", "LoadNavmap", "ProjectPoint", "SetPosition", "SetOrientation"})
        EXPECT_EQ(Run(std::string("return type(iup.") + name + "), rawget(_G, '" + name + "') == iup." + name),
                  "function, true")
            << name;
    // LoadNavmap with a nil element must fail; only the word error in Run's result is checked.
    EXPECT_NE(Run("return LoadNavmap(nil, 2, 'maps/sample_sector.lua', 0)").find("error"), std::string::npos);
}

// Every Lua half names exactly the callbacks its library registers stubs for.
TEST_F(BindingsTest, LuaHalvesNameTheLibrariesCallbacks)
{
    for (int i = 0; i < iupluaLibraryCount; ++i) {
        const IupLuaLibrary& lib = iupluaLibraries[i];
        // Builds the sorted, space-separated callback names of the library's Lua class and
        // compares them with the sorted luaNames of its stubs; std::set yields the same ASCII
        // order as table.sort.
        std::string code = std::string("local c = iup.elementclasses['") + lib.stem +
                           "'] if not c then return 'none' end local t = {} "
                           "for k in pairs(c.callbacks) do t[#t + 1] = k end table.sort(t) "
                           "return table.concat(t, ' ')";
        std::set<std::string> expected;
        for (int j = 0; j < lib.stubCount; ++j)
            expected.insert(lib.stubs[j].luaName);
        std::string want;
        for (const std::string& name : expected)
            want += (want.empty() ? "" : " ") + name;
        std::string got = Run(code);
        if (got == "none") {
            // Only alarm and listdialog may have no element class.
            EXPECT_TRUE(strcmp(lib.stem, "alarm") == 0 || strcmp(lib.stem, "listdialog") == 0) << lib.stem;
            continue;
        }
        EXPECT_EQ(got, want) << lib.stem;
    }
}

// ---- Constructors -------------------------------------------------------------

TEST_F(BindingsTest, ConstructorsMakeTheirElementsWithTheState)
{
    // Constructor arguments fill the element: the button's title and action name, the label's
    // number 42 as the text "42", the submenu's menu as its child; empty boxes and the empty menu
    // have no child, so GetNextChild gives nil.
    EXPECT_EQ(Run(R"(
        b = iup.Button("Ok", "my_action")
        lbl = iup.Label(42)
        dlg = iup.Dialog(iup.Vbox())
        menu = iup.Menu()
        sub = iup.Submenu("File", menu)
        tabs = iup.Tabsv({iup.Label("a"), iup.Label("b")})
        return iup.GetType(b), iup.GetAttribute(b, "TITLE"), iup.GetAttribute(b, "ACTION"),
               iup.GetAttribute(lbl, "TITLE"), iup.GetType(iup.GetNextChild(dlg, nil)),
               iup.GetNextChild(iup.Hbox(), nil), iup.GetNextChild(iup.Zbox(), nil), iup.GetNextChild(menu, nil),
               iup.iupluaCompareIhandle(iup.GetNextChild(sub, nil), menu), iup.GetAttribute(sub, "TITLE"),
               iup.GetType(tabs),
               iup.GetType(iup.Tree()), iup.GetType(iup.Matrix()), iup.GetType(iup.Cboxv({})),
               iup.GetType(iup.Sbox(iup.Fill())), iup.GetType(iup.Text("t_act")),
               iup.GetAttribute(iup.Toggle(nil, "tg"), "ACTION"))"),
              "button, Ok, my_action, 42, vbox, nil, nil, nil, true, File, tabs, tree, matrix, cbox, sbox, text, tg");
    // Every element a constructor made records the test's Lua state, which the stubs later use to
    // reach Lua.
    for (const char* name : {"b", "lbl", "dlg", "menu", "sub", "tabs"}) {
        ASSERT_NE(Global(name), nullptr) << name;
        EXPECT_EQ(iuplua_getstate(Global(name)), L) << name;
    }
}

TEST_F(BindingsTest, ConstructorsWithoutAClassGiveNil)
{
    // select('#', ...) is 1, so these constructors return one nil rather than nothing.
    EXPECT_EQ(Run("return iup.FileDlg(), iup.Timer(), iup.Radar(), select('#', iup.Timer())"), "nil, nil, nil, 1");
}

TEST_F(BindingsTest, ConstructorArgumentsAreChecked)
{
    struct Case {
        const char* code;
        const char* message;
    };
    // Messages follow Lua's argument-error form; a destroyed handle is reported as a deleted
    // reference, not as a wrong type.
    const Case cases[] = {
        {"iup.Dialog({})", "bad argument #1 to 'Dialog' (iup handle expected)"},
        {"iup.Dialog()", "bad argument #1 to 'Dialog' (iup handle expected)"},
        {"iup.Button({})", "bad argument #1 to 'Button'"},
        {"iup.Submenu('x', 3)", "bad argument #2 to 'Submenu' (iup handle expected)"},
        {"iup.Tabsv({iup.Fill(), 'x'})", "(iup handle expected)"},
        {"iup.Image(3)", "bad argument #1 to 'Image'"},
        {"local b = iup.Button() iup.Destroy(b) iup.Frame(b)",
         "bad argument #1 to 'Frame' (deleted iup handle referenced)"},
    };
    // Captures standard output so any printed error text stays out of the test log; the captured
    // text is discarded.
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        std::string result = Run(c.code);
        EXPECT_NE(result.find(c.message), std::string::npos) << c.code << " gave " << result;
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(BindingsTest, ImagePixelsKeepTheirLowByteAndMissingEntriesAreZero)
{
    struct Case {
        const char* rows;
        int width, height;
        std::vector<unsigned char> pixels;
    };
    // Each pixel keeps only its low byte: 300 becomes 44, -1 becomes 255, 256 becomes 0 and 2.9
    // becomes 2. Width is the longest row and shorter rows end in zeros, so {{1, 2}, {3}} is 2 by
    // 2 with pixels 1 2 3 0; a row that is not a table counts as zeros.
    const Case cases[] = {
        {"{{1, 2}, {3}}", 2, 2, {1, 2, 3, 0}},
        {"{{300, -1, 256}, {1, 2, 3, 4}}", 3, 2, {44, 255, 0, 1, 2, 3}},
        {"{{2.9}, 'not a row', {7}}", 1, 3, {2, 0, 7}},
        {"{}", 0, 0, {}},
    };
    for (const Case& c : cases) {
        // The colour table sets attribute 1 to the text as given, 2 to the number as text, and
        // leaves 3 unset for the empty table.
        ASSERT_EQ(Run(std::string("img = iup.Image(") + c.rows + ", {'255 0 0', 7, {}})"), "") << c.rows;
        Ihandle* image = Global("img");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(IupGetInt(image, "WIDTH"), c.width) << c.rows;
        EXPECT_EQ(IupGetInt(image, "HEIGHT"), c.height) << c.rows;
        EXPECT_STREQ(IupGetAttribute(image, "1"), "255 0 0");
        EXPECT_STREQ(IupGetAttribute(image, "2"), "7");
        EXPECT_EQ(IupGetAttribute(image, "3"), nullptr);
        const unsigned char* data = static_cast<const unsigned char*>(iupGetImageData(image));
        // An empty image has no pixels to compare, so only its size and colours are checked.
        if (c.pixels.empty())
            continue;
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(data, data + c.pixels.size()), c.pixels) << c.rows;
    }
    // A single row of 70000 pixels is refused with a "too large" error.
    EXPECT_NE(Run("local row = {} for i = 1, 70000 do row[i] = 0 end return iup.Image({row})").find("too large"), std::string::npos);
}

// ---- Stubs --------------------------------------------------------------------

// A button whose script object answers every callback through `answer`.
class StubTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // __index makes up a method for any name, so whatever callback the stub looks up exists;
        // each call stores the name, the argument count n, which keeps trailing nils, and the
        // arguments themselves.
        ASSERT_EQ(Run(R"(
            calls = {}
            obj = {}
            setmetatable(obj, {__index = function(_, name)
              return function(self, ...)
                calls[#calls + 1] = {name = name, n = select("#", ...), ...}
                return answer
              end
            end})
            btn = iup.Button()
            iup.iupSetTable(btn, obj))"),
                  "");
        button_ = Global("btn");
        ASSERT_NE(button_, nullptr);
    }
    // Argument i (1-based) of the last call as Lua sees it, through `format`.
    std::string LastCall(const char* format = "tostring(v)")
    {
        // Formats each argument of the latest call with the given Lua expression over v, so a
        // caller chooses how numbers, nil or handles show.
        return Run(std::string("local c = calls[#calls] local out = {c.name} for i = 1, c.n do local v = c[i] "
                               "out[#out + 1] = ") +
                   format + " end return table.concat(out, ' ')");
    }
    Ihandle* button_ = nullptr;
};

TEST_F(StubTest, ResultsConvertAsTheDriverNeedsThem)
{
    struct Case {
        const char* answer;
        int result;
    };
    // Numbers are truncated toward zero (2.7 to 2, -3.9 to -3), numeric strings convert, nil gives
    // IUP_DEFAULT, and any other value gives 0.
    const Case cases[] = {{"nil", IUP_DEFAULT}, {"3", 3}, {"2.7", 2}, {"-3.9", -3}, {"'3'", 3},
                          {"true", 0},          {"{}", 0}, {"'letters'", 0}, {"iup.CLOSE", IUP_CLOSE}};
    auto action = StubAs<int (*)(Ihandle*)>("button_action");
    for (const Case& c : cases) {
        Run(std::string("answer = ") + c.answer);
        int top = lua_gettop(L);
        EXPECT_EQ(action(button_), c.result) << c.answer;
        // The stub must leave the Lua stack as it found it, whatever the answer.
        EXPECT_EQ(lua_gettop(L), top);
    }
    EXPECT_EQ(LastCall(), "action");
}

TEST_F(StubTest, DragCallbacksDeliverTheirArgumentsInLuaOrderAtFullPrecision)
{
    Run("answer = nil dragged = {tag = 'payload'} ref = nil");
    lua_getglobal(L, "dragged");
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // 0.1 has no exact binary form and y needs more digits than a float holds, so %.17g shows
    // whether both doubles reached Lua unchanged.
    const double x = 0.1, y = 12345678901.25;
    int checked = 0;
    for (int i = 0; i < iupluaLibraryCount; ++i) {
        const IupLuaLibrary& lib = iupluaLibraries[i];
        for (int j = 0; j < lib.stubCount; ++j) {
            const IupLuaStub& stub = lib.stubs[j];
            std::string name = stub.luaName;
            if (name == "dragover_cb") {
                // dragover_cb takes two ints then two doubles in C but hands Lua the doubles
                // first.
                reinterpret_cast<int (*)(Ihandle*, int, int, double, double)>(
                    reinterpret_cast<void (*)()>(stub.function))(button_, 7, 3, x, y);
                EXPECT_EQ(LastCall("string.format('%.17g', v)"), "dragover_cb 0.10000000000000001 12345678901.25 7 3")
                    << stub.name;
            } else if (name == "dragenter_cb" || name == "drop_cb") {
                // dragenter_cb and drop_cb take a registry reference first; the stub gives Lua the
                // referenced value, compared here against dragged.
                reinterpret_cast<int (*)(Ihandle*, int, int, int, double, double)>(
                    reinterpret_cast<void (*)()>(stub.function))(button_, ref, 5, 1, x, y);
                EXPECT_EQ(LastCall("v == dragged and 'data' or string.format('%.17g', v)"),
                          name + " data 0.10000000000000001 12345678901.25 5 1")
                    << stub.name;
            } else {
                continue;
            }
            ++checked;
        }
    }
    // button, canvas, label, list, matrix, multiline, text, tree, modelview
    EXPECT_EQ(checked, 9 * 3);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

TEST_F(StubTest, ElementAndTextArgumentsMayBeNull)
{
    auto killfocus = StubAs<int (*)(Ihandle*, Ihandle*)>("button_killfocus_cb");
    // A null element reaches Lua as nil, while a real element arrives as the same object btn
    // holds.
    killfocus(button_, nullptr);
    EXPECT_EQ(LastCall("type(v)"), "killfocus_cb nil");
    killfocus(button_, button_);
    EXPECT_EQ(Run("return iup.iupluaCompareIhandle(calls[#calls][1], btn)"), "true");
    // A null text argument also reaches Lua as nil, in its place among the numbers.
    StubAs<int (*)(Ihandle*, int, int, int, int, const char*)>("button_button_cb")(button_, 1, 0, 10, 20, nullptr);
    EXPECT_EQ(LastCall(), "button_cb 1 0 10 20 nil");
    // Float arguments widen exactly, so 0.5 and -1.25 print unchanged.
    StubAs<int (*)(Ihandle*, float, float, float, float)>("dialog_beginpan_cb")(button_, 0.5f, -1.25f, 3, 4);
    EXPECT_EQ(LastCall(), "beginpan_cb 0.5 -1.25 3 4");
    StubAs<int (*)(Ihandle*, int, int, Ihandle*, const char*, int, int)>("matrix_dropselect_cb")(button_, 1, 2, nullptr,
                                                                                                 "x", 3, 4);
    EXPECT_EQ(LastCall(), "dropselect_cb 1 2 nil x 3 4");
}

TEST_F(StubTest, ValueCallbackTextOutlivesTheCallAndLeavesTheStackAlone)
{
    auto value = StubAs<const char* (*)(Ihandle*, int, int)>("matrix_value_cb");
    struct Case {
        const char* answer;
        const char* text;
    };
    const Case cases[] = {{"'cell text'", "cell text"}, {"12", "12"}, {"nil", nullptr}, {"{}", nullptr}};
    for (const Case& c : cases) {
        Run(std::string("answer = ") + c.answer);
        int top = lua_gettop(L);
        const char* text = value(button_, 2, 3);
        // A full collection right after the call checks that the returned text does not rest on a
        // Lua value that could be collected; 12 comes back as "12", while nil and a table give
        // null.
        lua_gc(L, LUA_GCCOLLECT, 0);
        EXPECT_EQ(lua_gettop(L), top);
        if (c.text)
            EXPECT_STREQ(text, c.text);
        else
            EXPECT_EQ(text, nullptr);
    }
    EXPECT_EQ(LastCall(), "value_cb 2 3");
}

// Elements made by the core directly have no Lua state: the stubs answer
// the default and never touch Lua.
TEST_F(StubTest, ElementsWithoutAStateGetTheDefault)
{
    // IupButton made from C has no Lua state, so raising ACTION reaches button_action, which must
    // give IUP_DEFAULT without recording a call or changing the stack.
    Ihandle* plain = IupButton("plain", "button_action");
    std::string before = Run("return #calls");
    int top = lua_gettop(L);
    EXPECT_EQ(RaiseCallback(plain, "ACTION"), IUP_DEFAULT);
    EXPECT_EQ(StubAs<const char* (*)(Ihandle*, int, int)>("matrix_value_cb")(plain, 1, 1), nullptr);
    EXPECT_EQ(StubAs<int (*)(Ihandle*, int, int, double, double)>("text_dragover_cb")(plain, 1, 2, 3, 4), IUP_DEFAULT);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(Run("return #calls"), before);
    IupDestroy(plain);
}

// ---- Opening a library --------------------------------------------------------

// A Lua half that fails to load or run, or returns values, leaves the
// globals and the stack as they were; only a missing one is silent.
TEST_F(BindingsTest, BrokenLuaHalvesLeaveTheGlobalsInPlace)
{
    // Works in a fresh temporary directory, so lua/iup/fill.lua there is the file the opener finds
    // by the relative path its messages show.
    char pattern[] = "/tmp/iupbindXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::filesystem::path dir = pattern;
    std::filesystem::create_directories(dir / "lua/iup");
    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    struct Case {
        const char* script;
        const char* printed;
    };
    // Returning values prints nothing; a runtime error and a syntax error each print a lua error
    // line naming the file; a null script means the file is missing, which stays silent.
    const Case cases[] = {{"return 1, 2, 3", ""},
                          {"error('half failed')", "lua error: lua/iup/fill.lua: lua/iup/fill.lua:1: half failed\n"},
                          {"this is not lua", "lua error: lua/iup/fill.lua"},
                          {nullptr, ""}};
    for (const Case& c : cases) {
        std::filesystem::remove(dir / "lua/iup/fill.lua");
        if (c.script)
            std::ofstream(dir / "lua/iup/fill.lua") << c.script;
        int top = lua_gettop(L);
        testing::internal::CaptureStdout();
        iupfilllua_open(L);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(lua_gettop(L), top);
        // rfind at position 0 checks that the printed text starts with the expected one.
        EXPECT_EQ(printed.rfind(c.printed, 0), 0u) << printed;
        // Whatever the case, Fill stays unset as a global while iup.Fill is a function.
        EXPECT_EQ(Run("return rawget(_G, 'Fill'), type(iup.Fill)"), "nil, function");
    }
    // Restores the working directory before removing the temporary tree, so later tests run where
    // they started.
    std::filesystem::current_path(here);
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// With no modal loop installed the dialogs return at once, as closed
// without a choice. The marks written back never go past the entries both
// arrays hold, whatever size the script claims.
TEST_F(BindingsTest, ListDialogWritesMarksOnlyWithinTheCopiedArrays)
{
    // The claimed size 5 exceeds both the three items and the two marks, yet only marks 1 and 2
    // can be written back: entry 3 stays absent and the same table is returned.
    EXPECT_EQ(Run(R"(
        local marks = {1, 0}
        local result = iup.ListDialog(2, "Pick", 5, {"a", "b", "c"}, 1, 1, 3, marks)
        return result == marks, marks[1], marks[2], rawget(marks, 3), #marks)"),
              "true, 1, 0, nil, 2");
    // A marks table that raises on any new key shows that a size of 0 writes nothing back.
    EXPECT_EQ(Run(R"(
        local marks = setmetatable({}, {__newindex = function() error("written") end})
        return iup.ListDialog(2, "Pick", 0, {"a"}, 1, 1, 1, marks) == marks)"),
              "true");
    // Single selection returns a number rather than the marks table.
    EXPECT_EQ(Run("return type(iup.ListDialog(1, 'Pick', 9, {'a', 'b'}, 1, 1, 2, {}))"), "number");
    // A non-string item is rejected as argument 4, and a mark that is not a number as argument 8.
    EXPECT_NE(Run("return iup.ListDialog(1, 'Pick', 1, {'a', {}}, 1, 1, 2, {})").find("bad argument #4"),
              std::string::npos);
    EXPECT_NE(Run("return iup.ListDialog(1, 'Pick', 1, {'a'}, 1, 1, 2, {'x'})").find("bad argument #8"),
              std::string::npos);
    // Alarm also returns a number at once with no loop; a missing message is an error on argument
    // 2.
    EXPECT_EQ(Run("return type(iup.Alarm('Title', 'Message', 'Ok'))"), "number");
    EXPECT_NE(Run("return iup.Alarm('Title')").find("bad argument #2"), std::string::npos);
}

// The list shown by the modal loop (its items 1 to 4 and its VALUE), which
// then presses OK.
std::string gListShown;

// Runs as the modal loop: finds the OK button by its registered handle name, its dialog, and the
// first list in that dialog, records items 1 to 4 and VALUE (a dash for null), then calls
// iup_cb_ok with the button as a press would; if any step finds nothing it returns without
// pressing.
void PressListOk()
{
    Ihandle* ok = IupGetHandle("IupListOkButton");
    Ihandle* dialog = ok ? IupGetDialog(ok) : nullptr;
    Ihandle* list = dialog ? iupTreeFind(dialog, [](Ihandle*, Ihandle* d) { return iupIsType(d, IUP_TYPE_LIST) ? 1 : 0; })
                           : nullptr;
    if (!list)
        return;
    for (const char* n : {"1", "2", "3", "4", "VALUE"}) {
        const char* v = IupGetAttribute(list, n);
        gListShown += std::string(v ? v : "-") + " ";
    }
    IupGetFunction("iup_cb_ok")(ok);
}

// A single-selection list never reads the marks: an empty marks table
// leaves its items and selection as the script gave them.
TEST_F(BindingsTest, SingleSelectionListIgnoresTheMarksTable)
{
    struct Case {
        const char* call;
        const char* shown;
        const char* result;
    };
    // Items shown stop at the shorter of the claimed size and the table: size 5 with two items
    // shows a b, size 2 with three shows a b; the fifth argument becomes VALUE, and neither {} nor
    // {7} changes what is shown.
    const Case cases[] = {
        {"iup.ListDialog(1, 'L', 3, {'a', 'b', 'c'}, 2, 10, 3, {})", "a b c - 2 ", "1"},
        {"iup.ListDialog(1, 'L', 5, {'a', 'b'}, 2, 10, 3, {})", "a b - - 2 ", "1"},
        {"iup.ListDialog(1, 'L', 2, {'a', 'b', 'c'}, 1, 10, 3, {7})", "a b - - 1 ", "0"},
    };
    // Each dialog is answered at once by PressListOk; the loop is cleared afterwards so later
    // tests run without one.
    qdSetModalLoop(PressListOk, nullptr);
    for (const Case& c : cases) {
        gListShown.clear();
        EXPECT_EQ(Run(std::string("return ") + c.call), c.result) << c.call;
        EXPECT_EQ(gListShown, c.shown) << c.call;
    }
    qdSetModalLoop(nullptr, nullptr);
}

}  // namespace
