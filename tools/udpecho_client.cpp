// Tries the reliable-UDP transport against an echo server by hand: connects,
// sends count messages cycling through the given sizes, and reports what came
// back and the connection's statistics.
//
//   udpecho_client [-v level] [-t seconds] <address> <port> <count> <size>[,<size>...]
//
// Each message is a 4-byte number followed by a pattern of that number; its
// type is the number modulo 250. Sizes run from 4 to 2032 bytes; a message
// larger than the room the connection offers goes out as soon as it is
// offered any. Exit status 0 when every message came back exactly once and
// intact within the time limit (30 s by default).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/net/eventloop.h"
#include "nq/net/udpxcvr.h"
#include "toolutil.h"
#include "udpecho_common.h"

namespace {

// Produces the test messages on demand and checks every echo against the size and pattern that its
// id implies; seen_ counts arrivals per id, so duplicates and missing echoes can be told apart.
class EchoClient : public UDPReceiver {
public:
    EchoClient(int count, std::vector<int> sizes) : count_(count), sizes_(std::move(sizes)), seen_(size_t(count), 0) {}

    int OnReceive(const TransceiverRef&, int type, const void* data, int length) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        uint32_t id = 0;
        if (length >= 4)
            id = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        // An echo must carry an id below count, a type equal to id modulo 250 and exactly the size
        // chosen for that id. With sizes 4,100 and id 300, that is type 50 and sizes[300 % 2] = 4
        // bytes.
        bool good = length >= 4 && id < uint32_t(count_) && type == int(id % 250) && length == SizeOf(int(id));
        for (int i = 4; good && i < length; ++i)
            good = p[i] == Pattern(id, i);
        if (!good) {
            ++bad_;
            printf("bad echo: type %d, %d bytes\n", type, length);
            // Bad echoes are only counted; they never touch seen_, so they cannot make Done true.
            return 0;
        }
        // Only the first arrival of an id counts toward back_; later copies count as duplicates.
        if (seen_[id]++ == 0)
            ++back_;
        else
            ++duplicates_;
        if (GetLogVerbosity() > 0)
            printf("echo %u: type %d, %d bytes\n", id, type, length);
        return 1;
    }
    // Builds and sends at most one message per call. next_ advances only when Send does not return
    // a negative value, so a refused message is rebuilt with the same id on a later call.
    int OnCanSend(const TransceiverRef& connection, int) override
    {
        if (next_ >= count_)
            return 0;
        const int size = SizeOf(next_);
        std::vector<uint8_t> buf(static_cast<size_t>(size));
        // Writes the id into the first four bytes, least significant byte first.
        for (int i = 0; i < 4; ++i)
            buf[size_t(i)] = uint8_t(uint32_t(next_) >> (8 * i));
        for (int i = 4; i < size; ++i)
            buf[size_t(i)] = Pattern(uint32_t(next_), i);
        if (connection->Send(next_ % 250, buf.data(), size) < 0)
            return 0;
        ++next_;
        return 1;
    }
    void OnTimeout(const TransceiverRef&) override
    {
        printf("connection timed out\n");
        // Makes Done true, so the loop ends even though echoes are still missing.
        timedOut_ = true;
    }
    void OnConnected(const TransceiverRef&) override
    {
        printf("connected\n");
        fflush(stdout);
    }
    int ControlValue(int code, void* value) override
    {
        // Only code 3 is acted on, by printing value as a C string; every code gets 1.
        if (code == 3)
            printf("%s\n", static_cast<const char*>(value));
        return 1;
    }

    // Checked by the StopCheck in main on each loop pass.
    bool Done() const { return back_ == count_ || timedOut_; }
    int Sent() const { return next_; }
    int Back() const { return back_; }
    int Bad() const { return bad_; }
    int Duplicates() const { return duplicates_; }

private:
    // Sizes are used in turn by id. With sizes 4,100,2000, id 5 gets sizes[2] = 2000.
    int SizeOf(int id) const { return sizes_[size_t(id) % sizes_.size()]; }
    // The uint8_t conversion keeps the low 8 bits, so the pattern wraps every 256 values.
    static uint8_t Pattern(uint32_t id, int i) { return uint8_t(id * 13 + uint32_t(i)); }

    int count_;
    std::vector<int> sizes_;
    // One arrival counter per id, sized to count by the constructor.
    std::vector<int> seen_;
    int next_ = 0, back_ = 0, bad_ = 0, duplicates_ = 0;
    bool timedOut_ = false;
};

int Usage()
{
    fprintf(stderr, "usage: udpecho_client [-v level] [-t seconds] <address> <port> <count> <size>[,<size>...]\n"
                    "       sizes from 4 to 2032 bytes\n");
    return 2;
}

// Splits at commas, and each part must be a whole decimal number from 4 to 2032. An empty part, as
// in "8,,16", a trailing comma or an empty text, rejects the list, possibly after earlier sizes
// were appended.
bool ParseSizes(const char* text, std::vector<int>* sizes)
{
    std::string s(text);
    size_t start = 0;
    // Using <= instead of < lets the empty part after a trailing comma be examined and rejected.
    while (start <= s.size()) {
        const size_t comma = s.find(',', start);
        const std::string part = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        const long v = strtol(part.c_str(), &end, 10);
        if (part.empty() || *end || v < 4 || v > 2032)
            return false;
        sizes->push_back(int(v));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return !sizes->empty();
}

void PrintStats(UDPXcvr* connection, double seconds)
{
    UDPStats s;
    // All figures come from this one GetStats snapshot.
    connection->GetStats(&s);
    printf("statistics after %.2f s:\n", seconds);
    printf("  rtt %.1f ms +/- %.1f ms\n", s.rtt, s.rttDeviation);
    printf("  sent %llu bytes, received %llu bytes (datagram length + 32 each)\n",
           static_cast<unsigned long long>(s.bytesSent), static_cast<unsigned long long>(s.bytesReceived));
    printf("  send rate %llu bit/s, receive rate %llu bit/s (last full minute)\n",
           static_cast<unsigned long long>(s.sendRate), static_cast<unsigned long long>(s.receiveRate));
    printf("  queued %llu, in flight %llu, lost %llu (%.1f%%)\n", static_cast<unsigned long long>(s.packetsQueued),
           static_cast<unsigned long long>(s.packetsInFlight), static_cast<unsigned long long>(s.lostPackets),
           double(s.lossPercent));
    printf("  datagram limit %d, largest received %d\n", s.datagramLimit, s.largestReceived);
}

} // namespace

int main(int argc, char** argv)
{
    // Without -t the limit is 30 s. A zero or negative -t value becomes 1 s at the alarm call.
    int seconds = 30;
    const int argi = ParseEchoOptions(argc, argv, &seconds);
    if (argi < 0 || argc - argi != 4)
        return Usage();
    const char* address = argv[argi];
    // atoi yields 0 for text that is not a number, and the range check below then rejects it.
    const int port = atoi(argv[argi + 1]);
    const int count = atoi(argv[argi + 2]);
    std::vector<int> sizes;
    if (count < 1 || port < 1 || port > 65535 || !ParseSizes(argv[argi + 3], &sizes))
        return Usage();

    GameLog log;
    SetGameLog(&log);
    EventLoop loop;
    EchoClient app(count, sizes);
    UDPXcvrRef connection = UDPXcvrRef::Adopt(new UDPXcvr(&loop, &app));
    // Taken before Connect, so the elapsed time and the message rate include connection setup.
    const int64_t start = EngineNowMs();
    if (!connection->Connect(address, port)) {
        printf("cannot connect to %s port %d\n", address, port);
        // The connection is released before the log is cleared, the same order used at the normal
        // end.
        connection.Reset();
        SetGameLog(nullptr);
        return 1;
    }
    // Signals are routed to the stop flag only once Connect has succeeded.
    StopOnSignal(SIGINT);
    StopOnSignal(SIGALRM);
    alarm(unsigned(seconds > 0 ? seconds : 1));
    // Every echo back or the connection gone ends the run, as does the time
    // limit (SIGALRM) or an interrupt.
    StopCheck doneCheck(&loop, [&app] { return app.Done(); });
    // Registered before Run so the check is made on every pass, and unregistered before the loop
    // and app are used for the report.
    doneCheck.Register();
    loop.Run();
    doneCheck.Unregister();
    // Cancels a pending alarm so it cannot arrive during the report and shutdown.
    alarm(0);
    const double elapsed = double(EngineNowMs() - start) / 1000.0;
    printf("sent %d of %d, %d came back, %d duplicates, %d bad\n", app.Sent(), count, app.Back(), app.Duplicates(),
           app.Bad());
    // Guards the division when the run took under a millisecond.
    if (elapsed > 0)
        printf("%.0f messages per second\n", app.Back() / elapsed);
    PrintStats(connection.get(), elapsed);

    // Tell the server we are gone, then close.
    connection->Send(252, nullptr, 0);
    // The goodbye message is queued first, then the send-all option is set before Close. The
    // reference is reset only after Close.
    connection->Control(UDPXcvr::OPTION_SEND_ALL_NOW, 0);
    connection->Close();
    connection.Reset();
    SetGameLog(nullptr);
    // A run succeeds only if every id came back, with no bad echo and no duplicate. Missing or
    // timed-out echoes give 1.
    return app.Back() == count && app.Bad() == 0 && app.Duplicates() == 0 ? 0 : 1;
}
