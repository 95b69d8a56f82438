// Elements whose widgets own parts (a canvas's scroll bars, a drop-down
// list's buttons, a list's rows and bars, a matrix's cells), destroyed
// while the pointer rests on one of those parts: the element itself, the
// frame around it detached, or its dialog. The parts' destruction clears
// the hover and tells nothing to the widget being destroyed around them.
// Under the sanitizers any use of freed memory or of an object whose
// destruction began fails the case.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drivers/nqglheadless/headlessgl.h"
#include "iupbindings_test.h"
#include "nq/nqiface/cmdtarget.h"
#include "nq/nqiface/nqwnd.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

struct OwnerPartsCase {
    const char* name;
    const char* build;     // makes global `target` inside global `frame`, shown in global `d`
    const char* destroy;
};

// Each element in a frame in a dialog; the destruction runs as a script.
#define IN_FRAME(element) \
    "target = " element "\n frame = iup.frame{target}\n d = iup.dialog{frame}\n d:showxy(0, 0)\n"

const OwnerPartsCase kCases[] = {
    {"CanvasDestroyed", IN_FRAME("iup.canvas{scrollbar = 'YES', rastersize = '120x120'}"), "target:destroy()"},
    {"CanvasFrameDetached", IN_FRAME("iup.canvas{scrollbar = 'YES', rastersize = '120x120'}"),
     "iup.Detach(frame.handle) iup.Destroy(frame.handle)"},
    {"CanvasDialogDestroyed", IN_FRAME("iup.canvas{scrollbar = 'YES', rastersize = '120x120'}"), "d:destroy()"},
    {"DropDownListDestroyed", IN_FRAME("iup.list{dropdown = 'YES', '1', '2', '3', rastersize = '120x30'}"),
     "target:destroy()"},
    {"DropDownListDialogDestroyed", IN_FRAME("iup.list{dropdown = 'YES', '1', '2', '3', rastersize = '120x30'}"),
     "d:destroy()"},
    {"ListWithRowsDestroyed",
     "target = iup.list{rastersize = '120x120'}\n"
     "for i = 1, 3 do iup.Append(target.handle, iup.dialog{iup.vbox{iup.button{title = 'row'}}}.handle) end\n"
     "frame = iup.frame{target}\n d = iup.dialog{frame}\n d:showxy(0, 0)\n",
     "target:destroy()"},
    {"ListWithRowsDialogDestroyed",
     "target = iup.list{rastersize = '120x120'}\n"
     "for i = 1, 3 do iup.Append(target.handle, iup.dialog{iup.vbox{iup.button{title = 'row'}}}.handle) end\n"
     "frame = iup.frame{target}\n d = iup.dialog{frame}\n d:showxy(0, 0)\n",
     "d:destroy()"},
    {"MatrixDestroyed", IN_FRAME("iup.matrix{numlin = 20, numcol = 4, rastersize = '160x120'}"),
     "target:destroy()"},
    {"MatrixFrameDetached", IN_FRAME("iup.matrix{numlin = 20, numcol = 4, rastersize = '160x120'}"),
     "iup.Detach(frame.handle) iup.Destroy(frame.handle)"},
};

class OwnerPartsTest : public WindowedBindingsTest, public testing::WithParamInterface<OwnerPartsCase> {
protected:

    // The widgets below w, parents before their children.
    static std::vector<NQWnd*> Below(NQWnd* w)
    {
        std::vector<NQWnd*> all{w};
        for (size_t i = 0; i < all.size(); ++i)
            for (NQWnd* c = all[i]->m_firstchild; c; c = c->m_nextsibling)
                all.push_back(c);
        all.erase(all.begin());
        return all;
    }

    // Moves the pointer onto the middle of each part of w, scroll bars
    // first, then the deepest first, until one of them is hovered; gives
    // it, or null.
    static NQWnd* HoverAPart(NQWnd* w)
    {
        std::vector<NQWnd*> parts = Below(w);
        std::reverse(parts.begin(), parts.end());
        std::stable_partition(parts.begin(), parts.end(), [](NQWnd* p) { return p->m_kind == WK_SCROLLBAR; });
        for (NQWnd* part : parts) {
            if (!part->IsVisible() || part->m_size[0] <= 0 || part->m_size[1] <= 0)
                continue;
            qdPointerMove(0, 0, part->m_pos[0] + part->m_size[0] / 2, part->m_pos[1] + part->m_size[1] / 2);
            for (NQWnd* p : Below(w))
                if (p->m_hover || NQWndManager::ismouseover(p))
                    return p;
        }
        return nullptr;
    }
};

TEST_P(OwnerPartsTest, DestroyingAnOwnerUnderThePointerLeavesTheToolkitSound)
{
    const OwnerPartsCase& c = GetParam();
    testing::internal::CaptureStdout();
    ASSERT_EQ(Run(c.build), "");
    headless::HeadlessGL gl{headless::StartSettings{"Headless", {}, 640, 480, 32, 1}};
    NQWndManager::DrawAll(&gl);
    Ihandle* target = Global("target");
    ASSERT_NE(target, nullptr);
    auto* widget = static_cast<NQWnd*>(target->handle);
    ASSERT_NE(widget, nullptr);
    NQWnd* part = HoverAPart(widget);
    ASSERT_NE(part, nullptr) << "no part of the element could be hovered";
    CmdTargetWatch partWatch(part);
    EXPECT_EQ(Run(c.destroy), "");
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(partWatch.Alive());
    NQWndManager::DrawAll(&gl);
    qdPointerMove(0, 0, 5, 5);
    qdPointerMove(0, 0, 600, 400);
}

INSTANTIATE_TEST_SUITE_P(Scripts, OwnerPartsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<OwnerPartsCase>& info) { return info.param.name; });

}  // namespace
