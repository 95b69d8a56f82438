// libFuzzer target for the reliable-UDP datagram parser and the receive
// state machine behind it.
//
// Input: a script of records, each starting with an operation byte:
//   op % 6 == 0  [len lo][len hi][len bytes]  a datagram from the peer (len % 2049)
//   op % 6 == 1  [ms]                          game time moves ms * 16
//   op % 6 == 2  [len]                         the application sends len * 8 bytes
//   op % 6 == 3  [size lo][size hi]            fixed datagram size option
//   op % 6 == 4                                one event-loop pass
//   op % 6 == 5  [address][port][set]          a peer-table change (checked against a map)
// Every datagram is also read as a bare header. The connection is an accepted
// one of a listener on 127.0.0.1; what it sends goes to a sink socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/net/eventloop.h"
#include "nq/net/lockable.h"
#include "nq/net/peertable.h"
#include "nq/net/udpdatagram.h"
#include "nq/net/udplisten.h"
#include "nq/net/udpxcvr.h"

namespace {

class SilentLog : public GameLog {
public:
    void Write(const char*) override {}
};

class Sink : public UDPReceiver, public ConnectionUDPReceiver {
public:
    UDPReceiver* OnNewConnection(const char*) override { return this; }
    int OnReceive(const TransceiverRef&, int type, const void* data, int length) override
    {
        if (type < 0 || type > 249 || length < 0 || length > MAX_PACKETSIZE || (length > 0 && !data))
            abort();
        const uint8_t* p = static_cast<const uint8_t*>(data);
        unsigned sum = 0;
        for (int i = 0; i < length; ++i)
            sum += p[i];  // touches every byte the transport hands over
        checksum += sum;
        return 1;
    }
    void OnTimeout(const TransceiverRef&) override {}
    void OnConnected(const TransceiverRef&) override {}
    int OnCanSend(const TransceiverRef& c, int room) override
    {
        if (room <= 0 || room > 2047 - 15)
            abort();
        if (wantSend <= 0)
            return 0;
        static const uint8_t zeros[2048] = {};
        const int n = wantSend < room ? wantSend : room;
        wantSend = 0;
        return c->Send(1, zeros, n) >= 0;
    }
    int ControlValue(int code, void* value) override
    {
        if (code == 1)
            *static_cast<uint64_t*>(value) = 0x12345678;
        return 1;
    }
    int wantSend = 0;
    unsigned checksum = 0;
};

class Entry : public NQLockable {};

// A peer table driven by the input and compared with a map after each change.
class TableCheck {
public:
    ~TableCheck()
    {
        for (auto& kv : model)
            kv.second->Release();
    }
    void Change(unsigned address, unsigned port, bool set)
    {
        sockaddr_in key;
        memset(&key, 0, sizeof key);
        key.sin_family = AF_INET;
        key.sin_addr.s_addr = htonl(0x0a000000u + (address & 15));
        key.sin_port = htons(uint16_t(port & 15));
        const unsigned id = (address & 15) << 4 | (port & 15);
        auto it = model.find(id);
        if (set) {
            Entry* e = new Entry;
            table.Set(key, e);
            if (it != model.end())
                it->second->Release();
            model[id] = e;
        } else {
            table.Set(key, nullptr);
            if (it != model.end()) {
                it->second->Release();
                model.erase(it);
            }
        }
        if (table.Find(key) != (set ? model[id] : nullptr) || table.CountLive() != int(model.size()))
            abort();
    }

private:
    PeerTable table;
    std::map<unsigned, Entry*> model;
};

struct World {
    SilentLog log;
    GameClock* clock;
    EventLoop loop;
    Sink sink;
    UDPListen* listener;
    int sinkFd;
    sockaddr_in sinkAddress;

    World()
    {
        SetGameLog(&log);
        SetClockOverrideMode(-1);
        SetClockOverrideTime(1000000);
        clock = new GameClock();
        SetCurrentGameClock(clock);
        listener = new UDPListen(&loop, &sink, "127.0.0.1", 0);
        sinkFd = socket(AF_INET, SOCK_DGRAM, 0);
        memset(&sinkAddress, 0, sizeof sinkAddress);
        sinkAddress.sin_family = AF_INET;
        sinkAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(sinkFd, reinterpret_cast<sockaddr*>(&sinkAddress), sizeof sinkAddress);
        socklen_t len = sizeof sinkAddress;
        getsockname(sinkFd, reinterpret_cast<sockaddr*>(&sinkAddress), &len);
        fcntl(sinkFd, F_SETFL, O_NONBLOCK);
    }
    void Drain()
    {
        uint8_t buf[4096];
        while (recv(sinkFd, buf, sizeof buf, 0) > 0) {
        }
    }
};

World& TheWorld()
{
    static World* world = new World();
    return *world;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = TheWorld();
    UDPXcvrRef conn = UDPXcvrRef::Adopt(new UDPXcvr(&w.sink, w.listener, w.sinkAddress));
    TableCheck tableCheck;
    size_t pos = 0;
    auto byte = [&]() -> unsigned { return pos < size ? data[pos++] : 0; };
    while (pos < size) {
        switch (byte() % 6) {
        case 0: {
            size_t len = (byte() | byte() << 8) % 2049;
            if (len > size - pos)
                len = size - pos;
            UDPDatagramHeader h;
            ParseUDPDatagramHeader(data + pos, int(len), &h);
            conn->OnDatagram(data + pos, int(len));
            pos += len;
            break;
        }
        case 1:
            AdvanceFrozenTime(int(byte()) * 16);
            break;
        case 2:
            w.sink.wantSend = int(byte()) * 8;
            conn->RequestSend();
            break;
        case 3:
            conn->Control(UDPXcvr::OPTION_FIXED_SIZE, intptr_t(byte() | byte() << 8));
            break;
        case 4:
            w.loop.Poll(0);
            break;
        default: {
            const unsigned address = byte();
            const unsigned port = byte();
            tableCheck.Change(address, port, byte() & 1);
            break;
        }
        }
    }
    w.loop.Poll(0);
    conn->Detach();
    conn->Close();
    conn.Reset();
    w.loop.Poll(0);
    w.Drain();
    return 0;
}
