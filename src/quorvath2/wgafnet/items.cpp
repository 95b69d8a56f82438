// Item layouts of the game-server link. Integers are written low byte first,
// each byte one code word of its context; a packet field is a 16-bit bit
// count (coded) followed by the raw bits.
//
//   server -> client                         client -> server
//   0 GameEvent     node u16 UID             0 GameEvent     target u32 SCOPE
//                   event   GESIZE                           event  GESIZE
//   1 ObjectAdd     node u16 UID, id u16 OID 1 ObjectAdd     id u16 OID
//                   type u16 OTYPE                           type u16 OTYPE
//                   state   STATESIZE                        state  STATESIZE
//   2 ObjectRemove  node u16 UID, id u16 OID 2 ObjectRemove  id u16 OID
//   3 ObjectUpdate  node u16 UID, id u16 OID 3 ObjectUpdate  id u16 OID
//                   state   STATESIZE                        state  STATESIZE
//   4 EndOfPacket   -                        4 EndOfPacket   -
//   5 UserAdd       user u16 UID, n u32 NONE
//                   data    STATESIZE
//   6 UserRemove    user u16 UID
//   7 UserUpdate    user u16 UID, data STATESIZE
//   8 ServerMessage type u8 SNTYPE           8 ServerRequest kind u8 SRTYPE
//                   data    SNSIZE                           data   SRSIZE
//   9 LoginData     data    SNSIZE
//  10 Fragment      see fragment.cpp         10 Fragment     see fragment.cpp
#include "quorvath2/wgafnet/items.h"

typedef EncodeContext C;

namespace {

void PutType(EncodeBuffer& out, int type)
{
    out.PutUInt8(uint32_t(type), C::EVENT);
}

void PutPayload(EncodeBuffer& out, const EncodeBuffer* payload, int ctx)
{
    if (payload)
        out.PutPacket(*payload, ctx);
    else
        out.PutEmptyPacket(ctx);
}

}  // namespace

void WriteGameEventItem(EncodeBuffer& out, uint32_t target, const EncodeBuffer* event)
{
    PutType(out, PacketItemType::GameEvent);
    out.PutUInt32(target, C::SCOPE);
    PutPayload(out, event, C::GESIZE);
}

void WriteObjectAddItem(EncodeBuffer& out, uint32_t objectId, uint32_t objectType, const EncodeBuffer* state)
{
    PutType(out, PacketItemType::ObjectAdd);
    out.PutUInt16(objectId, C::OID);
    out.PutUInt16(objectType, C::OTYPE);
    PutPayload(out, state, C::STATESIZE);
}

void WriteObjectRemoveItem(EncodeBuffer& out, uint32_t objectId)
{
    PutType(out, PacketItemType::ObjectRemove);
    out.PutUInt16(objectId, C::OID);
}

void WriteObjectUpdateItem(EncodeBuffer& out, uint32_t objectId, const EncodeBuffer* state)
{
    PutType(out, PacketItemType::ObjectUpdate);
    out.PutUInt16(objectId, C::OID);
    PutPayload(out, state, C::STATESIZE);
}

void WriteServerRequestItem(EncodeBuffer& out, uint32_t kind, const EncodeBuffer* data)
{
    PutType(out, PacketItemType::ServerMessage);
    out.PutUInt8(kind, C::SRTYPE);
    PutPayload(out, data, C::SRSIZE);
}

void WriteEndOfPacketItem(EncodeBuffer& out)
{
    PutType(out, PacketItemType::EndOfPacket);
}

int ReadClientItem(EncodeBuffer& in, ClientItem* item)
{
    *item = ClientItem();
    if (in.IsEOF())
        return kItemEnd;
    item->type = in.GetInt8(C::EVENT);
    int payloadContext = -1;
    switch (item->type) {
    case PacketItemType::EndOfPacket:
        return kItemEnd;
    case PacketItemType::GameEvent:
        item->a = in.GetUInt32(C::SCOPE);
        payloadContext = C::GESIZE;
        break;
    case PacketItemType::ObjectAdd:
        item->a = in.GetUInt16(C::OID);
        item->b = in.GetUInt16(C::OTYPE);
        payloadContext = C::STATESIZE;
        break;
    case PacketItemType::ObjectRemove:
        item->a = in.GetUInt16(C::OID);
        return kItemRead;
    case PacketItemType::ObjectUpdate:
        item->a = in.GetUInt16(C::OID);
        payloadContext = C::STATESIZE;
        break;
    case PacketItemType::ServerMessage:
        item->a = in.GetUInt8(C::SRTYPE);
        payloadContext = C::SRSIZE;
        break;
    case PacketItemType::Fragment:
        return kItemRead;
    default:
        return kItemMalformed;
    }
    item->payload = in.GetPacketHandle(payloadContext);
    if (!item->payload)
        return kItemMalformed;
    item->payload->BeginRead();
    return kItemRead;
}

void WriteServerGameEventItem(EncodeBuffer& out, uint32_t sourceNode, const EncodeBuffer* event)
{
    PutType(out, PacketItemType::GameEvent);
    out.PutUInt16(sourceNode, C::UID);
    PutPayload(out, event, C::GESIZE);
}

void WriteServerObjectAddItem(EncodeBuffer& out, uint32_t node, uint32_t objectId, uint32_t objectType,
                              const EncodeBuffer* state)
{
    PutType(out, PacketItemType::ObjectAdd);
    out.PutUInt16(node, C::UID);
    out.PutUInt16(objectId, C::OID);
    out.PutUInt16(objectType, C::OTYPE);
    PutPayload(out, state, C::STATESIZE);
}

void WriteServerObjectRemoveItem(EncodeBuffer& out, uint32_t node, uint32_t objectId)
{
    PutType(out, PacketItemType::ObjectRemove);
    out.PutUInt16(node, C::UID);
    out.PutUInt16(objectId, C::OID);
}

void WriteServerObjectUpdateItem(EncodeBuffer& out, uint32_t node, uint32_t objectId, const EncodeBuffer* state)
{
    PutType(out, PacketItemType::ObjectUpdate);
    out.PutUInt16(node, C::UID);
    out.PutUInt16(objectId, C::OID);
    PutPayload(out, state, C::STATESIZE);
}

void WriteUserAddItem(EncodeBuffer& out, uint32_t user, uint32_t number, const EncodeBuffer* data)
{
    PutType(out, PacketItemType::UserAdd);
    out.PutUInt16(user, C::UID);
    out.PutUInt32(number, C::NONE);
    PutPayload(out, data, C::STATESIZE);
}

void WriteUserRemoveItem(EncodeBuffer& out, uint32_t user)
{
    PutType(out, PacketItemType::UserRemove);
    out.PutUInt16(user, C::UID);
}

void WriteUserUpdateItem(EncodeBuffer& out, uint32_t user, const EncodeBuffer* data)
{
    PutType(out, PacketItemType::UserUpdate);
    out.PutUInt16(user, C::UID);
    PutPayload(out, data, C::STATESIZE);
}

void WriteServerMessageItem(EncodeBuffer& out, int notifyType, const EncodeBuffer* data)
{
    PutType(out, PacketItemType::ServerMessage);
    out.PutUInt8(uint32_t(notifyType), C::SNTYPE);
    PutPayload(out, data, C::SNSIZE);
}

void WriteLoginDataItem(EncodeBuffer& out, const EncodeBuffer* data)
{
    PutType(out, PacketItemType::LoginData);
    PutPayload(out, data, C::SNSIZE);
}
