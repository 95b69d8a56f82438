// A fixture with the whole user-interface stack a game script sees: the
// driver open, the game's element classes registered, the Lua binding and
// every element library opened on a Lua host state, with the element
// scripts of the sample data (data/sample/lua/iup) read from disk.
#ifndef TESTS_IUP_IUPBINDINGS_TEST_H
#define TESTS_IUP_IUPBINDINGS_TEST_H

#include <unistd.h>

#include <filesystem>
#include <string>

#include "drivers/nqglheadless/headlessgl.h"
#include "iup/iupdriver.h"
#include "iup/iuplua5/iupbindings.h"
#include "iup/iuplua5/iuplua.h"
#include "iuptest.h"
#include "nq/nqiface/cmdtarget.h"
#include "nq/nqiface/nqtabcontrol.h"
#include "nq/nqiface/nqwnd.h"
#include "nq/nqiface/nqwndmanager.h"
#include "quorvath2/commonlua/luahost.h"

class BindingsTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        for (void (*open)() : {IupNavmapOpen, IupTreeOpen, IupProgressbarOpen, IupModelviewOpen, IupJoystickOpen,
                               IupMatrixOpen, IupSboxOpen, IupCboxOpen, IupTabsOpen})
            open();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(NQ_SOURCE_DIR) / "data/sample");
        L = NewLuaHostState();
        ASSERT_NE(L, nullptr);
        testing::internal::CaptureStdout();
        iuplua_open(L);
        iupkey_open(L);
        iuplua_opengamelibraries(L);
        opened_ = testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        while (Ihandle* d = iupDlgListFirst())
            IupDestroy(d);
        IupTest::TearDown();
        lua_close(L);
        std::filesystem::current_path(previous_);
    }

    // Runs code; its results joined by ", " through tostring, or "error: ...".
    std::string Run(const std::string& code)
    {
        int top = lua_gettop(L);
        std::string out;
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
            out = std::string("error: ") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
        } else {
            for (int i = top + 1; i <= lua_gettop(L); ++i) {
                lua_getglobal(L, "tostring");
                lua_pushvalue(L, i);
                lua_call(L, 1, 1);
                out += (i > top + 1 ? ", " : "") + std::string(lua_tostring(L, -1));
                lua_pop(L, 1);
            }
        }
        lua_settop(L, top);
        return out;
    }

    // The element behind global `name` of the script (an object or a handle).
    Ihandle* Global(const char* name)
    {
        int top = lua_gettop(L);
        lua_getglobal(L, name);
        if (lua_istable(L, -1))
            lua_getfield(L, -1, "handle");
        Ihandle* e = iuplua_tohandle(L, -1);
        lua_settop(L, top);
        return e;
    }

    lua_State* L = nullptr;
    std::string opened_;

private:
    std::filesystem::path previous_;
};

// The same stack with the window manager running, for scripts that show
// dialogs and tests that route the pointer and draw frames.
class WindowedBindingsTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        NQWndManager::Init();
    }
    void TearDown() override
    {
        if (CmdTarget::capture)
            CmdTarget::capture->ReleaseCapture();
        BindingsTest::TearDown();
        NQWndManager::Shutdown();
    }

    // Runs code with the toolkit's log lines kept off the test's output.
    std::string Quiet(const std::string& code)
    {
        testing::internal::CaptureStdout();
        std::string result = Run(code);
        testing::internal::GetCapturedStdout();
        return result;
    }

    // The widget of a global element, or null.
    NQWnd* WidgetOf(const char* global)
    {
        Ihandle* e = Global(global);
        return e ? static_cast<NQWnd*>(e->handle) : nullptr;
    }

    // A click on tab n of the global tabs element, as the pointer's route
    // makes it; false when the tabs have no strip.
    bool ClickTab(const char* global, int n)
    {
        NQWnd* w = WidgetOf(global);
        NQWnd* strip = w ? w->m_firstchild : nullptr;
        while (strip && strip->m_kind != WK_TABCONTROL)
            strip = strip->m_nextsibling;
        NQWnd* control = strip ? strip->m_firstchild : nullptr;
        while (control && !dynamic_cast<NQTabControl*>(control))
            control = control->m_nextsibling;
        if (!control)
            return false;
        QDCallScope click;
        strip->OnCommand(control->id, CMD_TAB_SELECTED, n);
        return true;
    }

    // Draws every shown window once, as a frame of the game does.
    void DrawFrame()
    {
        headless::HeadlessGL gl{headless::StartSettings{"Headless", {}, 640, 480, 32, 1}};
        QDCallScope frame;
        NQWndManager::DrawAll(&gl);
    }
};

#endif
