// Inside of the stand-in game server: the server object behind the
// GameServer facade and one ServerClient per accepted connection.
// Included only by the files of tools/gameserver.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gameserver.h"
#include "quorvath2/wgafnet/login.h"
#include "nq/encode/encbuf.h"
#include "nq/net/eventloop.h"
#include "nq/net/udplisten.h"
#include "nq/net/udpxcvr.h"
#include "quorvath2/wgafnet/eventbuf.h"
#include "quorvath2/wgafnet/fragment.h"

// A whole packet payload as the caller wrote it, sent alone in a datagram.
struct RawPacket {
    std::vector<uint8_t> bytes;
};

class GameServerImpl;

// One client of the server: login state, send queue, fragments.
//
// Login states (one ServerRequest 20 moves each step):
//
//   AwaitVersion --version ok--> AwaitLogin --proofs ok--> LoggedIn
//        |                           |   \--deferral on--> Deferred --timer--> LoggedIn
//        +--version refused--+       +--bad proof or refusal--> AwaitVersion
//                            v
//                        AwaitVersion (the client disconnects)
//
// Gone: closed or timed out; the server reaps it after the loop's pass.
class ServerClient : public UDPReceiver, public Timer_Event {
public:
    enum State { AwaitVersion, AwaitLogin, Deferred, LoggedIn, Gone };

    ServerClient(GameServerImpl* server, int id, const sockaddr_in& peer);
    ~ServerClient() override;

    int OnReceive(const TransceiverRef& connection, int type, const void* data, int length) override;
    void OnTimeout(const TransceiverRef& connection) override;
    void OnConnected(const TransceiverRef& connection) override;
    int OnCanSend(const TransceiverRef& connection, int room) override;
    int ControlValue(int code, void* value) override;
    void OnTimer(uint64_t now) override;

    // Queues one server-to-client item (EndWrite done). With a fragment
    // switch on, a large item is cut into pieces here so that they can be
    // repeated or reordered; otherwise packets cut it as the room requires.
    void Queue(const EncodeBuffer& item);
    void QueueRaw(const EncodeBuffer& packet);
    // Cuts an item into pieces of pieceBits, as the fragment switches say.
    void QueueFragmented(const EncodeBuffer& item);
    void QueueOversizedFragments();
    // Sends the close datagram now and marks the client gone.
    void Close(const EncodeBuffer* data);
    void Kick();  // asks the connection for a write pass

    int GetId() const { return id; }
    int GetNode() const { return node; }
    State GetState() const { return state; }
    const char* GetLoginName() const { return loginName; }
    int GetQueueLength() const { return queue.Length() + int(rawPackets.size()); }
    UDPXcvr* GetConnection() const { return conn.get(); }
    void MarkGone() { state = Gone; }
    // Drops the connection: the listener forgets it, the reference goes.
    void Detach(UDPListen* listener);

private:
    void Bind(const TransceiverRef& connection);
    void ProcessPacket(EncodeBuffer& packet, int depth);
    void OnRequest(int kind, EncodeBuffer* data);
    void OnVersion(EncodeBuffer& data);
    void OnLogin(EncodeBuffer& data);
    bool CheckProofs(const char* password, const uint8_t proof1[8], const uint8_t proof2[32]);
    void SendChallenge();
    void SendLoginResult(bool success, const char* message, int a, int b, const char* extra);
    void SendLoginData(const EncodeBuffer& data);
    void CompleteLogin();
    void Record(int type, uint32_t a, uint32_t b, const EncodeBuffer* payload);
    void Echo(const EncodeBuffer& event);
    void PushPiece(const EncodeBuffer& piece);

    GameServerImpl* server;
    int id;
    int node;
    sockaddr_in peer;
    UDPXcvrRef conn;
    State state;
    char loginName[33];
    uint8_t challenge[32];
    char setting[kSettingSize];
    uint32_t lastActivity;
    uint32_t deferUntil;
    SendQueue queue;
    FragmentSender fragmentSender;
    std::deque<RawPacket> rawPackets;
    FragmentTable fragments;
};

class GameServerImpl : public ConnectionUDPReceiver, public Poll_Event {
public:
    GameServerImpl(EventLoop* loop, const GameServerOptions& options);
    ~GameServerImpl() override;

    UDPReceiver* OnNewConnection(const char* peer) override;
    void OnPoll() override;
    void Reap();

    // The server's game clock: ms since the server started.
    uint32_t GetClockMs() const { return GetEngineTimeMs() - startTime; }
    ServerClient* Get(int client) const;
    ServerClient* GetLoggedIn(int client) const;
    const ServerAccount* FindAccount(const char* name) const;

    EventLoop* loop;
    GameServerOptions options;
    std::unique_ptr<UDPListen> listener;
    std::vector<ServerAccount> accounts;
    std::map<int, ServerClient*> clients;
    std::vector<ServerItem> received;
    uint32_t startTime = GetEngineTimeMs();
    int nextId = 1;
    int logins = 0;
    int refused = 0;
};

class GameLog;
// The game log, or a plain standard-output log while none is installed.
GameLog* ServerLog();

// Log text safe to print: control bytes become '?', at most 64 characters.
std::string PrintableText(const char* text);
