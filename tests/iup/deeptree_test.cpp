// Walks over element trees 100,000 deep, each run on a thread with a small
// stack, where a walk that took one call per level would overflow: the
// layout passes with the widget walk, FONT handed down, VISIBLE over a
// subtree, and a radio's VALUE.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "iuptest.h"
#include "nq/nqiface/nqwnd.h"

namespace {

constexpr int kDepth = 100000;

void OnSmallStack(const std::function<void()>& f)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto run = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

using DeepTreeTest = IupTest;

// The container kinds a chain cycles through.
Ihandle* Container(int level)
{
    switch (level % 3) {
    case 0: return IupVbox(nullptr);
    case 1: return IupHbox(nullptr);
    default: return IupZbox(nullptr);
    }
}

// A dialog over a chain of containers kDepth deep with a 40 x 20 label at
// the bottom. Every 997th vbox or hbox has MARGIN 1x2 and every 10,000th
// level is a frame (its insets while unmapped: 18 left, 12 top, 8 right, 8
// bottom). Each element has a FONT of its own, so the character size is
// found without climbing the whole chain. Gives the label, its expected
// position and the dialog's expected natural size.
struct LaidOutChain {
    Ihandle* dialog;
    Ihandle* leaf;
    int x = 0, y = 0, width = 40, height = 20;
};

LaidOutChain BuildLaidOutChain()
{
    LaidOutChain chain;
    Ihandle* top = Container(0);
    chain.dialog = IupDialog(top);
    Ihandle* e = top;
    for (int level = 1; level < kDepth; ++level) {
        Ihandle* next = level % 10000 == 0 ? IupFrame(nullptr) : Container(level);
        IupSetAttribute(next, "FONT", "12");
        if (iupIsType(next, IUP_TYPE_FRAME)) {
            chain.x += 18, chain.y += 12, chain.width += 26, chain.height += 20;
        } else if (level % 997 == 0 && !iupIsType(next, IUP_TYPE_ZBOX)) {
            IupSetAttribute(next, "MARGIN", "1x2");
            chain.x += 1, chain.y += 2, chain.width += 2, chain.height += 4;
        }
        IupAppend(e, next);
        e = next;
    }
    chain.leaf = IupLabel("");
    IupSetAttributes(chain.leaf, "RASTERSIZE=40x20, FONT=12");
    IupAppend(e, chain.leaf);
    IupSetAttribute(top, "FONT", "12");
    IupSetAttribute(chain.dialog, "FONT", "12");
    return chain;
}

TEST_F(DeepTreeTest, LayoutPassesAndWidgetWalkTakeAnyDepth)
{
    LaidOutChain chain = BuildLaidOutChain();
    OnSmallStack([&] {
        qdRelayout(chain.dialog);
        qdUpdateWidgets(chain.dialog);
    });
    EXPECT_EQ(chain.dialog->naturalwidth, chain.width);
    EXPECT_EQ(chain.dialog->naturalheight, chain.height);
    EXPECT_EQ(chain.leaf->currentwidth, 40);
    EXPECT_EQ(chain.leaf->currentheight, 20);
    EXPECT_EQ(chain.leaf->posx, chain.x);
    EXPECT_EQ(chain.leaf->posy, chain.y);
    OnSmallStack([&] { IupDestroy(chain.dialog); });
}

// The whole road of a dialog shown for the first time: mapping, layout,
// the widgets placed and VISIBLE over every element. Each element has a
// FONT and a VISIBLE of its own, so the lookups of these inherited names
// stop at once instead of climbing the whole chain.
TEST_F(DeepTreeTest, ShowingADeepDialogTakesAnyDepth)
{
    // Boxes only: a zbox maps only with a named layer to show.
    Ihandle* top = IupVbox(nullptr);
    Ihandle* dialog = IupDialog(top);
    Ihandle* e = top;
    for (int level = 1; level < kDepth; ++level) {
        Ihandle* next = level % 2 ? IupHbox(nullptr) : IupVbox(nullptr);
        IupSetAttributes(next, "FONT=12, VISIBLE=YES");
        IupAppend(e, next);
        e = next;
    }
    Ihandle* leaf = IupLabel("leaf");
    IupSetAttributes(leaf, "RASTERSIZE=40x20, FONT=12, VISIBLE=YES");
    IupAppend(e, leaf);
    IupSetAttributes(top, "FONT=12, VISIBLE=YES");
    OnSmallStack([&] { IupShow(dialog); });
    ASSERT_NE(leaf->handle, nullptr);
    EXPECT_TRUE(static_cast<NQWnd*>(leaf->handle)->IsVisible());
    EXPECT_EQ(dialog->naturalwidth, 40);
    EXPECT_EQ(dialog->naturalheight, 20);
    OnSmallStack([&] { IupSetAttribute(top, "VISIBLE", "NO"); });
    EXPECT_FALSE(static_cast<NQWnd*>(leaf->handle)->IsVisible());
    OnSmallStack([&] { IupDestroy(dialog); });
}

// A chain of boxes kDepth deep without FONTs of their own, under `top`.
Ihandle* AppendChain(Ihandle* top, std::vector<Ihandle*>* boxes)
{
    Ihandle* e = top;
    for (int level = 1; level < kDepth; ++level) {
        Ihandle* next = Container(level);
        IupAppend(e, next);
        boxes->push_back(next);
        e = next;
    }
    return e;
}

TEST_F(DeepTreeTest, FontGoesDownAnyDepth)
{
    Ihandle* top = IupVbox(nullptr);
    std::vector<Ihandle*> boxes;
    Ihandle* bottom = AppendChain(top, &boxes);
    Ihandle* leaf = IupLabel("x");
    IupAppend(bottom, leaf);
    OnSmallStack([&] { IupSetAttribute(top, "FONT", "14"); });
    EXPECT_STREQ(IupGetAttribute(leaf, "FONT"), "14");
    EXPECT_EQ(iupGetOwnEnv(leaf, "FONT"), nullptr);
    OnSmallStack([&] { IupDestroy(top); });
}

// A shown dialog whose top box holds a chain of boxes kDepth deep. The
// chain is appended after showing, each box given the widget it shares with
// its parent as the mapping gives it, so the chain needs no mapping walk.
TEST_F(DeepTreeTest, VisibleGoesOverAnyDepth)
{
    Ihandle* top = IupVbox(nullptr);
    Ihandle* dialog = IupDialog(top);
    IupShow(dialog);
    ASSERT_NE(top->handle, nullptr);
    std::vector<Ihandle*> boxes;
    AppendChain(top, &boxes);
    for (Ihandle* box : boxes)
        iupSetNativeHandle(box, top->handle);
    // One box half way down keeps itself hidden when the chain is shown.
    Ihandle* ownNo = boxes[kDepth / 2];
    iupSetEnv(ownNo, "VISIBLE", "NO");

    OnSmallStack([&] { IupSetAttribute(top, "VISIBLE", "NO"); });
    for (Ihandle* box : {boxes.front(), ownNo, boxes.back()})
        EXPECT_STREQ(iupGetOwnEnv(box, "DRV_VISIBLE"), "NO");
    OnSmallStack([&] { IupSetAttribute(top, "VISIBLE", "YES"); });
    EXPECT_STREQ(iupGetOwnEnv(top, "DRV_VISIBLE"), "YES");
    EXPECT_STREQ(iupGetOwnEnv(boxes.front(), "DRV_VISIBLE"), "YES");
    EXPECT_STREQ(iupGetOwnEnv(boxes[kDepth / 2 - 2], "DRV_VISIBLE"), "YES");
    EXPECT_STREQ(iupGetOwnEnv(ownNo, "DRV_VISIBLE"), "NO");
    EXPECT_STREQ(iupGetOwnEnv(boxes.back(), "DRV_VISIBLE"), "NO");

    for (Ihandle* box : boxes)
        iupSetNativeHandle(box, nullptr);
    OnSmallStack([&] { IupDestroy(dialog); });
}

// A radio over a chain of boxes kDepth deep with a toggle at the bottom and
// one beside the chain's top: setting the radio's VALUE finds the deep
// toggle inside it, and reading VALUE finds the toggle that is on.
TEST_F(DeepTreeTest, RadioValueReachesAToggleAtAnyDepth)
{
    Ihandle* top = IupVbox(nullptr);
    Ihandle* near = IupToggle("near", nullptr);
    Ihandle* radio = IupRadio(IupVbox(top, near, nullptr));
    Ihandle* dialog = IupDialog(radio);
    IupShow(dialog);
    ASSERT_NE(top->handle, nullptr);
    std::vector<Ihandle*> boxes;
    Ihandle* bottom = AppendChain(top, &boxes);
    for (Ihandle* box : boxes)
        iupSetNativeHandle(box, top->handle);
    Ihandle* deep = IupToggle("deep", nullptr);
    IupAppend(bottom, deep);
    IupMap(deep);
    ASSERT_NE(deep->handle, nullptr);
    IupSetHandle("deep_toggle", deep);
    IupSetHandle("near_toggle", near);

    std::string value;
    OnSmallStack([&] {
        IupSetAttribute(radio, "VALUE", "near_toggle");
        IupSetAttribute(radio, "VALUE", "deep_toggle");
        const char* v = IupGetAttribute(radio, "VALUE");
        value = v ? v : "(null)";
    });
    EXPECT_EQ(value, "deep_toggle");
    EXPECT_STREQ(IupGetAttribute(deep, "VALUE"), "ON");
    EXPECT_STREQ(IupGetAttribute(near, "VALUE"), "OFF");

    IupDestroy(deep);
    for (Ihandle* box : boxes)
        iupSetNativeHandle(box, nullptr);
    OnSmallStack([&] { IupDestroy(dialog); });
}

}  // namespace
