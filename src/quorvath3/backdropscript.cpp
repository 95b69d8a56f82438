// Backdrop script entries (backdropscript.h). The keys are read in the order
// of kKeys; keys sharing a field ("atmospherecolor" and "fogcolor", "radius1"
// and "fogstart", "radius2" and "fogend") are listed so the later one wins.
#include "quorvath3/backdropscript.h"

#include <cstring>
#include <iterator>
#include <variant>

#include <lua.hpp>

#include "nq/kernel/gamelog.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luavector.h"

namespace {

// There is one alternative per field type, so each member pointer in kKeys carries its type, and
// std::visit picks the matching FieldReader overload.
typedef std::variant<std::optional<std::string> BackdropEntry::*, Quaternion BackdropEntry::*,
                     GVector BackdropEntry::*, float BackdropEntry::*, int32_t BackdropEntry::*,
                     bool BackdropEntry::*>
    EntryField;

struct EntryKey {
    const char* key;
    EntryField field;
};

// Keys are matched exactly and case-sensitively by raw lookup, so "Blend" is read but "blend" is
// not.
const EntryKey kKeys[] = {
    {"name", &BackdropEntry::name},
    {"type", &BackdropEntry::type},
    {"texture", &BackdropEntry::texture},
    {"material", &BackdropEntry::material},
    {"illumtexture", &BackdropEntry::illumtexture},
    {"fxmat", &BackdropEntry::fxmat},
    {"Blend", &BackdropEntry::blend},
    {"meshname", &BackdropEntry::meshname},
    {"meshfile", &BackdropEntry::meshfile},
    {"orientation", &BackdropEntry::orientation},
    {"position", &BackdropEntry::position},
    {"angvel", &BackdropEntry::angvel},
    {"color", &BackdropEntry::color},
    {"atmospherecolor", &BackdropEntry::fogColor},
    {"fogcolor", &BackdropEntry::fogColor},
    {"distance", &BackdropEntry::distance},
    {"size", &BackdropEntry::size},
    {"radius1", &BackdropEntry::fogStart},
    {"radius2", &BackdropEntry::fogEnd},
    {"fogstart", &BackdropEntry::fogStart},
    {"fogend", &BackdropEntry::fogEnd},
    {"atmosphere", &BackdropEntry::atmosphere},
    {"priority", &BackdropEntry::priority},
    {"variable", &BackdropEntry::variable},
    {"numlatitude", &BackdropEntry::numlatitude},
    {"numlongitude", &BackdropEntry::numlongitude},
    {"numdebris", &BackdropEntry::numdebris},
    {"numstars", &BackdropEntry::numstars},
    {"invert", &BackdropEntry::invert},
    {"doubleUV", &BackdropEntry::doubleUV},
    {"debrisgridplacement", &BackdropEntry::debrisgridplacement},
    {"radius", &BackdropEntry::radius},
};

// Answers true only for a userdata whose metatable is the table stored in the registry under
// typeName. When lua_getmetatable fails nothing is pushed, so the early return leaves the stack as
// it was; otherwise both pushed values are popped.
bool HasMetatable(lua_State* L, int index, const char* typeName)
{
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return false;
    lua_getfield(L, LUA_REGISTRYINDEX, typeName);
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

// Negative values, zero and NaN give 0, because the negated test is true for NaN. Values at or
// above kBackdropMaxCount give that maximum, and others are truncated, e.g. 3.7 gives 3.
int32_t ClampCount(lua_Number n)
{
    if (!(n > 0))
        return 0;
    return n >= kBackdropMaxCount ? kBackdropMaxCount : int32_t(n);
}

// Reads the value on the stack top into field; false for a wrong type.
struct FieldReader {
    lua_State* L;
    BackdropEntry* e;
    bool operator()(std::optional<std::string> BackdropEntry::*f) const
    {
        // Numbers are accepted and turned into text by lua_tolstring on the stack copy, and
        // strnlen cuts the text at an embedded NUL.
        if (lua_type(L, -1) != LUA_TSTRING && lua_type(L, -1) != LUA_TNUMBER)
            return false;
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        e->*f = std::string(text, strnlen(text, length));
        return true;
    }
    bool operator()(Quaternion BackdropEntry::*f) const
    {
        // Only a userdata carrying the quaternion metatable is accepted, and its contents are
        // copied into the entry.
        if (!HasMetatable(L, -1, LuaQuaternion::LuaTypeName))
            return false;
        e->*f = *static_cast<Quaternion*>(lua_touserdata(L, -1));
        return true;
    }
    bool operator()(GVector BackdropEntry::*f) const
    {
        if (!HasMetatable(L, -1, LuaGVector::LuaTypeName))
            return false;
        e->*f = *static_cast<GVector*>(lua_touserdata(L, -1));
        return true;
    }
    bool operator()(float BackdropEntry::*f) const
    {
        // There is no type check here: a value that is not a number or numeric string reads as 0.
        e->*f = float(lua_tonumber(L, -1));
        return true;
    }
    bool operator()(int32_t BackdropEntry::*f) const
    {
        e->*f = ClampCount(lua_tonumber(L, -1));
        return true;
    }
    bool operator()(bool BackdropEntry::*f) const
    {
        // Only nil and false give false, so the number 0 sets the flag.
        e->*f = lua_toboolean(L, -1) != 0;
        return true;
    }
};

} // namespace

// The static array is refilled on each call and stays valid for the whole program. count receives
// the number of keys.
const char* const* BackdropEntryKeys(int* count)
{
    static const char* names[std::size(kKeys)];
    for (size_t i = 0; i < std::size(kKeys); ++i)
        names[i] = kKeys[i].key;
    *count = int(std::size(kKeys));
    return names;
}

bool ReadBackdropEntry(lua_State* L, int index, BackdropEntry* out)
{
    *out = BackdropEntry{};
    // A relative index is made absolute because the pushes below move the top; pseudo-indices such
    // as the registry are left alone. With 5 values on the stack, -1 becomes 5.
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(L) + index + 1;
    if (!lua_istable(L, index)) {
        LogOrPrintf("Backdrop entry is a %s, not a table; entry skipped\n", luaL_typename(L, index));
        return false;
    }
    bool ok = true;
    // Raw lookups: an entry's metatable cannot run code or raise here.
    for (const EntryKey& k : kKeys) {
        lua_pushstring(L, k.key);
        lua_rawget(L, index);
        // A nil value means the key is absent, and the field keeps its default.
        if (!lua_isnil(L, -1)) {
            // A value of the wrong type is logged and marks the entry as failed, but the remaining
            // keys are still read.
            if (!std::visit(FieldReader{L, out}, k.field)) {
                LogOrPrintf("Backdrop entry key \"%s\" holds a %s of the wrong kind; entry skipped\n", k.key,
                            luaL_typename(L, -1));
                ok = false;
            }
            // hasSize is set whenever "size" is present, even when its value was of the wrong
            // kind.
            if (strcmp(k.key, "size") == 0)
                out->hasSize = true;
        }
        lua_pop(L, 1);
    }
    // Colour components above 1 are capped at 1; lower values are kept as they are.
    for (float* c : {&out->color.x, &out->color.y, &out->color.z})
        if (*c > 1)
            *c = 1;
    // The script's atmosphere value is divided by 100 and then has 1 added.
    out->atmosphere = out->atmosphere / 100 + 1;
    return ok;
}

void ReadBackdropEntries(lua_State* L, int index, std::vector<BackdropEntry>* out)
{
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(L) + index + 1;
    // Entries are read from 1 up to the length lua_objlen reports. Entries that fail to read are
    // dropped, and out is appended to, not cleared.
    size_t count = lua_objlen(L, index);
    for (size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, index, int(i));
        BackdropEntry entry;
        if (ReadBackdropEntry(L, -1, &entry))
            out->push_back(std::move(entry));
        lua_pop(L, 1);
    }
}

bool RunBackdropScript(lua_State* L, const char* path, uint32_t id, std::vector<BackdropEntry>* out)
{
    int top = lua_gettop(L);
    // The id reaches the script as the global "arg".
    lua_pushnumber(L, lua_Number(id));
    lua_setglobal(L, "arg");
    // If the script fails to load or run, the stack is reset and nothing is read.
    if (DoLuaFile(L, path) != 0) {
        lua_settop(L, top);
        return false;
    }
    // The script must leave a table above the saved top, and the topmost value is the one used.
    bool ok = lua_gettop(L) > top && lua_istable(L, -1);
    if (ok)
        ReadBackdropEntries(L, -1, out);
    else
        LogOrPrintf("Backdrop script %s did not return a list of entries\n", path);
    // The stack is restored to its saved height whether or not entries were read.
    lua_settop(L, top);
    return ok;
}
