/*
 * Tests the Lua binding of the matrix and tree controls by running Lua snippets through Run on a
 * state prepared in SetUp, then checking the outcome through the C side (IupGetAttribute,
 * IupGetFunction, IupTreeGetUserId, the native widget). Matrix tests cover cell names of the form
 * "line:column", the star written for -1, argument checks, the byte limits on names, and the
 * colour and value callbacks called straight from C. Tree tests cover attaching Lua values to
 * nodes through iup.IUPTREEREFTABLE and node attributes named by name plus node number. Callback
 * tests also check that the caller's Lua stack is left exactly as it was.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "iup/iuplua5/iuplua.h"
#include "iupluatest.h"
#include "iup/qd_matrix.h"
#include "nq/nqiface/nqicon.h"
#include "iuptest.h"
#include "quorvath2/commonlua/luahost.h"

namespace {

// The Lua half of the binding as the game's scripts provide it: callbacks go
// to the method of the element's object; errors answer iup.errorresult.
constexpr const char* kIupLua = R"(
function _ERRORMESSAGE(message)
  lasterror = message
  return errorresult
end
function callbackhandler(name, object, ...)
  local method = object and object[name]
  if method then return method(object, ...) end
end
)";

// Signature of the colour callbacks as the tests call them: handle, line, column, then
// out-pointers for red, green, blue and alpha; the result is IUP_DEFAULT or IUP_IGNORE.
typedef int (*ColourFn)(Ihandle*, int, int, int*, int*, int*, int*);

// The generic stub the matrix library registers before its extras.
int GenericColourStub(Ihandle*)
{
    // The return value is never checked; tests only compare this function's address with what
    // IupGetFunction later returns.
    return 99;
}

// iuplua_setstate ties the new matrix to this Lua state, which is what lets its callbacks reach
// Lua; a matrix made by plain IupMatrix has no state and its handlers answer IUP_IGNORE or null.
int LuaMatrix(lua_State* L)
{
    iuplua_pushhandle(L, iuplua_setstate(L, IupMatrix(nullptr)));
    return 1;
}

// Same as LuaMatrix, for a tree that scripts reach as iup.Tree.
int LuaTree(lua_State* L)
{
    iuplua_pushhandle(L, iuplua_setstate(L, IupTree()));
    return 1;
}

// The binding open on a fresh state, with the matrix and tree libraries
// opened the way the game's start-up does: classes first, then generic
// stubs, then the extras while iup is the global table.
class MatrixTreeLuaTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        // Loads kIupLua plus a DEFAULT global into a fresh scratch state before the C binding is
        // opened on it.
        ASSERT_TRUE(scratch_.Open(kIupLua, "DEFAULT = -2\n"));
        L = scratch_.L;
        iuplua_open(L);

        // Libraries are opened before the generic stubs are registered so the stubs exist first;
        // the extras opened below must then overwrite them, as ColourStubsReplaceTheGenericOnes
        // checks.
        IupMatrixOpen();
        IupTreeOpen();
        IupSetFunction("matrix_fgcolor_cb", GenericColourStub);
        IupSetFunction("matrix_bgcolor_cb", GenericColourStub);
        IupSetFunction("matrix_value_cb", GenericColourStub);
        // Globals set between enteriup and leaveiup land in the iup table, which is why scripts
        // call iup.Matrix and iup.Tree.
        iuplua_enteriup(L);
        lua_pushcfunction(L, LuaMatrix);
        lua_setglobal(L, "Matrix");
        lua_pushcfunction(L, LuaTree);
        lua_setglobal(L, "Tree");
        iupmatrixlua_openextras(L);
        iuptreelua_openextras(L);
        iuplua_leaveiup(L);
        // Start-up must leave nothing on the stack, since the callback tests count stack slots
        // from zero.
        ASSERT_EQ(lua_gettop(L), 0);
        // A tree whose nodes 1 .. n are leaves under the root.
        ASSERT_EQ(Run(R"(
            function Leaves(n)
              local t = iup.Tree()
              for i = 1, n do iup.TreeSetAttribute(t, "ADDLEAF", i - 1, "leaf" .. i) end
              return t
            end)"),
                  "");
    }
    void TearDown() override
    {
        IupTest::TearDown();
        scratch_.Close();
    }

    // Runs code; its results joined by ", " through tostring, or "error: ...".
    std::string Run(const std::string& code) { return IupLuaRun(L, code); }

    // Looks up the Lua global of that name and returns the element handle it holds.
    Ihandle* Global(const char* name) { return IupLuaGlobal(L, name); }

    // Maps the matrix in a dialog with 4 data columns and 3 lines.
    static Ihandle* MapGrid(Ihandle* m)
    {
        // Mapping through a dialog creates the native widget that PaintedCells reads; the grid
        // size is set after mapping.
        IupMap(IupDialog(m));
        IupSetAttribute(m, "NUMCOL", "4");
        IupSetAttribute(m, "NUMLIN", "3");
        return m;
    }

    // Data cells whose background is pure red.
    static int PaintedCells(Ihandle* m)
    {
        // Widget rows are read as 0 to 2 and columns as 1 to 4, the 3 by 4 grid MapGrid sets.
        NQiupMatrix* w = qdMatrixDataOf(m)->widget;
        int painted = 0;
        for (int l = 0; l < 3; ++l)
            for (int c = 1; c <= 4; ++c) {
                auto* label = static_cast<NQLabel*>(w->Cell(l, c));
                const float* rgba = label && label->m_background ? label->m_background->m_material.diffuse : nullptr;
                // A cell counts only if it has a label with a background whose diffuse colour is
                // exactly 1, 0, 0, which is how '255 0 0' shows up.
                painted += rgba && rgba[0] == 1 && rgba[1] == 0 && rgba[2] == 0;
            }
        return painted;
    }

    static ColourFn Colour(const char* stub)
    {
        // IupGetFunction returns the generic callback type, so the pointer is cast through a plain
        // function pointer to the colour signature.
        return reinterpret_cast<ColourFn>(reinterpret_cast<void (*)()>(IupGetFunction(stub)));
    }

    lua_State* L = nullptr;

private:
    IupLuaScratch scratch_;
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// ---- Matrix ---------------------------------------------------------------------

TEST_F(MatrixTreeLuaTest, CellsAreTheAttributesLineColonColumn)
{
    ASSERT_EQ(Run("m = iup.Matrix()"), "");
    Ihandle* m = MapGrid(Global("m"));
    // A cell never set reads as nil, not as an empty string.
    EXPECT_EQ(Run("return iup.MatrixGetCell(m, 1, 2)"), "nil");
    EXPECT_EQ(Run("iup.MatrixSetCell(m, 1, 2, 'gold'); iup.MatrixSetCell(m, 3, 4, 42)"), "");
    // The line '3' is accepted as a number, and the value 42 was stored as the text "42".
    EXPECT_EQ(Run("return iup.MatrixGetCell(m, 1, 2), iup.MatrixGetCell(m, '3', 4), iup.MatrixGetCell(m, 2, 1)"),
              "gold, 42, nil");
    EXPECT_STREQ(IupGetAttribute(m, "1:2"), "gold");
}

// Each call colours the cells its name reaches: "*" stands for every line
// or column, so -1 reaches them all and -2 none.
TEST_F(MatrixTreeLuaTest, SettingWritesMinusOneAsAStarAndReadingDoesNot)
{
    struct Case {
        int line, column;
        int painted;  // data cells of the 3 x 4 grid given the colour
    } cases[] = {{3, 2, 1}, {-1, 2, 3}, {3, -1, 4}, {-2, 0, 0}, {2, -2, 0}};
    for (const Case& c : cases) {
        std::string where = std::to_string(c.line) + ", " + std::to_string(c.column);
        ASSERT_EQ(Run("m = iup.Matrix()"), "");
        Ihandle* m = MapGrid(Global("m"));
        // Every data cell gets text so that each has a label whose background can be checked.
        for (int l = 1; l <= 3; ++l)
            for (int col = 1; col <= 4; ++col)
                IupSetAttribute(m, (std::to_string(l) + ":" + std::to_string(col)).c_str(), "x");
        ASSERT_EQ(Run("iup.MatrixSetAttribute(m, 'BGCOLOR', " + where + ", '255 0 0')"), "") << where;
        EXPECT_EQ(PaintedCells(m), c.painted) << where;
        // Destroying the dialog gives each case a fresh matrix and widget.
        IupDestroy(IupGetDialog(m));
    }
    // Reading addresses line -1 literally.
    ASSERT_EQ(Run("m = iup.Matrix()"), "");
    Ihandle* m = Global("m");
    // The set goes to "FONT*:2", so a read at -1, 2 looks for "FONT-1:2" and finds nothing until
    // it is set literally below.
    ASSERT_EQ(Run("iup.MatrixSetAttribute(m, 'FONT', -1, 2, 'big')"), "");
    EXPECT_EQ(Run("return iup.MatrixGetAttribute(m, 'FONT', -1, 2)"), "nil");
    IupSetAttribute(m, "FONT-1:2", "small");
    EXPECT_EQ(Run("return iup.MatrixGetAttribute(m, 'FONT', -1, 2), iup.MatrixGetAttribute(m, 'FONT', 9, 9)"),
              "small, nil");
}

TEST_F(MatrixTreeLuaTest, ArgumentsAreCheckedInOrder)
{
    ASSERT_EQ(Run("m = iup.Matrix(); dead = iup.Matrix(); iup.Destroy(dead)"), "");
    struct Case {
        const char* call;
        const char* error;
    } cases[] = {
        {"iup.MatrixGetCell({}, 1, 1)", "iup handle expected"},
        {"iup.MatrixSetCell(dead, 1, 1, 'x')", "deleted iup handle referenced"},
        {"iup.MatrixGetCell(m, 'one', 1)", "bad argument #2 to 'MatrixGetCell' (number expected"},
        {"iup.MatrixSetCell(m, 1, 1)", "bad argument #4 to 'MatrixSetCell' (string expected"},
        {"iup.MatrixGetAttribute(m, {}, 1, 1)", "bad argument #2 to 'MatrixGetAttribute' (string expected"},
        {"iup.MatrixSetAttribute(m, 'A', 1, nil, 'x')", "bad argument #4 to 'MatrixSetAttribute' (number expected"},
    };
    // Run is called a second time only to show the actual message when the check fails.
    for (const Case& c : cases)
        EXPECT_TRUE(Contains(Run(c.call), c.error)) << c.call << " -> " << Run(c.call);
    // Lines far out of the int range are clamped, not undefined: the cell
    // they name lies outside the grid.
    MapGrid(Global("m"));
    EXPECT_EQ(Run("iup.MatrixSetCell(m, 1e300, -1e300, 'far'); return iup.MatrixGetCell(m, 2147483647, -2147483648)"),
              "nil");
}

// The driver forms cell names in 64 bytes when reading and 56 when setting.
TEST_F(MatrixTreeLuaTest, NamesTooLongForTheDriverAreRefused)
{
    ASSERT_EQ(Run("m = iup.Matrix(); long = string.rep('N', 200)"), "");
    EXPECT_TRUE(Contains(Run("iup.MatrixSetAttribute(m, long, 1, 2, 'x')"),
                         "bad argument #2 to 'MatrixSetAttribute' (name too long"));
    EXPECT_TRUE(Contains(Run("return iup.MatrixGetAttribute(m, long, 1, 2)"),
                         "bad argument #2 to 'MatrixGetAttribute' (name too long"));
    // With the value missing, the argument #5 error comes before the length check.
    EXPECT_TRUE(Contains(Run("iup.MatrixSetAttribute(m, long, 1, 2)"), "bad argument #5"));
    // The limits are the buffers': "N..N*:*" fits 56 bytes with 52 letters.
    EXPECT_EQ(Run("iup.MatrixSetAttribute(m, string.rep('N', 52), -1, -1, 'fits')"), "");
    EXPECT_TRUE(Contains(Run("iup.MatrixSetAttribute(m, string.rep('N', 53), -1, -1, 'x')"), "name too long"));
    EXPECT_TRUE(Contains(Run("iup.MatrixSetAttribute(m, string.rep('N', 52), 10, -1, 'x')"), "name too long"));
    IupSetAttribute(Global("m"), (std::string(60, 'N') + "1:2").c_str(), "read");
    // 60 letters plus "1:2" is 63 bytes plus the terminator, exactly 64 for reading; 61 letters
    // needs 65.
    EXPECT_EQ(Run("return iup.MatrixGetAttribute(m, string.rep('N', 60), 1, 2)"), "read");
    EXPECT_TRUE(Contains(Run("return iup.MatrixGetAttribute(m, string.rep('N', 61), 1, 2)"), "name too long"));
}

TEST_F(MatrixTreeLuaTest, ColourStubsReplaceTheGenericOnes)
{
    EXPECT_NE(IupGetFunction("matrix_fgcolor_cb"), GenericColourStub);
    EXPECT_NE(IupGetFunction("matrix_bgcolor_cb"), GenericColourStub);
    EXPECT_NE(IupGetFunction("matrix_value_cb"), GenericColourStub);
    // The foreground and background handlers are distinct functions, so each can pass its own name
    // on to Lua.
    EXPECT_NE(IupGetFunction("matrix_fgcolor_cb"), IupGetFunction("matrix_bgcolor_cb"));
}

TEST_F(MatrixTreeLuaTest, ColourHandlersWriteFourComponentsOnlyOnSuccess)
{
    // errorresult 0 is what a failing Lua handler answers here; the cases show it ends as
    // IUP_IGNORE with nothing written.
    ASSERT_EQ(Run(R"(
        m = iup.Matrix()
        object = {}
        iup.iupSetTable(m, object)
        iup.errorresult = 0)"),
              "");
    Ihandle* m = Global("m");
    struct Case {
        const char* body;
        int result;
        // Worked cases: the last five results are used, so "0, 1, 2, 3, 4, 5" gives 1, 2, 3, 4
        // with 5 as status; status 0, 5 or 'ok' gives IUP_DEFAULT, while -1 or nil gives
        // IUP_IGNORE; 200.9 is truncated and '100' converted.
        int red, green, blue, alpha;  // 7 = untouched
    } cases[] = {
        {"return 200, 100, 50, 255, 0", IUP_DEFAULT, 200, 100, 50, 255},
        {"return 200, 100, 50, 255, -1", IUP_IGNORE, 7, 7, 7, 7},
        {"return 200, 100, 50, 255, nil", IUP_IGNORE, 7, 7, 7, 7},
        {"return 200.9, '100', 50, 255, 'ok'", IUP_DEFAULT, 200, 100, 50, 255},
        {"return 0, 1, 2, 3, 4, 5", IUP_DEFAULT, 1, 2, 3, 4},
        // Fewer than five values or a failure: nothing below them is read.
        {"return", IUP_IGNORE, 7, 7, 7, 7},
        {"return 1, 2", IUP_IGNORE, 7, 7, 7, 7},
        {"return 9, 8, 7, 6", IUP_IGNORE, 7, 7, 7, 7},
        {"error('no colour')", IUP_IGNORE, 7, 7, 7, 7},
    };
    for (const char* stub : {"matrix_fgcolor_cb", "matrix_bgcolor_cb"}) {
        // Dropping the "matrix_" prefix gives the method name, such as fgcolor_cb, that
        // callbackhandler looks up on the object.
        std::string method = std::string(stub).substr(7);
        for (const Case& c : cases) {
            ASSERT_EQ(Run("function object:" + method + "(line, column) " + c.body + " end"), "");
            // Values of the caller's frame lie below: they must stay as they are.
            for (int v : {11, 22, 33, 44, 55})
                lua_pushnumber(L, v);
            int red = 7, green = 7, blue = 7, alpha = 7;
            EXPECT_EQ(Colour(stub)(m, 3, 4, &red, &green, &blue, &alpha), c.result) << stub << ": " << c.body;
            EXPECT_EQ(red, c.red) << c.body;
            EXPECT_EQ(green, c.green) << c.body;
            EXPECT_EQ(blue, c.blue) << c.body;
            EXPECT_EQ(alpha, c.alpha) << c.body;
            // Whatever the handler returned or raised, the stack must be back to exactly the
            // caller's five values.
            ASSERT_EQ(lua_gettop(L), 5) << c.body;
            EXPECT_EQ(lua_tonumber(L, 1), 11);
            EXPECT_EQ(lua_tonumber(L, 5), 55);
            lua_settop(L, 0);
        }
    }
}

TEST_F(MatrixTreeLuaTest, ColourHandlersReceiveTheirNameLineAndColumn)
{
    // The replacement handler records the callback name, its line and column, and whether it got
    // the table set on m, then answers a valid colour.
    ASSERT_EQ(Run(R"(
        m = iup.Matrix()
        function iup.callbackhandler(name, object, ...)
          seen = name .. ":" .. table.concat({...}, ",") .. ":" .. tostring(object == iup.iupGetTable(m))
          return 1, 2, 3, 4, 0
        end
        iup.iupSetTable(m, {}))"),
              "");
    int red, green, blue, alpha;
    EXPECT_EQ(Colour("matrix_fgcolor_cb")(Global("m"), 5, -1, &red, &green, &blue, &alpha), IUP_DEFAULT);
    // The name passed to Lua is the stub name without its "matrix_" prefix; -1 arrives as -1.
    EXPECT_EQ(Run("return seen"), "fgcolor_cb:5,-1:true");
    EXPECT_EQ(Colour("matrix_bgcolor_cb")(Global("m"), 0, 9, &red, &green, &blue, &alpha), IUP_DEFAULT);
    EXPECT_EQ(Run("return seen"), "bgcolor_cb:0,9:true");

    // A matrix made without the binding has no state to call into.
    Ihandle* fromC = IupMatrix(nullptr);
    red = 7;
    EXPECT_EQ(Colour("matrix_fgcolor_cb")(fromC, 1, 1, &red, &green, &blue, &alpha), IUP_IGNORE);
    EXPECT_EQ(red, 7);
}

TEST_F(MatrixTreeLuaTest, ValueHandlersAnswerTextKeptPastTheCall)
{
    ASSERT_EQ(Run(R"(
        m = iup.Matrix()
        object = {}
        iup.iupSetTable(m, object)
        iup.errorresult = "failed")"),
              "");
    Ihandle* m = Global("m");
    // The value stub answers text, so it is cast to that shape instead of ColourFn.
    auto value = reinterpret_cast<const char* (*)(Ihandle*, int, int)>(
        reinterpret_cast<void (*)()>(IupGetFunction("matrix_value_cb")));
    struct Case {
        const char* body;
        // Strings and numbers give text; nil, nothing, tables and booleans give null; an error
        // gives the errorresult text "failed".
        const char* text;  // null: none
    } cases[] = {
        {"return 'cell ' .. line .. ':' .. column", "cell 3:4"},
        {"return 2.5", "2.5"},
        {"return", nullptr},
        {"return nil", nullptr},
        {"return {}", nullptr},
        {"return true", nullptr},
        {"error('no text')", "failed"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string("function object:value_cb(line, column) ") + c.body + " end"), "");
        // A value of the caller's frame that must survive the call untouched.
        lua_pushstring(L, "frame value");
        const char* text = value(m, 3, 4);
        // Collecting and churning strings after the call checks that the returned text does not
        // point into a Lua string that may be freed.
        Run("collectgarbage(); for i = 1, 100 do local s = 'cell ' .. i end; collectgarbage()");
        if (c.text)
            EXPECT_STREQ(text, c.text) << c.body;
        else
            EXPECT_EQ(text, nullptr) << c.body;
        ASSERT_EQ(lua_gettop(L), 1) << c.body;
        EXPECT_STREQ(lua_tostring(L, 1), "frame value");
        lua_settop(L, 0);
    }
    // Called from outside any Lua call, cell after cell, the stack stays put.
    ASSERT_EQ(Run("function object:value_cb(line, column) return line end"), "");
    // Any value left behind per call would pile up over 20000 calls; the stack must stay empty.
    for (int i = 0; i < 20000; ++i)
        ASSERT_STREQ(value(m, i, 0), std::to_string(i).c_str());
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(value(IupMatrix(nullptr), 1, 1), nullptr);  // no Lua state
}

// ---- Tree -----------------------------------------------------------------------

// The same script runs with the main names and with their aliases.
struct TreeNames {
    // Lua function name put in place of the GETID placeholder in test scripts.
    const char* getId;
    const char* getUserId;
    const char* setUserId;
};
// First row holds the main names, second row the aliases that must behave the same.
const TreeNames kTreeNames[] = {
    {"TreeGetId", "TreeGetUserId", "TreeSetUserId"},
    {"TreeGetTableId", "TreeGetTable", "TreeSetTableId"},
};

// Replaces every occurrence of each placeholder, searching from the start each time; this ends
// only because no replacement contains an upper-case placeholder.
std::string WithNames(std::string code, const TreeNames& names)
{
    for (auto [from, to] : {std::pair{"GETID", names.getId}, {"GETUSERID", names.getUserId}, {"SETUSERID", names.setUserId}})
        for (size_t at; (at = code.find(from)) != std::string::npos;)
            code.replace(at, strlen(from), to);
    return code;
}

TEST_F(MatrixTreeLuaTest, NodesCarryLuaValuesAndAreFoundByThem)
{
    for (const TreeNames& names : kTreeNames) {
        auto run = [&](const char* code) { return Run(WithNames(code, names)); };
        ASSERT_EQ(run("t = Leaves(7); v = {}; other = {}; iup.SETUSERID(t, 3, v)"), "");
        // Node 3 returns the very same table, GetId finds node 3 from it, and node 4 has nothing.
        EXPECT_EQ(run("return iup.GETUSERID(t, 3) == v, iup.GETID(t, v), iup.GETUSERID(t, 4)"), "true, 3, nil");
        // Never attached, nil, or no value at all: no node.
        EXPECT_EQ(run("return iup.GETID(t, other), iup.GETID(t, nil), iup.GETID(t)"), "nil, nil, nil");

        // Nodes 2 then 5: found at 5, node 2 keeps it, and clearing node 2
        // does not hide it at 5.
        EXPECT_EQ(run("iup.SETUSERID(t, 2, other); iup.SETUSERID(t, 5, other); return iup.GETID(t, other)"), "5");
        EXPECT_EQ(run("return iup.GETUSERID(t, 2) == other"), "true");
        EXPECT_EQ(run("iup.SETUSERID(t, 2, nil); return iup.GETID(t, other), iup.GETUSERID(t, 2)"), "5, nil");

        EXPECT_EQ(run("iup.SETUSERID(t, 3, nil); return iup.GETUSERID(t, 3), iup.GETID(t, v)"), "nil, nil");
        // Values of any type; the same value in two trees.
        EXPECT_EQ(run(R"(
            u = Leaves(4)
            iup.SETUSERID(t, 0, "name"); iup.SETUSERID(t, 1, 2.5); iup.SETUSERID(t, 7, print)
            iup.SETUSERID(u, 4, "name")
            return iup.GETID(t, "name"), iup.GETID(t, 2.5), iup.GETID(t, print), iup.GETUSERID(t, 1),
                   iup.GETID(u, "name"))"),
                  "nil, 1, 7, 2.5, 4");
        EXPECT_EQ(run("return iup.GETUSERID(u, 4), iup.GETUSERID(t, 0)"), "name, name");
        // Destroying both trees lets the second round of names start from new trees.
        Run("iup.Destroy(t); iup.Destroy(u)");
    }
}

TEST_F(MatrixTreeLuaTest, ReferenceTableMapsValuesToUserIds)
{
    // The reference table lives only in the iup table, starts empty, and no global of that name
    // exists.
    EXPECT_EQ(Run("return type(iup.IUPTREEREFTABLE), next(iup.IUPTREEREFTABLE), IUPTREEREFTABLE"), "table, nil, nil");
    ASSERT_EQ(Run("t = Leaves(6); v = {}; iup.TreeSetUserId(t, 6, v)"), "");
    lua_getglobal(L, "iup");
    lua_getfield(L, -1, "IUPTREEREFTABLE");
    lua_getglobal(L, "v");
    // A raw lookup of v in the reference table gives the number stored on the node as its user id.
    lua_rawget(L, -2);
    int id = static_cast<int>(lua_tonumber(L, -1));
    lua_settop(L, 0);
    EXPECT_EQ(IupTreeGetUserId(Global("t"), 6), id);
    EXPECT_GT(id, 0);
    // Clearing the only node that holds v removes v from the table and sets the node's user id to
    // 0.
    EXPECT_EQ(Run("iup.TreeSetUserId(t, 6, nil); return next(iup.IUPTREEREFTABLE)"), "nil");
    EXPECT_EQ(IupTreeGetUserId(Global("t"), 6), 0);
}

TEST_F(MatrixTreeLuaTest, ANodeLetsGoOfItsValueWhenClearedOrGivenAnother)
{
    // A weak table sees whether anything still holds the values.
    ASSERT_EQ(Run(R"(
        t = Leaves(2)
        held = setmetatable({}, {__mode = "k"})
        do
          local a, b = {}, {}
          held[a] = "a"; held[b] = "b"
          iup.TreeSetUserId(t, 1, a)
          iup.TreeSetUserId(t, 2, b)
          iup.TreeSetUserId(t, 1, {})   -- a is replaced
          iup.TreeSetUserId(t, 2, nil)  -- b is cleared
        end
        collectgarbage(); collectgarbage()
        for k, name in pairs(held) do return name end)"),
              "");
}

TEST_F(MatrixTreeLuaTest, FailingAttachmentsLeaveTheNodeAsItWas)
{
    ASSERT_EQ(Run("t = Leaves(4); v = {}; iup.TreeSetUserId(t, 3, v)"), "");
    struct Case {
        const char* call;
        const char* error;
    } cases[] = {
        // The value is required: leaving it out is not the same as nil.
        {"iup.TreeSetUserId(t, 3)", "bad argument #3 to 'TreeSetUserId' (value expected)"},
        {"iup.TreeSetTableId(t, 3)", "bad argument #3 to 'TreeSetTableId' (value expected)"},
        {"iup.TreeSetUserId(t, 3, 0/0)", "bad argument #3 to 'TreeSetUserId' (NaN cannot be attached"},
        {"iup.TreeSetUserId(t, 'x', {})", "bad argument #2 to 'TreeSetUserId' (number expected"},
        {"iup.TreeSetUserId(v, 3, {})", "iup handle expected"},
        {"iup.TreeGetUserId(t)", "bad argument #2 to 'TreeGetUserId' (number expected"},
        {"iup.TreeGetId(nil, v)", "iup handle expected"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Contains(Run(c.call), c.error)) << c.call << " -> " << Run(c.call);
        EXPECT_EQ(Run("return iup.TreeGetUserId(t, 3) == v, iup.TreeGetId(t, v)"), "true, 3") << c.call;
    }
    // A script that replaces the reference table gets errors or nil, never a crash.
    EXPECT_TRUE(Contains(Run("iup.IUPTREEREFTABLE = 5; iup.TreeSetUserId(t, 4, {})"), "IUPTREEREFTABLE is not a table"));
    EXPECT_EQ(Run("return iup.TreeGetId(t, v), iup.TreeGetUserId(t, 4)"), "nil, nil");
}

TEST_F(MatrixTreeLuaTest, NodeAttributesAreNameAndNodeNumber)
{
    // Attributes are the name followed by the node number, so "NAME", 4 is "NAME4"; the node "2"
    // and the value 7 are coerced, 7 stored as "7".
    ASSERT_EQ(Run(R"(
        t = iup.Tree()
        iup.TreeStoreAttribute(t, "NAME", 4, "engine")
        iup.TreeSetAttribute(t, "KIND", 2, 7)
        return iup.TreeGetAttribute(t, "NAME", 4), iup.TreeGetAttribute(t, "KIND", "2"),
               iup.TreeGetAttribute(t, "NAME", 3))"),
              "engine, 7, nil");
    Ihandle* t = Global("t");
    EXPECT_STREQ(IupGetAttribute(t, "NAME4"), "engine");
    EXPECT_STREQ(IupGetAttribute(t, "KIND2"), "7");
    // A missing value is refused as argument #4, not stored as nil.
    EXPECT_TRUE(Contains(Run("iup.TreeSetAttribute(t, 'A', 1)"), "bad argument #4 to 'TreeSetAttribute' (string expected"));
}

// A set value must outlive the Lua string it came from: the element keeps
// its own copy.
TEST_F(MatrixTreeLuaTest, SetNodeAttributesKeepACopyOfTheText)
{
    ASSERT_EQ(Run("t = iup.Tree()"), "");
    // The call is made by hand to keep a pointer to the Lua string that was passed as the value.
    lua_getglobal(L, "iup");
    lua_getfield(L, -1, "TreeSetAttribute");
    lua_getglobal(L, "t");
    lua_pushstring(L, "NAME");
    lua_pushnumber(L, 0);
    lua_pushstring(L, "255 0 0 made at run time");
    const char* luaText = lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 4, 0, 0), 0);
    const char* kept = IupGetAttribute(Global("t"), "NAME0");
    ASSERT_NE(kept, nullptr);
    // The element's text is at a different address from the Lua string, so it outlives that
    // string's collection.
    EXPECT_NE(kept, luaText);
    EXPECT_STREQ(kept, "255 0 0 made at run time");
    lua_settop(L, 0);
    Run("collectgarbage(); for i = 1, 1000 do local s = '255 0 0 made at run ' .. i end; collectgarbage()");
    EXPECT_STREQ(IupGetAttribute(Global("t"), "NAME0"), "255 0 0 made at run time");
}

// The driver forms node names in 64 bytes when reading and 56 when setting.
TEST_F(MatrixTreeLuaTest, NodeNamesTooLongForTheDriverAreRefused)
{
    ASSERT_EQ(Run("t = iup.Tree(); long = string.rep('N', 200)"), "");
    // Each of the three functions refuses a 200-letter name as argument #2.
    for (const char* function : {"TreeSetAttribute", "TreeStoreAttribute", "TreeGetAttribute"}) {
        std::string call = std::string("return iup.") + function + "(t, long, 1, 'x')";
        EXPECT_TRUE(Contains(Run(call), std::string("bad argument #2 to '") + function + "' (name too long")) << call;
    }
    // Arguments are tested in order before the length.
    EXPECT_TRUE(Contains(Run("iup.TreeStoreAttribute(t, long, 1)"), "bad argument #4"));
    // 53 letters plus "12" is 55 bytes plus the terminator, exactly 56 for setting; 54 letters
    // needs 57.
    EXPECT_EQ(Run("iup.TreeStoreAttribute(t, string.rep('N', 53), 12, 'fits')"), "");
    EXPECT_STREQ(IupGetAttribute(Global("t"), (std::string(53, 'N') + "12").c_str()), "fits");
    EXPECT_TRUE(Contains(Run("iup.TreeSetAttribute(t, string.rep('N', 54), 12, 'x')"), "name too long"));
    // 61 letters plus "12" fits the 64-byte reading buffer and reads nil because it was never set;
    // 62 letters needs 65.
    EXPECT_EQ(Run("return iup.TreeGetAttribute(t, string.rep('N', 61), 12)"), "nil");
    EXPECT_TRUE(Contains(Run("return iup.TreeGetAttribute(t, string.rep('N', 62), 12)"), "name too long"));
}

}  // namespace
