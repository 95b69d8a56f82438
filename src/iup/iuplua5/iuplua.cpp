#include "iup/iuplua5/iuplua.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "iup/qdcallbackkinds.h"
#include "iup/itable.h"
#include "iup/iuplua5/iupbindings.h"
#include "iup/iuplua5/iupluaint.h"
#include "quorvath2/commonlua/luahost.h"

namespace {

constexpr const char* kHandleClass = "iup handle";
constexpr const char* kObjectAttribute = "iuplua_object_table";
constexpr const char* kStateAttribute = "lua5_state_context";
constexpr const char* kDefaultState = "_IUP_LUA_DEFAULT_STATE";
constexpr const char* kIdleFunction = "_IUP_LUA_IDLE_FUNC_";
constexpr const char* kScripts[] = {"lua/iup/iuplua.lua", "lua/iup/constants.lua"};

// Registry keys no script can name (addresses, not strings): the table of
// the class tables that iupluaNewClass made, by name; the state the binding
// was opened on (a light userdata); and the sentinel whose collection at
// lua_close forgets that state.
const char kClassesKey = 0;
const char kMainStateKey = 0;
const char kSentinelKey = 0;

// The three internal values live in tables that scripts write and whose
// string keys are identified by hash alone, so the binding never trusts
// them: a state pointer is used only when it names a state the binding is
// open on, and an object reference is released only when the binding made it
// for that element.
std::unordered_set<lua_State*> gOpenStates;
struct ObjectRef {
    lua_State* L;
    int ref;
};
std::unordered_map<const Ihandle*, ObjectRef> gObjectRefs;

// Userdata attribute values (iupluaint.h): every value pointer the core
// keeps for a userdata, with the reference that keeps the userdata alive and
// the number of holds on it; and each element's holds, by attribute name.
struct HeldValue {
    lua_State* L;
    int ref;
    int count;
    std::unique_ptr<char[]> emptyText;  // the value standing for a block without a zero byte
};
std::unordered_map<const void*, HeldValue> gHeldValues;
struct Hold {
    std::string name;
    const void* value;
};
std::unordered_map<const Ihandle*, std::vector<Hold>> gHolds;

lua_State* OpenStateOrNull(const void* p)
{
    lua_State* L = static_cast<lua_State*>(const_cast<void*>(p));
    return gOpenStates.count(L) ? L : nullptr;
}

// Drops one hold on value; the last one releases the reference (when its
// state is still open) and the value record.
void ReleaseValue(const void* value)
{
    auto found = gHeldValues.find(value);
    if (found == gHeldValues.end() || --found->second.count > 0)
        return;
    if (OpenStateOrNull(found->second.L))
        luaL_unref(found->second.L, LUA_REGISTRYINDEX, found->second.ref);
    gHeldValues.erase(found);
}

bool HeldBy(const void* value, lua_State* main)
{
    auto found = gHeldValues.find(value);
    return found != gHeldValues.end() && found->second.L == main;
}

// The userdata of a closing state go with it: a live element that still
// holds one loses the attribute, so nothing keeps a pointer into freed
// memory.
void ForgetHolds(lua_State* main)
{
    for (auto it = gHolds.begin(); it != gHolds.end();) {
        Ihandle* e = const_cast<Ihandle*>(it->first);
        bool live = qdIsValidHandle(e);
        std::erase_if(it->second, [&](const Hold& hold) {
            if (!HeldBy(hold.value, main))
                return false;
            if (live && iupGetOwnEnv(e, hold.name.c_str()) == hold.value)
                iupSetEnv(e, hold.name.c_str(), nullptr);
            return true;
        });
        it = it->second.empty() ? gHolds.erase(it) : std::next(it);
    }
    std::erase_if(gHeldValues, [main](const auto& entry) { return entry.second.L == main; });
}

// __gc of the sentinel: the state is closing; its references go with it.
int ForgetState(lua_State* L)
{
    lua_State* main = static_cast<lua_State*>(lua_touserdata(L, lua_upvalueindex(1)));
    gOpenStates.erase(main);
    std::erase_if(gObjectRefs, [main](const auto& entry) { return entry.second.L == main; });
    ForgetHolds(main);
    return 0;
}

// Records L, the state iuplua_open is given, as open.
void RememberState(lua_State* L)
{
    if (gOpenStates.count(L))
        return;
    gOpenStates.insert(L);
    lua_pushlightuserdata(L, const_cast<char*>(&kMainStateKey));
    lua_pushlightuserdata(L, L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, const_cast<char*>(&kSentinelKey));
    lua_newuserdata(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, L);
    lua_pushcclosure(L, ForgetState, 1);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// The open state whose registry L shares: L itself, or the state a
// coroutine L belongs to. Null when the binding is not open on it.
lua_State* MainState(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kMainStateKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_State* main = OpenStateOrNull(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return main;
}

// Pushes the table of class tables, made on first use.
void PushClasses(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kClassesKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, const_cast<char*>(&kClassesKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// True when registry[name] is a class table that iupluaNewClass made: the
// entry recorded under name is that very table. Pushes registry[name].
bool PushRegistryEntry(lua_State* L, const char* name)
{
    lua_getfield(L, LUA_REGISTRYINDEX, name);
    PushClasses(L);
    lua_getfield(L, -1, name);
    bool isClass = lua_istable(L, -1) && lua_rawequal(L, -1, -3);
    lua_pop(L, 2);
    return isClass;
}

// Pushes field `name` of global table iup (nil when iup is not a table).
void PushIupField(lua_State* L, const char* name)
{
    lua_getglobal(L, "iup");
    if (lua_istable(L, -1))
        lua_getfield(L, -1, name);
    else
        lua_pushnil(L);
    lua_remove(L, -2);
}

// The element of a handle at n, or null with the failure message.
Ihandle* TestHandle(lua_State* L, int n, const char** message)
{
    *message = "iup handle expected";
    if (!lua_getmetatable(L, n))
        return nullptr;
    lua_getfield(L, LUA_REGISTRYINDEX, kHandleClass);
    bool same = lua_equal(L, -1, -2);
    lua_pop(L, 2);
    // A table given the handle class by a script has the same metatable but
    // no element pointer behind it.
    if (!same || lua_type(L, n) != LUA_TUSERDATA || lua_objlen(L, n) < sizeof(Ihandle*))
        return nullptr;
    Ihandle* e = *static_cast<Ihandle**>(lua_touserdata(L, n));
    if (!qdIsValidHandle(e)) {
        *message = "deleted iup handle referenced";
        return nullptr;
    }
    return e;
}

// A new class table under name, in the registry and in the table of
// classes.
void NewClass(lua_State* L, const char* name)
{
    lua_newtable(L);
    lua_pushstring(L, name);
    lua_setfield(L, -2, "class");
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, name);
    PushClasses(L);
    lua_insert(L, -2);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

// Array length of the table at n, checked to be a table.
size_t CheckedLength(lua_State* L, int n)
{
    luaL_checktype(L, n, LUA_TTABLE);
    return lua_objlen(L, n);
}

// Checks every entry of the array part of the table at n with `test`
// before anything is allocated; returns the entry count.
size_t CheckEntries(lua_State* L, int n, int (*test)(lua_State*, int), const char* what)
{
    size_t count = CheckedLength(L, n);
    for (size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, n, static_cast<int>(i));
        if (!test(L, -1))
            luaL_error(L, "bad argument #%d (%s expected in entry %d)", n, what, static_cast<int>(i));
        lua_pop(L, 1);
    }
    return count;
}

void* AllocateArray(lua_State* L, size_t count, size_t size)
{
    void* array = calloc(count ? count : 1, size);
    if (!array)
        luaL_error(L, "not enough memory");
    return array;
}

}  // namespace

int iuplua_toint(lua_Number n)
{
    if (std::isnan(n))
        return 0;
    if (n >= static_cast<lua_Number>(INT_MAX))
        return INT_MAX;
    if (n <= static_cast<lua_Number>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(n);
}

// ---- Handles ----------------------------------------------------------------

Ihandle* iuplua_checkihandle(lua_State* L, int n)
{
    const char* message;
    Ihandle* e = TestHandle(L, n, &message);
    if (!e) {
        LuaReportError(L, message);
        luaL_argerror(L, n, message);
    }
    return e;
}

Ihandle* iuplua_tohandle(lua_State* L, int n)
{
    const char* message;
    return TestHandle(L, n, &message);
}

void iuplua_pushhandle(lua_State* L, Ihandle* e)
{
    if (!e) {
        lua_pushnil(L);
        return;
    }
    *static_cast<Ihandle**>(lua_newuserdata(L, sizeof(Ihandle*))) = e;
    lua_getfield(L, LUA_REGISTRYINDEX, kHandleClass);
    lua_setmetatable(L, -2);
}

void iuplua_pushstringornil(lua_State* L, const char* text)
{
    if (text)
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
}

const char* iuplua_optstring(lua_State* L, int n, const char* def)
{
    return luaL_optstring(L, n, def);
}

char** iuplua_checkstringtable(lua_State* L, int n)
{
    size_t count = CheckEntries(L, n, lua_isstring, "string");
    char** strings = static_cast<char**>(AllocateArray(L, count, sizeof(char*)));
    for (size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, n, static_cast<int>(i));
        strings[i - 1] = strdup(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    return strings;
}

int* iuplua_checkinttable(lua_State* L, int n)
{
    size_t count = CheckEntries(L, n, lua_isnumber, "number");
    int* ints = static_cast<int*>(AllocateArray(L, count, sizeof(int)));
    for (size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, n, static_cast<int>(i));
        ints[i - 1] = iuplua_toint(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    return ints;
}

Ihandle** iuplua_checkhandletable(lua_State* L, int n)
{
    size_t count = CheckedLength(L, n);
    for (size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, n, static_cast<int>(i));
        const char* message;
        bool live = TestHandle(L, -1, &message) != nullptr;
        lua_pop(L, 1);
        if (!live) {
            LuaReportError(L, message);
            luaL_argerror(L, n, message);
        }
    }
    Ihandle** handles = static_cast<Ihandle**>(AllocateArray(L, count + 1, sizeof(Ihandle*)));
    for (size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, n, static_cast<int>(i));
        handles[i - 1] = *static_cast<Ihandle**>(lua_touserdata(L, -1));
        lua_pop(L, 1);
    }
    return handles;
}

// ---- State and object ---------------------------------------------------------

// A coroutine's state is not kept: the coroutine may be collected, and a
// suspended one cannot take calls. Its element is served by the state the
// coroutine belongs to.
Ihandle* iuplua_setstate(lua_State* L, Ihandle* e)
{
    lua_State* main = MainState(L);
    IupSetAttribute(e, kStateAttribute, reinterpret_cast<const char*>(main ? main : L));
    return e;
}

lua_State* iuplua_getstate(Ihandle* e)
{
    return OpenStateOrNull(IupGetAttribute(e, kStateAttribute));
}

void iuplua_pushobject(lua_State* L, Ihandle* e)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, IupGetInt(e, kObjectAttribute) - 1);
}

void iuplua_setobject(lua_State* L, Ihandle* e, int ref)
{
    lua_State* main = MainState(L);
    if (main)
        gObjectRefs[e] = ObjectRef{main, ref};
    IupSetfAttribute(e, kObjectAttribute, "%d", ref + 1);
}

namespace {

// Called before the element's attributes go: an attribute that holds a
// userdata is removed first, so no reader finds a block the collector may
// already have freed.
void ReleaseHolds(Ihandle* e)
{
    auto found = gHolds.find(e);
    if (found == gHolds.end())
        return;
    std::vector<Hold> holds = std::move(found->second);
    gHolds.erase(found);
    for (const Hold& hold : holds) {
        if (iupGetOwnEnv(e, hold.name.c_str()) == hold.value)
            iupSetEnv(e, hold.name.c_str(), nullptr);
        ReleaseValue(hold.value);
    }
}

}  // namespace

void iuplua_unrefobject(Ihandle* e)
{
    ReleaseHolds(e);
    auto found = gObjectRefs.find(e);
    if (found == gObjectRefs.end())
        return;
    ObjectRef object = found->second;
    gObjectRefs.erase(found);
    if (OpenStateOrNull(object.L))
        luaL_unref(object.L, LUA_REGISTRYINDEX, object.ref);
}

// ---- Calls --------------------------------------------------------------------

int iuplua_docall(lua_State* L, int nargs, int nresults)
{
    PushIupField(L, "_ERRORMESSAGE");
    lua_insert(L, 1);
    int status = lua_pcall(L, nargs, nresults, 1);
    lua_remove(L, 1);
    return status;
}

int iuplua_callresult(lua_State* L)
{
    int result = lua_isnil(L, -1) ? IUP_DEFAULT : iuplua_toint(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return result;
}

lua_State* iuplua_callbackbegin(Ihandle* e, const char* luaName)
{
    // A callback raised here runs now: the notifications still waiting run
    // first, in the order raised, and may destroy e.
    ObjectWatch<Ihandle> watch(e);
    qdRunPosted();
    if (!watch.Alive())
        return nullptr;
    lua_State* L = iuplua_getstate(e);
    if (!L)
        return nullptr;
    PushIupField(L, "callbackhandler");
    lua_pushstring(L, luaName);
    iuplua_pushobject(L, e);
    return L;
}

int iuplua_callbackend(lua_State* L, int argumentCount)
{
    iuplua_docall(L, 2 + argumentCount, 1);
    return iuplua_callresult(L);
}

int iuplua_reportstatus(lua_State* L, int status)
{
    if (status == 0) {
        int chunk = lua_gettop(L);
        lua_pushstring(L, "_TRACEBACK");
        lua_rawget(L, LUA_GLOBALSINDEX);
        lua_insert(L, chunk);
        status = lua_pcall(L, 0, 0, chunk);
        lua_remove(L, chunk);
        if (status == 0)
            return 0;
    }
    const char* message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error with no message)";
    PushIupField(L, "_ERRORMESSAGE");
    if (!lua_isnil(L, -1)) {
        lua_pushstring(L, message);
        // Protected: a failing handler is printed instead of ending the client.
        if (lua_pcall(L, 1, 0, 0) != 0) {
            printf("%s\n", lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error with no message)");
            lua_pop(L, 1);
        }
    } else {
        lua_pop(L, 1);
        printf("%s\n", message);
    }
    lua_pop(L, 1);
    return status;
}

int iuplua_runbuffer(lua_State* L, const char* text, const char* chunkname)
{
    return iuplua_reportstatus(L, luaL_loadbuffer(L, text, strlen(text), chunkname));
}

int iuplua_runfile(lua_State* L, const char* path)
{
    return iuplua_reportstatus(L, LuaLoadFile(L, path));
}

// ---- Globals ------------------------------------------------------------------

void iuplua_enteriup(lua_State* L)
{
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_getglobal(L, "iup");
    lua_replace(L, LUA_GLOBALSINDEX);
}

void iuplua_leaveiup(lua_State* L)
{
    lua_replace(L, LUA_GLOBALSINDEX);
}

int iuplua_idlecallback(Ihandle*)
{
    lua_State* L = OpenStateOrNull(IupGetGlobal(kDefaultState));
    if (!L)
        return IUP_DEFAULT;
    lua_getglobal(L, kIdleFunction);
    // Protected, so that an error in the idle function cannot end the client.
    if (iuplua_docall(L, 0, 1) != 0)
        return iuplua_callresult(L);
    int result = iuplua_toint(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return result;
}

// ---- Opening ------------------------------------------------------------------

int iuplua_open(lua_State* L)
{
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "iup");
    iuplua_registercorefunctions(L);
    lua_newtable(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);

    iuplua_enteriup(L);
    RememberState(L);
    NewClass(L, kHandleClass);
    IupSetGlobal(kDefaultState, reinterpret_cast<const char*>(L));
    for (const char* script : kScripts) {
        if (LuaLoadFile(L, script) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            printf("lua error: %s\n", lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error with no message)");
            lua_pop(L, 1);
        }
    }
    iuplua_leaveiup(L);
    iuplua_openelementlibraries(L);
    return 0;
}

namespace {

void SetKeyField(const char* name, int code, void* data)
{
    lua_State* L = static_cast<lua_State*>(data);
    lua_pushnumber(L, code);
    lua_setfield(L, -2, name);
}

}  // namespace

int iupkey_open(lua_State* L)
{
    lua_getglobal(L, "iup");
    if (lua_istable(L, -1))
        iupKeyForEach(SetKeyField, L);
    lua_pop(L, 1);
    return 0;
}

// Class helpers shared with the function table. A registry entry that is
// not a class table (another type's metatable, a table of the engine) keeps
// its place: it cannot become a class, nor a class be made in its place.
void iupluaNewClassNamed(lua_State* L, const char* name)
{
    bool isClass = PushRegistryEntry(L, name);
    bool taken = !isClass && !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (taken)
        luaL_error(L, "invalid class name");
    NewClass(L, name);
}

void iupluaPushClass(lua_State* L, const char* name)
{
    if (!PushRegistryEntry(L, name))
        luaL_error(L, "invalid class name");
}

// The idle registration of iup.SetIdle: a function (any non-nil value) is
// kept in the global _IUP_LUA_IDLE_FUNC_ and the native idle function
// registered; nil unregisters it.
void iupluaSetIdle(lua_State* L, int n)
{
    if (lua_isnoneornil(L, n)) {
        IupSetFunction("iup-idle", nullptr);
        return;
    }
    lua_pushvalue(L, n);
    lua_setglobal(L, kIdleFunction);
    qdSetFunction("iup-idle", iuplua_idlecallback);
}

// ---- Userdata attribute values --------------------------------------------------

void iupluaSetUserdataAttribute(lua_State* L, Ihandle* e, const char* name, int n)
{
    lua_State* main = MainState(L);
    if (!main)
        luaL_error(L, "the iup binding is not open on this state");
    if (n < 0)
        n = lua_gettop(L) + n + 1;
    const char* block = static_cast<const char*>(lua_touserdata(L, n));
    const void* value = block;
    if (!memchr(block, 0, lua_objlen(L, n))) {
        auto emptyText = std::make_unique<char[]>(1);
        value = emptyText.get();
        lua_pushvalue(L, n);
        gHeldValues[value] = HeldValue{main, luaL_ref(L, LUA_REGISTRYINDEX), 1, std::move(emptyText)};
    } else if (HeldBy(value, main)) {
        ++gHeldValues[value].count;
    } else {
        lua_pushvalue(L, n);
        gHeldValues[value] = HeldValue{main, luaL_ref(L, LUA_REGISTRYINDEX), 1, nullptr};
    }
    // The hold is taken before the old value's is dropped: setting the same
    // userdata again must not release it in between.
    IupSetAttribute(e, name, static_cast<const char*>(value));
    std::vector<Hold>& holds = gHolds[e];
    // Attribute names are one key when their hashes are equal.
    uint32_t key = iupTableHashString(name);
    bool again = std::any_of(holds.begin(), holds.end(), [&](const Hold& hold) {
        return hold.value == value && iupTableHashString(hold.name.c_str()) == key;
    });
    if (iupGetOwnEnv(e, name) == value && !again)
        holds.push_back(Hold{name, value});
    else
        ReleaseValue(value);
    iupluaReleaseStaleHolds(e);
}

void iupluaReleaseStaleHolds(Ihandle* e)
{
    auto found = gHolds.find(e);
    if (found == gHolds.end())
        return;
    std::vector<const void*> stale;
    std::erase_if(found->second, [&](const Hold& hold) {
        if (iupGetOwnEnv(e, hold.name.c_str()) == hold.value)
            return false;
        stale.push_back(hold.value);
        return true;
    });
    if (found->second.empty())
        gHolds.erase(found);
    for (const void* value : stale)
        ReleaseValue(value);
}

bool iupluaPushHeldValue(lua_State* L, const void* value)
{
    if (!value || !HeldBy(value, MainState(L)))
        return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, gHeldValues[value].ref);
    return true;
}

// ---- Image files ------------------------------------------------------------------

namespace {

// iup.LoadImage (name): the top value names the file; the driver makes the
// image element. Nil for a name that is no string.
int LoadImage(lua_State* L)
{
    if (lua_type(L, -1) != LUA_TSTRING) {
        lua_pushnil(L);
        return 1;
    }
    Ihandle* image = IupLoadImage(lua_tostring(L, -1));
    if (image)
        iuplua_setstate(L, image);
    iuplua_pushhandle(L, image);
    return 1;
}

// iup.SaveImage (h, name, format): the driver's answer, nil when an argument
// is missing.
int SaveImage(lua_State* L)
{
    Ihandle* image = iuplua_checkihandle(L, 1);
    const char* name = luaL_optstring(L, 2, nullptr);
    const char* format = luaL_optstring(L, 3, nullptr);
    if (!name || !format) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushnumber(L, IupSaveImage(image, name, format));
    return 1;
}

}  // namespace

int iupimageiolua_open(lua_State* L)
{
    lua_getglobal(L, "iup");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, LoadImage);
        lua_setfield(L, -2, "LoadImage");
        lua_pushcfunction(L, SaveImage);
        lua_setfield(L, -2, "SaveImage");
    }
    lua_pop(L, 1);
    return 0;
}
