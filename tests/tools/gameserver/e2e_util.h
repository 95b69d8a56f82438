// The client and the stand-in server talking over 127.0.0.1, each with its
// own event loop, on a frozen game clock that the fixture moves forward.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gameserver/gameserver.h"
#include "nq/encode/encbuf.h"
#include "nq/encode/encode_test_util.h"
#include "nq/net/eventloop.h"
#include "nq/net/transport_test_util.h"
#include "quorvath2/wgafnet/clientif.h"
#include "quorvath2/wgafnet/eventbuf.h"
#include "quorvath2/wgafnet/networkif.h"

// One call the client made on its EventIF, with copies of its buffers.
struct ClientEvent {
    std::string kind;  // "ObjectAdd", "ServerNotify", ...
    uint32_t a = 0, b = 0, c = 0;  // the numbers of the call, in order
    std::vector<uint8_t> data;     // the buffer's bytes (none when null)
    int bits = -1;                 // the buffer's bit length, -1 when null
};

class RecordingEvents : public EventIF {
public:
    void SyncTime(uint32_t serverTimeMs, int roundTripMs) override
    {
        ++syncs;
        lastServerTime = serverTimeMs;
        (void)roundTripMs;
    }
    void ObjectAdd(uint32_t node, uint32_t id, uint32_t type, EncodeBuffer* state) override
    {
        Add("ObjectAdd", node, id, type, state);
    }
    void ObjectRemove(uint32_t node, uint32_t id) override { Add("ObjectRemove", node, id, 0, nullptr); }
    void ObjectUpdate(uint32_t node, uint32_t id, EncodeBuffer* state) override
    {
        Add("ObjectUpdate", node, id, 0, state);
    }
    void UserAdd(uint32_t user, uint32_t number, EncodeBuffer* data) override
    {
        Add("UserAdd", user, number, 0, data);
    }
    void UserRemove(uint32_t user) override { Add("UserRemove", user, 0, 0, nullptr); }
    void UserUpdate(uint32_t user, EncodeBuffer* data) override { Add("UserUpdate", user, 0, 0, data); }
    void GameEvent(EncodeBuffer* event, uint32_t sourceNode, int flag) override
    {
        Add("GameEvent", sourceNode, uint32_t(flag), 0, event);
    }
    void ServerNotify(int type, EncodeBuffer* data) override { Add("ServerNotify", uint32_t(type), 0, 0, data); }

    // Events of a kind (and, for ServerNotify, of a type when type >= 0).
    std::vector<ClientEvent> Of(const std::string& kind, int type = -1) const
    {
        std::vector<ClientEvent> out;
        for (const ClientEvent& e : events)
            if (e.kind == kind && (type < 0 || e.a == uint32_t(type)))
                out.push_back(e);
        return out;
    }
    bool Has(const std::string& kind, int type = -1) const { return !Of(kind, type).empty(); }

    std::vector<ClientEvent> events;
    int syncs = 0;
    uint32_t lastServerTime = 0;

private:
    void Add(const char* kind, uint32_t a, uint32_t b, uint32_t c, EncodeBuffer* buffer)
    {
        ClientEvent e;
        e.kind = kind;
        e.a = a, e.b = b, e.c = c;
        if (buffer) {
            e.bits = buffer->GetBitLength();
            e.data.assign(buffer->GetData(), buffer->GetData() + buffer->GetLength());
            // Receivers read the buffer from its start.
            EXPECT_EQ(buffer->GetReadPosition(), 0) << kind;
        }
        events.push_back(e);
    }
};

// A buffer of `bits` bits of a pattern, written raw (not coded), so that it
// can be compared bit for bit.
inline std::unique_ptr<EventBuf> PatternBuffer(int bits, uint8_t seed)
{
    std::unique_ptr<EventBuf> b(new EventBuf());
    for (int i = 0; i < bits; ++i)
        b->PutBool(((i * 7 + seed) % 11) < 5);
    b->EndWrite();
    return b;
}

inline std::vector<uint8_t> BytesOf(const EncodeBuffer& b)
{
    return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetLength());
}

// The bytes of a payload with the bits past its bit length cleared (a
// packet read from a stream carries whatever followed it in its last byte).
inline std::vector<uint8_t> Masked(std::vector<uint8_t> bytes, int bits)
{
    if (bits >= 0 && bits % 8 != 0 && size_t(bits / 8) < bytes.size())
        bytes[size_t(bits / 8)] &= uint8_t(0xff00 >> (bits % 8));
    return bytes;
}

// Reads a text written with PutString (ASCII) at the start of a buffer.
inline std::string TextOf(const ClientEvent& e, int skipBits = 0)
{
    if (e.data.empty())
        return "";
    BytesReader in(e.data);
    for (int i = 0; i < skipBits; ++i)
        in.GetBool();
    char text[512];
    in.GetString(text, sizeof text, EncodeContext::ASCII);
    return text;
}

class GameServerE2E : public testing::Test {
protected:
    void TearDown() override
    {
        delete client;
        client = nullptr;
        server.reset();
        SetGameServerPort(kGameServerPort);
    }

    // Starts the server with these options and a client with or without its
    // network worker; the accounts are alice:secret and bob:hunter2.
    void Start(const GameServerOptions& options, bool useWorker)
    {
        worker = useWorker;
        server.reset(new GameServer(&serverLoop, options));
        ASSERT_TRUE(server->IsOpen());
        server->AddAccount("alice", "secret");
        server->AddAccount("bob", "hunter2");
        SetGameServerPort(server->GetPort());
        client = CreateWGAFClient(&clientLoop, &events, useWorker);
        ASSERT_NE(client, nullptr);
    }

    // The client's worker is resolving the server's name: that runs on real
    // time, so game time stands still meanwhile.
    bool WaitingForLookup() const
    {
        const WGAFClientInst* c = static_cast<const WGAFClientInst*>(client);
        return worker && c && c->GetLoginState() == LoginState::Connecting && c->GetConnection() &&
               !c->GetConnection()->IsOpen();
    }

    // One pass of each loop, then the game clock moves on (unless the worker
    // is busy on real time). Returns whether game time moved.
    bool Pump(int ms = 10)
    {
        serverLoop.Poll(0);
        clientLoop.Poll(0);
        if (WaitingForLookup()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return false;
        }
        clock.Advance(ms);
        if (worker)  // the proof job runs on real time too
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return true;
    }

    // Pumps until done() or until maxMs of game time have passed (or, as a
    // backstop, 20 s of real time).
    bool PumpUntil(const std::function<bool()>& done, int maxMs = 30000, int stepMs = 10)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int t = 0; t <= maxMs && std::chrono::steady_clock::now() < deadline;) {
            if (done())
                return true;
            if (Pump(stepMs))
                t += stepMs;
        }
        return done();
    }

    void PumpFor(int ms, int stepMs = 10)
    {
        for (int t = 0; t < ms; t += stepMs)
            Pump(stepMs);
    }

    // Connects and waits for the login to succeed; returns the server's
    // number of the client.
    int LogIn(const char* name = "alice", const char* password = "secret")
    {
        client->Connect("127.0.0.1", name, password, 7);
        EXPECT_TRUE(PumpUntil([&] { return client->IsConnected(); })) << "login did not complete";
        const int id = server->FindClient(name);
        EXPECT_GT(id, 0);
        // Let the greeting and the first clock values through.
        PumpFor(200);
        return id;
    }

    FrozenClock clock;
    InstalledLog log;
    EventLoop serverLoop;
    EventLoop clientLoop;
    std::unique_ptr<GameServer> server;
    RecordingEvents events;
    NetworkIF* client = nullptr;
    bool worker = false;
};
