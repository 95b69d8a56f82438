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
    holder->OnFocusLost();
    holder->Notify(CMD_FOCUS, CMD_FOCUS_LOST);
}

CmdTarget* CmdTarget::SetFocus()
{
    CmdTarget* previous = focus;
    if (previous && previous != this)
        TellFocusLost(previous);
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
