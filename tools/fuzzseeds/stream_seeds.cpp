// Seeds of the bit-stream readers (fuzz_encode), the game-server client's
// packet processor (fuzz_wgafnet) and the Lua EventBuffer type
// (fuzz_eventbuffer).
//
//   fuzz_encode   [k][k x (op, arg)][stream]: a program of reads and the
//                 stream its writes made, so every read finds its value
//   fuzz_wgafnet  [start state][records: op, len u16 LE, bytes]: packets of
//                 server items (some cut into fragments by the sender's own
//                 packet filler), closes, game events, login texts
//   fuzz_eventbuffer  [mode][k][k x (op, a, b)][payload]: a program of the
//                 target's methods and the payload its reads find their
//                 values in, in each of the three forms the buffer is made
//                 from (string, string with header, engine buffer)
#include <cstring>
#include <string>
#include <vector>

#include "fuzzseeds/fuzzseeds.h"
#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/wgafnet/eventbuf.h"
#include "quorvath2/wgafnet/fragment.h"
#include "quorvath2/wgafnet/items.h"
#include "quorvath2/wgafnet/login.h"
#include "quorvath2/wgafnet/networkif.h"

namespace {

using Bytes = std::vector<uint8_t>;
typedef EncodeContext C;

Bytes BytesOf(EncodeBuffer& b)
{
    b.EndWrite();
    return Bytes(b.GetData(), b.GetData() + b.GetLength());
}

// ---- bit stream ----------------------------------------------------------

struct Read {
    uint8_t op;   // the target's operation, op % 16
    uint8_t arg;  // its argument: context arg % 33 and the op's sizes
};

// Writes the value that the target's operation op reads with arg, with the
// same context and sizes (see RunOp in fuzz/encode_fuzz.cpp).
void WriteFor(EncodeBuffer& out, Read r)
{
    const int ctx = r.arg % 33;
    EventBuf inner;
    inner.PutString("nested", C::NONE);
    inner.PutUInt32(77, C::NONE);
    inner.EndWrite();
    switch (r.op % 16) {
    case 0: out.PutUInt8(200, ctx); break;
    case 1: out.PutInt16(-1234, ctx); break;
    case 2: out.PutUInt32(0x01020304u + r.arg, ctx); break;
    case 3: out.PutBool(1); break;
    case 4: out.PutFloat32(-3.25f, ctx); break;
    case 5: out.PutString("ship", ctx); break;
    case 6: out.PutString("sector 7", ctx); break;
    case 7:
    case 8:
    case 9: out.PutPacket(inner, ctx); break;
    case 10: out.PutFloatQ(0.7f, ctx, r.arg % 26, (r.arg & 1) != 0); break;
    case 11: out.PutUnitVectorQ(ctx, r.arg % 10, 0.6f, 0.0f, 0.8f); break;
    case 12: out.PutVectorQ3f(ctx, (r.arg * 7) % 33, r.arg % 25, r.arg % 10, 3.0f, -4.0f, 12.0f); break;
    case 13: out.PutUnitQuatQ4f(ctx, r.arg % 9, 0.5f, 0.5f, 0.5f, 0.5f); break;
    default: break;  // 14 and 15 read nothing
    }
}

FuzzSeed Program(std::string name, const std::vector<Read>& reads)
{
    EventBuf stream;
    for (Read r : reads)
        WriteFor(stream, r);
    FuzzSeed seed{std::move(name), {static_cast<uint8_t>(reads.size())}};
    for (Read r : reads) {
        seed.bytes.push_back(r.op);
        seed.bytes.push_back(r.arg);
    }
    const Bytes data = BytesOf(stream);
    seed.bytes.insert(seed.bytes.end(), data.begin(), data.end());
    return seed;
}

// ---- game-server packets --------------------------------------------------

// Start states in the target's order.
enum StartState : uint8_t { kDisconnected = 0, kConnecting = 1, kLoginSent = 2, kLoggedIn = 3 };
enum RecordOp : uint8_t { kPacket = 0, kClose = 1, kGameEvent = 2, kLoginTexts = 3 };

struct Script {
    FuzzSeed seed;

    Script(std::string name, StartState start) : seed{std::move(name), {start}} {}
    void Add(RecordOp op, const Bytes& bytes)
    {
        seed.bytes.push_back(op);
        seed.bytes.push_back(static_cast<uint8_t>(bytes.size()));
        seed.bytes.push_back(static_cast<uint8_t>(bytes.size() >> 8));
        seed.bytes.insert(seed.bytes.end(), bytes.begin(), bytes.end());
    }
};

// An object state as game objects write theirs: position, rotation, name.
void PutObjectState(EncodeBuffer& state, float x)
{
    state.PutVectorQ3f(C::NONE, C::NONE, 16, 7, x, 2.0f * x, -x);
    state.PutUnitQuatQ4f(C::NONE, 6, 0.0f, 0.0f, 0.0f, 1.0f);
    state.PutString("Interceptor", C::NONE);
    state.EndWrite();
}

// A packet of items as the server sends it: the items, then EndOfPacket.
template <class Items>
Bytes Packet(Items items)
{
    EventBuf packet;
    items(packet);
    WriteEndOfPacketItem(packet);
    return BytesOf(packet);
}

Bytes ObjectPacket()
{
    return Packet([](EncodeBuffer& p) {
        EventBuf state;
        PutObjectState(state, 5.0f);
        WriteServerObjectAddItem(p, 3, 17, 0x8005, &state);
        WriteServerObjectUpdateItem(p, 3, 17, &state);
        WriteServerObjectAddItem(p, 4, 18, 12, nullptr);
        WriteServerObjectRemoveItem(p, 3, 17);
    });
}

Bytes UserAndEventPacket()
{
    return Packet([](EncodeBuffer& p) {
        EventBuf data;
        data.PutString("pilot", C::NONE);
        data.PutInt32(42, C::NONE);
        data.EndWrite();
        WriteUserAddItem(p, 9, 1, &data);
        WriteUserUpdateItem(p, 9, &data);
        WriteServerGameEventItem(p, 2, &data);
        WriteServerMessageItem(p, kNotifyLoginMessage, &data);
        WriteUserRemoveItem(p, 9);
    });
}

Bytes LoginResultBytes(bool success, bool withNumbers)
{
    EventBuf result;
    WriteLoginResult(result, success, success ? "Welcome back" : "Server full", withNumbers, 3, 60, "retry");
    return BytesOf(result);
}

Bytes ChallengeBytes(bool withSetting)
{
    uint8_t challenge[kChallengeBytes];
    for (int i = 0; i < kChallengeBytes; ++i)
        challenge[i] = static_cast<uint8_t>(i * 37 + 1);
    EventBuf out;
    WriteChallenge(out, true, challenge, withSetting ? "$2a$04$abcdefghijklmnopqrstuu" : nullptr);
    return BytesOf(out);
}

Bytes LoginDataPacket(const Bytes& payload)
{
    return Packet([&](EncodeBuffer& p) {
        EventBuf data;
        for (uint8_t b : payload)
            data.PutUInt8(b, C::NONE);
        data.EndWrite();
        WriteLoginDataItem(p, &data);
    });
}

// A server message too large for one packet, sent the way the server sends
// it: the packet filler cuts it into fragment pieces over several packets.
std::vector<Bytes> FragmentedPackets(int budgetBytes)
{
    EventBuf text;
    for (int i = 0; i < 40; ++i)
        text.PutString("A long message of the day, cut into pieces. ", C::NONE);
    text.EndWrite();
    EventBuf* item = new EventBuf();
    WriteServerMessageItem(*item, 12, &text);
    item->EndWrite();
    SendQueue queue;
    queue.Push(item, 0, PacketItemType::ServerMessage);
    FragmentSender fragments;
    std::vector<Bytes> packets;
    for (int guard = 0; guard < 1000 && (queue.Length() > 0 || fragments.InProgress()); ++guard) {
        uint8_t bytes[2048] = {0};
        EncodeBuffer packet;
        packet.SetData(bytes, sizeof bytes);
        packet.BeginWrite();
        if (FillPacket(queue, fragments, packet, budgetBytes) == 0)
            break;
        packets.emplace_back(bytes, bytes + packet.GetLength());
    }
    return packets;
}

// ---- EventBuffer programs --------------------------------------------------

// One method of the target with its two argument bytes; its context is
// a % 48 - 4 and its bit count b % 40 - 2 (see fuzz/eventbuffer_fuzz.cpp).
struct Method {
    uint8_t op, a, b;
};

int Ctx(uint8_t a) { return a % 48 - 4; }
int Bits(uint8_t b) { return b % 40 - 2; }

// Writes what the target's method reads, with the same contexts and sizes.
void WriteForMethod(EncodeBuffer& out, Method m)
{
    const int ctx = Ctx(m.a);
    switch (m.op % 20) {
    case 0: out.PutFloat32(-7.25f, ctx); break;
    case 1: out.PutFloatQ(0.4f, ctx, Bits(m.b), m.b % 2 == 0); break;
    case 2: out.PutUInt8(201, ctx); break;
    case 3: out.PutUInt16(40000, ctx); break;
    case 4: out.PutUInt32(3000000000u, ctx); break;
    case 5:
        out.PutUInt32(0x89abcdefu, ctx);
        out.PutUInt32(0x00012345u, ctx);
        break;
    case 6: out.PutInt8(-100, ctx); break;
    case 7: out.PutInt16(-20000, ctx); break;
    case 8: out.PutInt32(-2000000000, ctx); break;
    case 9: out.PutBool(1); break;
    case 10: out.PutString("Welcome to the sector", ctx); break;
    case 11: {
        EventBuf inner;
        inner.PutString("nested", Ctx(m.b));
        inner.PutUInt32(77, Ctx(m.b));
        inner.EndWrite();
        out.PutPacket(inner, ctx);
        break;
    }
    case 12:
    case 16: out.PutVector3f(ctx, 1.5f, -2.0f, 300.0f); break;
    case 13: out.PutVectorQ3f(ctx, Ctx(m.b), Bits(m.a + m.b), Bits(m.b), 30.0f, 40.0f, -12.0f); break;
    case 14: out.PutUnitQuatQ4f(ctx, Bits(m.b), 0.5f, 0.5f, 0.5f, 0.5f); break;
    case 15:
    case 17: out.PutUnitQuat4f(ctx, 0.0f, 0.6f, 0.0f, 0.8f); break;
    default: break;  // 18 and 19 read nothing of this buffer
    }
}

// The buffer in the form `mode` makes it from: 0 and 2 the bytes, 1 the
// string form with header (bit length, signed 32-bit little-endian).
FuzzSeed MethodProgram(std::string name, uint8_t mode, const std::vector<Method>& methods)
{
    EventBuf payload;
    for (Method m : methods)
        WriteForMethod(payload, m);
    payload.EndWrite();
    FuzzSeed seed{std::move(name), {mode, static_cast<uint8_t>(methods.size())}};
    for (Method m : methods)
        seed.bytes.insert(seed.bytes.end(), {m.op, m.a, m.b});
    if (mode == 1) {
        const uint32_t bits = static_cast<uint32_t>(payload.GetBitLength());
        seed.bytes.insert(seed.bytes.end(), {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                             static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)});
    }
    seed.bytes.insert(seed.bytes.end(), payload.GetData(), payload.GetData() + payload.GetLength());
    return seed;
}

}  // namespace

std::vector<FuzzSeed> EventBufferSeeds(const FuzzSeedPlace&)
{
    InstallHuffmanContextTables();
    // Contexts 0..32 come from a in 4..36; bit counts 1..24 from b in 3..26.
    const std::vector<Method> numbers = {{2, 6, 0},  {3, 7, 0},  {4, 8, 0},  {5, 9, 0},  {6, 10, 0},
                                         {7, 11, 0}, {8, 12, 0}, {9, 0, 0},  {0, 13, 0}, {1, 14, 12}};
    const std::vector<Method> strings = {{10, 7, 0}, {11, 8, 9}, {10, 20, 0}, {18, 7, 0}, {19, 0, 0}};
    const std::vector<Method> geometry = {{12, 22, 0}, {13, 22, 19}, {14, 19, 9}, {15, 19, 0}, {16, 24, 10}, {17, 26, 9}};
    return {
        MethodProgram("numbers-string", 0, numbers),
        MethodProgram("numbers-header", 1, numbers),
        MethodProgram("strings-engine", 2, strings),
        MethodProgram("strings-header", 1, strings),
        MethodProgram("geometry-string", 0, geometry),
        MethodProgram("geometry-engine", 2, geometry),
    };
}

std::vector<FuzzSeed> BitStreamSeeds(const FuzzSeedPlace&)
{
    InstallHuffmanContextTables();
    return {
        Program("scalars", {{0, 3}, {1, 4}, {2, 5}, {3, 0}, {4, 6}, {2, 1}, {0, 30}, {15, 0}}),
        Program("strings", {{5, 8}, {6, 9}, {5, 3}, {6, 0}, {0, 2}}),
        Program("packets", {{7, 1}, {8, 2}, {9, 40}, {14, 10}, {7, 33}, {15, 0}}),
        Program("quantised", {{10, 40}, {10, 41}, {11, 5}, {12, 10}, {12, 13}, {13, 7}, {13, 15}, {11, 9}}),
        Program("mixed", {{2, 0}, {7, 5}, {4, 12}, {12, 20}, {6, 1}, {13, 22}, {3, 0}, {3, 0}, {10, 25}, {1, 7}}),
    };
}

std::vector<FuzzSeed> GameServerPacketSeeds(const FuzzSeedPlace&)
{
    InstallHuffmanContextTables();
    Script items("items", kLoggedIn);
    items.Add(kPacket, ObjectPacket());
    items.Add(kPacket, UserAndEventPacket());
    items.Add(kPacket, {});  // the server's keep-alive
    items.Add(kClose, {});

    Script fragments("fragments", kLoggedIn);
    for (const Bytes& packet : FragmentedPackets(96))
        fragments.Add(kPacket, packet);
    EventBuf event;
    PutObjectState(event, 1.0f);
    fragments.Add(kGameEvent, BytesOf(event));

    Script login("login", kLoginSent);
    login.Add(kPacket, LoginDataPacket(LoginResultBytes(false, true)));
    login.Add(kPacket, LoginDataPacket(LoginResultBytes(true, false)));
    login.Add(kPacket, ObjectPacket());

    Script texts("login-texts", kConnecting);
    texts.Add(kLoginTexts, ChallengeBytes(true));
    texts.Add(kLoginTexts, ChallengeBytes(false));
    texts.Add(kLoginTexts, LoginResultBytes(true, true));
    const char reason[] = {4, 0, 0, 0};
    texts.Add(kClose, Bytes(reason, reason + sizeof reason));

    Script closed("disconnected", kDisconnected);
    closed.Add(kPacket, UserAndEventPacket());
    closed.Add(kGameEvent, Bytes(300, 0x5a));
    return {items.seed, fragments.seed, login.seed, texts.seed, closed.seed};
}
