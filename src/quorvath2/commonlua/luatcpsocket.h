// The "TCPSocket" Lua type: raw non-blocking TCP connections for scripts,
// outgoing or accepted from a listening socket, driven by Lua handlers that
// the network event loop calls on the game thread.
//
//   empty --Connect--> connecting (interest 3) --first writable--> connected
//   empty --Listen--> listening --connection--> accept handler --Accept--> new socket
//   any --Disconnect or collection--> closed (references released)
//
// An event without a handler switches its interest bit off (2 readable,
// 1 writable), so a socket without handlers raises no further events of
// that kind. Handlers run on the client's main Lua state through
// CallWithTraceback; their errors are reported there.
//
// Ownership: a LuaTCP (inside its userdata) owns its connection and its
// listener; each is registered with the event loop from creation until the
// socket is collected, or until Connect or Listen replaces it. A listener
// holds at most one accepted descriptor that Accept has not taken: a newer
// connection closes it, Accept takes it once, and closing the listener
// closes it.
#pragma once

#include <netinet/in.h>

#include "nq/net/socket.h"
#include "quorvath2/commonlua/luna.h"

class LuaTCP;

// Where sockets find the client's main Lua state and its event loop; the
// client sets both before its scripts run. Without a loop, Connect and
// Listen fail with nil and "no event loop".
typedef lua_State* (*LuaTCPStateSource)();
typedef EventLoop* (*LuaTCPLoopSource)();
void SetLuaTCPSources(LuaTCPStateSource mainState, LuaTCPLoopSource loop);

class LuaTCPThingy : public NQTCP {
public:
    LuaTCPThingy(LuaTCP* owner, EventLoop* loop);
    ~LuaTCPThingy() override;
    void OnReadable() override;
    void OnWritable() override;

    LuaTCP* owner;
    EventLoop* loop;
    IOEventHandle node;
};

class LuaTCPListenThingy : public NQTCPListen {
public:
    LuaTCPListenThingy(LuaTCP* owner, EventLoop* loop, int port);
    // Also closes an accepted descriptor that was never taken.
    ~LuaTCPListenThingy() override;
    void OnAccept(int descriptor, const sockaddr_in* peer) override;
    // The last accepted descriptor, handed over once; -1 when there is none.
    int TakeAccepted();

    LuaTCP* owner;
    EventLoop* loop;
    IOEventHandle node;
    int acceptedFD;
    sockaddr_in acceptedPeer;
};

class LuaTCP {
public:
    static const char LuaTypeName[];
    static const LunaMethodEntry<LuaTCP> LuaMethods[];

    // Arguments are ignored: a new socket is empty.
    explicit LuaTCP(lua_State* L);
    ~LuaTCP();

    int Connect(lua_State* L);
    int Listen(lua_State* L);
    int Accept(lua_State* L);
    int Disconnect(lua_State* L);
    int Send(lua_State* L);
    int Recv(lua_State* L);
    int GetPeerName(lua_State* L);
    int SetReadHandler(lua_State* L);
    int SetWriteHandler(lua_State* L);
    int SetConnectHandler(lua_State* L);
    int GetSocketError(lua_State* L);

    // Calls the handler behind a registry reference with no arguments.
    void CallHandler(int reference);

    int readHandler;
    int writeHandler;
    int acceptHandler;
    LuaTCPThingy* connection;
    LuaTCPListenThingy* listener;

private:
    LuaTCP();
    void CloseConnection();
    void CloseListener();
    // Disconnects, unregisters and deletes the connection or the listener.
    void DropConnection();
    void DropListener();
    void SetHandler(lua_State* L, int* reference, int interestBit);
    void Release(int* reference);

    lua_State* state;  // the main state: registry references live there
};
