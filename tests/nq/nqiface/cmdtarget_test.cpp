// Command targets: focus and capture holders and their notifications.
#include <gtest/gtest.h>

#include <functional>

#include "nq/nqiface/cmdtarget.h"
#include "wndtest.h"

namespace {

// A bare target that records OnFocusLost in the shared log.
class Target : public RecordingOwner {
public:
    // The target's own address serves as its id, so the commands recorded by the owner can be
    // matched to it. lone is built with no owner.
    Target(const char* name, EventLog* log, CmdTarget* owner) : name(name), log(log)
    {
        this->owner = owner;
        id = reinterpret_cast<uintptr_t>(this);
    }
    void OnFocusLost() override { log->Add(name, "focuslost"); }
    std::string name;
    EventLog* log;
};

class CmdTargetTest : public WndTest {
protected:
    Target a{"a", &log, &owner};
    Target b{"b", &log, &owner};
    Target lone{"lone", &log, nullptr};
};

TEST_F(CmdTargetTest, FocusChangesTellTheLoserAndBothOwners)
{
    enum Op { SET_A, SET_B, SET_LONE, KILL };
    struct Step {
        Op op;
        CmdTarget* returned;          // SetFocus's answer
        std::vector<std::string> events;
        std::vector<Cmd> commands;
        CmdTarget* holder;
    };
    const Step steps[] = {
        // From no holder: gained only.
        {SET_A, nullptr, {}, {{a.id, CMD_FOCUS, CMD_FOCUS_GAINED}}, &a},
        // The holder again: no loss, gained once more.
        {SET_A, &a, {}, {{a.id, CMD_FOCUS, CMD_FOCUS_GAINED}}, &a},
        {SET_B, &a, {"a focuslost"}, {{a.id, CMD_FOCUS, CMD_FOCUS_LOST}, {b.id, CMD_FOCUS, CMD_FOCUS_GAINED}}, &b},
        // No owner: nobody is told about the gain.
        {SET_LONE, &b, {"b focuslost"}, {{b.id, CMD_FOCUS, CMD_FOCUS_LOST}}, &lone},
        {KILL, nullptr, {"lone focuslost"}, {}, nullptr},
        // Nothing to kill.
        {KILL, nullptr, {}, {}, nullptr},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        // KILL rows ignore t; KillFocus is called on b whoever holds the focus.
        CmdTarget* t = s.op == SET_A ? &a : s.op == SET_B ? static_cast<CmdTarget*>(&b) : &lone;
        if (s.op == KILL)
            b.KillFocus();  // acts on whoever holds it
        else
            EXPECT_EQ(t->SetFocus(), s.returned) << "step " << i;
        EXPECT_EQ(log.Take(), s.events) << "step " << i;
        EXPECT_EQ(owner.Take(), s.commands) << "step " << i;
        EXPECT_EQ(CmdTarget::focus, s.holder) << "step " << i;
    }
}

// KillFocus is called on a, not on the holder. The handler checks that CmdTarget::focus still
// names it while it is told, and the focus is cleared only afterwards.
TEST_F(CmdTargetTest, KillFocusTellsTheHolderWhileItStillHoldsIt)
{
    struct Watcher : Target {
        using Target::Target;
        void OnFocusLost() override { heldWhileTold = CmdTarget::focus == this; }
        bool heldWhileTold = false;
    } w{"w", &log, &owner};
    w.SetFocus();
    a.KillFocus();
    EXPECT_TRUE(w.heldWhileTold);
    EXPECT_EQ(CmdTarget::focus, nullptr);
}

// SetCapture answers the previous capture holder. Capture sends no commands and calls no
// OnFocusLost.
TEST_F(CmdTargetTest, CaptureIsSilentAndReleasedByAnyTarget)
{
    EXPECT_EQ(a.SetCapture(), nullptr);
    EXPECT_EQ(b.SetCapture(), &a);
    EXPECT_EQ(CmdTarget::capture, &b);
    a.ReleaseCapture();
    EXPECT_EQ(CmdTarget::capture, nullptr);
    EXPECT_TRUE(owner.commands.empty());
    EXPECT_TRUE(log.lines.empty());
}

// heldAtTheTime starts true, so the test also fails if the callback never runs. The focus and
// capture must already be cleared when the observer is told, and no FOCUS_LOST command or
// OnFocusLost may result.
TEST_F(CmdTargetTest, DestroyingAHolderClearsItSilentlyAndTellsTheObserver)
{
    struct Observer : CmdTargetObserver {
        void OnTargetDestroyed(CmdTarget* t) override
        {
            told = t;
            heldAtTheTime = CmdTarget::focus == t || CmdTarget::capture == t;
        }
        CmdTarget* told = nullptr;
        bool heldAtTheTime = true;
    } observer;
    auto* doomed = new Target("doomed", &log, &owner);
    doomed->observer = &observer;
    doomed->SetFocus();
    doomed->SetCapture();
    // This drains the FOCUS_GAINED from SetFocus, so that only commands caused by the deletion
    // could remain.
    owner.Take();
    delete doomed;
    EXPECT_EQ(CmdTarget::focus, nullptr);
    EXPECT_EQ(CmdTarget::capture, nullptr);
    EXPECT_EQ(observer.told, doomed);
    EXPECT_FALSE(observer.heldAtTheTime);
    EXPECT_TRUE(owner.commands.empty());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(CmdTargetTest, DestroyingAnotherTargetLeavesTheHolders)
{
    a.SetFocus();
    b.SetCapture();
    { Target other("other", &log, &owner); }
    EXPECT_EQ(CmdTarget::focus, &a);
    EXPECT_EQ(CmdTarget::capture, &b);
}

// 0x80000000u comes back as the positive 64-bit value rather than a negative int. A double is read
// back as a float, and a default CmdArg reads as 0.
TEST(CmdArgTest, CarriesIntegersEnumeratorsPointersAndFloats)
{
    int x = 0;
    EXPECT_EQ(CmdArg(-5).Int(), -5);
    EXPECT_EQ(CmdArg(0x80000000u).Int(), 0x80000000LL);
    EXPECT_EQ(CmdArg(&x).Pointer<int>(), &x);
    EXPECT_EQ(CmdArg(nullptr).Pointer<int>(), nullptr);
    EXPECT_EQ(CmdArg(CMD_FOCUS_LOST).Int(), 175);
    EXPECT_EQ(CmdArg(12.5f).Float(), 12.5f);
    EXPECT_EQ(CmdArg(0.25).Float(), 0.25f);
    EXPECT_EQ(CmdArg().Int(), 0);
}

// A target whose focus-loss handler runs a test's hook (a script's
// KILLFOCUS_CB in the game), which may delete targets.
class HookTarget : public Target {
public:
    using Target::Target;
    // The log line is written before the hook because the hook may delete this target. After the
    // hook returns, no member is touched.
    void OnFocusLost() override
    {
        log->Add(name, "focuslost");
        if (hook)
            (*hook)();
    }
    std::function<void()>* hook = nullptr;   // kept by the test: the target may go
};

// If the new target dies in the old one's handler, SetFocus still answers the old holder, nobody
// holds the focus and only LOST reaches the owner. If the old one dies, SetFocus answers null, the
// new target holds the focus and only GAINED arrives. If both die, nothing is sent.
TEST_F(CmdTargetTest, AFocusLossHandlerMayDeleteEitherTarget)
{
    enum Doomed { NEW_HOLDER, OLD_HOLDER, BOTH };
    const struct {
        Doomed doomed;
        bool answersOld;                // SetFocus answers the old holder
        bool newHolds;                  // the new target holds the focus after
        std::vector<int> commands;      // the owner's focus commands (LOST / GAINED)
    } cases[] = {
        {NEW_HOLDER, true, false, {CMD_FOCUS_LOST}},
        {OLD_HOLDER, false, true, {CMD_FOCUS_GAINED}},
        {BOTH, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doomed);
        auto* old = new HookTarget("old", &log, &owner);
        auto* next = new HookTarget("next", &log, &owner);
        HookTarget* survivor = nullptr;
        // The hook captures by reference and nulls each pointer it deletes, so the loop can tell
        // afterwards which target survived.
        std::function<void()> hook = [&] {
            if (c.doomed != OLD_HOLDER) {
                delete next;
                next = nullptr;
            }
            if (c.doomed != NEW_HOLDER) {
                delete old;
                old = nullptr;
            }
        };
        old->hook = &hook;
        old->SetFocus();
        owner.Take();
        // next is copied before the call because the hook may null it while SetFocus runs.
        CmdTarget* target = next;
        CmdTarget* answer = target->SetFocus();
        EXPECT_EQ(answer, c.answersOld ? static_cast<CmdTarget*>(old) : nullptr);
        EXPECT_EQ(CmdTarget::focus, c.newHolds ? static_cast<CmdTarget*>(next) : nullptr);
        std::vector<int> codes;
        for (const Cmd& cmd : owner.Take())
            codes.push_back(static_cast<int>(cmd.a));
        EXPECT_EQ(codes, c.commands);
        // In each case exactly one target should remain; it is deleted so that the next case
        // starts with none left over.
        survivor = old ? old : next;
        if (old && next)
            ADD_FAILURE() << "one target should be gone";
        delete survivor;
        log.Take();
    }
}

// A watch reads as alive until its own target is deleted. Both watches on a clear when a goes,
// watches on b are untouched by that, and a watch made on null never reads as alive.
TEST(CmdTargetWatchTest, AWatchSeesItsOwnTargetGoOnly)
{
    auto* a = new RecordingOwner;
    auto* b = new RecordingOwner;
    CmdTargetWatch watchA(a), watchB(b), again(a), none(nullptr);
    EXPECT_TRUE(watchA.Alive());
    EXPECT_FALSE(none.Alive());
    {
        CmdTargetWatch inner(b);
        delete a;
        EXPECT_TRUE(inner.Alive());
    }
    EXPECT_FALSE(watchA.Alive());
    EXPECT_FALSE(again.Alive());
    EXPECT_TRUE(watchB.Alive());
    delete b;
    EXPECT_FALSE(watchB.Alive());
}

} // namespace
