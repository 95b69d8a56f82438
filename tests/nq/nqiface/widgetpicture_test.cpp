// Picture test of the widget classes: one dialog holding a list box, a
// scroll bar, a tree, a text list, a progress bar, a button, an edit field,
// an icon, a label and a value selector, drawn by the window manager onto
// the headless driver's display, presented, read back and compared with the
// stored reference picture data/widgetpicture.png (the top-left 480 x 320
// pixels). Tolerance: every channel of every pixel within 24 of the
// reference, and at most 1% of the pixels differing at all, so rounding
// changes in the rasteriser pass while a misplaced row, part or glyph does
// not. A picture that does not match is kept under the temporary directory
// for a person to look at (the failure names it).
#include <gtest/gtest.h>

#include <cstring>

#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqbutton.h"
#include "nq/nqiface/nqchoice.h"
#include "nq/nqiface/nqedit.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqlistbox.h"
#include "nq/nqiface/nqprogressbar.h"
#include "nq/nqiface/nqscrollbar.h"
#include "nq/nqiface/nqtextlist.h"
#include "nq/nqiface/nqtree.h"
#include "nq/nqiface/nqwndmanager.h"
#include "picturetest.h"
#include "uitest.h"

namespace {

constexpr int kWidth = 480, kHeight = 320;

class WidgetPicture : public uitest::UIScene {
protected:
    void SetUp() override
    {
        UIScene::SetUp();
        NQWndManager::Init();
        CmdTarget::focus = nullptr;
        CmdTarget::capture = nullptr;
    }
    void TearDown() override
    {
        NQWndManager::Shutdown();
        CmdTarget::focus = nullptr;
        CmdTarget::capture = nullptr;
        UIScene::TearDown();
    }
};

struct Dialog {
    Dialog()
        : dialog(nullptr, nullptr), list(nullptr, &dialog), bar(nullptr, &dialog), tree(nullptr, &dialog),
          texts(0, nullptr, &dialog), progress(nullptr, &dialog), button("Launch", nullptr, &dialog),
          edit("Name", nullptr, &dialog), icon("images/new/frame.png", nullptr, &dialog),
          label("Cargo hold", nullptr, &dialog), choice(nullptr, &dialog)
    {
        // Shown first, as a script's dialog is: widgets that settle their
        // state when visible (the value selector picks its first item and
        // places its left arrow) are then built as the player sees them.
        dialog.Show(true);
        dialog.SetPosition(0, 0);
        dialog.SetSize(kWidth, kHeight);
        list.SetPosition(10, 10);
        list.SetSize(140, 90);
        for (int r = 0; r < 6; ++r) {
            cells[r] = std::make_unique<NQLabel>(("cell " + std::to_string(r)).c_str(), nullptr, nullptr);
            cells[r]->SetSize(100, 16);
            list.AddRow(cells[r].get());
        }
        bar.SetPosition(160, 10);
        bar.SetSize(16, 90);
        bar.SetRange(0, 100, 25);
        bar.SetPos(40);
        tree.SetPosition(190, 10);
        tree.SetSize(140, 120);
        tree.SetItemText(0, "Fleet");
        tree.AddBranch(0, "Wing");
        tree.AddLeaf(1, "Scout");
        tree.AddLeaf(2, "Hauler");
        tree.InsertItem(3, "Station", true);
        tree.SetItemDepth(4, 1);
        const float white[4] = {1, 1, 1, 1}, on[4] = {0, 0.4f, 0.8f, 1}, off[4] = {0.3f, 0.3f, 0.3f, 1};
        texts.SetTextColor(white);
        texts.SetSelectionColor(on);
        texts.SetInactiveSelectionColor(off);
        texts.SetPosition(340, 10);
        texts.SetSize(130, 120);
        for (const char* line : {"Alpha", "Beta", "Gamma", "Delta"})
            texts.AddItem(line);
        texts.SetSelection(1);
        progress.SetPosition(10, 140);
        progress.SetSize(300, 20);
        float lower[4] = {0.5f, 0.75f, 1, 1}, upper[4] = {0.3f, 0.3f, 0.3f, 1};
        WndFloats colour{lower};
        progress.m_colortarget = 1;
        progress.SetProperty(PROP_BACKCOLOR, &colour);
        colour.values = upper;
        progress.m_colortarget = 0;
        progress.SetProperty(PROP_BACKCOLOR, &colour);
        progress.m_colortarget = -1;
        progress.m_value = 0.6f;
        progress.m_dirty = 1;
        button.SetPosition(10, 180);
        button.SetSize(100, 30);
        edit.SetPosition(130, 180);
        edit.SetSize(180, 30);
        edit.SetText("Quorvath");
        icon.SetPosition(330, 180);
        icon.SetSize(48, 48);
        label.SetPosition(10, 230);
        label.SetSize(150, 20);
        choice.SetPosition(180, 230);
        choice.SetSize(160, 30);
        for (const char* item : {"Easy", "Normal", "Hard"})
            choice.AddItem(item);
        NQWndManager::AddWindow(&dialog, true);
    }
    ~Dialog() { NQWndManager::RemoveWindow(&dialog); }
    GDialog dialog;
    std::unique_ptr<NQLabel> cells[6];
    NQListBox list;
    NQScrollBar bar;
    NQTree tree;
    NQTextListbox texts;
    NQProgressbar progress;
    NQButton button;
    NQEdit edit;
    NQIcon icon;
    NQLabel label;
    NQChoice choice;
};

TEST_F(WidgetPicture, DialogOfEveryWidgetClassMatchesTheReferencePicture)
{
    uitest::ExpectDialogMatchesPicture<Dialog>(sv->m_renderer, "widgetpicture", kWidth, kHeight);
}

}  // namespace
