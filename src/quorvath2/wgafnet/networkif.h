// The game-server client as its users see it: the item types of the link,
// the interfaces through which the object engine, the client engine and the
// scripts send (NetworkIF, WGAFClientIF), the interface that receives
// everything the server sends (EventIF), the game-event sender of game
// objects (EventBaseClient), and the process-wide knobs of the link.
//
// Everything here is used on the game thread.
#pragma once

#include <cstdint>
#include <cstdio>

class EncodeBuffer;
class EventLoop;

// The first field of every item, one byte coded in context EVENT.
struct PacketItemType {
    enum Id : int {
        GameEvent = 0,
        ObjectAdd = 1,
        ObjectRemove = 2,
        ObjectUpdate = 3,
        EndOfPacket = 4,
        UserAdd = 5,
        UserRemove = 6,
        UserUpdate = 7,
        ServerMessage = 8,  // server to client: a notification; client to server: a request
        LoginData = 9,
        Fragment = 10,
    };
};

// Transport message types the link uses.
enum {
    kDatagramPacket = 5,  // a packet of items
    kDatagramClose = 15,  // a close: the client's carries a u32 reason
};

// Server requests the client itself sends.
enum {
    kRequestLogin = 20,  // the protocol-version and the login message
};

// Notification types the client raises itself through EventIF::ServerNotify.
enum {
    kNotifyLoggedIn = 0,       // no data
    kNotifyLoginFailed = 1,    // a text (the server's or the client's own)
    kNotifyConnectionLost = 4, // a true bit and a text, or the server's close data
    kNotifyLoginMessage = 35,  // the server's login text
    kNotifyLoginDeferred = 60, // text, two i32 (NONE), text
};

// Receives everything the server sends. Buffers passed in belong to the
// caller and live only during the call; a receiver copies what it keeps.
// The defaults do nothing.
class EventIF {
public:
    virtual ~EventIF() = default;
    // A server clock value arrived with the current smoothed round trip.
    virtual void SyncTime(uint32_t serverTimeMs, int roundTripMs) { (void)serverTimeMs, (void)roundTripMs; }
    // Reached only through NetworkIF::LocalWrite.
    virtual int LocalWrite(const void* data, int length) { (void)data, (void)length; return 0; }
    // A text from the transport (the MTU warning).
    virtual void ServerReport(const char* text) { (void)text; }
    virtual void ObjectAdd(uint32_t node, uint32_t objectId, uint32_t objectType, EncodeBuffer* state)
    {
        (void)node, (void)objectId, (void)objectType, (void)state;
    }
    virtual void ObjectRemove(uint32_t node, uint32_t objectId) { (void)node, (void)objectId; }
    virtual void ObjectUpdate(uint32_t node, uint32_t objectId, EncodeBuffer* state)
    {
        (void)node, (void)objectId, (void)state;
    }
    virtual void UserAdd(uint32_t user, uint32_t number, EncodeBuffer* data) { (void)user, (void)number, (void)data; }
    virtual void UserRemove(uint32_t user) { (void)user; }
    virtual void UserUpdate(uint32_t user, EncodeBuffer* data) { (void)user, (void)data; }
    // The network passes flag 0.
    virtual void GameEvent(EncodeBuffer* event, uint32_t sourceNode, int flag)
    {
        (void)event, (void)sourceNode, (void)flag;
    }
    // data may be null.
    virtual void ServerNotify(int type, EncodeBuffer* data) { (void)type, (void)data; }
};

// The game-server client as the object engine, the client engine and the
// scripts see it. Send operations queue the item; it goes out with the next
// packet the connection has room for.
class NetworkIF {
public:
    virtual ~NetworkIF() = default;

    // Starts a connection and login when disconnected. A login name
    // "prefix:user" with a known prefix selects that prefix's server host.
    virtual void Connect(const char* server, const char* loginName, const char* password, uint8_t versionByte) = 0;
    virtual void Disconnect() = 0;
    // Logged in.
    virtual bool IsConnected() = 0;
    // Passes a transport option (8 fixed datagram size, 9 lookup family).
    virtual int SetOption(int option, intptr_t value) = 0;

    virtual void SendObjectAdd(uint32_t node, uint32_t objectId, uint32_t objectType, EncodeBuffer* state) = 0;
    virtual void SendObjectRemove(uint32_t node, uint32_t objectId) = 0;
    virtual void SendObjectUpdate(uint32_t node, uint32_t objectId, EncodeBuffer* state) = 0;
    // Not supported by the link: a fatal assertion.
    virtual void SendUnsupported() = 0;
    // reserved is not used.
    virtual void SendGameEvent(int reserved, EncodeBuffer* event, uint32_t target) = 0;
    // data may be null (an empty packet).
    virtual void SendServerRequest(uint32_t kind, EncodeBuffer* data) = 0;
    // Traffic figures, see GetStats in clientif.h.
    virtual int GetStats(int index) = 0;
    // Handed to the receiver's EventIF::LocalWrite.
    virtual int LocalWrite(const void* data, int length) = 0;

    // Traffic-recording stream, null when not recording. The client game
    // layer opens the file, writes its own beginning, sets this field, and
    // clears it and closes the file at the end; the client only appends.
    FILE* recordFile = nullptr;
    // Gets everything received (borrowed).
    EventIF* receiver = nullptr;
};

class WGAFClientIF : public NetworkIF {
public:
    // The text equals the stored password (over at most 64 characters,
    // compared in constant time).
    virtual bool VerifyPassword(const char* text) = 0;
    // Sends the close message with the reason when connected.
    virtual void Disconnect(uint32_t reason) = 0;
    using NetworkIF::Disconnect;
};

// The sender of game events used by game objects and the scripts; the client
// engine implements it.
class EventBaseClient {
public:
    virtual ~EventBaseClient() = default;
    virtual void SendGameEvent(EncodeBuffer* event, uint32_t target, int flag) = 0;
    virtual void LocalGameEvent(int type, EncodeBuffer* data) = 0;

    // Chat with flood control (quorvath2/wgafnet/chat.cpp): builds the chat
    // game event and passes it to SendGameEvent unless the type's interval
    // has not passed yet. text2 may be null.
    void SendChat(uint32_t target, int chatType, const char* text, const char* text2, int v);
    // Lifts every waiting period (process-wide).
    static void ResetChatTimes();
};

// Builds the client (its connection, and the network worker when useWorker
// is set; without it the login work runs on the caller's thread). The
// receiver is borrowed.
NetworkIF* CreateWGAFClient(EventLoop* loop, EventIF* receiver, bool useWorker);

// The port of the game servers, 21141 unless a test or the demo points the
// client at a stand-in on another port. Process-wide.
constexpr int kGameServerPort = 21141;
void SetGameServerPort(int port);
int GetGameServerPort();

// The text following the command-line switch "-s", null when absent; sent
// in the protocol-version message. Set by the command-line parser before
// the client connects.
extern const char* SwitchSText;
