// The functions of table iup: the tree, attributes, names, globals, focus,
// show and popup, the element's Lua object and the class tables, and the
// UI driver's functions. Each checks its arguments, calls the core or the
// driver and pushes the result; kFunctions lists them in table order.
//
// Script mistakes raise Lua errors here or are answered with nil, never a
// fatal assertion: a child given to GetNextChild that belongs to another
// parent gives nil. The binding's own attributes ("iuplua_object_table",
// "lua5_state_context") and global ("_IUP_LUA_DEFAULT_STATE") are not the
// scripts' to write: naming one (in any letter case, or any name the
// attribute tables take for the same key) in SetAttribute, StoreAttribute,
// SetGlobal or StoreGlobal is an argument error, and SetAttributes skips
// such a pair and sets the others (a listing copied from GetAttributes
// holds them).
#include <cstring>
#include <string>

#include "iup/itable.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/iuplua5/iupluaint.h"
#include "iup/qd.h"

namespace {

const char* const kInternalAttributes[] = {"iuplua_object_table", "lua5_state_context"};
const char* const kInternalGlobals[] = {"_IUP_LUA_DEFAULT_STATE"};

// True when name is one of names in any letter case, or a name that the
// attribute tables take for the same key (the same hash).
template <size_t N>
bool NamesOneOf(const char* name, const char* const (&names)[N])
{
    for (const char* internal : names)
        if (iupStrCmpNoCase(name, internal) == 0 || iupTableHashString(name) == iupTableHashString(internal))
            return true;
    return false;
}

int IsInternalAttribute(const char* name)
{
    return NamesOneOf(name, kInternalAttributes) ? 1 : 0;
}

// Argument n as an attribute (or global) name that scripts may write.
template <size_t N>
const char* CheckWritableName(lua_State* L, int n, const char* const (&internal)[N])
{
    const char* name = luaL_checkstring(L, n);
    if (NamesOneOf(name, internal))
        luaL_argerror(L, n, lua_pushfstring(L, "'%s' belongs to the iup binding", name));
    return name;
}

// Integer arguments: numbers truncated toward zero into the int range.
int CheckInt(lua_State* L, int n)
{
    return iuplua_toint(luaL_checknumber(L, n));
}

int OptInt(lua_State* L, int n, int def)
{
    return lua_isnoneornil(L, n) ? def : CheckInt(L, n);
}

int Append(lua_State* L)
{
    Ihandle* parent = iuplua_checkihandle(L, 1);
    Ihandle* child = iuplua_checkihandle(L, 2);
    iuplua_pushhandle(L, IupAppend(parent, child));
    return 1;
}

int Destroy(lua_State* L)
{
    IupDestroy(iuplua_tohandle(L, 1));
    return 0;
}

int Detach(lua_State* L)
{
    IupDetach(iuplua_tohandle(L, 1));
    return 0;
}

int Version(lua_State* L)
{
    lua_pushstring(L, IupVersion());
    return 1;
}

int VersionNumber(lua_State* L)
{
    lua_pushnumber(L, IupVersionNumber());
    return 1;
}

int GetAttribute(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    const char* name = luaL_checkstring(L, 2);
    const char* value = IupGetAttribute(e, name);
    // A userdata comes back as itself, never read as text.
    if (!value)
        lua_pushnil(L);
    else if (iupluaPushHeldValue(L, value))
        return 1;
    else if (iupIsPointerAttribute(name))
        lua_pushlightuserdata(L, const_cast<char*>(value));
    else
        lua_pushstring(L, value);
    return 1;
}

int GetAttributeData(lua_State* L)
{
    const char* value = IupGetAttribute(iuplua_checkihandle(L, 1), luaL_checkstring(L, 2));
    if (value)
        lua_pushlightuserdata(L, const_cast<char*>(value));
    else
        lua_pushnil(L);
    return 1;
}

int GetAttributes(lua_State* L)
{
    iuplua_pushstringornil(L, IupGetAttributes(iuplua_checkihandle(L, 1)));
    return 1;
}

// nil removes; a full userdata is kept by pointer with the binding's hold
// on it (iupluaint.h); a light userdata is kept by pointer, unless it is the
// value of such a hold (from GetAttributeData), which sets its userdata; a
// string or number is stored as a copy.
int SetAttribute(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    const char* name = CheckWritableName(L, 2, kInternalAttributes);
    luaL_checkany(L, 3);
    if (lua_isnil(L, 3)) {
        IupStoreAttribute(e, name, nullptr);
    } else if (lua_islightuserdata(L, 3)) {
        if (iupluaPushHeldValue(L, lua_touserdata(L, 3))) {
            iupluaSetUserdataAttribute(L, e, name, -1);
            lua_pop(L, 1);
        } else {
            IupSetAttribute(e, name, static_cast<const char*>(lua_touserdata(L, 3)));
        }
    } else if (lua_isuserdata(L, 3)) {
        iupluaSetUserdataAttribute(L, e, name, 3);
    } else {
        IupStoreAttribute(e, name, luaL_checkstring(L, 3));
    }
    iupluaReleaseStaleHolds(e);
    return 0;
}

int SetAttributes(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    Ihandle* result = iupSetAttributesExcept(e, luaL_checkstring(L, 2), IsInternalAttribute);
    iupluaReleaseStaleHolds(e);
    iuplua_pushhandle(L, result);
    return 1;
}

// One-element accessors: handle in, handle out.
template <Ihandle* (*Get)(Ihandle*)>
int HandleToHandle(lua_State* L)
{
    iuplua_pushhandle(L, Get(iuplua_checkihandle(L, 1)));
    return 1;
}

int GetNextChild(lua_State* L)
{
    Ihandle* parent = iuplua_checkihandle(L, 1);
    Ihandle* child = iuplua_tohandle(L, 2);
    // The core takes a foreign child for a programming error.
    iuplua_pushhandle(L, child && IupGetParent(child) != parent ? nullptr : IupGetNextChild(parent, child));
    return 1;
}

int GetType(lua_State* L)
{
    iuplua_pushstringornil(L, IupGetType(iuplua_checkihandle(L, 1)));
    return 1;
}

int GetName(lua_State* L)
{
    iuplua_pushstringornil(L, IupGetName(iuplua_checkihandle(L, 1)));
    return 1;
}

int GetHandle(lua_State* L)
{
    iuplua_pushhandle(L, IupGetHandle(luaL_checkstring(L, 1)));
    return 1;
}

int SetHandle(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    iuplua_pushhandle(L, IupSetHandle(name, iuplua_checkihandle(L, 2)));
    return 1;
}

int GetGlobal(lua_State* L)
{
    iuplua_pushstringornil(L, IupGetGlobal(luaL_checkstring(L, 1)));
    return 1;
}

// Both keep a copy: a Lua string may be collected while the global is set.
int StoreGlobal(lua_State* L)
{
    const char* name = CheckWritableName(L, 1, kInternalGlobals);
    IupStoreGlobal(name, luaL_optstring(L, 2, nullptr));
    return 0;
}

int GetLanguage(lua_State* L)
{
    lua_pushstring(L, IupGetLanguage());
    return 1;
}

int SetLanguage(lua_State* L)
{
    // The core keeps the pointer, and the setting outlives IupClose.
    static std::string language;
    language = luaL_checkstring(L, 1);
    IupSetLanguage(language.c_str());
    return 0;
}

int SetIdle(lua_State* L)
{
    iupluaSetIdle(L, 1);
    return 0;
}

int GetTable(lua_State* L)
{
    iuplua_pushobject(L, iuplua_checkihandle(L, 1));
    return 1;
}

int SetTable(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    lua_settop(L, lua_gettop(L) < 2 ? 2 : lua_gettop(L));
    iuplua_setobject(L, e, luaL_ref(L, LUA_REGISTRYINDEX));
    return 0;
}

int NewClass(lua_State* L)
{
    iupluaNewClassNamed(L, luaL_checkstring(L, 1));
    return 0;
}

int SetClass(lua_State* L)
{
    if (lua_isnil(L, -1))
        return 0;
    luaL_checkany(L, 1);
    iupluaPushClass(L, luaL_checkstring(L, 2));
    lua_setmetatable(L, 1);
    return 0;
}

int SetMethod(lua_State* L)
{
    iupluaPushClass(L, luaL_checkstring(L, 1));
    const char* method = luaL_checkstring(L, 2);
    lua_pushvalue(L, 3);
    lua_setfield(L, -2, method);
    return 0;
}

int Class(lua_State* L)
{
    int type = lua_type(L, 1);
    if ((type == LUA_TTABLE || type == LUA_TUSERDATA) && lua_getmetatable(L, 1) && lua_istable(L, -1))
        lua_getfield(L, -1, "class");
    else
        lua_pushnil(L);
    return 1;
}

int CompareIhandle(lua_State* L)
{
    Ihandle* a = iuplua_tohandle(L, 1);
    lua_pushboolean(L, a && a == iuplua_tohandle(L, 2));
    return 1;
}

// nil on success, else the reader's error message.
int Load(lua_State* L)
{
    iuplua_pushstringornil(L, IupLoad(luaL_checkstring(L, 1)));
    return 1;
}

int IsValid(lua_State* L)
{
    lua_pushboolean(L, iuplua_tohandle(L, 1) != nullptr);
    return 1;
}

// ---- Rows served by the UI driver ------------------------------------------------

// No result: calls the driver and gives nothing.
int Flush(lua_State*)
{
    IupFlush();
    return 0;
}

int Help(lua_State* L)
{
    IupHelp(luaL_checkstring(L, 1));
    return 0;
}

template <int (*Step)()>
int NumberOf(lua_State* L)
{
    lua_pushnumber(L, Step());
    return 1;
}

template <Ihandle* (*Get)()>
int HandleOf(lua_State* L)
{
    iuplua_pushhandle(L, Get());
    return 1;
}

template <int (*Call)(Ihandle*)>
int HandleToNumber(lua_State* L)
{
    lua_pushnumber(L, Call(iuplua_checkihandle(L, 1)));
    return 1;
}

template <char* (*Map)(const char*)>
int FontName(lua_State* L)
{
    iuplua_pushstringornil(L, Map(luaL_checkstring(L, 1)));
    return 1;
}

int Message(lua_State* L)
{
    const char* title = luaL_checkstring(L, 1);
    IupMessage(title, luaL_checkstring(L, 2));
    return 0;
}

template <int (*Place)(Ihandle*, int, int)>
int HandleAndTwoInts(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    int x = CheckInt(L, 2);
    lua_pushnumber(L, Place(e, x, CheckInt(L, 3)));
    return 1;
}

int SetOwner(lua_State* L)
{
    Ihandle* a = iuplua_checkihandle(L, 1);
    IupSetOwner(a, iuplua_checkihandle(L, 2));
    return 0;
}

// Any value: a live handle takes the focus, anything else is ignored.
int SetFocus(lua_State* L)
{
    Ihandle* e = iuplua_tohandle(L, 1);
    iuplua_pushhandle(L, e ? IupSetFocus(e) : nullptr);
    return 1;
}

int ReleaseCapture(lua_State* L)
{
    IupReleaseCapture(iuplua_checkihandle(L, 1));
    return 0;
}

int Refresh(lua_State* L)
{
    IupRefresh(iuplua_checkihandle(L, 1));
    return 0;
}

int Animate(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    int rect[8];
    for (int i = 0; i < 8; ++i)
        rect[i] = OptInt(L, 2 + i, QD_ANIM_KEEP);
    int duration = OptInt(L, 10, 0);  // whole milliseconds
    qdAnimate(e, rect[0], rect[1], rect[2], rect[3], rect[4], rect[5], rect[6], rect[7], duration, OptInt(L, 11, 0));
    return 0;
}

// ---- Pointer status and key codes ---------------------------------------------------
//
// The status text of pointer callbacks: position 1 'S' (shift), 2 'C'
// (control), 3 '1', 4 '2', 5 '3' (buttons), 6 'D' (double click). A text
// shorter than the position tested has the flag clear.
template <int Position, char Flag>
int StatusFlag(lua_State* L)
{
    size_t length;
    const char* status = luaL_checklstring(L, 1, &length);
    if (length >= Position && status[Position - 1] == Flag)
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

constexpr int kExtendedKey = 0x100;

int xCODE(lua_State* L)
{
    lua_pushnumber(L, CheckInt(L, 1) | kExtendedKey);
    return 1;
}

int isxkey(lua_State* L)
{
    lua_pushnumber(L, CheckInt(L, 1) & kExtendedKey);
    return 1;
}

// (..., t): the element registered under t[1].
int GetFromC(lua_State* L)
{
    int last = lua_gettop(L);
    if (last > 0 && lua_istable(L, last)) {
        lua_rawgeti(L, last, 1);
        if (lua_type(L, -1) == LUA_TSTRING) {
            iuplua_pushhandle(L, IupGetHandle(lua_tostring(L, -1)));
            return 1;
        }
    }
    return luaL_error(L, "IupGetFromC: wrong arguments to function");
}

// Table iup in order; Load, GetText and Scanf come with the resource
// language and the predefined dialogs, and rows 66 to 72 (the default font)
// are the driver's own (qdfont_open).
const luaL_Reg kFunctions[] = {
    {"Append", Append},
    {"Destroy", Destroy},
    {"Detach", Detach},
    {"Flush", Flush},
    {"Version", Version},
    {"GetAttribute", GetAttribute},
    {"GetAttributeData", GetAttributeData},
    {"GetAttributes", GetAttributes},
    {"GetDialog", HandleToHandle<IupGetDialog>},
    {"GetFocus", HandleOf<IupGetFocus>},
    {"GetCapture", HandleOf<IupGetCapture>},
    {"GetType", GetType},
    {"GetGlobal", GetGlobal},
    {"GetHandle", GetHandle},
    {"GetLanguage", GetLanguage},
    {"GetName", GetName},
    {"Help", Help},
    {"Hide", HandleToNumber<IupHide>},
    {"Load", Load},
    {"LoopStep", NumberOf<IupLoopStep>},
    {"MainLoop", NumberOf<IupMainLoop>},
    {"Map", HandleToNumber<IupMap>},
    {"MapFont", FontName<IupMapFont>},
    {"Message", Message},
    {"NextField", HandleToHandle<IupNextField>},
    {"Popup", HandleAndTwoInts<IupPopup>},
    {"PreviousField", HandleToHandle<IupPreviousField>},
    {"SetAttribute", SetAttribute},
    {"SetAttributes", SetAttributes},
    {"isbutton1", StatusFlag<3, '1'>},
    {"isbutton2", StatusFlag<4, '2'>},
    {"isbutton3", StatusFlag<5, '3'>},
    {"isshift", StatusFlag<1, 'S'>},
    {"iscontrol", StatusFlag<2, 'C'>},
    {"isdouble", StatusFlag<6, 'D'>},
    {"GetParent", HandleToHandle<IupGetParent>},
    {"SetOwner", SetOwner},
    {"GetNextChild", GetNextChild},
    {"VersionNumber", VersionNumber},
    {"GetBrother", HandleToHandle<IupGetBrother>},
    {"SetFocus", SetFocus},
    {"SetCapture", HandleToHandle<IupSetCapture>},
    {"ReleaseCapture", ReleaseCapture},
    {"SetGlobal", StoreGlobal},
    {"SetHandle", SetHandle},
    {"SetIdle", SetIdle},
    {"SetLanguage", SetLanguage},
    {"Show", HandleToNumber<IupShow>},
    {"Refresh", Refresh},
    {"ShowXY", HandleAndTwoInts<IupShowXY>},
    {"StoreAttribute", SetAttribute},
    {"StoreGlobal", StoreGlobal},
    {"UnMapFont", FontName<IupUnMapFont>},
    {"GetFromC", GetFromC},
    {"xCODE", xCODE},
    {"isxkey", isxkey},
    {"iupGetTable", GetTable},
    {"iupSetTable", SetTable},
    {"iupluaSetClass", SetClass},
    {"iupluaNewClass", NewClass},
    {"iupluaSetMethod", SetMethod},
    {"iupluaClass", Class},
    {"iupluaCompareIhandle", CompareIhandle},
    {"Animate", Animate},
    {"DoDragDrop", qdLuaDoDragDrop},
    {"CancelDragDrop", qdLuaCancelDragDrop},
    {"EndForceControlVisible", HandleToNumber<qdEndForceControlVisible>},
    {"ForceControlVisible", HandleAndTwoInts<qdForceControlVisible>},
    {"RetrievePassword", qdLuaRetrievePassword},
    {"IsValid", IsValid},
    {"GetText", iupluaGetText},
    {"Scanf", iupluaScanf},
};

}  // namespace

void iuplua_registercorefunctions(lua_State* L)
{
    for (const luaL_Reg& f : kFunctions) {
        lua_pushcfunction(L, f.func);
        lua_setfield(L, -2, f.name);
    }
    qdfont_open(L);
}
