// Picture test: the sample's dialog (data/sample/qd/uisample.lua, the one
// the sample main script clicks through) built by the Lua element model,
// mapped by the UI driver onto the widget kit, drawn by the window manager
// on the headless render driver with the generated fonts and widget images,
// read back and compared with data/sampledialog.png (see picturetest.h for
// the tolerance and for `make pictures`).
#include <gtest/gtest.h>

#include <lua.hpp>

#include <filesystem>
#include <string>

#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/iuplua5/iupbindings.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/qd.h"
#include "nq/nqiface/afont.h"
#include "nq/nqiface/nqwndmanager.h"
#include "nq/nqiface/picturetest.h"
#include "nq/nqiface/uitest.h"
#include "quorvath2/commonlua/luahost.h"

namespace {

constexpr int kWidth = 280, kHeight = 380;

lua_State* g_lua = nullptr;

class SampleDialogPicture : public uitest::UIScene {
protected:
    void SetUp() override
    {
        UIScene::SetUp();
        NQWndManager::Init();
        AFont::ResetRegistry();
        qdCreateRegistries();
        IupOpen();
        IupTabsOpen();
        // The element scripts and the dialog's script are read from the
        // sample data, as the client reads them from its archive.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(std::string(NQ_SOURCE_DIR) + "/data/sample");
        g_lua = NewLuaHostState();
        ASSERT_NE(g_lua, nullptr);
        iuplua_open(g_lua);
        iupkey_open(g_lua);
        iuplua_opengamelibraries(g_lua);
    }
    void TearDown() override
    {
        while (Ihandle* d = iupDlgListFirst())
            IupDestroy(d);
        if (g_lua)
            lua_close(g_lua);
        g_lua = nullptr;
        std::filesystem::current_path(previous_);
        IupClose();
        qdFreeRegistries();
        NQWndManager::Shutdown();
        UIScene::TearDown();
    }

    std::filesystem::path previous_;
};

// Shown at (10, 10) for one drawing, destroyed afterwards.
struct SampleDialog {
    SampleDialog()
    {
        const char* code = "ui = dofile('qd/uisample.lua').build(function() end)\n"
                           "ui.dialog:showxy(10, 10)\n";
        EXPECT_EQ(luaL_dostring(g_lua, code), 0) << lua_tostring(g_lua, -1);
    }
    ~SampleDialog() { luaL_dostring(g_lua, "ui.dialog:destroy() ui = nil"); }
};

TEST_F(SampleDialogPicture, ShowsTheSampleDialog)
{
    uitest::ExpectDialogMatchesPicture<SampleDialog>(sv->m_renderer, "sampledialog", kWidth, kHeight);
}

}  // namespace
