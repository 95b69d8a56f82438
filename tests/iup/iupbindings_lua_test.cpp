// Runs the Lua test scripts of tests/iup/lua on the whole user-interface
// stack (BindingsTest). A script fails by raising an error; a callback
// error reported through iup._ERRORMESSAGE ("lua error: ...") fails it too
// unless the script sets test.allowerrors. Scripts reach the driver through
// table test:
//   test.click(element)     the element's dialog widget receives CMD_CLICK
//                           from the element's widget, as a real click sends
//   test.visible(element)   whether the element's widget is shown
//   test.childcommand(element, code, argument)
//                           the element's widget receives the owner command
//                           from its first child widget (a matrix's list)
//   test.onmodal(f)         f runs as the next modal popup's frame loop
//   test.modalended()       whether a modal dialog ended its loop since then
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "iupbindings_test.h"

namespace {

std::filesystem::path ScriptDir() { return std::filesystem::path(NQ_SOURCE_DIR) / "tests/iup/lua"; }

std::vector<std::string> Scripts()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ScriptDir()))
        if (entry.path().extension() == ".lua")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

lua_State* gState = nullptr;
int gModalRef = LUA_NOREF;
bool gModalEnded = false;

// The element of argument 1: an element object or a handle.
Ihandle* ElementArg(lua_State* L)
{
    if (lua_istable(L, 1)) {
        lua_getfield(L, 1, "handle");
        lua_replace(L, 1);
    }
    return iuplua_checkihandle(L, 1);
}

int TestClick(lua_State* L)
{
    Ihandle* e = ElementArg(L);
    Ihandle* dialog = IupGetDialog(e);
    if (!e->handle || !dialog || !dialog->handle)
        return luaL_error(L, "test.click: the element is not mapped in a dialog");
    auto* widget = static_cast<NQWnd*>(e->handle);
    static_cast<NQWnd*>(dialog->handle)->OnCommand(widget->id, CMD_CLICK);
    return 0;
}

int TestChildCommand(lua_State* L)
{
    Ihandle* e = ElementArg(L);
    auto* widget = static_cast<NQWnd*>(e->handle);
    if (!widget || !widget->m_firstchild)
        return luaL_error(L, "test.childcommand: the element has no mapped widget with a child");
    int code = luaL_checkint(L, 2);
    auto argument = static_cast<int64_t>(luaL_optnumber(L, 3, 0));
    widget->OnCommand(widget->m_firstchild->id, code, argument);
    return 0;
}

int TestVisible(lua_State* L)
{
    Ihandle* e = ElementArg(L);
    lua_pushboolean(L, e->handle && static_cast<NQWnd*>(e->handle)->IsVisible());
    return 1;
}

int TestOnModal(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    luaL_unref(L, LUA_REGISTRYINDEX, gModalRef);
    lua_pushvalue(L, 1);
    gModalRef = luaL_ref(L, LUA_REGISTRYINDEX);
    gModalEnded = false;
    return 0;
}

int TestModalEnded(lua_State* L)
{
    lua_pushboolean(L, gModalEnded);
    return 1;
}

// The nested frame loop of a popup: the script's function stands for the
// frames in which the player acts.
void RunModal()
{
    if (gModalRef == LUA_NOREF)
        return;
    lua_rawgeti(gState, LUA_REGISTRYINDEX, gModalRef);
    luaL_unref(gState, LUA_REGISTRYINDEX, gModalRef);
    gModalRef = LUA_NOREF;
    if (lua_pcall(gState, 0, 0, 0) != 0) {
        ADD_FAILURE() << "modal loop: " << lua_tostring(gState, -1);
        lua_pop(gState, 1);
    }
}

void EndModal() { gModalEnded = true; }

// The driver's functions of table iup that scripts use to show dialogs,
// for builds where the function table does not register them yet.
template <int (*F)(Ihandle*)>
int HandleToNumber(lua_State* L)
{
    lua_pushnumber(L, F(iuplua_checkihandle(L, 1)));
    return 1;
}

template <int (*F)(Ihandle*, int, int)>
int HandleAndTwoInts(lua_State* L)
{
    lua_pushnumber(L, F(iuplua_checkihandle(L, 1), luaL_optint(L, 2, 0), luaL_optint(L, 3, 0)));
    return 1;
}

void RegisterMissingDriverFunctions(lua_State* L)
{
    const luaL_Reg functions[] = {{"Map", HandleToNumber<IupMap>},         {"Show", HandleToNumber<IupShow>},
                                  {"Hide", HandleToNumber<IupHide>},       {"Popup", HandleAndTwoInts<IupPopup>},
                                  {"ShowXY", HandleAndTwoInts<IupShowXY>}, {nullptr, nullptr}};
    lua_getglobal(L, "iup");
    for (const luaL_Reg* f = functions; f->name; ++f) {
        lua_getfield(L, -1, f->name);
        if (lua_isnil(L, -1)) {
            lua_pushcfunction(L, f->func);
            lua_setfield(L, -3, f->name);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

class LuaScriptTest : public BindingsTest, public testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        gState = L;
        gModalRef = LUA_NOREF;
        gModalEnded = false;
        qdSetModalLoop(RunModal, EndModal);
        const luaL_Reg functions[] = {{"click", TestClick},
                                      {"visible", TestVisible},
                                      {"childcommand", TestChildCommand},
                                      {"onmodal", TestOnModal},
                                      {"modalended", TestModalEnded},
                                      {nullptr, nullptr}};
        luaL_register(L, "test", functions);
        lua_pop(L, 1);
        RegisterMissingDriverFunctions(L);
    }
    void TearDown() override
    {
        qdSetModalLoop(nullptr, nullptr);
        BindingsTest::TearDown();
        gState = nullptr;
    }
};

TEST_P(LuaScriptTest, Runs)
{
    std::string path = (ScriptDir() / GetParam()).string();
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "traceback");
    lua_remove(L, -2);
    testing::internal::CaptureStdout();
    int status = luaL_loadfile(L, path.c_str());
    if (status == 0)
        status = lua_pcall(L, 0, 0, -2);
    std::string printed = testing::internal::GetCapturedStdout();
    if (status != 0)
        ADD_FAILURE() << lua_tostring(L, -1) << "\nprinted:\n" << printed;
    lua_settop(L, 0);
    std::string allowed = Run("return test.allowerrors == true");
    if (allowed != "true") {
        EXPECT_EQ(printed.find("lua error"), std::string::npos) << printed;
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, LuaScriptTest, testing::ValuesIn(Scripts()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(0, info.param.size() - 4);
                             std::replace_if(name.begin(), name.end(), [](char c) { return !isalnum(c); }, '_');
                             return name;
                         });

}  // namespace
