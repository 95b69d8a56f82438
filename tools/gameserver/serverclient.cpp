// One client of the stand-in game server: reading its packets, the login
// exchange, the send queue with fragments, the keep-alive.
//
// A data datagram (transport type 5) carries one packet: items until an
// EndOfPacket item or the end of the bits. Every item starts with its type
// coded in context EVENT; "pkt" is a 16-bit bit count in the named context
// followed by that many raw bits.
//
//   client -> server                       server -> client
//   0 GameEvent   target u32 SCOPE,        0 GameEvent   node u16 UID, pkt GESIZE
//                 pkt GESIZE               1 ObjectAdd   node UID, id u16 OID,
//   1 ObjectAdd   id u16 OID, type u16                   type u16 OTYPE, pkt STATESIZE
//                 OTYPE, pkt STATESIZE     2 ObjectRemove node UID, id OID
//   2 ObjectRemove id OID                  3 ObjectUpdate node UID, id OID, pkt STATESIZE
//   3 ObjectUpdate id OID, pkt STATESIZE   5 UserAdd     user u16 UID, number u32 NONE,
//   8 ServerRequest kind u8 SRTYPE,                      pkt STATESIZE
//                 pkt SRSIZE               6 UserRemove  user UID
//   4 EndOfPacket                          7 UserUpdate  user UID, pkt STATESIZE
//   10 Fragment (below)                    8 ServerMessage type u8 SNTYPE, pkt SNSIZE
//                                          9 LoginData   pkt SNSIZE
//                                          10 Fragment, 4 EndOfPacket
//
// Fragment pieces cut one item (type byte included) into bit ranges:
//   data piece:    message u8 NONE, piece u16 NONE (1, 2, ...), n u16 GESIZE, n bits
//   closing piece: message u8 NONE, 0 u16 NONE, count of data pieces u16 NONE
// The rebuilt item is read as a packet of its own.
//
// Login, both messages as ServerRequest 20:
//   version:  133, version, 12, oem (u8 NONE each), login name, "-s" text (ASCII)
//   reply:    LoginData { accepted bit; when 1: 8 challenge bytes NONE,
//                         24 more bytes NONE and the bcrypt setting ASCII }
//   login:    login name ASCII, proof1 8 bytes NONE, proof2 32 bytes NONE
//   reply:    LoginData { success bit, message ASCII [, a i32 NONE, b i32 NONE
//                         [, extra text ASCII]] }   a > 0: deferred, wait
#include <crypt.h>
#include <string.h>
#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "gameserver_int.h"
#include "nq/kernel/gamelog.h"
#include "quorvath2/wgafnet/items.h"

namespace {

constexpr int kMaxPacketBytes = 2047;
constexpr int kKeepAliveMs = 2000;
constexpr int kTimerMs = 250;
constexpr int kMaxRebuildDepth = 4;

void RandomBytes(uint8_t* out, size_t n)
{
    while (n > 0) {
        const ssize_t got = getrandom(out, n, 0);
        if (got <= 0)
            continue;
        out += got;
        n -= size_t(got);
    }
}

// Equal in time independent of where the bytes differ.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n)
{
    uint8_t diff = 0;
    for (size_t i = 0; i < n; ++i)
        diff |= uint8_t(a[i] ^ b[i]);
    return diff == 0;
}

GameLog* Log() { return ServerLog(); }

const char* ItemName(int type)
{
    switch (type) {
    case ServerItem::GameEvent: return "GameEvent (target)";
    case ServerItem::ObjectAdd: return "ObjectAdd (id, type)";
    case ServerItem::ObjectRemove: return "ObjectRemove (id)";
    case ServerItem::ObjectUpdate: return "ObjectUpdate (id)";
    case ServerItem::ServerRequest: return "ServerRequest (kind)";
    case ServerItem::Close: return "Close (reason)";
    default: return "item";
    }
}

}  // namespace

ServerClient::ServerClient(GameServerImpl* server_, int id_, const sockaddr_in& peer_)
    : Timer_Event(server_->loop), server(server_), id(id_), node(100 + id_), peer(peer_), state(AwaitVersion),
      lastActivity(GetEngineTimeMs()), deferUntil(0)
{
    loginName[0] = 0;
    setting[0] = 0;
    memset(challenge, 0, sizeof challenge);
    Schedule(kTimerMs);
}

ServerClient::~ServerClient()
{
    Cancel();
    WipeSecret(challenge, sizeof challenge);
}

void ServerClient::Detach(UDPListen* listener)
{
    Cancel();
    if (!conn)
        return;
    if (listener && conn->GetListener() == listener && conn->GetReceiver() == this)
        listener->Forget(conn.get());
    else
        conn->Detach();
    conn.Reset();
}

// The connection is known from its first callback; before that the timer
// looks it up in the listener's table.
void ServerClient::Bind(const TransceiverRef& connection)
{
    if (conn || !connection)
        return;
    conn = UDPXcvrRef(static_cast<UDPXcvr*>(connection.get()));
    if (server->options.sendClock)
        conn->Control(UDPXcvr::OPTION_SEND_VALUE, 1);
}

void ServerClient::Kick()
{
    if (conn && state != Gone)
        conn->RequestSend();
}

void ServerClient::OnTimer(uint64_t)
{
    if (state == Gone)
        return;
    if (!conn && server->listener) {
        UDPXcvr* found = server->listener->Find(peer);
        if (found && found->GetReceiver() == this)
            Bind(TransceiverRef(found));
    }
    if (state == Deferred && int32_t(GetEngineTimeMs() - deferUntil) >= 0)
        CompleteLogin();
    if (conn && conn->GetState() != UDPXcvr::STATE_NEW && conn->GetState() != UDPXcvr::STATE_CLOSED)
        conn->RequestSend();
    Schedule(kTimerMs);
}

void ServerClient::OnConnected(const TransceiverRef& connection)
{
    Bind(connection);
    LogPrintfLevel(Log(), 1, "gameserver: client %d connected\n", id);
}

void ServerClient::OnTimeout(const TransceiverRef& connection)
{
    Bind(connection);
    if (state != Gone)
        LogPrintf(Log(), "gameserver: client %d timed out\n", id);
    state = Gone;
}

int ServerClient::ControlValue(int code, void* value)
{
    if (code == 1) {
        *static_cast<uint64_t*>(value) = server->GetClockMs();
        return 1;
    }
    return 0;
}

// ---- Receiving ----------------------------------------------------------

int ServerClient::OnReceive(const TransceiverRef& connection, int type, const void* data, int length)
{
    Bind(connection);
    if (state == Gone || length < 0 || length > kMaxPacketBytes)
        return 1;
    uint8_t bytes[kMaxPacketBytes + 1];
    if (length > 0)
        memcpy(bytes, data, size_t(length));
    EncodeBuffer packet;
    packet.SetData(bytes, length);
    lastActivity = GetEngineTimeMs();
    if (type == kDatagramPacket) {
        ProcessPacket(packet, 0);
    } else if (type == kDatagramClose) {
        packet.BeginRead();
        const uint32_t reason = packet.GetUInt32(EncodeContext::NONE);
        LogPrintf(Log(), "gameserver: client %d closed the connection (reason %u)\n", id, reason);
        Record(ServerItem::Close, reason, 0, nullptr);
        conn->Close();
        state = Gone;
    } else {
        LogPrintf(Log(), "gameserver: client %d sent datagram type %d; ignored\n", id, type);
    }
    return 1;
}

void ServerClient::Record(int type, uint32_t a, uint32_t b, const EncodeBuffer* payload)
{
    ServerItem item{id, type, a, b, {}, 0};
    if (payload) {
        item.bits = payload->GetBitLength();
        item.data.assign(payload->GetData(), payload->GetData() + payload->GetLength());
        if (item.bits % 8 != 0 && !item.data.empty())  // bits read past the payload
            item.data.back() &= uint8_t(0xff00 >> (item.bits % 8));
    }
    if (server->options.logItems)
        LogPrintf(Log(), "gameserver: client %d: %s %u, %u; %d payload bits\n", id, ItemName(type), a, b, item.bits);
    server->received.push_back(std::move(item));
}

// A game event goes back to every logged-in client, from this client's node.
void ServerClient::Echo(const EncodeBuffer& event)
{
    EventBuf item;
    WriteServerGameEventItem(item, uint32_t(node), &event);
    item.EndWrite();
    for (const auto& entry : server->clients)
        if (entry.second->GetState() == LoggedIn)
            entry.second->Queue(item);
}

// Reads the items of one packet; a rebuilt fragmented item is read the same
// way. A malformed item ends the packet with a log line.
void ServerClient::ProcessPacket(EncodeBuffer& packet, int depth)
{
    packet.BeginRead();
    while (state != Gone) {
        ClientItem item;
        const int result = ReadClientItem(packet, &item);
        if (result == kItemEnd)
            return;
        if (result == kItemMalformed) {
            LogPrintf(Log(), "gameserver: client %d: malformed item (type %d); rest of packet skipped\n", id,
                      item.type);
            return;
        }
        if (item.type == PacketItemType::Fragment) {
            PacketHandle whole = fragments.Add(packet);
            if (!whole)
                continue;
            if (depth >= kMaxRebuildDepth) {
                LogPrintf(Log(), "gameserver: client %d: fragments nested too deep; dropped\n", id);
                continue;
            }
            LogPrintfLevel(Log(), 1, "gameserver: client %d: fragmented item rebuilt, %d bits\n", id,
                           whole->GetBitLength());
            ProcessPacket(*whole, depth + 1);
            continue;
        }
        EncodeBuffer* payload = item.payload ? item.payload.Get() : nullptr;
        if (payload)
            payload->BeginRead();
        if (item.type == PacketItemType::ServerMessage) {
            OnRequest(int(item.a), payload);
            continue;
        }
        Record(item.type, item.a, item.b, payload);
        if (item.type == PacketItemType::GameEvent && payload && server->options.echoGameEvents &&
            state == LoggedIn)
            Echo(*payload);
    }
}

void ServerClient::OnRequest(int kind, EncodeBuffer* data)
{
    if (kind == kRequestLogin && data && state == AwaitVersion) {
        OnVersion(*data);
        return;
    }
    if (kind == kRequestLogin && data && state == AwaitLogin) {
        OnLogin(*data);
        return;
    }
    Record(ServerItem::ServerRequest, uint32_t(kind), 0, data);
}

// ---- Login --------------------------------------------------------------

void ServerClient::OnVersion(EncodeBuffer& data)
{
    VersionMessage version;
    ReadVersionMessage(data, &version);
    snprintf(loginName, sizeof loginName, "%s", version.loginName);
    LogPrintf(Log(), "gameserver: client %d version %d oem %d name '%s' text '%s'\n", id, version.versionByte,
              version.oem, PrintableText(version.loginName).c_str(), PrintableText(version.switchText).c_str());
    const int wanted = server->options.versionByte;
    if (version.magic1 != kVersionMagic1 || version.magic2 != kVersionMagic2 ||
        (wanted >= 0 && version.versionByte != wanted)) {
        LogPrintf(Log(), "gameserver: client %d: protocol version %d refused\n", id, version.versionByte);
        EventBuf refusal;
        WriteChallenge(refusal, false, nullptr, nullptr);
        refusal.EndWrite();
        SendLoginData(refusal);
        server->refused++;
        return;
    }
    SendChallenge();
}

void ServerClient::SendChallenge()
{
    RandomBytes(challenge, sizeof challenge);
    setting[0] = 0;
    if (!server->options.legacyChallenge) {
        uint8_t salt[16];
        RandomBytes(salt, sizeof salt);
        char out[CRYPT_GENSALT_OUTPUT_SIZE];
        const int cost = std::clamp(server->options.bcryptCost, 4, 31);
        const size_t length =
            crypt_gensalt_rn("$2y$", cost, reinterpret_cast<const char*>(salt), sizeof salt, out, sizeof out)
                ? strlen(out)
                : sizeof setting;
        if (length >= sizeof setting) {
            LogPrintf(Log(), "gameserver: client %d: cannot make a bcrypt setting\n", id);
            state = Gone;
            return;
        }
        memcpy(setting, out, length + 1);
    } else {
        memset(challenge + kShortChallengeBytes, 0, sizeof challenge - kShortChallengeBytes);
    }
    EventBuf reply;
    WriteChallenge(reply, true, challenge, server->options.legacyChallenge ? nullptr : setting);
    reply.EndWrite();
    SendLoginData(reply);
    state = AwaitLogin;
    LogPrintfLevel(Log(), 1, "gameserver: client %d: challenge sent%s\n", id,
                   server->options.legacyChallenge ? " (no bcrypt setting)" : "");
}

bool ServerClient::CheckProofs(const char* password, const uint8_t proof1[8], const uint8_t proof2[32])
{
    uint8_t want2[32] = {0};
    uint8_t want1[8] = {0};
    bool ok = ComputeLoginProof(password, challenge, setting, want2, want1);
    ok = SameBytes(want1, proof1, sizeof want1) && ok;
    ok = SameBytes(want2, proof2, sizeof want2) && ok;
    WipeSecret(want1, sizeof want1);
    WipeSecret(want2, sizeof want2);
    return ok;
}

void ServerClient::OnLogin(EncodeBuffer& data)
{
    LoginMessage login;
    ReadLoginMessage(data, &login);
    const ServerAccount* account = server->FindAccount(login.loginName);
    const bool proven = account && CheckProofs(account->password.c_str(), login.proof1, login.proof2);
    WipeSecret(&login, sizeof login);
    WipeSecret(challenge, sizeof challenge);
    snprintf(loginName, sizeof loginName, "%s", account ? account->name.c_str() : "");
    if (!proven || server->options.refuseLogins) {
        LogPrintf(Log(), "gameserver: client %d: login refused (%s)\n", id,
                  proven ? "logins closed" : "unknown name or wrong proof");
        SendLoginResult(false,
                        proven ? "The server does not accept logins at the moment."
                               : "Invalid login name or password.",
                        0, 0, nullptr);
        server->refused++;
        state = AwaitVersion;
        return;
    }
    if (server->options.deferMs > 0) {
        const int seconds = (server->options.deferMs + 999) / 1000;
        SendLoginResult(false, "The server is full; you are in the login queue.", server->options.deferPosition,
                        seconds, "queue");
        deferUntil = GetEngineTimeMs() + uint32_t(server->options.deferMs);
        state = Deferred;
        LogPrintf(Log(), "gameserver: client %d: login of '%s' deferred for %d ms\n", id,
                  PrintableText(loginName).c_str(), server->options.deferMs);
        return;
    }
    CompleteLogin();
}

void ServerClient::CompleteLogin()
{
    char message[kLoginTextSize];
    snprintf(message, sizeof message, "Welcome to the stand-in server, %s.", loginName);
    SendLoginResult(true, message, 0, 0, nullptr);
    state = LoggedIn;
    server->logins++;
    LogPrintf(Log(), "gameserver: client %d logged in as '%s', node %d\n", id, PrintableText(loginName).c_str(),
              node);
    if (server->options.greetUser) {
        EventBuf data;
        data.PutString(loginName, EncodeContext::ASCII);
        data.EndWrite();
        EventBuf item;
        WriteUserAddItem(item, uint32_t(node), uint32_t(id), &data);
        item.EndWrite();
        Queue(item);
    }
}

void ServerClient::SendLoginResult(bool success, const char* message, int a, int b, const char* extra)
{
    EventBuf result;
    WriteLoginResult(result, success, message, a != 0 || extra, a, b, extra);
    result.EndWrite();
    SendLoginData(result);
}

void ServerClient::SendLoginData(const EncodeBuffer& data)
{
    EventBuf item;
    WriteLoginDataItem(item, &data);
    item.EndWrite();
    Queue(item);
}

// ---- Sending ------------------------------------------------------------

void ServerClient::Queue(const EncodeBuffer& item)
{
    if (state == Gone)
        return;
    const GameServerOptions& o = server->options;
    if ((o.duplicateFragments || o.reorderFragments) && item.GetBitLength() > o.fragmentThresholdBits) {
        QueueFragmented(item);
        return;
    }
    EventBuf* copy = new EventBuf();
    copy->Copy(item);
    queue.Push(copy, 0, 0);
    Kick();
}

void ServerClient::QueueRaw(const EncodeBuffer& packet)
{
    rawPackets.push_back(RawPacket{std::vector<uint8_t>(packet.GetData(), packet.GetData() + packet.GetLength())});
    Kick();
}

void ServerClient::PushPiece(const EncodeBuffer& piece)
{
    EventBuf* copy = new EventBuf();
    copy->Copy(piece);
    queue.Push(copy, 0, PacketItemType::Fragment);
}

// Cuts an item into data pieces of pieceBits and a closing piece, each a
// queued item of its own, so that the switches can repeat or reorder them.
void ServerClient::QueueFragmented(const EncodeBuffer& item)
{
    const int pieceBits = std::clamp(server->options.pieceBits, 8, 8000);
    const int total = item.GetBitLength();
    const int message = fragmentSender.fragmentMessage++;
    std::vector<EventBuf*> pieces;
    int number = 0;
    for (int start = 0; start < total; start += pieceBits) {
        const int n = std::min(pieceBits, total - start);
        const int copies = server->options.duplicateFragments ? 2 : 1;
        ++number;
        for (int c = 0; c < copies; ++c) {
            EventBuf* piece = new EventBuf();
            piece->PutUInt8(PacketItemType::Fragment, EncodeContext::EVENT);
            piece->PutUInt8(uint32_t(message), EncodeContext::NONE);
            piece->PutUInt16(uint32_t(number), EncodeContext::NONE);
            piece->PutUInt16(uint32_t(n), EncodeContext::GESIZE);
            piece->Concatenate(item, start, n);
            piece->EndWrite();
            pieces.push_back(piece);
        }
    }
    EventBuf* closing = new EventBuf();
    closing->PutUInt8(PacketItemType::Fragment, EncodeContext::EVENT);
    closing->PutUInt8(uint32_t(message), EncodeContext::NONE);
    closing->PutUInt16(0, EncodeContext::NONE);
    closing->PutUInt16(uint32_t(number), EncodeContext::NONE);
    closing->EndWrite();
    pieces.push_back(closing);
    if (server->options.reorderFragments)
        std::reverse(pieces.begin(), pieces.end());
    for (EventBuf* p : pieces)
        queue.Push(p, 0, PacketItemType::Fragment);
    Kick();
    LogPrintfLevel(Log(), 1, "gameserver: client %d: %d-bit item sent as message %d in %d pieces\n", id, total,
                   message, number);
}

// A raw packet goes alone; otherwise one packet of queued items, cut into
// fragments where the room requires; with nothing to send and 2 s without
// traffic, an empty keep-alive packet.
int ServerClient::OnCanSend(const TransceiverRef& connection, int room)
{
    Bind(connection);
    if (state == Gone)
        return 0;
    const int budget = std::min(room, kMaxPacketBytes) - 8;
    if (budget <= 0)
        return 0;
    const uint32_t now = GetEngineTimeMs();
    if (!rawPackets.empty() && !fragmentSender.InProgress()) {
        const RawPacket& raw = rawPackets.front();
        if (int(raw.bytes.size()) > room)
            return 0;
        if (conn->Send(kDatagramPacket, raw.bytes.data(), int(raw.bytes.size())) < 0)
            return 0;
        rawPackets.pop_front();
        lastActivity = now;
        return 1;
    }
    uint8_t bytes[kMaxPacketBytes + 8] = {0};
    EncodeBuffer packet;
    packet.SetData(bytes, kMaxPacketBytes);
    packet.BeginWrite();
    if (FillPacket(queue, fragmentSender, packet, budget) > 0) {
        conn->Send(kDatagramPacket, bytes, packet.GetLength());
        lastActivity = now;
        return 1;
    }
    if (int32_t(now - lastActivity) > kKeepAliveMs) {
        conn->Send(kDatagramPacket, nullptr, 0);
        lastActivity = now;
        return 1;
    }
    return 0;
}

void ServerClient::Close(const EncodeBuffer* data)
{
    if (conn && state != Gone) {
        conn->Send(kDatagramClose, data ? data->GetData() : nullptr, data ? data->GetLength() : 0);
        conn->Control(UDPXcvr::OPTION_SEND_ALL_NOW, 0);
        conn->Close();
        LogPrintf(Log(), "gameserver: client %d closed by the server\n", id);
    }
    state = Gone;
}
