// wgafdemo: a small command-line client of the game-server link. It starts
// nothing itself: it connects to a running server (normally the stand-in of
// tools/gameserver), logs in, sends a few items and a chat line, prints
// every report its EventIF receives, and logs out.
//
//   wgafdemo [options] <address> <loginname>
//
// The password comes from the environment variable QUORVATH_PASSWORD, or
// else from the first line of standard input, never from the command line.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "nq/encode/encbuf.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/net/eventloop.h"
#include "quorvath2/wgafnet/chat.h"
#include "quorvath2/wgafnet/eventbuf.h"
#include "quorvath2/wgafnet/login.h"
#include "quorvath2/wgafnet/networkif.h"
#include "toolutil.h"

namespace {

// Printed to stdout for -h, which then exits 0, and to stderr after a bad argument, which returns
// 2.
const char kUsage[] =
    "usage: wgafdemo [options] <address> <loginname>\n"
    "\n"
    "Logs in to the game server at address, sends a game event, an object's\n"
    "add, update and remove, a server request, a chat line and a large event\n"
    "(which travels in fragments), prints what the server sends, logs out.\n"
    "The password is read from QUORVATH_PASSWORD or from standard input.\n"
    "\n"
    "  -p, --port N       server UDP port (default 21141)\n"
    "  --protocol N       protocol version byte (default 1)\n"
    "  --no-worker        do the login work on the main thread\n"
    "  --seconds N        how long to wait for answers after sending (default 3)\n"
    "  -v N               log verbosity (default 0)\n"
    "  -h, --help         this text\n";

// Reads a text written with PutString; "" when there is none.
std::string ReadText(EncodeBuffer& in)
{
    char text[256];
    // GetString is bounded by the 256-byte local buffer.
    in.GetString(text, sizeof text, EncodeContext::ASCII);
    return text;
}

// Prints every report of the link, decoding the ones the demo knows.
class PrintingEvents : public EventIF {
public:
    explicit PrintingEvents(GameClock* clock_) : clock(clock_) {}

    // Only the first sync is printed, but every call resynchronises the clock.
    void SyncTime(uint32_t serverTimeMs, int roundTripMs) override
    {
        if (syncs++ == 0)
            printf("  SyncTime: server clock %u ms, round trip %d ms\n", serverTimeMs, roundTripMs);
        // A negative round trip is clamped to 0 before the unsigned conversion, so -5 becomes 0
        // rather than a huge value.
        clock->SyncToServer(int32_t(serverTimeMs), uint32_t(roundTripMs < 0 ? 0 : roundTripMs));
    }
    void ServerReport(const char* text) override { printf("  ServerReport: %s\n", text); }
    void ObjectAdd(uint32_t node, uint32_t id, uint32_t type, EncodeBuffer* state) override
    {
        // The state is not decoded; only its bit length is shown.
        printf("  ObjectAdd: node %u object %u type %u, %d state bits\n", node, id, type, state->GetBitLength());
    }
    void ObjectRemove(uint32_t node, uint32_t id) override { printf("  ObjectRemove: node %u object %u\n", node, id); }
    void ObjectUpdate(uint32_t node, uint32_t id, EncodeBuffer* state) override
    {
        printf("  ObjectUpdate: node %u object %u, %d state bits\n", node, id, state->GetBitLength());
    }
    void UserAdd(uint32_t user, uint32_t number, EncodeBuffer* data) override
    {
        // Reading the name consumes text from data.
        printf("  UserAdd: user %u number %u name \"%s\"\n", user, number, ReadText(*data).c_str());
    }
    void UserRemove(uint32_t user) override { printf("  UserRemove: user %u\n", user); }
    void UserUpdate(uint32_t user, EncodeBuffer* data) override
    {
        printf("  UserUpdate: user %u, %d bits\n", user, data->GetBitLength());
    }
    // gameEvents counts every event, chats included. chats counts only chat events, and main's
    // exit status depends on it.
    void GameEvent(EncodeBuffer* event, uint32_t node, int) override
    {
        ++gameEvents;
        // The bit length is taken before the code byte is read.
        const int bits = event->GetBitLength();
        if (event->GetUInt8(EncodeContext::GETYPE) == kChatEventCode) {
            // For a chat event, a scope byte and then the text follow the code byte, and they are
            // read in that order.
            const int type = event->GetUInt8(EncodeContext::CHATSCOPE);
            printf("  GameEvent: chat type %d from node %u: \"%s\"\n", type, node, ReadText(*event).c_str());
            ++chats;
            return;
        }
        printf("  GameEvent: from node %u, %d bits\n", node, bits);
    }
    void ServerNotify(int type, EncodeBuffer* data) override
    {
        // Recorded before any decoding, including when data is null, so LogIn's loop sees every
        // notify type.
        lastNotify = type;
        if (!data) {
            printf("  ServerNotify %d\n", type);
            return;
        }
        if (type == 4 && data->GetBitLength() > 0) {
            // Type 4 with a payload carries a flag followed by a text.
            const int flag = data->GetBool();
            printf("  ServerNotify 4 (%d): %s", flag, ReadText(*data).c_str());
            return;
        }
        if (type == 60) {
            const std::string text = ReadText(*data);
            // Type 60 is read as a text, two 32-bit integers and a second text, in that order. The
            // reads must follow the order the payload was written in.
            const int a = data->GetInt32(EncodeContext::NONE);
            const int b = data->GetInt32(EncodeContext::NONE);
            printf("  ServerNotify 60: \"%s\" (%d, %d, \"%s\")\n", text.c_str(), a, b, ReadText(*data).c_str());
            return;
        }
        printf("  ServerNotify %d: \"%s\"\n", type, ReadText(*data).c_str());
    }

    // These fields are public so that Demo::LogIn and main can read them directly.
    GameClock* clock;
    int syncs = 0;
    int gameEvents = 0;
    int chats = 0;
    // -1 means no notify has arrived yet.
    int lastNotify = -1;
};

// The chat sender of the demo: lines go out as game events of the link.
class DemoChat : public EventBaseClient {
public:
    explicit DemoChat(NetworkIF* net_) : net(net_) {}
    // Chat lines and other events sent through this client go to the link with first argument 0
    // and the given target. Local events are dropped.
    void SendGameEvent(EncodeBuffer* event, uint32_t target, int) override { net->SendGameEvent(0, event, target); }
    void LocalGameEvent(int, EncodeBuffer*) override {}

private:
    NetworkIF* net;
};

// Defaults match those listed in kUsage.
struct DemoOptions {
    const char* address = nullptr;
    const char* loginName = nullptr;
    int port = kGameServerPort;
    int protocol = 1;
    bool worker = true;
    int seconds = 3;
    int verbosity = 0;
};

bool ParseArguments(int argc, char** argv, DemoOptions* o)
{
    // Options may appear anywhere. The first two words without a leading dash become address and
    // loginname, and a third is rejected.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // next is null after the last argument, so ParseNumber fails for a trailing "-p" with no
        // value.
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (a == "-h" || a == "--help") {
            fputs(kUsage, stdout);
            exit(0);
        } else if (a == "-p" || a == "--port") {
            // The comma operator skips the value whether or not it parsed; a failed parse returns
            // false below anyway.
            ok = ParseNumber(next, 1, 65535, &o->port), ++i;
        } else if (a == "--protocol") {
            ok = ParseNumber(next, 0, 255, &o->protocol), ++i;
        } else if (a == "--seconds") {
            // Accepts values from 0 to 600, so "--seconds 700" is rejected.
            ok = ParseNumber(next, 0, 600, &o->seconds), ++i;
        } else if (a == "-v") {
            ok = ParseNumber(next, 0, 9, &o->verbosity), ++i;
        } else if (a == "--no-worker") {
            o->worker = false;
        } else if (a[0] != '-' && !o->address) {
            o->address = argv[i];
        } else if (a[0] != '-' && !o->loginName) {
            o->loginName = argv[i];
        } else {
            ok = false;
        }
        if (!ok) {
            fprintf(stderr, "wgafdemo: bad or incomplete argument %s\n", a.c_str());
            return false;
        }
    }
    // A missing operand returns false without a message of its own; main then prints the usage.
    return o->address && o->loginName;
}

// From QUORVATH_PASSWORD, else the first line of standard input.
bool ReadPassword(char* out, size_t size)
{
    const char* env = getenv("QUORVATH_PASSWORD");
    if (env) {
        // The environment wins over standard input, and snprintf cuts the password to size - 1
        // characters.
        snprintf(out, size, "%s", env);
        return true;
    }
    // The prompt is written only when standard input is a terminal, so piped input stays silent.
    if (isatty(0))
        fprintf(stderr, "password: ");
    if (!fgets(out, int(size), stdin))
        return false;
    // Strips the line end. A longer line is cut at size - 1 characters, and the rest stays unread
    // in stdin.
    out[strcspn(out, "\r\n")] = 0;
    return true;
}

class Demo {
public:
    // The clock is reset and made current before CreateWGAFClient runs. events can take &clock in
    // the initializer list because clock is declared before events.
    Demo(const DemoOptions& o) : options(o), events(&clock)
    {
        clock.Reset(0);
        SetCurrentGameClock(&clock);
        net = CreateWGAFClient(&loop, &events, o.worker);
    }
    ~Demo()
    {
        // The link is deleted while loop and clock are still alive, and the current clock is
        // cleared afterwards.
        delete net;
        SetCurrentGameClock(nullptr);
    }

    // One frame: the clock, then one pass of the loop without waiting.
    void Frame()
    {
        clock.Update();
        loop.Poll(0);
        // Each frame sleeps 10 ms. RunFor(ms) therefore runs ms/10 frames, rounded up, so
        // RunFor(305) runs 31 frames, and real time is longer by the work done in each frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    void RunFor(int ms)
    {
        for (int t = 0; t < ms; t += 10)
            Frame();
    }
    bool LogIn(const char* password)
    {
        printf("connecting to %s:%d as %s\n", options.address, options.port, options.loginName);
        net->Connect(options.address, options.loginName, password, uint8_t(options.protocol));
        // Waits up to 2000 frames, at least 20 s. It gives up early when notify type 1 or 4
        // arrives.
        for (int t = 0; t < 20000 && !net->IsConnected(); t += 10) {
            Frame();
            if (events.lastNotify == 1 || events.lastNotify == 4)
                return false;
        }
        return net->IsConnected();
    }
    void SendItems()
    {
        printf("sending a game event, an object's add/update/remove, a request, a chat line, a large event\n");
        EventBuf event;
        event.PutUInt8(99, EncodeContext::GETYPE);
        event.PutString("demo event", EncodeContext::ASCII);
        event.EndWrite();
        net->SendGameEvent(0, &event, 0);
        EventBuf state;
        // The same state buffer is sent for both the add and the update.
        state.PutVectorQ3f(EncodeContext::POSITION_E, EncodeContext::DIRECTION, 8, 8, 10.f, 20.f, 30.f);
        state.PutUnitQuatQ4f(EncodeContext::ORIENTATION, 7, 0.f, 0.f, 0.f, 1.f);
        state.EndWrite();
        net->SendObjectAdd(0, 1, 5, &state);
        net->SendObjectUpdate(0, 1, &state);
        EventBuf request;
        request.PutString("demo request", EncodeContext::ASCII);
        request.EndWrite();
        net->SendServerRequest(48, &request);
        DemoChat chat(net);
        // The chat line reaches the link through DemoChat::SendGameEvent.
        chat.SendChat(0, 1, "Hello from the demo client", nullptr, 0);
        EventBuf large;
        // 12000 one-bit values make the event large enough to be sent in fragments.
        for (int i = 0; i < 12000; ++i)
            large.PutBool(i % 3 == 0);
        large.EndWrite();
        net->SendGameEvent(0, &large, 0);
        // The remove is sent only after 500 ms of frames following the other items.
        RunFor(500);
        net->SendObjectRemove(0, 1);
    }
    void PrintStats()
    {
        // Stat 6 is divided by ten to print the round trip in milliseconds with one decimal.
        printf("bytes sent %d, received %d, round trip %.1f ms\n", net->GetStats(4), net->GetStats(5),
               net->GetStats(6) / 10.0);
    }

    DemoOptions options;
    GameClock clock;
    EventLoop loop;
    PrintingEvents events;
    NetworkIF* net = nullptr;
};

}  // namespace

int main(int argc, char** argv)
{
    // Line buffering keeps the printed reports in order when stdout is piped.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    DemoOptions options;
    if (!ParseArguments(argc, argv, &options)) {
        fputs(kUsage, stderr);
        return 2;
    }
    // Static, so the log outlives demo, whose destructor runs as main returns.
    static GameLog standardOutputLog;
    SetGameLog(&standardOutputLog);
    SetLogVerbosity(options.verbosity);
    // One extra byte for the terminator.
    char password[kPasswordMax + 1];
    if (!ReadPassword(password, sizeof password)) {
        fprintf(stderr, "wgafdemo: no password\n");
        return 2;
    }
    // The port is set before Demo constructs the link.
    SetGameServerPort(options.port);
    Demo demo(options);
    const bool loggedIn = demo.LogIn(password);
    // The password is wiped right after the login attempt, whether it succeeded or not.
    WipeSecret(password, sizeof password);
    if (!loggedIn) {
        printf("login failed\n");
        return 1;
    }
    printf("logged in\n");
    demo.SendItems();
    demo.RunFor(options.seconds * 1000);
    demo.PrintStats();
    printf("logging out: %d game events and %d chat lines came back\n", demo.events.gameEvents, demo.events.chats);
    demo.net->Disconnect();
    // Frames keep running for 300 ms after Disconnect before demo is destroyed.
    demo.RunFor(300);
    // The exit status depends only on whether at least one chat line came back.
    return demo.events.chats > 0 ? 0 : 1;
}
