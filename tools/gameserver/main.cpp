// gameserver: the stand-in game server as a program. See kUsage.
#include <csignal>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "gameserver.h"
#include "nq/kernel/gamelog.h"
#include "nq/net/eventloop.h"
#include "toolutil.h"

namespace {

// Printed to standard output for --help and to standard error after a usage error.
const char kUsage[] =
    "usage: gameserver [options] [name:password ...]\n"
    "\n"
    "A stand-in game server for the client: it speaks the login exchange and\n"
    "the item protocol over the reliable UDP transport, logs what it receives\n"
    "and echoes game events. It prints \"gameserver listening on ADDR:PORT\".\n"
    "\n"
    "  -a, --address ADDR     local IPv4 address to bind (default 127.0.0.1)\n"
    "  -p, --port N           UDP port; 0 lets the system choose (default 0)\n"
    "  --accounts FILE        accounts, one name:password per line ('#' comments)\n"
    "  --protocol N           accept only protocol version N (default: any)\n"
    "  --cost N               bcrypt cost 4..31 of the login challenge (default 4)\n"
    "  --legacy               8-byte challenge without a bcrypt setting\n"
    "  --refuse               refuse every login\n"
    "  --defer MS             defer every login by MS milliseconds first\n"
    "  --silent               answer no datagram at all\n"
    "  --no-echo              do not echo game events to the clients\n"
    "  --fragment-bits N      send items above N bits in fragments (default 3000)\n"
    "  --dup-fragments        send every fragment piece twice\n"
    "  --reorder-fragments    send fragment pieces last first\n"
    "  --malformed            send malformed items to each client after its login\n"
    "  --oversized            send oversized fragments to each client after its login\n"
    "  --once                 exit when the first client has gone\n"
    "  --seconds N            exit after N seconds\n"
    "  -v N                   log verbosity (default 0)\n"
    "  -h, --help             this text\n"
    "\n"
    "Passwords given on the command line are visible to other local users;\n"
    "prefer --accounts for anything but tests.\n";

// Wakes the loop every 100 ms so that flags and deadlines are seen.
class Tick : public Timer_Event {
public:
    // Rescheduled in OnTimer, so ticks counts 100 ms periods since start. --seconds compares
    // against it.
    explicit Tick(EventLoop* loop) : Timer_Event(loop) { Schedule(100); }
    void OnTimer(uint64_t) override
    {
        ++ticks;
        Schedule(100);
    }
    long ticks = 0;
};

// The server part goes to GameServer. The accounts are added after it opens. The remaining fields
// steer only main's loop.
struct ProgramOptions {
    GameServerOptions server;
    std::vector<ServerAccount> accounts;
    bool malformed = false;
    bool oversized = false;
    bool once = false;
    int seconds = 0;
    int verbosity = 0;
};

// Returns 0 to run, 1 for a usage error, 2 after --help.
int ParseArguments(int argc, char** argv, ProgramOptions* p)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Null at the last argument. Options that take a text value then fall through to the
        // "incomplete option" branch.
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        // Consumes the next argument whether or not it parses. A bad value ends parsing with a
        // usage error.
        auto number = [&](int low, int high, int* out) {
            ++i;
            if (ParseNumber(next, low, high, out))
                return true;
            fprintf(stderr, "gameserver: %s needs a number from %d to %d\n", a.c_str(), low, high);
            return false;
        };
        bool ok = true;
        if (a == "-h" || a == "--help") {
            fputs(kUsage, stdout);
            return 2;
        } else if ((a == "-a" || a == "--address") && next) {
            p->server.address = next;
            ++i;
        } else if (a == "-p" || a == "--port") {
            ok = number(0, 65535, &p->server.port);
        } else if (a == "--accounts" && next) {
            // LoadServerAccounts logs its own error. Accounts from files and from the command line
            // are appended in argument order.
            ok = LoadServerAccounts(next, &p->accounts);
            ++i;
        } else if (a == "--protocol") {
            ok = number(0, 255, &p->server.versionByte);
        } else if (a == "--cost") {
            ok = number(4, 31, &p->server.bcryptCost);
        } else if (a == "--defer") {
            // Starts at 1 because a deferMs of 0 means no deferral.
            ok = number(1, 3600000, &p->server.deferMs);
        } else if (a == "--fragment-bits") {
            ok = number(64, 60000, &p->server.fragmentThresholdBits);
        } else if (a == "--seconds") {
            ok = number(1, 86400, &p->seconds);
        } else if (a == "-v") {
            ok = number(0, 9, &p->verbosity);
        } else if (a == "--legacy") {
            p->server.legacyChallenge = true;
        } else if (a == "--refuse") {
            p->server.refuseLogins = true;
        } else if (a == "--silent") {
            p->server.silent = true;
        } else if (a == "--no-echo") {
            p->server.echoGameEvents = false;
        } else if (a == "--dup-fragments") {
            p->server.duplicateFragments = true;
        } else if (a == "--reorder-fragments") {
            p->server.reorderFragments = true;
        } else if (a == "--malformed") {
            p->malformed = true;
        } else if (a == "--oversized") {
            p->oversized = true;
        } else if (a == "--once") {
            p->once = true;
        } else if (a[0] != '-') {
            ServerAccount account;
            ok = ParseServerAccount(a.c_str(), &account);
            if (ok)
                p->accounts.push_back(account);
            else
                fprintf(stderr, "gameserver: an account is name:password\n");
        } else {
            fprintf(stderr, "gameserver: unknown or incomplete option %s\n", a.c_str());
            ok = false;
        }
        // One bad argument stops parsing, and later arguments are not looked at.
        if (!ok) {
            fputs(kUsage, stderr);
            return 1;
        }
    }
    return 0;
}

// Sends the requested bad data once to every client that has logged in.
void Misbehave(GameServer& server, const ProgramOptions& p, std::set<int>* served)
{
    for (int client : server.GetClients()) {
        // insert().second is false for an id already served. Because ids are never reused, each
        // client gets the bad data once, right after the first pass that sees it logged in.
        if (!server.IsLoggedIn(client) || !served->insert(client).second)
            continue;
        if (p.malformed)
            server.SendMalformedItems(client);
        if (p.oversized)
            server.SendOversizedFragments(client);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Line buffering makes the "listening" line appear at once even when standard output is a pipe
    // read by a test.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    ProgramOptions p;
    const int parsed = ParseArguments(argc, argv, &p);
    // --help exits 0 and a usage error exits 2.
    if (parsed != 0)
        return parsed == 2 ? 0 : 2;
    // Only a warning: the server still runs, and with no accounts no login can succeed.
    if (p.accounts.empty())
        fprintf(stderr, "gameserver: no accounts given; every login will be refused\n");
    // Installed before the server is built, so ServerLog returns this log rather than its
    // fallback.
    static GameLog standardOutputLog;
    SetGameLog(&standardOutputLog);
    SetLogVerbosity(p.verbosity);
    StopOnSignal(SIGINT);
    StopOnSignal(SIGTERM);

    EventLoop loop;
    GameServer server(&loop, p.server);
    // The constructor has already logged the listener's result; without a socket the program exits
    // 1.
    if (!server.IsOpen()) {
        fprintf(stderr, "gameserver: cannot listen on %s port %d\n", p.server.address.c_str(), p.server.port);
        return 1;
    }
    for (const ServerAccount& account : p.accounts)
        server.AddAccount(account.name, account.password);
    // Printed only once the listener is open. GetPort gives the port the system chose when 0 was
    // asked.
    printf("gameserver listening on %s:%d\n", p.server.address.c_str(), server.GetPort());

    Tick tick(&loop);
    std::set<int> served;
    bool hadClient = false;
    while (!StopRequested()) {
        // The 100 ms tick keeps the loop waking, so the stop flag and the deadlines are checked at
        // least that often.
        loop.Poll(1);
        Misbehave(server, p, &served);
        const bool hasClient = !server.GetClients().empty();
        // Latched, so --once ends the program only when the client list empties after having held
        // at least one client.
        hadClient = hadClient || hasClient;
        if (p.once && hadClient && !hasClient)
            break;
        // For --seconds 5 the limit is 50 ticks, about five seconds.
        if (p.seconds > 0 && tick.ticks >= long(p.seconds) * 10)
            break;
    }
    // Stops the tick timer before the summary and before the loop and timer are destroyed.
    tick.Cancel();
    // Totals for the whole run: logins, refusals and items received.
    printf("gameserver: %d logins, %d refused, %zu items received\n", server.GetLoginCount(),
           server.GetRefusedCount(), server.Received().size());
    return 0;
}
