// Drag and drop: iup.DoDragDrop and iup.CancelDragDrop, the pointer moves
// and button changes the client hands the drag layer, the callbacks they
// raise with their native argument orders, the cursor, and the dragged
// value's registry reference, which every way out of a drag releases once.
// Three 100x80 canvases side by side in a shown dialog: the source and two
// targets; registered C callbacks record what they are called with.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "iup/qd.h"
#include "iupbindings_test.h"
#include "nq/nqiface/gmouse.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

std::vector<std::string> gCalls;
std::map<std::string, int> gAnswers;  // by callback record name; IUP_DEFAULT when absent
lua_State* gL = nullptr;

int Answer(const std::string& name)
{
    auto it = gAnswers.find(name);
    return it == gAnswers.end() ? IUP_DEFAULT : it->second;
}

std::string Name(Ihandle* e) { return IupGetName(e) ? IupGetName(e) : "?"; }

// The dragged value as the test's scripts name it: the global it equals, or
// its type.
std::string Value(int ref)
{
    lua_rawgeti(gL, LUA_REGISTRYINDEX, ref);
    lua_getglobal(gL, "dragged");
    std::string out = lua_rawequal(gL, -1, -2) ? "dragged" : luaL_typename(gL, -2);
    lua_pop(gL, 2);
    return out;
}

std::string Num(double v)
{
    char text[32];
    snprintf(text, sizeof text, "%g", v);
    return text;
}

int Enter(Ihandle* e, int ref, int flags, int effects, double x, double y)
{
    gCalls.push_back("enter " + Name(e) + " " + Value(ref) + " " + std::to_string(flags) + " " +
                     std::to_string(effects) + " " + Num(x) + " " + Num(y));
    return Answer("enter " + Name(e));
}
int Drop(Ihandle* e, int ref, int flags, int effects, double x, double y)
{
    gCalls.push_back("drop " + Name(e) + " " + Value(ref) + " " + std::to_string(flags) + " " +
                     std::to_string(effects) + " " + Num(x) + " " + Num(y));
    return Answer("drop");
}
int Over(Ihandle* e, int flags, int effects, double x, double y)
{
    gCalls.push_back("over " + Name(e) + " " + std::to_string(flags) + " " + std::to_string(effects) + " " + Num(x) +
                     " " + Num(y));
    return Answer("over");
}
int Leave(Ihandle* e)
{
    gCalls.push_back("leave " + Name(e));
    return IUP_DEFAULT;
}
int Result(Ihandle* e, int effect)
{
    gCalls.push_back("result " + Name(e) + " " + std::to_string(effect));
    return IUP_DEFAULT;
}
int Feedback(Ihandle* e, int effect)
{
    gCalls.push_back("feedback " + Name(e) + " " + std::to_string(effect));
    return Answer("feedback");
}
int Query(Ihandle* e, int escape, int flags)
{
    gCalls.push_back("query " + Name(e) + " " + std::to_string(escape) + " " + std::to_string(flags));
    return Answer("query");
}
// A QUERYCONTINUEDRAG_CB that cancels the drag itself and answers "drop".
int QueryCancels(Ihandle* e, int, int)
{
    gCalls.push_back("query cancels " + Name(e));
    lua_pushcfunction(gL, qdLuaCancelDragDrop);
    lua_call(gL, 0, 0);
    return 2;
}
// One that starts a new drag and answers "cancel" for the old one.
int QueryRestarts(Ihandle* e, int, int)
{
    gCalls.push_back("query restarts " + Name(e));
    luaL_dostring(gL, "iup.DoDragDrop(dragged, src, 3)");
    return 3;
}

int Motion(Ihandle* e, int, int, char*)
{
    gCalls.push_back("motion " + Name(e));
    return IUP_DEFAULT;
}
int Button(Ihandle* e, int, int pressed, int, int, char*)
{
    gCalls.push_back("button " + Name(e) + " " + std::to_string(pressed));
    return IUP_DEFAULT;
}
int gToManager = 0;
void ToManager() { gCalls.push_back("to manager " + std::to_string(++gToManager)); }

template <typename Fn>
void Register(const char* name, Fn fn)
{
    IupSetFunction(name, reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(fn)));
}

const char* const kCursorImages[] = {"c0", "c1", "c2", "c3", "c4", nullptr};
const float kHotspots[10] = {};

class DragTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        NQWndManager::Init();
        gL = L;
        gCalls.clear();
        gAnswers.clear();
        Register("dnd_enter", Enter);
        Register("dnd_drop", Drop);
        Register("dnd_over", Over);
        Register("dnd_leave", Leave);
        Register("dnd_result", Result);
        Register("dnd_feedback", Feedback);
        Register("dnd_query", Query);
        Register("dnd_query_cancels", QueryCancels);
        Register("dnd_query_restarts", QueryRestarts);
        Register("dnd_motion", Motion);
        Register("dnd_button", Button);
        cursor_ = new GMouse(kCursorImages, kHotspots);
        qdSetDragCursor(cursor_);
        const char* names[3] = {"src", "a", "b"};
        for (int i = 0; i < 3; ++i) {
            canvas_[i] = IupCanvas(nullptr);
            IupSetHandle(names[i], canvas_[i]);
            IupSetAttribute(canvas_[i], "RASTERSIZE", "100x80");
            IupSetAttributes(canvas_[i], "DRAGENTER_CB=dnd_enter, DRAGOVER_CB=dnd_over, DRAGLEAVE_CB=dnd_leave, "
                                         "DROP_CB=dnd_drop");
        }
        IupSetAttributes(canvas_[0], "DRAGRESULT_CB=dnd_result, GIVEFEEDBACK_CB=dnd_feedback, "
                                     "QUERYCONTINUEDRAG_CB=dnd_query");
        dialog_ = IupDialog(IupHbox(canvas_[0], canvas_[1], canvas_[2], nullptr));
        IupMap(dialog_);
        auto* window = static_cast<GDialog*>(static_cast<NQWnd*>(dialog_->handle));
        window->ShowDialog(false);
        NQWndManager::AddWindow(window, true);
        NewValue();
    }
    void TearDown() override
    {
        CmdTarget::capture = nullptr;
        CmdTarget::focus = nullptr;
        NQWndManager::Shutdown();
        BindingsTest::TearDown();
        qdSetDragCursor(nullptr);
        delete cursor_;
    }

    // A point inside canvas i (0 the source), moved by dx.
    void Point(int i, double* x, double* y, double dx = 0)
    {
        auto* w = static_cast<NQWnd*>(canvas_[i]->handle);
        *x = w->m_pos[0] + w->m_size[0] / 2 + dx;
        *y = w->m_pos[1] + w->m_size[1] / 2 + 0.25;
    }
    // A point of no window.
    static void Outside(double* x, double* y) { *x = *y = -5000.5; }

    // iup.DoDragDrop(dragged, src, effects) with the pointer over canvas at
    // (-1: outside every window); answers the script's result.
    std::string Start(int effects, int at = 0)
    {
        double x, y;
        if (at < 0)
            Outside(&x, &y);
        else
            Point(at, &x, &y);
        cursor_->SetMousePosition(static_cast<float>(x), static_cast<float>(y));
        iuplua_pushhandle(L, canvas_[0]);
        lua_setglobal(L, "src");
        return Run("return iup.DoDragDrop(dragged, src, " + std::to_string(effects) + ")");
    }

    int Cursor() const { return static_cast<int>(cursor_->m_current - cursor_->m_materials.data()); }

    // Whether registry slot ref still holds the dragged table.
    bool Holds(int ref)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_getglobal(L, "dragged");
        bool holds = lua_rawequal(L, -1, -2);
        lua_pop(L, 2);
        return holds;
    }
    // A fresh table as the global dragged, watched by a weak probe.
    void NewValue() { Run("dragged = {}; probe = setmetatable({}, {__mode = 'k'}); probe[dragged] = true"); }
    // The dragged table was released: once the script lets it go, the
    // collector takes it. And released once: the registry's free list still
    // hands out distinct references (a slot freed twice comes back twice).
    void ExpectReleasedOnce()
    {
        EXPECT_EQ(Run("dragged = nil; collectgarbage(); collectgarbage(); return next(probe) == nil"), "true");
        int refs[3];
        for (int& ref : refs) {
            lua_newtable(L);
            ref = luaL_ref(L, LUA_REGISTRYINDEX);
        }
        EXPECT_NE(refs[0], refs[1]);
        EXPECT_NE(refs[1], refs[2]);
        EXPECT_NE(refs[0], refs[2]);
        for (int ref : refs)
            luaL_unref(L, LUA_REGISTRYINDEX, ref);
    }

    GMouse* cursor_ = nullptr;
    Ihandle* canvas_[3] = {};
    Ihandle* dialog_ = nullptr;
};

std::string Str(double x, double y) { return Num(x) + " " + Num(y); }

TEST_F(DragTest, StartEntersTheElementUnderThePointer)
{
    double x, y;
    Point(1, &x, &y);
    EXPECT_EQ(Start(5, 1), "5");  // the third argument comes back
    const qdDragState& s = qdGetDragState();
    EXPECT_EQ(s.active, 1);
    EXPECT_EQ(s.effects, 5);
    EXPECT_EQ(s.source, static_cast<NQWnd*>(canvas_[0]->handle)->id);
    EXPECT_EQ(s.target, static_cast<NQWnd*>(canvas_[1]->handle)->id);
    EXPECT_TRUE(Holds(s.value));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"enter a dragged 0 5 " + Str(x, y), "feedback src 1"}));
}

TEST_F(DragTest, TargetAnswerGivesTheEffectAndTheCursor)
{
    struct Case {
        int answer, allowed, effect, cursor;
    } cases[] = {
        {6, 1, 1, 1}, {2, 3, 2, 2}, {-1, 3, 1, 1}, {0, 3, 1, 1}, {4, 12, 4, 3}, {8, 8, 8, 4}, {12, 4, 12, 1},
    };
    for (const Case& c : cases) {
        gAnswers["enter a"] = c.answer;
        gCalls.clear();
        cursor_->SetCursor(0);
        Start(c.allowed, 1);
        ASSERT_EQ(gCalls.size(), 2u);
        EXPECT_EQ(gCalls[1], "feedback src " + std::to_string(c.effect)) << c.answer << " allowed " << c.allowed;
        // 12 is no single effect: the cursor is left as it was.
        EXPECT_EQ(Cursor(), c.effect == 12 ? 0 : c.cursor) << c.answer << " allowed " << c.allowed;
    }
}

TEST_F(DragTest, PointerMovesLeaveBeforeEnterAndStayWithOver)
{
    Start(3, 0);
    gCalls.clear();
    double x1, y1, x2, y2, x3, y3;
    Point(1, &x1, &y1);
    Point(1, &x2, &y2, 7.5);
    Point(2, &x3, &y3);
    qdDragMouseMove(0x8, x1, y1);
    qdDragMouseMove(0x8, x2, y2);
    qdDragMouseMove(0x8, x3, y3);
    double ox, oy;
    Outside(&ox, &oy);
    qdDragMouseMove(0x8, ox, oy);
    qdDragMouseMove(0x8, ox, oy);
    EXPECT_EQ(gCalls, (std::vector<std::string>{
                          "leave src", "enter a dragged 8 3 " + Str(x1, y1), "feedback src 1",
                          "over a 8 3 " + Str(x2, y2), "feedback src 1",
                          "leave a", "enter b dragged 8 3 " + Str(x3, y3), "feedback src 1",
                          "leave b", "feedback src 1",
                          "feedback src 1",
                      }));
    EXPECT_EQ(qdGetDragState().target, 0u);
}

TEST_F(DragTest, FeedbackAnsweringOneKeepsTheCursor)
{
    gAnswers["feedback"] = 1;
    gAnswers["enter a"] = 2;
    cursor_->SetCursor(0);
    Start(2, 1);
    EXPECT_EQ(Cursor(), 0);
    gAnswers["feedback"] = IUP_DEFAULT;
    double x, y;
    Point(1, &x, &y, 3);
    gAnswers["over"] = 2;
    qdDragMouseMove(0, x, y);
    EXPECT_EQ(Cursor(), 2);
}

TEST_F(DragTest, ButtonChangeFollowsTheSourcesAnswer)
{
    double x, y;
    Point(1, &x, &y, 2.5);
    struct Case {
        int query;
        std::vector<std::string> calls;
        bool active;
        int cursor;
    } cases[] = {
        {0, {"query src 0 9"}, true, 1},
        {4, {"query src 0 9"}, true, 1},
        {1, {"query src 0 9", "over a 9 3 " + Str(x, y), "feedback src 2"}, true, 2},
        {-1, {"query src 0 9", "over a 9 3 " + Str(x, y), "feedback src 2"}, true, 2},
        {3, {"query src 0 9", "leave a", "result src 1"}, false, 0},
        {2, {"query src 0 9", "drop a dragged 9 3 " + Str(x, y), "result src 2"}, false, 0},
    };
    gAnswers["enter a"] = 1;
    gAnswers["over"] = 2;
    gAnswers["drop"] = 2;
    for (const Case& c : cases) {
        NewValue();
        Start(3, 1);
        gAnswers["query"] = c.query;
        gCalls.clear();
        qdDragMouseButton(L, 0, MB_LEFT | MB_DOWN, x, y);
        EXPECT_EQ(gCalls, c.calls) << "query " << c.query;
        EXPECT_EQ(qdGetDragState().active, c.active ? 1 : 0) << "query " << c.query;
        EXPECT_EQ(Cursor(), c.cursor) << "query " << c.query;
        if (!c.active) {
            EXPECT_EQ(qdGetDragState().value, -2);
            EXPECT_EQ(qdGetDragState().source, 0u);
            ExpectReleasedOnce();
        }
        Run("iup.CancelDragDrop()");
    }
}

TEST_F(DragTest, DropOverEmptySpaceReportsEffectOne)
{
    gAnswers["query"] = 2;
    Start(3, -1);
    gCalls.clear();
    double x, y;
    Outside(&x, &y);
    qdDragMouseButton(L, 0, MB_LEFT, x, y);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"query src 0 8", "result src 1"}));
}

TEST_F(DragTest, WithoutQueryTheButtonOnlyMovesOver)
{
    IupSetAttribute(canvas_[0], "QUERYCONTINUEDRAG_CB", nullptr);
    Start(3, 1);
    gCalls.clear();
    double x, y;
    Point(1, &x, &y);
    qdDragMouseButton(L, 0, MB_LEFT, x, y);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"over a 8 3 " + Str(x, y), "feedback src 1"}));
    EXPECT_EQ(qdGetDragState().active, 1);
}

TEST_F(DragTest, CancelLeavesTheTargetAndReportsOne)
{
    Run("iup.CancelDragDrop()");
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(qdGetDragState().active, 0);
    EXPECT_EQ(qdGetDragState().value, -2);

    gAnswers["enter a"] = 2;
    Start(3, 1);
    EXPECT_EQ(Cursor(), 2);
    gCalls.clear();
    EXPECT_EQ(Run("return iup.CancelDragDrop()"), "");
    EXPECT_EQ(gCalls, (std::vector<std::string>{"leave a", "result src 1"}));
    EXPECT_EQ(Cursor(), 0);
    ExpectReleasedOnce();
    // Nothing is left to cancel twice.
    gCalls.clear();
    Run("iup.CancelDragDrop()");
    EXPECT_TRUE(gCalls.empty());
}

// A source without a widget of its own: an unmapped element, or an image
// (whose handle is not a widget).
TEST_F(DragTest, UnmappedSourceStartsNothing)
{
    Ihandle* loose = IupCanvas(nullptr);
    const unsigned char pixels[4] = {1, 2, 3, 4};
    Ihandle* image = IupImage(2, 2, pixels);
    image->handle = image;  // as once its texture is made
    for (Ihandle* source : {loose, image}) {
        iuplua_pushhandle(L, source);
        lua_setglobal(L, "loose");
        testing::internal::CaptureStdout();
        EXPECT_EQ(Run("return iup.DoDragDrop(dragged, loose, 1)"), "1");
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("not mapped"), std::string::npos) << log;
        EXPECT_EQ(qdGetDragState().active, 0);
        EXPECT_EQ(qdGetDragState().value, -2);
        EXPECT_TRUE(gCalls.empty());
    }
    IupDestroy(image);
    iuplua_pushhandle(L, loose);
    lua_setglobal(L, "loose");
    IupDestroy(loose);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run("return iup.DoDragDrop(dragged, loose, 1)").rfind("error:", 0), 0u);
    testing::internal::GetCapturedStdout();
}

// Every way a drag ends releases its value once.
TEST_F(DragTest, ANewDragReleasesTheOldValue)
{
    Start(3, 1);
    gCalls.clear();
    Run("first = probe");
    NewValue();
    Start(3, 2);
    // No result for the replaced drag; the new one enters where it starts.
    ASSERT_FALSE(gCalls.empty());
    EXPECT_EQ(gCalls[0].rfind("enter b dragged", 0), 0u);
    EXPECT_TRUE(Holds(qdGetDragState().value));
    EXPECT_EQ(Run("collectgarbage(); collectgarbage(); return next(first) == nil"), "true");
    Run("iup.CancelDragDrop()");
    ExpectReleasedOnce();
}

TEST_F(DragTest, DestroyingTheSourceEndsTheDragQuietly)
{
    Start(3, 1);
    gCalls.clear();
    IupDestroy(canvas_[0]);
    canvas_[0] = nullptr;
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(qdGetDragState().active, 0);
    EXPECT_EQ(Cursor(), 0);
    ExpectReleasedOnce();
    Run("iup.CancelDragDrop()");
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(DragTest, DestroyingTheTargetForgetsIt)
{
    Start(3, 1);
    gCalls.clear();
    IupDestroy(canvas_[1]);
    canvas_[1] = nullptr;
    EXPECT_EQ(qdGetDragState().target, 0u);
    Run("iup.CancelDragDrop()");
    EXPECT_EQ(gCalls, (std::vector<std::string>{"result src 1"}));
}

// A callback that ends the drag or starts another one: the drag it ended is
// not reported or released again, and a new one runs on.
TEST_F(DragTest, DragsEndedInsideACallbackStayEnded)
{
    double x, y;
    Point(1, &x, &y);
    IupSetAttribute(canvas_[0], "QUERYCONTINUEDRAG_CB", "dnd_query_cancels");
    Start(3, 1);
    gCalls.clear();
    qdDragMouseButton(L, 0, MB_LEFT, x, y);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"query cancels src", "leave a", "result src 1"}));
    EXPECT_EQ(qdGetDragState().active, 0);
    ExpectReleasedOnce();

    NewValue();
    IupSetAttribute(canvas_[0], "QUERYCONTINUEDRAG_CB", "dnd_query_restarts");
    Start(3, 1);
    Run("first = probe");
    NewValue();
    gCalls.clear();
    qdDragMouseButton(L, 0, MB_LEFT, x, y);
    // The new drag starts over a: it enters a afresh, and nothing more.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"query restarts src", "enter a dragged 0 3 " + Str(x, y),
                                                 "feedback src 1"}));
    EXPECT_EQ(qdGetDragState().active, 1);
    EXPECT_TRUE(Holds(qdGetDragState().value));
    EXPECT_EQ(Run("collectgarbage(); collectgarbage(); return next(first) == nil"), "true");
}

// A notification that waits for the end of the toolkit call (posted while
// the pointer event is handled) runs before DROP_CB or DRAGENTER_CB and ends
// the drag, destroys its target or source, or starts another drag: the old
// drag's callback is not raised with its released value or its gone target,
// and the drag reports the rest as if the script had run just before.
class DragWaitTest : public DragTest, public testing::WithParamInterface<const char*> {
protected:
    // Posts the change of the case and hands the event over, as one call.
    template <typename Event>
    void WithChangeWaiting(Event event)
    {
        const std::string change = GetParam();
        QDCallScope call;
        qdPost(dialog_, [this, change] {
            if (change == "cancel") {
                Run("iup.CancelDragDrop()");
            } else if (change == "restart") {
                NewValue();
                Run("iup.DoDragDrop(dragged, src, 3)");
            } else {
                int i = change == "destroy source" ? 0 : target_;
                IupDestroy(canvas_[i]);
                canvas_[i] = nullptr;
            }
        });
        event();
    }
    // Ends what still runs; every drag released its value once.
    void ExpectEnd(const std::vector<std::string>& calls, bool active)
    {
        EXPECT_EQ(gCalls, calls);
        EXPECT_EQ(qdGetDragState().active, active ? 1 : 0);
        if (active) {
            EXPECT_TRUE(Holds(qdGetDragState().value));
        } else {
            EXPECT_EQ(Cursor(), 0);
        }
        Run("iup.CancelDragDrop()");
        ExpectReleasedOnce();
    }

    int target_ = 1;
};

TEST_P(DragWaitTest, DropAfterTheWaitingNotifications)
{
    double x, y;
    Point(1, &x, &y);
    gAnswers["query"] = 2;
    gAnswers["drop"] = 2;
    Start(3, 1);
    gCalls.clear();
    target_ = 1;
    WithChangeWaiting([&] { qdDragMouseButton(L, 0, MB_LEFT, x, y); });
    const std::map<std::string, std::pair<std::vector<std::string>, bool>> expected = {
        {"cancel", {{"query src 0 8", "leave a", "result src 1"}, false}},
        {"destroy target", {{"query src 0 8", "result src 1"}, false}},
        {"destroy source", {{"query src 0 8"}, false}},
        {"restart", {{"query src 0 8", "enter a dragged 0 3 " + Str(x, y), "feedback src 1"}, true}},
    };
    const auto& e = expected.at(GetParam());
    ExpectEnd(e.first, e.second);
}

TEST_P(DragWaitTest, EnterAfterTheWaitingNotifications)
{
    double x, y, bx, by;
    Point(1, &x, &y);
    Point(2, &bx, &by);
    const uint64_t b = static_cast<NQWnd*>(canvas_[2]->handle)->id;
    Start(3, 1);
    gCalls.clear();
    target_ = 2;
    WithChangeWaiting([&] { qdDragMouseMove(0, bx, by); });
    // b is not entered, so not left either; a restart enters a, where the
    // client's cursor still is.
    const std::map<std::string, std::pair<std::vector<std::string>, bool>> expected = {
        {"cancel", {{"leave a", "result src 1"}, false}},
        {"destroy target", {{"leave a", "feedback src 1"}, true}},
        {"destroy source", {{"leave a"}, false}},
        {"restart", {{"leave a", "enter a dragged 0 3 " + Str(x, y), "feedback src 1"}, true}},
    };
    const auto& e = expected.at(GetParam());
    EXPECT_NE(qdGetDragState().target, b);
    ExpectEnd(e.first, e.second);
}

INSTANTIATE_TEST_SUITE_P(Changes, DragWaitTest,
                         testing::Values("cancel", "destroy target", "destroy source", "restart"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name;
                         });

// A drag started in a coroutine outlives it: the thread whose pointer
// releases the value is kept until then, and let go afterwards.
TEST_F(DragTest, ACoroutineMayStartTheDrag)
{
    Start(3, 1);  // sets src
    Run("iup.CancelDragDrop()");
    NewValue();
    gCalls.clear();
    EXPECT_EQ(Run("local co = coroutine.create(function() return iup.DoDragDrop(dragged, src, 2) end)\n"
                  "threads = setmetatable({[co] = true}, {__mode = 'k'})\n"
                  "return select(2, coroutine.resume(co))"),
              "2");
    const char* threadLeft = "collectgarbage(); collectgarbage(); return next(threads) ~= nil";
    EXPECT_EQ(Run(threadLeft), "true");
    EXPECT_EQ(qdGetDragState().active, 1);
    EXPECT_TRUE(Holds(qdGetDragState().value));
    Run("iup.CancelDragDrop()");
    ExpectReleasedOnce();
    EXPECT_EQ(Run(threadLeft), "false");
}

TEST_F(DragTest, ClosingTheStateForgetsTheValue)
{
    Start(3, 1);
    // The registry goes with the state: nothing may be released into it
    // afterwards (the sanitizer build watches for that).
    lua_close(L);
    L = NewLuaHostState();
    EXPECT_EQ(qdGetDragState().active, 0);
    EXPECT_EQ(qdGetDragState().value, -2);
    qdDragClose();
    qdDragMouseMove(0, 0, 0);
}

TEST_F(DragTest, ClosingTheToolkitReleasesTheValue)
{
    Start(3, 1);
    gCalls.clear();
    qdDragClose();
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(qdGetDragState().active, 0);
    EXPECT_EQ(Cursor(), 0);
    ExpectReleasedOnce();
}

}  // namespace

namespace {

// The scroll bars a canvas shows are widgets of their own; the drag targets
// the canvas element they belong to.
TEST_F(DragTest, WidgetPartsCountAsTheirElement)
{
    Ihandle* view = IupCanvas(nullptr);
    IupSetHandle("view", view);
    IupSetAttributes(view, "SCROLLBAR=YES, RASTERSIZE=120x90, DRAGENTER_CB=dnd_enter");
    Ihandle* dialog = IupDialog(view);
    IupMap(dialog);
    auto* window = static_cast<GDialog*>(static_cast<NQWnd*>(dialog->handle));
    window->ShowDialog(false);
    window->SetPosition(600, 400);
    NQWndManager::AddWindow(window, true);
    auto* w = static_cast<NQWnd*>(view->handle);
    double x = w->m_pos[0] + w->m_size[0] - 2.5, y = w->m_pos[1] + 20.5;
    NQWnd* deepest = NQWndManager::WindowFromPoint(static_cast<float>(x), static_cast<float>(y));
    ASSERT_NE(deepest, nullptr);
    ASSERT_NE(deepest, w) << "the canvas shows no scroll bar at the point";
    cursor_->SetMousePosition(static_cast<float>(x), static_cast<float>(y));
    iuplua_pushhandle(L, canvas_[0]);
    lua_setglobal(L, "src");
    Run("iup.DoDragDrop(dragged, src, 3)");
    EXPECT_EQ(gCalls, (std::vector<std::string>{"enter view dragged 0 3 " + Str(x, y), "feedback src 1"}));
}

// The client's routing of the pointer: a running drag takes every move
// and sees a button change before the capture holder or the window manager
// gets it; the window manager's turn first runs the client's hook.
TEST_F(DragTest, PointerRoutingPutsTheDragBeforeTheCaptureAndTheManager)
{
    for (Ihandle* c : canvas_)
        IupSetAttributes(c, "MOTION_CB=dnd_motion, BUTTON_CB=dnd_button");
    double x, y;
    Point(1, &x, &y, 2.5);
    auto* holder = static_cast<NQWnd*>(canvas_[2]->handle);
    struct Case {
        bool drag, capture;
        std::vector<std::string> moved, pressed;
    } cases[] = {
        {true, true, {"over a 0 3 " + Str(x, y), "feedback src 1"}, {"query src 0 9", "button b 1"}},
        {true, false, {"over a 0 3 " + Str(x, y), "feedback src 1"}, {"query src 0 9", "to manager 1", "button a 1"}},
        {false, true, {"motion b"}, {"button b 1"}},
        {false, false, {"to manager 1", "motion a"}, {"to manager 2", "button a 1"}},
    };
    for (const Case& c : cases) {
        std::string name = std::string(c.drag ? "drag" : "no drag") + (c.capture ? ", capture" : "");
        if (c.drag)
            Start(3, 1);
        if (c.capture)
            holder->SetCapture();
        gAnswers["query"] = 0;
        gToManager = 0;
        gCalls.clear();
        const int taken = qdPointerMove(0, 0, static_cast<float>(x), static_cast<float>(y), ToManager);
        EXPECT_EQ(gCalls, c.moved) << name;
        EXPECT_NE(taken, 0) << name;
        gCalls.clear();
        qdPointerButton(L, MB_LEFT | MB_DOWN, 0, MB_LEFT | MB_DOWN, static_cast<float>(x), static_cast<float>(y),
                        ToManager);
        EXPECT_EQ(gCalls, c.pressed) << name;
        // A press over a canvas captures the mouse until its release.
        if (CmdTarget* capture = CmdTarget::capture)
            capture->ReleaseCapture();
        Run("iup.CancelDragDrop()");
    }
    // Over no window, nothing takes the move: the client hands it to Lua.
    Outside(&x, &y);
    gToManager = 0;
    gCalls.clear();
    EXPECT_EQ(qdPointerMove(0, 0, static_cast<float>(x), static_cast<float>(y), ToManager), 0);
    EXPECT_EQ(gCalls, std::vector<std::string>{"to manager 1"});
}

}  // namespace
