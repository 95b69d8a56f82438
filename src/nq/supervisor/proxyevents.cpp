// The proxies' window-event queues and their delivery; see proxyevents.h.
#include "nq/supervisor/proxyevents.h"

#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqgl.h"

// A function-local static, so the process has one key ring, built on first use and shared by every
// proxy; the queue callbacks and NQDeliverKeyEvents reach it only through this function.
NQEventRing<NQKeyEvent>& NQKeyEventQueue()
{
    static NQEventRing<NQKeyEvent> queue;
    return queue;
}

NQEventRing<NQMouseEvent>& NQMouseEventQueue()
{
    static NQEventRing<NQMouseEvent> queue;
    return queue;
}

// A character goes in as kind 2 with key and flags 0, and delivery tells it from a key by kind
// alone.
void NQQueueCharEvent(int code, void*)
{
    if (!NQKeyEventQueue().Push({0, code, kNQCharacterEvent, 0}))
        LogOrPrintf("key event queue is full: charevent(%d)\n", code);
}

void NQQueueKeyEvent(int key, int down, uint32_t flags, void*)
{
    // down is folded to 1 or 0, so a key event's kind can never equal kNQCharacterEvent (2).
    if (!NQKeyEventQueue().Push({key, 0, down ? 1 : 0, flags}))
        LogOrPrintf("key event queue is full: keyevent(%d,%08x)\n", key, flags);
}

void NQQueueMouseMove(uint32_t flags, void*, float x, float y, float x2, float y2)
{
    // A move is stored with buttons 0, which is what marks it as a move on delivery; a full mouse
    // queue drops it without a log line.
    NQMouseEventQueue().Push({0, flags, x, y, x2, y2});
}

void NQQueueMouseButton(int buttons, uint32_t flags, void*, float x, float y, float x2, float y2)
{
    NQMouseEventQueue().Push({buttons, flags, x, y, x2, y2});
}

void NQDeliverKeyEvents(NQGL& gl, bool textInput)
{
    NQKeyEvent e;
    // Drains until Pop finds the ring empty, so entries pushed by the main thread during the loop
    // are delivered in this call too.
    while (NQKeyEventQueue().Pop(&e)) {
        if (e.kind == kNQCharacterEvent) {
            if (gl.charHandler && textInput)
                gl.charHandler(e.character & 0xFF, gl.charData);
        } else if (gl.keyHandler) {
            gl.keyHandler(e.key, e.kind, e.flags, gl.keyData);
        }
    }
}

void NQDeliverMouseEvents(NQGL& gl, uint32_t captureWord)
{
    NQMouseEvent e;
    while (NQMouseEventQueue().Pop(&e)) {
        // Only the relative bit of a move's flags is compared. For example, while the mouse is
        // captured, captureWord is NQGL_MOUSE_RELATIVE, so absolute moves are dropped; otherwise
        // relative ones are.
        if (e.buttons != 0) {
            if (gl.mouseButtonHandler)
                gl.mouseButtonHandler(e.buttons, e.flags, gl.mouseButtonData, e.x, e.y, e.x2, e.y2);
        } else if (gl.mouseMoveHandler && (e.flags & NQGL_MOUSE_RELATIVE) == captureWord) {
            gl.mouseMoveHandler(e.flags, gl.mouseMoveData, e.x, e.y, e.x2, e.y2);
        }
    }
}
