// The element libraries' constructors and their common open road. The stubs
// and the library table are generated from iupbindings.tbl.
//
// Every constructor reads its arguments (Lua errors for wrong ones, before
// anything is made), makes the element, records the state serving its
// callbacks and returns one value: a new handle, or nil when no element was
// made. iup.Alarm and iup.ListDialog run a predefined dialog instead.
#include "iup/iuplua5/iupbindings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "iup/iupdriver.h"
#include "iup/iuplua5/iuplua.h"
#include "quorvath2/commonlua/luahost.h"

namespace {

// Records the state in e (nothing for null) and returns its handle.
int PushMade(lua_State* L, Ihandle* e)
{
    iuplua_setstate(L, e);
    iuplua_pushhandle(L, e);
    return 1;
}

const char* OptString(lua_State* L, int n) { return iuplua_optstring(L, n, nullptr); }

// A container made from the handle list at argument 1; the list is
// released once the element exists.
int PushMadeFromList(lua_State* L, Ihandle* (*make)(Ihandle**))
{
    Ihandle** children = iuplua_checkhandletable(L, 1);
    Ihandle* e = make(children);
    free(children);
    return PushMade(L, e);
}

Ihandle* EmptyList(Ihandle* (*make)(Ihandle**))
{
    Ihandle* none[] = {nullptr};
    return make(none);
}

// Runs the Lua half of a library with iup as the global table. A missing
// file is normal (nothing to add); a script that fails to compile or run is
// logged, and the stack is put back whatever the script left on it.
void RunLuaHalf(lua_State* L, const char* stem)
{
    char path[64];
    snprintf(path, sizeof path, "lua/iup/%s.lua", stem);
    int status = LuaLoadFile(L, path);
    if (status == 0)
        status = lua_pcall(L, 0, LUA_MULTRET, 0);
    if (status != 0 && status != LUA_ERRFILE)
        printf("lua error: %s: %s\n", path, lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error with no message)");
}

// Functions a library's extras put into iup that scripts also call as
// globals: the navigation map and model view scripts use both spellings.
struct GlobalAlias {
    const char* stem;
    const char* names[3];
};
const GlobalAlias kGlobalAliases[] = {
    {"navmap", {"SetNavmapPath", "LoadNavmap", nullptr}},
    {"modelview", {"ProjectPoint", "SetPosition", "SetOrientation"}},
};

// Copies the library's aliased functions from iup into the globals; a
// global the scripts already hold under that name is kept.
void SetGlobalAliases(lua_State* L, const char* stem)
{
    for (const GlobalAlias& alias : kGlobalAliases) {
        if (strcmp(alias.stem, stem) != 0)
            continue;
        for (const char* name : alias.names) {
            if (!name)
                continue;
            lua_getfield(L, LUA_GLOBALSINDEX, "iup");
            if (!lua_istable(L, -1)) {
                lua_pop(L, 1);
                return;
            }
            lua_pushstring(L, name);
            lua_rawget(L, -2);
            lua_pushstring(L, name);
            lua_rawget(L, LUA_GLOBALSINDEX);
            bool free = lua_isnil(L, -1);
            lua_pop(L, 1);
            if (free && lua_isfunction(L, -1)) {
                lua_pushstring(L, name);
                lua_insert(L, -2);
                lua_rawset(L, LUA_GLOBALSINDEX);
            } else {
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
    }
}

}  // namespace

// ---- Opening ----------------------------------------------------------------

void iuplua_openlibrary(lua_State* L, const IupLuaLibrary& library)
{
    lua_getglobal(L, "iup");
    bool open = lua_istable(L, -1);
    lua_pop(L, 1);
    if (!open) {
        printf("iup: element library %s not opened: table iup is missing\n", library.stem);
        return;
    }
    iuplua_enteriup(L);
    int saved = lua_gettop(L);
    lua_pushcfunction(L, library.constructor);
    lua_setglobal(L, library.constructorName);
    for (int i = 0; i < library.stubCount; ++i)
        iupSetFunctionKinds(library.stubs[i].name, library.stubs[i].function, library.stubs[i].kinds);
    if (library.extras)
        library.extras(L);
    lua_settop(L, saved);
    RunLuaHalf(L, library.stem);
    lua_settop(L, saved);
    iuplua_leaveiup(L);
    SetGlobalAliases(L, library.stem);
}

void iuplua_openelementlibraries(lua_State* L)
{
    for (int i = 0; i < iupluaLibraryCount; ++i)
        if (iupluaLibraries[i].openedBy == 'R')
            iuplua_openlibrary(L, iupluaLibraries[i]);
}

void iuplua_opengamelibraries(lua_State* L)
{
    for (int i = 0; i < iupluaLibraryCount; ++i)
        if (iupluaLibraries[i].openedBy == 'S')
            iuplua_openlibrary(L, iupluaLibraries[i]);
}

// The text is copied out before the result is popped, so the stub leaves
// the Lua stack as it found it; the copy lives until the next call.
const char* iuplua_callbackendtext(lua_State* L, int argumentCount)
{
    static std::string text;
    iuplua_docall(L, 2 + argumentCount, 1);
    const char* result = lua_isstring(L, -1) ? lua_tostring(L, -1) : nullptr;
    if (result)
        text.assign(result, lua_objlen(L, -1));
    lua_pop(L, 1);
    return result ? text.c_str() : nullptr;
}

// ---- Constructors of the core's element types -------------------------------------

int iuplua_new_button(lua_State* L) { return PushMade(L, IupButton(OptString(L, 1), OptString(L, 2))); }
int iuplua_new_canvas(lua_State* L) { return PushMade(L, IupCanvas(nullptr)); }
int iuplua_new_dialog(lua_State* L) { return PushMade(L, IupDialog(iuplua_checkihandle(L, 1))); }
int iuplua_new_fill(lua_State* L) { return PushMade(L, IupFill()); }
int iuplua_new_frame(lua_State* L) { return PushMade(L, IupFrame(iuplua_checkihandle(L, 1))); }
int iuplua_new_hbox(lua_State* L) { return PushMade(L, EmptyList(IupHboxv)); }
int iuplua_new_item(lua_State* L) { return PushMade(L, IupItem(OptString(L, 1), OptString(L, 2))); }
int iuplua_new_label(lua_State* L) { return PushMade(L, IupLabel(OptString(L, 1))); }
int iuplua_new_list(lua_State* L) { return PushMade(L, IupList(nullptr)); }
int iuplua_new_menu(lua_State* L) { return PushMade(L, EmptyList(IupMenuv)); }
int iuplua_new_multiline(lua_State* L) { return PushMade(L, IupMultiLine(nullptr)); }
int iuplua_new_radio(lua_State* L) { return PushMade(L, IupRadio(iuplua_checkihandle(L, 1))); }
int iuplua_new_separator(lua_State* L) { return PushMade(L, IupSeparator()); }
int iuplua_new_text(lua_State* L) { return PushMade(L, IupText(OptString(L, 1))); }
int iuplua_new_toggle(lua_State* L) { return PushMade(L, IupToggle(OptString(L, 1), OptString(L, 2))); }
int iuplua_new_vbox(lua_State* L) { return PushMade(L, EmptyList(IupVboxv)); }
int iuplua_new_zbox(lua_State* L) { return PushMade(L, EmptyList(IupZboxv)); }

int iuplua_new_submenu(lua_State* L)
{
    const char* title = OptString(L, 1);
    return PushMade(L, IupSubmenu(title, iuplua_checkihandle(L, 2)));
}

// No "filedlg" or "timer" class exists: creation by name gives nil.
int iuplua_new_filedlg(lua_State* L) { return PushMade(L, IupCreate("filedlg")); }
int iuplua_new_timer(lua_State* L) { return PushMade(L, IupCreate("timer")); }

// ---- Constructors of the game's element classes -----------------------------------

int iuplua_new_matrix(lua_State* L) { return PushMade(L, IupMatrix(nullptr)); }
int iuplua_new_tree(lua_State* L) { return PushMade(L, IupTree()); }
int iuplua_new_sbox(lua_State* L) { return PushMade(L, IupSbox(iuplua_checkihandle(L, 1))); }
int iuplua_new_cbox(lua_State* L) { return PushMadeFromList(L, IupCbox); }
int iuplua_new_tabs(lua_State* L) { return PushMadeFromList(L, IupTabs); }
int iuplua_new_navmap(lua_State* L) { return PushMade(L, IupNavmap()); }
int iuplua_new_progressbar(lua_State* L) { return PushMade(L, IupProgressbar()); }
int iuplua_new_joystick(lua_State* L) { return PushMade(L, IupJoystick()); }
int iuplua_new_modelview(lua_State* L) { return PushMade(L, IupModelview()); }
// The client layer registers "radar" when it has one; until then nil.
int iuplua_new_radar(lua_State* L) { return PushMade(L, IupCreate("radar")); }

// ---- iup.Image ----------------------------------------------------------------------

namespace {

constexpr size_t kMaxImagePixels = size_t{1} << 24;

// The array length of t[index] when it is a table, else 0.
size_t RowLength(lua_State* L, int table, int index)
{
    lua_rawgeti(L, table, index);
    size_t length = lua_istable(L, -1) ? lua_objlen(L, -1) : 0;
    lua_pop(L, 1);
    return length;
}

// Reads exactly w entries of every row: a missing entry (or a row that is
// not a table) gives 0, further entries are ignored; each value keeps its
// low 8 bits.
void ReadPixels(lua_State* L, size_t w, size_t h, std::vector<unsigned char>& pixels)
{
    for (size_t r = 1; r <= h; ++r) {
        lua_rawgeti(L, 1, static_cast<int>(r));
        bool row = lua_istable(L, -1);
        for (size_t c = 1; row && c <= w; ++c) {
            lua_rawgeti(L, -1, static_cast<int>(c));
            pixels[(r - 1) * w + (c - 1)] = static_cast<unsigned char>(iuplua_toint(lua_tonumber(L, -1)) & 0xFF);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
}

// Attributes "1", "2" ... from the colour texts; entries that are neither
// strings nor numbers are skipped.
void StoreColours(lua_State* L, Ihandle* image)
{
    if (!lua_istable(L, 2))
        return;
    size_t count = lua_objlen(L, 2);
    for (size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, 2, static_cast<int>(i));
        if (lua_isstring(L, -1)) {
            char name[24];
            snprintf(name, sizeof name, "%zu", i);
            IupStoreAttribute(image, name, lua_tostring(L, -1));
        }
        lua_pop(L, 1);
    }
}

}  // namespace

int iuplua_new_image(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    if (!lua_isnoneornil(L, 2))
        luaL_checktype(L, 2, LUA_TTABLE);
    size_t h = lua_objlen(L, 1);
    size_t w = h ? RowLength(L, 1, 1) : 0;
    // Bounded so that the pixel count cannot overflow nor the buffer grow
    // past what an interface image needs.
    if (w > 0xFFFFu || h > 0xFFFFu || w * h > kMaxImagePixels)
        return luaL_error(L, "iup.Image: an image of %d x %d pixels is too large", static_cast<int>(w), static_cast<int>(h));
    std::vector<unsigned char> pixels(w * h + 1, 0);
    ReadPixels(L, w, h, pixels);
    Ihandle* image = IupImage(static_cast<unsigned>(w), static_cast<unsigned>(h), pixels.data());
    StoreColours(L, image);
    return PushMade(L, image);
}
