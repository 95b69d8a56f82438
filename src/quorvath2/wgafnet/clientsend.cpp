// The sending side of the game-server client: queueing with the merging of
// object messages, packet building when the connection offers room, the
// keep-alive, the 250 ms timer, statistics and transport options.
//
// Merging, walking the queue from the newest item to the oldest and
// comparing object ids only:
//   add     after a queued update or remove: logged, queued all the same;
//           after a queued add: a fault of the caller (fatal)
//   remove  queued updates deleted; a queued add deleted and nothing sent;
//           after a queued remove: logged, nothing queued
//   update  queued updates deleted, the new one queued as the newest item;
//           after a queued remove: logged, queued all the same
#include <cstdio>
#include <cstring>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "quorvath2/wgafnet/clientif.h"
#include "quorvath2/wgafnet/items.h"

void WGAFClientInst::Enqueue(EventBuf* item, int32_t objectId, int kind)
{
    // EndWrite fixes the item's bit length, which FillPacket reads to decide whether the item fits
    // whole; RequestSend asks the connection for an OnCanSend call.
    item->EndWrite();
    sendQueue.Push(item, objectId, kind);
    TransportRequestSend();
}

void WGAFClientInst::SendObjectAdd(uint32_t node, uint32_t objectId, uint32_t objectType, EncodeBuffer* state)
{
    // Every call is recorded, even while disconnected, before anything is queued.
    RecordSent(PacketItemType::ObjectAdd, node, objectId, objectType, state);
    if (loginState == LoginState::Disconnected)
        return;
    const int32_t id = int32_t(objectId);
    // The walk does not stop at the first match: every queued item with this id is checked, newest
    // first.
    for (PendingItem* p = sendQueue.Newest(); p; p = p->older) {
        if (p->objectId != id)
            continue;
        if (p->kind == PacketItemType::ObjectUpdate) {
            LogPrintf(GetGameLog(), "ack!  add after update for same object id %d?\n", id);
        } else if (p->kind == PacketItemType::ObjectRemove) {
            LogPrintf(GetGameLog(), "ack!  add after remove for same object id %d?\n", id);
        } else if (p->kind == PacketItemType::ObjectAdd) {
            printf("ack!  not sending duplicate add id %d type %d\n", id, int(objectType));
            fflush(stdout);
            NQAssertFail("0", "wgafnet/clientif", 326);
        }
    }
    EventBuf* item = new EventBuf;
    WriteObjectAddItem(*item, objectId, objectType, state);
    Enqueue(item, id, PacketItemType::ObjectAdd);
}

void WGAFClientInst::SendObjectRemove(uint32_t node, uint32_t objectId)
{
    RecordSent(PacketItemType::ObjectRemove, node, objectId, 0, nullptr);
    if (loginState == LoginState::Disconnected)
        return;
    const int32_t id = int32_t(objectId);
    // Delete returns the older neighbour, so the walk goes on after a deletion. Example: with add
    // 5 and then update 5 queued, remove 5 deletes the update, then the add, and returns with
    // nothing queued.
    for (PendingItem* p = sendQueue.Newest(); p;) {
        if (p->objectId != id) {
            p = p->older;
        } else if (p->kind == PacketItemType::ObjectUpdate) {
            p = sendQueue.Delete(p);
        } else if (p->kind == PacketItemType::ObjectAdd) {
            sendQueue.Delete(p);  // the server never learns of the object
            return;
        } else if (p->kind == PacketItemType::ObjectRemove) {
            LogPrintf(GetGameLog(), "ack!  not sending duplicate remove for obj %d\n", id);
            return;
        } else {
            // Items of other kinds with this id are passed over, such as game events and server
            // requests queued with id 0.
            p = p->older;
        }
    }
    EventBuf* item = new EventBuf;
    WriteObjectRemoveItem(*item, objectId);
    Enqueue(item, id, PacketItemType::ObjectRemove);
}

void WGAFClientInst::SendObjectUpdate(uint32_t node, uint32_t objectId, EncodeBuffer* state)
{
    RecordSent(PacketItemType::ObjectUpdate, node, objectId, 0, state);
    if (loginState == LoginState::Disconnected)
        return;
    const int32_t id = int32_t(objectId);
    for (PendingItem* p = sendQueue.Newest(); p;) {
        // Older updates are dropped, so only the latest state goes out. The new item joins at the
        // newest end, behind any items queued after the dropped one.
        if (p->objectId == id && p->kind == PacketItemType::ObjectUpdate) {
            p = sendQueue.Delete(p);
            continue;
        }
        if (p->objectId == id && p->kind == PacketItemType::ObjectRemove)
            LogPrintf(GetGameLog(), "ack!  update after remove for id %d?\n", id);
        p = p->older;
    }
    EventBuf* item = new EventBuf;
    WriteObjectUpdateItem(*item, objectId, state);
    Enqueue(item, id, PacketItemType::ObjectUpdate);
}

void WGAFClientInst::SendGameEvent(int, EncodeBuffer* event, uint32_t target)
{
    if (loginState == LoginState::Disconnected)
        return;
    EventBuf* item = new EventBuf;
    WriteGameEventItem(*item, target, event);
    // Game events and server requests are queued with object id 0 and are never merged, because
    // merging also matches on object kinds.
    Enqueue(item, 0, PacketItemType::GameEvent);
}

void WGAFClientInst::SendServerRequest(uint32_t kind, EncodeBuffer* data)
{
    if (loginState == LoginState::Disconnected)
        return;
    EventBuf* item = new EventBuf;
    WriteServerRequestItem(*item, kind, data);
    Enqueue(item, 0, PacketItemType::ServerMessage);
}

int WGAFClientInst::OnCanSend(const TransceiverRef&, int room)
{
    // The budget is the smaller of the offered room and the packet buffer, minus 8 bytes. Example:
    // room 1500 gives 1492 bytes, room 5000 gives 2047 - 8 = 2039, and a room of 8 or less sends
    // nothing.
    const int budget = (room < kPacketBufferBytes ? room : kPacketBufferBytes) - 8;
    if (budget <= 0)
        return 0;
    uint8_t bytes[kPacketBufferBytes];
    EncodeBuffer packet;
    packet.SetData(bytes, sizeof bytes);
    packet.BeginWrite();
    const int taken = FillPacket(sendQueue, fragments, packet, budget);
    const uint32_t now = GetEngineTimeMs();
    if (taken > 0) {
        // A packet goes out whenever FillPacket took a queued item or stepped a fragment in
        // progress.
        TransportSend(kDatagramPacket, bytes, packet.GetLength());
        lastActivity = now;
        return 1;
    }
    // The 32-bit difference stays right across the wrap of the millisecond counter. An empty data
    // datagram is the keep-alive, sent when more than 2000 ms have passed since the last packet
    // either way.
    if (int32_t(now - uint32_t(lastActivity)) > kKeepAliveMs) {
        TransportSend(kDatagramPacket, nullptr, 0);
        lastActivity = now;
        return 1;
    }
    return 0;
}

void WGAFClientInst::OnTimer(uint64_t)
{
    // A send chance is requested only while the connection is neither new nor closed. The timer is
    // rescheduled on every call, so it fires every 250 ms for the client's whole life.
    const int state = TransportState();
    if (connection && state != UDPXcvr::STATE_NEW && state != UDPXcvr::STATE_CLOSED)
        TransportRequestSend();
    Schedule(kTimerMs);
}

int WGAFClientInst::GetStats(int index)
{
    UDPStats stats;
    // The stats are zeroed, so fields the transport leaves unset read as 0. Scaled values are
    // truncated: an rtt of 12.34 ms returns 123 for index 6.
    memset(&stats, 0, sizeof stats);
    TransportControl(UDPXcvr::OPTION_GET_STATS, reinterpret_cast<intptr_t>(&stats));
    switch (index) {
    case 1:
        LogPrintf(GetGameLog(), "ping: %0.2f +/- %0.2f ms\n", double(stats.rtt), double(stats.rttDeviation));
        LogPrintf(GetGameLog(), "bps out/in: %u/%u\n", unsigned(stats.sendRate / 60),
                  unsigned(stats.receiveRate / 60));
        return 0;
    case 2: return int(uint32_t(stats.sendRate));
    case 3: return int(uint32_t(stats.receiveRate));
    case 4: return int(uint32_t(stats.bytesSent));
    case 5: return int(uint32_t(stats.bytesReceived));
    case 6: return int(stats.rtt * 10);
    case 7: return int(stats.rttDeviation * 10);
    case 8: return int(stats.lossPercent * 1000);
    case 9: return stats.datagramLimit;
    case 10: return stats.largestReceived;
    case 11: return sendQueue.Length();
    case 12: return int(uint32_t(stats.lostPackets));
    default: return 0;
    }
}

int WGAFClientInst::SetOption(int option, intptr_t value)
{
    // The lookup-family option is remembered in the client as well as passed to the transport.
    if (option == UDPXcvr::OPTION_LOOKUP_ANY_FAMILY)
        lookupAnyFamily = value != 0;
    return TransportControl(option, value);
}
