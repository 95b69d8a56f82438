// The scripts' `radar` table, Game.Storm and the OE functions for
// client-side temporary objects: thin wrappers over the one Radar, the HUD
// settings and the object engine. Arguments of the wrong kind make a setter do
// nothing; a wrong userdata raises the Lua type error. Every function does
// nothing (and returns nothing) while there is no Radar.
#include "quorvath3/radarlua.h"

#include <cstdio>
#include <cstring>

#include <lua.hpp>

#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/commonlua/luaencbuf.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luaobject.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath3/radar.h"

namespace {

// Reads the value as lua_tonumber does, so a non-number gives 0, and narrows it to float.
float Number(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }
int Integer(lua_State* L, int index) { return static_cast<int>(lua_tointeger(L, index)); }
// True when each of the count slots from first on holds a number or a numeric string; a missing
// slot fails, and a count of 0 is always true.
bool AreNumbers(lua_State* L, int first, int count)
{
    for (int i = first; i < first + count; ++i)
        if (!lua_isnumber(L, i))
            return false;
    return true;
}
// Node goes above bit 16, the low 16 bits of objectId below it; e.g. node 3 and id 0x12345 give
// 0x30000 | 0x2345 = 0x32345, and the higher id bits are dropped.
ObjectKey KeyOf(int node, int objectId)
{
    return (static_cast<ObjectKey>(node) << 16) | (static_cast<ObjectKey>(objectId) & 0xffffu);
}

// The text must be a real string (lua_type), so a number in slot 2 is not accepted.
int SetHUDIcon(lua_State* L)
{
    Radar* radar = GetRadar();
    if (radar && lua_gettop(L) >= 2 && lua_isnumber(L, 1) && lua_type(L, 2) == LUA_TSTRING)
        radar->SetNavIconTexture(Integer(L, 1), lua_tostring(L, 2));
    return 0;
}

// Shared by the four size setters: writes the number in slot 1 into the given HUDSettings member
// through a pointer to member, with no Radar lookup.
int SetSize(lua_State* L, float HUDSettings::*field)
{
    if (lua_isnumber(L, 1))
        GetHUDSettings().*field = Number(L, 1);
    return 0;
}
int SetAimDirIconSize(lua_State* L) { return SetSize(L, &HUDSettings::aimDirIconSize); }
int SetWormholeIconSize(lua_State* L) { return SetSize(L, &HUDSettings::navMarkerSize); }
int SetNavpointFontHeight(lua_State* L) { return SetSize(L, &HUDSettings::navFontHeight); }  // read at every label
int SetNavDestinationArrowIconSize(lua_State* L) { return SetSize(L, &HUDSettings::destArrowIconSize); }

int SetAimDirIcon(lua_State* L)
{
    if (Radar* radar = GetRadar(); radar && lua_type(L, 1) == LUA_TSTRING)
        radar->SetAimTexture(lua_tostring(L, 1));
    return 0;
}

// Colour as given; draw flags 12 plus the blend of the string's first
// character.
int SetAimDirIconColor(lua_State* L)
{
    // All four colour components must be numbers, or nothing changes, the flags included.
    if (!AreNumbers(L, 1, 4))
        return 0;
    HUDSettings& hud = GetHUDSettings();
    for (int i = 0; i < 4; ++i)
        hud.aimDirColour[i] = Number(L, i + 1);
    // A missing or non-string blend is empty, so extra is 0 and the flags are 12; e.g. "*add"
    // gives 12 + 33 = 45.
    const char* blend = lua_isstring(L, 5) ? lua_tostring(L, 5) : "";
    const uint32_t extra = blend[0] == '+' ? 3 : blend[0] == '*' ? 33 : blend[0] == '&' ? 8193 : 0;
    hud.aimDirFlags = 12 + extra;
    return 0;
}

int SetDestArrows(lua_State* L)
{
    Radar* radar = GetRadar();
    if (!radar)
        return 0;
    // Every call with a Radar restarts the arrow timer, even with missing arguments.
    radar->destinationArrowTime = 0;
    const int kind = lua_isnumber(L, 1) ? Integer(L, 1) : 0;
    // Kind 0 maps to 0, 1 to 21, 2 to 12 and any other number, negative ones included, to 13; a
    // non-number kind counts as 0.
    radar->destinationType = kind == 0 ? 0 : kind == 1 ? 21 : kind == 2 ? 12 : 13;
    const char* name = lua_isstring(L, 2) ? lua_tostring(L, 2) : "";
    // snprintf truncates the name to the field and always terminates it; a missing name clears the
    // field.
    snprintf(radar->destinationName, sizeof radar->destinationName, "%s", name);
    return 0;
}

int GetNearestObjectDistance(lua_State* L)
{
    Radar* radar = GetRadar();
    if (!radar)
        return 0;
    // Pushes the stored publishedNearest value; nothing is computed here.
    lua_pushnumber(L, radar->publishedNearest);
    return 1;
}

int AddAWACS(lua_State* L)
{
    Radar* radar = GetRadar();
    // A nil first argument is reported even when there is no Radar, since this check comes first.
    if (lua_isnoneornil(L, 1)) {
        printf("Err: AddAWACS got nil first arg; called by old lua?\n");
        return 0;
    }
    if (!radar)
        return 0;
    // Node/id form: two numbers for the key, then four numbers passed on as they are.
    if (AreNumbers(L, 1, 6)) {
        const int node = Integer(L, 1);
        int objectId = Integer(L, 2);
        // An object of this engine's own node is keyed with id 0.
        if (TheObjectEngine && node == TheObjectEngine->GetID())
            objectId = 0;
        radar->SetAwacs(KeyOf(node, objectId), Number(L, 3), Number(L, 4), Number(L, 5), Number(L, 6));
        return 0;
    }
    // Object form, tried only after the numeric one fails: the object's own key is used unchanged,
    // and a null result does nothing.
    if (lua_isuserdata(L, 1) && AreNumbers(L, 2, 4))
        if (Object* object = CheckOEObject(L, 1))
            radar->SetAwacs(object->key, Number(L, 2), Number(L, 3), Number(L, 4), Number(L, 5));
    return 0;
}

int RemoveAWACS(lua_State* L)
{
    // Only the node/id form is accepted here.
    if (Radar* radar = GetRadar(); radar && AreNumbers(L, 1, 2))
        radar->RemoveAwacs(KeyOf(Integer(L, 1), Integer(L, 2)));
    return 0;
}

int ClearAWACS(lua_State* L)
{
    // A missing argument reads as false.
    if (Radar* radar = GetRadar())
        radar->ClearAwacs(lua_toboolean(L, 1));
    return 0;
}

int SetRadarSelection(lua_State* L)
{
    Radar* radar = GetRadar();
    if (!radar)
        return 0;
    // Nil or no argument clears the selection with key 0; the numeric pair is tried before the
    // object form.
    if (lua_isnoneornil(L, 1))
        radar->SetSelection(0);
    else if (AreNumbers(L, 1, 2))
        radar->SetSelection(KeyOf(Integer(L, 1), Integer(L, 2)));
    else if (lua_isuserdata(L, 1))
        if (Object* object = CheckOEObject(L, 1))
            radar->SetSelection(object->key);
    return 0;
}

int SetRadarSelectionByPoint(lua_State* L)
{
    Radar* radar = GetRadar();
    NQSupervisor* sv = CurrentSupervisor();
    bool selected = false;
    // The ray runs from the first eye position through the unprojected screen point; the result
    // stays false with no Radar, no supervisor or bad coordinates.
    if (radar && sv && AreNumbers(L, 1, 2)) {
        GVector point;
        sv->UnprojectScreenPoint(&point, Number(L, 1), Number(L, 2));
        const GVector camera = sv->m_eye[0];
        const GVector direction = NormalizeOrZero(point - camera);
        // A non-string third argument passes a null command.
        const char* command = lua_isstring(L, 3) ? lua_tostring(L, 3) : nullptr;
        Object* picked = radar->SelectByCommand(camera, direction, command);
        // The pick must also pass CanSelect before it becomes the selection.
        if (picked && radar->CanSelect(picked->key) != 0) {
            radar->SetSelection(picked->key);
            selected = true;
        }
    }
    lua_pushboolean(L, selected);
    return 1;
}

int GetRadarSelectionID(lua_State* L)
{
    Radar* radar = GetRadar();
    Object* object = radar ? radar->GetSelectedObject() : nullptr;
    // Nothing is pushed when nothing is selected, so a script sees nil for both values.
    if (!object)
        return 0;
    lua_pushinteger(L, ObjectKeyNode(object->key));
    lua_pushinteger(L, ObjectKeyId(object->key));
    return 2;
}

int SetFriendlyStatus(lua_State* L)
{
    Radar* radar = GetRadar();
    // Slots 1 and 3 must be numbers; slots 2 and 4 are optional.
    if (!radar || !lua_isnumber(L, 1) || !lua_isnumber(L, 3))
        return 0;
    // Only the low 16 bits of the node are kept.
    const uint16_t node = static_cast<uint16_t>(Integer(L, 1) & 0xffff);
    const int status = Integer(L, 3);
    // A negative status removes the node's entry instead of setting one.
    if (status < 0) {
        radar->EraseFriendlyStatus(node);
        return 0;
    }
    // Bit value 2 from a truthy slot 2, 1 from a non-zero slot 4, where a missing slot reads as 0;
    // e.g. true and 5 give 3.
    const int flags = (lua_toboolean(L, 2) ? 2 : 0) | (Integer(L, 4) != 0 ? 1 : 0);
    radar->SetFriendlyStatus(node, status, flags);
    return 0;
}

int ClearFriendlyStatus(lua_State*)
{
    if (Radar* radar = GetRadar())
        radar->ClearFriendlyStatus();
    return 0;
}

// One function per flag and value, instantiated in the table below; its arguments are ignored.
template <bool Radar::*Flag, bool Value>
int SetFlag(lua_State*)
{
    if (Radar* radar = GetRadar())
        radar->*Flag = Value;
    return 0;
}

int SetSelColor(lua_State* L)
{
    Radar* radar = GetRadar();
    if (radar && AreNumbers(L, 1, 3))
        for (int i = 0; i < 3; ++i)
            radar->selectionColour[i] = Number(L, i + 1) / 255.0f;
    return 0;
}

int IsObjectOccluded(lua_State* L)
{
    // Starts occluded, so bad arguments, no engine, or a missing or invalid object all report
    // true.
    bool occluded = true;
    if (AreNumbers(L, 1, 2) && TheObjectEngine) {
        Object* object = TheObjectEngine->FindObject(KeyOf(Integer(L, 1), Integer(L, 2)));
        if (object && object->IsValid()) {
            occluded = false;
            // Only when PlayerShipValue is 1 is the object asked through Do(105), with its key
            // narrowed to int32_t as the in/out value; a zero result counts as occluded, and every
            // other valid object is reported visible.
            if (PlayerShipValue(object) == 1) {
                int32_t source = static_cast<int32_t>(object->key);
                object->Do(105, &source);
                occluded = source == 0;
            }
        }
    }
    lua_pushboolean(L, occluded);
    return 1;
}

int SetViewport(lua_State* L)
{
    Radar* radar = GetRadar();
    // The four values are stored as given, and only when all four are numbers.
    if (radar && AreNumbers(L, 1, 4))
        for (int i = 0; i < 4; ++i)
            radar->viewport[i] = Number(L, i + 1);
    return 0;
}

// ---- client-side temporary objects from creation records

EncodeBuffer* CheckEventBuffer(lua_State* L, int index)
{
    // Raises a Lua error unless the slot holds an encode-buffer userdata; the pointer is to the
    // buffer inside that userdata.
    return &static_cast<LuaEncodeBuffer*>(LunaCheckUserdata(L, index, LuaEncodeBuffer::LuaTypeName))->buf;
}

// The head of a record, read from the buffer's start: node, object id and,
// for creation records, the type.
struct RecordHead {
    uint16_t node, id, type;
};

// Rewinds the buffer first, so the head reads the same whatever was read before; type stays 0 when
// withType is false.
RecordHead ReadHead(EncodeBuffer* buffer, bool withType)
{
    buffer->BeginRead();
    RecordHead head{};
    head.node = buffer->GetUInt16(7);
    head.id = buffer->GetUInt16(8);
    if (withType)
        head.type = buffer->GetUInt16(10);
    return head;
}

// The creation request of an object of the head's type at rest.
_object CreationState(const RecordHead& head, const GVector& position, const Quaternion& q)
{
    // Zero-initialised; the step time is the engine's current time, or 0 with no engine.
    // MakeObjectKey takes the id before the node, the reverse order of KeyOf.
    _object state{};
    state.position = position;
    state.orientation = q;
    state.step_time = TheObjectEngine ? TheObjectEngine->engine_time : 0;
    state.key = MakeObjectKey(head.id, head.node);
    state.type = head.type;
    return state;
}

// Adds the new object to the world and drops the creation reference.
bool AddTemporary(Object* object)
{
    if (!object)
        return false;
    // The object is added to the world before the creation reference is released.
    object->AddToWorld(0);
    object->Release();
    return true;
}

int CreateTempEntity(lua_State* L)
{
    EncodeBuffer* buffer = CheckEventBuffer(L, 1);
    const RecordHead head = ReadHead(buffer, true);
    GVector position;
    // Unlike CreateTempObject, the entity takes its position and orientation from the record
    // itself.
    buffer->GetVector3f(&position.x, &position.y, &position.z, 22);
    Quaternion q;
    buffer->GetUnitQuatQ4f(19, 7, &q.x, &q.y, &q.z, &q.w);
    const _object state = CreationState(head, position, q);
    // False with no object manager or when creation returns null.
    lua_pushboolean(L, gObjectManager && AddTemporary(gObjectManager->CreateObject(&state)));
    return 1;
}

int CreateTempObject(lua_State* L)
{
    EncodeBuffer* buffer = CheckEventBuffer(L, 1);
    // Created at the origin with the identity orientation; its state comes from the embedded
    // packet below.
    const _object state = CreationState(ReadHead(buffer, true), {0, 0, 0}, QuatIdentity());
    Object* object = gObjectManager ? gObjectManager->CreateObject(&state) : nullptr;
    if (!object) {
        lua_pushboolean(L, false);
        return 1;
    }
    // Without an embedded packet the object is added with that default state.
    if (PacketHandle packet = buffer->GetPacketHandle(12)) {
        packet->BeginRead();
        object->DecodeState(packet.Get());
    }
    lua_pushboolean(L, AddTemporary(object));
    return 1;
}

int DeleteTempObject(lua_State* L)
{
    const RecordHead head = ReadHead(CheckEventBuffer(L, 1), false);
    // Nothing happens with no engine; the key is rebuilt from the head's node and id only.
    if (TheObjectEngine)
        TheObjectEngine->RemoveObject(MakeObjectKey(head.id, head.node), true);
    return 0;
}

int Storm(lua_State* L)
{
    // Any truthy value turns the storm on; a missing argument turns it off.
    GetHUDSettings().storm = lua_toboolean(L, 1);
    return 0;
}

// Every row is registered into the radar table by RegisterRadarLuaFunctions.
const luaL_Reg kRadarRows[] = {
    {"SetHUDIcon", SetHUDIcon},
    {"SetAimDirIconSize", SetAimDirIconSize},
    {"SetAimDirIcon", SetAimDirIcon},
    {"SetAimDirIconColor", SetAimDirIconColor},
    {"SetWormholeIconSize", SetWormholeIconSize},
    {"SetNavpointFontHeight", SetNavpointFontHeight},
    {"SetNavDestinationArrowIconSize", SetNavDestinationArrowIconSize},
    {"SetDestArrows", SetDestArrows},
    {"GetNearestObjectDistance", GetNearestObjectDistance},
    {"AddAWACS", AddAWACS},
    {"RemoveAWACS", RemoveAWACS},
    {"ClearAWACS", ClearAWACS},
    {"SetRadarSelection", SetRadarSelection},
    {"SetRadarSelectionByPoint", SetRadarSelectionByPoint},
    {"GetRadarSelectionID", GetRadarSelectionID},
    {"SetFriendlyStatus", SetFriendlyStatus},
    {"ClearFriendlyStatus", ClearFriendlyStatus},
    {"ShowRadar", SetFlag<&Radar::shown, true>},
    {"HideRadar", SetFlag<&Radar::shown, false>},
    {"Show3000mNavpoint", SetFlag<&Radar::show3000mNavPoint, true>},
    {"Hide3000mNavpoint", SetFlag<&Radar::show3000mNavPoint, false>},
    {"SetSelColor", SetSelColor},
    {"IsObjectOccluded", IsObjectOccluded},
    {"SetViewport", SetViewport},
};

}  // namespace

void RegisterRadarLuaFunctions(lua_State* L)
{
    // Each row of kRadarRows goes into radar, then the one Game and three OE functions are added.
    for (const luaL_Reg& row : kRadarRows)
        RegisterLuaFunction(L, "radar", row.name, row.func);
    RegisterLuaFunction(L, "Game", "Storm", Storm);
    RegisterLuaFunction(L, "OE", "CreateTempEntity", CreateTempEntity);
    RegisterLuaFunction(L, "OE", "CreateTempObject", CreateTempObject);
    RegisterLuaFunction(L, "OE", "DeleteTempObject", DeleteTempObject);
}
