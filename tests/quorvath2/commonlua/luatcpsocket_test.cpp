// TCPSocket against peers the test starts on 127.0.0.1, driven by passes of
// a real event loop.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "luatest.h"
#include "quorvath2/commonlua/luatcpsocket.h"

namespace {

// SetLuaTCPSources takes functions rather than values, so the fixture publishes its state and loop
// through these globals, which are set in SetUp and cleared in TearDown.
lua_State* g_state = nullptr;
EventLoop* g_loop = nullptr;
lua_State* TestState() { return g_state; }
EventLoop* TestLoop() { return g_loop; }

// Binds loopback with the port left at 0 by the zeroed address, so the kernel picks a free port,
// which getsockname reads back; non-blocking mode makes accept in a peer step return at once.
int Listening(int* port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(fd, 4), 0);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    *port = ntohs(a.sin_port);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// The connect call blocks and completes against a listening loopback socket; the descriptor is
// then made non-blocking so ReadNow never waits.
int ConnectTo(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// What a non-blocking descriptor has to read now: the bytes, "<eof>" or "".
std::string ReadNow(int fd)
{
    char b[4096];
    ssize_t n = recv(fd, b, sizeof b, 0);
    // Zero from recv is an orderly close; a negative result, such as EAGAIN with nothing queued,
    // becomes "" so callers can keep appending.
    if (n == 0)
        return "<eof>";
    return n > 0 ? std::string(b, size_t(n)) : "";
}

// A lookup with getaddrinfo's signature that always fails, so a failed hostname lookup can be
// forced.
int FailingLookup(const char*, const char*, const addrinfo*, addrinfo**) { return EAI_NONAME; }

class LuaTCPTest : public LuaHostTest {
protected:
    void SetUp() override
    {
        LuaHostTest::SetUp();
        g_state = L;
        g_loop = &loop;
        SetLuaTCPSources(TestState, TestLoop);
        Luna<LuaTCP>::Register(L);
        // _TRACEBACK returns the error unchanged and logerror keeps the last one in lasterror, so
        // a test can check afterwards whether one was logged.
        Run("_TRACEBACK = function(e) return e end function logerror(e) lasterror = e end");
    }
    void TearDown() override
    {
        // The state is closed first so that collecting the sockets takes them out of the loop
        // before the event count is checked.
        lua_close(L);
        L = nullptr;
        EXPECT_EQ(loop.GetIOEventCount(), 0);  // every socket left the loop
        SetLuaTCPSources(nullptr, nullptr);
        for (int fd : descriptors)
            close(fd);
    }
    int Keep(int fd)
    {
        descriptors.push_back(fd);
        return fd;
    }
    // Passes of the loop (and of `peer`) until done() or 5 s.
    bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& peer = nullptr)
    {
        // done is checked before each pass and once more at the deadline, so a condition met
        // during the last pass still counts.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            // Poll(0) handles whatever is ready without waiting; the peer step runs after it, and
            // its effects are seen on the next pass.
            loop.Poll(0);
            if (peer)
                peer();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    LuaTCP* Socket(const char* global)
    {
        lua_getglobal(L, global);
        LuaTCP* s = static_cast<LuaTCP*>(luaL_checkudata(L, -1, LuaTCP::LuaTypeName));
        lua_pop(L, 1);
        return s;
    }
    bool Is(const char* expression) { return Run("return " + std::string(expression)) == "true"; }

    EventLoop loop;
    std::vector<int> descriptors;
};

TEST_F(LuaTCPTest, ConnectExchangesLinesWithAPeerAndSeesItClose)
{
    int port;
    const int server = Keep(Listening(&port));
    Run("s = TCPSocket() got = '' "
        "r = s:Connect('127.0.0.1', " + std::to_string(port) + ") "
        "s:SetWriteHandler(function() "
        "  connected = s:GetSocketError() == nil "
        "  s:SetWriteHandler(nil) "
        "  sent = s:Send('hello peer\\n') end) "
        "s:SetReadHandler(function() "
        "  local d, e, c = s:Recv() "
        "  if d then got = got .. d elseif c then closed = {e, c} else waiting = e end end)");
    // Connect returns 1 before the connection completes; the write handler then fires once,
    // records that no socket error is pending, removes itself and sends the 11 bytes of "hello
    // peer\n".
    EXPECT_EQ(Run("return r"), "1");
    int peer = -1;
    std::string heard;
    // The peer step keeps trying a non-blocking accept until the connection arrives, then gathers
    // whatever it reads.
    ASSERT_TRUE(PumpUntil([&] { return heard == "hello peer\n"; }, [&] {
        if (peer < 0) {
            peer = accept(server, nullptr, nullptr);
            if (peer >= 0)
                Keep(peer);
        } else {
            heard += ReadNow(peer);
        }
    }));
    EXPECT_EQ(Run("return connected, sent"), "true, 11");
    EXPECT_EQ(Run("return s:GetPeerName()"), "127.0.0.1:" + std::to_string(port));
    ASSERT_EQ(send(peer, "line one\nline two\n", 18, 0), 18);
    ASSERT_TRUE(PumpUntil([&] { return Is("got == 'line one\\nline two\\n'"); }));
    // Shutting the peer down makes Recv report no data, a 0 and "closed", which the read handler
    // stores in closed.
    shutdown(peer, SHUT_RDWR);
    ASSERT_TRUE(PumpUntil([&] { return Is("closed ~= nil"); }));
    EXPECT_EQ(Run("return closed[1], closed[2]"), "0, closed");
    EXPECT_EQ(Run("return lasterror"), "nil");
}

TEST_F(LuaTCPTest, RecvTellsNoDataFromAClosedPeer)
{
    int port;
    const int server = Keep(Listening(&port));
    Run("s = TCPSocket() s:Connect('127.0.0.1', " + std::to_string(port) + ")");
    int peer = -1;
    ASSERT_TRUE(PumpUntil([&] { return peer >= 0; }, [&] { peer = accept(server, nullptr, nullptr); }));
    Keep(peer);
    EXPECT_EQ(Run("return s:Recv()"), "nil, 0");  // nothing yet: two results
    close(peer);
    // The peer is already closed, so it leaves the list that TearDown closes.
    descriptors.pop_back();
    // Once the peer closes, Recv adds "closed" as a third result and keeps giving it after
    // Disconnect; Send gives -1 on that socket and on one never connected.
    ASSERT_TRUE(PumpUntil([&] { return Run("return s:Recv()") == "nil, 0, closed"; }));
    Run("s:Disconnect()");
    EXPECT_EQ(Run("return s:Recv()"), "nil, 0, closed");
    EXPECT_EQ(Run("return s:Send('x'), TCPSocket():Send('x')"), "-1, -1");
}

TEST_F(LuaTCPTest, ListenAcceptsOncePerConnectionAndEchoes)
{
    Run("srv = TCPSocket() "
        "lr = srv:Listen(0) "
        "srv:SetConnectHandler(function() "
        "  accepts = (accepts or 0) + 1 "
        "  c = srv:Accept() "
        "  again = srv:Accept() "
        "  peer = c:GetPeerName() "
        "  c:SetReadHandler(function() local d = c:Recv() if d then c:Send(d:upper()) end end) end)");
    // The connect handler calls Accept twice and the second call gets nil, so each arriving
    // connection is handed out once; the accepted socket echoes what it reads in upper case.
    EXPECT_EQ(Run("return lr"), "1");
    // Listen(0) lets the system pick the port, so the port is read from the listener.
    const int port = Socket("srv")->listener->GetPort();
    ASSERT_GT(port, 0);
    const int client = Keep(ConnectTo(port));
    ASSERT_TRUE(PumpUntil([&] { return Is("c ~= nil"); }));
    EXPECT_EQ(Run("return accepts, again, tostring(peer):match('^127%.0%.0%.1:%d+$') ~= nil"), "1, nil, true");
    ASSERT_EQ(send(client, "ping\n", 5, 0), 5);
    std::string heard;
    ASSERT_TRUE(PumpUntil([&] { return heard == "PING\n"; }, [&] { heard += ReadNow(client); }));
    EXPECT_EQ(Run("return select('#', srv:Accept())"), "0");
}

TEST_F(LuaTCPTest, AConnectionNobodyAcceptedIsClosedWhenANewerOneArrives)
{
    Run("srv = TCPSocket() srv:Listen(0)");
    // The listener holds one unaccepted connection in acceptedFD; the second connection replaces
    // it, and the first peer then reads end of file.
    LuaTCPListenThingy* listener = Socket("srv")->listener;
    const int first = Keep(ConnectTo(listener->GetPort()));
    ASSERT_TRUE(PumpUntil([&] { return listener->acceptedFD >= 0; }));
    const int second = Keep(ConnectTo(listener->GetPort()));
    EXPECT_TRUE(PumpUntil([&] { return ReadNow(first) == "<eof>"; }));  // the replaced one was closed
    Run("c = srv:Accept()");
    ASSERT_EQ(send(second, "x", 1, 0), 1);
    EXPECT_TRUE(PumpUntil([&] { return Run("return c:Recv()") == "x"; }));
}

TEST_F(LuaTCPTest, InterestFollowsTheHandlers)
{
    int port;
    const int server = Keep(Listening(&port));
    Run("s = TCPSocket() s:Connect('127.0.0.1', " + std::to_string(port) + ")");
    LuaTCPThingy* c = Socket("s")->connection;
    // mode starts at 3 after Connect; a pass that reports an event with no handler set clears that
    // interest, and setting or clearing a handler changes it at once.
    EXPECT_EQ(c->mode, 3);
    int peer = -1;
    ASSERT_TRUE(PumpUntil([&] { return peer >= 0 && c->mode == 2; }, [&] {
        if (peer < 0)
            peer = accept(server, nullptr, nullptr);
    }));  // writable without a handler: writable interest off
    Keep(peer);
    ASSERT_EQ(send(peer, "data", 4, 0), 4);
    ASSERT_TRUE(PumpUntil([&] { return c->mode == 0; }));  // readable without a handler: off too
    Run("s:SetReadHandler(function() end)");
    EXPECT_EQ(c->mode, 2);
    Run("s:SetWriteHandler(print)");
    EXPECT_EQ(c->mode, 3);
    Run("s:SetReadHandler(nil) s:SetWriteHandler()");
    EXPECT_EQ(c->mode, 0);
    EXPECT_EQ(Socket("s")->readHandler, LUA_NOREF);
    EXPECT_EQ(Socket("s")->writeHandler, LUA_NOREF);
}

TEST_F(LuaTCPTest, FailuresAndEmptySockets)
{
    // The failing lookup is installed only for the first Connect and is cleared before the other
    // cases.
    SetLookupFunction(FailingLookup);
    EXPECT_EQ(Run("return TCPSocket():Connect('nowhere.invalid', 80)"),
              "nil, Unable to resolve hostname 'nowhere.invalid'");
    SetLookupFunction(nullptr);
    // Argument errors count from the first argument after the socket, as
    // every bound type's methods do.
    const LuaCase cases[] = {
        {"return select('#', TCPSocket():GetSocketError())", "0"},
        {"return select('#', TCPSocket():Accept())", "0"},
        {"return TCPSocket():GetPeerName()", "nil"},
        {"return TCPSocket():Connect('127.0.0.1')", "error: test:1: bad argument #1 to 'Connect' (number expected, got no value)"},
        {"return TCPSocket():Listen('x')", "error: test:1: calling 'Listen' on bad self (number expected, got string)"},
        {"return TCPSocket():Connect('127.0.0.1', 70000)", "nil, Unable to resolve hostname '127.0.0.1'"},
        {"local a = TCPSocket() a:Listen(0) local b = TCPSocket() return a:Listen(0), b:Disconnect()", "1"},
    };
    RunCases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(LuaTCPTest, ConnectAgainReplacesTheConnectionAndCollectionLeavesTheLoop)
{
    int port;
    Keep(Listening(&port));
    const std::string connect = "s:Connect('127.0.0.1', " + std::to_string(port) + ") ";
    Run("s = TCPSocket() " + connect + connect + connect);
    // Each Connect replaces the one before, so three calls leave one registered event; two Listens
    // on l bring the total to two.
    EXPECT_EQ(loop.GetIOEventCount(), 1);
    Run("l = TCPSocket() l:Listen(0) l:Listen(0)");
    EXPECT_EQ(loop.GetIOEventCount(), 2);
    Run("s, l = nil, nil collectgarbage() collectgarbage()");
    EXPECT_EQ(loop.GetIOEventCount(), 0);
}

TEST_F(LuaTCPTest, ASocketCollectedInsideItsOwnHandler)
{
    int port;
    const int server = Keep(Listening(&port));
    // The write handler drops the last reference and collects its own socket while that handler is
    // still running; the loop must carry on without it.
    Run("s = TCPSocket() s:Connect('127.0.0.1', " + std::to_string(port) + ") "
        "s:SetWriteHandler(function() s = nil collectgarbage() collectgarbage() done = true end)");
    int peer = -1;
    ASSERT_TRUE(PumpUntil([&] { return Is("done == true"); }, [&] {
        if (peer < 0 && (peer = accept(server, nullptr, nullptr)) >= 0)
            Keep(peer);
    }));
    EXPECT_EQ(loop.GetIOEventCount(), 0);
    // Further passes run with the socket gone.
    for (int i = 0; i < 5; ++i)
        loop.Poll(0);
}

}  // namespace
