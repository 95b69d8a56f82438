// Command targets: the focus and capture holders and their notifications.
#include "nq/nqiface/cmdtarget.h"

CmdTarget* CmdTarget::focus = nullptr;
CmdTarget* CmdTarget::capture = nullptr;

CmdTarget::~CmdTarget()
{
    if (focus == this)
        focus = nullptr;
    if (capture == this)
        capture = nullptr;
    CmdTargetWatch::Forget(this);
    if (observer)
        observer->OnTargetDestroyed(this);
}

void CmdTarget::Reserved() {}

void CmdTarget::Notify(int code, CmdArg a, CmdArg b)
{
    if (owner)
        owner->OnCommand(id, code, a, b);
}

void CmdTarget::TellFocusLost(CmdTarget* holder)
{
    CmdTargetWatch watch(holder);
    holder->OnFocusLost();
    if (watch.Alive())
        holder->Notify(CMD_FOCUS, CMD_FOCUS_LOST);
}

// The old holder's handlers may delete either target: a deleted target
// takes no focus (the old holder, told it lost it, keeps none either) and a
// deleted old holder is not answered.
CmdTarget* CmdTarget::SetFocus()
{
    CmdTarget* previous = focus;
    CmdTargetWatch self(this), old(previous);
    if (previous && previous != this)
        TellFocusLost(previous);
    if (!old.Alive())
        previous = nullptr;
    if (!self.Alive()) {
        if (focus == previous)
            focus = nullptr;
        return previous;
    }
    focus = this;
    Notify(CMD_FOCUS, CMD_FOCUS_GAINED);
    return previous;
}

void CmdTarget::KillFocus()
{
    if (focus)
        TellFocusLost(focus);
    focus = nullptr;
}

CmdTarget* CmdTarget::SetCapture()
{
    CmdTarget* previous = capture;
    capture = this;
    return previous;
}

void CmdTarget::ReleaseCapture() { capture = nullptr; }
