/*
 * Gives scripts a "TCPSocket" type driven by an event loop. Each LuaTCP owns at most one
 * connection (LuaTCPThingy) and one listener (LuaTCPListenThingy); each registers with the loop
 * when built and unregisters when destroyed. Readiness and accept callbacks from the loop call Lua
 * functions that the owning LuaTCP keeps as registry references, running them on the state it
 * stored. A listener holds at most one accepted descriptor until Accept wraps it in a new
 * TCPSocket. SetLuaTCPSources must install the loop source before Connect or Listen; without one,
 * both fail with "no event loop".
 */
#include "quorvath2/commonlua/luatcpsocket.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "quorvath2/commonlua/luahost.h"

namespace {

LuaTCPStateSource g_stateSource = nullptr;
LuaTCPLoopSource g_loopSource = nullptr;

constexpr int kRecvSize = 4096;
constexpr size_t kHostTextSize = 1023;

// Handlers run on the state the installed source returns, or on the constructing state when there
// is none.
lua_State* MainState(lua_State* fallback)
{
    lua_State* L = g_stateSource ? g_stateSource() : nullptr;
    return L ? L : fallback;
}

EventLoop* Loop() { return g_loopSource ? g_loopSource() : nullptr; }

// A port number from Lua, truncated; one no port can have becomes -1, which
// the socket layer refuses.
int PortNumber(lua_Number n) { return n >= 0 && n <= 65535 ? int(n) : -1; }

// Failure results are nil followed by the message, or nil, nil when there is no text.
int PushFailure(lua_State* L, const char* text)
{
    lua_pushnil(L);
    if (text)
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
    return 2;
}

}  // namespace

void SetLuaTCPSources(LuaTCPStateSource mainState, LuaTCPLoopSource loop)
{
    g_stateSource = mainState;
    g_loopSource = loop;
}

// ---- LuaTCPThingy

LuaTCPThingy::LuaTCPThingy(LuaTCP* owner, EventLoop* loop) : owner(owner), loop(loop), node(nullptr)
{
    // The node is kept so the destructor can remove exactly this registration.
    node = loop->AddIOEvent(this);
}

LuaTCPThingy::~LuaTCPThingy()
{
    loop->RemoveIOEvent(node);
}

// The handler may disconnect, replace or collect this socket: nothing of
// this object is touched after the call.
void LuaTCPThingy::OnReadable()
{
    // With no read handler the read interest is dropped, so the loop stops reporting readability
    // that nobody would consume.
    if (owner->readHandler == LUA_NOREF) {
        mode &= ~kWantRead;
        return;
    }
    owner->CallHandler(owner->readHandler);
}

void LuaTCPThingy::OnWritable()
{
    // Same as OnReadable, for write interest.
    if (owner->writeHandler == LUA_NOREF) {
        mode &= ~kWantWrite;
        return;
    }
    owner->CallHandler(owner->writeHandler);
}

// ---- LuaTCPListenThingy

LuaTCPListenThingy::LuaTCPListenThingy(LuaTCP* owner, EventLoop* loop, int port)
    : NQTCPListen(port), owner(owner), loop(loop), node(nullptr), acceptedFD(-1)
{
    std::memset(&acceptedPeer, 0, sizeof acceptedPeer);
    node = loop->AddIOEvent(this);
}

LuaTCPListenThingy::~LuaTCPListenThingy()
{
    // A descriptor that was accepted but never taken by Accept is closed here.
    if (acceptedFD >= 0)
        CloseSocket(acceptedFD);
    loop->RemoveIOEvent(node);
}

void LuaTCPListenThingy::OnAccept(int descriptor, const sockaddr_in* peer)
{
    // A connection nobody took is closed rather than lost open.
    if (acceptedFD >= 0)
        CloseSocket(acceptedFD);
    // Only one pending descriptor is kept, so the accept handler is expected to call Accept before
    // the next connection arrives.
    acceptedFD = descriptor;
    acceptedPeer = *peer;
    if (owner->acceptHandler != LUA_NOREF)
        owner->CallHandler(owner->acceptHandler);
}

int LuaTCPListenThingy::TakeAccepted()
{
    // Ownership of the descriptor passes to the caller. The -1 left behind keeps the destructor
    // and the next OnAccept from closing it.
    const int descriptor = acceptedFD;
    acceptedFD = -1;
    return descriptor;
}

// ---- LuaTCP

const char LuaTCP::LuaTypeName[] = "TCPSocket";

const LunaMethodEntry<LuaTCP> LuaTCP::LuaMethods[] = {
    {"Connect", &LuaTCP::Connect},
    {"Listen", &LuaTCP::Listen},
    {"Accept", &LuaTCP::Accept},
    {"Disconnect", &LuaTCP::Disconnect},
    {"Send", &LuaTCP::Send},
    {"Recv", &LuaTCP::Recv},
    {"GetPeerName", &LuaTCP::GetPeerName},
    {"SetReadHandler", &LuaTCP::SetReadHandler},
    {"SetWriteHandler", &LuaTCP::SetWriteHandler},
    {"SetConnectHandler", &LuaTCP::SetConnectHandler},
    {"GetSocketError", &LuaTCP::GetSocketError},
    {nullptr, nullptr},
};

// Used directly only by Accept, which sets state itself.
LuaTCP::LuaTCP()
    : readHandler(LUA_NOREF), writeHandler(LUA_NOREF), acceptHandler(LUA_NOREF), connection(nullptr),
      listener(nullptr), state(nullptr)
{
}

LuaTCP::LuaTCP(lua_State* L) : LuaTCP()
{
    state = MainState(L);
}

LuaTCP::~LuaTCP()
{
    DropConnection();
    DropListener();
}

void LuaTCP::CallHandler(int reference)
{
    lua_State* L = state;
    // Pushes the registered function and calls it with no arguments and no results.
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
    CallWithTraceback(L, 0, 0);
}

void LuaTCP::Release(int* reference)
{
    if (*reference != LUA_NOREF)
        luaL_unref(state, LUA_REGISTRYINDEX, *reference);
    *reference = LUA_NOREF;
}

// The object stays registered with the loop, but mode 0 asks for no events. Read and write
// handlers are released, so a reconnect needs them set again.
void LuaTCP::CloseConnection()
{
    connection->mode = 0;
    if (connection->fd >= 0)
        CloseSocket(connection->fd);
    connection->fd = -1;
    Release(&readHandler);
    Release(&writeHandler);
}

void LuaTCP::CloseListener()
{
    listener->mode = 0;
    if (listener->fd >= 0)
        CloseSocket(listener->fd);
    listener->fd = -1;
    Release(&acceptHandler);
}

// Unlike Disconnect, this also frees the object and removes its loop registration through the
// destructor.
void LuaTCP::DropConnection()
{
    if (!connection)
        return;
    CloseConnection();
    delete connection;
    connection = nullptr;
}

void LuaTCP::DropListener()
{
    if (!listener)
        return;
    CloseListener();
    delete listener;
    listener = nullptr;
}

int LuaTCP::Connect(lua_State* L)
{
    size_t length;
    const char* host = luaL_checklstring(L, 1, &length);
    const int port = PortNumber(luaL_checknumber(L, 2));
    EventLoop* loop = Loop();
    if (!loop)
        return PushFailure(L, "no event loop");
    // A connection this socket held is closed, not left behind open. The
    // handlers stay: they belong to the socket, not to one connection.
    if (connection) {
        delete connection;
        connection = nullptr;
    }
    connection = new LuaTCPThingy(this, loop);
    // The host is copied before lua_settop, because clearing the stack can drop the only reference
    // to the Lua string behind host.
    const std::string hostText(host, length);
    lua_settop(L, 0);
    const int result = connection->NQTCP::Connect(hostText.c_str(), port);
    // 1 means success; -1 means the name did not resolve (long names are cut to fit the 1024-byte
    // message). Any other result reports the socket's error text.
    if (result == 1) {
        lua_pushinteger(L, 1);
        return 1;
    }
    if (result == -1) {
        lua_pushnil(L);
        char text[kHostTextSize + 1];
        std::snprintf(text, sizeof text, "Unable to resolve hostname '%s'", hostText.c_str());
        lua_pushstring(L, text);
        return 2;
    }
    return PushFailure(L, connection->GetSocketError());
}

int LuaTCP::Listen(lua_State* L)
{
    const int port = PortNumber(luaL_checknumber(L, 1));
    EventLoop* loop = Loop();
    if (!loop)
        return PushFailure(L, "no event loop");
    if (listener) {
        delete listener;
        listener = nullptr;
    }
    listener = new LuaTCPListenThingy(this, loop, port);
    lua_settop(L, 0);
    // A negative fd means the port could not be opened. The listener is still kept, so
    // GetSocketError can report why.
    if (listener->fd < 0)
        return PushFailure(L, listener->GetSocketError());
    lua_pushinteger(L, 1);
    return 1;
}

int LuaTCP::Accept(lua_State* L)
{
    // Returns nothing when no listener exists or no connection is pending.
    if (!listener || listener->acceptedFD < 0)
        return 0;
    void* block = PushTypedUserdata(sizeof(LuaTCP), L, LuaTypeName, nullptr);
    LuaTCP* accepted = new (block) LuaTCP();
    accepted->state = state;
    accepted->connection = new LuaTCPThingy(accepted, listener->loop);
    accepted->connection->fd = listener->TakeAccepted();
    // Both interests are set although the new socket has no handlers yet. The first readiness
    // events then clear them, until SetReadHandler or SetWriteHandler sets them again.
    accepted->connection->mode = IO_Event::kWantRead | IO_Event::kWantWrite;
    return 1;
}

int LuaTCP::Disconnect(lua_State*)
{
    // The objects are closed but kept, so the same socket can Connect or Listen again later.
    if (connection)
        CloseConnection();
    if (listener)
        CloseListener();
    return 0;
}

int LuaTCP::Send(lua_State* L)
{
    size_t length;
    const char* data = luaL_checklstring(L, 1, &length);
    // Returns send's own result, which may be fewer bytes than given; -1 means there is no open
    // connection.
    if (!connection || connection->fd < 0) {
        lua_pushinteger(L, -1);
        return 1;
    }
    // No SIGPIPE: a peer that has gone must not end the process.
    const ssize_t sent = send(connection->fd, data, length, MSG_NOSIGNAL);
    lua_pushinteger(L, lua_Integer(sent));
    return 1;
}

// Data: the bytes. Otherwise nil and an error number; a closed connection
// (or none) adds "closed", so "no data yet" (nil, 0) is told apart.
int LuaTCP::Recv(lua_State* L)
{
    if (!connection || connection->fd < 0) {
        lua_pushnil(L);
        lua_pushinteger(L, 0);
        lua_pushliteral(L, "closed");
        return 3;
    }
    char buffer[kRecvSize];
    ssize_t got;
    do
        got = recv(connection->fd, buffer, sizeof buffer, 0);
    while (got < 0 && errno == EINTR);
    if (got > 0) {
        lua_pushlstring(L, buffer, size_t(got));
        return 1;
    }
    const int error = got < 0 ? errno : 0;
    const int pending = connection->GetErrorNumber();
    lua_pushnil(L);
    // Example: a peer that closed gives nil, the pending error number and "closed"; an empty
    // non-blocking read with no pending error gives nil, 0.
    if (got == 0) {
        lua_pushinteger(L, pending);
        lua_pushliteral(L, "closed");
        return 3;
    }
    const bool noData = error == EAGAIN || error == EWOULDBLOCK;
    // A pending socket error wins over this call's errno.
    lua_pushinteger(L, pending ? pending : (noData ? 0 : error));
    return 2;
}

int LuaTCP::GetPeerName(lua_State* L)
{
    char text[128];
    // Calls the global GetPeerName function on the descriptor and returns nil when there is no
    // connection or the call fails.
    if (connection && connection->fd >= 0 && ::GetPeerName(connection->fd, text, sizeof text))
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
    return 1;
}

// The old reference is released first. Settop leaves the function on top, where luaL_ref pops it.
// Passing nil clears the interest bit. Without a connection only the reference is stored.
void LuaTCP::SetHandler(lua_State* L, int* reference, int interestBit)
{
    Release(reference);
    lua_settop(L, 1);
    if (!lua_isnoneornil(L, 1)) {
        if (connection)
            connection->mode |= interestBit;
        *reference = luaL_ref(L, LUA_REGISTRYINDEX);
    } else if (connection) {
        connection->mode &= ~interestBit;
    }
}

int LuaTCP::SetReadHandler(lua_State* L)
{
    SetHandler(L, &readHandler, IO_Event::kWantRead);
    return 0;
}

int LuaTCP::SetWriteHandler(lua_State* L)
{
    SetHandler(L, &writeHandler, IO_Event::kWantWrite);
    return 0;
}

int LuaTCP::SetConnectHandler(lua_State* L)
{
    // Stores the function as the accept handler, which the listener calls for each new connection.
    // Listener interest bits are not touched.
    Release(&acceptHandler);
    lua_settop(L, 1);
    if (!lua_isnoneornil(L, 1))
        acceptHandler = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

int LuaTCP::GetSocketError(lua_State* L)
{
    // The connection's error is preferred over the listener's. Nothing is returned when there is
    // neither socket nor error text.
    NQTCP* socket = connection ? static_cast<NQTCP*>(connection) : listener;
    const char* text = socket ? socket->GetSocketError() : nullptr;
    if (!text)
        return 0;
    lua_pushstring(L, text);
    return 1;
}
