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
//   test.center(element)    the middle of the element's widget, x and y
//   test.mousemove(x, y, flags), test.mousebutton(buttons, x, y, flags)
//                           pointer events routed as the client's window
//                           handlers route them: the cursor moves; a running
//                           drag takes moves alone and hears button changes
//                           first; then the capture holder, else the window
//                           manager
//   test.cursor()           the cursor image shown (0 the normal cursor)
//   test.rect(element)      x, y, width and height of the element's widget
//   test.button(element, down, x, y), test.move(element, x, y)
//                           a first-button event or a pointer move on the
//                           element's widget, in screen pixels; the answer
//                           is whether the widget handled it
//   test.addmesh(name, radius)  a mesh any model file answers by that name
//   test.stick(value)       moves the X axis of a fake game controller
//   test.axis()             the X axis the controller driver polls
// The element scripts of the model view need the gvector and quaternion
// types, which the fixture registers here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "iupbindings_test.h"
#include "nq/nqiface/gmouse.h"
#include "nq/nqiface/nqwndmanager.h"
#include "nq/input/ginput.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqmesh.h"
#include "quorvath2/commonlua/luavector.h"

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

GMouse* gCursor = nullptr;

int TestCenter(lua_State* L)
{
    Ihandle* e = ElementArg(L);
    auto* w = static_cast<NQWnd*>(e->handle);
    if (!w)
        return luaL_error(L, "test.center: the element is not mapped");
    lua_pushnumber(L, w->m_pos[0] + w->m_size[0] / 2);
    lua_pushnumber(L, w->m_pos[1] + w->m_size[1] / 2);
    return 2;
}

int TestMouseMove(lua_State* L)
{
    float x = static_cast<float>(luaL_checknumber(L, 1)), y = static_cast<float>(luaL_checknumber(L, 2));
    auto flags = static_cast<uint32_t>(luaL_optinteger(L, 3, 0));
    gCursor->SetMousePosition(x, y);
    qdPointerMove(flags, flags, x, y);
    return 0;
}

int TestMouseButton(lua_State* L)
{
    auto buttons = static_cast<uint32_t>(luaL_checkinteger(L, 1));
    float x = static_cast<float>(luaL_checknumber(L, 2)), y = static_cast<float>(luaL_checknumber(L, 3));
    auto flags = static_cast<uint32_t>(luaL_optinteger(L, 4, 0));
    gCursor->SetMousePosition(x, y);
    qdPointerButton(L, buttons, flags, flags | buttons, x, y);
    return 0;
}

int TestCursor(lua_State* L)
{
    lua_pushinteger(L, gCursor->m_current - gCursor->m_materials.data());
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

NQWnd* WidgetArg(lua_State* L)
{
    Ihandle* e = ElementArg(L);
    if (!e->handle)
        luaL_error(L, "the element is not mapped");
    return static_cast<NQWnd*>(e->handle);
}

int TestRect(lua_State* L)
{
    NQWnd* w = WidgetArg(L);
    for (float v : {w->m_pos[0], w->m_pos[1], w->m_size[0], w->m_size[1]})
        lua_pushnumber(L, v);
    return 4;
}

int TestButton(lua_State* L)
{
    NQWnd* w = WidgetArg(L);
    uint32_t buttons = MB_LEFT | (lua_toboolean(L, 2) ? uint32_t(MB_DOWN) : 0u);
    lua_pushboolean(L, w->OnMouseButton(buttons, 0, float(luaL_checknumber(L, 3)), float(luaL_checknumber(L, 4))));
    return 1;
}

int TestMove(lua_State* L)
{
    NQWnd* w = WidgetArg(L);
    lua_pushboolean(L, w->OnMouseMove(0, float(luaL_checknumber(L, 2)), float(luaL_checknumber(L, 3))));
    return 1;
}

std::vector<std::pair<std::string, NQMesh*>> gMeshes;

int TestAddMesh(lua_State* L)
{
    auto* mesh = new NQMesh();
    mesh->m_radius = float(luaL_checknumber(L, 2));
    AddNamedMesh(mesh, luaL_checkstring(L, 1));
    gMeshes.emplace_back(lua_tostring(L, 1), mesh);
    return 0;
}

void ReleaseMeshes()
{
    for (auto& [name, mesh] : gMeshes) {
        RemoveNamedMesh(name.c_str());
        ReleaseMesh(mesh);
    }
    gMeshes.clear();
}

// One controller with one X axis whose value the script sets.
class FakeController : public GInput {
public:
    FakeController()
    {
        axis.kind = 0;
        record.name = name;
        record.axes[0] = &axis;
        record.axisCount = 1;
    }
    int Init() override { return 1; }
    int Shutdown() override { return 1; }
    int GetNumJoysticks() override { return 1; }
    const char* GetJoystickName(int index) override { return index == 0 ? name : nullptr; }
    ControllerRecord* GetJoystick(int index) override { return index == 0 ? &record : nullptr; }
    int Poll(ControllerRecord* r, ControllerState* values, ControllerState* scaled) override
    {
        if (r != &record)
            return 0;
        for (ControllerState* s : {values, scaled})
            if (s) {
                *s = ControllerState{};
                s->axes[0] = axis.value;
            }
        return 1;
    }
    void CenterAxes(ControllerRecord*) override {}
    int GetButtonKey(ControllerRecord*, int) override { return 0; }
    OptionModel* GetAxisList() override { return nullptr; }
    void SetAxisList(OptionModel*) override {}
    int DevicesChanged() override { return 0; }

    char name[16] = "Fake stick";
    GIAxisInfo axis;
    ControllerRecord record;
};

FakeController gController;

int TestStick(lua_State* L)
{
    gController.axis.value = long(luaL_checkinteger(L, 1));
    return 0;
}

int TestAxis(lua_State* L)
{
    GInput* driver = GetGInput();
    ControllerState state{};
    if (!driver || !driver->Poll(driver->GetJoystick(0), &state, nullptr))
        return luaL_error(L, "test.axis: no controller");
    lua_pushinteger(L, lua_Integer(state.axes[0]));
    return 1;
}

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
        NQWndManager::Init();
        static const char* const kCursorImages[] = {"c0", "c1", "c2", "c3", "c4", nullptr};
        static const float kHotspots[10] = {};
        gCursor = new GMouse(kCursorImages, kHotspots);
        qdSetDragCursor(gCursor);
        const luaL_Reg functions[] = {{"click", TestClick},
                                      {"visible", TestVisible},
                                      {"childcommand", TestChildCommand},
                                      {"onmodal", TestOnModal},
                                      {"modalended", TestModalEnded},
                                      {"center", TestCenter},
                                      {"mousemove", TestMouseMove},
                                      {"mousebutton", TestMouseButton},
                                      {"cursor", TestCursor},
                                      {"rect", TestRect},
                                      {"button", TestButton},
                                      {"move", TestMove},
                                      {"addmesh", TestAddMesh},
                                      {"stick", TestStick},
                                      {"axis", TestAxis},
                                      {nullptr, nullptr}};
        luaL_register(L, "test", functions);
        lua_pop(L, 1);
        RegisterMissingDriverFunctions(L);
        Luna<LuaGVector>::Register(L);
        Luna<LuaQuaternion>::Register(L);
        lua_settop(L, 0);
        gController.axis.value = 0;
        SetGInput(&gController);
    }
    void TearDown() override
    {
        if (CmdTarget::capture)
            CmdTarget::capture->ReleaseCapture();
        SetGInput(nullptr);
        qdSetModalLoop(nullptr, nullptr);
        CmdTarget::capture = nullptr;
        BindingsTest::TearDown();
        NQWndManager::Shutdown();
        qdSetDragCursor(nullptr);
        delete gCursor;
        gCursor = nullptr;
        ReleaseMeshes();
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
