// Seeds of the reliable-UDP receive path (fuzz_transport) and the TCP frame
// parser (fuzz_packettcp).
//
//   fuzz_transport  records [op][arguments]: op % 6 = 0 a datagram
//                   ([len u16 LE][bytes]), 1 time ([ms / 16]), 2 a send
//                   ([bytes / 8]), 3 the fixed-size option ([u16 LE]), 4 an
//                   event-loop pass, 5 a peer-table change ([addr][port][set])
//   fuzz_packettcp  [piece size / 64][frames as NQPacketTCP sends them]
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzzseeds/fuzzseeds.h"
#include "nq/net/socket.h"
#include "nq/net/udpdatagram.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- transport -------------------------------------------------------------

enum TransportOp : uint8_t { kDatagram = 0, kTime = 1, kSend = 2, kFixedSize = 3, kPoll = 4, kPeer = 5 };

struct Datagram {
    int type;
    int seq = NQUDP_NO_SEQUENCE;
    std::vector<uint8_t> acks;
    bool hasValue = false;
    uint32_t value = 0;
    int sizeByte = -1;  // -1: none
    Bytes payload;
};

// The datagram as the transport writes it: its own header writer, then the
// payload.
Bytes Encode(const Datagram& d)
{
    UDPDatagramHeader h{};
    h.type = static_cast<uint8_t>(d.type);
    // The sequence is cast to a byte, so NQUDP_NO_SEQUENCE is written as its low byte.
    h.seq = static_cast<uint8_t>(d.seq);
    h.ackCount = static_cast<uint8_t>(d.acks.size());
    // At most NQUDP_MAX_ACKS acks are copied into the header.
    for (size_t i = 0; i < d.acks.size() && i < NQUDP_MAX_ACKS; ++i)
        h.acks[i] = d.acks[i];
    h.hasValue = d.hasValue;
    h.value = d.value;
    // A negative sizeByte leaves the size flag clear; 0..255 is written as the size byte.
    h.hasSize = d.sizeByte >= 0;
    h.sizeByte = static_cast<uint8_t>(d.sizeByte);
    // The buffer is sized for the largest header, and WriteUDPDatagramHeader returns how many
    // bytes it filled, so only that prefix becomes the start of the datagram.
    uint8_t header[NQUDP_MAX_HEADER];
    Bytes out(header, header + WriteUDPDatagramHeader(h, header));
    out.insert(out.end(), d.payload.begin(), d.payload.end());
    return out;
}

// Two 32-bit words packed into eight bytes: a in bytes 0..3, b in bytes 4..7.
Bytes LE32(uint32_t a, uint32_t b)
{
    Bytes out(8);
    WriteU32LE(out.data(), a);
    WriteU32LE(out.data() + 4, b);
    return out;
}

// Builds one fuzz_transport input in seed.bytes, in call order: Put appends op and argument bytes
// as given, and Send or SendRaw appends a datagram record.
struct TransportScript {
    FuzzSeed seed;

    explicit TransportScript(std::string name) : seed{std::move(name), {}} {}
    void Put(std::initializer_list<uint8_t> bytes) { seed.bytes.insert(seed.bytes.end(), bytes); }
    void Send(const Datagram& d) { SendRaw(Encode(d)); }
    void SendRaw(const Bytes& bytes)
    {
        // The length is two bytes, low byte first: a 300-byte datagram gives 0x2C then 0x01.
        Put({kDatagram, static_cast<uint8_t>(bytes.size()), static_cast<uint8_t>(bytes.size() >> 8)});
        seed.bytes.insert(seed.bytes.end(), bytes.begin(), bytes.end());
    }
};

// A peer's connect request: its nonce and its largest datagram.
Datagram ConnectRequest(int seq)
{
    // The payload is the nonce 0x11223344 followed by the largest datagram size, 1200.
    return {UDPTYPE_CONNECT_REQUEST, seq, {}, false, 0, -1, LE32(0x11223344, 1200)};
}

TransportScript Handshake()
{
    TransportScript s("handshake");
    s.Send(ConnectRequest(0));
    // The time argument is milliseconds divided by 16, so 3 advances the clock by 48 ms.
    s.Put({kPoll, kTime, 3});
    // Confirms with sequence 1, acknowledges sequence 0 and carries size byte 150.
    s.Send({UDPTYPE_CONNECT_CONFIRM, 1, {0}, false, 0, 150, LE32(0x55667788, 0)});
    s.Put({kPoll});
    s.Send({UDPTYPE_ACK, NQUDP_NO_SEQUENCE, {0, 1}, false, 0, -1, {}});
    // 200 and 255 advance 3200 ms and 4080 ms, 7280 ms in total, each followed by a pass, before
    // the repeated request.
    s.Put({kTime, 200, kPoll, kTime, 255, kPoll});
    s.Send(ConnectRequest(2));  // a renewed request after quiet
    s.Put({kPoll});
    return s;
}

TransportScript Messages()
{
    TransportScript s("messages");
    s.Send(ConnectRequest(0));
    // The fixed size 0x00 0x02 reads as u16 LE 512; the send of 40 asks for 320 bytes.
    s.Put({kFixedSize, 0x00, 0x02, kSend, 40, kPoll});
    for (int seq = 1; seq <= 5; ++seq) {
        // Sequences 1..5 each acknowledge the one before, and only sequence 2 carries a value
        // (0xCAFE0002). The size byte is seq * 20 and the payload is seq * 24 copies of seq: for
        // seq 3, size byte 60 and 72 bytes of 3.
        Datagram d{5, seq, {static_cast<uint8_t>(seq - 1)}, seq == 2, 0xCAFE0000u + seq, seq * 20, {}};
        d.payload.assign(static_cast<size_t>(seq * 24), static_cast<uint8_t>(seq));
        s.Send(d);
    }
    // Sequence 3 again, with a different payload.
    s.Send({5, 3, {}, false, 0, -1, Bytes(10, 3)});  // a duplicate
    // 255 asks to send 2040 bytes; the time step of 20 is 320 ms.
    s.Put({kSend, 255, kPoll, kTime, 20, kPoll});
    s.Send({UDPTYPE_CLOSE, NQUDP_NO_SEQUENCE, {}, false, 0, -1, {}});
    s.Put({kPoll});
    return s;
}

TransportScript Control()
{
    TransportScript s("control");
    s.Send({UDPTYPE_MTU_PROBE, 0, {}, false, 0, -1, Bytes(600, 0)});
    s.Send({UDPTYPE_ACK, NQUDP_NO_SEQUENCE, {1, 2, 3, 4, 5, 6, 7}, true, 7, 255, {}});
    s.Send({UDPTYPE_CONNECT_ACCEPT, 1, {}, false, 0, -1, LE32(1, 2)});
    // A full datagram is encoded, and then only its first four bytes are sent.
    const Bytes whole = Encode({9, 4, {1, 2}, true, 1, 3, Bytes(5, 9)});
    s.SendRaw(Bytes(whole.begin(), whole.begin() + 4));  // cut inside its header
    // Fixed size 0x07FF (2047), then an 8-byte send.
    s.Put({kFixedSize, 0xff, 0x07, kSend, 1, kPoll});
    return s;
}

TransportScript Peers()
{
    TransportScript s("peers");
    // Twelve peer changes with address i * 3 and port i * 5; the set flag is 0 for i = 0, 3, 6, 9
    // and 1 for the rest.
    for (uint8_t i = 0; i < 12; ++i)
        s.Put({kPeer, static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i * 5), static_cast<uint8_t>(i % 3 != 0)});
    // After 1600 ms and a pass, one last change whose three arguments are all zero.
    s.Put({kTime, 100, kPoll, kPeer, 0, 0, 0});
    return s;
}

// ---- TCP frames ---------------------------------------------------------------

// The sending side of the frame format, used only for its SendPacket.
class FrameWriter : public NQPacketTCP {
public:
    explicit FrameWriter(int descriptor) : NQPacketTCP(descriptor, 0) {}
    // Empty callbacks, since the writer only sends.
    void OnPacket(const unsigned char*, int) override {}
    void OnDisconnect() override {}
};

// The bytes that sending the payloads in turn puts on the stream.
Bytes Frames(const std::vector<Bytes>& payloads)
{
    // If the pair cannot be made, the stream is empty and the seed holds only its piece byte.
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        return {};
    Bytes stream;
    {
        // The inner scope ends the writer before sv[1] is closed.
        FrameWriter writer(sv[0]);  // closes sv[0]
        for (const Bytes& p : payloads) {
            if (!writer.SendPacket(p.data(), static_cast<int>(p.size())))
                break;
            // Reads until the payload plus two more bytes have arrived, or recv returns zero or an
            // error. Whatever has arrived is kept.
            uint8_t buf[2 + NQPacketTCP::kMaxPayload];
            size_t got = 0;
            while (got < p.size() + 2) {
                const ssize_t n = recv(sv[1], buf + got, sizeof buf - got, 0);
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            stream.insert(stream.end(), buf, buf + got);
        }
    }
    close(sv[1]);
    return stream;
}

FuzzSeed FrameSeed(std::string name, uint8_t pieceBy64, const std::vector<Bytes>& payloads)
{
    // The first byte is the piece size divided by 64: 3 means 192 bytes, 0 means 0.
    FuzzSeed seed{std::move(name), {pieceBy64}};
    const Bytes stream = Frames(payloads);
    seed.bytes.insert(seed.bytes.end(), stream.begin(), stream.end());
    return seed;
}

}  // namespace

std::vector<FuzzSeed> TransportSeeds(const FuzzSeedPlace&)
{
    // One seed per script, in this order.
    return {Handshake().seed, Messages().seed, Control().seed, Peers().seed};
}

std::vector<FuzzSeed> PacketTcpSeeds(const FuzzSeedPlace&)
{
    // The piece bytes 0, 255 and 3 stand for piece sizes of 0, 16320 and 192 bytes.
    const Bytes hello = {'h', 'e', 'l', 'l', 'o'};
    return {
        FrameSeed("small-bytewise", 0, {hello, {}, Bytes(100, 7), hello}),
        FrameSeed("small-whole", 255, {hello, Bytes(300, 1), Bytes(1, 0)}),
        FrameSeed("largest", 3, {Bytes(NQPacketTCP::kMaxPayload, 0x42), hello}),
    };
}
