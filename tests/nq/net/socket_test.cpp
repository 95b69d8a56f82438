/*
 * Tests the socket layer: address formatting, UDP socket creation, host lookup on a separate
 * thread with a time-out, and length-prefixed packet streams over loopback TCP. SetUp pins the
 * engine clock and RecordingLog captures game log lines, so tests can assert on exact error text.
 * Lookups go through a replaceable function: BlockingResolver holds a lookup thread until it is
 * released, which forces time-outs, and FailingLookup fails at once. TearDown releases and waits
 * for any abandoned thread before it restores the globals. TCP tests connect a client to a
 * listener through one EventLoop, pump the loop until a condition holds, and check frames that
 * carry a two-byte big-endian length.
 */
#include "nq/net/socket.h"

#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "testlog.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// A resolver that blocks until released, then answers like getaddrinfo.
struct BlockingResolver {
    // State shared by the test thread and the lookup threads; open is only read and written under
    // mutex, and calls is atomic.
    static std::mutex mutex;
    static std::condition_variable released;
    static bool open;
    static std::atomic<int> calls;
    static std::thread::id thread;

    // Counts the call before it blocks, records which thread ran it, waits until open is set, and
    // then does the real getaddrinfo.
    static int Lookup(const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
        calls++;
        std::unique_lock<std::mutex> lock(mutex);
        thread = std::this_thread::get_id();
        released.wait(lock, [] { return open; });
        return getaddrinfo(host, service, hints, result);
    }
    // Passing false makes the next lookup block until Release.
    static void Reset(bool startOpen) {
        std::lock_guard<std::mutex> lock(mutex);
        open = startOpen;
        calls = 0;
    }
    static void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        // Wakes every waiting lookup; open stays true afterwards, so later lookups pass straight
        // through.
        released.notify_all();
    }
};
std::mutex BlockingResolver::mutex;
std::condition_variable BlockingResolver::released;
// Open by default, so a test that never calls Reset does not block.
bool BlockingResolver::open = true;
std::atomic<int> BlockingResolver::calls{0};
std::thread::id BlockingResolver::thread;

std::atomic<int> failingLookupCalls{0};
// Counts calls so tests can show whether a lookup was started.
int FailingLookup(const char*, const char*, const addrinfo*, addrinfo**) {
    failingLookupCalls++;
    return EAI_NONAME;
}

// Waits (bounded) for abandoned lookup threads to finish and free their records.
bool WaitForLookupsToFinish() {
    // At most 5000 waits of 2 ms, about ten seconds.
    for (int i = 0; i < 5000 && GetPendingLookupCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return GetPendingLookupCount() == 0;
}

class SocketTest : public ::testing::Test {
protected:
    // Every test runs with the clock override set to a fixed time of 100000.
    void SetUp() override {
        SetClockOverrideMode(-1);
        SetClockOverrideTime(100000);
    }
    void TearDown() override {
        // Release must come first: a thread still blocked in BlockingResolver would never finish,
        // and the pending count would never reach zero.
        BlockingResolver::Release();
        EXPECT_TRUE(WaitForLookupsToFinish());
        SetLookupFunction(nullptr);
        // The lookup function and the time-out are global, so they are reset here for the next
        // test.
        SetLookupTimeoutSeconds(30);
        SetClockOverrideMode(0);
    }
    // log is declared before logScope, so it exists when logScope takes its address.
    RecordingLog log;
    ScopedGameLog logScope{&log};
};

// ---- socket functions ----

TEST_F(SocketTest, FormatAddressByFamily) {
    sockaddr_in v4;
    memset(&v4, 0, sizeof(v4));
    v4.sin_family = AF_INET;
    v4.sin_port = htons(21141);
    inet_pton(AF_INET, "127.0.0.1", &v4.sin_addr);
    sockaddr_in6 v6;
    memset(&v6, 0, sizeof(v6));
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(443);
    inet_pton(AF_INET6, "2001:db8::7", &v6.sin6_addr);
    sockaddr other;
    memset(&other, 0, sizeof(other));
    other.sa_family = AF_UNIX;

    struct Case {
        const sockaddr* address;
        size_t size;
        bool ok;
        const char* text;
        int port;
    } cases[] = {
        {reinterpret_cast<sockaddr*>(&v4), 64, true, "127.0.0.1", 21141},
        {reinterpret_cast<sockaddr*>(&v6), 64, true, "2001:db8::7", 443},
        {&other, 64, false, "?", -1},
        // Too small for the text: the error's description, cut to the buffer.
        {reinterpret_cast<sockaddr*>(&v4), 4, false, nullptr, 21141},
    };
    // Each case starts from a marked buffer and port, so a result shows what FormatAddress writes
    // even on failure; for IPv4 the port is filled in even when the text does not fit.
    for (const Case& c : cases) {
        char text[64] = "unchanged";
        int port = 12345;
        EXPECT_EQ(FormatAddress(c.address, text, c.size, &port), c.ok);
        EXPECT_EQ(port, c.port);
        // With a 4-byte buffer, the ENOSPC description keeps its first 3 characters plus the
        // terminator.
        if (c.text) EXPECT_STREQ(text, c.text);
        else EXPECT_EQ(std::string(text), std::string(strerror(ENOSPC)).substr(0, 3));
    }
}

int BoundPort(int fd) {
    sockaddr_in address;
    socklen_t length = sizeof(address);
    // Returns the local port, which is 0 when the socket was never bound and -1 when getsockname
    // fails.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    return ntohs(address.sin_port);
}

TEST_F(SocketTest, CreateUDPSocketBindsOrReports) {
    // Port 0 creates the socket without binding it.
    int unbound = CreateUDPSocket(0, AF_INET);
    ASSERT_GE(unbound, 0);
    EXPECT_EQ(BoundPort(unbound), 0);
    // Borrow a free port from the system, then bind to it by number.
    int probe = CreateUDPSocket(0, AF_INET);
    sockaddr_in any;
    memset(&any, 0, sizeof(any));
    any.sin_family = AF_INET;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
    int port = BoundPort(probe);
    // The probe is closed so its port can be bound again by number.
    CloseSocket(probe);
    int bound = CreateUDPSocket(port, AF_INET);
    ASSERT_GE(bound, 0);
    EXPECT_EQ(BoundPort(bound), port);
    CloseSocket(bound);
    CloseSocket(unbound);
    // Success writes no log lines.
    EXPECT_TRUE(log.lines.empty());

    // 70000 does not fit a 16-bit port; the bind fails with EINVAL, and the log names the port.
    EXPECT_EQ(CreateUDPSocket(70000, AF_INET), -1);
    EXPECT_TRUE(log.HasLine("unable to bind to port 70000: Invalid argument\n"));
    // The bind address is always IPv4: an IPv6 socket cannot take a port.
    EXPECT_EQ(CreateUDPSocket(port, AF_INET6), -1);
    EXPECT_TRUE(log.HasLine("unable to bind to port " + std::to_string(port) + ": Invalid argument\n"));
    // An unknown family fails when the socket is created, before any bind.
    EXPECT_EQ(CreateUDPSocket(0, 12345), -1);
    EXPECT_TRUE(log.HasLine(std::string("unable to allocate socket: ") + strerror(EAFNOSUPPORT) + "\n"));
}

// ---- lookup ----

addrinfo MakeEntry(sockaddr_storage& store, int family, const char* text, int port) {
    // The entry points into store, which must outlive it; store is zeroed first so unused bytes
    // are 0.
    memset(&store, 0, sizeof(store));
    addrinfo entry;
    memset(&entry, 0, sizeof(entry));
    entry.ai_family = family;
    entry.ai_addr = reinterpret_cast<sockaddr*>(&store);
    if (family == AF_INET) {
        sockaddr_in* v4 = reinterpret_cast<sockaddr_in*>(&store);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, text, &v4->sin_addr);
        entry.ai_addrlen = sizeof(sockaddr_in);
    } else if (family == AF_INET6) {
        sockaddr_in6* v6 = reinterpret_cast<sockaddr_in6*>(&store);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(port));
        inet_pton(AF_INET6, text, &v6->sin6_addr);
        entry.ai_addrlen = sizeof(sockaddr_in6);
    } else {
        // Other families get only the family field, which is enough for the selector to see and
        // skip them.
        store.ss_family = sa_family_t(family);
        entry.ai_addrlen = sizeof(sockaddr);
    }
    return entry;
}

TEST_F(SocketTest, LookupPicksFirstIPv6ElseLastIPv4) {
    struct Entry {
        int family;
        const char* text;
    };
    // IPv6 wins over IPv4 wherever it appears; with IPv4 only, the last one wins; other families
    // are skipped.
    struct Case {
        std::vector<Entry> entries;
        int code;
        const char* expected;
    } cases[] = {
        {{{AF_INET, "10.0.0.1"}, {AF_INET, "10.0.0.2"}, {AF_INET, "10.0.0.3"}}, 0, "10.0.0.3"},
        {{{AF_INET, "10.0.0.1"}, {AF_INET6, "2001:db8::1"}, {AF_INET6, "2001:db8::2"}, {AF_INET, "10.0.0.9"}},
         0, "2001:db8::1"},
        {{{AF_UNIX, ""}, {AF_INET, "10.0.0.4"}, {AF_UNIX, ""}}, 0, "10.0.0.4"},
        {{{AF_UNIX, ""}}, 1, nullptr},
        {{}, 1, nullptr},
    };
    for (const Case& c : cases) {
        // stores is sized once, so the addresses MakeEntry takes from it never move.
        std::vector<sockaddr_storage> stores(c.entries.size());
        std::vector<addrinfo> list;
        for (size_t i = 0; i < c.entries.size(); ++i)
            list.push_back(MakeEntry(stores[i], c.entries[i].family, c.entries[i].text, 80));
        // ai_next links are set only after every push_back, since growing list could move its
        // elements.
        for (size_t i = 0; i + 1 < list.size(); ++i) list[i].ai_next = &list[i + 1];
        sockaddr_storage result;
        memset(&result, 0, sizeof(result));
        // Returns 0 with the chosen address in result, or 1 when no IPv4 or IPv6 entry is present,
        // as with an empty list.
        EXPECT_EQ(SelectLookupResult(list.empty() ? nullptr : &list[0], &result), c.code);
        if (!c.expected) continue;
        char text[64];
        int port;
        EXPECT_TRUE(FormatAddress(reinterpret_cast<sockaddr*>(&result), text, sizeof(text), &port));
        EXPECT_STREQ(text, c.expected);
        EXPECT_EQ(port, 80);
    }
}

TEST_F(SocketTest, ResolveNumericAddressOnALookupThread) {
    // Lookups pass straight through here, so this only checks where the lookup runs and how often.
    BlockingResolver::Reset(true);
    SetLookupFunction(&BlockingResolver::Lookup);
    sockaddr_storage result;
    ASSERT_TRUE(ResolveAddress(&result, "127.0.0.1", 21141, SOCK_DGRAM, IPPROTO_UDP, AF_INET));
    EXPECT_EQ(BlockingResolver::calls.load(), 1);
    // The lookup ran on a thread other than the caller's.
    EXPECT_NE(BlockingResolver::thread, std::this_thread::get_id());
    char text[64];
    int port;
    ASSERT_TRUE(FormatAddress(reinterpret_cast<sockaddr*>(&result), text, sizeof(text), &port));
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(port, 21141);
    // A finished lookup leaves no pending record.
    EXPECT_EQ(GetPendingLookupCount(), 0);
}

TEST_F(SocketTest, LookupThatNeverAnswersIsAbandonedAfterTheTimeOut) {
    struct Case {
        int seconds;
    } cases[] = {{1}, {0}, {-1}, {-2147483647 - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        log.Clear();
        BlockingResolver::Reset(false);
        SetLookupFunction(&BlockingResolver::Lookup);
        SetLookupTimeoutSeconds(c.seconds);
        sockaddr_storage result;
        // The 0xAB fill shows that the result is cleared on time-out rather than left as it was.
        memset(&result, 0xAB, sizeof(result));
        EXPECT_FALSE(ResolveAddress(&result, "127.0.0.1", 80, SOCK_STREAM, IPPROTO_TCP, 0));
        EXPECT_TRUE(log.HasLine("getaddrinfo took too long to return a result!\n"));
        EXPECT_EQ(result.ss_family, 0);  // cleared
        // The thread still holds its record and frees it once it finishes.
        EXPECT_EQ(GetPendingLookupCount(), 1);
        // Releasing lets the abandoned thread finish and free its record before the next case.
        BlockingResolver::Release();
        EXPECT_TRUE(WaitForLookupsToFinish());
    }
}

TEST_F(SocketTest, LookupFailuresAreReported) {
    SetLookupFunction(&FailingLookup);
    sockaddr_storage result;
    EXPECT_FALSE(ResolveAddress(&result, "no.such.host", 80, SOCK_STREAM, IPPROTO_TCP, 0));
    // The log carries gai_strerror's text for the failure code.
    EXPECT_TRUE(log.HasLine(std::string("getaddrinfo error: ") + gai_strerror(EAI_NONAME) + "\n"));

    // Refused before any thread starts: a cut name or a wrapped port would
    // resolve something else.
    failingLookupCalls = 0;
    // 256 characters is one more than the longest accepted name.
    EXPECT_FALSE(ResolveAddress(&result, std::string(256, 'a').c_str(), 80, SOCK_STREAM, IPPROTO_TCP, 0));
    // 65536 and -1 do not fit a 16-bit port and are refused, as is a null name.
    EXPECT_FALSE(ResolveAddress(&result, "127.0.0.1", 65536, SOCK_STREAM, IPPROTO_TCP, 0));
    EXPECT_FALSE(ResolveAddress(&result, "127.0.0.1", -1, SOCK_STREAM, IPPROTO_TCP, 0));
    EXPECT_FALSE(ResolveAddress(&result, nullptr, 80, SOCK_STREAM, IPPROTO_TCP, 0));
    EXPECT_EQ(failingLookupCalls.load(), 0);
    // The longest name that fits is looked up as it is.
    EXPECT_FALSE(ResolveAddress(&result, std::string(255, 'a').c_str(), 80, SOCK_STREAM, IPPROTO_TCP, 0));
    // Exactly one lookup ran: the 255-character name was passed on and failed in FailingLookup.
    EXPECT_EQ(failingLookupCalls.load(), 1);
}

// ---- TCP over loopback ----

class NoopTimer : public Timer_Event {
public:
    using Timer_Event::Timer_Event;
    // Does nothing; the timer only exists to bound each Poll.
    void OnTimer(uint64_t) override {}
};

class TestListener : public NQTCPListen {
public:
    using NQTCPListen::NQTCPListen;
    // Records each accepted descriptor and the peer's address text for the test to check.
    void OnAccept(int connection, const sockaddr_in* peer) override {
        accepted.push_back(connection);
        char text[64];
        int port;
        FormatAddress(reinterpret_cast<const sockaddr*>(peer), text, sizeof(text), &port);
        peers.push_back(text);
    }
    std::vector<int> accepted;
    std::vector<std::string> peers;
};

class TestPacketTCP : public NQPacketTCP {
public:
    using NQPacketTCP::NQPacketTCP;
    // The first writable event means the connect attempt has ended. Its socket error is kept, and
    // the stream then watches for reads only, so writable events stop.
    void OnWritable() override {
        connected = true;
        error = GetSocketErrorCode();
        SetMode(kWantRead);
    }
    void OnPacket(const unsigned char* data, int length) override {
        packets.emplace_back(data, data + length);
        if (onPacket) onPacket();
    }
    // As an owner would: a closed stream is no longer watched.
    void OnDisconnect() override {
        disconnects++;
        SetMode(0);
    }
    // Zeroes the inherited count; called from a packet callback, it shows that bytes read along
    // with that packet are dropped.
    void EmptyBuffer() { count = 0; }

    std::vector<Bytes> packets;
    std::function<void()> onPacket;
    int disconnects = 0;
    bool connected = false;
    // Stays -1 until OnWritable stores the connect result.
    int error = -1;
};

class TCPTest : public SocketTest {
protected:
    // Runs the loop until the condition holds; each wait is bounded by a
    // guard timer that frozen engine time never fires.
    bool Pump(const std::function<bool()>& done) {
        NoopTimer guard(&loop);
        // At most 2000 rounds; the condition is checked before each Poll and once more at the end.
        for (int i = 0; i < 2000; ++i) {
            if (done()) return true;
            guard.Schedule(5);
            loop.Poll(1);
        }
        return done();
    }
    // Runs a fixed number of rounds with no stop condition, giving late data a chance to show up.
    void PumpRounds(int rounds) {
        NoopTimer guard(&loop);
        for (int i = 0; i < rounds; ++i) {
            guard.Schedule(5);
            loop.Poll(1);
        }
    }

    // A connected client and server pair of packet sockets.
    void Connect() {
        // Port 0 lets the system choose, and GetPort reports the chosen port.
        listener = new TestListener(0);
        ASSERT_EQ(listener->IsOpen(), 1);
        ASSERT_GT(listener->GetPort(), 0);
        listenerHandle = loop.AddIOEvent(listener);
        client = new TestPacketTCP();
        ASSERT_EQ(client->Connect("127.0.0.1", listener->GetPort()), 1);
        // While the connect is in progress the client wants both read and write; the write event
        // signals that it has finished.
        EXPECT_EQ(client->GetMode(), IO_Event::kWantRead | IO_Event::kWantWrite);
        clientHandle = loop.AddIOEvent(client);
        ASSERT_TRUE(Pump([&] { return client->connected && !listener->accepted.empty(); }));
        EXPECT_EQ(client->error, 0);
        EXPECT_EQ(listener->peers[0], "127.0.0.1");
        // The server wraps the accepted descriptor and is registered only after the accept,
        // watching for reads.
        server = new TestPacketTCP(listener->accepted[0], IO_Event::kWantRead);
        serverHandle = loop.AddIOEvent(server);
    }

    void SendRaw(const Bytes& bytes) {
        // Writes straight to the client's descriptor and bypasses SendPacket framing, so tests can
        // send split or invalid frames; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        ASSERT_EQ(send(client->GetFD(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

    void TearDown() override {
        // Events leave the loop before their objects are deleted; the base TearDown then handles
        // lookups and the clock.
        if (serverHandle) loop.RemoveIOEvent(serverHandle);
        if (clientHandle) loop.RemoveIOEvent(clientHandle);
        if (listenerHandle) loop.RemoveIOEvent(listenerHandle);
        delete server;
        delete client;
        delete listener;
        SocketTest::TearDown();
    }

    EventLoop loop;
    TestListener* listener = nullptr;
    TestPacketTCP* client = nullptr;
    TestPacketTCP* server = nullptr;
    IOEventHandle listenerHandle = nullptr, clientHandle = nullptr, serverHandle = nullptr;
};

// A two-byte big-endian length followed by that many fill bytes: Frame(1000, 'c') starts with 0x03
// 0xE8.
Bytes Frame(int length, unsigned char fill) {
    Bytes frame(size_t(length) + 2, fill);
    frame[0] = uint8_t(length >> 8);
    frame[1] = uint8_t(length);
    return frame;
}

TEST_F(TCPTest, ConnectAcceptAndPeerName) {
    Connect();
    char text[64];
    ASSERT_TRUE(GetPeerName(client->GetFD(), text, sizeof(text)));
    EXPECT_EQ(std::string(text), "127.0.0.1:" + std::to_string(listener->GetPort()));
    EXPECT_FALSE(GetPeerName(-1, text, sizeof(text)));
    EXPECT_EQ(client->GetSocketError(), nullptr);
}

TEST_F(TCPTest, PacketsOfEverySizeArriveWhole) {
    Connect();
    // Sizes run from 0 up to 8190, the largest size SendPacket accepts; 8191 is refused in a later
    // test.
    const int sizes[] = {0, 1, 300, 4096, 8190};
    for (int size : sizes) {
        Bytes payload(static_cast<size_t>(size), 0);
        // The pattern differs per size and position, so a shifted or mixed-up payload fails the
        // comparison.
        for (int i = 0; i < size; ++i) payload[size_t(i)] = uint8_t(i * 7 + size);
        EXPECT_TRUE(client->SendPacket(payload.data(), size));
        size_t before = server->packets.size();
        ASSERT_TRUE(Pump([&] { return server->packets.size() > before; })) << size;
        EXPECT_EQ(server->packets.back(), payload);
    }
    EXPECT_EQ(server->packets.size(), 5u);
    EXPECT_EQ(server->GetBufferedCount(), 0);
    EXPECT_EQ(server->disconnects, 0);
}

TEST_F(TCPTest, TwoFramesInOneReadAndAFrameInTwoParts) {
    Connect();
    Bytes both = Frame(3, 'a');
    Bytes second = Frame(5, 'b');
    both.insert(both.end(), second.begin(), second.end());
    SendRaw(both);
    // Both frames arrive in one write and may be read together, yet each is delivered separately.
    ASSERT_TRUE(Pump([&] { return server->packets.size() == 2; }));
    EXPECT_EQ(server->packets[0], Bytes(3, 'a'));
    EXPECT_EQ(server->packets[1], Bytes(5, 'b'));

    Bytes split = Frame(1000, 'c');
    SendRaw(Bytes(split.begin(), split.begin() + 1));  // half a length field
    // The single byte of the length field is held until the rest arrives.
    ASSERT_TRUE(Pump([&] { return server->GetBufferedCount() == 1; }));
    SendRaw(Bytes(split.begin() + 1, split.begin() + 600));
    // The 600 bytes are the 2-byte length and 598 payload bytes, still short of 1000, so nothing
    // is delivered yet.
    ASSERT_TRUE(Pump([&] { return server->GetBufferedCount() == 600; }));
    EXPECT_EQ(server->packets.size(), 2u);
    SendRaw(Bytes(split.begin() + 600, split.end()));
    ASSERT_TRUE(Pump([&] { return server->packets.size() == 3; }));
    EXPECT_EQ(server->packets[2], Bytes(1000, 'c'));
    EXPECT_EQ(server->GetBufferedCount(), 0);
}

TEST_F(TCPTest, CallbackThatEmptiesTheBufferDropsTheRest) {
    Connect();
    // Emptying the buffer during the first packet drops the second frame, even though its bytes
    // were already received.
    server->onPacket = [&] { server->EmptyBuffer(); };
    Bytes both = Frame(3, 'a');
    Bytes second = Frame(5, 'b');
    both.insert(both.end(), second.begin(), second.end());
    SendRaw(both);
    ASSERT_TRUE(Pump([&] { return !server->packets.empty(); }));
    PumpRounds(10);  // nothing more arrives
    EXPECT_EQ(server->packets.size(), 1u);
    EXPECT_EQ(server->GetBufferedCount(), 0);
}

TEST_F(TCPTest, BadFrameLengthsAreRejected) {
    Connect();
    // 8191 is one over the limit; a negative length and a null pointer are refused as well.
    EXPECT_FALSE(client->SendPacket(Bytes(8191).data(), 8191));
    EXPECT_TRUE(log.HasLine("SendPacket: packet too large\n"));
    EXPECT_FALSE(client->SendPacket(Bytes(4).data(), -1));
    EXPECT_FALSE(client->SendPacket(nullptr, 4));

    // A good frame, then a length field of 8191: the good one is delivered,
    // then the connection is closed.
    Bytes bytes = Frame(2, 'g');
    // 0x1F 0xFF is a length field of 8191.
    bytes.push_back(0x1F);
    bytes.push_back(0xFF);
    SendRaw(bytes);
    ASSERT_TRUE(Pump([&] { return server->disconnects > 0; }));
    EXPECT_EQ(server->packets.size(), 1u);
    EXPECT_TRUE(log.HasLine("Invalid packet size; disconnecting\n"));
    // The bad length closes the socket: the descriptor is -1, no events are wanted, the socket is
    // not open, and one disconnect callback has run.
    EXPECT_EQ(server->GetFD(), -1);
    EXPECT_EQ(server->GetMode(), 0);
    EXPECT_EQ(server->IsOpen(), 0);
    EXPECT_EQ(server->disconnects, 1);

    // The client sees the close; sending into it fails instead of raising SIGPIPE.
    ASSERT_TRUE(Pump([&] { return client->disconnects > 0; }));
    bool failed = false;
    // A send can still be accepted locally just after the peer closes, so it is retried up to 20
    // times with pumping until one fails.
    for (int i = 0; i < 20 && !failed; ++i) {
        failed = !client->SendPacket("x", 1);
        PumpRounds(2);
    }
    EXPECT_TRUE(failed);
}

TEST_F(TCPTest, ReconnectAndRefusedConnection) {
    Connect();
    int port = listener->GetPort();
    loop.RemoveIOEvent(listenerHandle);
    listenerHandle = nullptr;
    delete listener;  // nothing listens on the port any more
    listener = nullptr;

    // Connect closes the open socket first; the attempt then fails, at once or
    // through the first writable event.
    client->connected = false;
    // Returns 1 when the attempt is in progress and 0 when connect fails at once with a logged
    // error.
    int result = client->Connect("127.0.0.1", port);
    if (result == 1) {
        ASSERT_TRUE(Pump([&] { return client->connected; }));
        EXPECT_EQ(client->error, ECONNREFUSED);
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(log.HasLine(std::string("connect: ") + strerror(ECONNREFUSED) + "\n"));
    }
    // No bytes are kept from the earlier connection.
    EXPECT_EQ(client->GetBufferedCount(), 0);
}

TEST_F(TCPTest, UnresolvableNameAndListenFailures) {
    SetLookupFunction(&FailingLookup);
    TestPacketTCP tcp;
    // A failed lookup gives -1 and leaves no socket and no socket error.
    EXPECT_EQ(tcp.Connect("no.such.host", 80), -1);
    EXPECT_EQ(tcp.GetFD(), -1);
    EXPECT_EQ(tcp.IsOpen(), 0);
    EXPECT_EQ(tcp.GetSocketError(), nullptr);
    SetLookupFunction(nullptr);

    TestListener first(0);
    ASSERT_EQ(first.IsOpen(), 1);
    // A listener that opened watches for reads only.
    EXPECT_EQ(first.GetMode(), IO_Event::kWantRead);
    TestListener second(first.GetPort());  // the port is taken
    EXPECT_EQ(second.IsOpen(), 0);
    // A failed bind leaves the listener closed with port -1 and logs the errno text.
    EXPECT_EQ(second.GetPort(), -1);
    EXPECT_TRUE(log.HasLine(std::string("NQTCPListen: ") + strerror(EADDRINUSE) + "\n"));
    // 65536 is outside the port range, so this listener stays closed too.
    TestListener third(65536);
    EXPECT_EQ(third.IsOpen(), 0);
}

}  // namespace
