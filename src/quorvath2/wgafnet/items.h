// Field layouts of the items of the game-server link, in both directions.
// Every item starts with its PacketItemType coded in context EVENT; the
// fields follow, each in its own context (table in items.cpp). A "packet"
// field is a 16-bit bit count followed by raw bits.
//
// The writers append one item to `out` (no EndWrite); the client and the
// stand-in server share them so both ends agree on the layouts.
#pragma once

#include <cstdint>

#include "nq/encode/encbuf.h"
#include "quorvath2/wgafnet/networkif.h"

// A packet field holds at most 65535 bits, so no item the link carries is
// longer than one such field plus its header fields. A fragmented message
// claiming more is refused.
constexpr int kMaxPacketFieldBits = 65535;
constexpr int kMaxItemBits = kMaxPacketFieldBits + 1024;

// ---- client to server (the server knows the sender: no node) -------------
// Null payload buffers are written as empty packets.
void WriteGameEventItem(EncodeBuffer& out, uint32_t target, const EncodeBuffer* event);
void WriteObjectAddItem(EncodeBuffer& out, uint32_t objectId, uint32_t objectType, const EncodeBuffer* state);
void WriteObjectRemoveItem(EncodeBuffer& out, uint32_t objectId);
void WriteObjectUpdateItem(EncodeBuffer& out, uint32_t objectId, const EncodeBuffer* state);
void WriteServerRequestItem(EncodeBuffer& out, uint32_t kind, const EncodeBuffer* data);
// Both directions.
void WriteEndOfPacketItem(EncodeBuffer& out);

// One client-to-server item as the server reads it. a: target, object id or
// request kind; b: object type; payload: event, state or request data (null
// for ObjectRemove).
struct ClientItem {
    int type = -1;
    uint32_t a = 0;
    uint32_t b = 0;
    PacketHandle payload;
};

enum ReadItemResult {
    kItemMalformed = -1,  // unknown type or unreadable payload; item and rest of packet unusable
    kItemEnd = 0,         // EndOfPacket or the end of the data
    kItemRead = 1,
};

// Reads the next client-to-server item, type included. A fragment item
// (type 10) is reported with only its type read; the caller hands the
// stream to a FragmentTable.
int ReadClientItem(EncodeBuffer& in, ClientItem* item);

// ---- server to client ---------------------------------------------------
void WriteServerGameEventItem(EncodeBuffer& out, uint32_t sourceNode, const EncodeBuffer* event);
void WriteServerObjectAddItem(EncodeBuffer& out, uint32_t node, uint32_t objectId, uint32_t objectType,
                              const EncodeBuffer* state);
void WriteServerObjectRemoveItem(EncodeBuffer& out, uint32_t node, uint32_t objectId);
void WriteServerObjectUpdateItem(EncodeBuffer& out, uint32_t node, uint32_t objectId, const EncodeBuffer* state);
void WriteUserAddItem(EncodeBuffer& out, uint32_t user, uint32_t number, const EncodeBuffer* data);
void WriteUserRemoveItem(EncodeBuffer& out, uint32_t user);
void WriteUserUpdateItem(EncodeBuffer& out, uint32_t user, const EncodeBuffer* data);
void WriteServerMessageItem(EncodeBuffer& out, int notifyType, const EncodeBuffer* data);
void WriteLoginDataItem(EncodeBuffer& out, const EncodeBuffer* data);
