// A callback attribute may name any registered function; the driver calls
// only one registered with the kinds it raises the callback with. These
// tests give every callback the driver raises every registered function of
// other kinds (none is called, one log line, the callback is absent), its
// own stub (it runs), and drive a few through real events with a stub of
// another kind, where the element then behaves as with no callback.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "iup/qd_dialog.h"
#include "iup/qdcallbackkinds.h"
#include "iup/qdwidgets.h"
#include "iupbindings_test.h"

namespace {

// ---- The registry alone -------------------------------------------------------------

int gCalled = 0;
int Plain(Ihandle*) { return ++gCalled; }
int TextAction(Ihandle*, int, char*) { return ++gCalled; }
int ListAction(Ihandle*, char*, int, int) { return ++gCalled; }

using PlainFn = int (*)(Ihandle*);
using TextActionFn = int (*)(Ihandle*, int, char*);
using ListActionFn = int (*)(Ihandle*, char*, int, int);

class RegistryKindsTest : public IupTest {
protected:
    // Looks name up as `attribute` raised with Fn; the log it wrote.
    template <typename Fn>
    std::string Find(const char* name, Fn& found, const char* attribute = "ACTION")
    {
        testing::internal::CaptureStdout();
        found = qdCallbackFind<Fn>(name, attribute);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(RegistryKindsTest, SignaturesSpellResultAndArguments)
{
    static_assert(qdCallbackSignature<PlainFn>() == "n()");
    static_assert(qdCallbackSignature<TextActionFn>() == "n(ns)");
    static_assert(qdCallbackSignature<ListActionFn>() == "n(snn)");
    static_assert(qdCallbackSignature<const char* (*)(Ihandle*, int, int)>() == "s(nn)");
    static_assert(qdCallbackSignature<int (*)(Ihandle*, Ihandle*, double, float, int*)>() == "n(hdfo)");
    static_assert(!qdCallbackKindsKnown<int (*)(Ihandle*, const char*)>());
    static_assert(!qdCallbackKindsKnown<long (*)(Ihandle*)>());
    EXPECT_EQ(qdCallbackSignature<TextActionFn>().data()[5], '\0');
}

TEST_F(RegistryKindsTest, AFunctionIsFoundOnlyWithItsOwnKinds)
{
    qdSetFunction("t_text", TextAction);
    TextActionFn text = nullptr;
    EXPECT_EQ(Find("t_text", text), "");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text(nullptr, 'B', const_cast<char*>("B")), 1);

    ListActionFn list = nullptr;
    std::string log = Find("t_text", list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(log, "UI: callback ACTION names \"t_text\", a function of kinds n(ns), but is raised with n(snn); "
                   "taken as no callback\n");
    // Once per attribute, function and kinds; another attribute logs again.
    EXPECT_EQ(Find("t_text", list), "");
    EXPECT_EQ(list, nullptr);
    EXPECT_NE(Find("t_text", list, "K_ANY").find("callback K_ANY names \"t_text\""), std::string::npos);
    EXPECT_EQ(gCalled, 1);
    // IupGetFunction, the plain lookup, is unchanged.
    EXPECT_EQ(IupGetFunction("t_text"), reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(TextAction)));
}

// Functions registered through the C entry carry no kinds: their caller
// cast them and vouches for the type, so any raise finds them, as before.
// Registering a name again replaces its kinds with the new registration's.
TEST_F(RegistryKindsTest, KindsFollowTheLatestRegistration)
{
    qdSetFunction("t_fn", ListAction);
    IupSetFunction("t_fn", reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(TextAction)));
    TextActionFn text = nullptr;
    PlainFn plain = nullptr;
    EXPECT_EQ(Find("t_fn", text), "");
    EXPECT_NE(text, nullptr);
    EXPECT_EQ(Find("t_fn", plain), "");
    EXPECT_NE(plain, nullptr);

    qdSetFunction("t_fn", Plain);
    EXPECT_NE(Find("t_fn", text), "");
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(Find("t_fn", plain), "");
    EXPECT_NE(plain, nullptr);

    IupSetFunction("t_fn", nullptr);
    EXPECT_EQ(Find("t_fn", plain), "");
    EXPECT_EQ(plain, nullptr);
}

// A name nobody registered finds "iup-default" with that function's kinds;
// null and "iup-idle" find nothing, as IupGetFunction.
TEST_F(RegistryKindsTest, TheDefaultFunctionIsCheckedWithItsOwnKinds)
{
    PlainFn plain = nullptr;
    EXPECT_EQ(Find("t_unknown", plain), "");
    EXPECT_EQ(plain, nullptr);
    qdSetFunction("iup-default", ListAction);
    TextActionFn text = nullptr;
    std::string log = Find("t_unknown", text);
    EXPECT_EQ(text, nullptr);
    EXPECT_NE(log.find("names \"t_unknown\", a function of kinds n(snn)"), std::string::npos) << log;
    // Other made-up names answered by the same function add no log line.
    EXPECT_EQ(Find("t_other", text), "");
    ListActionFn list = nullptr;
    EXPECT_EQ(Find("t_unknown", list), "");
    EXPECT_NE(list, nullptr);
    EXPECT_EQ(Find(nullptr, list), "");
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(Find("iup-idle", list), "");
    EXPECT_EQ(list, nullptr);
    EXPECT_STREQ(iupGetLastFunctionName(), "iup-idle");
}

// ---- Every callback the driver raises -----------------------------------------------

template <typename T>
T Arg()
{
    if constexpr (std::is_same_v<T, char*>) {
        static char text[] = "x";
        return text;
    } else if constexpr (std::is_same_v<T, int*>) {
        static int slot = 0;
        return &slot;
    } else {
        return T{};
    }
}

template <typename Fn>
struct Caller;
template <typename R, typename... Args>
struct Caller<R (*)(Ihandle*, Args...)> {
    static void Call(R (*f)(Ihandle*, Args...), Ihandle* e) { f(e, Arg<Args>()...); }
};

// One callback as the driver raises it: its attribute, the function type
// it is raised through, and the raising element's own stub.
struct Raised {
    const char* attribute;
    const char* own;
    const char* where;  // the raise site
    std::string_view kinds;
    // Finds name as the driver does; calls it with e when e is given.
    bool (*find)(const char* name, const char* attribute, Ihandle* e);
};

template <typename Fn>
bool FindAndCall(const char* name, const char* attribute, Ihandle* e)
{
    Fn f = qdCallbackFind<Fn>(name, attribute);
    if (f && e)
        Caller<Fn>::Call(f, e);
    return f != nullptr;
}

template <typename Fn>
Raised Row(const char* attribute, const char* own, const char* where)
{
    return {attribute, own, where, qdCallbackSignature<Fn>(), FindAndCall<Fn>};
}

using E = int (*)(Ihandle*);
using EN = int (*)(Ihandle*, int);
using ENN = int (*)(Ihandle*, int, int);
using ENNN = int (*)(Ihandle*, int, int, int);
using EH = int (*)(Ihandle*, Ihandle*);
using EHH = int (*)(Ihandle*, Ihandle*, Ihandle*);
using ENS = int (*)(Ihandle*, int, char*);
using ENNS = int (*)(Ihandle*, int, int, char*);
using ESNN = int (*)(Ihandle*, char*, int, int);
using ENNNNS = int (*)(Ihandle*, int, int, int, int, char*);
using EFFFF = int (*)(Ihandle*, float, float, float, float);
using ENNDD = int (*)(Ihandle*, int, int, double, double);
using ENNNDD = int (*)(Ihandle*, int, int, int, double, double);
using Colour = int (*)(Ihandle*, int, int, int*, int*, int*, int*);

// Every raise of the driver, by file.
std::vector<Raised> RaisedCallbacks()
{
    return {
        Row<E>("MAP_CB", "canvas_map_cb", "qd.cpp map"),
        Row<E>("MAP_CB", "dialog_map_cb", "icpi.cpp iupCpiCallMapCb"),
        Row<EN>("ANIM_CB", "button_anim_cb", "qd_anim.cpp"),
        Row<EN>("K_ANY", "text_k_any", "qd_controls.cpp field key"),
        Row<ENS>("ACTION", "text_action", "qd_controls.cpp field edit"),
        Row<ENS>("ACTION", "multiline_action", "qd_controls.cpp field edit"),
        Row<E>("CLOSE_CB", "dialog_close_cb", "qd_dialog.cpp close box"),
        Row<E>("ACTION", "button_action", "qd_dialog.cpp default button"),
        Row<E>("HIDE_CB", "dialog_hide_cb", "qd_dialog.cpp hide"),
        Row<E>("GETFOCUS_CB", "dialog_getfocus_cb", "qd_dialog.cpp focus"),
        Row<EH>("KILLFOCUS_CB", "dialog_killfocus_cb", "qd_dialog.cpp focus"),
        Row<EN>("K_ANY", "dialog_k_any", "qd_dialog.cpp key"),
        Row<EFFFF>("BEGINPAN_CB", "dialog_beginpan_cb", "qd_dialog.cpp pan"),
        Row<EFFFF>("TRACKPAN_CB", "dialog_trackpan_cb", "qd_dialog.cpp pan"),
        Row<EFFFF>("ENDPAN_CB", "dialog_endpan_cb", "qd_dialog.cpp pan"),
        Row<E>("DRAGLEAVE_CB", "label_dragleave_cb", "qd_dnd.cpp"),
        Row<EN>("DRAGRESULT_CB", "label_dragresult_cb", "qd_dnd.cpp"),
        Row<ENNDD>("DRAGOVER_CB", "label_dragover_cb", "qd_dnd.cpp"),
        Row<ENNNDD>("DRAGENTER_CB", "label_dragenter_cb", "qd_dnd.cpp"),
        Row<ENNNDD>("DROP_CB", "label_drop_cb", "qd_dnd.cpp"),
        Row<EN>("GIVEFEEDBACK_CB", "label_givefeedback_cb", "qd_dnd.cpp"),
        Row<ENN>("QUERYCONTINUEDRAG_CB", "label_querycontinuedrag_cb", "qd_dnd.cpp"),
        Row<E>("ACTION", "button_action", "qd_events.cpp button click"),
        Row<E>("BEGINDRAG_CB", "button_begindrag_cb", "qd_events.cpp button drag"),
        Row<ENNNNS>("BUTTON_CB", "canvas_button_cb", "qd_events.cpp"),
        Row<ENNNNS>("BUTTON_CB", "iupsbox_button_cb", "qd_events.cpp, sbox bar"),
        Row<EH>("KILLFOCUS_CB", "button_killfocus_cb", "qd_events.cpp"),
        Row<EH>("KILLFOCUS_CB", "iupsbox_killfocus_cb", "qd_events.cpp, sbox bar"),
        Row<E>("GETFOCUS_CB", "button_getfocus_cb", "qd_events.cpp"),
        Row<E>("ENTERWINDOW_CB", "button_enterwindow_cb", "qd_events.cpp"),
        Row<E>("LEAVEWINDOW_CB", "button_leavewindow_cb", "qd_events.cpp"),
        Row<EN>("ACTION", "toggle_action", "qd_events.cpp toggle"),
        Row<ESNN>("ACTION", "list_action", "qd_events.cpp list"),
        Row<EN>("BEGINDRAG_CB", "list_begindrag_cb", "qd_events.cpp list row drag"),
        Row<ENN>("CARET_CB", "multiline_caret_cb", "qd_events.cpp"),
        Row<ENN>("ACTION", "canvas_action", "qd_events.cpp canvas draw"),
        Row<EN>("K_ANY", "canvas_k_any", "qd_events.cpp canvas key"),
        Row<ENN>("KEYPRESS_CB", "canvas_keypress_cb", "qd_events.cpp"),
        Row<ENNS>("MOTION_CB", "canvas_motion_cb", "qd_events.cpp"),
        Row<ENNS>("MOTION_CB", "iupsbox_motion_cb", "qd_events.cpp, sbox bar"),
        Row<ENNN>("SCROLL_CB", "canvas_scroll_cb", "qd_events.cpp"),
        Row<Colour>("FGCOLOR_CB", "matrix_fgcolor_cb", "qd_matrix.cpp colour"),
        Row<Colour>("BGCOLOR_CB", "matrix_bgcolor_cb", "qd_matrix.cpp colour"),
        Row<ENN>("LEAVEITEM_CB", "matrix_leaveitem_cb", "qd_matrix.cpp"),
        Row<ENN>("ENTERITEM_CB", "matrix_enteritem_cb", "qd_matrix.cpp"),
        Row<ENNS>("CLICK_CB", "matrix_click_cb", "qd_matrix.cpp"),
        Row<ENNN>("EDITION_CB", "matrix_edition_cb", "qd_matrix.cpp"),
        Row<EN>("K_ANY", "matrix_k_any", "qd_matrix.cpp"),
        Row<EN>("BEGINDRAG_CB", "list_begindrag_cb", "qd_matrix.cpp (the matrix has no drag stub)"),
        Row<ENN>("MOUSEMOVE_CB", "matrix_mousemove_cb", "qd_matrix.cpp"),
        Row<ENS>("CLICK_CB", "navmap_click_cb", "qd_navmap.cpp"),
        Row<ENN>("LEAVEITEM_CB", "navmap_leaveitem_cb", "qd_navmap.cpp"),
        Row<ENN>("ENTERITEM_CB", "navmap_enteritem_cb", "qd_navmap.cpp"),
        Row<ENS>("MOUSEOVER_CB", "navmap_mouseover_cb", "qd_navmap.cpp"),
        Row<EH>("KILLFOCUS_CB", "navmap_killfocus_cb", "qd_navmap.cpp fixed name"),
        Row<E>("GETFOCUS_CB", "navmap_getfocus_cb", "qd_navmap.cpp fixed name"),
        Row<EN>("SHOW_CB", "dialog_show_cb", "qd_show.cpp"),
        Row<EHH>("TABCHANGE_CB", "tabs_tabchange_cb", "qd_tabs.cpp"),
        Row<ENN>("SELECTION_CB", "tree_selection_cb", "qd_tree.cpp"),
        Row<EN>("RIGHTCLICK_CB", "tree_rightclick_cb", "qd_tree.cpp"),
        Row<ENS>("RENAMENODE_CB", "tree_renamenode_cb", "qd_tree.cpp"),
        Row<EN>("BRANCHOPEN_CB", "tree_branchopen_cb", "qd_tree.cpp"),
        Row<EN>("BRANCHCLOSE_CB", "tree_branchclose_cb", "qd_tree.cpp"),
        Row<EN>("BEGINDRAG_CB", "tree_begindrag_cb", "qd_tree.cpp"),
        Row<ENN>("ACTION", "joystick_action", "qd_joystick.cpp"),
        Row<E>("ACTION", "item_action", "qd_menu.cpp"),
        Row<ESNN>("ACTION", "iup_cb_lista", "predefined list dialog"),
        Row<E>("ACTION", "iup_cb_ok", "predefined dialogs"),
    };
}

// Every registered name with its kinds ("" when registered without).
std::map<std::string, std::string> Registry()
{
    std::map<std::string, std::string> names;
    iupFuncForEach([](const char* name, const char* kinds, void* data) {
        (*static_cast<std::map<std::string, std::string>*>(data))[name] = kinds ? kinds : "";
    }, &names);
    return names;
}

class CallbackKindsTest : public WindowedBindingsTest {
protected:
    void SetUp() override
    {
        WindowedBindingsTest::SetUp();
        // Every stub call reaches Lua here: the Lua names are recorded.
        ASSERT_EQ(Run("calls = {}\n"
                      "local handler = iup.callbackhandler\n"
                      "iup.callbackhandler = function(name, object, ...)\n"
                      "  calls[#calls + 1] = name\n"
                      "  return handler(name, object, ...)\n"
                      "end"),
                  "");
    }

    std::string Calls() { return Run("local r = table.concat(calls, ' '); calls = {}; return r"); }
};

TEST_F(CallbackKindsTest, EveryRaisedCallbackFindsOnlyFunctionsOfItsKinds)
{
    // The predefined dialogs register theirs when they run; here once.
    qdSetFunction("iup_cb_ok", iupDlgOkCb);
    qdSetFunction("iup_cb_lista", iupListDialogCb);
    std::map<std::string, std::string> registry = Registry();
    ASSERT_GT(registry.size(), 100u);
    ASSERT_EQ(Run("probe = iup.canvas{}"), "");
    Ihandle* probe = Global("probe");
    std::set<std::string> logged;  // attribute and kinds: a mismatch logs once
    for (const Raised& row : RaisedCallbacks()) {
        bool first = logged.insert(std::string(row.attribute) + " " + std::string(row.kinds)).second;
        SCOPED_TRACE(std::string(row.attribute) + " as " + std::string(row.kinds) + " at " + row.where);
        ASSERT_EQ(registry.count(row.own), 1u) << row.own;
        EXPECT_EQ(registry[row.own], row.kinds) << row.own;
        // The own stub runs: a Lua stub reaches the handler once.
        bool lua = std::string(row.own).find("iup") != 0;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(row.find(row.own, row.attribute, lua ? probe : nullptr));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        if (lua) {
            EXPECT_EQ(Calls(), std::string(row.own).substr(std::string(row.own).find('_') + 1));
        }
        for (const auto& [name, kinds] : registry) {
            bool same = kinds == row.kinds;
            testing::internal::CaptureStdout();
            bool found = row.find(name.c_str(), row.attribute, same ? nullptr : probe);
            bool again = row.find(name.c_str(), row.attribute, same ? nullptr : probe);
            std::string log = testing::internal::GetCapturedStdout();
            EXPECT_EQ(found, same) << name << " " << kinds;
            EXPECT_EQ(again, same) << name << " " << kinds;
            std::string line = "UI: callback " + std::string(row.attribute) + " names \"" + name +
                               "\", a function of kinds " + kinds + ", but is raised with " + std::string(row.kinds) +
                               "; taken as no callback\n";
            EXPECT_EQ(log, same || !first ? "" : line) << name;
        }
        EXPECT_EQ(Calls(), "");
    }
}

// Every function the toolkit and the Lua binding register carries its
// kinds, so a script reaches none unchecked. The generated stubs carry the
// kinds of their table row: the result, then the parameters in parameter
// order (a registry reference is an int); the registry holds them except
// where the matrix extras registered their own stubs over them.
TEST_F(CallbackKindsTest, GeneratedStubsCarryTheirTableKinds)
{
    std::map<std::string, std::string> registry = Registry();
    for (const auto& [name, kinds] : registry)
        EXPECT_NE(kinds, "") << name << " is registered without kinds";
    const std::map<std::string, std::string> replaced = {
        {"matrix_fgcolor_cb", "n(nnoooo)"}, {"matrix_bgcolor_cb", "n(nnoooo)"}, {"matrix_value_cb", "s(nn)"}};
    int stubs = 0;
    for (int i = 0; i < iupluaLibraryCount; ++i) {
        const IupLuaLibrary& lib = iupluaLibraries[i];
        for (int j = 0; j < lib.stubCount; ++j, ++stubs) {
            const IupLuaStub& stub = lib.stubs[j];
            std::string params = stub.params;
            for (char& c : params)
                c = c == 'v' ? 'n' : c;
            std::string kinds = std::string(1, stub.result) + "(" + params + ")";
            EXPECT_STREQ(stub.kinds, kinds.c_str()) << stub.name;
            auto found = replaced.find(stub.name);
            EXPECT_EQ(registry[stub.name], found == replaced.end() ? kinds : found->second) << stub.name;
        }
    }
    EXPECT_GT(stubs, 200);
}

// ---- Through real events -------------------------------------------------------------

// The element's widget as the widget type it maps to; null when not.
template <typename W>
W* As(Ihandle* e)
{
    return e ? dynamic_cast<W*>(static_cast<NQWnd*>(e->handle)) : nullptr;
}

// A command from the element's widget to its parent widget, as a click or
// a row choice sends it.
void Command(Ihandle* e, int code, int64_t argument)
{
    auto* w = static_cast<NQWnd*>(e->handle);
    w->m_parent->OnCommand(w->id, code, argument);
}

// One callback raised by a real event, its attribute naming a stub of
// another kind. `build` makes global e (the raising element) in global dlg;
// `shown` says whether dlg is shown before the event. `outcome` is Lua
// whose results show what the event did.
struct Event {
    const char* build;
    const char* attribute;
    const char* stub;
    bool shown;
    const char* outcome;
};

enum Trigger { TYPE_CHAR, TYPE_DELETE, CLICK, ROW_CLICK, MOUSE, KEY, DRAW, SET_CELL, CLOSE_BOX, SHOW, MAP, TAB };

const char* const kValue = "return iup.GetAttribute(e.handle, 'VALUE')";
const char* const kVisible = "return iup.GetAttribute(dlg.handle, 'VISIBLE')";
const char* const kMatrix = "e = iup.matrix{numlin = 2, numcol = 2, bgcolor_cb = function() end}";

class RaisedEventTest : public CallbackKindsTest {
protected:
    // Builds the case, sets the attribute to stub (none for null), runs the
    // event; the outcome, and the log the event wrote.
    std::pair<std::string, std::string> Run(Trigger trigger, const Event& ev, const char* stub)
    {
        EXPECT_EQ(Quiet(std::string(ev.build) + "\ndlg = iup.dialog{e, size = '200x100'}"), "");
        Ihandle* e = Global("e");
        Ihandle* dialog = Global("dlg");
        // Dialog callbacks sit on the dialog, the others on the element; the
        // script writes the name, as a game script may.
        bool onDialog = std::string("CLOSE_CB SHOW_CB MAP_CB").find(ev.attribute) != std::string::npos;
        std::string value = stub ? "'" + std::string(stub) + "'" : "nil";
        EXPECT_EQ(BindingsTest::Run(std::string("iup.SetAttribute(") + (onDialog ? "dlg" : "e") + ".handle, '" +
                                    ev.attribute + "', " + value + ")"),
                  "");
        if (ev.shown) {
            EXPECT_EQ(Quiet("return iup.Show(dlg.handle)"), "0");
        }
        Calls();
        testing::internal::CaptureStdout();
        Raise(trigger, e, dialog);
        qdRunPosted();
        std::string log = testing::internal::GetCapturedStdout();
        std::string outcome = BindingsTest::Run(ev.outcome);
        IupDestroy(dialog);
        return {outcome, log};
    }

    void Raise(Trigger trigger, Ihandle* e, Ihandle* dialog)
    {
        auto* w = static_cast<NQWnd*>(e->handle);
        switch (trigger) {
        case TYPE_CHAR: As<NQiupEdit>(e)->OnChar('B', 0); break;
        case TYPE_DELETE: As<NQiupEdit>(e)->OnKey(3846, 1, 0); break;  // the delete key
        case CLICK: Command(e, CMD_CLICK, 0); break;
        case ROW_CLICK: Command(e, CMD_ROW_CLICK, 1); break;
        case MOUSE:
            w->OnMouseButton(MB_DOWN | MB_LEFT, 0, w->m_pos[0] + w->m_size[0] / 2, w->m_pos[1] + w->m_size[1] / 2);
            break;
        case DRAW: DrawFrame(); break;
        case KEY: w->OnKey('a', 1, 0); break;
        case SET_CELL: IupSetAttribute(e, "1:1", "a"); break;
        case CLOSE_BOX: {
            auto* d = As<GiupDialog>(dialog);
            if (d && d->m_closebox)
                d->OnCommand(d->m_closebox->id, CMD_CLICK, 0, 0);
            break;
        }
        case SHOW: IupShow(dialog); break;
        case MAP: IupMap(dialog); break;
        case TAB: ClickTab("e", 1); break;
        }
    }
};

// Each event with its attribute naming a stub of another kind does what it
// does with no callback: no stub runs, and the log names the attribute and
// the stub. Before the registry kept kinds, the first row read the typed
// character's code as a text pointer in the list's stub.
TEST_F(RaisedEventTest, AStubOfAnotherKindIsNoCallback)
{
    struct Case {
        Trigger trigger;
        Event event;
    } cases[] = {
        {TYPE_CHAR, {"e = iup.text{value = 'A', action = function() end}", "ACTION", "list_action", true, kValue}},
        {TYPE_DELETE, {"e = iup.text{value = 'AB', action = function() end}", "ACTION", "matrix_action",
                          true, kValue}},
        {TYPE_CHAR, {"e = iup.multiline{value = 'A', action = function() end}", "ACTION", "canvas_button_cb", true,
                     kValue}},
        {CLICK, {"e = iup.button{title = 'go', action = function() end}", "ACTION", "list_action", true, kVisible}},
        {CLICK, {"e = iup.toggle{title = 't', action = function() end}", "ACTION", "text_action", true, kValue}},
        {ROW_CLICK, {"e = iup.list{['1'] = 'one', ['2'] = 'two', action = function() end}", "ACTION", "text_action",
                     true, "return iup.GetAttribute(e.handle, 'QD_LISTSEL')"}},
        {MOUSE, {"e = iup.canvas{button_cb = function() end}", "BUTTON_CB", "text_action", true,
                 "return iup.GetCapture() ~= nil"}},
        {DRAW, {"e = iup.canvas{action = function() end}", "ACTION", "list_action", true, kVisible}},
        {KEY, {"e = iup.canvas{k_any = function() end}", "K_ANY", "list_action", true, kVisible}},
        {SET_CELL, {kMatrix, "BGCOLOR_CB", "list_action", true, "return iup.GetAttribute(e.handle, '1:1')"}},
        {CLOSE_BOX, {"e = iup.label{}", "CLOSE_CB", "list_action", true, kVisible}},
        {SHOW, {"e = iup.label{}", "SHOW_CB", "list_action", false, kVisible}},
        {MAP, {"e = iup.label{}", "MAP_CB", "list_action", false, "return iup.GetAttribute(dlg.handle, 'WID') ~= nil"}},
        {TAB, {"e = iup.tabs{iup.vbox{}, iup.vbox{}, tabchange_cb = function() end}", "TABCHANGE_CB", "list_action",
               true, kVisible}},
    };
    for (const Case& c : cases) {
        const Event& ev = c.event;
        SCOPED_TRACE(std::string(ev.build) + ": " + ev.attribute + " = " + ev.stub);
        auto [outcome, log] = Run(c.trigger, ev, ev.stub);
        EXPECT_NE(log.find("callback " + std::string(ev.attribute) + " names \"" + ev.stub + "\""), std::string::npos)
            << log;
        EXPECT_EQ(Calls(), "");
        auto [without, quiet] = Run(c.trigger, ev, nullptr);
        EXPECT_EQ(outcome, without);
        EXPECT_EQ(quiet.find("taken as no callback"), std::string::npos) << quiet;
    }
}

// The same events with the elements' own stubs reach their handlers (the
// rows above would pass with a driver that raised nothing).
TEST_F(RaisedEventTest, OwnStubsStillRun)
{
    struct Case {
        Trigger trigger;
        Event event;
        const char* calls;
    } cases[] = {
        {TYPE_CHAR, {"e = iup.text{value = 'A', action = function() end}", "ACTION", "text_action", true, kValue},
         "action"},
        {CLICK, {"e = iup.button{title = 'go', action = function() end}", "ACTION", "button_action", true, kVisible},
         "action"},
        {DRAW, {"e = iup.canvas{action = function() end}", "ACTION", "canvas_action", true, kVisible}, "action"},
        {SHOW, {"e = iup.label{}", "SHOW_CB", "dialog_show_cb", false, kVisible}, "show_cb"},
        {KEY, {"e = iup.canvas{k_any = function() end}", "K_ANY", "canvas_k_any", true, kVisible}, "k_any"},
        {SET_CELL, {kMatrix, "BGCOLOR_CB", "matrix_bgcolor_cb", true, kVisible}, "bgcolor_cb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.build);
        auto [outcome, log] = Run(c.trigger, c.event, c.event.stub);
        EXPECT_EQ(log.find("taken as no callback"), std::string::npos) << log;
        EXPECT_EQ(Calls(), c.calls);
    }
}

}  // namespace
