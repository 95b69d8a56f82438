// Stand-ins for the pieces the UI driver uses before they exist (see
// qdseams.h).
#include "iup/qdseams.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "iup/icpi.h"
#include "nq/nqiface/nqwndmanager.h"
#include "iup/qd.h"
#include "iup/qdwidgets.h"

// ---- Later driver parts and the client ----------------------------------------------

// The client's display size class; this weak stand-in serves programs
// without the client (the driver's tests), and the client's own definition
// replaces it when linked.
__attribute__((weak)) int GetDisplaySizeClass() { return 5; }

// The client's last pointer position; these weak stand-ins (the top-left
// corner) serve programs without the client's window-event routing.
__attribute__((weak)) float GetMouseX() { return 0; }
__attribute__((weak)) float GetMouseY() { return 0; }

// ---- Forgotten elements -----------------------------------------------------------

void qdForgetTreeIds(Ihandle* e);

void qdForgetElement(Ihandle* e)
{
    qdForgetTreeIds(e);
}

// ---- The game's element classes -------------------------------------------------------
//
// Until their elements arrive the classes are registered with the class
// defaults, so scripts and resource files can make their elements; cell and
// node attributes live in the element's own table, node ids in a map.

namespace {

void OpenClass(const char* name, const char* format)
{
    if (!iupCpiGetClass(name))
        iupCpiCreateNewClass(name, format);
}

Ihandle* CreateWith(const char* name, void** params) { return IupCreatev(name, params); }

std::map<std::pair<Ihandle*, int>, int> g_treeIds;

}  // namespace

void IupMatrixOpen() { OpenClass("matrix", "n"); }
void IupTreeOpen() { OpenClass("tree", nullptr); }
void IupNavmapOpen() { OpenClass("navmap", nullptr); }
void IupProgressbarOpen() { OpenClass("progressbar", nullptr); }
void IupJoystickOpen() { OpenClass("joystick", nullptr); }
void IupModelviewOpen() { OpenClass("modelview", nullptr); }

Ihandle* IupMatrix(const char* action)
{
    void* params[] = {const_cast<char*>(action), nullptr};
    return CreateWith("matrix", action ? params : nullptr);
}
Ihandle* IupTree() { return IupCreate("tree"); }
Ihandle* IupNavmap() { return IupCreate("navmap"); }
Ihandle* IupProgressbar() { return IupCreate("progressbar"); }
Ihandle* IupJoystick() { return IupCreate("joystick"); }
Ihandle* IupModelview() { return IupCreate("modelview"); }

char* IupMatGetAttribute(Ihandle* e, const char* name, int line, int column)
{
    char attribute[64];
    snprintf(attribute, sizeof attribute, "%s%d:%d", name ? name : "", line, column);
    return IupGetAttribute(e, attribute);
}

void IupMatSetAttribute(Ihandle* e, const char* name, int line, int column, const char* value)
{
    char l[16] = "*", c[16] = "*";
    if (line != -1)
        snprintf(l, sizeof l, "%d", line);
    if (column != -1)
        snprintf(c, sizeof c, "%d", column);
    char attribute[56];
    snprintf(attribute, sizeof attribute, "%s%s:%s", name ? name : "", l, c);
    if (e)
        iupStoreEnv(e, attribute, value);
}

char* IupTreeGetAttribute(Ihandle* e, const char* name, int node)
{
    char attribute[64];
    snprintf(attribute, sizeof attribute, "%s%d", name ? name : "", node);
    return IupGetAttribute(e, attribute);
}

void IupTreeSetAttribute(Ihandle* e, const char* name, int node, const char* value)
{
    char attribute[56];
    snprintf(attribute, sizeof attribute, "%s%d", name ? name : "", node);
    IupSetAttribute(e, attribute, value);
}

void IupTreeStoreAttribute(Ihandle* e, const char* name, int node, const char* value)
{
    char attribute[56];
    snprintf(attribute, sizeof attribute, "%s%d", name ? name : "", node);
    IupStoreAttribute(e, attribute, value);
}

int IupTreeSetUserId(Ihandle* e, int node, int id)
{
    if (id)
        g_treeIds[{e, node}] = id;
    else
        g_treeIds.erase({e, node});
    return 1;
}

int IupTreeGetUserId(Ihandle* e, int node)
{
    auto it = g_treeIds.find({e, node});
    return it == g_treeIds.end() ? 0 : it->second;
}

void qdForgetTreeIds(Ihandle* e)
{
    for (auto it = g_treeIds.lower_bound({e, INT_MIN}); it != g_treeIds.end() && it->first.first == e;)
        it = g_treeIds.erase(it);
}

int IupTreeGetId(Ihandle* e, int id)
{
    for (const auto& [key, value] : g_treeIds)
        if (key.first == e && value == id)
            return key.second;
    return -1;
}

// ---- Driver functions of table iup ------------------------------------------------------
//
// Drag and drop and the navigation map's and model view's functions arrive
// with their elements: no drag starts, nothing is registered.

int qdLuaDoDragDrop(lua_State*) { return 0; }
int qdLuaCancelDragDrop(lua_State*) { return 0; }
void qdNavmapLuaOpen(lua_State*) {}
void qdModelviewLuaOpen(lua_State*) {}
