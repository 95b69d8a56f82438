// Echo server on the reliable-UDP listener: every application message that
// arrives goes back to its sender with the same type.
//
//   udpecho_server [-v level] [-t seconds] <address> <port>
//
// address is a numeric local IPv4 address ("127.0.0.1", or "0.0.0.0" for
// every address); port 0 lets the system choose (the port is printed). It
// runs until interrupted, or for the given number of seconds. Time is real
// time: no game clock is installed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <vector>

#include <unistd.h>

#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/net/eventloop.h"
#include "nq/net/udplisten.h"
#include "nq/net/udpxcvr.h"
#include "toolutil.h"
#include "udpecho_common.h"

namespace {

struct Message {
    int type;
    std::vector<uint8_t> data;
};

// One receiver for every connection: the callbacks say which one. Messages
// the connection's queue cannot take at once wait here.
class EchoReceiver : public UDPReceiver, public ConnectionUDPReceiver {
public:
    explicit EchoReceiver(UDPListen** listener) : listener_(listener) {}

    UDPReceiver* OnNewConnection(const char* peer) override
    {
        printf("new peer %s\n", peer);
        fflush(stdout);
        return this;
    }
    int OnReceive(const TransceiverRef& connection, int type, const void* data, int length) override
    {
        UDPXcvr* c = static_cast<UDPXcvr*>(connection.get());
        const uint8_t* p = static_cast<const uint8_t*>(data);
        std::deque<Message>& waiting = pending_[c];
        // A full queue would refuse (and print so): keep the message here.
        if (!waiting.empty() || c->GetQueue().InFlight() >= PQBUF_NUM || c->Send(type, data, length) < 0)
            waiting.push_back(Message{type, std::vector<uint8_t>(p, p + length)});
        c->RequestSend();
        ++echoed_;
        return 1;
    }
    int OnCanSend(const TransceiverRef& connection, int) override
    {
        UDPXcvr* c = static_cast<UDPXcvr*>(connection.get());
        auto it = pending_.find(c);
        if (it == pending_.end() || it->second.empty())
            return 0;
        const Message& m = it->second.front();
        if (c->Send(m.type, m.data.data(), int(m.data.size())) < 0)
            return 0;
        it->second.pop_front();
        return 1;
    }
    void OnTimeout(const TransceiverRef& connection) override
    {
        UDPXcvr* c = static_cast<UDPXcvr*>(connection.get());
        Report(c, "timed out");
        pending_.erase(c);
        if (*listener_)
            (*listener_)->Forget(c);
    }
    void OnConnected(const TransceiverRef& connection) override
    {
        Report(static_cast<UDPXcvr*>(connection.get()), "connected");
    }
    int ControlValue(int code, void* value) override
    {
        if (code == 1)
            *static_cast<uint64_t*>(value) = GetEngineTimeMs();
        else if (code == 3)
            printf("%s\n", static_cast<const char*>(value));
        return 1;
    }

    long Echoed() const { return echoed_; }

private:
    void Report(UDPXcvr* c, const char* what)
    {
        UDPStats s;
        c->GetStats(&s);
        printf("connection %p %s: limit %d, rtt %.1f+/-%.1f ms, sent %llu bytes, received %llu bytes\n",
               static_cast<void*>(c), what, s.datagramLimit, s.rtt, s.rttDeviation,
               static_cast<unsigned long long>(s.bytesSent), static_cast<unsigned long long>(s.bytesReceived));
        fflush(stdout);
    }

    UDPListen** listener_;
    std::map<UDPXcvr*, std::deque<Message>> pending_;
    long echoed_ = 0;
};

int Usage()
{
    fprintf(stderr, "usage: udpecho_server [-v level] [-t seconds] <address> <port>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 0;
    const int argi = ParseEchoOptions(argc, argv, &seconds);
    if (argi < 0 || argc - argi != 2)
        return Usage();
    const char* address = argv[argi];
    const int port = atoi(argv[argi + 1]);

    GameLog log;
    SetGameLog(&log);
    StopOnSignal(SIGINT);
    StopOnSignal(SIGTERM);

    EventLoop loop;
    UDPListen* listener = nullptr;
    EchoReceiver echo(&listener);
    listener = new UDPListen(&loop, &echo, address, port);
    if (!listener->IsOpen()) {
        delete listener;
        return 1;
    }
    printf("listening on %s port %d\n", address, listener->GetPort());
    fflush(stdout);

    StopOnSignal(SIGALRM);
    if (seconds > 0)
        alarm(unsigned(seconds));
    StopCheck stopCheck(&loop);
    stopCheck.Register();
    loop.Run();
    stopCheck.Unregister();
    printf("echoed %ld messages\n", echo.Echoed());
    UDPListen* gone = listener;
    listener = nullptr;
    delete gone;
    SetGameLog(nullptr);
    return 0;
}
