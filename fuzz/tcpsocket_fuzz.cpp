// Fuzzes what a script's TCPSocket receives from a peer on 127.0.0.1.
// Input: [switches] [piece] [bytes the peer sends ...]
//  - The script listens and accepts the peer's connection; with switches
//    bit 0 and a piece byte of 0xf0 or more it connects to the peer instead
//    (rarely: its host-name lookup waits 100 ms). The other bits arm what
//    the read handler does when a received piece holds a marker byte: echo
//    the piece back (bit 1, every piece), disconnect (bit 2, byte 1), drop
//    its socket and collect it from inside the handler (bit 3, byte 2),
//    swap itself for another handler (bit 4, byte 3), raise an error (bit 5,
//    byte 4), send from a write handler that clears itself (bit 6); bit 7
//    has the peer shut its sending side before it resets the connection.
//  - The peer sends the bytes in pieces of piece * 16 + 1 bytes, then
//    resets the connection, which leaves no port waiting behind.
// What the script received is always a prefix of what was sent, all of it
// unless the script stopped reading; when the script has dropped every
// socket, none is left in the event loop.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <lua.hpp>

#include "nq/net/eventloop.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luatcpsocket.h"

#include "fuzztext.h"

namespace {

using fuzztext::Check;

// The script side: Start(mode, switches, port) opens the socket s (or the
// listener srv, whose accepted socket becomes s); received bytes collect in
// `got`; `stopped` says the script stopped reading on purpose.
const char kScript[] = R"(
_TRACEBACK = function(e) return e end
function logerror(e) lasterror = e end
local function has(d, b) return d:find(string.char(b), 1, true) ~= nil end
function Reader()
  local d, e, c = s:Recv()
  if not d then
    -- A closed connection stays readable: the script lets it go.
    if c then closed = true s:Disconnect() end
    return
  end
  got[#got + 1] = d
  if armed % 4 >= 2 then s:Send(d) end
  if armed % 8 >= 4 and has(d, 1) then stopped = true s:Disconnect() return end
  if armed % 16 >= 8 and has(d, 2) then
    stopped = true s = nil collectgarbage() collectgarbage() return
  end
  if armed % 32 >= 16 and has(d, 3) then
    s:SetReadHandler(function() swapped = true Reader() end)
  end
  if armed % 64 >= 32 and has(d, 4) then error("handler error") end
end
local function Attach()
  s:SetReadHandler(Reader)
  if armed % 128 >= 64 then
    s:SetWriteHandler(function() s:SetWriteHandler(nil) s:Send("w") end)
  end
end
function Start(mode, switches, port)
  got, stopped, closed, swapped, lasterror, armed = {}, false, false, false, nil, switches
  s, srv = nil, nil
  if mode == 1 then
    srv = TCPSocket()
    if srv:Listen(0) ~= 1 then return false end
    srv:SetConnectHandler(function() s = srv:Accept() if s then Attach() end end)
    return true
  end
  s = TCPSocket()
  if s:Connect("127.0.0.1", port) ~= 1 then return false end
  Attach()
  return true
end
function Received() return table.concat(got) end
function Finish()
  if s then s:Disconnect() end
  if srv then srv:Disconnect() end
  s, srv = nil, nil
  collectgarbage() collectgarbage()
end
)";

EventLoop* g_loop = nullptr;
lua_State* g_state = nullptr;
lua_State* MainState() { return g_state; }
EventLoop* Loop() { return g_loop; }

int LoopbackSocket(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (fd < 0)
        return -1;
    if (port == 0) {
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
            close(fd);
            return -1;
        }
    } else if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

int PortOf(int fd)
{
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

// A reset instead of a close: no side keeps the port waiting.
void Reset(int fd)
{
    if (fd < 0)
        return;
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(fd);
}

bool Global(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    const bool on = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return on;
}

std::string CallText(lua_State* L, const char* function)
{
    lua_getglobal(L, function);
    Check(lua_pcall(L, 0, 1, 0) == 0, "the script's helper runs");
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    std::string out = text ? std::string(text, length) : std::string();
    lua_pop(L, 1);
    return out;
}

// The port of the script's listener, or 0.
int ListenerPort(lua_State* L)
{
    lua_getglobal(L, "srv");
    auto* server = static_cast<LuaTCP*>(lua_touserdata(L, -1));
    if (server && lua_getmetatable(L, -1)) {
        luaL_getmetatable(L, LuaTCP::LuaTypeName);
        if (!lua_rawequal(L, -1, -2))
            server = nullptr;
        lua_pop(L, 2);
    }
    lua_pop(L, 1);
    return server && server->listener ? server->listener->GetPort() : 0;
}

void Drain(int fd)
{
    char sink[4096];
    while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

struct Exchange {
    int peer = -1;
    size_t sent = 0;
};

// Passes of the loop while the peer sends its pieces; then until the script
// has everything, stopped reading, or the passes run out.
void Pump(lua_State* L, int server, Exchange& x, const uint8_t* data, size_t size, size_t piece)
{
    // Every pass sends a piece or finds the script further on; the bound
    // only ends a script that stopped reading without saying so.
    const size_t passes = 1000 + 4 * (size / piece + 1);
    for (size_t pass = 0; pass < passes; ++pass) {
        g_loop->Poll(0);
        if (x.peer < 0 && server >= 0) {
            x.peer = accept(server, nullptr, nullptr);
            if (x.peer >= 0)
                fcntl(x.peer, F_SETFL, O_NONBLOCK);
        }
        if (x.peer < 0)
            continue;
        Drain(x.peer);
        if (x.sent < size) {
            const size_t n = size - x.sent < piece ? size - x.sent : piece;
            const ssize_t put = send(x.peer, data + x.sent, n, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put > 0)
                x.sent += size_t(put);
            else if (Global(L, "stopped"))
                return;
            continue;
        }
        if (Global(L, "stopped") || CallText(L, "Received").size() >= size)
            return;
    }
}

void Open()
{
    static EventLoop loop;
    g_loop = &loop;
    g_state = NewLuaHostState();
    Luna<LuaTCP>::Register(g_state);
    lua_settop(g_state, 0);
    SetLuaTCPSources(MainState, Loop);
    Check(luaL_loadbuffer(g_state, kScript, sizeof kScript - 1, "=tcpsocket_fuzz") == 0 &&
              lua_pcall(g_state, 0, 0, 0) == 0,
          "the script loads");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool opened = (fuzztext::SilenceGameLog(), Open(), true);
    (void)opened;
    static const int peerServer = LoopbackSocket(0);
    if (size < 2 || size > 65536 || peerServer < 0)
        return 0;
    lua_State* L = g_state;
    const int switches = data[0];
    const size_t piece = size_t(data[1]) * 16 + 1;
    const int mode = (switches & 1) && data[1] >= 0xf0 ? 0 : 1;  // 0 connects, 1 listens
    data += 2;
    size -= 2;

    lua_getglobal(L, "Start");
    lua_pushinteger(L, mode);
    lua_pushinteger(L, switches);
    lua_pushinteger(L, PortOf(peerServer));
    Check(lua_pcall(L, 3, 1, 0) == 0, "Start runs");
    const bool started = lua_toboolean(L, -1);
    lua_pop(L, 1);

    Exchange x;
    if (started) {
        if (mode == 1)
            x.peer = LoopbackSocket(ListenerPort(L));
        Pump(L, mode == 1 ? -1 : peerServer, x, data, size, piece);
        const std::string got = CallText(L, "Received");
        Check(got.size() <= x.sent && got.compare(0, got.size(), reinterpret_cast<const char*>(data), got.size()) == 0,
              "the script receives a prefix of what was sent");
        if (!Global(L, "stopped") && x.peer >= 0)
            Check(got.size() == size, "a script that reads on receives everything");
        if (switches & 0x80)
            shutdown(x.peer, SHUT_WR);
        for (int pass = 0; pass < 4; ++pass)
            g_loop->Poll(0);
    }
    Reset(x.peer);
    g_loop->Poll(0);
    lua_getglobal(L, "Finish");
    Check(lua_pcall(L, 0, 0, 0) == 0, "Finish runs");
    Check(g_loop->GetIOEventCount() == 0, "every dropped socket left the event loop");
    // A connection the script never accepted waits at the peer's listener.
    for (int stray; (stray = accept(peerServer, nullptr, nullptr)) >= 0;)
        Reset(stray);
    return 0;
}
