// The stand-in game server: the responding side of the game-server link,
// enough of it to log a client in and to exchange every item kind with it.
// Tests link it directly; tools/gameserver/main.cpp wraps it as a program.
//
// It runs on the caller's event loop (one thread, no locks), accepts
// connections on a UDP listener, answers the protocol-version message with a
// challenge and a bcrypt setting, checks both login proofs against its
// accounts, and then logs, records and (optionally) echoes what the client
// sends. Switches make it misbehave on purpose: refuse or defer logins, stay
// silent, send duplicate, reordered or oversized fragments, malformed items.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EventLoop;
class EncodeBuffer;

struct GameServerOptions {
    std::string address = "127.0.0.1";  // local IPv4 address to bind
    int port = 0;                   // 0: the system chooses (GetPort tells)
    int versionByte = -1;           // protocol version accepted; -1 accepts any
    int bcryptCost = 4;             // cost of the bcrypt setting, 4..31
    bool legacyChallenge = false;   // 8 challenge bytes and no bcrypt setting
    bool refuseLogins = false;      // every login is refused
    int deferMs = 0;                // > 0: a login is deferred this long first
    int deferPosition = 3;          // the queue position a deferral reports
    bool silent = false;            // answers no datagram at all
    bool echoGameEvents = true;     // game events go back to every logged-in client
    bool greetUser = true;          // a new user gets a UserAdd of itself
    bool sendClock = true;          // every datagram carries the server clock
    bool duplicateFragments = false;  // every data piece goes out twice
    bool reorderFragments = false;    // pieces go out last first, closing piece first
    int fragmentThresholdBits = 3000; // items above this are cut into pieces
    int pieceBits = 1500;             // payload bits per data piece
    bool logItems = true;           // a log line per received item
};

// One item a client sent, as the server read it.
struct ServerItem {
    enum Kind {
        GameEvent = 0,
        ObjectAdd = 1,
        ObjectRemove = 2,
        ObjectUpdate = 3,
        ServerRequest = 8,
        Close = 15,  // the client's close datagram; a = reason
    };
    int client;
    int type;
    uint32_t a;  // target, object id, request kind or close reason
    uint32_t b;  // object type (ObjectAdd)
    std::vector<uint8_t> data;  // payload bytes
    int bits;                   // payload bit length
};

struct ServerAccount {
    std::string name;
    std::string password;
};

// "name:password" (the first colon splits; both parts non-empty, name at
// most 32 characters, password at most 64). False on anything else.
bool ParseServerAccount(const char* text, ServerAccount* out);
// One account per line; blank lines and lines starting with '#' are
// skipped. False (with a log line naming the line number) on an unreadable
// file or a malformed line.
bool LoadServerAccounts(const char* path, std::vector<ServerAccount>* out);

class GameServerImpl;

class GameServer {
public:
    GameServer(EventLoop* loop, const GameServerOptions& options);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    bool IsOpen() const;
    int GetPort() const;
    GameServerOptions& Options();

    void AddAccount(const std::string& name, const std::string& password);
    // Stops answering: every connection is dropped and new peers are
    // ignored, so clients see only silence.
    void SetSilent(bool silent);

    // Clients are numbered from 1 in order of connection.
    std::vector<int> GetClients() const;
    // The logged-in client with this login name, or -1.
    int FindClient(const char* loginName) const;
    bool IsLoggedIn(int client) const;
    // The node id the server gave the client (its user number too).
    int GetNode(int client) const;
    int GetLoginCount() const;
    int GetRefusedCount() const;

    // Items received from clients, oldest first.
    const std::vector<ServerItem>& Received() const;
    void ClearReceived();

    // Server-to-client items, queued for the client's next packets. Items
    // larger than the fragment threshold go out as fragments. False when the
    // client is unknown or not logged in.
    bool SendGameEvent(int client, uint32_t sourceNode, const EncodeBuffer& event);
    bool SendObjectAdd(int client, uint32_t node, uint32_t objectId, uint32_t objectType, const EncodeBuffer& state);
    bool SendObjectRemove(int client, uint32_t node, uint32_t objectId);
    bool SendObjectUpdate(int client, uint32_t node, uint32_t objectId, const EncodeBuffer& state);
    bool SendUserAdd(int client, uint32_t user, uint32_t number, const EncodeBuffer& data);
    bool SendUserRemove(int client, uint32_t user);
    bool SendUserUpdate(int client, uint32_t user, const EncodeBuffer& data);
    // data may be null (an empty packet).
    bool SendServerMessage(int client, int type, const EncodeBuffer* data);
    // A whole packet payload as the caller wrote it, sent alone in one
    // datagram without an EndOfPacket item.
    bool SendRawPacket(int client, const EncodeBuffer& packet);

    // Misbehaviour on demand. Malformed items: an unknown item type, every
    // item kind with a truncated payload, and a login-data item larger than
    // any login buffer (in fragments). Oversized fragments: one message whose
    // pieces add up to more bits than any item may hold.
    bool SendMalformedItems(int client);
    bool SendOversizedFragments(int client);
    // Sends the close datagram (with data when not null) and drops the client.
    bool CloseClient(int client, const EncodeBuffer* data);

    // Queued items of a client (its send queue), for tests.
    int GetQueueLength(int client) const;

private:
    std::unique_ptr<GameServerImpl> impl;
};
