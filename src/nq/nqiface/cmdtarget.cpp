// Command targets: the focus and capture holders and their notifications,
// and owner chains that always end.
#include "nq/nqiface/cmdtarget.h"

#include "nq/kernel/gamelog.h"

CmdTarget* CmdTarget::focus = nullptr;
CmdTarget* CmdTarget::capture = nullptr;
CmdTarget* CmdTarget::losing = nullptr;

CmdTarget::~CmdTarget()
{
    if (focus == this)
        focus = nullptr;
    if (capture == this)
        capture = nullptr;
    CmdTargetWatch::Forget(this);
    while (m_refs)
        m_refs->Attach(nullptr);
    if (observer)
        observer->OnTargetDestroyed(this);
}

void CmdTargetLink::Attach(CmdTarget* target)
{
    if (target == m_target)
        return;
    if (m_target) {
        if (m_prev)
            m_prev->m_next = m_next;
        else
            m_target->m_refs = m_next;
        if (m_next)
            m_next->m_prev = m_prev;
    }
    m_target = target;
    m_prev = nullptr;
    m_next = target ? target->m_refs : nullptr;
    if (m_next)
        m_next->m_prev = this;
    if (target)
        target->m_refs = this;
}

void CmdTarget::Reserved() {}

// A marker left at chain positions 0, 2, 6, 14, ... (each stride twice the
// last): a chain that loops meets its marker again once a stride covers the
// loop, so the walk stays linear in the chain's length and needs no memory.
bool CmdTarget::OwnerChainMeets(const CmdTarget* start, const CmdTarget* target)
{
    const CmdTarget* marker = nullptr;
    size_t stride = 1, steps = 0;
    for (const CmdTarget* t = start; t; t = t->owner) {
        if (t == target || t == marker)
            return true;
        if (++steps == stride) {
            marker = t;
            stride *= 2;
            steps = 0;
        }
    }
    return false;
}

bool CmdTarget::SetOwner(CmdTarget* newOwner, const char* kind)
{
    if (OwnerChainMeets(newOwner, this)) {
        LogOrPrintf("UI: a %s cannot be owned by itself or by what it owns; owner not set\n", kind);
        return false;
    }
    owner.Set(newOwner);
    return true;
}

CmdTargetOwnerRef& CmdTargetOwnerRef::operator=(CmdTarget* target)
{
    m_holder->SetOwner(target);
    return *this;
}

void CmdTarget::Notify(int code, CmdArg a, CmdArg b)
{
    if (owner && !owner->going)
        owner->OnCommand(id, code, a, b);
}

void CmdTarget::TellFocusLost(CmdTarget* holder)
{
    CmdTarget* outer = losing;
    losing = holder;
    CmdTargetWatch watch(holder);
    holder->OnFocusLost();
    if (watch.Alive())
        holder->Notify(CMD_FOCUS, CMD_FOCUS_LOST);
    losing = outer;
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
