// Element animation: a mapped element's widget slides and resizes from one
// rectangle to another, advanced once per game frame.
//
// A dialog moves through its draw offset (its widget tree stays where it
// is); any other widget is moved and resized for real. Each element has at
// most one entry in s_animations; the flags, fixed when the entry is made,
// say whether the position and the size take part. A new animation of an
// element that is animating replaces its rectangles, kind and timing in
// place and keeps those flags.
//
// Life of an entry: made by qdStartAnimation with a positive duration;
// erased on the tick after t = rate x elapsed reaches 1 (ANIM_CB(e, 1) runs
// after the erase), or when the element's widget leaves s_wndlookup.
#include <cmath>
#include <iterator>

#include "iup/icpi.h"
#include "iup/qd.h"
#include "iup/qdwidgets.h"
#include "nq/nqiface/gdialog.h"

namespace {

NQWnd* Widget(Ihandle* e)
{
    return static_cast<NQWnd*>(e->handle);
}

bool IsDialogWidget(NQWnd* w)
{
    return w->m_kind == WK_DIALOG;
}

void GetCurrent(NQWnd* w, float* rect)
{
    if (IsDialogWidget(w)) {
        rect[0] = static_cast<GDialog*>(w)->m_drawoffset[0];
        rect[1] = static_cast<GDialog*>(w)->m_drawoffset[1];
    } else {
        w->GetPosition(&rect[0], &rect[1]);
    }
    w->GetSize(&rect[2], &rect[3]);
}

void PutPosition(NQWnd* w, float x, float y)
{
    if (IsDialogWidget(w)) {
        static_cast<GDialog*>(w)->m_drawoffset[0] = x;
        static_cast<GDialog*>(w)->m_drawoffset[1] = y;
    } else {
        w->SetPosition(x, y);
    }
}

// A NaN on either side counts as different.
bool Differs(float a, float b)
{
    return !(a == b);
}

int FlagsFor(const float* current, const float* start, const float* end)
{
    int flags = 0;
    if (Differs(current[0], start[0]) || Differs(current[0], end[0]) || Differs(current[1], start[1]) ||
        Differs(current[1], end[1]))
        flags |= QD_ANIM_POSITION;
    if (Differs(current[2], start[2]) || Differs(current[2], end[2]) || Differs(current[3], start[3]) ||
        Differs(current[3], end[3]))
        flags |= QD_ANIM_SIZE;
    return flags;
}

void PutRect(NQWnd* w, int flags, const float* rect)
{
    if (flags & QD_ANIM_POSITION)
        PutPosition(w, rect[0], rect[1]);
    if (flags & QD_ANIM_SIZE)
        w->SetSize(rect[2], rect[3]);
}

void CallAnimCb(Ihandle* e)
{
    using AnimFn = int (*)(Ihandle*, int);
    if (!qdIsValidHandle(e))
        return;
    qdNotify<AnimFn>(e, "ANIM_CB", 1);
}

float Eased(int kind, float t)
{
    if (kind == 2)
        return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
    if (kind == 1)
        return t < 0.6666f ? std::sin(4.7124f * t) : 0.5f * std::sin(9.4248f * t - 6.2832f);
    return t;
}

float Lerp(float a, float b, float e)
{
    return a + (b - a) * e;
}

// One entry's step; true when it completed (the entry is then to be erased
// and ANIM_CB raised).
bool Step(NQWnd* w, qdAnimation* a, float dt)
{
    float t = a->rate * a->elapsed;
    if (t < 1.0f) {
        a->elapsed += dt;
        float e = Eased(a->kind, t);
        if (a->flags & QD_ANIM_POSITION)
            PutPosition(w, Lerp(a->start[0], a->end[0], e), Lerp(a->start[1], a->end[1], e));
        if (a->flags & QD_ANIM_SIZE)
            w->SetSize(Lerp(a->start[2], a->end[2], e), Lerp(a->start[3], a->end[3], e));
        return false;
    }
    if (a->flags & QD_ANIM_POSITION) {
        // A bounce of a plain widget comes back to where it started; a
        // dialog's draw offset stays at the end.
        if (!IsDialogWidget(w) && a->kind == 1)
            for (int i = 0; i < 4; ++i)
                a->end[i] = a->start[i];
        PutPosition(w, a->end[0], a->end[1]);
    }
    if (a->flags & QD_ANIM_SIZE)
        w->SetSize(a->end[2], a->end[3]);
    return true;
}

}  // namespace

void qdStartAnimation(Ihandle* e, const float start[4], const float end[4], int kind, float durationMs)
{
    QDCallScope call;
    if (!e || !e->handle)
        return;
    NQWnd* w = Widget(e);
    float current[4];
    GetCurrent(w, current);
    auto& animations = qdAnimations();
    auto it = animations.find(e);
    qdAnimation* a = it == animations.end() ? nullptr : it->second;
    int flags = a ? a->flags : FlagsFor(current, start, end);

    if (durationMs > 0) {
        if (!a) {
            a = new qdAnimation;
            a->flags = flags;
            animations.emplace(e, a);
        }
        for (int i = 0; i < 4; ++i) {
            a->start[i] = start[i];
            a->end[i] = end[i];
        }
        a->elapsed = 0;
        a->rate = 1000.0f / durationMs;
        a->kind = kind;
        PutRect(w, flags, start);
        return;
    }
    // No time: the widget arrives at once. A running entry completes
    // (again) on the next tick.
    if (a) {
        for (int i = 0; i < 4; ++i) {
            a->start[i] = start[i];
            a->end[i] = end[i];
        }
        a->kind = kind;
        a->elapsed = 1;
        a->rate = 1;
    }
    PutRect(w, flags, end);
    CallAnimCb(e);
}

void qdAnimate(Ihandle* e, int x0, int y0, int w0, int h0, int x1, int y1, int w1, int h1, int duration, int kind)
{
    if (!e || !e->handle)
        return;
    float current[4];
    GetCurrent(Widget(e), current);
    const int given[8] = {x0, y0, w0, h0, x1, y1, w1, h1};
    float start[4], end[4];
    for (int i = 0; i < 4; ++i) {
        start[i] = given[i] == QD_ANIM_KEEP ? current[i] : static_cast<float>(given[i]);
        end[i] = given[i + 4] == QD_ANIM_KEEP ? current[i] : static_cast<float>(given[i + 4]);
    }
    qdStartAnimation(e, start, end, kind, static_cast<float>(duration));
}

void qdAnimationTick(float dt)
{
    QDCallScope call;
    auto& animations = qdAnimations();
    auto it = animations.begin();
    while (it != animations.end()) {
        Ihandle* e = it->first;
        qdAnimation* a = it->second;
        // The entry that follows is remembered by key: ANIM_CB may start,
        // stop or destroy anything, the next entry included.
        auto after = std::next(it);
        Ihandle* nextKey = after == animations.end() ? nullptr : after->first;
        bool last = after == animations.end();

        bool done = true;
        // An element that lost its widget without leaving s_wndlookup (one
        // whose widget is not entered there, such as a menu) only drops its
        // entry.
        bool alive = qdIsValidHandle(e) && e->handle;
        if (alive)
            done = Step(Widget(e), a, dt);
        if (done) {
            delete a;
            animations.erase(it);
            if (alive)
                CallAnimCb(e);
        }
        if (last)
            break;
        it = animations.lower_bound(nextKey);
    }
}
