// Drag and drop: a script drags a Lua value from a source element, and the
// pointer events the client hands here while the drag runs become element
// callbacks on the source and on the element under the pointer.
//
//   idle (active 0, value -2)
//     --iup.DoDragDrop(value, source, effects)--> dragging
//   dragging: a pointer move follows the target (DRAGLEAVE_CB / DRAGENTER_CB
//     on a change, else DRAGOVER_CB) and gives the source GIVEFEEDBACK_CB;
//     a button or modifier change asks the source QUERYCONTINUEDRAG_CB:
//       2 drop    DROP_CB on the target, DRAGRESULT_CB(effect) --> idle
//       3 cancel  DRAGLEAVE_CB on the target, DRAGRESULT_CB(1)  --> idle
//       1, < 0    DRAGOVER_CB and feedback, still dragging
//       other     nothing
//     iup.CancelDragDrop: DRAGLEAVE_CB, DRAGRESULT_CB(1) --> idle
//     iup.DoDragDrop again: the old drag is dropped silently, the new runs
//
// Source and target are widget ids (the s_wndlookup keys), so a destroyed
// element is simply not found. The value lives in the Lua registry under one
// reference; it is released exactly once: when the drag ends, when a new
// drag replaces it, when the source's widget goes away, when the toolkit's
// registries are freed, or with the Lua state itself (a closing state takes
// its registry along, so nothing is released into it afterwards). The
// thread that called iup.DoDragDrop is held by a reference too, so the
// release never goes through a collected coroutine. A source that goes
// away ends the drag quietly, without callbacks (it happens inside a
// destruction, and with no source left to ask, the drag could not end and
// would keep the pointer from the widgets).
//
// Callbacks may start, cancel or end drags, and destroy elements. Every
// transition to idle happens before the callbacks that report it, and each
// step after a callback first checks that the same drag still runs (its
// serial number), so nothing is reported or released twice.
#include <lua.hpp>

#include <cstdint>

#include "iup/icpi.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/qd.h"
#include "iup/qdclient.h"
#include "iup/qdwidgets.h"
#include "nq/kernel/gamelog.h"
#include "nq/nqiface/gmouse.h"
#include "nq/nqiface/nqbutton.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

constexpr int kNoValue = -2;

using ElementFn = int (*)(Ihandle*);
using ElementIntFn = int (*)(Ihandle*, int);
using ElementIntIntFn = int (*)(Ihandle*, int, int);
using DragEnterFn = int (*)(Ihandle*, int, int, int, double, double);  // also DROP_CB
using DragOverFn = int (*)(Ihandle*, int, int, double, double);

qdDragState gDrag = {0, kNoValue, 0, 0, 0};
// The thread that made the value's reference, kept alive by a reference
// of its own (a coroutine may otherwise be collected before the drag ends),
// and the registry they live in.
lua_State* gValueState = nullptr;
int gThreadRef = LUA_NOREF;
const void* gValueRegistry = nullptr;
unsigned gSerial = 0;              // bumped by every start and every end
GMouse* gCursor = nullptr;

// Registry key of the per-state sentinel whose collection tells the drag
// layer the state is closing.
const char kSentinelKey = 0;

Ihandle* Element(uint64_t id) { return id ? qdWndLookupFind(id) : nullptr; }

void SetCursor(int n)
{
    if (gCursor)
        gCursor->SetCursor(n);
}

// Drops the value's reference once; the state must still be open.
void ReleaseValue()
{
    if (gValueState) {
        luaL_unref(gValueState, LUA_REGISTRYINDEX, gDrag.value);
        luaL_unref(gValueState, LUA_REGISTRYINDEX, gThreadRef);  // the thread last
    }
    gDrag.value = kNoValue;
    gValueState = nullptr;
    gThreadRef = LUA_NOREF;
    gValueRegistry = nullptr;
}

// Idle again: the value released, no source, no target.
void EndDrag()
{
    ReleaseValue();
    gDrag.active = 0;
    gDrag.source = 0;
    gDrag.target = 0;
    ++gSerial;
}

bool SameDrag(unsigned serial) { return gSerial == serial && gDrag.active; }

// The effect a target's answer gives: rc when it is one the source allows.
int EffectAnswer(int rc) { return rc >= 0 && (rc & gDrag.effects) ? rc : 1; }

void RaiseLeave(uint64_t id)
{
    Ihandle* e = Element(id);
    if (auto cb = qdCallbackAs<ElementFn>(e, "DRAGLEAVE_CB"))
        cb(e);
}

void RaiseResult(uint64_t id, int effect)
{
    Ihandle* e = Element(id);
    if (auto cb = qdCallbackAs<ElementIntFn>(e, "DRAGRESULT_CB"))
        cb(e, effect);
}

int RaiseOver(uint32_t flags, double x, double y)
{
    Ihandle* e = Element(gDrag.target);
    auto cb = qdCallbackAs<DragOverFn>(e, "DRAGOVER_CB");
    return cb ? EffectAnswer(cb(e, static_cast<int>(flags), gDrag.effects, x, y)) : 1;
}

// DRAGENTER_CB or DROP_CB on target: the same arguments. What waits runs
// first and may cancel the drag, start another one or destroy the target:
// the value's reference is taken only after that, and only while the same
// drag still runs (the caller checks the serial again). The target becomes
// the drag's target then, while it still exists.
int RaiseWithValue(unsigned serial, uint64_t target, const char* name, uint32_t flags, double x, double y)
{
    Ihandle* e = Element(target);
    auto cb = qdAnswerCallback<DragEnterFn>(e, name);
    if (!SameDrag(serial) || !Element(target))
        return 1;
    gDrag.target = target;
    return cb ? EffectAnswer(cb(e, gDrag.value, static_cast<int>(flags), gDrag.effects, x, y)) : 1;
}

// GIVEFEEDBACK_CB on the source; unless it answers 1 the cursor shows the
// effect.
void Feedback(unsigned serial, int effect)
{
    Ihandle* e = Element(gDrag.source);
    auto cb = qdCallbackAs<ElementIntFn>(e, "GIVEFEEDBACK_CB");
    int rc = cb ? cb(e, effect) : 0;
    if (rc == 1 || !SameDrag(serial))
        return;
    switch (effect) {
    case 1: SetCursor(1); break;
    case 2: SetCursor(2); break;
    case 4: SetCursor(3); break;
    case 8: SetCursor(4); break;
    default: break;
    }
}

// The element-bearing widget under the point: the deepest widget there, or
// its nearest ancestor that an element is mapped onto (a canvas's scroll
// bars belong to the canvas). 0 for none.
uint64_t TargetAt(double x, double y)
{
    NQWnd* w = NQWndManager::WindowFromPoint(static_cast<float>(x), static_cast<float>(y));
    while (w && !qdWndLookupFindWnd(w))
        w = w->m_parent;
    return w ? w->id : 0;
}

// __gc of the sentinel: the state is closing and its registry goes with it.
// The drag ends without callbacks (no Lua may run now).
int StateClosing(lua_State* L)
{
    if (!gValueState || gValueRegistry != lua_touserdata(L, lua_upvalueindex(1)))
        return 0;
    gValueState = nullptr;
    gThreadRef = LUA_NOREF;
    gValueRegistry = nullptr;
    gDrag.value = kNoValue;
    if (gDrag.active) {
        EndDrag();
        SetCursor(0);
    }
    return 0;
}

void WatchState(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kSentinelKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool watched = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (watched)
        return;
    lua_pushlightuserdata(L, const_cast<char*>(&kSentinelKey));
    lua_newuserdata(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, const_cast<void*>(lua_topointer(L, LUA_REGISTRYINDEX)));
    lua_pushcclosure(L, StateClosing, 1);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace

// ---- Interface --------------------------------------------------------------------

const qdDragState& qdGetDragState() { return gDrag; }
int qdDragActive() { return gDrag.active; }
void qdSetDragCursor(GMouse* cursor) { gCursor = cursor; }

int qdLuaDoDragDrop(lua_State* L)
{
    Ihandle* source = iuplua_checkihandle(L, 2);
    int effects = static_cast<int>(lua_tointeger(L, 3));
    // An image's handle is the image itself, not a widget.
    bool widgetBearing = source->handle && !iupIsType(source, IUP_TYPE_IMAGE);
    auto* widget = widgetBearing ? static_cast<NQWnd*>(source->handle) : nullptr;
    if (!widget || !qdWndLookupFindWnd(widget)) {
        LogOrPrintf("UI: iup.DoDragDrop: the source element is not mapped; no drag starts\n");
    } else {
        ReleaseValue();
        WatchState(L);
        lua_pushvalue(L, 1);
        gDrag.value = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_pushthread(L);
        gThreadRef = luaL_ref(L, LUA_REGISTRYINDEX);
        gValueState = L;
        gValueRegistry = lua_topointer(L, LUA_REGISTRYINDEX);
        gDrag.active = 1;
        gDrag.source = widget->id;
        gDrag.target = 0;
        gDrag.effects = effects;
        ++gSerial;
        float x = GetMouseX(), y = GetMouseY();
        if (gCursor)
            gCursor->GetPosition(&x, &y);
        qdDragMouseMove(GetInputStateFlags(), x, y);
    }
    lua_settop(L, 3);
    return 1;
}

int qdLuaCancelDragDrop(lua_State*)
{
    uint64_t source = gDrag.source, target = gDrag.target;
    bool active = gDrag.active;
    EndDrag();
    unsigned serial = gSerial;
    if (!active)
        return 0;
    if (target)
        RaiseLeave(target);
    if (source) {
        RaiseResult(source, 1);
        if (gSerial == serial)
            SetCursor(0);
    }
    return 0;
}

void qdDragMouseMove(uint32_t flags, double x, double y)
{
    if (!gDrag.active)
        return;
    unsigned serial = gSerial;
    uint64_t target = TargetAt(x, y);
    int effect = 1;
    if (target == gDrag.target) {
        effect = RaiseOver(flags, x, y);
    } else {
        if (gDrag.target) {
            uint64_t old = gDrag.target;
            gDrag.target = 0;
            RaiseLeave(old);
            if (!SameDrag(serial))
                return;
            // The leave may have destroyed the element the pointer is over.
            if (!Element(target))
                target = 0;
        }
        // Not the target until entered: a script that waits and ends the
        // drag before DRAGENTER_CB gives it no DRAGLEAVE_CB.
        if (target)
            effect = RaiseWithValue(serial, target, "DRAGENTER_CB", flags, x, y);
    }
    if (SameDrag(serial) && gDrag.source)
        Feedback(serial, effect);
}

void qdDragMouseButton(lua_State*, int escape, uint32_t flags, double x, double y)
{
    if (!gDrag.active)
        return;
    unsigned serial = gSerial;
    Ihandle* source = Element(gDrag.source);
    auto query = qdCallbackAs<ElementIntIntFn>(source, "QUERYCONTINUEDRAG_CB");
    if (query) {
        int rc = query(source, escape, static_cast<int>(flags));
        if (!SameDrag(serial))
            return;
        if (rc == 2 || rc == 3) {
            int effect = 1;
            if (rc == 3)
                RaiseLeave(gDrag.target);
            else if (gDrag.target)
                effect = RaiseWithValue(serial, gDrag.target, "DROP_CB", flags, x, y);
            if (!SameDrag(serial))
                return;
            uint64_t sourceId = gDrag.source;
            EndDrag();
            serial = gSerial;
            RaiseResult(sourceId, effect);
            if (gSerial == serial)
                SetCursor(0);
            return;
        }
        if (rc != 1 && rc >= 0)
            return;
    }
    int effect = RaiseOver(flags, x, y);
    if (SameDrag(serial) && gDrag.source)
        Feedback(serial, effect);
}

namespace {

// A delivered pointer event's receiver: the mouse-capture holder, else the
// window manager (after toManager, when given).
CmdTarget* CaptureHolder(void (*toManager)())
{
    CmdTarget* holder = CmdTarget::capture;
    if (!holder && toManager)
        toManager();
    return holder;
}

}  // namespace

int qdPointerMove(uint32_t flags, uint32_t dragFlags, float x, float y, void (*toManager)())
{
    QDCallScope call;
    if (gDrag.active) {
        qdDragMouseMove(dragFlags, x, y);
        return 1;
    }
    if (CmdTarget* holder = CaptureHolder(toManager))
        return holder->OnMouseMove(flags, x, y);
    return NQWndManager::MouseMove(flags, x, y);
}

int qdPointerButton(lua_State* L, uint32_t buttons, uint32_t flags, uint32_t dragFlags, float x, float y,
                    void (*toManager)())
{
    QDCallScope call;
    if (gDrag.active)
        qdDragMouseButton(L, 0, dragFlags, x, y);
    if (CmdTarget* holder = CaptureHolder(toManager))
        return holder->OnMouseButton(buttons, flags, x, y);
    return NQWndManager::MouseButton(buttons, flags, x, y);
}

void qdDragForgetWidget(uint64_t id)
{
    if (!gDrag.active || !id)
        return;
    if (id == gDrag.target)
        gDrag.target = 0;
    if (id == gDrag.source)
        qdDragClose();
}

void qdDragClose()
{
    bool active = gDrag.active;
    EndDrag();
    if (active)
        SetCursor(0);
}
