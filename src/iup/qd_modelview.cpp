// The "modelview" element: one 3D model inside the user interface (ships
// and items in menus and inventories), shown by the widget kit's
// NQSingleObjectView, and the Lua functions that project a point through a
// view and place or turn its model.
//
//   attribute                  view property
//   VALUE                      PROP_TEXT (7): the model, "file:name"
//   REPLACEMENTMATERIALSUFFIX  13: the suffix of replacement materials
//   MODE                       0: the display mode (atoi)
//   FGCOLOR                    PROP_FORECOLOR: the model's tint
//   ACTIVE                     disabled exactly when it reads NO or OFF
//
// The record (element, view) lives from CREATE to DESTROY and is found
// through a registry keyed by the element; DATA names it too, but reads as
// "" (a script can overwrite DATA). Game thread only.
#include <cstdlib>
#include <cstring>
#include <map>

#include "iup/icpi.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/qd.h"
#include "nq/kernel/gamelog.h"
#include "nq/nqiface/nqsingleobjectview.h"
#include "quorvath2/commonlua/luna.h"

namespace {

struct qdModelviewData;

// The element's view; deleting it deletes the model it shows.
class NQiupModelView : public NQSingleObjectView {
public:
    NQiupModelView(qdModelviewData* record) : NQSingleObjectView(nullptr, nullptr), m_record(record) {}
    ~NQiupModelView() override = default;

    qdModelviewData* m_record;
};

struct qdModelviewData {
    char empty[1] = {0};   // read as text (an attribute listing): ""
    Ihandle* element = nullptr;
    NQiupModelView* view = nullptr;
};

std::map<Ihandle*, qdModelviewData*> gRecords;

NQiupModelView* View(Ihandle* e)
{
    auto it = gRecords.find(e);
    return it == gRecords.end() ? nullptr : it->second->view;
}

// ---- Class methods -----------------------------------------------------------------

Ihandle* Create(Iclass*, void**)
{
    Ihandle* e = IupUser();
    if (!e)
        return nullptr;
    auto* d = new qdModelviewData;
    d->element = e;
    d->view = new NQiupModelView(d);
    const int32_t mode = 2;
    d->view->SetProperty(0, &mode);
    gRecords[e] = d;
    iupSetEnv(e, "DATA", d->empty);
    return e;
}

void Destroy(Ihandle* e)
{
    auto it = gRecords.find(e);
    if (it == gRecords.end())
        return;
    qdModelviewData* d = it->second;
    gRecords.erase(it);
    qdReleaseClassWidget(e, d->view);
    delete d->view;
    delete d;
    iupSetEnv(e, "DATA", nullptr);
}

int Map(Ihandle* e, Ihandle* parent)
{
    NQiupModelView* view = View(e);
    if (!view) {
        LogOrPrintf("modelview: element %p has no model-view record; not mapped\n", static_cast<void*>(e));
        return 0;
    }
    qdMapClassWidget(e, parent, view);
    return 0;
}

int SetCurrentSize(Ihandle* e, int w, int h)
{
    qdSetClassCurrentSize(e, w, h);
    return 0;
}

// ---- Attributes --------------------------------------------------------------------

void SetAttr(Ihandle* e, const char* name, const char* value)
{
    if (!name)
        return;
    NQiupModelView* view = e && value ? View(e) : nullptr;
    if (!view) {
        qdSetAttribute(e, name, value);
        return;
    }
    if (strcmp(name, "VALUE") == 0) {
        view->SetProperty(PROP_TEXT, &value);
    } else if (strcmp(name, "REPLACEMENTMATERIALSUFFIX") == 0) {
        view->SetProperty(13, &value);
    } else if (strcmp(name, "MODE") == 0) {
        const int32_t mode = atoi(value);
        view->SetProperty(0, &mode);
    } else if (strcmp(name, "ACTIVE") == 0) {
        view->Disable(qdParseBoolean(value) == 0);
    } else if (strcmp(name, "FGCOLOR") == 0) {
        qdApplyForeColor(view, value);
    } else {
        qdSetAttribute(e, name, value);
    }
}

char* GetAttr(Ihandle* e, const char* name)
{
    if (!e || !name)
        return nullptr;
    return qdGetAttribute(e, name);
}

// ---- Lua functions ---------------------------------------------------------------------

// The view of argument 1 (an element); a Lua error for anything else.
NQiupModelView* CheckView(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    NQiupModelView* view = View(e);
    if (!view)
        luaL_argerror(L, 1, "not a modelview element");
    return view;
}

// ProjectPoint(modelview, point) -> gvector (widget x, y and depth).
int LuaProjectPoint(lua_State* L)
{
    NQiupModelView* view = CheckView(L);
    const GVector* point = CheckGVector(L, 2);
    float in[3] = {point->x, point->y, point->z};
    float out[3] = {0, 0, 0};
    view->ProjectPoint(in, out);
    PushGVector(L, GVector{out[0], out[1], out[2]});
    return 1;
}

int LuaSetPosition(lua_State* L)
{
    NQiupModelView* view = CheckView(L);
    const GVector* position = CheckGVector(L, 2);
    if (view->m_model) {
        const float p[3] = {position->x, position->y, position->z};
        view->SetModelPosition(p);
    }
    return 0;
}

int LuaSetOrientation(lua_State* L)
{
    NQiupModelView* view = CheckView(L);
    const Quaternion* q = CheckQuaternion(L, 2);
    if (view->m_model)
        view->SetModelOrientation(*q);
    return 0;
}

}  // namespace

// ---- Registration -----------------------------------------------------------------------

void IupModelviewOpen()
{
    iupCpiCreateClass("modelview", nullptr, {
        {"SETNATURALSIZE", iupCpiMethod(qdSetClassNaturalSize<32>)},
        {"SETCURRENTSIZE", iupCpiMethod(SetCurrentSize)},
        {"SETPOSITION", iupCpiMethod(qdSetClassPosition)},
        {"CREATE", iupCpiMethod(Create)},
        {"DESTROY", iupCpiMethod(Destroy)},
        {"GETATTR", iupCpiMethod(GetAttr)},
        {"SETATTR", iupCpiMethod(SetAttr)},
        {"MAP", iupCpiMethod(Map)},
    });
}

Ihandle* IupModelview() { return IupCreate("modelview"); }

void qdModelviewLuaOpen(lua_State* L)
{
    lua_register(L, "ProjectPoint", LuaProjectPoint);
    lua_register(L, "SetPosition", LuaSetPosition);
    lua_register(L, "SetOrientation", LuaSetOrientation);
}

NQSingleObjectView* qdModelviewWidget(Ihandle* e) { return View(e); }
