// Picture test: a dialog with a word-wrapped label, a nine-slice frame,
// tabs and lines, drawn by the window manager onto the headless driver's
// display, presented, read back and compared with the stored reference
// picture data/uipicture.png (the top-left 320 x 200 pixels). Tolerance:
// every channel of every pixel within 24 of the reference, and at most 1%
// of the pixels differing at all, so rounding changes in the rasteriser
// pass while a misplaced glyph, slice or line does not. A picture that does
// not match is kept under the temporary directory for a person to look at
// (the failure names it).
#include <gtest/gtest.h>

#include <cstring>

#include "nq/nqiface/ctextdraw.h"
#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nq2dline.h"
#include "nq/nqiface/nqsegmentedicon.h"
#include "nq/nqiface/nqtabcontrol.h"
#include "nq/nqiface/nqwndmanager.h"
#include "picturetest.h"
#include "uitest.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;

// The test card: a slice drawn in the wrong place shows as a wrong colour.
class UIPicture : public uitest::UIScene {
protected:
    UIPicture() : UIScene(uitest::Skin::TestCard) {}
    void SetUp() override
    {
        UIScene::SetUp();
        NQWndManager::Init();
    }
    void TearDown() override
    {
        NQWndManager::Shutdown();
        UIScene::TearDown();
    }
};

// The dialog: a frame of 300 x 180, a label wrapped inside it, three tabs
// and two lines.
struct Dialog {
    Dialog()
        : dialog(nullptr, nullptr), frame("images/new/frame.png", nullptr, &dialog), tabs(nullptr, &dialog),
          label(nullptr, &frame), top(false, nullptr, &frame), slant(false, nullptr, &frame)
    {
        dialog.SetPosition(10, 10);
        dialog.SetSize(300, 180);
        frame.SetSegments(0.25f, 0.75f, 0.25f, 0.75f);
        float segment = 64;
        frame.SetProperty(PROP_SEGMENT_WIDTH, &segment);
        frame.SetProperty(PROP_SEGMENT_HEIGHT, &segment);
        frame.SetPosition(10, 40);
        frame.SetSize(300, 150);
        tabs.SetPosition(10, 10);
        tabs.SetSize(300, 30);
        for (const char* caption : {"Ship", "Cargo", "Crew"})
            tabs.AddTab(caption);
        label.SetWordWrap(true);
        label.SetFontSize(16);
        label.SetText("The quick brown fox jumps over the lazy dog, \x7f" "ffd040twice\x7fo and again.");
        label.SetPosition(30, 60);
        top.SetPosition(20, 130);
        top.SetSize(280, 0);
        slant.SetPosition(20, 180);
        slant.SetSize(280, -40);
        const float white[4] = {1, 1, 1, 1};
        memcpy(top.m_material.diffuse, white, sizeof white);
        dialog.Show(true);
        NQWndManager::AddWindow(&dialog, true);
    }
    ~Dialog() { NQWndManager::RemoveWindow(&dialog); }
    GDialog dialog;
    NQSegmentedIcon frame;
    NQTabControl tabs;
    CTextDraw label;
    NQ2DLine top, slant;
};

TEST_F(UIPicture, DialogMatchesTheReferencePicture)
{
    uitest::ExpectDialogMatchesPicture<Dialog>(sv->m_renderer, "uipicture", kWidth, kHeight);
}

}  // namespace
