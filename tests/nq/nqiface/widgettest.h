// Fixture of the widget-class tests: the supervisor over the headless driver
// (textures, sounds, clipboard), the window manager started, one dialog on
// the screen holding the widgets, and pointer events delivered as the client
// layer does: to the capture holder while there is one, else through the
// window manager.
#ifndef TESTS_NQ_NQIFACE_WIDGETTEST_H
#define TESTS_NQ_NQIFACE_WIDGETTEST_H

#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqwndmanager.h"
#include "uitest.h"
#include "wndtest.h"

class WidgetTest : public uitest::UIScene {
protected:
    void SetUp() override
    {
        UIScene::SetUp();
        NQWndManager::Init();
        CmdTarget::focus = nullptr;
        CmdTarget::capture = nullptr;
        dialog = std::make_unique<GDialog>(nullptr, nullptr);
        dialog->SetPosition(0, 0);
        dialog->SetSize(640, 480);
        dialog->Show(true);
        NQWndManager::AddWindow(dialog.get(), true);
    }
    void TearDown() override
    {
        NQWndManager::RemoveWindow(dialog.get());
        dialog.reset();
        NQWndManager::Shutdown();
        CmdTarget::focus = nullptr;
        CmdTarget::capture = nullptr;
        UIScene::TearDown();
    }
    int Button(uint32_t buttons, float x, float y, uint32_t flags = 0)
    {
        if (CmdTarget::capture)
            return CmdTarget::capture->OnMouseButton(buttons, flags, x, y);
        return NQWndManager::MouseButton(buttons, flags, x, y);
    }
    int Move(float x, float y)
    {
        if (CmdTarget::capture)
            return CmdTarget::capture->OnMouseMove(0, x, y);
        return NQWndManager::MouseMove(0, x, y);
    }
    void Click(float x, float y)
    {
        Button(MB_LEFT | MB_DOWN, x, y);
        Button(MB_LEFT, x, y);
    }
    // A key as the client delivers it: to the focus holder, else the dialog.
    int Key(int key, int down = 1, uint32_t mods = 0)
    {
        CmdTarget* to = CmdTarget::focus ? CmdTarget::focus : dialog.get();
        return to->OnKey(key, down, mods);
    }
    int Char(int ch)
    {
        CmdTarget* to = CmdTarget::focus ? CmdTarget::focus : dialog.get();
        return to->OnChar(ch, 0);
    }
    // Commands other than focus and hover notices.
    std::vector<int> Codes()
    {
        std::vector<int> codes;
        for (const Cmd& c : owner.Take())
            if (c.code != CMD_FOCUS && c.code != CMD_FOCUS_GAINED && c.code != CMD_FOCUS_LOST &&
                c.code != CMD_MOUSE_ENTER &&
                c.code != CMD_MOUSE_LEAVE)
                codes.push_back(c.code);
        return codes;
    }

    std::unique_ptr<GDialog> dialog;
    RecordingOwner owner;
};

#endif
