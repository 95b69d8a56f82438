// libFuzzer target for the game-server client's packet processor: item
// dispatch, payload reads, login data, fragment reassembly, closes, and the
// send path that shares the fragment state.
//
// Input: [start state][records...], each record [op][len lo][len hi][bytes]:
//   op % 4 == 0  a data datagram (type 5) of len bytes
//   op % 4 == 1  a close datagram (type 15) of len bytes
//   op % 4 == 2  a game event of len bytes queued, then room len % 700 offered
//   op % 4 == 3  the bytes read as a challenge and as a login result
// The start state is one of Disconnected, Connecting, LoginSent, LoggedIn:
// never VersionSent, whose challenge handling would run bcrypt at whatever
// cost the input names (the challenge reader is fuzzed on its own instead).
#include <cstdint>
#include <cstring>

#include "nq/encode/huffman_tables.h"
#include "nq/kernel/gamelog.h"
#include "nq/net/eventloop.h"
#include "quorvath2/wgafnet/clientif.h"

namespace {

class SilentLog : public GameLog {
public:
    void Write(const char*) override {}
};

// No sockets: what the client sends is dropped.
class FuzzClient : public WGAFClientInst {
public:
    FuzzClient(EventLoop* loop, EventIF* events) : WGAFClientInst(loop, events, false) {}
    int TransportSend(int, const void*, int) override { return 1; }
    int TransportControl(int, intptr_t) override { return 1; }
    int TransportOpen(const char*, int) override { return 1; }
    void TransportClose() override {}
    int TransportState() override { return UDPXcvr::STATE_ESTABLISHED; }
    void TransportRequestSend() override {}
};

// Reads every payload it is handed to the end, as a receiver would.
class ReadingEvents : public EventIF {
public:
    void Consume(EncodeBuffer* b)
    {
        if (!b)
            return;
        while (!b->IsEOF())
            b->GetUInt8(EncodeContext::NONE);
    }
    void ObjectAdd(uint32_t, uint32_t, uint32_t, EncodeBuffer* s) override { Consume(s); }
    void ObjectUpdate(uint32_t, uint32_t, EncodeBuffer* s) override { Consume(s); }
    void UserAdd(uint32_t, uint32_t, EncodeBuffer* d) override { Consume(d); }
    void UserUpdate(uint32_t, EncodeBuffer* d) override { Consume(d); }
    void GameEvent(EncodeBuffer* e, uint32_t, int) override { Consume(e); }
    void ServerNotify(int, EncodeBuffer* d) override { Consume(d); }
};

const LoginState kStartStates[] = {LoginState::Disconnected, LoginState::Connecting, LoginState::LoginSent,
                                   LoginState::LoggedIn};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SilentLog silent;
    SetGameLog(&silent);
    if (size < 1)
        return 0;
    EventLoop loop;
    ReadingEvents events;
    FuzzClient client(&loop, &events);
    client.SetLoginStateForTesting(kStartStates[data[0] % 4]);
    size_t at = 1;
    while (at + 3 <= size) {
        const int op = data[at] % 4;
        size_t len = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        if (len > size - at)
            len = size - at;
        const uint8_t* bytes = data + at;
        at += len;
        switch (op) {
        case 0:
        case 1:
            client.OnReceive(TransceiverRef(client.GetConnection()), op == 0 ? kDatagramPacket : kDatagramClose,
                             bytes, int(len));
            break;
        case 2: {
            EventBuf event;
            for (size_t i = 0; i < len; ++i)
                event.PutUInt8(bytes[i], EncodeContext::NONE);
            event.EndWrite();
            client.SendGameEvent(0, &event, uint32_t(len));
            client.OnCanSend(TransceiverRef(client.GetConnection()), int(len % 700));
            break;
        }
        default: {
            EncodeBuffer in;
            in.SetData(const_cast<uint8_t*>(bytes), int(len));
            in.BeginRead();
            Challenge challenge;
            ReadChallenge(in, &challenge);
            IsValidBcryptSetting(challenge.setting);
            in.BeginRead();
            LoginResult result;
            ReadLoginResult(in, &result);
            break;
        }
        }
    }
    return 0;
}
