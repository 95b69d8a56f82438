// Messages per second through the reliable-UDP transport over 127.0.0.1: a
// client connection sends, a listener's connection receives (and, in the
// echo case, sends every message back). Both event loops run on this thread
// in real time, polled without waiting.
#include <benchmark/benchmark.h>

#include <memory>

#include "nq/kernel/gamelog.h"
#include "nq/net/eventloop.h"
#include "nq/net/udplisten.h"
#include "nq/net/udpxcvr.h"

namespace {

// Discards every line, so the transport's logging costs nothing while it is installed by Pair.
class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

// Sends while it has a budget; counts what arrives; echoes when asked to.
class Counter : public UDPReceiver, public ConnectionUDPReceiver {
public:
    // Every connection the listener accepts reports to this same object, so one Counter tallies
    // all of them.
    UDPReceiver* OnNewConnection(const char*) override { return this; }
    int OnReceive(const TransceiverRef& c, int type, const void* data, int length) override
    {
        // In echo mode each arrival adds one owed reply, which OnCanSend sends before any budgeted
        // message.
        ++received;
        if (echo)
            ++owed;
        (void)c, (void)type, (void)data, (void)length;
        return 1;
    }
    int OnCanSend(const TransceiverRef& c, int room) override
    {
        // The payload is clamped to the room offered: with size 666 and room 500, 500 bytes go
        // out.
        int n = size < room ? size : room;
        if (owed > 0) {
            if (c->Send(2, payload, n) < 0)
                return 0;
            --owed;
            return 1;
        }
        // Returns 0 once nothing is owed and the budget is spent, or when Send fails, and 1 after
        // each message sent.
        if (budget <= 0)
            return 0;
        if (c->Send(1, payload, n) < 0)
            return 0;
        --budget;
        return 1;
    }
    void OnTimeout(const TransceiverRef&) override { timedOut = true; }
    void OnConnected(const TransceiverRef&) override { connected = true; }

    // Send reads up to size bytes from here, so size must stay at most 2048.
    uint8_t payload[2048] = {};
    int size = 16;
    long budget = 0;
    long owed = 0;
    long received = 0;
    bool echo = false;
    bool connected = false;
    bool timedOut = false;
};

struct Pair {
    QuietLog log;
    EventLoop clientLoop, serverLoop;
    Counter clientApp, serverApp;
    std::unique_ptr<UDPListen> listener;
    UDPXcvrRef client;

    explicit Pair(bool echo)
    {
        SetGameLog(&log);
        serverApp.echo = echo;
        // Port 0 lets the system choose a free port; the client connects to whatever GetPort
        // reports.
        listener = std::make_unique<UDPListen>(&serverLoop, &serverApp, "127.0.0.1", 0);
        client = UDPXcvrRef::Adopt(new UDPXcvr(&clientLoop, &clientApp));
        client->Connect("127.0.0.1", listener->GetPort());
        // Pumps up to 100000 times until both sides are connected; the benchmarks skip if the
        // client never connected.
        for (int i = 0; i < 100000 && !(clientApp.connected && serverApp.connected); ++i)
            Pump();
    }
    ~Pair()
    {
        client.Reset();
        listener.reset();
        // Cleared only after client and listener are gone, so their teardown still writes to log.
        SetGameLog(nullptr);
    }
    void Pump()
    {
        clientLoop.Poll(0);
        serverLoop.Poll(0);
    }
};

void BM_OneWay(benchmark::State& state)
{
    Pair pair(false);
    if (!pair.clientApp.connected) {
        state.SkipWithError("no connection");
        return;
    }
    pair.clientApp.size = int(state.range(0));
    const long batch = 1000;
    for (auto _ : state) {
        // The target counts on from what arrived before, so a message left over from an earlier
        // batch counts toward this one; the wait also ends if the client times out.
        const long target = pair.serverApp.received + batch;
        pair.clientApp.budget = batch;
        pair.client->RequestSend();
        while (pair.serverApp.received < target && !pair.clientApp.timedOut)
            pair.Pump();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * batch);
    state.SetBytesProcessed(int64_t(state.iterations()) * batch * state.range(0));
}
BENCHMARK(BM_OneWay)->Arg(16)->Arg(256)->Arg(666)->Unit(benchmark::kMillisecond);

void BM_Echo(benchmark::State& state)
{
    Pair pair(true);
    if (!pair.clientApp.connected) {
        state.SkipWithError("no connection");
        return;
    }
    pair.clientApp.size = pair.serverApp.size = int(state.range(0));
    const long batch = 1000;
    for (auto _ : state) {
        // Only replies count here: each of the 1000 messages reaches the server and returns before
        // the client's received count reaches the target.
        const long target = pair.clientApp.received + batch;
        pair.clientApp.budget = batch;
        pair.client->RequestSend();
        while (pair.clientApp.received < target && !pair.clientApp.timedOut)
            pair.Pump();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * batch);
}
BENCHMARK(BM_Echo)->Arg(16)->Arg(666)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
