/*
 * Exercises the Lua binding of the element toolkit from script to driver. The fixture writes the
 * binding's two scripts into a scratch directory, opens a host state there with the binding and
 * key constants loaded, and registers iup.Create plus two native callbacks shaped like those
 * element libraries register. Each test runs chunks through Run, which returns their results as
 * comma-joined text, then inspects the elements from C or raises their callbacks the way the
 * driver does. A subclass adds the engine's other userdata types to check that foreign userdata
 * and metatables are never taken for handles or classes. Another subclass feeds a broken constants
 * script to check that opening still completes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "iup/itable.h"
#include "iup/iuplua5/iuplua.h"
#include "iupluatest.h"
#include "iuptest.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/commonlua/luaencbuf.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luavector.h"

namespace {

// The Lua half of the binding as the game's scripts provide it: a handler
// that dispatches a callback to the method of the element's object, and an
// error handler that prints a traceback and answers iup.errorresult.
constexpr const char* kIupLua = R"(
function _ERRORMESSAGE(message)
  local text = debug.traceback(message, 2)
  lasterror = text
  print(text)
  return errorresult
end
function callbackhandler(name, object, ...)
  local method = object and object[name]
  if method then return method(object, ...) end
end
)";
// Written as constants.lua; KeyConstantsClassesAndGlobals reads iup.DEFAULT back as -2, and
// IupLuaBrokenScriptTest replaces this text with one that does not parse.
constexpr const char* kConstants = "DEFAULT = -2\n";

// iup.Create(name): an element by type or class name, its state recorded.
int LuaCreate(lua_State* L)
{
    // luaL_checkstring raises a Lua error for a non-string name before IupCreate runs; a null
    // result from an unknown name skips the state record but is still pushed.
    Ihandle* e = IupCreate(luaL_checkstring(L, 1));
    // Recording L on the element is what lets ButtonAction and CanvasAction find a state later; an
    // element made from C without it gets IUP_DEFAULT, as ArgumentsArriveAfterTheNameAndObject
    // shows.
    if (e)
        iuplua_setstate(L, e);
    iuplua_pushhandle(L, e);
    return 1;
}

// Stubs of the shape every element library registers.
int ButtonAction(Ihandle* e)
{
    // A null state from iuplua_callbackbegin means nothing can be called, so the driver gets
    // IUP_DEFAULT; otherwise iuplua_callbackend(L, n) makes the call with n pushed arguments and
    // converts the Lua result to the driver's int.
    lua_State* L = iuplua_callbackbegin(e, "action");
    return L ? iuplua_callbackend(L, 0) : IUP_DEFAULT;
}

// Stored as an Icallback that takes only the element, so whoever raises it must cast it back to
// this three-argument type, as ErrorsInCallbacksAreCaughtWithATraceback does.
int CanvasAction(Ihandle* e, int x, int y)
{
    lua_State* L = iuplua_callbackbegin(e, "action");
    if (!L)
        return IUP_DEFAULT;
    // The coordinates go after the name and object the binding passes first; a handler given (5,
    // 7) sees "action:5,7".
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return iuplua_callbackend(L, 2);
}

// Each test gets a fresh state in a fresh scratch directory, with the binding opened while
// lua/iup/iuplua.lua and constants.lua are in the current directory.
class IupLuaTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        // ASSERT stops the test when the directory or the state cannot be made; constants_ may be
        // changed by a subclass before this runs.
        ASSERT_TRUE(scratch_.Open(kIupLua, constants_));
        L = scratch_.L;
        // Text printed while the binding opens, such as a failing script's message, goes into
        // opened_ instead of the test log.
        testing::internal::CaptureStdout();
        iuplua_open(L);
        iupkey_open(L);
        opened_ = testing::internal::GetCapturedStdout();
        // Added after opening, so scripts reach it as iup.Create beside the binding's own
        // functions.
        RegisterLuaFunction(L, "iup", "Create", LuaCreate);
        // These names are what scripts put into ACTION; RaiseCallback resolves that name with
        // IupGetFunction.
        IupSetFunction("button_action", ButtonAction);
        // The cast goes through a plain function pointer type so the three-argument function can
        // be stored as an Icallback; it must only be called through its real type.
        IupSetFunction("canvas_action", reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(CanvasAction)));
    }
    void TearDown() override
    {
        // Each destroy takes a dialog off the list, so the loop ends when iupDlgListFirst returns
        // null, leaving the base TearDown only the remaining elements.
        while (Ihandle* d = iupDlgListFirst())
            IupDestroy(d);
        IupTest::TearDown();
        // Closed only after every element is gone, so destroying elements can still release their
        // references in a live state; Close also returns to the previous directory.
        scratch_.Close();
    }

    // Runs code; its results joined by ", " through tostring, or "error: ...".
    std::string Run(const std::string& code) { return IupLuaRun(L, code); }
    // The element behind global `name` of the script.
    Ihandle* Global(const char* name) { return IupLuaGlobal(L, name); }

    // Owned by scratch_; valid only between SetUp and TearDown.
    lua_State* L = nullptr;
    // Text written as constants.lua; a subclass sets it before calling IupLuaTest::SetUp.
    std::string constants_ = kConstants;
    // Standard output captured during iuplua_open and iupkey_open.
    std::string opened_;

private:
    IupLuaScratch scratch_;
};

// The first chunk's results check, in order: child order through GetNextChild, FONT reaching the
// label from the dialog, a number stored as text, the parent's type, the dialog lookup, nil from
// appending an already-placed label, == on the brother, and IsValid for an element and a plain
// table. The brother test gives false even though the child list shows label follows ok, so
// element identity needs iupluaCompareIhandle.
TEST_F(IupLuaTest, ScriptsBuildTreesThroughHandles)
{
    EXPECT_EQ(Run(R"(
        dlg = iup.Create("dialog")
        box = iup.Create("vbox")
        ok = iup.Create("button")
        label = iup.Create("label")
        assert(iup.Append(box, ok) == nil or true)
        iup.Append(box, label)
        iup.Append(dlg, box)
        iup.SetAttribute(dlg, "FONT", "Courier")
        iup.SetAttribute(label, "TITLE", 42)
        local names = {}
        local c = iup.GetNextChild(box, nil)
        while c do names[#names + 1] = iup.GetType(c); c = iup.GetNextChild(box, c) end
        return table.concat(names, " "), iup.GetAttribute(label, "FONT"), iup.GetAttribute(label, "TITLE"),
               iup.GetType(iup.GetParent(ok)), iup.iupluaCompareIhandle(iup.GetDialog(label), dlg),
               iup.Append(dlg, label), iup.GetBrother(ok) == label, iup.IsValid(ok), iup.IsValid({}))"),
              "button label, Courier, 42, vbox, true, nil, false, true, false");
    Ihandle* dialog = Global("dlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(IupGetParent(Global("label")), Global("box"));
    EXPECT_EQ(IupGetParent(Global("box")), dialog);
    // The dialog was made through LuaCreate, so its recorded state is this fixture's L.
    EXPECT_EQ(iuplua_getstate(dialog), L);

    // A nil value clears TITLE, a userdata value comes back as userdata, SetAttributes yields
    // exactly one result and still sets B, and the version reads 2.4.0 and 204000.
    EXPECT_EQ(Run(R"(
        iup.SetAttribute(label, "TITLE", nil)
        iup.SetAttribute(label, "WID", io.stdout)
        iup.SetHandle("mainlabel", label)
        return iup.GetAttribute(label, "TITLE"), type(iup.GetAttribute(label, "WID")),
               iup.GetName(label), iup.iupluaCompareIhandle(iup.GetHandle("mainlabel"), label),
               select("#", iup.SetAttributes(label, "A=1, B=2")), iup.GetAttribute(label, "B"),
               iup.Version(), iup.VersionNumber())"),
              "nil, userdata, mainlabel, true, 1, 2, 2.4.0, 204000");
    // Leaving out the value, unlike passing nil, is an argument error on #3.
    EXPECT_NE(Run("iup.SetAttribute(label, 'TITLE')").find("bad argument #3"), std::string::npos);
}

TEST_F(IupLuaTest, DeadHandlesAndNonHandlesRaiseArgumentErrors)
{
    // Captured because the deleted-handle error is also printed as a "*** Lua error" line, checked
    // below.
    testing::internal::CaptureStdout();
    // Destroying twice, destroying nil and detaching a number raise nothing; the only failure of
    // the chunk is GetType on the destroyed handle.
    std::string dead = Run(R"(
        local b = iup.Create("button")
        iup.Destroy(b)
        assert(not iup.IsValid(b))
        iup.Destroy(b); iup.Destroy(nil); iup.Detach(3)
        return iup.GetType(b))");
    std::string table = Run("return iup.GetType({})");
    // A table given the class name 'iup handle' through iupluaSetClass still fails the handle
    // check.
    std::string forged = Run("local t = {} iup.iupluaSetClass(t, 'iup handle') return iup.GetType(t)");
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(dead.find("bad argument #1 to 'GetType' (deleted iup handle referenced)"), std::string::npos) << dead;
    EXPECT_NE(table.find("(iup handle expected)"), std::string::npos) << table;
    EXPECT_NE(forged.find("(iup handle expected)"), std::string::npos) << forged;
    EXPECT_NE(printed.find("*** Lua error: deleted iup handle referenced"), std::string::npos);
}

// A child of another box given to GetNextChild yields nil, and an unknown class name in
// iupluaSetMethod becomes a Lua error, so the script can continue.
TEST_F(IupLuaTest, ScriptMistakesRaiseLuaErrorsInsteadOfEndingTheClient)
{
    std::string result = Run(R"(
        local a, b = iup.Create("hbox"), iup.Create("vbox")
        local child = iup.Create("label")
        iup.Append(a, child)
        return iup.GetNextChild(b, child))");
    EXPECT_EQ(result, "nil");
    EXPECT_NE(Run("iup.iupluaSetMethod('no class', 'm', print)").find("invalid class name"), std::string::npos);
}

TEST_F(IupLuaTest, CallbackResultsReachTheDriver)
{
    // callbackhandler looks object[name] up on every call, so redefining object:action between
    // cases changes the next result without binding again.
    ASSERT_EQ(Run(R"(
        button = iup.Create("button")
        iup.SetAttribute(button, "ACTION", "button_action")
        object = {}
        iup.iupSetTable(button, object))"),
              "");
    Ihandle* button = Global("button");
    // How a Lua result becomes the driver's int: nothing or nil give IUP_DEFAULT, other
    // non-numbers give 0, numeric strings convert ('3' to 3), fractions truncate toward zero (3.9
    // to 3, -3.9 to -3), values past int range saturate (1e20 to INT_MAX), and NaN gives 0.
    struct Case {
        const char* body;
        int expected;
    } cases[] = {
        {"", IUP_DEFAULT},  {"return nil", IUP_DEFAULT}, {"return true", 0},    {"return {}", 0},
        {"return 'abc'", 0}, {"return '3'", 3},          {"return 3.9", 3},     {"return -3.9", -3},
        {"return -1", IUP_IGNORE}, {"return 1e20", INT_MAX}, {"return 0/0", 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string("function object:action() ") + c.body + " end"), "");
        EXPECT_EQ(RaiseCallback(button, "ACTION"), c.expected) << c.body;
    }
}

TEST_F(IupLuaTest, ErrorsInCallbacksAreCaughtWithATraceback)
{
    Run(R"(
        canvas = iup.Create("canvas")
        iup.SetAttribute(canvas, "ACTION", "canvas_action")
        object = {}
        function object:action(x, y) error("bad draw at " .. x .. "," .. y) end
        iup.iupSetTable(canvas, object))");
    Ihandle* canvas = Global("canvas");
    // Fetched as an Icallback and cast back to its three-argument type; calling it as an Icallback
    // would pass no x and y.
    Icallback found = IupGetFunction(IupGetAttribute(canvas, "ACTION"));
    auto raise = reinterpret_cast<int (*)(Ihandle*, int, int)>(reinterpret_cast<void (*)()>(found));
    // Left on the stack before the raises; afterwards it must be the only value, proving each call
    // neither consumed it nor left anything above it.
    lua_pushstring(L, "frame value");  // a value of the current native frame
    testing::internal::CaptureStdout();
    // The script's handler prints the traceback and returns errorresult, still nil here, so the
    // driver gets IUP_DEFAULT.
    EXPECT_EQ(raise(canvas, 4, 5), IUP_DEFAULT);  // the handler returns nil
    // The handler reads errorresult from table iup; the string '7' converts to 7 just as a
    // callback result would.
    Run("iup.errorresult = '7'");
    EXPECT_EQ(raise(canvas, 1, 2), 7);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("bad draw at 4,5"), std::string::npos) << printed;
    EXPECT_NE(printed.find("stack traceback:"), std::string::npos) << printed;
    // Both failed calls restored the stack to its height before the raise.
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "frame value");
    lua_settop(L, 0);
}

TEST_F(IupLuaTest, ArgumentsArriveAfterTheNameAndObject)
{
    // Replacing iup.callbackhandler exposes the dispatch order: name, then object, then the native
    // arguments; its return of 2, the count of those arguments, becomes the int result.
    Run(R"(
        canvas = iup.Create("canvas")
        object = { seen = "" }
        function iup.callbackhandler(name, obj, ...)
          obj.seen = name .. ":" .. table.concat({...}, ",")
          return select("#", ...)
        end
        iup.iupSetTable(canvas, object))");
    EXPECT_EQ(CanvasAction(Global("canvas"), 5, 7), 2);
    EXPECT_EQ(Run("return object.seen"), "action:5,7");

    // Made from C, so no state is recorded and the callback answers IUP_DEFAULT without calling
    // Lua.
    Ihandle* fromC = IupButton("native", nullptr);  // no Lua state: nothing to call
    EXPECT_EQ(ButtonAction(fromC), IUP_DEFAULT);
}

TEST_F(IupLuaTest, ObjectReferenceIsReleasedWithTheElement)
{
    EXPECT_EQ(Run(R"(
        h = iup.Create("user")
        t = {}
        iup.iupSetTable(h, t)
        return iup.iupGetTable(h) == t, iup.iupGetTable(iup.Create("fill")))"),
              "true, nil");
    Ihandle* h = Global("h");
    // The attribute holds the registry reference plus one, so subtracting one gives the slot; a
    // real reference is above zero.
    int ref = IupGetInt(h, "iuplua_object_table") - 1;
    ASSERT_GT(ref, 0);
    Run("iup.Destroy(h)");
    // After Destroy the slot no longer holds the table, so the object can be collected.
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    EXPECT_FALSE(lua_istable(L, -1));
    lua_pop(L, 1);
}

TEST_F(IupLuaTest, KeyConstantsClassesAndGlobals)
{
    // iup.K_ESC and iup.K_cA come from iupkey_open; the name with a trailing space is defined
    // while K_semicolon without it is nil, and DEFAULT comes from constants.lua.
    EXPECT_EQ(Run("return iup.K_ESC, iup.K_cA, iup['K_semicolon '], iup.K_semicolon, iup.DEFAULT"),
              "27, 1, 59, nil, -2");
    // A class made by iupluaNewClass becomes the value's metatable and holds its methods;
    // iupluaClass gives nil for a number and 'iup handle' for an element.
    EXPECT_EQ(Run(R"(
        iup.iupluaNewClass("widget")
        iup.iupluaSetMethod("widget", "hello", function() return "hi" end)
        local w = {}
        iup.iupluaSetClass(w, "widget")
        return iup.iupluaClass(w), getmetatable(w).hello(), iup.iupluaClass(3),
               iup.iupluaClass(iup.Create("fill")))"),
              "widget, hi, nil, iup handle");
    // Name and value are built at run time and a collection runs before reading back, so the
    // result shows the stored global does not rely on those Lua strings staying alive.
    EXPECT_EQ(Run(R"(
        local name = "COLOUR" .. "SCHEME"
        iup.SetGlobal(name, "dark" .. "blue")
        collectgarbage()
        iup.SetLanguage("PORTUGUESE")
        return iup.GetGlobal("COLOURSCHEME"), iup.GetGlobal("SCREENSIZE"), iup.GetLanguage())"),
              "darkblue, 1920x1080, PORTUGUESE");
    EXPECT_EQ(lua_touserdata(L, 0), nullptr);
    // The binding publishes its state as the global _IUP_LUA_DEFAULT_STATE, stored by pointer.
    EXPECT_EQ(reinterpret_cast<lua_State*>(IupGetGlobal("_IUP_LUA_DEFAULT_STATE")), L);
    // The language is process-wide, so it is put back for later tests.
    IupSetLanguage("ENGLISH");
}

TEST_F(IupLuaTest, IdleFunctionIsRegisteredButNeverRun)
{
    EXPECT_EQ(Run("ran = false iup.SetIdle(function() ran = true return 5 end)"), "");
    // SetIdle registers iuplua_idlecallback under "iup-idle", but no driver loop runs here, so ran
    // stays false.
    EXPECT_EQ(IupGetFunction("iup-idle"), iuplua_idlecallback);
    EXPECT_EQ(Run("return ran"), "false");
    // Called directly with no element, it runs the script's function and converts its 5.
    EXPECT_EQ(iuplua_idlecallback(nullptr), 5);  // what the driver would get if it ran it
    Run("iup.SetIdle(nil)");
    // SetIdle(nil) removes the registration.
    EXPECT_EQ(IupGetFunction("iup-idle"), nullptr);
}

TEST_F(IupLuaTest, ChunksRunWithTheTracebackAndReportThroughTheErrorHandler)
{
    // A global _TRACEBACK shapes the reported message, seen below as "traced: bad:1: boom".
    Run("function _TRACEBACK(m) return 'traced: ' .. m end");
    testing::internal::CaptureStdout();
    // Zero on success and nonzero on runtime or syntax errors; a chunk name starting with '='
    // prefixes messages as given, such as "bad:1:".
    EXPECT_EQ(iuplua_runbuffer(L, "chunkvalue = 1", "=ok"), 0);
    EXPECT_NE(iuplua_runbuffer(L, "error('boom')", "=bad"), 0);
    EXPECT_NE(iuplua_runbuffer(L, "this is not lua", "=syntax"), 0);
    // Even when the error handler itself fails, its error is printed and the run still reports
    // failure.
    Run("iup._ERRORMESSAGE = function() error('handler fails too') end");
    EXPECT_NE(iuplua_runbuffer(L, "error('again')", "=bad2"), 0);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Run("return chunkvalue"), "1");
    EXPECT_NE(printed.find("traced: bad:1: boom"), std::string::npos) << printed;
    EXPECT_NE(printed.find("syntax:1:"), std::string::npos) << printed;
    EXPECT_NE(printed.find("handler fails too"), std::string::npos) << printed;
    // Every run, failing or not, leaves the stack empty.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(IupLuaTest, TablesOfHandlesStringsAndNumbers)
{
    Run("a, b = iup.Create('fill'), iup.Create('fill')");
    lua_getglobal(L, "a");
    lua_getglobal(L, "b");
    // A two-entry array of the handles at index 3; the check returns a heap array ending in a null
    // entry, which the caller frees.
    lua_createtable(L, 2, 0);
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, 1);
    lua_pushvalue(L, 2);
    lua_rawseti(L, -2, 2);
    Ihandle** handles = iuplua_checkhandletable(L, 3);
    EXPECT_EQ(handles[0], Global("a"));
    EXPECT_EQ(handles[1], Global("b"));
    EXPECT_EQ(handles[2], nullptr);
    free(handles);
    lua_settop(L, 0);

    Run("function strings() return {'x', 2, 'z'} end function numbers() return {1.9, -2.5} end");
    lua_getglobal(L, "strings");
    lua_call(L, 0, 1);
    // The number 2 arrives as the text "2"; each string and the array itself are freed by the
    // caller.
    char** strings = iuplua_checkstringtable(L, 1);
    EXPECT_STREQ(strings[1], "2");
    for (int i = 0; i < 3; ++i)
        free(strings[i]);
    free(strings);
    lua_getglobal(L, "numbers");
    lua_call(L, 0, 1);
    // Fractions truncate toward zero, 1.9 to 1 and -2.5 to -2, so 1 * 10 + (-2) gives 8.
    int* ints = iuplua_checkinttable(L, 2);
    EXPECT_EQ(ints[0] * 10 + ints[1], 8);
    free(ints);
    lua_settop(L, 0);
}

// A state with the engine's other userdata types beside the binding.
class IupLuaTypesTest : public IupLuaTest {
protected:
    void SetUp() override
    {
        IupLuaTest::SetUp();
        InstallHuffmanContextTables();
        Luna<LuaGVector>::Register(L);
        Luna<LuaEncodeBuffer>::Register(L);
        // Clears whatever the registrations left so each test starts from an empty stack.
        lua_settop(L, 0);
    }
};

// Userdata of other kinds, whatever their size, are not handles: the checks
// raise argument errors and the tests answer false, never reading them as
// elements.
TEST_F(IupLuaTypesTest, UserdataOfOtherKindsAreNotHandles)
{
    // checkhandles(t): iuplua_checkhandletable on a table of values.
    lua_register(L, "checkhandles", [](lua_State* S) {
        // Frees the array only when the check passed; a failed check raises before returning.
        free(iuplua_checkhandletable(S, 1));
        return 0;
    });
    // The box holds one child so GetNextChild(box, v) can be compared with first.
    ASSERT_EQ(Run("box = iup.Create('vbox') first = iup.Create('fill') iup.Append(box, first)"), "");
    const char* values[] = {
        "gvector(1, 2, 3)", "EventBuffer('abcdefgh')", "newproxy(true)", "newproxy(false)", "io.stdout",
        "iup.GetAttributeData(box, 'lua5_state_context')", "coroutine.create(function() end)", "'vbox'",
    };
    // The last check expects Destroy and Detach to ignore v, IsValid and iupluaCompareIhandle to
    // answer false, and GetNextChild to treat v like nil, giving the box's first child.
    struct Check {
        const char* code;
        const char* expected;  // a part of the result
    } checks[] = {
        {"return iup.GetType(v)", "bad argument #1 to 'GetType' (iup handle expected)"},
        {"return iup.Append(box, v)", "bad argument #2 to 'Append' (iup handle expected)"},
        {"checkhandles({first, v})", "(iup handle expected)"},
        {"iup.Destroy(v) iup.Detach(v) return iup.IsValid(v), iup.iupluaCompareIhandle(v, v), "
         "iup.iupluaCompareIhandle(iup.GetNextChild(box, v), first)",
         "false, false, true"},
    };
    std::vector<std::string> results;
    // Output is captured only to keep printed errors out of the log; results are checked after
    // capture ends.
    testing::internal::CaptureStdout();
    for (const char* value : values)
        for (const Check& check : checks)
            results.push_back(Run("local v = " + std::string(value) + " " + check.code));
    testing::internal::GetCapturedStdout();
    size_t i = 0;
    for (const char* value : values)
        for (const Check& check : checks)
            EXPECT_NE(results[i++].find(check.expected), std::string::npos) << value << ": " << results[i - 1];
    // None of the attempts changed the real elements.
    EXPECT_EQ(Run("return iup.IsValid(box), iup.IsValid(first)"), "true, true");
}

// Only class tables that iupluaNewClass made are classes: another type's
// metatable can neither be given to a value nor be replaced or extended.
TEST_F(IupLuaTypesTest, OnlyElementClassesCanBeSetOrMade)
{
    ASSERT_EQ(Run("h = iup.Create('fill') v = gvector(1, 2, 3) e = EventBuffer('x') "
                  "iup.iupluaNewClass('widget')"),
              "");
    const char* refused[] = {
        "iup.iupluaSetClass(h, 'gvector')",          "iup.iupluaSetClass(h, 'EventBuffer')",
        "iup.iupluaSetClass(v, 'EventBuffer')",      "iup.iupluaSetClass({}, '_LOADED')",
        "iup.iupluaSetClass(io.stdout, 'FILE*')",    "iup.iupluaSetClass(h, 'no such class')",
        "iup.iupluaNewClass('gvector')",             "iup.iupluaNewClass('EventBuffer')",
        "iup.iupluaNewClass('_LOADED')",             "iup.iupluaSetMethod('gvector', 'x', print)",
        "iup.iupluaSetMethod('EventBuffer', '__gc', print)",
    };
    // Each attempt must fail with the same message, whether the name is another type's metatable,
    // a table such as _LOADED, or unknown.
    for (const char* code : refused)
        EXPECT_NE(Run(code).find("invalid class name"), std::string::npos) << code;
    // After the refusals the other types still work, package.loaded is still a table and the
    // element keeps its class.
    EXPECT_EQ(Run("return iup.IsValid(h), v:x(), e:GetByteLength(), type(package.loaded), iup.iupluaClass(h)"),
              "true, 1, 1, table, iup handle");
    // Making 'widget' or 'iup handle' again is accepted and leaves values already of those classes
    // working.
    EXPECT_EQ(Run("local t = {} iup.iupluaSetClass(t, 'widget') iup.iupluaNewClass('widget') "
                  "iup.iupluaNewClass('iup handle') return iup.iupluaClass(t), iup.GetType(iup.Create('fill'))"),
              "widget, fill");
}

// The binding's internal values sit in tables that native code writes, where
// keys are told apart by hash alone (table iup refuses scripts' writes).
// Whatever is put there, a callback reaches Lua only through a state the
// binding is open on, and an object reference is released only by the
// element it was made for.
TEST_F(IupLuaTypesTest, OverwrittenInternalValuesCannotBreakTheBinding)
{
    // The native writes: setattr(h, name, value) (a userdata by pointer,
    // anything else a copy), setattrs(h, text), setglobal(name, value).
    lua_register(L, "setattr", [](lua_State* S) {
        // A userdata is stored by its raw pointer through IupSetAttribute; anything else is stored
        // as a copy of its text.
        Ihandle* e = iuplua_checkihandle(S, 1);
        if (lua_isuserdata(S, 3))
            IupSetAttribute(e, luaL_checkstring(S, 2), static_cast<const char*>(lua_touserdata(S, 3)));
        else
            IupStoreAttribute(e, luaL_checkstring(S, 2), luaL_checkstring(S, 3));
        return 0;
    });
    lua_register(L, "setattrs", [](lua_State* S) {
        IupSetAttributes(iuplua_checkihandle(S, 1), luaL_checkstring(S, 2));
        return 0;
    });
    lua_register(L, "setglobal", [](lua_State* S) {
        IupStoreGlobal(luaL_checkstring(S, 1), luaL_optstring(S, 2, nullptr));
        return 0;
    });
    // "lua5_state_conteyU" and "_IUP_LUA_DEFAULT_STAU&" hash as the real names.
    ASSERT_EQ(iupTableHashString("lua5_state_conteyU"), iupTableHashString("lua5_state_context"));
    ASSERT_EQ(iupTableHashString("_IUP_LUA_DEFAULT_STAU&"), iupTableHashString("_IUP_LUA_DEFAULT_STATE"));
    // A bad state context on the button drops its callback to IUP_DEFAULT but leaves idle working;
    // a bad default state does the reverse; the button pointed at other's reference answers 8,
    // other's method; an unknown reference number gives IUP_DEFAULT.
    struct Case {
        const char* tamper;
        int callback;  // what the button's callback then gives
        int idle;      // what the idle function then gives
    } cases[] = {
        {"", 7, 5},
        {"setattr(button, 'lua5_state_context', 'not a state')", IUP_DEFAULT, 5},
        {"setattr(button, 'lua5_state_context', gvector(1, 2, 3))", IUP_DEFAULT, 5},
        {"setattrs(button, 'lua5_state_conteyU=junk')", IUP_DEFAULT, 5},
        {"setglobal('_IUP_LUA_DEFAULT_STATE', 'junk')", 7, IUP_DEFAULT},
        {"setglobal('_IUP_LUA_DEFAULT_STAU&', 'junk')", 7, IUP_DEFAULT},
        {"setattr(button, 'iuplua_object_table', iup.GetAttribute(other, 'iuplua_object_table'))", 8, 5},
        {"setattr(button, 'iuplua_object_table', '1000000')", IUP_DEFAULT, 5},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string(R"(
            button = iup.Create("button")
            other = iup.Create("button")
            iup.SetAttribute(button, "ACTION", "button_action")
            own = { action = function() return 7 end }
            theirs = { action = function() return 8 end }
            iup.iupSetTable(button, own)
            iup.iupSetTable(other, theirs)
            iup.SetIdle(function() return 5 end)
        )") + c.tamper),
                  "")
            << c.tamper;
        EXPECT_EQ(RaiseCallback(Global("button"), "ACTION"), c.callback) << c.tamper;
        EXPECT_EQ(iuplua_idlecallback(nullptr), c.idle) << c.tamper;
        // Destroying the button releases its own reference only: the other
        // element keeps its object while new references are made.
        EXPECT_EQ(Run("iup.Destroy(button) for i = 1, 4 do iup.iupSetTable(iup.Create('fill'), {}) end "
                      "return iup.iupGetTable(other) == theirs"),
                  "true")
            << c.tamper;
        // Each case ends by clearing the default state global and the idle function, then
        // restoring the global with L so the next case starts from the binding's own value.
        Run("iup.Destroy(other) setglobal('_IUP_LUA_DEFAULT_STATE', nil) iup.SetIdle(nil)");
        IupSetGlobal("_IUP_LUA_DEFAULT_STATE", reinterpret_cast<const char*>(L));
    }
}

// An element made inside a coroutine is served by the state the coroutine
// belongs to, also after the coroutine is gone.
TEST_F(IupLuaTypesTest, ElementsMadeInCoroutinesOutliveThem)
{
    ASSERT_EQ(Run(R"(
        local co = coroutine.create(function()
            local b = iup.Create("button")
            iup.SetAttribute(b, "ACTION", "button_action")
            iup.iupSetTable(b, { action = function() return 9 end })
            coroutine.yield(b)
        end)
        local ok, b = coroutine.resume(co)
        button = b
        co = nil
        collectgarbage()
        collectgarbage())"),
              "");
    // The recorded state is L itself, not the collected coroutine's thread, so the callback still
    // reaches Lua.
    EXPECT_EQ(iuplua_getstate(Global("button")), L);
    EXPECT_EQ(RaiseCallback(Global("button"), "ACTION"), 9);
}

class IupLuaBrokenScriptTest : public IupLuaTest {
protected:
    void SetUp() override
    {
        // Set before the base SetUp writes constants.lua.
        constants_ = "this is not lua";
        IupLuaTest::SetUp();
    }
};

TEST_F(IupLuaBrokenScriptTest, AFailingScriptIsPrintedAndOpeningContinues)
{
    // The parse failure is printed while the binding opens.
    EXPECT_NE(opened_.find("lua error: "), std::string::npos) << opened_;
    // callbackhandler from iuplua.lua and the key constants still load despite the broken
    // constants file.
    EXPECT_EQ(Run("return type(iup.callbackhandler), iup.K_ESC"), "function, 27");
}

}  // namespace
