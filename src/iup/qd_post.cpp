// Toolkit calls, posted notifications and levels: the rule is drawn in
// qd.h ("Scripts and walks").
//
//   level 0 (the game)        depth 0: notifications run at once
//     QDCallScope             depth 1: notifications wait in level 0's list
//       QDCallScope           depth 2
//       ...
//     ~QDCallScope            depth 0: the list runs, each entry at a new
//                             level, so its own toolkit calls are outermost
//   QDScriptLevel             a nested modal loop: level 1, depth 0
#include <deque>
#include <memory>

#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "nq/kernel/objectwatch.h"
#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqwnd.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

struct Posted {
    Posted(Ihandle* e, std::function<void()> fn)
        : element(e && qdIsValidHandle(e) ? e : nullptr), run(std::move(fn))
    {
    }
    ObjectWatch<Ihandle> element;
    std::function<void()> run;
};

struct Level {
    int depth = 0;
    std::deque<std::unique_ptr<Posted>> waiting;
};

// A deque: a level pushed leaves the others where they are.
std::deque<Level>& Levels()
{
    static std::deque<Level> levels(1);
    return levels;
}

// Runs what waits at the level, first posted first, each at a new level;
// entries posted meanwhile at this level run after them.
void RunWaiting(size_t index)
{
    for (;;) {
        auto& waiting = Levels()[index].waiting;
        if (waiting.empty())
            return;
        std::unique_ptr<Posted> entry = std::move(waiting.front());
        waiting.pop_front();
        if (!entry->element.Alive())
            continue;
        QDScriptLevel level;
        entry->run();
    }
}

// The element whose widget holds the focus: the holder's own, else that of
// the nearest widget above it that is an element's (a part of a list or
// matrix); null when none.
Ihandle* FocusElement()
{
    CmdTarget* holder = CmdTarget::focus;
    if (!holder)
        return nullptr;
    if (Ihandle* e = qdWndLookupFind(holder->id))
        return e;
    for (auto* w = dynamic_cast<NQWnd*>(holder); w; w = w->m_parent)
        if (Ihandle* e = qdWndLookupFindWnd(w))
            return e;
    return nullptr;
}

}  // namespace

QDCallScope::QDCallScope()
{
    ++Levels().back().depth;
}

QDCallScope::~QDCallScope()
{
    auto& levels = Levels();
    if (--levels.back().depth != 0)
        return;
    RunWaiting(levels.size() - 1);
    // What the call did may have hidden or destroyed the dialog a popup's
    // loop waits for.
    qdEndLoopOfHiddenDialog();
}

QDScriptLevel::QDScriptLevel()
{
    Levels().emplace_back();
}

QDScriptLevel::~QDScriptLevel()
{
    RunWaiting(Levels().size() - 1);
    Levels().pop_back();
}

bool qdPosting()
{
    return Levels().back().depth > 0;
}

void qdPost(Ihandle* e, std::function<void()> fn)
{
    if (!qdPosting()) {
        fn();
        return;
    }
    Levels().back().waiting.push_back(std::make_unique<Posted>(e, std::move(fn)));
}

void qdRunPosted()
{
    RunWaiting(Levels().size() - 1);
}

bool qdLeaveFocusBefore(Ihandle* e)
{
    // A holder already being told (its own callback destroys it) is not
    // told twice.
    Ihandle* held = CmdTarget::focus == CmdTarget::losing ? nullptr : FocusElement();
    if (!e || !held || !iupIsWithin(IupGetDialog(held), e))
        return false;
    // The holder is told after it stops holding the focus, as when its
    // window goes: a callback that destroys it again finds nothing to move.
    QDScriptLevel level;
    CmdTarget* holder = CmdTarget::focus;
    CmdTarget::focus = nullptr;
    CmdTargetWatch watch(holder);
    holder->OnFocusLost();
    if (watch.Alive())
        holder->Notify(CMD_FOCUS, CMD_FOCUS_LOST);
    return true;
}

void qdFocusActiveWindow()
{
    if (CmdTarget::focus)
        return;
    if (GDialog* active = NQWndManager::GetActiveWindow())
        active->SetFocus();
}
