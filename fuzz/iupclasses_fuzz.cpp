// Fuzzes the attributes and the pointer-driven behaviour of the game's
// element classes that other targets do not build: tabs, split box,
// progress bar, joystick calibrator, model view and navigation map, with
// element animation and drag and drop over them.
// The dialog, made afresh for each input and shown:
//   vbox( tabs(label l, vbox(button u), canvas c), sbox(canvas a),
//         progressbar p, joystick j, modelview m, navmap n, canvas b )
// Every element has the drag-and-drop, animation, tab, navigation-map and
// joystick callbacks: each answers the current answer and may destroy an
// armed element first (scripts may destroy anything from any callback).
// Input: lines (at most 256), each one step; <e> is one of the letters
// above, d the dialog, v the outer box:
//   :<e>NAME=VALUE   the attribute is stored; ":<e>NAME" reads it
//   ~<e> x0 y0 w0 h0 x1 y1 w1 h1 ms kind   the element is animated
//   + seconds        the animations advance
//   *<e> effects     a drag starts from the element
//   > flags x y      the pointer moves (window manager and drag)
//   ^ buttons flags x y escape   a button changes (window manager and drag)
//   x                the drag is cancelled
//   -<e>             the element is destroyed
//   !<e>             the next callback destroys the element
//   = n              callbacks answer n from now on
//   L                the dialog is laid out again
//   D                every window is drawn on the headless driver
// Elements are watched across every step: nothing is used after its
// destruction.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "drivers/nqglheadless/headlessgl.h"
#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/qd.h"
#include "nq/nqiface/cmdtarget.h"
#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqwndmanager.h"
#include "quorvath2/commonlua/luahost.h"

#include "fuzztext.h"

namespace {

using fuzztext::Check;
using fuzztext::QuietLog;

constexpr int kMaxSteps = 256;
const char kLetters[] = "tsljmnpulcabdv";  // see Build for the order
enum Slot { kTabs, kSbox, kLabel, kJoystick, kModelview, kNavmap, kProgress, kButton, kSpare, kCanvasC, kCanvasA,
            kCanvasB, kDialog, kBox, kSlots };

lua_State* g_lua = nullptr;
Ihandle* g_elements[kSlots] = {};
std::vector<std::unique_ptr<QDWatch>> g_watches;  // one per slot
int g_answer = IUP_DEFAULT;
int g_armed = -1;
int g_callbacks = 0;

Ihandle* Live(int slot)
{
    return slot >= 0 && slot < kSlots && g_watches[size_t(slot)] && g_watches[size_t(slot)]->Alive()
               ? g_elements[slot]
               : nullptr;
}

int SlotOf(char letter)
{
    const char* at = letter ? strchr(kLetters, letter) : nullptr;
    return at ? int(at - kLetters) : -1;
}

// Every callback: destroys the armed element, then answers.
int Answer()
{
    ++g_callbacks;
    if (Ihandle* e = Live(g_armed)) {
        g_armed = -1;
        IupDestroy(e);
    }
    return g_answer;
}
int OneArg(Ihandle*) { return Answer(); }
int IntArg(Ihandle*, int) { return Answer(); }
int TwoInts(Ihandle*, int, int) { return Answer(); }
int DragEnter(Ihandle*, int, int, int, double, double) { return Answer(); }
int DragOver(Ihandle*, int, int, double, double) { return Answer(); }
int TabChange(Ihandle*, Ihandle*, Ihandle*) { return Answer(); }
int KeyText(Ihandle*, int, char*) { return Answer(); }

template <typename Fn>
void Register(const char* name, Fn fn)
{
    IupSetFunction(name, reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(fn)));
}

const char kCallbacks[] =
    "DRAGENTER_CB=f_enter, DROP_CB=f_enter, DRAGOVER_CB=f_over, DRAGLEAVE_CB=f_one, DRAGRESULT_CB=f_int, "
    "GIVEFEEDBACK_CB=f_int, QUERYCONTINUEDRAG_CB=f_two, ANIM_CB=f_int, TABCHANGE_CB=f_tab, ACTION=f_two, "
    "CLICK_CB=f_key, MOUSEOVER_CB=f_key, ENTERITEM_CB=f_two, LEAVEITEM_CB=f_two";

void Open()
{
    static QuietLog log;
    SetGameLog(&log);
    // The binding prints while it opens and when scripts fail.
    Check(std::freopen("/dev/null", "w", stdout) != nullptr, "standard output goes to /dev/null");
    qdCreateRegistries();
    IupOpen();
    for (void (*open)() : {IupNavmapOpen, IupProgressbarOpen, IupModelviewOpen, IupJoystickOpen, IupSboxOpen,
                           IupTabsOpen})
        open();
    NQWndManager::Init();
    g_lua = NewLuaHostState();
    iuplua_open(g_lua);
    Register("f_one", OneArg);
    Register("f_int", IntArg);
    Register("f_two", TwoInts);
    Register("f_enter", DragEnter);
    Register("f_over", DragOver);
    Register("f_tab", TabChange);
    Register("f_key", KeyText);
}

void Build()
{
    Ihandle* e[kSlots] = {};
    e[kLabel] = IupLabel("l");
    e[kButton] = IupButton("u", nullptr);
    e[kSpare] = IupVbox(e[kButton], nullptr);
    e[kCanvasC] = IupCanvas(nullptr);
    Ihandle* pages[] = {e[kLabel], e[kSpare], e[kCanvasC], nullptr};
    e[kTabs] = IupTabs(pages);
    e[kCanvasA] = IupCanvas(nullptr);
    e[kSbox] = IupSbox(e[kCanvasA]);
    e[kProgress] = IupProgressbar();
    e[kJoystick] = IupJoystick();
    e[kModelview] = IupModelview();
    e[kNavmap] = IupNavmap();
    e[kCanvasB] = IupCanvas(nullptr);
    e[kBox] = IupVbox(e[kTabs], e[kSbox], e[kProgress], e[kJoystick], e[kModelview], e[kNavmap], e[kCanvasB],
                      nullptr);
    e[kDialog] = IupDialog(e[kBox]);
    g_watches.clear();
    g_watches.resize(kSlots);
    for (int i = 0; i < kSlots; ++i) {
        g_elements[i] = e[i];
        if (e[i]) {
            IupSetAttributes(e[i], kCallbacks);
            g_watches[size_t(i)] = std::make_unique<QDWatch>(e[i], nullptr);
        }
    }
    IupMap(e[kDialog]);
    if (Ihandle* dialog = Live(kDialog); dialog && dialog->handle) {
        auto* window = static_cast<GDialog*>(static_cast<NQWnd*>(dialog->handle));
        window->ShowDialog(false);
        NQWndManager::AddWindow(window, true);
    }
}

void StartDrag(Ihandle* source, int effects)
{
    const int top = lua_gettop(g_lua);
    lua_pushcfunction(g_lua, qdLuaDoDragDrop);
    lua_newtable(g_lua);
    iuplua_pushhandle(g_lua, source);
    lua_pushinteger(g_lua, effects);
    lua_pcall(g_lua, 3, 0, 0);
    lua_settop(g_lua, top);
}

void CancelDrag()
{
    lua_pushcfunction(g_lua, qdLuaCancelDragDrop);
    lua_pcall(g_lua, 0, 0, 0);
    lua_settop(g_lua, 0);
}

void Step(const std::string& line, NQGL* gl)
{
    if (line.empty())
        return;
    const char* rest = line.c_str() + 1;
    Ihandle* e = Live(SlotOf(line.size() > 1 ? line[1] : 0));
    switch (line[0]) {
    case ':': {
        if (!e)
            return;
        const std::string text = line.substr(2);
        const size_t equals = text.find('=');
        if (equals == std::string::npos)
            IupGetAttribute(e, text.c_str());
        else
            IupStoreAttribute(e, text.substr(0, equals).c_str(), text.c_str() + equals + 1);
        return;
    }
    case '~': {
        int v[10] = {}, kind = 0;
        if (e && sscanf(rest + 1, "%d %d %d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                        &v[7], &v[8], &kind) >= 9)
            qdAnimate(e, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], kind);
        return;
    }
    case '+': qdAnimationTick(static_cast<float>(atof(rest))); return;
    case '*':
        if (e)
            StartDrag(e, atoi(rest + 1));
        return;
    case '>': {
        unsigned flags = 0;
        float x = 0, y = 0;
        if (sscanf(rest, "%u %f %f", &flags, &x, &y) == 3) {
            NQWndManager::MouseMove(flags, x, y);
            qdDragMouseMove(flags, x, y);
        }
        return;
    }
    case '^': {
        unsigned buttons = 0, flags = 0;
        float x = 0, y = 0;
        int escape = 0;
        if (sscanf(rest, "%u %u %f %f %d", &buttons, &flags, &x, &y, &escape) >= 4) {
            NQWndManager::MouseButton(buttons, flags, x, y);
            qdDragMouseButton(g_lua, escape, flags, x, y);
        }
        return;
    }
    case 'x': CancelDrag(); return;
    case '-':
        if (e)
            IupDestroy(e);
        return;
    case '!': g_armed = SlotOf(line.size() > 1 ? line[1] : 0); return;
    case '=': g_answer = atoi(rest); return;
    case 'L':
        if (Ihandle* dialog = Live(kDialog))
            qdRelayout(dialog);
        return;
    case 'D': NQWndManager::DrawAll(gl); return;
    default: return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool opened = (Open(), true);
    (void)opened;
    if (size > 8192)
        return 0;
    g_answer = IUP_DEFAULT;
    g_armed = -1;
    headless::HeadlessGL gl{headless::StartSettings{"Headless", {}, 640, 480, 32, 1}};
    Build();
    const std::string text = fuzztext::TextUpToNul(data, size);
    size_t at = 0;
    for (int steps = 0; at <= text.size() && steps < kMaxSteps; ++steps) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        Step(text.substr(at, end - at), &gl);
        at = end + 1;
    }
    CancelDrag();
    if (Ihandle* dialog = Live(kDialog)) {
        IupDestroy(dialog);
    }
    // Elements a step took out of the dialog (or never in it) go too.
    for (int i = 0; i < kSlots; ++i)
        if (Ihandle* e = Live(i)) {
            while (e->parent)
                e = e->parent;
            IupDestroy(e);
        }
    g_watches.clear();
    NQWndManager::Shutdown();
    NQWndManager::Init();
    Check(qdWndLookupSize() == 0, "every widget is gone with its element");
    // What the input's scripts left goes now: garbage kept to the next
    // input would look like a leak of this one.
    lua_gc(g_lua, LUA_GCCOLLECT, 0);
    return 0;
}
