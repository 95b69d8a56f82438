// Helpers of the game-server client tests: an EventIF that records what it
// is told, a client whose transport is scripted (every datagram it sends is
// kept, nothing touches a socket), and builders of server packets.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nq/encode/encode_test_util.h"
#include "nq/encode/huffman_tables.h"
#include "nq/net/transport_test_util.h"
#include "quorvath2/wgafnet/clientif.h"
#include "quorvath2/wgafnet/eventbuf.h"
#include "quorvath2/wgafnet/items.h"

inline Bytes BufferBytes(const EncodeBuffer& b)
{
    return Bytes(b.GetData(), b.GetData() + b.GetLength());
}

// A finished buffer holding the given bytes, each coded in context NONE.
inline void FillPayload(EventBuf& b, std::initializer_list<int> values)
{
    b.BeginWrite();
    for (int v : values)
        b.PutUInt8(uint32_t(v), EncodeContext::NONE);
    b.EndWrite();
}

// A finished buffer of exactly `bits` raw bits following a simple pattern.
inline void FillBits(EventBuf& b, int bits, int seed = 1)
{
    uint8_t bytes[9000] = {};
    for (int i = 0; i < (bits + 7) / 8; ++i)
        bytes[i] = uint8_t(i * 37 + seed);
    EncodeBuffer src;
    src.SetData(bytes, (bits + 7) / 8);
    b.BeginWrite();
    if (bits > 0)
        b.Concatenate(src, 0, bits);
    b.EndWrite();
}

// Bits [0, bits) of a buffer as a string of '0'/'1'.
inline std::string BitString(const EncodeBuffer& b)
{
    std::string s;
    const int bits = b.GetBitLength();
    for (int i = 0; i < bits; ++i)
        s += (b.GetData()[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
    return s;
}

// Records every EventIF call.
class RecordingEvents : public EventIF {
public:
    struct Call {
        std::string what;
        uint32_t a = 0, b = 0, c = 0;
        int bits = -1;  // payload bit length, -1 without a payload
        Bytes data;
        std::string bitString;  // the payload's bits (bytes may carry stray bits after them)
        std::string text;  // server notifications: the first string, after an optional bit
    };

    void SyncTime(uint32_t serverTimeMs, int roundTripMs) override { Add("SyncTime", serverTimeMs, uint32_t(roundTripMs)); }
    int LocalWrite(const void*, int length) override
    {
        Add("LocalWrite", uint32_t(length));
        return 77;
    }
    void ServerReport(const char* text) override { Add("ServerReport").text = text; }
    void ObjectAdd(uint32_t node, uint32_t id, uint32_t type, EncodeBuffer* state) override
    {
        Add("ObjectAdd", node, id, type, state);
    }
    void ObjectRemove(uint32_t node, uint32_t id) override { Add("ObjectRemove", node, id); }
    void ObjectUpdate(uint32_t node, uint32_t id, EncodeBuffer* state) override { Add("ObjectUpdate", node, id, 0, state); }
    void UserAdd(uint32_t user, uint32_t number, EncodeBuffer* data) override { Add("UserAdd", user, number, 0, data); }
    void UserRemove(uint32_t user) override { Add("UserRemove", user); }
    void UserUpdate(uint32_t user, EncodeBuffer* data) override { Add("UserUpdate", user, 0, 0, data); }
    void GameEvent(EncodeBuffer* event, uint32_t node, int flag) override { Add("GameEvent", node, uint32_t(flag), 0, event); }
    void ServerNotify(int type, EncodeBuffer* data) override
    {
        Call& c = Add("ServerNotify", uint32_t(type), 0, 0, data);
        if (onNotify)
            onNotify(type, data);
        (void)c;
    }

    // The calls named `what`.
    std::vector<Call> Named(const std::string& what) const
    {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.what == what)
                out.push_back(c);
        return out;
    }
    std::vector<int> NotifyTypes() const
    {
        std::vector<int> out;
        for (const Call& c : Named("ServerNotify"))
            out.push_back(int(c.a));
        return out;
    }

    std::vector<Call> calls;
    std::function<void(int, EncodeBuffer*)> onNotify;

private:
    Call& Add(const char* what, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, EncodeBuffer* data = nullptr)
    {
        Call call;
        call.what = what;
        call.a = a, call.b = b, call.c = c;
        if (data) {
            call.bits = data->GetBitLength();
            call.data = BufferBytes(*data);
            call.bitString = BitString(*data);
            // Every payload must arrive positioned at its start.
            EXPECT_EQ(data->GetReadPosition(), 0) << what;
        }
        calls.push_back(call);
        return calls.back();
    }
};

// The text of a notification buffer: a string in ASCII, after a leading
// true bit when withBit.
inline std::string NotifyText(const RecordingEvents::Call& c, bool withBit)
{
    BytesReader b(c.data);
    if (withBit) {
        EXPECT_EQ(b.GetBool(), 1);
    }
    char text[512];
    b.GetString(text, sizeof text, EncodeContext::ASCII);
    return text;
}

// A client whose transport is a script: what it sends is kept, the
// connection state is whatever the test sets.
class ScriptedClient : public WGAFClientInst {
public:
    struct Datagram {
        int type;
        Bytes data;
    };

    ScriptedClient(EventLoop* loop, EventIF* events, bool useWorker = false)
        : WGAFClientInst(loop, events, useWorker)
    {
    }

    int TransportSend(int type, const void* data, int length) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        sent.push_back(Datagram{type, p ? Bytes(p, p + length) : Bytes()});
        return int(sent.size());
    }
    int TransportControl(int option, intptr_t value) override
    {
        controls.push_back(option);
        if (option == UDPXcvr::OPTION_GET_STATS)
            memcpy(reinterpret_cast<UDPStats*>(value), &stats, sizeof stats);
        return 1;
    }
    int TransportOpen(const char* host, int port) override
    {
        opens.push_back(host);
        openPort = port;
        return 1;
    }
    void TransportClose() override { ++closes; }
    int TransportState() override { return state; }
    void TransportRequestSend() override { ++requestSends; }

    // ---- driving ----
    TransceiverRef Ref() const { return TransceiverRef(GetConnection()); }
    void Receive(int type, const Bytes& data) { OnReceive(Ref(), type, data.data(), int(data.size())); }
    void ReceivePacket(const Bytes& data) { Receive(kDatagramPacket, data); }
    void Established() { OnConnected(Ref()); }
    // Offers room once; returns whether a datagram was queued.
    int Offer(int room = 666) { return OnCanSend(Ref(), room); }
    // Offers room until the client has nothing more to send; returns the
    // packets sent (type 5 datagrams with data).
    std::vector<Bytes> Drain(int room = 666)
    {
        std::vector<Bytes> packets;
        for (int i = 0; i < 1000 && GetQueueLength() + (GetFragmentSender().InProgress() ? 1 : 0) > 0; ++i) {
            size_t before = sent.size();
            Offer(room);
            for (size_t k = before; k < sent.size(); ++k)
                if (sent[k].type == kDatagramPacket && !sent[k].data.empty())
                    packets.push_back(sent[k].data);
        }
        return packets;
    }

    std::vector<Datagram> sent;
    std::vector<int> controls;
    std::vector<std::string> opens;
    int openPort = 0;
    int closes = 0;
    int state = UDPXcvr::STATE_NEW;
    int requestSends = 0;
    UDPStats stats{};
};

// A server packet: the items written by `write`, then EndOfPacket.
inline Bytes ServerPacket(const std::function<void(EncodeBuffer&)>& write, bool endOfPacket = true)
{
    EventBuf b;
    write(b);
    if (endOfPacket)
        WriteEndOfPacketItem(b);
    b.EndWrite();
    return BufferBytes(b);
}

// Every item of a packet the client built, read as the server reads it.
inline std::vector<ClientItem> ParseClientPacket(const Bytes& packet)
{
    std::vector<ClientItem> items;
    BytesReader in(packet);
    ClientItem item;
    while (ReadClientItem(in, &item) == kItemRead) {
        EXPECT_NE(item.type, PacketItemType::Fragment) << "use a FragmentTable for fragments";
        items.push_back(item);
    }
    return items;
}

// Test environment: a frozen clock, an event loop, a recording log at full
// verbosity, and the code tables.
class ClientFixture : public ::testing::Test {
protected:
    ClientFixture() { SetLogVerbosity(10); InstallHuffmanContextTables(); }

    // Connects and walks the login to the given state (8-byte challenge,
    // no proof hash, so the login message is made inline).
    void LoginTo(ScriptedClient& c, LoginState target)
    {
        c.Connect("127.0.0.1", "bob", "secret", 7);
        if (target == LoginState::Connecting)
            return;
        c.Established();
        if (target == LoginState::VersionSent)
            return;
        uint8_t challenge[32] = {1, 2, 3, 4, 5, 6, 7, 8};
        c.ReceivePacket(ServerPacket([&](EncodeBuffer& b) {
            EventBuf data;
            WriteChallenge(data, true, challenge, nullptr);
            data.EndWrite();
            WriteLoginDataItem(b, &data);
        }));
        if (target == LoginState::LoginSent)
            return;
        c.ReceivePacket(ServerPacket([&](EncodeBuffer& b) {
            EventBuf data;
            WriteLoginResult(data, true, "welcome", false, 0, 0, nullptr);
            data.EndWrite();
            WriteLoginDataItem(b, &data);
        }));
    }

    FrozenClock clock;
    EventLoop loop;
    InstalledLog log;
    RecordingEvents events;
};
