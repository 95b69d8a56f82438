// Table iup row by row: what each function gives the scripts, that each
// driver row reaches its driver function with the script's arguments and
// hands back the driver's answers, userdata attribute values kept alive
// exactly while an attribute holds them, and the binding's own attributes
// out of the scripts' reach.
//
// The driver functions the rows call are wrapped at link time (the linker's
// --wrap of test_iup_lua, see iup.cmake): each wrapper records the outermost
// call and its answer while a row runs, then runs the driver's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "iup/itable.h"
#include "iup/iuplua5/iuplua.h"
#include "iupluatest.h"
#include "iuptest.h"
#include "quorvath2/commonlua/luahost.h"

namespace {

std::vector<std::string> gCalls;    // "Name(arguments)" of each outermost call
std::vector<std::string> gAnswers;  // what those calls answered, in order
bool gRecording = false;
int gDepth = 0;

std::string NameOf(Ihandle* e)
{
    if (!e)
        return "nil";
    const char* name = IupGetName(e);
    return name ? name : "(unnamed)";
}

std::string Text(const char* text)
{
    return text ? text : "nil";
}

// Lua values as the tables below write them: handles by their names.
std::string LuaValue(lua_State* L, int n)
{
    if (Ihandle* e = iuplua_tohandle(L, n))
        return NameOf(e);
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, n);
    lua_call(L, 1, 1);
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
}

std::string LuaValues(lua_State* L, int first, int last, const char* separator)
{
    std::string text;
    for (int i = first; i <= last; ++i)
        text += (i > first ? separator : "") + LuaValue(L, i);
    return text;
}

// One driver call: recorded when it is the outermost one of a row.
class Call {
public:
    explicit Call(std::string text) : outer_(gRecording && gDepth == 0)
    {
        if (outer_)
            gCalls.push_back(std::move(text));
        ++gDepth;
    }
    ~Call() { --gDepth; }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    int Answer(int n)
    {
        Record(std::to_string(n));
        return n;
    }
    Ihandle* Answer(Ihandle* e)
    {
        Record(NameOf(e));
        return e;
    }
    char* Answer(char* text)
    {
        Record(Text(text));
        return text;
    }
    void Record(std::string answer)
    {
        if (outer_)
            gAnswers.push_back(std::move(answer));
    }

private:
    bool outer_;
};

std::string Args(std::initializer_list<std::string> args)
{
    std::string text;
    for (const std::string& a : args)
        text += (text.empty() ? "" : ",") + a;
    return text;
}

}  // namespace

// The wrapped driver functions (their linkage names).
extern "C" {
void __real__Z8IupFlushv();
int __real__Z7IupHelpPKc(const char*);
int __real__Z11IupLoopStepv();
int __real__Z11IupMainLoopv();
int __real__Z6IupMapP7Ihandle(Ihandle*);
char* __real__Z10IupMapFontPKc(const char*);
char* __real__Z12IupUnMapFontPKc(const char*);
void __real__Z10IupMessagePKcS0_(const char*, const char*);
int __real__Z8IupPopupP7Ihandleii(Ihandle*, int, int);
void __real__Z11IupSetOwnerP7IhandleS0_(Ihandle*, Ihandle*);
Ihandle* __real__Z11IupGetFocusv();
Ihandle* __real__Z11IupSetFocusP7Ihandle(Ihandle*);
Ihandle* __real__Z13IupGetCapturev();
Ihandle* __real__Z13IupSetCaptureP7Ihandle(Ihandle*);
void __real__Z17IupReleaseCaptureP7Ihandle(Ihandle*);
int __real__Z7IupShowP7Ihandle(Ihandle*);
int __real__Z9IupShowXYP7Ihandleii(Ihandle*, int, int);
int __real__Z7IupHideP7Ihandle(Ihandle*);
void __real__Z10IupRefreshP7Ihandle(Ihandle*);
void __real__Z9qdAnimateP7Ihandleiiiiiiiiii(Ihandle*, int, int, int, int, int, int, int, int, int, int);
int __real__Z21qdForceControlVisibleP7Ihandleii(Ihandle*, int, int);
int __real__Z24qdEndForceControlVisibleP7Ihandle(Ihandle*);
int __real__Z15qdLuaDoDragDropP9lua_State(lua_State*);
int __real__Z19qdLuaCancelDragDropP9lua_State(lua_State*);
int __real__Z21qdLuaRetrievePasswordP9lua_State(lua_State*);

void __wrap__Z8IupFlushv()
{
    Call c("IupFlush()");
    __real__Z8IupFlushv();
}
int __wrap__Z7IupHelpPKc(const char* url)
{
    Call c("IupHelp(" + Text(url) + ")");
    return c.Answer(__real__Z7IupHelpPKc(url));
}
int __wrap__Z11IupLoopStepv()
{
    Call c("IupLoopStep()");
    return c.Answer(__real__Z11IupLoopStepv());
}
int __wrap__Z11IupMainLoopv()
{
    Call c("IupMainLoop()");
    return c.Answer(__real__Z11IupMainLoopv());
}
int __wrap__Z6IupMapP7Ihandle(Ihandle* e)
{
    Call c("IupMap(" + NameOf(e) + ")");
    return c.Answer(__real__Z6IupMapP7Ihandle(e));
}
char* __wrap__Z10IupMapFontPKc(const char* font)
{
    Call c("IupMapFont(" + Text(font) + ")");
    return c.Answer(__real__Z10IupMapFontPKc(font));
}
char* __wrap__Z12IupUnMapFontPKc(const char* font)
{
    Call c("IupUnMapFont(" + Text(font) + ")");
    return c.Answer(__real__Z12IupUnMapFontPKc(font));
}
void __wrap__Z10IupMessagePKcS0_(const char* title, const char* text)
{
    Call c("IupMessage(" + Args({Text(title), Text(text)}) + ")");
    __real__Z10IupMessagePKcS0_(title, text);
}
int __wrap__Z8IupPopupP7Ihandleii(Ihandle* e, int x, int y)
{
    Call c("IupPopup(" + Args({NameOf(e), std::to_string(x), std::to_string(y)}) + ")");
    return c.Answer(__real__Z8IupPopupP7Ihandleii(e, x, y));
}
void __wrap__Z11IupSetOwnerP7IhandleS0_(Ihandle* a, Ihandle* b)
{
    Call c("IupSetOwner(" + Args({NameOf(a), NameOf(b)}) + ")");
    __real__Z11IupSetOwnerP7IhandleS0_(a, b);
}
Ihandle* __wrap__Z11IupGetFocusv()
{
    Call c("IupGetFocus()");
    return c.Answer(__real__Z11IupGetFocusv());
}
Ihandle* __wrap__Z11IupSetFocusP7Ihandle(Ihandle* e)
{
    Call c("IupSetFocus(" + NameOf(e) + ")");
    return c.Answer(__real__Z11IupSetFocusP7Ihandle(e));
}
Ihandle* __wrap__Z13IupGetCapturev()
{
    Call c("IupGetCapture()");
    return c.Answer(__real__Z13IupGetCapturev());
}
Ihandle* __wrap__Z13IupSetCaptureP7Ihandle(Ihandle* e)
{
    Call c("IupSetCapture(" + NameOf(e) + ")");
    return c.Answer(__real__Z13IupSetCaptureP7Ihandle(e));
}
void __wrap__Z17IupReleaseCaptureP7Ihandle(Ihandle* e)
{
    Call c("IupReleaseCapture(" + NameOf(e) + ")");
    __real__Z17IupReleaseCaptureP7Ihandle(e);
}
int __wrap__Z7IupShowP7Ihandle(Ihandle* e)
{
    Call c("IupShow(" + NameOf(e) + ")");
    return c.Answer(__real__Z7IupShowP7Ihandle(e));
}
int __wrap__Z9IupShowXYP7Ihandleii(Ihandle* e, int x, int y)
{
    Call c("IupShowXY(" + Args({NameOf(e), std::to_string(x), std::to_string(y)}) + ")");
    return c.Answer(__real__Z9IupShowXYP7Ihandleii(e, x, y));
}
int __wrap__Z7IupHideP7Ihandle(Ihandle* e)
{
    Call c("IupHide(" + NameOf(e) + ")");
    return c.Answer(__real__Z7IupHideP7Ihandle(e));
}
void __wrap__Z10IupRefreshP7Ihandle(Ihandle* e)
{
    Call c("IupRefresh(" + NameOf(e) + ")");
    __real__Z10IupRefreshP7Ihandle(e);
}
void __wrap__Z9qdAnimateP7Ihandleiiiiiiiiii(Ihandle* e, int x0, int y0, int w0, int h0, int x1, int y1, int w1,
                                             int h1, int duration, int kind)
{
    Call c("qdAnimate(" +
           Args({NameOf(e), std::to_string(x0), std::to_string(y0), std::to_string(w0), std::to_string(h0),
                 std::to_string(x1), std::to_string(y1), std::to_string(w1), std::to_string(h1),
                 std::to_string(duration), std::to_string(kind)}) +
           ")");
    __real__Z9qdAnimateP7Ihandleiiiiiiiiii(e, x0, y0, w0, h0, x1, y1, w1, h1, duration, kind);
}
int __wrap__Z21qdForceControlVisibleP7Ihandleii(Ihandle* e, int a, int b)
{
    Call c("qdForceControlVisible(" + Args({NameOf(e), std::to_string(a), std::to_string(b)}) + ")");
    return c.Answer(__real__Z21qdForceControlVisibleP7Ihandleii(e, a, b));
}
int __wrap__Z24qdEndForceControlVisibleP7Ihandle(Ihandle* e)
{
    Call c("qdEndForceControlVisible(" + NameOf(e) + ")");
    return c.Answer(__real__Z24qdEndForceControlVisibleP7Ihandle(e));
}
}

namespace {

// The driver's Lua functions: their arguments, and each result they push.
int RecordLuaCall(lua_State* L, const char* name, int (*real)(lua_State*))
{
    Call c(std::string(name) + "(" + LuaValues(L, 1, lua_gettop(L), ",") + ")");
    int results = real(L);
    for (int i = lua_gettop(L) - results + 1; i <= lua_gettop(L); ++i)
        c.Record(LuaValue(L, i));
    return results;
}

}  // namespace

extern "C" {
int __wrap__Z15qdLuaDoDragDropP9lua_State(lua_State* L)
{
    return RecordLuaCall(L, "qdLuaDoDragDrop", __real__Z15qdLuaDoDragDropP9lua_State);
}
int __wrap__Z19qdLuaCancelDragDropP9lua_State(lua_State* L)
{
    return RecordLuaCall(L, "qdLuaCancelDragDrop", __real__Z19qdLuaCancelDragDropP9lua_State);
}
int __wrap__Z21qdLuaRetrievePasswordP9lua_State(lua_State* L)
{
    return RecordLuaCall(L, "qdLuaRetrievePassword", __real__Z21qdLuaRetrievePasswordP9lua_State);
}
}

namespace {

constexpr const char* kIupLua = R"(
function _ERRORMESSAGE(message) print(message) end
function callbackhandler(name, object, ...)
  local method = object and object[name]
  if method then return method(object, ...) end
end
)";

// The binding open on a fresh state, with a dialog holding a button and a
// text, each a named handle in a global of its name (dlg, box, button,
// text), and a weak table `weak` for watching collection.
class IupLuaApiTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        ASSERT_TRUE(scratch_.Open(kIupLua, ""));
        L = scratch_.L;
        iuplua_open(L);
        iupkey_open(L);
        button = IupButton("Ok", nullptr);
        text = IupText(nullptr);
        box = IupVbox(button, text, nullptr);
        dlg = IupDialog(box);
        for (auto [name, e] : {std::pair{"dlg", dlg}, {"box", box}, {"button", button}, {"text", text}}) {
            IupSetHandle(name, e);
            iuplua_setstate(L, e);
            iuplua_pushhandle(L, e);
            lua_setglobal(L, name);
        }
        ASSERT_EQ(Run("weak = setmetatable({}, {__mode = 'v'})"), "");
    }
    void TearDown() override
    {
        gRecording = false;
        while (Ihandle* d = iupDlgListFirst())
            IupDestroy(d);
        IupTest::TearDown();
        scratch_.Close();
    }

    // Runs code; its results joined by ", " (handles by name), or
    // "error: ...".
    std::string Run(const std::string& code)
    {
        int top = lua_gettop(L);
        std::string out;
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0)
            out = std::string("error: ") + lua_tostring(L, -1);
        else
            out = LuaValues(L, top + 1, lua_gettop(L), ", ");
        lua_settop(L, top);
        return out;
    }

    // Runs code recording the driver calls; the calls joined by blanks.
    std::string RunRecorded(const std::string& code, std::string* results)
    {
        gCalls.clear();
        gAnswers.clear();
        gRecording = true;
        *results = Run(code);
        gRecording = false;
        std::string calls;
        for (const std::string& c : gCalls)
            calls += (calls.empty() ? "" : " ") + c;
        return calls;
    }

    std::string Answers() const
    {
        std::string text;
        for (const std::string& a : gAnswers)
            text += (text.empty() ? "" : ", ") + a;
        return text;
    }

    lua_State* L = nullptr;
    Ihandle* dlg = nullptr;
    Ihandle* box = nullptr;
    Ihandle* button = nullptr;
    Ihandle* text = nullptr;

private:
    IupLuaScratch scratch_;
};

// Every row of the table is a function once the binding is open.
TEST_F(IupLuaApiTest, EveryRowIsAFunctionOfTableIup)
{
    const char* rows[] = {
        "Append", "Destroy", "Detach", "Flush", "Version", "GetAttribute", "GetAttributeData", "GetAttributes",
        "GetDialog", "GetFocus", "GetCapture", "GetType", "GetGlobal", "GetHandle", "GetLanguage", "GetName",
        "Help", "Hide", "LoopStep", "MainLoop", "Map", "MapFont", "Message", "NextField", "Popup",
        "PreviousField", "SetAttribute", "SetAttributes", "isbutton1", "isbutton2", "isbutton3", "isshift",
        "iscontrol", "isdouble", "GetParent", "SetOwner", "GetNextChild", "VersionNumber", "GetBrother",
        "SetFocus", "SetCapture", "ReleaseCapture", "SetGlobal", "SetHandle", "SetIdle", "SetLanguage", "Show",
        "Refresh", "ShowXY", "StoreAttribute", "StoreGlobal", "UnMapFont", "GetFromC", "xCODE", "isxkey",
        "Load", "GetText", "Scanf",
        "iupGetTable", "iupSetTable", "iupluaSetClass", "iupluaNewClass", "iupluaSetMethod", "iupluaClass",
        "iupluaCompareIhandle", "SetDefaultFontSize", "AddFontTexture", "AddFontGlyph", "UpdateFontGlyph",
        "GetFontGlyphHeights", "ChangeFont", "GetCurrentFont", "Animate", "DoDragDrop", "CancelDragDrop",
        "EndForceControlVisible", "ForceControlVisible", "RetrievePassword", "IsValid",
    };
    for (const char* row : rows)
        EXPECT_EQ(Run(std::string("return type(iup.") + row + ")"), "function") << row;
    EXPECT_EQ(Run("iup.SetDefaultFontSize(21)"), "");
    EXPECT_EQ(qdMetrics.fontsize, 21.0f);
}

// Rows that answer from their arguments or the core alone.
TEST_F(IupLuaApiTest, RowsAnsweringFromTheirArguments)
{
    ASSERT_EQ(Run("iup.SetAttribute(button, 'WID', 'x') iup.SetAttribute(button, 'wid', 'y') "
                  "iup.SetAttribute(button, 'TITLE', 'Fire')"),
              "");
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return type(iup.GetAttribute(button, 'WID')), type(iup.GetAttribute(button, 'wid'))",
         "userdata, userdata"},
        {"return iup.GetAttribute(button, 'TITLE'), iup.GetAttribute(button, 'NOSUCH')", "Fire, nil"},
        {"return iup.isshift('S'), iup.isdouble('S'), iup.isshift(''), iup.isshift('s')", "1, nil, nil, nil"},
        {"return iup.isshift('SC123D'), iup.iscontrol('SC123D'), iup.isbutton1('SC123D'), "
         "iup.isbutton2('SC123D'), iup.isbutton3('SC123D'), iup.isdouble('SC123D')",
         "1, 1, 1, 1, 1, 1"},
        {"return iup.iscontrol(' S'), iup.isbutton1('  2'), iup.isbutton2('   3'), iup.isbutton3('    D'), "
         "iup.isdouble('     1')",
         "nil, nil, nil, nil, nil"},
        {"return iup.isbutton3('  123'), iup.isbutton3('  12')", "1, nil"},
        {"return iup.xCODE(65), iup.isxkey(321), iup.isxkey(65), iup.xCODE(65.9), iup.xCODE(321)",
         "321, 256, 0, 321, 321"},
        {"return iup.GetFromC({'button'}), iup.GetFromC({'nobody'}), iup.GetFromC(1, 2, {'text'})",
         "button, nil, text"},
        {"return iup.GetNextChild(box, nil), iup.GetNextChild(box, button), iup.GetNextChild(box, text), "
         "iup.GetNextChild(box, 'junk')",
         "button, text, nil, button"},
        {"return iup.GetNextChild(dlg, button), iup.GetNextChild(box, dlg)", "nil, nil"},
        {"local b = iup.GetHandle('button') iup.Detach(b) iup.Detach(b) return iup.GetParent(b), iup.IsValid(b)",
         "nil, true"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.code), c.expected) << c.code;

    for (const char* bad : {"return iup.GetFromC(1)", "return iup.GetFromC()", "return iup.GetFromC({1})",
                            "return iup.GetFromC({'button'}, 1)"})
        EXPECT_NE(Run(bad).find("IupGetFromC: wrong arguments to function"), std::string::npos) << bad;
    for (const char* bad : {"return iup.isshift()", "return iup.xCODE('x')", "return iup.SetOwner(button)"})
        EXPECT_NE(Run(bad).find("bad argument"), std::string::npos) << bad;
}

// Each driver row calls its driver function with the script's arguments
// and gives back what the driver answered. A null `results` means: the
// row's results are the driver's answers, in call order.
TEST_F(IupLuaApiTest, DriverRowsReachTheirDriverFunctions)
{
    const struct {
        bool mapped;  // the dialog is mapped before the row runs
        const char* code;
        const char* calls;
        const char* results;
    } rows[] = {
        {false, "iup.Flush()", "IupFlush()", ""},
        {false, "return iup.Help('help.html')", "IupHelp(help.html)", ""},
        {false, "return iup.LoopStep(), iup.MainLoop()", "IupLoopStep() IupMainLoop()", "0, 0"},
        {false, "return iup.MapFont('Courier, 12'), iup.UnMapFont('Helvetica')",
         "IupMapFont(Courier, 12) IupUnMapFont(Helvetica)", "nil, nil"},
        {false, "iup.Message('Note', 'one\\ntwo')", "IupMessage(Note,one\ntwo)", ""},
        {false, "return iup.Map(dlg)", "IupMap(dlg)", "0"},
        {false, "return iup.Show(dlg)", "IupShow(dlg)", "0"},
        {false, "return iup.ShowXY(dlg, 10.9, -3)", "IupShowXY(dlg,10,-3)", "0"},
        {false, "return iup.Hide(button)", "IupHide(button)", "1"},
        {true, "return iup.Hide(button)", "IupHide(button)", "0"},
        {false, "return iup.Popup(dlg, 5, 1e10)", "IupPopup(dlg,5,2147483647)", nullptr},
        {false, "iup.Refresh(dlg)", "IupRefresh(dlg)", ""},
        {true, "iup.SetOwner(button, dlg)", "IupSetOwner(button,dlg)", ""},
        {true, "return iup.SetFocus(text), iup.GetFocus(), iup.SetFocus(button)",
         "IupSetFocus(text) IupGetFocus() IupSetFocus(button)", nullptr},
        {true, "return iup.SetFocus(3), iup.SetFocus(nil), iup.SetFocus({})", "", "nil, nil, nil"},
        {true, "return iup.SetCapture(button), iup.GetCapture(), iup.SetCapture(text)",
         "IupSetCapture(button) IupGetCapture() IupSetCapture(text)", nullptr},
        {true, "iup.ReleaseCapture(text)", "IupReleaseCapture(text)", ""},
        {true, "return iup.NextField(button), iup.PreviousField(button)", "IupSetFocus(text) IupSetFocus(text)",
         "text, text"},
        {true, "iup.Animate(button, 1, 2, 3.9)",
         "qdAnimate(button,1,2,3,-2147483647,-2147483647,-2147483647,-2147483647,-2147483647,0,0)", ""},
        {true, "iup.Animate(button, 1, 2, 3, 4, 5, 6, 7, 8, 250.8, 2)", "qdAnimate(button,1,2,3,4,5,6,7,8,250,2)",
         ""},
        {true, "iup.Animate(button, nil, -5, nil, nil, nil, nil, nil, 9, nil, 1)",
         "qdAnimate(button,-2147483647,-5,-2147483647,-2147483647,-2147483647,-2147483647,-2147483647,9,0,1)", ""},
        {true, "return iup.ForceControlVisible(button, 10.5, 300), iup.EndForceControlVisible(button)",
         "qdForceControlVisible(button,10,300) qdEndForceControlVisible(button)", nullptr},
        {false, "return iup.ForceControlVisible(button, 0, 0), iup.EndForceControlVisible(button)",
         "qdForceControlVisible(button,0,0) qdEndForceControlVisible(button)", "1, 1"},
        {true, "return iup.DoDragDrop('cargo', button, 3)", "qdLuaDoDragDrop(cargo,button,3)", nullptr},
        {true, "return iup.CancelDragDrop()", "qdLuaCancelDragDrop()", nullptr},
        {true, "return iup.RetrievePassword(text)", "qdLuaRetrievePassword(text)", nullptr},
    };
    for (const auto& row : rows) {
        TearDown();
        SetUp();
        if (row.mapped) {
            // Shown: an element of a dialog that is only mapped is not
            // visible, so it takes no focus.
            ASSERT_EQ(IupShow(dlg), 0);
        }
        std::string results;
        EXPECT_EQ(RunRecorded(row.code, &results), row.calls) << row.code;
        EXPECT_EQ(results, row.results ? row.results : Answers()) << row.code;
    }
}

// Rows that take a handle raise an argument error for anything else, a
// dead handle included, and never reach the driver.
TEST_F(IupLuaApiTest, DriverRowsCheckTheirHandles)
{
    const char* calls[] = {
        "iup.Hide(h)",          "iup.Map(h)",           "iup.Popup(h, 0, 0)",        "iup.NextField(h)",
        "iup.PreviousField(h)", "iup.SetOwner(h, dlg)", "iup.SetOwner(dlg, h)",      "iup.SetCapture(h)",
        "iup.ReleaseCapture(h)", "iup.Show(h)",         "iup.Refresh(h)",            "iup.ShowXY(h, 0, 0)",
        "iup.Animate(h)",       "iup.EndForceControlVisible(h)", "iup.ForceControlVisible(h, 0, 0)",
    };
    testing::internal::CaptureStdout();
    for (const char* value : {"{}", "3", "nil", "dead"}) {
        for (const char* call : calls) {
            std::string results;
            std::string code = std::string("local dead = iup.GetHandle('text') iup.Destroy(dead) local h = ") +
                               value + " " + call;
            EXPECT_EQ(RunRecorded(code, &results), "") << code;
            EXPECT_NE(results.find("bad argument"), std::string::npos) << code << ": " << results;
            TearDown();
            SetUp();
        }
    }
    testing::internal::GetCapturedStdout();
}

// An attribute set to a full userdata keeps it alive while the attribute
// holds it and gives it back as itself; once the attribute is removed,
// replaced or its element destroyed, the userdata can be collected. A
// zero-size proxy holds no zero byte (the core keeps an empty text standing
// for it); an iup handle's block does.
TEST_F(IupLuaApiTest, UserdataAttributesLiveExactlyAsLongAsTheirAttribute)
{
    const char* values[] = {"newproxy(false)", "iup.GetHandle('dlg')"};
    const struct {
        const char* release;
        const char* after;  // the type of the button's CARGO then (null: no button)
    } releases[] = {
        {"iup.SetAttribute(button, 'CARGO', nil)", "nil"},
        {"iup.StoreAttribute(button, 'CARGO', 'text now')", "string"},
        {"iup.SetAttribute(button, 'CARGO', newproxy(false))", "userdata"},
        {"iup.SetAttributes(button, 'CARGO=plain')", "string"},
        {"iup.Destroy(button)", nullptr},
    };
    for (const char* value : values) {
        for (const auto& r : releases) {
            std::string where = std::string(value) + " / " + r.release;
            ASSERT_EQ(Run(std::string("local u = ") + value + R"(
                weak[1] = u
                iup.SetAttribute(button, 'CARGO', u)
                iup.SetAttribute(button, 'CARGO', u)
                iup.StoreAttribute(text, 'CARGO', u))"),
                      "")
                << where;
            EXPECT_EQ(Run("collectgarbage() collectgarbage() return weak[1] ~= nil, "
                          "rawequal(iup.GetAttribute(button, 'CARGO'), weak[1]), "
                          "rawequal(iup.GetAttribute(text, 'CARGO'), weak[1])"),
                      "true, true, true")
                << where;
            // Native readers take the value as text and stay inside it.
            EXPECT_NE(IupGetAttribute(button, "CARGO"), nullptr);
            EXPECT_NE(std::string(IupGetAttributes(button)).find("CARGO="), std::string::npos);

            ASSERT_EQ(Run(std::string(r.release) + " iup.SetAttribute(text, 'CARGO', nil)"), "") << where;
            EXPECT_EQ(Run("collectgarbage() collectgarbage() return weak[1] == nil"), "true") << where;
            if (r.after) {
                EXPECT_EQ(Run("return type(iup.GetAttribute(button, 'CARGO'))"), r.after) << where;
            }
            TearDown();
            SetUp();
        }
    }
}

// GetAttributeData gives the pointer the core keeps; setting it on another
// element shares the userdata, which then lives while either holds it.
TEST_F(IupLuaApiTest, UserdataPointerHandedOnKeepsTheUserdata)
{
    for (const char* value : {"newproxy(false)", "iup.GetHandle('dlg')"}) {
        ASSERT_EQ(Run(std::string("local u = ") + value + R"(
            weak[1] = u
            iup.SetAttribute(button, 'CARGO', u)
            local p = iup.GetAttributeData(button, 'CARGO')
            assert(type(p) == 'userdata' and p ~= u)
            iup.SetAttribute(text, 'COPY', p)
            iup.SetAttribute(button, 'CARGO', nil))"),
                  "")
            << value;
        EXPECT_EQ(Run("collectgarbage() collectgarbage() return rawequal(iup.GetAttribute(text, 'COPY'), weak[1])"),
                  "true")
            << value;
        ASSERT_EQ(Run("iup.SetAttribute(text, 'COPY', nil) collectgarbage() collectgarbage()"), "");
        EXPECT_EQ(Run("return weak[1] == nil"), "true") << value;
    }
}

// A userdata of a state that closes is no attribute value anymore: the
// element still alive loses the attribute instead of keeping a pointer into
// freed memory.
TEST_F(IupLuaApiTest, ClosingTheStateTakesItsUserdataOutOfLiveElements)
{
    lua_State* other = NewLuaHostState();
    ASSERT_NE(other, nullptr);
    iuplua_open(other);
    iuplua_pushhandle(other, button);
    lua_setglobal(other, "button");
    ASSERT_EQ(luaL_dostring(other, "iup.SetAttribute(button, 'CARGO', newproxy(false)) "
                                   "iup.SetAttribute(button, 'OTHER', button)"),
              0);
    ASSERT_NE(IupGetAttribute(button, "CARGO"), nullptr);
    lua_close(other);
    EXPECT_EQ(IupGetAttribute(button, "CARGO"), nullptr);
    EXPECT_EQ(IupGetAttribute(button, "OTHER"), nullptr);
    IupSetGlobal("_IUP_LUA_DEFAULT_STATE", reinterpret_cast<const char*>(L));
}

// The binding's own attributes and global are not the scripts' to write:
// the named setters raise an argument error and change nothing, and
// SetAttributes sets every other pair.
TEST_F(IupLuaApiTest, ScriptsCannotWriteTheBindingsOwnValues)
{
    ASSERT_EQ(Run("iup.iupSetTable(button, {})"), "");
    const char* object = IupGetAttribute(button, "iuplua_object_table");
    const char* state = IupGetAttribute(button, "lua5_state_context");
    ASSERT_NE(object, nullptr);
    std::string objectText = object;
    // "lua5_state_conteyU" and "_IUP_LUA_DEFAULT_STAU&" are the same keys
    // to the attribute tables.
    ASSERT_EQ(iupTableHashString("lua5_state_conteyU"), iupTableHashString("lua5_state_context"));
    ASSERT_EQ(iupTableHashString("_IUP_LUA_DEFAULT_STAU&"), iupTableHashString("_IUP_LUA_DEFAULT_STATE"));
    const char* refused[] = {
        "iup.SetAttribute(button, 'lua5_state_context', 'junk')",
        "iup.SetAttribute(button, 'LUA5_STATE_CONTEXT', 'junk')",
        "iup.SetAttribute(button, 'lua5_state_conteyU', 'junk')",
        "iup.StoreAttribute(button, 'iuplua_object_table', '7')",
        "iup.SetAttribute(button, 'Iuplua_Object_Table', nil)",
        "iup.SetAttribute(button, 'lua5_state_context', newproxy(false))",
        "iup.SetGlobal('_IUP_LUA_DEFAULT_STATE', 'junk')",
        "iup.StoreGlobal('_iup_lua_default_state', nil)",
        "iup.SetGlobal('_IUP_LUA_DEFAULT_STAU&', 'junk')",
    };
    for (const char* code : refused)
        EXPECT_NE(Run(code).find("belongs to the iup binding"), std::string::npos) << code;
    EXPECT_EQ(Run("return iup.SetAttributes(button, 'iuplua_object_table=9, A=1, lua5_state_conteyU=x, "
                  "LUA5_STATE_CONTEXT=y, B=2'), iup.GetAttribute(button, 'A'), iup.GetAttribute(button, 'B'), "
                  "iup.GetAttribute(button, 'LUA5_STATE_CONTEXT')"),
              "button, 1, 2, nil");
    EXPECT_EQ(IupGetAttribute(button, "lua5_state_context"), state);
    EXPECT_EQ(IupGetAttribute(button, "iuplua_object_table"), objectText);
    EXPECT_EQ(reinterpret_cast<lua_State*>(IupGetGlobal("_IUP_LUA_DEFAULT_STATE")), L);
    EXPECT_EQ(iuplua_getstate(button), L);
    // Other names stay writable.
    EXPECT_EQ(Run("iup.SetGlobal('LUA5_STATE', 'ok') iup.SetAttribute(button, 'lua5_state', 'ok') "
                  "return iup.GetGlobal('LUA5_STATE'), iup.GetAttribute(button, 'lua5_state')"),
              "ok, ok");
}

}  // namespace

namespace {

// iup.LoadImage makes the driver's image from a file name (the top value);
// iup.SaveImage answers the driver's number, nil when an argument is missing.
TEST_F(IupLuaApiTest, ImageFileFunctions)
{
    iupimageiolua_open(L);
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"local h = iup.LoadImage('ship.png') return iup.GetType(h), iup.GetAttribute(h, 'DEPTH')", "image, 4"},
        {"return iup.LoadImage(7), iup.LoadImage()", "nil, nil"},
        {"return iup.SaveImage(iup.LoadImage('a.png'), 'out.png', 'PNG')", "0"},
        {"return iup.SaveImage(iup.LoadImage('a.png'), 'out.png')", "nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
    EXPECT_NE(Run("iup.SaveImage({}, 'a', 'b')").find("iup handle expected"), std::string::npos);
    // The image records the state that serves its callbacks.
    ASSERT_EQ(Run("img = iup.LoadImage('x.png')"), "");
    lua_getglobal(L, "img");
    Ihandle* image = iuplua_tohandle(L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(iuplua_getstate(image), L);
}

}  // namespace
