// Helpers of the reliable-UDP tests: a frozen game clock, a raw UDP socket
// that plays the peer byte by byte, a log that records lines, and a receiver
// that records callbacks.
#ifndef TESTS_NQ_NET_TRANSPORT_TEST_UTIL_H
#define TESTS_NQ_NET_TRANSPORT_TEST_UTIL_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/net/udpxcvr.h"
#include "testlog.h"

typedef std::vector<uint8_t> Bytes;

// Waits (for at most ms) until a datagram can be read from fd. Loopback
// delivery is normally done before sendto returns; on a loaded machine the
// kernel may finish it a moment later.
inline bool WaitReadable(int fd, int ms = 2000)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
}

// Game time frozen at a chosen start; Advance moves it.
class FrozenClock {
public:
    explicit FrozenClock(int64_t start = 1000000)
    {
        SetClockOverrideMode(-1);
        SetClockOverrideTime(start);
        clock = new GameClock();
        clock->Reset(int32_t(start));
        SetCurrentGameClock(clock);
    }
    ~FrozenClock()
    {
        SetCurrentGameClock(nullptr);
        delete clock;
        SetClockOverrideMode(0);
    }
    void Advance(int ms) { AdvanceFrozenTime(ms); }
    uint32_t Now() const { return GetEngineTimeMs(); }

private:
    GameClock* clock;
};

// Collects every log line while it lives: installs itself as the game log
// and on leaving puts back the previous log and verbosity.
class InstalledLog : public RecordingLog {
private:
    ScopedGameLog scope_{this};
};

// A bound, non-blocking IPv4 UDP socket on 127.0.0.1 with a port the system
// chose.
class RawPeer {
public:
    RawPeer()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Loopback(0);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    ~RawPeer() { close(fd); }

    static sockaddr_in Loopback(int port)
    {
        sockaddr_in a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    sockaddr_in Address() const { return Loopback(port); }

    // One pending datagram, or false when none is there (after waiting up to
    // waitMs for one).
    bool Receive(Bytes* out, sockaddr_in* from = nullptr, int waitMs = 0)
    {
        if (waitMs > 0)
            WaitReadable(fd, waitMs);
        uint8_t buf[4096];
        sockaddr_in f;
        socklen_t len = sizeof f;
        const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&f), &len);
        if (n < 0)
            return false;
        out->assign(buf, buf + n);
        if (from)
            *from = f;
        lastFrom = f;
        return true;
    }
    std::vector<Bytes> ReceiveAll()
    {
        std::vector<Bytes> all;
        Bytes d;
        while (Receive(&d))
            all.push_back(d);
        return all;
    }
    void SendTo(const sockaddr_in& to, const Bytes& data)
    {
        EXPECT_EQ(sendto(fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  ssize_t(data.size()));
    }
    void Reply(const Bytes& data) { SendTo(lastFrom, data); }

    int fd;
    int port;
    sockaddr_in lastFrom{};
};

inline Bytes U32(uint32_t v)
{
    return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline uint32_t ReadLE32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Records what a connection tells its application; hooks let a test act
// inside a callback.
class RecordingReceiver : public UDPReceiver {
public:
    struct Message {
        int type;
        Bytes data;
    };

    int OnReceive(const TransceiverRef&, int type, const void* data, int length) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        received.push_back(Message{type, Bytes(p, p + length)});
        if (onReceive)
            onReceive(type, received.back().data);
        return 1;
    }
    void OnTimeout(const TransceiverRef&) override
    {
        ++timeouts;
        timeoutAt = GetEngineTimeMs();
    }
    void OnConnected(const TransceiverRef&) override
    {
        ++connected;
        connectedAt = GetEngineTimeMs();
    }
    int OnCanSend(const TransceiverRef& connection, int room) override
    {
        ++canSendCalls;
        lastRoom = room;
        return onCanSend ? onCanSend(connection, room) : 0;
    }
    int OnAllAcknowledged(const TransceiverRef&) override
    {
        ++allAcknowledged;
        return 1;
    }
    int ControlValue(int code, void* value) override
    {
        if (code == 1)
            *static_cast<uint64_t*>(value) = valueToSend;
        else if (code == 2)
            valuesReceived.push_back(*static_cast<uint64_t*>(value));
        else if (code == 3)
            warnings.push_back(static_cast<const char*>(value));
        return 1;
    }

    std::vector<Message> received;
    int timeouts = 0;
    uint32_t timeoutAt = 0;
    int connected = 0;
    uint32_t connectedAt = 0;
    int canSendCalls = 0;
    int lastRoom = 0;
    int allAcknowledged = 0;
    uint64_t valueToSend = 0;
    std::vector<uint64_t> valuesReceived;
    std::vector<std::string> warnings;
    std::function<int(const TransceiverRef&, int)> onCanSend;
    std::function<void(int, const Bytes&)> onReceive;
};

#endif
