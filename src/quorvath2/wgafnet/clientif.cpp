// The game-server client: construction, the transport it talks through, and
// the receiving side (datagram dispatch, item processing, the transport's
// control values, traffic recording).
//
// Traffic-recording records, appended to recordFile while it is set; every
// field a 32-bit little-endian integer, payloads as raw bytes:
//
//   direction (1 received, 2 sent) | game time ms | item type | fields:
//     0 GameEvent    (received only)  node | bits | payload bytes
//     1 ObjectAdd                     node | id | type | bits | state bytes
//     2 ObjectRemove                  node | id
//     3 ObjectUpdate                  node | id | bits | state bytes
#include "quorvath2/wgafnet/clientif.h"

#include <atomic>
#include <cstring>

#include "nq/encode/huffman_tables.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "quorvath2/wgafnet/items.h"
#include "quorvath2/wgafnet/wgafworker.h"

// Clients write the EncodeContext coding contexts through this short name, as C::UID, C::EVENT and
// so on.
typedef EncodeContext C;

namespace {

// The code tables are process-wide; the first client installs them.
std::atomic<bool> g_tablesInstalled{false};

// Fragments inside rebuilt fragments are never sent by a sound peer; the
// nesting is bounded so that crafted input cannot recurse deeply.
constexpr int kMaxReassemblyDepth = 4;

// Writes count 32-bit words as one block, in the host's byte order.
void WriteWords(FILE* file, const int32_t* words, int count)
{
    fwrite(words, sizeof(int32_t), size_t(count), file);
}

int32_t RecordTime()
{
    // The game time of a record is the current game clock's time, or 0 when no game clock is
    // current.
    GameClock* clock = GetCurrentGameClock();
    return clock ? clock->GetTime() : 0;
}

}  // namespace

NetworkIF* CreateWGAFClient(EventLoop* loop, EventIF* receiver, bool useWorker)
{
    return new WGAFClientInst(loop, receiver, useWorker);
}

WGAFClientInst::WGAFClientInst(EventLoop* loop, EventIF* eventReceiver, bool useWorker) : Timer_Event(loop)
{
    receiver = eventReceiver;
    connection = UDPXcvrRef::Adopt(new UDPXcvr(loop, this));
    // Without useWorker, or when the worker thread fails to start, worker and workerPoll stay
    // null.
    if (useWorker) {
        worker = new NQWGAFNetWorkerThread;
        if (worker->Start()) {
            workerPoll = new WGAFWorkerPoll(loop, this);
            workerPoll->Register();
        } else {
            LogPrintf(GetGameLog(), "network worker could not start; login work runs on the game thread\n");
            delete worker;
            worker = nullptr;
        }
    }
    if (!g_tablesInstalled.exchange(true))
        InstallHuffmanContextTables();
    Schedule(kTimerMs);
    // lastActivity starts at construction, so the first keep-alive waits kKeepAliveMs from here.
    lastActivity = GetEngineTimeMs();
}

WGAFClientInst::~WGAFClientInst()
{
    // The poll is unregistered and deleted before the worker, so the event loop stops polling
    // before the worker it reads from is deleted.
    if (workerPoll) {
        workerPoll->Unregister();
        delete workerPoll;
    }
    delete worker;  // stops and joins the thread, wipes its rings
    // The connection was built with this client as its receiver, and is detached before the
    // reference is dropped.
    connection->Detach();
    connection.Reset();
    if (g_tablesInstalled.exchange(false))
        EncodeBuffer::FreeHuffmanTables(EncodeContext::kTableCount);
    WipeSecret(password, sizeof password);
}

// ---- transport ---------------------------------------------------------------

int WGAFClientInst::TransportSend(int type, const void* data, int length)
{
    return connection->Send(type, data, length);
}

int WGAFClientInst::TransportControl(int option, intptr_t value)
{
    return connection->Control(option, value);
}

int WGAFClientInst::TransportOpen(const char* host, int port)
{
    const int result = connection->Connect(host, port);
    connection->Control(UDPXcvr::OPTION_ACCEPT_VALUE, 1);
    return result;
}

void WGAFClientInst::TransportClose()
{
    connection->Close();
}

int WGAFClientInst::TransportState()
{
    return connection->GetState();
}

void WGAFClientInst::TransportRequestSend()
{
    connection->RequestSend();
}

// ---- notifications ------------------------------------------------------------

void WGAFClientInst::Notify(int type, EncodeBuffer* data)
{
    if (receiver)
        receiver->ServerNotify(type, data);
}

void WGAFClientInst::NotifyText(int type, const char* text, bool withTrueBit)
{
    // Example: withTrueBit true gives a single 1 bit and then the ASCII text. EndWrite and then
    // BeginRead let the receiver read it from its first bit.
    EventBuf data;
    if (withTrueBit)
        data.PutBool(1);
    data.PutString(text, C::ASCII);
    data.EndWrite();
    data.BeginRead();
    Notify(type, &data);
}

// ---- recording -------------------------------------------------------------------

void WGAFClientInst::RecordSent(int type, uint32_t node, uint32_t objectId, uint32_t objectType,
                                const EncodeBuffer* state)
{
    if (!recordFile)
        return;
    // Example: a sent ObjectRemove writes five words (2, time, 2, node, id) and no state. A sent
    // ObjectAdd writes seven words, adding the type and the state's bit length, and then the
    // state's bytes. At most seven of the eight words are used.
    int32_t words[8];
    int n = 0;
    words[n++] = 2;
    words[n++] = RecordTime();
    words[n++] = type;
    words[n++] = int32_t(node);
    words[n++] = int32_t(objectId);
    if (type == PacketItemType::ObjectAdd)
        words[n++] = int32_t(objectType);
    if (type != PacketItemType::ObjectRemove)
        words[n++] = state ? state->GetBitLength() : 0;
    WriteWords(recordFile, words, n);
    if (type != PacketItemType::ObjectRemove && state && state->GetLength() > 0)
        fwrite(state->GetData(), 1, size_t(state->GetLength()), recordFile);
}

void WGAFClientInst::RecordReceived(int type, uint32_t node, uint32_t objectId, uint32_t objectType,
                                    const EncodeBuffer* data)
{
    if (!recordFile)
        return;
    int32_t words[8];
    int n = 0;
    // Received records leave out the id for a GameEvent, and an ObjectRemove, which is passed no
    // data, ends after its id. Example: a game event writes 1, time, 0, node, the payload's bit
    // length, and then its bytes.
    words[n++] = 1;
    words[n++] = RecordTime();
    words[n++] = type;
    words[n++] = int32_t(node);
    if (type != PacketItemType::GameEvent)
        words[n++] = int32_t(objectId);
    if (type == PacketItemType::ObjectAdd)
        words[n++] = int32_t(objectType);
    if (data)
        words[n++] = data->GetBitLength();
    WriteWords(recordFile, words, n);
    if (data && data->GetLength() > 0)
        fwrite(data->GetData(), 1, size_t(data->GetLength()), recordFile);
}

// ---- receiving ---------------------------------------------------------------------

int WGAFClientInst::OnReceive(const TransceiverRef&, int type, const void* data, int length)
{
    // A negative length, or a length given without data, is ignored; OnReceive returns 1 on every
    // path.
    if (length < 0 || (length > 0 && !data))
        return 1;
    // loginBuffer points at this stack memory for this call only and is reset to null before
    // returning, so LoginStep must take any delivered login data inside the call.
    uint8_t loginMemory[kLoginBufferBytes];
    loginBuffer.SetData(loginMemory, kLoginBufferBytes);
    EncodeBuffer buffer;
    buffer.SetData(const_cast<void*>(data), length);
    if (type == kDatagramPacket) {
        // Only data datagrams count as activity here; OnCanSend sends a keep-alive after
        // kKeepAliveMs without traffic either way.
        lastActivity = GetEngineTimeMs();
        ProcessPacket(&buffer);
    } else if (type == kDatagramClose) {
        // If the close datagram has a payload, it goes to the receiver as the connection-lost
        // notification; otherwise the fixed text, led by a true bit, does. In both cases the login
        // state is Disconnected before the transport closes.
        loginState = LoginState::Disconnected;
        LogPrintfLevel(GetGameLog(), 0, "Connection closed by server\n");
        if (length > 0) {
            buffer.BeginRead();
            Notify(kNotifyConnectionLost, &buffer);
        } else {
            NotifyText(kNotifyConnectionLost, "Connection closed by server\n", true);
        }
        TransportClose();
    }
    loginBuffer.SetData(nullptr, 0);
    return 1;
}

int WGAFClientInst::ProcessPacket(EncodeBuffer* buffer)
{
    // Rewinds to the first bit, then reads type bytes until the end of the buffer, an EndOfPacket
    // item, or an item that sets stop because the reader can no longer be trusted.
    buffer->BeginRead();
    // Each call has its own flag, so a stop inside a packet rebuilt from fragments ends only that
    // rebuilt packet, not the packet that carried it.
    bool stop = false;
    while (!stop && !buffer->IsEOF()) {
        const int type = buffer->GetInt8(C::EVENT);
        if (type == PacketItemType::EndOfPacket)
            break;
        ProcessItem(type, *buffer, &stop);
    }
    return 0;
}

namespace {

// Reads a payload field; null (with the item's "weird:" line) when the
// payload cannot be read, which leaves the reader at the end of the packet.
PacketHandle ReadPayload(EncodeBuffer& in, int ctx, const char* itemName)
{
    PacketHandle payload = in.GetPacketHandle(ctx);
    if (!payload) {
        LogPrintf(GetGameLog(), "weird: truncated %s\n", itemName);
        return payload;
    }
    payload->BeginRead();
    return payload;
}

// Items without a payload field: their first field must begin inside the packet.
bool FieldsPresent(EncodeBuffer& in, const char* itemName)
{
    if (!in.IsEOF())
        return true;
    LogPrintf(GetGameLog(), "weird: truncated %s\n", itemName);
    return false;
}

}  // namespace

// One item after its type byte. A dispatcher over the item types; each
// case reads the fields in the order of the layout table in items.cpp.
void WGAFClientInst::ProcessItem(int type, EncodeBuffer& in, bool* stop)
{
    // For items with a payload, ReadPayload detects truncation. When it fails, the fields already
    // read are dropped with the item, and nothing is recorded or delivered.
    switch (type) {
    case PacketItemType::GameEvent: {
        const uint32_t node = in.GetUInt16(C::UID);
        PacketHandle event = ReadPayload(in, C::GESIZE, "game event");
        if (!event)
            return;
        RecordReceived(type, node, 0, 0, event.Get());
        // Rewinds the payload so that the receiver starts at its first bit.
        event->BeginRead();
        if (receiver)
            receiver->GameEvent(event.Get(), node, 0);
        return;
    }
    case PacketItemType::ObjectAdd: {
        const uint32_t node = in.GetUInt16(C::UID);
        const uint32_t id = in.GetUInt16(C::OID);
        const uint32_t objectType = in.GetUInt16(C::OTYPE);
        PacketHandle state = ReadPayload(in, C::STATESIZE, "ObjectAdd");
        if (!state)
            return;
        RecordReceived(type, node, id, objectType, state.Get());
        if (receiver)
            receiver->ObjectAdd(node, id, objectType, state.Get());
        return;
    }
    case PacketItemType::ObjectRemove: {
        if (!FieldsPresent(in, "ObjectRemove"))
            return;
        const uint32_t node = in.GetUInt16(C::UID);
        const uint32_t id = in.GetUInt16(C::OID);
        RecordReceived(type, node, id, 0, nullptr);
        if (receiver)
            receiver->ObjectRemove(node, id);
        return;
    }
    case PacketItemType::ObjectUpdate: {
        const uint32_t node = in.GetUInt16(C::UID);
        const uint32_t id = in.GetUInt16(C::OID);
        PacketHandle state = ReadPayload(in, C::STATESIZE, "ObjectUpdate");
        if (!state)
            return;
        RecordReceived(type, node, id, 0, state.Get());
        if (receiver)
            receiver->ObjectUpdate(node, id, state.Get());
        return;
    }
    case PacketItemType::UserAdd: {
        const uint32_t user = in.GetUInt16(C::UID);
        const uint32_t number = in.GetUInt32(C::NONE);
        // User items are delivered but not recorded; the recording format covers item types 0 to 3
        // only.
        PacketHandle data = ReadPayload(in, C::STATESIZE, "UserAdd");
        if (data && receiver)
            receiver->UserAdd(user, number, data.Get());
        return;
    }
    case PacketItemType::UserRemove: {
        if (!FieldsPresent(in, "UserRemove"))
            return;
        const uint32_t user = in.GetUInt16(C::UID);
        if (receiver)
            receiver->UserRemove(user);
        return;
    }
    case PacketItemType::UserUpdate: {
        const uint32_t user = in.GetUInt16(C::UID);
        PacketHandle data = ReadPayload(in, C::STATESIZE, "UserUpdate");
        if (data && receiver)
            receiver->UserUpdate(user, data.Get());
        return;
    }
    case PacketItemType::ServerMessage: {
        // The notification type comes as a byte ahead of the payload and is passed to the receiver
        // unchanged.
        const int notifyType = in.GetUInt8(C::SNTYPE);
        PacketHandle data = ReadPayload(in, C::SNSIZE, "server message");
        if (data)
            Notify(notifyType, data.Get());
        return;
    }
    case PacketItemType::LoginData:
        DeliverLoginData(in, stop);
        return;
    case PacketItemType::Fragment:
        // A rebuilt packet can itself hold fragment items, which recurse through
        // ReassembleFragment and ProcessPacket. At the depth limit this fragment's own fields stay
        // unread, so the rest of the packet is dropped rather than misread as items.
        if (reassemblyDepth >= kMaxReassemblyDepth) {
            LogPrintf(GetGameLog(), "do_fragment error: fragments nested too deeply; rest of packet dropped\n");
            *stop = true;
            return;
        }
        ReassembleFragment(&in);
        return;
    default:
        LogPrintf(GetGameLog(), "weird: unknown type(%d) inside packet\n", type);
        return;
    }
}

void WGAFClientInst::DeliverLoginData(EncodeBuffer& in, bool* stop)
{
    if (!in.GetPacketInto(loginBuffer, C::SNSIZE)) {
        // Too large for the login buffer, or cut short: the reader stands
        // inside the item, so the rest of the packet cannot be trusted.
        LogPrintf(GetGameLog(), "weird: login data too large or truncated; rest of packet dropped\n");
        *stop = true;
        return;
    }
    // Rewinds the copied item so that the login state machine reads it from its start.
    loginBuffer.BeginRead();
    LoginStep(LoginEvent::LoginData);
}

void WGAFClientInst::ReassembleFragment(EncodeBuffer* packet)
{
    // Add returns a handle only when this piece completes its message; until then the piece is
    // held in the table.
    PacketHandle rebuilt = fragmentTable.Add(*packet);
    if (!rebuilt)
        return;
    // The counter brackets the nested call, so ProcessItem sees how deep the current rebuilt
    // packet lies.
    ++reassemblyDepth;
    ProcessPacket(rebuilt.Get());
    --reassemblyDepth;
}

int WGAFClientInst::ControlValue(int code, void* value)
{
    // Code 2: value points at a 64-bit server time. Its low 32 bits go to SyncTime together with
    // the round-trip time. The stats are zeroed first, so rtt reads 0 if the transport fills
    // nothing. Only this code returns 1.
    if (code == 2 && value) {
        UDPStats stats;
        memset(&stats, 0, sizeof stats);
        TransportControl(UDPXcvr::OPTION_GET_STATS, reinterpret_cast<intptr_t>(&stats));
        if (receiver)
            receiver->SyncTime(uint32_t(*static_cast<uint64_t*>(value)), int(stats.rtt));
        return 1;
    }
    // Code 3 hands the value to the receiver as a text report and returns 0, like every other
    // code.
    if (code == 3 && receiver && value)
        receiver->ServerReport(static_cast<const char*>(value));
    return 0;
}

int WGAFClientInst::OnBadPacket(const TransceiverRef&, int length, int error)
{
    LogPrintfLevel(GetGameLog(), 1, "bad packet: len %d, err %d\n", length, error);
    return 0;
}

int WGAFClientInst::OnAllAcknowledged(const TransceiverRef&)
{
    return 1;
}

int WGAFClientInst::LocalWrite(const void* data, int length)
{
    // Returns 0 when there is no receiver.
    return receiver ? receiver->LocalWrite(data, length) : 0;
}

void WGAFClientInst::SendUnsupported()
{
    NQAssertFail("0", "wgafnet/clientif", 432);
}
